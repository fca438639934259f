// API v2 replies: the user's blogs, one post read back, a list of posts.
#include "fuzzsupport.h"

#include "service/v2parse.h"

#include <QJsonDocument>
#include <QUrl>

using namespace ruvia;

namespace {

bool decimal(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

RUVIA_FUZZ_TARGET(v2_user_info)
{
    fuzz::setUp();
    QString name, error;
    QList<V2Blog> blogs;
    const bool ok = ParseUserInfo(fuzzBytes(data, size), name, blogs, &error);
    FUZZ_CHECK(ok == error.isEmpty());
    // Every blog offered has an id to post to and a folder to live in.
    for (const V2Blog& blog : blogs)
        FUZZ_CHECK(!blog.uuid.isEmpty() && !blog.host.isEmpty() && !blog.host.contains(u'/'));
    return 0;
}

RUVIA_FUZZ_TARGET(v2_posts)
{
    fuzz::setUp();
    const QByteArray bytes = fuzzBytes(data, size);
    QList<NewestPost> posts;
    QString error;
    if (ParsePostList(bytes, posts, &error))
        for (const NewestPost& post : posts)
            FUZZ_CHECK(decimal(post.id));
    else
        FUZZ_CHECK(posts.isEmpty() && !error.isEmpty());
    PostLinks links;
    const QJsonObject post =
        QJsonDocument::fromJson(bytes).object().value(QStringLiteral("response")).toObject();
    if (ParsePostObject(post, QStringLiteral("b.tumblr.com"), links))
        FUZZ_CHECK(links[PostLinks::PostURLSlug].startsWith(links[PostLinks::PostURL]));
    else
        for (int i = 0; i < PostLinks::FieldCount; ++i)
            FUZZ_CHECK(links[i].isEmpty());
    FUZZ_CHECK(CreatedPostId(bytes).isEmpty() || decimal(CreatedPostId(bytes)));
    return 0;
}

// The list of a blog's posts reads the same whichever reader takes it: the
// quick one of postlistreader.h, or the DOM one it leaves the rest to.
namespace {

void checkReadersAgree(const QByteArray& bytes)
{
    const QString host = QStringLiteral("b.example");
    QList<BlogPost> posts, domPosts;
    QString error, domError;
    qint64 total = -7, domTotal = -7;
    const bool read = ParseBlogPostList(bytes, host, posts, &error, &total);
    const bool domRead = ParseBlogPostListDom(bytes, host, domPosts, &domError, &domTotal);
    FUZZ_CHECK(read == domRead);
    FUZZ_CHECK(error == domError);
    FUZZ_CHECK(total == domTotal);
    FUZZ_CHECK(posts.size() == domPosts.size());
    for (qsizetype i = 0; i < posts.size() && i < domPosts.size(); ++i) {
        const BlogPost& a = posts[i];
        const BlogPost& b = domPosts[i];
        FUZZ_CHECK(a.id == b.id);
        FUZZ_CHECK(a.genesisId == b.genesisId);
        FUZZ_CHECK(a.timestamp == b.timestamp);
        FUZZ_CHECK(a.pictureCount == b.pictureCount);
        FUZZ_CHECK(a.links == b.links);
        FUZZ_CHECK(a.fileName == b.fileName);
        // The shortcut past QUrl names the same file.
        for (int f = 0; f < PostLinks::FieldCount; ++f)
            FUZZ_CHECK(FileNameOfAddress(a.links[f]) == QUrl(a.links[f]).fileName());
    }
}

} // namespace

RUVIA_FUZZ_TARGET(v2_post_list)
{
    fuzz::setUp();
    const QByteArray bytes = fuzzBytes(data, size);
    checkReadersAgree(bytes);
    // Most mutations break the JSON, which the quick reader leaves alone;
    // the same document written out again is plain JSON it reads.
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        checkReadersAgree(document.toJson(QJsonDocument::Compact));
    return 0;
}
