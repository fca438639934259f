// What API v2 answers, read without the network: the picture sizes chosen
// by width, post ids kept as text, blogs, the post's parameter object, the
// caption's blocks, and which addresses a token may travel to.
#include "service/captionblocks.h"
#include "service/postsubmit.h"
#include "service/serviceconfig.h"
#include "service/v2parse.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace ruvia;

namespace {

// Each entry's url is "u" plus its width, e.g. 540 gives {"url":"u540","width":540}, so the
// expected url tells which width was chosen.
QJsonArray mediaOf(const QList<int>& widths)
{
    QJsonArray media;
    for (int w : widths)
        media.append(QJsonObject{{QStringLiteral("url"), QStringLiteral("u%1").arg(w)},
                                 {QStringLiteral("width"), w}});
    return media;
}

// JSON written with single quotes, for readability.
QByteArray q(const char* text)
{
    // Every single quote becomes a double quote, including escaped ones: the C literal \\' becomes
    // \' and then \", an escaped quote inside a JSON string.
    return QByteArray(text).replace('\'', '"');
}

QJsonObject object(const QByteArray& text)
{
    // Text that is not a JSON object yields an empty object, which is how the "no id" rows below
    // behave.
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class TestV2Parse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rule: an exact width wins; otherwise the smallest width above the wanted one; otherwise
    // the widest on offer; with no media, an empty url.
    void widthRule_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<QString>("url");
        QTest::newRow("exact") << QList<int>{1280, 640, 540, 500, 250, 75} << 500 << "u500";
        QTest::newRow("smallest wider") << QList<int>{1280, 640, 540} << 500 << "u540";
        // 540, 640 and 1280 are all wider than 400; the smallest, 540, wins wherever it stands in
        // the list.
        QTest::newRow("wider, any order") << QList<int>{540, 1280, 640} << 400 << "u540";
        // Neither 320 nor 160 reaches 1280, so the widest, 320, is taken.
        QTest::newRow("none wider: widest") << QList<int>{320, 160} << 1280 << "u320";
        // An exact 75 wins even though 100 is the smallest width above it.
        QTest::newRow("75 exact among crops") << QList<int>{100, 75, 250} << 75 << "u75";
        QTest::newRow("no media") << QList<int>{} << 250 << "";
    }
    void widthRule()
    {
        QFETCH(QList<int>, widths);
        QFETCH(int, wanted);
        QFETCH(QString, url);
        QCOMPARE(PictureOfWidth(mediaOf(widths), wanted), url);
    }

    // Doubles hold integers exactly only up to 2^53 = 9007199254740992. Parsed as a number,
    // 9007199254740993 would round, so id_string wins; a lone number above 2^53 gives an empty id.
    void postIds_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("id");
        QTest::newRow("id_string wins over a rounded number")
            << q("{'id':9007199254740993,'id_string':'9007199254740993'}")
            << "9007199254740993";
        // A string id is kept as text even at the 64-bit limit, 18446744073709551615.
        QTest::newRow("string id") << q("{'id':'18446744073709551615'}")
                                   << "18446744073709551615";
        QTest::newRow("small number") << q("{'id':430120517}") << "430120517";
        QTest::newRow("number past 2^53 is not trusted") << q("{'id':9007199254740995}")
                                                           << "";
        // A string with a non-digit gives no id.
        QTest::newRow("not digits") << q("{'id':'12a'}") << "";
        QTest::newRow("none") << q("{}") << "";
    }
    void postIds()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, id);
        QCOMPARE(PostIdOf(object(post)), id);
    }

    // Read from the reply's text: a double would round an id past 2^53.
    void idsOfRawReplies_data()
    {
        // CreatedPostId scans the reply's raw text rather than the parsed document.
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("id");
        QTest::newRow("string") << q("{'response':{'id':'9007199254740993'}}") << "9007199254740993";
        // The number above 2^53 comes back exactly because it is taken from the text.
        QTest::newRow("number past 2^53") << q("{'response':{'id':9007199254740993}}") << "9007199254740993";
        // Blanks and a newline around the colon are allowed.
        QTest::newRow("number, blanks around") << q("{'response':{ 'id' :\n 12345678901234567891 }}")
                                               << "12345678901234567891";
        // 2^64 - 1 is accepted and 2^64 is refused: the bound is an unsigned 64-bit value.
        QTest::newRow("largest 64-bit") << q("{'response':{'id':18446744073709551615}}") << "18446744073709551615";
        QTest::newRow("past 64 bits") << q("{'response':{'id':18446744073709551616}}") << "";
        QTest::newRow("small number") << q("{'response':{'id':430120517}}") << "430120517";
        // Fractions and negative numbers give no id.
        QTest::newRow("fraction") << q("{'response':{'id':9007199254740993.5}}") << "";
        QTest::newRow("negative") << q("{'response':{'id':-9007199254740993}}") << "";
        // After q() the note holds the text "id":9007199254740993 inside a string; the scan skips
        // string contents and finds the real id, '5'.
        QTest::newRow("'id' inside a string is text")
            << q("{'response':{'note':'\\'id\\':9007199254740993','id':'5'}}") << "5";
        // Only an "id" key counts, whatever its number.
        QTest::newRow("another key's number") << q("{'response':{'count':9007199254740993}}") << "";
    }
    void idsOfRawReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, id);
        QCOMPARE(CreatedPostId(reply), id);
    }

    // Ids above 2^53 stay exact in post lists and in the envelope's response, while the small id
    // 17 is kept as is.
    void listIdsAndGenesisIdsStayExact()
    {
        QList<NewestPost> posts;
        QString error;
        QVERIFY(ParsePostList(q("{'response':{'posts':[{'id':9007199254740995,'genesis_post_id':9007199254740997,"
                                "'timestamp':1700000000},{'id':17,'timestamp':1600000000}]}}"),
                              posts, &error));
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].id, QStringLiteral("9007199254740995"));
        QCOMPARE(posts[1].id, QStringLiteral("17"));
        // Small numbers stay numbers for whoever reads them as such.
        QCOMPARE(posts[1].date.toSecsSinceEpoch(), 1600000000);
        QJsonValue response;
        QList<V2Error> errors;
        // ParseV2Envelope hands genesis_post_id back as a string, so toString() sees every digit.
        QVERIFY(ParseV2Envelope(q("{'response':{'genesis_post_id':9007199254740997}}"), response, errors));
        QCOMPARE(response.toObject().value(QStringLiteral("genesis_post_id")).toString(),
                 QStringLiteral("9007199254740997"));
    }

    // "group" is either a host or a value beginning "t:". A host is lowercased and used regardless
    // of blog_name; with a "t:" value the post's blog url host is used, then blog_name plus
    // ".tumblr.com", else an empty host.
    void blogOfARead_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("host");
        // "MainBlog.tumblr.com" becomes "mainblog.tumblr.com"; blog_name "other" is ignored.
        QTest::newRow("the call's host") << q("{'blog_name':'other'}") << "MainBlog.tumblr.com" << "mainblog.tumblr.com";
        QTest::newRow("id: the post's blog address")
            << q("{'blog':{'name':'x','url':'https://pictures.example.org/'},'blog_name':'x'}") << "t:AAAAAAAAAAAAAAAAAAAAAA"
            << "pictures.example.org";
        QTest::newRow("id: the post's blog name") << q("{'blog_name':'renamed'}") << "t:AAAAAAAAAAAAAAAAAAAAAA"
                                                  << "renamed.tumblr.com";
        QTest::newRow("id and nothing said") << q("{}") << "t:AAAAAAAAAAAAAAAAAAAAAA" << "";
    }
    void blogOfARead()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, group);
        QFETCH(QString, host);
        QCOMPARE(PostBlogHost(object(post), group), host);
    }

    // A 201 reply with a string id yields that id. A 403 envelope still parses: the response is
    // the empty array and the errors carry code and detail. An HTML body is not an envelope.
    void createdIdAndErrors()
    {
        QCOMPARE(CreatedPostId(q("{'meta':{'status':201},'response':{'id':'9007199254740993'}}")),
                 QStringLiteral("9007199254740993"));
        QJsonValue response;
        QList<V2Error> errors;
        QVERIFY(ParseV2Envelope(
            q("{'meta':{'status':403},'response':[],'errors':[{'title':'Forbidden','code':8004,'detail':'No more'}]}"),
            response, errors));
        QVERIFY(response.isArray());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0].code, 8004);
        QCOMPARE(errors[0].detail, QStringLiteral("No more"));
        QVERIFY(!ParseV2Envelope("<html><body>403 Forbidden</body></html>", response, errors));
    }

    // Of three blogs, the one without a uuid is dropped, leaving two; each host comes from its
    // url, and the primary flag is kept.
    void userInfo()
    {
        QString name, error;
        QList<V2Blog> blogs;
        QVERIFY(ParseUserInfo(q("{'response':{'user':{'name':'mainblog','blogs':[{'name':'mainblog','title':'Main','url':'https://mainblog.tumblr.com/','uuid':'t:AAAAAAAAAAAAAAAAAAAAAA','primary':true},{'name':'nouuid','title':'X','url':'https://nouuid.tumblr.com/'},{'name':'own','title':'Own','url':'https://pictures.example.org/','uuid':'t:BBBBBBBBBBBBBBBBBBBBBB'}]}}}"),
                              name, blogs, &error));
        QCOMPARE(name, QStringLiteral("mainblog"));
        QCOMPARE(blogs.size(), 2);
        QCOMPARE(blogs[0].host, QStringLiteral("mainblog.tumblr.com"));
        QVERIFY(blogs[0].primary);
        QCOMPARE(blogs[1].host, QStringLiteral("pictures.example.org"));
        // A response that is an array, not an object, fails.
        QVERIFY(!ParseUserInfo(q("{'response':[]}"), name, blogs, &error));
    }

    // The host names a folder of the user's: a blog whose address or name
    // would make one outside the data folder, or no name at all, is not offered.
    void blogHostIsAPlainName_data()
    {
        QTest::addColumn<QByteArray>("blog");
        QTest::addColumn<QString>("host");
        QTest::newRow("url") << q("{'uuid':'t:A','name':'n','url':'https://n.tumblr.com/'}") << "n.tumblr.com";
        QTest::newRow("name alone") << q("{'uuid':'t:A','name':'n'}") << "n.tumblr.com";
        // A slash in the name drops the blog.
        QTest::newRow("name with a slash") << q("{'uuid':'t:A','name':'a/../../b'}") << "";
        // The url "x y" yields no host, so the name is used, and its slash drops the blog.
        QTest::newRow("bad url, name with a slash") << q("{'uuid':'t:A','name':'a/b','url':'x y'}") << "";
        QTest::newRow("bare host of points") << q("{'uuid':'t:A','url':'..'}") << "";
        // After q() the host holds a double quote, a"b.example, which drops the blog.
        QTest::newRow("host with a quote") << q("{'uuid':'t:A','url':'https://a\\'b.example/'}") << "";
    }
    void blogHostIsAPlainName()
    {
        QFETCH(QByteArray, blog);
        QFETCH(QString, host);
        QString name, error;
        QList<V2Blog> blogs;
        // The row's blog is spliced into a one-blog reply; parsing succeeds even when the blog is
        // dropped, so the count is 0 or 1.
        QVERIFY(ParseUserInfo("{\"response\":{\"user\":{\"name\":\"u\",\"blogs\":[" + blog + "]}}}", name,
                              blogs, &error));
        QCOMPARE(blogs.size(), host.isEmpty() ? 0 : 1);
        if (!host.isEmpty())
            QCOMPARE(blogs.first().host, host);
    }

    // A timestamp no date can hold is no date (and no undefined conversion).
    void postListTimestamps_data()
    {
        // A secs value of -1 marks a row whose date must come out invalid.
        QTest::addColumn<QByteArray>("stamp");
        QTest::addColumn<qint64>("secs");
        QTest::newRow("ordinary") << QByteArray("1700000000") << qint64(1700000000);
        QTest::newRow("huge") << QByteArray("1e300") << qint64(-1);
        // 253402300800 is one second past 253402300799, the last second of year 9999 (see the
        // clamping row below).
        QTest::newRow("past year 9999") << QByteArray("253402300800") << qint64(-1);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
    }
    void postListTimestamps()
    {
        QFETCH(QByteArray, stamp);
        QFETCH(qint64, secs);
        QList<NewestPost> posts;
        QString error;
        QVERIFY(ParsePostList("{\"response\":{\"posts\":[{\"id_string\":\"5\",\"timestamp\":" + stamp + "}]}}",
                              posts, &error));
        QCOMPARE(posts.size(), 1);
        // The date is valid exactly when the row expects seconds.
        QCOMPARE(posts.first().date.isValid(), secs >= 0);
        if (secs >= 0)
            QCOMPARE(posts.first().date.toSecsSinceEpoch(), secs);
    }

    // Picture sizes come from the image block's media widths. PostURL is post_url cut after the
    // id, dropping the slug, while PostURLSlug keeps it whole.
    void postAddresses()
    {
        PostLinks links;
        QVERIFY(ParsePostObject(object(q("{'id':'77','post_url':'https://b.tumblr.com/post/77/a-slug','content':[{'type':'text','text':'c'},{'type':'image','media':[{'url':'w1280','width':1280},{'url':'w640','width':640},{'url':'w540','width':540},{'url':'w500','width':500},{'url':'w400','width':400},{'url':'w250','width':250},{'url':'w100','width':100},{'url':'w75','width':75}]}]}")),
                                QStringLiteral("b.tumblr.com"), links));
        QCOMPARE(links[PostLinks::Picture1280], QStringLiteral("w1280"));
        QCOMPARE(links[PostLinks::Picture500], QStringLiteral("w500"));
        QCOMPARE(links[PostLinks::Picture75], QStringLiteral("w75"));
        QCOMPARE(links[PostLinks::PostURL], QStringLiteral("https://b.tumblr.com/post/77"));
        QCOMPARE(links[PostLinks::PostURLSlug], QStringLiteral("https://b.tumblr.com/post/77/a-slug"));
        // No post_url: the blog's host and the id make the address.
        QVERIFY(ParsePostObject(object(q("{'id_string':'78'}")), QStringLiteral("b.tumblr.com"), links));
        QCOMPARE(links[PostLinks::PostURL], QStringLiteral("https://b.tumblr.com/post/78"));
        // A post with no id at all is refused.
        QVERIFY(!ParsePostObject(object(q("{'content':[]}")), QStringLiteral("b.tumblr.com"), links));
    }

    void blogListPosts_data()
    {
        QTest::addColumn<QByteArray>("post");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("genesisId");
        QTest::addColumn<qint64>("timestamp");
        QTest::addColumn<int>("pictures");
        QTest::addColumn<QString>("thumbnail");
        QTest::addColumn<QString>("fileName");
        // One image block with widths 1280 and 250; the 250 url is the thumbnail, and fileName is
        // the last path segment of the 1280 url.
        const char* image = "{'type':'image','media':[{'url':'https://m.example/a/s1280x1920/p1.jpg',"
                            "'width':1280},{'url':'https://m.example/a/s250x400/p2.pnj','width':250}]}";
        QTest::newRow("one picture")
            << q(QByteArray("{'id_string':'9007199254740993','timestamp':1700000000,'content':[")
                 + image + "]}")
            << "9007199254740993" << "" << qint64(1700000000) << 1
            << "https://m.example/a/s250x400/p2.pnj" << "p1.jpg";
        // The second image block raises pictureCount to 2, but the thumbnail and file name still
        // come from the first.
        QTest::newRow("several pictures, the first recorded")
            << q(QByteArray("{'id':'12','timestamp':5,'content':[{'type':'text','text':'x'},")
                 + image + ",{'type':'image','media':[{'url':'https://m.example/b.gif','width':99}]}]}")
            << "12" << "" << qint64(5) << 2 << "https://m.example/a/s250x400/p2.pnj" << "p1.jpg";
        QTest::newRow("text post")
            << q("{'id':'13','timestamp':6,'content':[{'type':'text','text':'words'}]}") << "13"
            << "" << qint64(6) << 0 << "" << "";
        // A video block counts as no picture.
        QTest::newRow("video post")
            << q("{'id':'14','timestamp':7,'content':[{'type':'video','media':{'url':'https://v.example/v.mp4','width':640}}]}")
            << "14" << "" << qint64(7) << 0 << "" << "";
        QTest::newRow("genesis id kept as text")
            << q("{'id':'20','genesis_post_id':'9007199254740995','timestamp':8,'content':[]}")
            << "20" << "9007199254740995" << qint64(8) << 0 << "" << "";
        // A numeric genesis id above 2^53 is kept exactly as text.
        QTest::newRow("genesis id past 2^53 as a number, kept exactly")
            << q("{'id':'21','genesis_post_id':9007199254740995,'timestamp':8,'content':[]}")
            << "21" << "9007199254740995" << qint64(8) << 0 << "" << "";
        // Unlike ParsePostList above, this parser clamps: 1e300 becomes 253402300799, the last
        // second of 9999, and -5 becomes 0.
        QTest::newRow("huge timestamp held at year 9999")
            << q("{'id':'22','timestamp':1e300,'content':[]}") << "22" << ""
            << qint64(253402300799) << 0 << "" << "";
        QTest::newRow("negative timestamp")
            << q("{'id':'23','timestamp':-5,'content':[]}") << "23" << "" << qint64(0) << 0 << ""
            << "";
        // A timestamp given as a string is read as a number.
        QTest::newRow("timestamp as text")
            << q("{'id':'24','timestamp':'1700000001','content':[]}") << "24" << ""
            << qint64(1700000001) << 0 << "" << "";
    }
    void blogListPosts()
    {
        QFETCH(QByteArray, post);
        QFETCH(QString, id);
        QFETCH(QString, genesisId);
        QFETCH(qint64, timestamp);
        QFETCH(int, pictures);
        QFETCH(QString, thumbnail);
        QFETCH(QString, fileName);
        QList<BlogPost> posts;
        qint64 total = 0;
        // total_posts comes back through the last argument; the error pointer may be null.
        QVERIFY(ParseBlogPostList(QByteArray("{\"response\":{\"total_posts\":77,\"posts\":[") + post
                                      + "]}}",
                                  QStringLiteral("blog.example"), posts, nullptr, &total));
        QCOMPARE(total, qint64(77));
        QCOMPARE(posts.size(), 1);
        const BlogPost& p = posts.first();
        QCOMPARE(p.id, id);
        QCOMPARE(p.genesisId, genesisId);
        QCOMPARE(p.timestamp, timestamp);
        QCOMPARE(p.pictureCount, pictures);
        QCOMPARE(p.links[PostLinks::Picture250], thumbnail);
        QCOMPARE(p.fileName, fileName);
        // Every post keeps its addresses, with or without a picture.
        QCOMPARE(p.links[PostLinks::PostURL], QStringLiteral("https://blog.example/post/") + id);
    }
    void blogListRefusesOtherReplies()
    {
        QList<BlogPost> posts;
        QString error;
        // An HTML body fails and fills in the error; a response that is an array also fails.
        QVERIFY(!ParseBlogPostList("<html>busy</html>", QString(), posts, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!ParseBlogPostList(q("{'response':[]}"), QString(), posts, &error));
    }
    void limitHeaders()
    {
        const QHash<QString, QString> headers{{QStringLiteral("X-Ratelimit-Perhour-Remaining"), QStringLiteral("12")},
                                              {QStringLiteral("X-Ratelimit-Perhour-Reset"), QStringLiteral("300")},
                                              {QStringLiteral("X-Ratelimit-Perday-Remaining"), QStringLiteral("junk")}};
        // Headers are looked up by name through the lambda. A value that is not a number ("junk")
        // and a header that is absent both give -1.
        const ServiceLimits limits =
            LimitsOfHeaders([&](const QString& name) { return headers.value(name); });
        QCOMPARE(limits.hourRemaining, 12);
        QCOMPARE(limits.hourResetSecs, qint64(300));
        QCOMPARE(limits.dayRemaining, -1);
        QCOMPARE(limits.dayResetSecs, qint64(-1));
    }

    void parameters_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("publishOn");
        QTest::addColumn<QString>("sentState");
        QTest::addColumn<bool>("hasPublishOn");
        QTest::addColumn<bool>("refused");
        // PublishOn and the older PublishOnOld both send "queue" along with publish_on. An
        // unreadable date and Submission are refused.
        QTest::newRow("publish now") << int(StatePublishNow) << "" << "published" << false << false;
        QTest::newRow("queue") << int(StateQueue) << "" << "queue" << false << false;
        QTest::newRow("publish on") << int(StatePublishOn) << "2031-05-06 07:08" << "queue" << true << false;
        // The older code's date is month/day/year with a 12-hour clock.
        QTest::newRow("publish on, old code") << int(StatePublishOnOld) << "05/06/2031 7:08 PM" << "queue" << true << false;
        QTest::newRow("unreadable date") << int(StatePublishOn) << "next tuesday" << "" << false << true;
        QTest::newRow("draft") << int(StateDraft) << "" << "draft" << false << false;
        QTest::newRow("submission") << int(StateSubmission) << "" << "" << false << true;
        QTest::newRow("private") << int(StatePrivate) << "" << "private" << false << false;
    }
    void parameters()
    {
        QFETCH(int, state);
        QFETCH(QString, publishOn);
        QFETCH(QString, sentState);
        QFETCH(bool, hasPublishOn);
        QFETCH(bool, refused);
        PhotoPost post;
        post.state = state;
        post.publishOn = publishOn;
        // The CRLF blank line splits the caption into two text blocks; tags and alt text get their
        // outer blanks trimmed.
        post.caption = QStringLiteral("First line\r\n\r\nSecond line");
        post.tags = QStringLiteral(" cats, \"big dogs\" ");
        post.clickThroughUrl = QStringLiteral("https://example.org/x");
        post.altText = QStringLiteral(" A red circle on grey ");
        QString error;
        const QJsonObject p = PhotoPostParameters(post, QStringLiteral("img0"), QStringLiteral("image/png"), &error);
        // A refusal shows as an empty object and a non-empty error, and acceptance as the
        // opposite; both are checked.
        QCOMPARE(p.isEmpty(), refused);
        QCOMPARE(error.isEmpty(), !refused);
        if (refused)
            return;
        QCOMPARE(p.value(QStringLiteral("state")).toString(), sentState);
        QCOMPARE(p.contains(QStringLiteral("publish_on")), hasPublishOn);
        if (hasPublishOn)
            QVERIFY(p.value(QStringLiteral("publish_on")).toString().startsWith(QStringLiteral("2031-05-0")));
        QCOMPARE(p.value(QStringLiteral("tags")).toString(), QStringLiteral("cats, \"big dogs\""));
        const QJsonArray content = p.value(QStringLiteral("content")).toArray();
        // The two caption blocks come first and the image block last.
        QCOMPARE(content.size(), 3);
        QCOMPARE(content[0].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("First line"));
        QCOMPARE(content[1].toObject().value(QStringLiteral("text")).toString(), QStringLiteral("Second line"));
        const QJsonObject image = content[2].toObject();
        QCOMPARE(image.value(QStringLiteral("media")).toArray()[0].toObject().value(QStringLiteral("identifier")).toString(),
                 QStringLiteral("img0"));
        QCOMPARE(image.value(QStringLiteral("attribution")).toObject().value(QStringLiteral("url")).toString(),
                 QStringLiteral("https://example.org/x"));
        QCOMPARE(image.value(QStringLiteral("alt_text")).toString(), QStringLiteral("A red circle on grey"));
    }

    void publishDateIsUtc()
    {
        // The +02:00 offset is taken off: 07:08 becomes 05:08Z. Empty input gives a null string.
        QCOMPARE(PublishDateToIso(QStringLiteral("2031-05-06T07:08:00+02:00")),
                 QStringLiteral("2031-05-06T05:08:00Z"));
        QCOMPARE(PublishDateToIso(QStringLiteral("")), QString());
    }

    void longCaptionIsSplitIntoBlocks()
    {
        PhotoPost post;
        post.caption = QString(5000, u'a');
        const QJsonArray content =
            PhotoPostParameters(post, QStringLiteral("img0"), QStringLiteral("image/png"), nullptr)
                .value(QStringLiteral("content"))
                .toArray();
        // 5000 characters split at the 4096 limit into 4096 and 904, and the image block makes
        // three.
        QCOMPARE(content.size(), 3);
        QCOMPARE(content[0].toObject().value(QStringLiteral("text")).toString().size(), 4096);
        QCOMPARE(content[1].toObject().value(QStringLiteral("text")).toString().size(), 904);
    }

    void captionBlocks_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("blocks");
        // Plain text, not HTML, keeps its inner and edge blanks; only blank lines are dropped.
        QTest::newRow("plain lines, blank ones dropped")
            << "First line\r\n\r\n  Second  line " << q("[{'text':'First line','type':'text'},{'text':'  Second  line ','type':'text'}]");
        QTest::newRow("plain: a lone ampersand and 'less than'") << "Fish & chips < 5 &c"
                                                                 << q("[{'text':'Fish & chips < 5 &c','type':'text'}]");
        // Offsets index the tag-free text: "bold" covers 5 to 9 and "italic" 14 to 20 of "some
        // bold and italic text".
        QTest::newRow("bold and italic")
            << "some <b>bold</b> and <I>italic</I> text"
            << q("[{'formatting':[{'end':9,'start':5,'type':'bold'},{'end':20,'start':14,'type':'italic'}],"
                 "'text':'some bold and italic text','type':'text'}]");
        // strike, del and s all become strikethrough, and their touching ranges c, d, e merge into
        // 2 to 5.
        QTest::newRow("strong, em, strike, del, small")
            << "<strong>a</strong><em>b</em><strike>c</strike><del>d</del><s>e</s><small>f</small>"
            << q("[{'formatting':[{'end':1,'start':0,'type':'bold'},{'end':2,'start':1,'type':'italic'},"
                 "{'end':5,'start':2,'type':'strikethrough'},{'end':6,'start':5,'type':'small'}],"
                 "'text':'abcdef','type':'text'}]");
        // The href may be single-quoted, and &amp; in it is decoded; the title attribute is
        // ignored.
        QTest::newRow("link with its address")
            << "Found <a title=\"x\" href='https://www.nasa.gov/?a=1&amp;b=2'>this link</a> for you"
            << q("[{'formatting':[{'end':15,'start':6,'type':'link','url':'https://www.nasa.gov/?a=1&b=2'}],"
                 "'text':'Found this link for you','type':'text'}]");
        QTest::newRow("a without href is text") << "<a name=\"top\">here</a>" << q("[{'text':'here','type':'text'}]");
        // p, br and div boundaries end blocks; the trailing br makes no empty block.
        QTest::newRow("paragraphs and breaks are blocks")
            << "<p>One</p><p>Two<br>Three<br/></p>\n<div>Four</div>"
            << q("[{'text':'One','type':'text'},{'text':'Two','type':'text'},{'text':'Three','type':'text'},"
                 "{'text':'Four','type':'text'}]");
        QTest::newRow("lines of the box are blocks too") << "<b>Title</b>\nSecond line"
                                                         << q("[{'formatting':[{'end':5,'start':0,'type':'bold'}],"
                                                              "'text':'Title','type':'text'},{'text':'Second line','type':'text'}]");
        // Named and numeric entities are decoded, including one beyond the BMP; the non-breaking
        // space is kept and not collapsed; an unknown entity stays literal.
        QTest::newRow("entities decoded")
            << "Tom &amp; Jerry &lt;3 &eacute;t&#233; &#x1F333; &hellip;&nbsp;x &bogus;"
            << q("[{'text':'Tom & Jerry <3 \\u00e9t\\u00e9 \\ud83c\\udf33 \\u2026\\u00a0x &bogus;','type':'text'}]");
        // In HTML, each run of blanks becomes one space and the ends are trimmed, so bold "b"
        // lands at 2 to 3 of "a b c".
        QTest::newRow("blanks collapse, ends trimmed") << "<p>  a \t  <b> b </b>  c  </p>"
                                                       << q("[{'formatting':[{'end':3,'start':2,'type':'bold'}],"
                                                            "'text':'a b c','type':'text'}]");
        // Script and style contents, comments and img leave nothing; other tags leave their text.
        QTest::newRow("other tags leave their text, script and style nothing")
            << "<span style=\"color:red\">red</span> <font size=2>small</font><script>alert(1)</script>"
               "<style>b{}</style><!-- note --><img src=\"x.png\">!"
            << q("[{'text':'red small!','type':'text'}]");
        // Offsets count code points: the tree is 1, so "tree" spans 2 to 6; man, ZWJ, man are 3
        // code points (7 to 9), so "x" sits at 11.
        QTest::newRow("code points, not UTF-16 units")
            << QStringLiteral("\U0001F333 <b>tree</b> \U0001F468\u200D\U0001F468 <i>x</i>")
            << q("[{'formatting':[{'end':6,'start':2,'type':'bold'},{'end':12,'start':11,'type':'italic'}],"
                 "'text':'\\ud83c\\udf33 tree \\ud83d\\udc68\\u200d\\ud83d\\udc68 x','type':'text'}]");
        // Bold still open at the br carries into the next block, starting again at 0 and ending at
        // 3 after "two".
        QTest::newRow("a range goes on across a break")
            << "<b>one<br>two</b> three"
            << q("[{'formatting':[{'end':3,'start':0,'type':'bold'}],'text':'one','type':'text'},"
                 "{'formatting':[{'end':3,'start':0,'type':'bold'}],'text':'two three','type':'text'}]");
        // An unclosed italic runs to the end of the text, offset 5.
        QTest::newRow("unclosed runs to the end") << "a <i>b c" << q("[{'formatting':[{'end':5,'start':2,'type':'italic'}],"
                                                                     "'text':'a b c','type':'text'}]");
        // Nested or adjacent ranges of one kind merge into a single 0 to 4.
        QTest::newRow("one kind never overlaps")
            << "<b>a<strong>b</strong>c</b><b>d</b>"
            << q("[{'formatting':[{'end':4,'start':0,'type':'bold'}],'text':'abcd','type':'text'}]");
        // Different kinds may overlap: bold covers "supercalifragilistic" (0 to 20), italic covers
        // 9 to the end at 34.
        QTest::newRow("different kinds overlap")
            << "<b>supercali<i>fragilistic</b>expialidocious</i>"
            << q("[{'formatting':[{'end':20,'start':0,'type':'bold'},{'end':34,'start':9,'type':'italic'}],"
                 "'text':'supercalifragilisticexpialidocious','type':'text'}]");
        // A '<' followed by a space, a digit or the end of the text is kept as text.
        QTest::newRow("a '<' that opens no tag is text") << "x <b>1 < 2</b> <3 a<" << q("[{'formatting':[{'end':7,'start':2,'type':'bold'}],"
                                                                                   "'text':'x 1 < 2 <3 a<','type':'text'}]");
        QTest::newRow("markup alone makes no block") << "<p> </p><br><b></b>" << q("[]");
    }
    void captionBlocks()
    {
        QFETCH(QString, caption);
        QFETCH(QByteArray, blocks);
        const QJsonArray expected = QJsonDocument::fromJson(blocks).array();
        // Guards the row itself: a typo in the expected JSON would parse to an empty array and
        // silently expect no blocks.
        QVERIFY2(!blocks.isEmpty() && (expected.size() > 0 || blocks == "[]"), blocks.constData());
        const QJsonArray made = CaptionTextBlocks(caption);
        // Compared as compact serialized text, so both the order of blocks and the order of ranges
        // matter.
        QCOMPARE(QJsonDocument(made).toJson(QJsonDocument::Compact),
                 QJsonDocument(expected).toJson(QJsonDocument::Compact));
    }

    void aLongFormattedBlockIsSplitWithItsRanges()
    {
        // With a limit of 3 code points, "abcdefgh" becomes "abc" (bold 2 to 3), "def" (bold 0 to
        // 3) and "gh", each range clipped and rebased to its piece.
        const QString caption = QStringLiteral("ab<b>cdef</b>gh");
        const QJsonArray blocks = CaptionTextBlocks(caption, 3);
        QCOMPARE(QJsonDocument(blocks).toJson(QJsonDocument::Compact),
                 q("[{'formatting':[{'end':3,'start':2,'type':'bold'}],'text':'abc','type':'text'},"
                   "{'formatting':[{'end':3,'start':0,'type':'bold'}],'text':'def','type':'text'},"
                   "{'text':'gh','type':'text'}]"));
        // Never inside a surrogate pair: a piece holds whole code points.
        const QJsonArray trees = CaptionTextBlocks(QStringLiteral("<i>\U0001F333\U0001F333\U0001F333</i>"), 2);
        // With a limit of 2, three trees become 2 + 1 code points: the first piece is 4 UTF-16
        // units, and the second's italic ends at 1.
        QCOMPARE(trees.size(), 2);
        QCOMPARE(trees[0].toObject().value(QStringLiteral("text")).toString().size(), 4);
        QCOMPARE(trees[1].toObject().value(QStringLiteral("formatting")).toArray()[0].toObject().value(QStringLiteral("end")).toInt(), 1);
    }

    void captionIsHtml_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("html");
        // A tag, a closing tag alone, or a known entity makes a caption HTML; a bare &, < or >, or
        // an unknown entity does not.
        QTest::newRow("plain") << "Sunset over the harbour" << false;
        QTest::newRow("ampersand and less-than") << "R&B < jazz > pop" << false;
        QTest::newRow("tag") << "a <i>b</i>" << true;
        QTest::newRow("closing tag only") << "a</p>" << true;
        QTest::newRow("entity") << "AT&amp;T" << true;
        QTest::newRow("unknown entity") << "&foo;" << false;
    }
    void captionIsHtml()
    {
        QFETCH(QString, caption);
        QFETCH(bool, html);
        QCOMPARE(CaptionIsHtml(caption), html);
    }

    void safeAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << "https://api.tumblr.com" << true;
        QTest::newRow("https other port") << "https://api.example.org:8443/v2" << true;
        QTest::newRow("loopback v4") << "http://127.0.0.1:8080" << true;
        QTest::newRow("loopback range") << "http://127.3.4.5" << true;
        QTest::newRow("localhost") << "http://localhost:99" << true;
        QTest::newRow("loopback v6") << "http://[::1]:99" << true;
        QTest::newRow("plain remote") << "http://api.tumblr.com" << false;
        QTest::newRow("private range") << "http://192.168.1.2" << false;
        QTest::newRow("looks local") << "http://localhost.example.org" << false;
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << false;
    }
    void safeAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, safe);
        QString reason;
        QCOMPARE(IsSafeServiceAddress(address, &reason), safe);
        // A reason is given exactly when the address is refused.
        QCOMPARE(reason.isEmpty(), safe);
    }
};

// Generates main() around a non-GUI QCoreApplication and runs every private slot.
QTEST_GUILESS_MAIN(TestV2Parse)
#include "test_v2parse.moc"
