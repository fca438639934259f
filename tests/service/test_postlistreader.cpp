// The quick reader of a blog's list of posts against the QJsonDocument
// reader it stands in for: on every reply the list reads the same (posts
// field by field, total, error), and the replies it is not sure of go to
// the DOM reader rather than being guessed at.
#include "service/postlistreader.h"
#include "service/v2parse.h"

#include <QFile>
#include <QTest>
#include <QUrl>

using namespace ruvia;

Q_DECLARE_METATYPE(QList<BlogPost>)

namespace {

const QString kHost = QStringLiteral("blog.example");

// JSON written with single quotes, for readability.
QByteArray q(const char* text)
{
    // Swaps every single quote for a double quote, so {'a':1} becomes {"a":1}; an escaped \' in
    // the text turns into \", a quote escaped inside a JSON string.
    return QByteArray(text).replace('\'', '"');
}

// A list reply of the posts given as JSON text.
QByteArray page(const char* posts)
{
    // The posts text is converted with q as well, and total_posts is always 2 whatever the number
    // of posts given, so each row's total is the same.
    return q("{'meta':{'status':200,'msg':'OK'},'response':{'posts':[") + q(posts)
        + q("],'total_posts':2}}");
}

QByteArray savedPage()
{
    // QFINDTESTDATA finds the file relative to the test source or binary, so the fuzz corpus page
    // serves here as well.
    QFile file(QFINDTESTDATA("../fuzz/corpus/v2_post_list/page.json"));
    // An unreadable file yields an empty array, which then fails the size check in sameAsDom_data
    // rather than passing quietly.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestPostListReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row is a reply body and whether ReadBlogPostList should accept it; sameAsDom checks
    // every row against the DOM reader either way.
    void sameAsDom_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Whether the quick reader reads it, rather than the DOM reader.
        QTest::addColumn<bool>("quick");

        const QByteArray saved = savedPage();
        // Stops the data function when the saved page is missing or too small, since the rows
        // below are built from it.
        QVERIFY(saved.size() > 20000);
        QTest::newRow("saved page of 20 posts") << saved << true;
        // Half the page leaves the JSON unfinished mid-value.
        QTest::newRow("page cut short") << saved.left(saved.size() / 2) << false;
        QTest::newRow("page with garbage after it") << saved + "x" << false;
        // Three bytes put before the page, so the reply no longer starts with the opening brace.
        QTest::newRow("page with a byte order mark") << "\xEF\xBB\xBF" + saved << false;

        QTest::newRow("escapes in addresses and captions")
            << page(R"({'id':'5','post_url':'https:\/\/b.example\/post\/5\/caf\u00e9-\'x\'',
                'content':[{'type':'text','text':'line\none \u2603 \\ \/ \b\f\r\t'},
                {'type':'image','media':[{'url':'https:\/\/m.example\/a%20b\/p\u0069c.jpg','width':500}]}]})")
            << true;
        QTest::newRow("emoji as a surrogate pair and as UTF-8")
            << page("{'id':'6','content':[{'type':'text','text':'\\ud83d\\ude00 \xF0\x9F\x98\x80 caf\xC3\xA9'},"
                    "{'type':'image','media':[{'url':'https://m.example/\xE2\x98\x83.jpg','width':75}]}]}")
            << true;
        QTest::newRow("a NUL escaped in an address")
            << page(R"({'id':'7','content':[{'type':'image','media':[{'url':'https://m.example/a\u0000b.jpg','width':75}]}]})")
            << true;
        // media given as a single object instead of a list.
        QTest::newRow("media as one object")
            << page("{'id':'8','content':[{'type':'image','media':{'url':'https://m.example/one.jpg','width':640}}]}")
            << true;
        // The media list of the first image block holds entries without a usable url (empty,
        // missing, a number) and a bare 7, with other blocks before and after it, including a type
        // written with an escape and a type that is a number.
        QTest::newRow("media before the type, other blocks around it")
            << page("{'id':'9','content':[{'media':[{'url':'https://m.example/v.mp4','width':500}],'type':'video'},"
                    "{'media':[{'url':'https://m.example/first.jpg','width':400},{'url':'','width':500},"
                    "{'width':1280},7,{'url':5,'width':100}],'type':'image'},"
                    "{'type':'image','media':[{'url':'https://m.example/second.jpg','width':1280}]},"
                    "'text',{'type':'im\\u0061ge'},{'type':7}]}")
            << true;
        // Widths that are negative, past the range of a 32-bit int, text, null, exactly the
        // largest 32-bit int, and too long for any 64-bit integer.
        QTest::newRow("odd widths")
            << page("{'id':'10','content':[{'type':'image','media':[{'url':'https://m.example/neg.jpg','width':-5},"
                    "{'url':'https://m.example/huge.jpg','width':3000000000},"
                    "{'url':'https://m.example/text.jpg','width':'500'},{'url':'https://m.example/null.jpg','width':null},"
                    "{'url':'https://m.example/max.jpg','width':2147483647},{'url':'https://m.example/big.jpg','width':123456789012345678901234}]}]}")
            << true;
        QTest::newRow("only negative widths")
            << page("{'id':'11','content':[{'type':'image','media':[{'url':'https://m.example/n.jpg','width':-5}]}]}")
            << true;
        // A width with a fraction is one of the rows the quick reader must refuse.
        QTest::newRow("fraction in a width") << page("{'id':'12','content':[{'type':'image','media':[{'url':'u','width':1.5}]}]}")
                                              << false;
        // Posts with fields missing or of the wrong JSON type, and entries of the posts list that
        // are not objects at all.
        QTest::newRow("missing fields and posts that are no objects")
            << page("{'id':'13'},{'timestamp':5,'post_url':'https://b.example/post/1'},{},[],'x',null,"
                    "{'id':'14','post_url':7,'content':{'type':'image'},'timestamp':true}")
            << true;
        QTest::newRow("address without the id in it")
            << page("{'id':'15','post_url':'https://b.example/p/other'},{'id':'16','post_url':''}") << true;

        // Numbers at and just past 2^53, where a double stops holding every integer, the largest
        // unsigned 64-bit value and one past it, and zero, negative and negative zero ids.
        QTest::newRow("ids as numbers small and past 2^53")
            << page("{'id':9007199254740992},{'id':9007199254740993,'genesis_post_id':9007199254740995},"
                    "{'id':18446744073709551615},{'id':18446744073709551616},{'id':123456789012345678901234567890},"
                    "{'id':0},{'id':-5},{'id':-9007199254740993},{'id':-0}")
            << true;
        // Id strings with leading zeros, past 64 bits, with letters, empty, written with escapes,
        // with a leading blank, and in digits other than ASCII.
        QTest::newRow("ids as text")
            << page("{'id':'00000000000000000001'},{'id':'18446744073709551615'},{'id':'18446744073709551616'},"
                    "{'id':'12a'},{'id':''},{'id':'\\u0031\\u0032'},{'id':' 12'},{'id':'١٢'}")
            << true;
        // id_string placed before id, with text, non-numeric, number and empty values, and alone
        // without id.
        QTest::newRow("id_string before id, and in its place")
            << page("{'id_string':'30','id':31},{'id_string':'x','id':32},{'id_string':33,'id':'34'},"
                    "{'id_string':'','id':9007199254740999},{'id_string':'35'}")
            << true;
        QTest::newRow("genesis ids")
            << page("{'id':'40','genesis_post_id':'40'},{'id':'41','genesis_post_id':'x'},"
                    "{'id':'42','genesis_post_id':null},{'id':'43','genesis_post_id':{'id':'1'}},"
                    "{'id':'44','genesis_post_id':44},{'id':'45','genesis_post_id':'0045'}")
            << true;
        // These three ids are numbers written in forms the quick reader must refuse: with a
        // fraction, or with a leading zero, which JSON does not allow.
        QTest::newRow("an id with a fraction") << page("{'id':1.0}") << false;
        QTest::newRow("an id with a leading zero") << page("{'id':0123}") << false;
        QTest::newRow("a big id with a leading zero") << page("{'id':09007199254740993}") << false;

        // Timestamps as numbers and as text, negative, zero, zero-padded, at and just past one
        // bound, far past 64 bits, empty, a list, and a long digit string.
        QTest::newRow("timestamps")
            << page("{'id':'50','timestamp':1700000000},{'id':'51','timestamp':'1700000001'},"
                    "{'id':'52','timestamp':-5},{'id':'53','timestamp':0},{'id':'54','timestamp':'0042'},"
                    "{'id':'55','timestamp':253402300799},{'id':'56','timestamp':253402300800},"
                    "{'id':'57','timestamp':99999999999999999999999},{'id':'58','timestamp':''},"
                    "{'id':'59','timestamp':[1]},{'id':'60','timestamp':'999999999999999'}")
            << true;
        QTest::newRow("timestamp text with blanks") << page("{'id':'61','timestamp':' 17 '}") << false;
        QTest::newRow("timestamp with an exponent") << page("{'id':'62','timestamp':1e300}") << false;
        QTest::newRow("timestamp with a fraction") << page("{'id':'63','timestamp':1700000000.5}") << false;

        // Replies with no meta object, so the total is read on its own; total_posts comes before
        // posts in some rows to check key order does not matter.
        QTest::newRow("total as text") << q("{'response':{'posts':[],'total_posts':'5'}}") << true;
        QTest::newRow("total negative") << q("{'response':{'total_posts':-3,'posts':[]}}") << true;
        QTest::newRow("total at 10^15") << q("{'response':{'total_posts':1000000000000000,'posts':[]}}") << true;
        QTest::newRow("total below 10^15") << q("{'response':{'total_posts':999999999999999,'posts':[]}}") << true;
        QTest::newRow("total missing") << q("{'response':{'posts':[]}}") << true;
        QTest::newRow("total negative zero") << q("{'response':{'posts':[],'total_posts':-0}}") << true;
        QTest::newRow("total with a fraction") << q("{'response':{'posts':[],'total_posts':5.5}}") << false;

        // An error reply whose response is a list, not an object.
        QTest::newRow("errors envelope")
            << q("{'meta':{'status':404,'msg':'Not Found'},'response':[],'errors':[{'title':'Not Found','code':0}]}")
            << false;
        QTest::newRow("response without posts") << q("{'response':{'blog':{}}}") << false;
        QTest::newRow("posts that are no list") << q("{'response':{'posts':{}}}") << false;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("a list at the top") << QByteArray("[]") << false;

        // Repeated keys in fields the list reads must be refused by the quick reader.
        QTest::newRow("a repeated id") << page("{'id':'70','id':'71'}") << false;
        QTest::newRow("a repeated list") << q("{'response':{'posts':[],'posts':[{'id':'1'}]}}") << false;
        QTest::newRow("a repeated response") << q("{'response':{'posts':[]},'response':{'posts':[{'id':'1'}]}}")
                                             << false;
        // Repeated keys, even nested ones in trail, are accepted when the list never reads them.
        QTest::newRow("a repeated key the list does not read")
            << page("{'id':'72','slug':'a','slug':'b','trail':[{'x':1,'x':2}]}") << true;
        QTest::newRow("an escaped key") << page("{'i\\u0064':'73'}") << false;
        // One hundred nested empty lists inside a field the list does not read.
        const QByteArray deep = "{'id':'74','trail':" + QByteArray(100, '[') + QByteArray(100, ']') + "}";
        QTest::newRow("deep nesting") << page(deep.constData()) << false;
        QTest::newRow("a lone high surrogate") << page("{'id':'75','summary':'\\ud800'}") << false;
        QTest::newRow("a lone low surrogate") << page("{'id':'76','summary':'\\udc00x'}") << false;
        // Invalid UTF-8 is refused even inside a field the list never reads; the rows down to the
        // end check the whole body, not just read fields.
        QTest::newRow("bad UTF-8 in a string not read") << page("{'id':'77','summary':'\xC3('}") << false;
        QTest::newRow("an overlong form") << page("{'id':'78','summary':'\xC0\xAF'}") << false;
        QTest::newRow("a noncharacter") << page("{'id':'79','summary':'\xEF\xBF\xBF'}") << false;
        QTest::newRow("a control character") << page("{'id':'80','summary':'a\tb'}") << false;
        QTest::newRow("an unknown escape") << page("{'id':'81','summary':'\\q'}") << false;
        QTest::newRow("an exponent in a number not read") << page("{'id':'82','note_count':1e3}") << false;
        QTest::newRow("a missing comma") << page("{'id':'83' 'slug':'a'}") << false;
        QTest::newRow("a comma too many") << page("{'id':'84',}") << false;
        QTest::newRow("a bare word") << page("{'id':'85','liked':True}") << false;
    }
    // Runs the DOM reader and ParseBlogPostList on the same body and compares every output, then
    // calls ReadBlogPostList alone to check whether it takes the body.
    void sameAsDom()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, quick);

        QList<BlogPost> domPosts;
        QString domError;
        // -7 is a value no reader writes on its own, so matching totals also show both readers
        // leave the total untouched in the same cases.
        qint64 domTotal = -7;
        const bool domRead = ParseBlogPostListDom(body, kHost, domPosts, &domError, &domTotal);

        // Starts with one post while the DOM list starts empty, so the size check fails if
        // ParseBlogPostList appends instead of replacing the list.
        QList<BlogPost> posts{BlogPost{}};
        QString error;
        qint64 total = -7;
        const bool read = ParseBlogPostList(body, kHost, posts, &error, &total);
        QCOMPARE(read, domRead);
        QCOMPARE(error, domError);
        QCOMPARE(total, domTotal);
        QCOMPARE(posts.size(), domPosts.size());
        for (qsizetype i = 0; i < posts.size(); ++i) {
            const BlogPost& a = posts[i];
            const BlogPost& b = domPosts[i];
            const QByteArray where = "post " + QByteArray::number(i);
            // Each failure message names the post index and shows the values, so a mismatch in a
            // long saved page can be found.
            QVERIFY2(a.id == b.id, (where + ": " + a.id.toUtf8() + " / " + b.id.toUtf8()).constData());
            QVERIFY2(a.genesisId == b.genesisId, (where + ": " + a.genesisId.toUtf8()).constData());
            QVERIFY2(a.timestamp == b.timestamp,
                     (where + ": " + QByteArray::number(a.timestamp)).constData());
            QVERIFY2(a.pictureCount == b.pictureCount, where.constData());
            // Compares every link field by index up to PostLinks::FieldCount, so a field added to
            // PostLinks is checked without changing the test.
            for (int f = 0; f < PostLinks::FieldCount; ++f)
                QVERIFY2(a.links[f] == b.links[f],
                         (where + " field " + QByteArray::number(f) + ": " + a.links[f].toUtf8() + " / "
                          + b.links[f].toUtf8())
                             .constData());
            QVERIFY2(a.fileName == b.fileName, (where + ": " + a.fileName.toUtf8()).constData());
        }

        // Whether the quick reader took it, and left the lists alone when not.
        QList<BlogPost> quickPosts{BlogPost{}};
        qint64 quickTotal = -7;
        QCOMPARE(ReadBlogPostList(body, kHost, quickPosts, &quickTotal), quick);
        // When the quick reader refuses a body, the seeded post and -7 must both survive, so
        // nothing is written before it gives up.
        if (!quick) {
            QCOMPARE(quickPosts.size(), 1);
            QCOMPARE(quickTotal, qint64(-7));
        }
    }

    // The saved page holds what an import meets: all of it is read.
    void savedPageRead()
    {
        QList<BlogPost> posts;
        qint64 total = 0;
        QVERIFY(ReadBlogPostList(savedPage(), kHost, posts, &total));
        QCOMPARE(posts.size(), 20);
        for (const BlogPost& post : posts) {
            QVERIFY(!post.id.isEmpty());
            // The slugged post address must extend the plain post address on every post of the
            // page.
            QVERIFY(post.links[PostLinks::PostURLSlug].startsWith(post.links[PostLinks::PostURL]));
        }
        // The first id is above 2^53, so reading it through a double would lose its last digits.
        QVERIFY(posts.first().id.toULongLong() > 9007199254740992ULL);
    }

    // Addresses with ports, escapes, queries, fragments, dot segments, odd hosts, user info, other
    // schemes, no scheme, a blank and an empty one; each address is also its row name.
    void fileNames_data()
    {
        QTest::addColumn<QString>("address");
        const char* addresses[] = {
            "https://64.media.tumblr.com/abc/tumblr_x_1280.jpg",
            "http://127.0.0.1:33169/tumblr_g2_400.jpg",
            "https://m.example/a%20b/p%2Fq.jpg",
            "https://m.example/a.jpg?size=2#top",
            "https://m.example/dir/",
            "https://m.example",
            "https://m.example/a/../b.jpg",
            "https://m.example/a/.",
            "https://M.Example/x.jpg",
            "https://m.example:99999/x.jpg",
            "https://m.example:080/x.jpg",
            "https://m.e-xam:7content0bqjpg",
            "https://m.example:7x/a.jpg",
            "https://m..example/x.jpg",
            "https://-m.example/x.jpg",
            "https://999999999999/x.jpg",
            "https://1.2.3.256/x.jpg",
            "https://m.example/caf\u00e9.jpg",
            "https://xn--zz.example/x.jpg",
            "https://xn--.example/x.jpg",
            "https://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.example/x.jpg",
            "https://user@m.example/x.jpg",
            "ftp://m.example/x.jpg",
            "m.example/x.jpg",
            "https://m.example/a b.jpg",
            "",
        };
        for (const char* address : addresses)
            QTest::newRow(address) << QString::fromUtf8(address);
    }
    void fileNames()
    {
        QFETCH(QString, address);
        // QUrl::fileName is the reference: FileNameOfAddress must give the same text for every
        // address, bad ones included.
        QCOMPARE(FileNameOfAddress(address), QUrl(address).fileName());
    }
};

// Builds a main with a QCoreApplication only, since the test needs no GUI.
QTEST_GUILESS_MAIN(TestPostListReader)
#include "test_postlistreader.moc"
