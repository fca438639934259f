/*
 * Tests for the link base, which is reached only through free functions over one shared base for
 * the current group. Each slot points the data path at a fresh temporary group folder with
 * useGroup, opens or creates the base there, then checks the results through the getters, the raw
 * bytes of Links.XML and the Links.Journal beside it. The test prompter answers any message the
 * base shows and keeps it for inspection. Most slots ask nothing, so an empty message list proves
 * no dialog came up. Later slots cover journalled saves, recovery from a fold that was killed
 * partway, and a save that fails on a read-only folder.
 */
#include "scriptedprompter.h"
#include "testenv.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "platform/fileio.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <unistd.h>

using namespace ruvia;

namespace {

PostLinks linksOf(const QString& id, const QString& ext = QStringLiteral("jpg"))
{
    PostLinks l;
    const QStringList sizes = PostLinks::Sizes();
    // Slot i gets the URL of the i-th size name that Sizes() returns.
    for (int i = 0; i < sizes.size(); ++i)
        l[i] = QStringLiteral("http://media.example/%1_%2.%3").arg(id, sizes.at(i), ext);
    l[PostLinks::PostURL] = QStringLiteral("http://blog.example/post/") + id;
    l[PostLinks::PostURLSlug] = QStringLiteral("http://blog.example/post/%1/slug").arg(id);
    return l;
}

// A file that can't be opened reads as "<missing>", so comparing it with expected bytes fails
// instead of matching an empty file.
QByteArray readRaw(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Answers through a function, so a test can change the world between a
// failure and the retry it asks for.
class CallbackPrompter : public Prompter {
  public:
    // The constructor makes this the active prompter and the destructor clears it, so a scope
    // block decides which answers a save gets.
    explicit CallbackPrompter(std::function<int(const Message&)> fn) : m_fn(std::move(fn))
    {
        setPrompter(this);
    }
    ~CallbackPrompter() override { setPrompter(nullptr); }
    // Each message is kept before it is answered, so a test can count the prompts and read their
    // text after the call.
    int ask(const Message& m) override
    {
        messages.append(m);
        return m_fn(m);
    }
    QList<Message> messages;

  private:
    std::function<int(const Message&)> m_fn;
};

} // namespace

// profile and groupDir last as long as the test object, so every slot reuses one temporary folder
// that useGroup empties first.
class TestLinkBase : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    QTemporaryDir groupDir;

    // The path the base is expected at; newGroupWritesEmptyBase checks that LinksBasePath()
    // agrees.
    QString basePath() const { return groupDir.path() + QStringLiteral("/Links.XML"); }

    // A fresh group folder holding the given Links.XML (none for an empty text).
    void useGroup(const QByteArray& content = {})
    {
        // Removing and remaking the folder drops any Links.XML, Links.Journal or Links.Folded.XML
        // left by an earlier slot.
        QDir(groupDir.path()).removeRecursively();
        QDir().mkpath(groupDir.path());
        // The base takes its folder from SET_DataPath; SET_GroupName comes back as the root's
        // Group attribute, as newGroupWritesEmptyBase shows.
        SET_DataPath = groupDir.path();
        SET_GroupName = QStringLiteral("blog.example.com");
        // With no content no file is written, so OpenLinksBase takes its new-group path.
        if (!content.isEmpty())
            QVERIFY(FileObject::writeBytes(basePath(), content));
    }

    void openFresh()
    {
        useGroup();
        QVERIFY(OpenLinksBase());
    }

  private Q_SLOTS:
    // Opening with no file must create one: a UTF-8 declaration, a Links root naming the group, no
    // children, no links and no prompt.
    void newGroupWritesEmptyBase()
    {
        test::ScriptedPrompter prompter;
        useGroup();
        QVERIFY(OpenLinksBase());
        QCOMPARE(LinksBasePath(), basePath());
        pugi::xml_document doc;
        // parse_declaration keeps the XML declaration as the first child, so its encoding
        // attribute can be read.
        QVERIFY(doc.load_file(basePath().toLocal8Bit().constData(),
                              pugi::parse_default | pugi::parse_declaration));
        QCOMPARE(QString::fromUtf8(doc.first_child().attribute("encoding").value()).toLower(),
                 QStringLiteral("utf-8"));
        const pugi::xml_node root = doc.document_element();
        QCOMPARE(QByteArray(root.name()), QByteArray("Links"));
        QCOMPARE(QByteArray(root.attribute("Group").value()), QByteArray("blog.example.com"));
        QVERIFY(!root.first_child());
        QCOMPARE(GetLinksCount(), 0);
        QVERIFY(GetLinksList().isEmpty());
        QVERIFY(prompter.messages().isEmpty());
    }

    // Writes two links, folds them into Links.XML, checks the bytes, then reopens and reads them
    // back through the getters.
    void fileFormatAndReopen()
    {
        test::ScriptedPrompter prompter;
        openFresh();
        // Cyrillic letters, "&", "<" and ">" check both UTF-8 on disk and escaping inside an
        // attribute.
        const QString name = QStringLiteral("Фото №1 & <b>.jpg");
        QVERIFY(AddLink(QStringLiteral("42"), name, QStringLiteral("me@host")));
        // Link 43 has an empty name and user: it must be written with empty attributes,
        // Resolved="False" and no children.
        QVERIFY(AddLink(QStringLiteral("43"), QString(), QString()));
        QVERIFY(ResolveLink(QStringLiteral("42"), linksOf(QStringLiteral("42"))));
        // The fold writes the whole base into Links.XML, so the raw file holds every link checked
        // below.
        QVERIFY(FoldLinksBase());

        const QByteArray raw = readRaw(basePath());
        QVERIFY(raw.contains(QStringLiteral("Фото №1").toUtf8())); // UTF-8 on disk
        // Attributes in the order of first writing, children in size order.
        const QRegularExpression linkRe(
            QStringLiteral("<Link PostID=\"42\" OriginalFileName=\"[^\"]*\" UserName=\"me@host\" "
                           "Resolved=\"True\" "
                           "PostURL=\"http://blog.example/post/42\" "
                           "PostURLSlug=\"http://blog.example/post/42/slug\">"));
        QVERIFY2(linkRe.match(QString::fromUtf8(raw)).hasMatch(), raw.constData());
        // Each size's PictureURL must be found after the one before it, which proves the children
        // follow Sizes() order.
        qsizetype at = 0;
        for (const QString& size : PostLinks::Sizes()) {
            const qsizetype next = raw.indexOf(
                QStringLiteral(
                    "<PictureURL Size=\"%1\">http://media.example/42_%1.jpg</PictureURL>")
                    .arg(size)
                    .toUtf8(),
                at);
            QVERIFY2(next > at, qPrintable(size));
            at = next;
        }
        QVERIFY(raw.contains(
            "<Link PostID=\"43\" OriginalFileName=\"\" UserName=\"\" Resolved=\"False\" />"));

        QVERIFY(OpenLinksBase());
        // The list shows "id :: name", or the bare id when the name is empty, as link 43 shows.
        QCOMPARE(GetLinksList(),
                 QStringList({QStringLiteral("42 :: ") + name, QStringLiteral("43")}));
        QCOMPARE(GetOriginalFileName(QStringLiteral("42")), name);
        QVERIFY(IsLinkResolved(QStringLiteral("42")));
        QVERIFY(!IsLinkResolved(QStringLiteral("43")));
        // The thumbnail is the 250 size, the picture the 1280 size, and the post URL prefers the
        // slug form.
        QCOMPARE(GetThumbnailURL(QStringLiteral("42")),
                 QStringLiteral("http://media.example/42_250.jpg"));
        QCOMPARE(GetPictureURL(QStringLiteral("42")),
                 QStringLiteral("http://media.example/42_1280.jpg"));
        QCOMPARE(GetPostURL(QStringLiteral("42")),
                 QStringLiteral("http://blog.example/post/42/slug"));
        QVERIFY(GetThumbnailURL(QStringLiteral("43")).isEmpty());
        QVERIFY(GetOriginalFileName(QStringLiteral("44")).isEmpty());
        QVERIFY(prompter.messages().isEmpty());
    }

    // A Resolved value counts as true when, trimmed of blanks and breaks, it is "true", "yes" or
    // "1" in any case; "-1", "Truely", empty or a missing attribute give false.
    void resolvedFlagRule_data()
    {
        QTest::addColumn<QString>("attribute");
        QTest::addColumn<bool>("resolved");
        QTest::newRow("True") << QStringLiteral("Resolved=\"True\"") << true;
        QTest::newRow("yes blanks") << QStringLiteral("Resolved=\"  yEs \"") << true;
        QTest::newRow("True blank") << QStringLiteral("Resolved=\"True \"") << true;
        // The character references put a real CR, LF and tab around the "1", so trimming covers
        // more than spaces.
        QTest::newRow("1 with breaks") << QStringLiteral("Resolved=\"&#13;&#10;1&#9;\"") << true;
        QTest::newRow("TRUE") << QStringLiteral("Resolved=\"TRUE\"") << true;
        QTest::newRow("0") << QStringLiteral("Resolved=\"0\"") << false;
        QTest::newRow("no") << QStringLiteral("Resolved=\"no\"") << false;
        QTest::newRow("empty") << QStringLiteral("Resolved=\"\"") << false;
        QTest::newRow("-1") << QStringLiteral("Resolved=\"-1\"") << false;
        QTest::newRow("Truely") << QStringLiteral("Resolved=\"Truely\"") << false;
        QTest::newRow("missing") << QString() << false;
    }
    void resolvedFlagRule()
    {
        QFETCH(QString, attribute);
        QFETCH(bool, resolved);
        useGroup(QStringLiteral(
                     "<?xml version=\"1.0\"?><Links Group=\"g\"><Link PostID=\"5\" %1/></Links>")
                     .arg(attribute)
                     .toUtf8());
        QVERIFY(OpenLinksBase());
        QCOMPARE(IsLinkResolved(QStringLiteral("5")), resolved);
    }

    // The picture URL falls back to the 500 size when the 1280 one is empty or missing; the post
    // URL falls back to PostURL when the slug is; with neither, both are empty.
    void pictureAndPostUrlStandBys_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("post");
        QTest::newRow("all there")
            << "PostURL=\"p\" PostURLSlug=\"s\"><PictureURL "
               "Size=\"1280\">a</PictureURL><PictureURL Size=\"500\">b</PictureURL>"
            << "a"
            << "s";
        QTest::newRow("1280 empty, slug empty")
            << "PostURL=\"p\" PostURLSlug=\"\"><PictureURL Size=\"1280\"></PictureURL><PictureURL "
               "Size=\"500\">b</PictureURL>"
            << "b"
            << "p";
        QTest::newRow("1280 missing, slug missing")
            << "PostURL=\"p\"><PictureURL Size=\"500\">b</PictureURL>"
            << "b"
            << "p";
        QTest::newRow("both empty") << "><PictureURL Size=\"1280\"/><PictureURL Size=\"500\"/>"
                                    << ""
                                    << "";
    }
    void pictureAndPostUrlStandBys()
    {
        QFETCH(QString, link);
        QFETCH(QString, picture);
        QFETCH(QString, post);
        // The row text holds the rest of the Link start tag and its children; this root has no
        // Group attribute and must still load.
        useGroup(QStringLiteral("<Links><Link PostID=\"9\" Resolved=\"True\" %1</Link></Links>")
                     .arg(link)
                     .toUtf8());
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetPictureURL(QStringLiteral("9")), picture);
        QCOMPARE(GetPostURL(QStringLiteral("9")), post);
    }

    // Local names are "<id>.<size>.<EXT>" in the group folder. The picture file is named for 1280
    // but takes the 500 URL's extension, upper-cased ("42.1280.PNG" though 1280 is a GIF), and the
    // thumbnail takes the 250 URL's ("42.250.JPG").
    void localFileNames()
    {
        openFresh();
        AddLink(QStringLiteral("42"), QStringLiteral("x.gif"), QString());
        PostLinks l = linksOf(QStringLiteral("42"), QStringLiteral("jpg"));
        l[PostLinks::Picture1280] = QStringLiteral("http://media.example/42_1280.gif");
        l[PostLinks::Picture500] = QStringLiteral("http://media.example/42_500.png");
        // Before the post is resolved there are no URLs to name the files from, so both names are
        // empty.
        QVERIFY(GetPictureFileName(QStringLiteral("42")).isEmpty());
        QVERIFY(GetThumbnailFileName(QStringLiteral("42")).isEmpty());
        QVERIFY(ResolveLink(QStringLiteral("42"), l));
        const QString folder = QDir(groupDir.path()).absolutePath();
        QCOMPARE(QDir(GetPictureFileName(QStringLiteral("42"))).absolutePath(),
                 folder + QStringLiteral("/42.1280.PNG"));
        QCOMPARE(QDir(GetThumbnailFileName(QStringLiteral("42"))).absolutePath(),
                 folder + QStringLiteral("/42.250.JPG"));
        QVERIFY(GetPictureFileName(QStringLiteral("41")).isEmpty());

        // A resolved post whose lookup found no 500 picture has no picture file.
        l[PostLinks::Picture500].clear();
        QVERIFY(ResolveLink(QStringLiteral("42"), l));
        QVERIFY(GetPictureFileName(QStringLiteral("42")).isEmpty());
        QVERIFY(!GetThumbnailFileName(QStringLiteral("42")).isEmpty());
    }

    // A second resolve must replace the children, not add to them: one PictureURL per size, in
    // order, holding the newest URLs. A reset must strip them and the post URLs but keep the name
    // and the user.
    void resolveTwiceResetAndResolveAgain()
    {
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("one.jpg"), QStringLiteral("ann"));
        QVERIFY(ResolveLink(QStringLiteral("1"), linksOf(QStringLiteral("x"))));
        QVERIFY(ResolveLink(QStringLiteral("1"), linksOf(QStringLiteral("y"))));
        const auto sizesOf = [](pugi::xml_node link) {
            QStringList out;
            for (pugi::xml_node c : link.children())
                out.append(QString::fromUtf8(c.name()) + u'=' +
                           QString::fromUtf8(c.attribute("Size").value()));
            return out;
        };
        const QStringList expected = {
            QStringLiteral("PictureURL=1280"), QStringLiteral("PictureURL=500"),
            QStringLiteral("PictureURL=400"),  QStringLiteral("PictureURL=250"),
            QStringLiteral("PictureURL=100"),  QStringLiteral("PictureURL=75")};
        QCOMPARE(sizesOf(FindLink(QStringLiteral("1"))), expected);
        QCOMPARE(GetThumbnailURL(QStringLiteral("1")),
                 QStringLiteral("http://media.example/y_250.jpg"));

        QVERIFY(ResetLink(QStringLiteral("1")));
        const pugi::xml_node link = FindLink(QStringLiteral("1"));
        QVERIFY(!link.first_child());
        QVERIFY(!link.attribute("PostURL"));
        QVERIFY(!link.attribute("PostURLSlug"));
        QCOMPARE(QByteArray(link.attribute("Resolved").value()), QByteArray("False"));
        QCOMPARE(GetOriginalFileName(QStringLiteral("1")), QStringLiteral("one.jpg"));
        QCOMPARE(QByteArray(link.attribute("UserName").value()), QByteArray("ann"));
        QVERIFY(!IsLinkResolved(QStringLiteral("1")));
        QVERIFY(GetPostURL(QStringLiteral("1")).isEmpty());

        QVERIFY(ResolveLink(QStringLiteral("1"), linksOf(QStringLiteral("z"))));
        QCOMPARE(sizesOf(FindLink(QStringLiteral("1"))), expected);
        QVERIFY(IsLinkResolved(QStringLiteral("1")));

        // Any other child goes on reset too.
        FindLink(QStringLiteral("1")).append_child("Note").text().set("x");
        FindLink(QStringLiteral("1")).append_child(pugi::node_comment).set_value("c");
        QVERIFY(ResetLink(QStringLiteral("1")));
        QVERIFY(!FindLink(QStringLiteral("1")).first_child());
    }

    // Resolving or resetting an id the base lacks, the empty id included, returns false and leaves
    // the document bytes as they were.
    void unknownPostChangesNothing()
    {
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("a"), QString());
        const QByteArray before = LinksDocument().ToXML();
        QVERIFY(!ResolveLink(QStringLiteral("2"), linksOf(QStringLiteral("2"))));
        QVERIFY(!ResetLink(QStringLiteral("2")));
        QVERIFY(!ResolveLink(QString(), linksOf(QStringLiteral("2"))));
        QCOMPARE(LinksDocument().ToXML(), before);
        QVERIFY(!IsLinkResolved(QStringLiteral("2")));
        QVERIFY(GetPictureURL(QStringLiteral("2")).isEmpty());
    }

    // Adding an id twice keeps both links, and each counts and lists, but every lookup by id finds
    // the first. That order must survive a save and reopen, so "second.jpg" stays unresolved.
    void duplicatesFindTheFirst()
    {
        openFresh();
        AddLink(QStringLiteral("7"), QStringLiteral("first.jpg"), QString());
        AddLink(QStringLiteral("8"), QStringLiteral("other.jpg"), QString());
        AddLink(QStringLiteral("7"), QStringLiteral("second.jpg"), QString());
        QCOMPARE(GetLinksCount(), 3);
        QCOMPARE(GetOriginalFileName(QStringLiteral("7")), QStringLiteral("first.jpg"));
        QVERIFY(ResolveLink(QStringLiteral("7"), linksOf(QStringLiteral("7"))));
        QVERIFY(SaveLinksBase());

        // The same after loading: the index is rebuilt with first-match order.
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetOriginalFileName(QStringLiteral("7")), QStringLiteral("first.jpg"));
        QVERIFY(IsLinkResolved(QStringLiteral("7")));
        const pugi::xml_node second = LinksDocument().Root().last_child();
        QCOMPARE(QByteArray(second.attribute("OriginalFileName").value()),
                 QByteArray("second.jpg"));
        QCOMPARE(QByteArray(second.attribute("Resolved").value()), QByteArray("False"));
        QVERIFY(!second.first_child());
        QCOMPARE(GetLinksList(),
                 QStringList({QStringLiteral("7 :: first.jpg"), QStringLiteral("8 :: other.jpg"),
                              QStringLiteral("7 :: second.jpg")}));
    }

    // Only Link elements count, three here, not the Other one. Links with an empty or missing
    // PostID are counted but left out of the list.
    void emptyPostIdListedNotButCounted()
    {
        useGroup("<Links><Link PostID=\"\" OriginalFileName=\"lost.jpg\"/><Link "
                 "OriginalFileName=\"no id\"/>"
                 "<Link PostID=\"3\"/><Other PostID=\"4\"/></Links>");
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksCount(), 3);
        QCOMPARE(GetLinksList(), QStringList({QStringLiteral("3")}));
        // An empty PostID is still an exact key, as the attribute test would see it.
        QCOMPARE(GetOriginalFileName(QString()), QStringLiteral("lost.jpg"));
        QVERIFY(!FindLink(QStringLiteral("4")));
    }

    // Ids with quotes, path parts, blanks or non-ASCII digits must work as exact keys through a
    // save and reopen, so lookups can't be building a query or a path from the id.
    void hostilePostIds_data()
    {
        QTest::addColumn<QString>("postId");
        QTest::newRow("xpath quote") << QStringLiteral("1\"] | //x[@a=\"");
        QTest::newRow("apostrophe") << QStringLiteral("1' or '1'='1");
        QTest::newRow("parent path") << QStringLiteral("../../x");
        QTest::newRow("absolute") << QStringLiteral("/tmp/x");
        QTest::newRow("digits and slash") << QStringLiteral("12/34");
        QTest::newRow("blank") << QStringLiteral("12 ");
        QTest::newRow("arabic digits") << QStringLiteral("١٢");
    }
    void hostilePostIds()
    {
        QFETCH(QString, postId);
        test::ScriptedPrompter prompter;
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("one.jpg"), QString());
        AddLink(postId, QStringLiteral("odd.jpg"), QString());
        QVERIFY(ResolveLink(postId, linksOf(QStringLiteral("odd"))));
        QVERIFY(SaveLinksBase());
        QVERIFY(OpenLinksBase());

        QCOMPARE(GetOriginalFileName(postId), QStringLiteral("odd.jpg"));
        QVERIFY(IsLinkResolved(postId));
        QCOMPARE(GetThumbnailURL(postId), QStringLiteral("http://media.example/odd_250.jpg"));
        QVERIFY(!IsLinkResolved(QStringLiteral("1")));
        QCOMPARE(GetOriginalFileName(QStringLiteral("1")), QStringLiteral("one.jpg"));
        // No local file for a PostID that is not plain digits.
        QVERIFY(GetPictureFileName(postId).isEmpty());
        QVERIFY(GetThumbnailFileName(postId).isEmpty());
        QVERIFY(ResetLink(postId));
        QVERIFY(!IsLinkResolved(postId));
        QVERIFY(prompter.messages().isEmpty());
    }

    // Each row is a file the base must refuse as damaged: text that does not parse, a cut file, a
    // different root element, or 10,000 nested elements.
    void damagedFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not xml") << QByteArray("this is not <xml");
        QTest::newRow("truncated") << QByteArray("<Links Group=\"g\"><Link PostID=\"1\"");
        QTest::newRow("other root") << QByteArray("<Uploads><Link PostID=\"1\"/></Uploads>");
        QTest::newRow("nested 10,000 deep")
            << "<Links><Link PostID=\"1\">" + QByteArray("<x>").repeated(10000) +
                   QByteArray("</x>").repeated(10000) + "</Link></Links>";
    }
    // In the first block Cancel must fail the open and leave the damaged bytes alone; the prompt
    // is OK/Cancel, critical, defaults to Cancel, and has four blank-line-separated parts ending
    // in the error text. In the second block OK on the same file must recreate an empty Links
    // base.
    void damagedFile()
    {
        QFETCH(QByteArray, content);
        {
            test::ScriptedPrompter prompter;
            useGroup(content);
            prompter.queue(IDCANCEL);
            QVERIFY(!OpenLinksBase());
            QCOMPARE(readRaw(basePath()), content);
            QCOMPARE(prompter.messages().size(), 1);
            const Message m = prompter.last();
            QCOMPARE(m.buttons(), int(MB_OKCANCEL));
            QCOMPARE(m.icon(), int(MB_ICONCRITICAL));
            QCOMPARE(m.defaultAnswer(), int(IDCANCEL));
            const QStringList parts = m.text.split(QStringLiteral("\r\n\r\n"));
            QCOMPARE(parts.size(), 4);
            QCOMPARE(parts.at(0), basePath());
            QCOMPARE(parts.at(1), QStringLiteral("Can't load data file with all links. You can fix "
                                                 "it manually or overwrite it with blank one."));
            QCOMPARE(
                parts.at(2),
                QStringLiteral("Recreate data file? All data in damaged file will be destroyed!"));
            QVERIFY(!parts.at(3).isEmpty());
        }
        {
            test::ScriptedPrompter prompter;
            prompter.queue(IDOK);
            QVERIFY(OpenLinksBase());
            QCOMPARE(prompter.messages().size(), 1);
            QCOMPARE(GetLinksCount(), 0);
            pugi::xml_document doc;
            QVERIFY(doc.load_file(basePath().toLocal8Bit().constData()));
            QCOMPARE(QByteArray(doc.document_element().name()), QByteArray("Links"));
            QVERIFY(!doc.document_element().first_child());
        }
    }

    // The newest post the base holds, by value, as links come and after a reopen.
    void highestPostId()
    {
        // An empty base answers "0". Ids compare by numeric value: "1000" beats "999", which text
        // order would not give, and "not-a-number" is passed over. A 23-digit id, too long for a
        // 64-bit integer, still wins after a reopen.
        test::ScriptedPrompter prompter;
        openFresh();
        QCOMPARE(HighestPostID(), QStringLiteral("0"));
        for (const char* id : {"99", "1000", "7", "not-a-number", "999"})
            QVERIFY(AddLink(QString::fromLatin1(id), QStringLiteral("a.jpg"), QStringLiteral("me")));
        QCOMPARE(HighestPostID(), QStringLiteral("1000"));
        QVERIFY(AddLink(QStringLiteral("12345678901234567890123"), QStringLiteral("b.jpg"), QStringLiteral("me")));
        QCOMPARE(HighestPostID(), QStringLiteral("12345678901234567890123"));
        QVERIFY(SaveLinksBase());
        QVERIFY(OpenLinksBase());
        QCOMPARE(HighestPostID(), QStringLiteral("12345678901234567890123"));
        // PostIDsAbove gives the ids numerically greater than the argument, so "99" and "7" are
        // left out.
        QStringList above = PostIDsAbove(QStringLiteral("99"));
        // The returned order is not under test; after the text sort the expected order is "1000",
        // then the 23-digit id, then "999".
        above.sort();
        QCOMPARE(above, QStringList({QStringLiteral("1000"), QStringLiteral("12345678901234567890123"),
                                     QStringLiteral("999")}));
        // A newly created base holds no links, so the highest id is "0" again.
        CreateLinksBase();
        QCOMPARE(HighestPostID(), QStringLiteral("0"));
    }

    // After a fold no journal exists. Later saves of adds, resolves and resets append to
    // Links.Journal and leave Links.XML as it was. Reopening replays them in order, and link 4,
    // never saved, is lost.
    void savedChangesComeBackFromTheJournal()
    {
        test::ScriptedPrompter prompter;
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("a.jpg"), QStringLiteral("me"));
        AddLink(QStringLiteral("2"), QStringLiteral("b.jpg"), QStringLiteral("me"));
        QVERIFY(FoldLinksBase());
        const QByteArray folded = readRaw(basePath());
        const QString journal = groupDir.path() + QStringLiteral("/Links.Journal");
        QVERIFY(!QFile::exists(journal));

        QVERIFY(ResolveLink(QStringLiteral("1"), linksOf(QStringLiteral("1"))));
        QVERIFY(SaveLinksBase());
        QVERIFY(AddLink(QStringLiteral("3"), QStringLiteral("Фото \"c\".jpg"), QStringLiteral("you")));
        QVERIFY(ResetLink(QStringLiteral("2")));
        QVERIFY(SaveLinksBase());
        // Links.XML is not rewritten for a change...
        QCOMPARE(readRaw(basePath()), folded);
        QVERIFY(QFile::exists(journal));
        // ...and a new session still finds every saved one, in order.
        AddLink(QStringLiteral("4"), QStringLiteral("never saved"), QString());
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksList(), (QStringList{QStringLiteral("1 :: a.jpg"), QStringLiteral("2 :: b.jpg"),
                                              QStringLiteral("3 :: Фото \"c\".jpg")}));
        QVERIFY(IsLinkResolved(QStringLiteral("1")));
        QCOMPARE(GetThumbnailURL(QStringLiteral("1")), QStringLiteral("http://media.example/1_250.jpg"));
        QCOMPARE(LinkAttribute(FindLink(QStringLiteral("3")), "UserName"), QStringLiteral("you"));

        // The fold writes them into Links.XML and drops the journal.
        QVERIFY(FoldLinksBase());
        QVERIFY(!QFile::exists(journal));
        QVERIFY(readRaw(basePath()).contains("Фото &quot;c&quot;.jpg"));
        QVERIFY(prompter.messages().isEmpty());
    }

    // The journal and Links.XML must give back the same texts. For the lone surrogate only that
    // agreement is checked, since neither can store half a character.
    void journalledTextsComeBackAsAFullSaveKeepsThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exact");
        QTest::newRow("quote and backslash") << QStringLiteral("a\"b\\c.jpg") << true;
        QTest::newRow("controls") << QStringLiteral("tab\tline\ncr\r\x01\x1f end") << true;
        QTest::newRow("accents and emoji") << QStringLiteral("Фото é \U0001F600.jpg") << true;
        // Neither the journal nor Links.XML can hold half a character; both
        // must come back the same.
        QTest::newRow("lone surrogate") << (QStringLiteral("x") + QChar(0xd83d) + QStringLiteral("y")) << false;
    }
    // Reads link 7 back from the journal, folds and reads it back from Links.XML, then compares
    // the two reads.
    void journalledTextsComeBackAsAFullSaveKeepsThem()
    {
        QFETCH(QString, text);
        QFETCH(bool, exact);
        test::ScriptedPrompter prompter;
        openFresh();
        QVERIFY(FoldLinksBase());
        QVERIFY(AddLink(QStringLiteral("7"), text, text));
        QVERIFY(ResolveLink(QStringLiteral("7"), linksOf(QStringLiteral("7"))));
        QVERIFY(SaveLinksBase());
        QVERIFY(QFile::exists(groupDir.path() + QStringLiteral("/Links.Journal")));
        QVERIFY(OpenLinksBase());
        const pugi::xml_node journalled = FindLink(QStringLiteral("7"));
        const QStringList fromJournal{LinkAttribute(journalled, "OriginalFileName"),
                                      LinkAttribute(journalled, "UserName"), GetThumbnailURL(QStringLiteral("7"))};
        QVERIFY(FoldLinksBase());
        QVERIFY(OpenLinksBase());
        const pugi::xml_node folded = FindLink(QStringLiteral("7"));
        QCOMPARE(fromJournal, (QStringList{LinkAttribute(folded, "OriginalFileName"),
                                           LinkAttribute(folded, "UserName"), GetThumbnailURL(QStringLiteral("7"))}));
        QCOMPARE(fromJournal.at(2), QStringLiteral("http://media.example/7_250.jpg"));
        if (exact) {
            QCOMPARE(fromJournal.at(0), text);
            QCOMPARE(fromJournal.at(1), text);
        }
        QVERIFY(prompter.messages().isEmpty());
    }

    // Links.Folded.XML stands for a fold killed partway. With the journal still there, the open
    // drops the folded file and replays the journal onto the old Links.XML, which lacks "b.jpg".
    // With the journal gone, the folded file becomes Links.XML.
    void interruptedFoldIsFinishedOrUndone_data()
    {
        QTest::addColumn<bool>("journalLeft");
        QTest::newRow("killed before the journal went") << true;
        QTest::newRow("killed before the rename") << false;
    }
    void interruptedFoldIsFinishedOrUndone()
    {
        QFETCH(bool, journalLeft);
        test::ScriptedPrompter prompter;
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("a.jpg"), QString());
        QVERIFY(FoldLinksBase());
        AddLink(QStringLiteral("2"), QStringLiteral("b.jpg"), QString());
        QVERIFY(SaveLinksBase());
        const QString journal = groupDir.path() + QStringLiteral("/Links.Journal");
        const QString folded = groupDir.path() + QStringLiteral("/Links.Folded.XML");
        // What a fold had written when it was killed: the whole new base beside the old.
        QVERIFY(FileObject::writeBytes(folded, LinksDocument().ToXML()));
        if (!journalLeft)
            QVERIFY(QFile::remove(journal));
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksList(), (QStringList{QStringLiteral("1 :: a.jpg"), QStringLiteral("2 :: b.jpg")}));
        QVERIFY(!QFile::exists(folded));
        QCOMPARE(QFile::exists(journal), journalLeft);
        QCOMPARE(readRaw(basePath()).contains("b.jpg"), !journalLeft);
    }

    // A journal line cut short by a crash must be ignored on open, so only link 1 comes back.
    void aCutJournalLineIsNotAChange()
    {
        test::ScriptedPrompter prompter;
        openFresh();
        QVERIFY(FoldLinksBase());
        AddLink(QStringLiteral("1"), QStringLiteral("a.jpg"), QString());
        QVERIFY(SaveLinksBase());
        const QString journal = groupDir.path() + QStringLiteral("/Links.Journal");
        QFile f(journal);
        QVERIFY(f.open(QIODevice::Append));
        // No closing quote, brace or line break, as a write cut partway would leave.
        f.write("{\"id\":\"2\",\"op\":\"ad");
        f.close();
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksList(), QStringList{QStringLiteral("1 :: a.jpg")});
        // The next save starts afresh, so nothing lands behind the cut line.
        AddLink(QStringLiteral("3"), QStringLiteral("c.jpg"), QString());
        // Once the journal is gone after this save, the save has gone into Links.XML as a whole
        // and dropped the old journal.
        QVERIFY(SaveLinksBase());
        QVERIFY(!QFile::exists(journal));
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksList(), (QStringList{QStringLiteral("1 :: a.jpg"), QStringLiteral("3 :: c.jpg")}));
    }

    // A change made straight on a node, not through AddLink, ResolveLink or ResetLink, must make
    // SaveLinksBase rewrite Links.XML and drop any journal.
    void otherChangesMakeAFullSave()
    {
        test::ScriptedPrompter prompter;
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("a.jpg"), QString());
        QVERIFY(FoldLinksBase());
        SetNodeAttribute(FindLink(QStringLiteral("1")), QStringLiteral("UserName"), QStringLiteral("edited"));
        QVERIFY(SaveLinksBase());
        QVERIFY(readRaw(basePath()).contains("UserName=\"edited\""));
        QVERIFY(!QFile::exists(groupDir.path() + QStringLiteral("/Links.Journal")));
    }

    void saveFailureRetryAndCancel()
    {
        // The base is folded before the read-only folder goes up, so the failing save must create
        // a journal file there and can't.
        test::ScriptedPrompter quiet;
        openFresh();
        AddLink(QStringLiteral("1"), QStringLiteral("kept.jpg"), QString());
        // Folded, so the next save has no journal to append to and must create one.
        QVERIFY(FoldLinksBase());
        const QByteArray saved = readRaw(basePath());
        AddLink(QStringLiteral("2"), QStringLiteral("new.jpg"), QString());

        // The folder belongs to the unprivileged user the save runs as, and is
        // read-only, so the failure is real; that user can make it writable again.
        const QString folder = groupDir.path();
        // Running as root, the mode bits would not stop the write, so the folder is given to the
        // user runUnprivileged runs the save as.
        if (geteuid() == 0)
            QVERIFY(::chown(folder.toLocal8Bit().constData(), 65534, 65534) == 0);
        const auto readOnly =
            QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
        const auto writable = readOnly | QFile::WriteOwner;
        // Without write permission on the folder no file can be created in it, so the save fails.
        QVERIFY(QFile::setPermissions(folder, readOnly));

        bool cancelled = false;
        {
            // Cancel must fail the save after one Retry/Cancel prompt of three parts: the path,
            // the text and the error. Links.XML keeps its bytes while memory keeps link 2.
            CallbackPrompter p([&](const Message&) { return IDCANCEL; });
            QVERIFY(test::runUnprivileged([&] {
                cancelled = !SaveLinksBase();
                return true;
            }));
            QVERIFY(cancelled);
            QCOMPARE(p.messages.size(), 1);
            const Message m = p.messages.first();
            QCOMPARE(m.buttons(), int(MB_RETRYCANCEL));
            QCOMPARE(m.icon(), int(MB_ICONCRITICAL));
            const QStringList parts = m.text.split(QStringLiteral("\r\n\r\n"));
            QCOMPARE(parts.size(), 3);
            QCOMPARE(parts.at(0), basePath());
            QCOMPARE(parts.at(1), QStringLiteral("Can't save data file with all links."));
            QVERIFY(!parts.at(2).isEmpty());
        }
        QCOMPARE(readRaw(basePath()), saved);
        QCOMPARE(GetLinksCount(), 2); // memory keeps the change

        bool savedNow = false;
        {
            int asked = 0;
            // Retry each time: the first retry fails again, the folder is then made writable, and
            // the next attempt must succeed after exactly two prompts.
            CallbackPrompter p([&](const Message&) {
                // The second failure proves Retry tries again; then the folder is mended.
                if (++asked == 2)
                    QFile::setPermissions(folder, writable);
                return IDRETRY;
            });
            QVERIFY(test::runUnprivileged([&] {
                savedNow = SaveLinksBase();
                return true;
            }));
            QCOMPARE(asked, 2);
        }
        // The owner, mode and group write bits are set back so later slots and the temporary
        // folder's removal can write in it.
        QFile::setPermissions(folder, writable | QFile::WriteGroup);
        if (geteuid() == 0)
            QVERIFY(::chown(folder.toLocal8Bit().constData(), 0, 0) == 0);
        // The retried save must have stored link 2 in Links.XML.
        QVERIFY(savedNow);
        QVERIFY(readRaw(basePath()).contains("new.jpg"));
    }
};

// Runs the slots without a GUI application; no window is needed because the prompters answer every
// message.
QTEST_GUILESS_MAIN(TestLinkBase)
#include "test_linkbase.moc"
