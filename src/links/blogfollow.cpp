/*
 * Lets the link base follow posts that the blog service has given new ids, by reading the blog's
 * newest pages and matching each post's genesisId. FollowRenumberedPosts renumbers the base's
 * links for one page. FollowCheckDue and RecordFollowCheck space out the periodic RunFollowCheck
 * by a time stored in the group's settings file. FollowPostId answers for one id, first from the
 * base's renumbering record and then from the blog.
 */
#include "links/blogfollow.h"

#include "core/settings.h"
#include "platform/inifile.h"
#include "platform/log.h"

namespace ruvia {

namespace {

const QString kSection = QStringLiteral("Blog");
const QString kLastCheckKey = QStringLiteral("Last Renumber Check");

// Reads up to pages pages of the newest posts, handing each to page, until
// page says it is done. Asks nothing: a failure or the service's limit ends
// the reading.
void readNewest(int pages, IHTTPRequestCallback* callback, const std::function<bool(const QList<BlogPost>&)>& page)
{
    // A value of 0 is passed for the first page. After that, before is one past the oldest
    // timestamp already read.
    qint64 before = 0;
    for (int n = 0; n < pages; ++n) {
        QList<BlogPost> posts;
        ServiceLimits limits;
        const int read = CurrentAccount().ListBlogPosts(CurrentGroupId(), before, QString(), callback,
                                                        posts, limits);
        // Reading also ends when page returns true, meaning the caller has found what it needs.
        if (read != ServiceAccount::BlogListRead || posts.isEmpty() || page(posts))
            return;
        qint64 oldest = posts.first().timestamp;
        for (const BlogPost& p : posts)
            oldest = qMin(oldest, p.timestamp);
        // A page that goes no further back would be read again and again.
        if (before != 0 && oldest + 1 >= before)
            return;
        // For example, a page whose oldest post is at 1000 makes the next request use 1001. If
        // that page again reaches back only to 1000, the check above stops the reading.
        before = oldest + 1;
    }
}

void add(RenumberResult& total, const RenumberResult& r)
{
    total.renumbered += r.renumbered;
    // The sum counts all renumbered posts. It is saved only if every single renumbering was saved.
    total.saved = total.saved && r.saved;
}

} // namespace

RenumberResult FollowRenumberedPosts(const QList<BlogPost>& page)
{
    QList<LinkRenumbering> found;
    for (const BlogPost& post : page) {
        // Only a post that came from another id, where that earlier id is still held in the base,
        // is renumbered.
        if (post.genesisId.isEmpty() || post.genesisId == post.id || !FindLink(post.genesisId))
            continue;
        found.append({post.genesisId, post.id, post.links});
    }
    if (found.isEmpty())
        return {};
    const RenumberResult result = RenumberPosts(found);
    tsDebugPrint(QStringLiteral("FollowRenumberedPosts() ==> %1 posts follow their new ids").arg(result.renumbered));
    return result;
}

bool FollowCheckDue(const QDateTime& now)
{
    // With no blog listing or no marked posts, no check is ever due.
    if (!CurrentAccount().ListsBlogPosts() || MarkedPostIDs().isEmpty())
        return false;
    const QDateTime last = QDateTime::fromString(
        tsReadStringFromINI(kSection, kLastCheckKey, QString(), GetGroupSettingsFile()), Qt::ISODate);
    // A time ahead of now (a clock set back) counts as no check.
    return !last.isValid() || last > now || last.secsTo(now) >= kFollowCheckIntervalSecs;
}

void RecordFollowCheck(const QDateTime& now)
{
    // Stored in UTC, so the next FollowCheckDue reads it back as an absolute time.
    tsWriteStringToINI(kSection, kLastCheckKey, now.toUTC().toString(Qt::ISODate), GetGroupSettingsFile());
}

RenumberResult RunFollowCheck(IHTTPRequestCallback* callback)
{
    RenumberResult total;
    if (MarkedPostIDs().isEmpty())
        return total;
    readNewest(kFollowCheckPages, callback, [&](const QList<BlogPost>& posts) {
        add(total, FollowRenumberedPosts(posts));
        // Stops reading once no marked posts are left to follow.
        return MarkedPostIDs().isEmpty();
    });
    return total;
}

FollowedId FollowPostId(const QString& postId, IHTTPRequestCallback* callback)
{
    FollowedId result;
    // An id the base no longer holds is first looked up in the renumbering record. If it is not
    // found there, the blog is read.
    if (!FindLink(postId)) {
        result.newId = PostIDRenumberedFrom(postId);
        if (!result.newId.isEmpty()) {
            result.kind = FollowedId::InBase;
            return result;
        }
    } else if (!IsLinkIdMayChange(postId)) {
        return result;
    }
    if (!CurrentAccount().ListsBlogPosts())
        return result;
    const bool marked = FindLink(postId);
    readNewest(kFollowCheckPages, callback, [&](const QList<BlogPost>& posts) {
        // For a held id, the whole page is renumbered, so other posts on it follow as well. The
        // reading stops once this id has a new one.
        if (marked) {
            FollowRenumberedPosts(posts);
            result.newId = PostIDRenumberedFrom(postId);
            return !result.newId.isEmpty();
        }
        // An id the base never held: a post made elsewhere while queued.
        for (const BlogPost& p : posts) {
            if (p.genesisId == postId && p.id != postId && p.pictureCount > 0) {
                result.newId = p.id;
                result.post = p;
                return true;
            }
        }
        return false;
    });
    // A held id ends as Renumbered or NotPublished. An id that was not found and was not held
    // keeps the default kind.
    if (marked)
        result.kind = result.newId.isEmpty() ? FollowedId::NotPublished : FollowedId::Renumbered;
    else if (!result.newId.isEmpty())
        result.kind = FollowedId::Published;
    return result;
}

} // namespace ruvia
