/*
 * Runs PictureOperations batches (resolve, reset, download, delete, import and open) against the
 * standin server, which holds five posts written in initTestCase. FakeWindow acts as the
 * BatchHost: it supplies the selection list and the busy and cancel flags, and it records every
 * progress text. Each test rebuilds the group's links base with freshBase and often resolves the
 * five posts with resolveAll. It then runs one batch and checks the base in memory, on disk and in
 * the journal, along with the files left in the data folder, the selection left behind and the
 * prompts answered through ScriptedPrompter. Faults queued on the standin, or cancel set from the
 * onProgress and onBlock hooks, make a batch fail partway through.
 */
#include "../service/servicefixture.h"
#include "linksfixture.h"
#include "scriptedfiledialogs.h"
#include "scriptedshell.h"
#include "testenv.h"
#include "textlist.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "links/batches.h"
#include "platform/fileio.h"
#include "platform/inifile.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"
#include "support/transferprogress.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>

using namespace ruvia;
using ruvia::test::json;

namespace {
// These must match the account and blog that initTestCase passes to standin.start, or every read
// and write is refused.
const QString kEmail = QStringLiteral("batch@example.com");
const QString kPassword = QStringLiteral("pw");
const QString kBlog = QStringLiteral("batchblog.tumblr.com");

// Encodes a solid-colour w by h image as JPEG in memory. Tests tell pictures apart by width, so
// the third post written in initTestCase is 600 + 2 * 10 = 620 wide.
QByteArray jpeg(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(c);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPG");
    return bytes;
}

// The links window as the operations see it: a plain list, the busy and
// stop flags, and a record of every progress text.
class FakeWindow : public BatchHost {
  public:
    // The transfer callback forwards each block text to onBlock. The lambda reads the member only
    // when it is called, so a test can replace onBlock after construction.
    FakeWindow() : transfer([this](const QString& t) { onBlock(t); }, nullptr, cancel) {}
    PostList& posts() override { return list; }
    void setBusy(bool b) override { busy.append(b); }
    bool cancelRequested() const override { return cancel; }
    void setCancelRequest(bool c) override { cancel = c; }
    // The hook runs after the text is recorded, so a test can act at the moment a post starts:
    // take a disk snapshot, set cancel or queue a fault.
    void showProgress(const QString& text) override
    {
        progress.append(text);
        if (onProgress)
            onProgress(text);
    }
    // A completed resolve or delete run is expected to call this exactly once; a cancelled
    // confirmation leaves it untouched.
    void listClicked() override { ++clicks; }
    IHTTPRequestCallback* transferCallback() override { return &transfer; }

    // The selection is cleared before the range is added, so rows from an earlier run never
    // survive. An empty list gives the range 0 to -1.
    void selectAll()
    {
        list.m_selected.clear();
        list.selectRange(0, list.count() - 1, true);
    }

    // Seeded from GetLinksList, so the rows follow the open group's links in base order. A test
    // that needs another order assigns its own TextList.
    test::TextList list{GetLinksList()};
    TransferProgress transfer;
    bool cancel = false;
    QList<bool> busy;
    QStringList progress;
    int clicks = 0;
    std::function<void(const QString&)> onProgress;
    // A no-op by default, so the transfer callback can always be called.
    std::function<void(const QString&)> onBlock = [](const QString&) {};
};

// Durable: in Links.XML, or in the journal of changes beside it.
bool onDiskResolved(const QString& id)
{
    // The match depends on the attribute order and on the f<id>.jpg name and user u that freshBase
    // gives each link. A post resolved under another name is found only through the journal.
    QString text;
    FileObject::readText(LinksBasePath(), text);
    if (text.contains(QStringLiteral("PostID=\"%1\" OriginalFileName=\"f%1.jpg\" UserName=\"u\" Resolved=\"True\"").arg(id)))
        return true;
    QString journal;
    FileObject::readText(SET_DataPath + QStringLiteral("/Links.Journal"), journal);
    // Each journal line is checked on its own, so the op and the id must appear on the same line
    // to count.
    for (const QString& line : journal.split(u'\n'))
        if (line.contains(QStringLiteral("\"op\":\"resolve\"")) && line.contains(QStringLiteral("\"id\":\"%1\"").arg(id)))
            return true;
    return false;
}
} // namespace

class TestBatches : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Started once for the whole class with one account and one blog. init clears its faults and
    // recorded requests before every test.
    test::StandIn standin;
    QStringList m_ids; // five posts on the stand-in

    // The group's base holds the five posts, unresolved, and `extra` ids.
    void freshBase(const QStringList& extra = {})
    {
        // Leftover JPG and PNG files from earlier tests are removed, so download tests see no
        // picture as already present.
        QVERIFY(test::OpenFreshGroup(kBlog));
        for (const QString& f : QDir(SET_DataPath).entryList({QStringLiteral("*.JPG"), QStringLiteral("*.PNG")}, QDir::Files))
            QFile::remove(SET_DataPath + u'/' + f);
        SET_EMail = kEmail;
        SET_Password = kPassword;
        // The five posts are added first, so they fill rows 0 to 4; any extra ids follow and are
        // never resolvable.
        for (const QString& id : m_ids + extra)
            AddLink(id, QStringLiteral("f%1.jpg").arg(id), QStringLiteral("u"));
        // Saved so the file on disk starts with every link unresolved; onDiskResolved later tells
        // apart what the batch itself saved.
        QVERIFY(SaveLinksBase());
    }

    // Resolves the five posts of the stand-in.
    void resolveAll()
    {
        FakeWindow w;
        // Rows 0 to 4 are the five standin posts because freshBase adds them first; extra ids stay
        // unselected.
        w.list.selectRange(0, 4, true);
        // No answers are queued, and the check below requires that resolving raised no prompt at
        // all.
        test::ScriptedPrompter prompter;
        PictureOperations(w).ResolveSelectedPosts();
        QVERIFY(prompter.messages().isEmpty());
    }

    // Returns the URL of the given size from the standin's listing for that post, or an empty
    // string if the id is not listed.
    QString postUrl(const QString& id, const QString& size)
    {
        for (const QJsonValue& p : standin.posts())
            if (p[QStringLiteral("id")].toString() == id)
                return p[QStringLiteral("urls")][size].toString();
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        // On failure, the standin's error output becomes the test's message.
        QVERIFY2(standin.start({QStringLiteral("--account"), kEmail + u':' + kPassword, QStringLiteral("--blog"),
                                kEmail + QStringLiteral(":batchblog:Batch Blog")}),
                 qPrintable(standin.errorOutput()));
        // Requests are routed through the standin's port, so the batches' calls to tumblr
        // hostnames reach it.
        QVERIFY(test::pointProxyAt(standin.port()));
        ResetSettingsToDefaults();
        // Writes five published posts, each with its own width and hue. m_ids keeps the order in
        // which they were written, and every test relies on that order.
        for (int i = 0; i < 5; ++i) {
            QString id;
            QVERIFY(WritePost(kBlog, kEmail, kPassword, QStringLiteral("caption %1").arg(i), QString(), QString(),
                              StatePublishNow, QString(), jpeg(600 + i * 10, 400, QColor::fromHsv(i * 60, 200, 200)),
                              QString(), nullptr, id));
            m_ids.append(id);
        }
    }
    void init()
    {
        standin.clearFaults();
        standin.clearRequests();
    }
    void cleanup() { test::CloseGroup(); }

    void resolvingFiveLeavesTheLastSelectedAndSavesAfterEach()
    {
        freshBase();
        FakeWindow w;
        w.selectAll();
        QStringList savedBefore;
        // Runs as each post starts and records which ids are already durable at that moment, as a
        // comma-joined list.
        w.onProgress = [&](const QString&) {
            // What the base file holds when the next post starts.
            QStringList done;
            for (const QString& id : m_ids)
                if (onDiskResolved(id))
                    done.append(id);
            savedBefore.append(done.join(u','));
        };
        test::ScriptedPrompter prompter;
        PictureOperations(w).ResolveSelectedPosts();
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(w.progress.first(), QStringLiteral("Resolving post ") + m_ids.at(0) + QStringLiteral("..."));
        // When the third post starts, the first two must already be on disk, which proves a save
        // after each post rather than once at the end.
        QCOMPARE(savedBefore.at(2), m_ids.at(0) + u',' + m_ids.at(1));
        // The busy flag is raised once and lowered once for the whole batch.
        QCOMPARE(w.busy, (QList<bool>{true, false}));
        QVERIFY(!w.cancel);
        QCOMPARE(w.clicks, 1);
        // Only the last processed row stays selected and current, here row 4 of five.
        QCOMPARE(w.list.m_selected, QSet<int>{4});
        QCOMPARE(w.list.m_current, 4);
        for (const QString& id : m_ids) {
            QVERIFY(IsLinkResolved(id));
            QCOMPARE(GetThumbnailURL(id), postUrl(id, QStringLiteral("250")));
            QVERIFY(onDiskResolved(id));
        }
        // One read per post, five in all.
        QCOMPARE(standin.requests(QStringLiteral("read")).size(), 5);

        // A second run reads nothing.
        standin.clearRequests();
        FakeWindow again;
        again.selectAll();
        PictureOperations(again).ResolveSelectedPosts();
        // Already resolved posts are reported and skipped without any request.
        QCOMPARE(again.progress.first(), QStringLiteral("Post ") + m_ids.at(0) + QStringLiteral(" already resolved."));
        QCOMPARE(standin.requests(QStringLiteral("read")).size(), 0);
    }

    void unknownIdIsIgnoredOrEndsTheBatch_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("ignore") << int(IDIGNORE);
        QTest::newRow("abort") << int(IDABORT);
    }
    void unknownIdIsIgnoredOrEndsTheBatch()
    {
        QFETCH(int, answer);
        // An id the standin does not have, so its read fails.
        const QString unknown = QStringLiteral("99999999");
        freshBase();
        AddLink(unknown, QStringLiteral("gone.jpg"), QStringLiteral("u"));
        AddLink(m_ids.at(0), QStringLiteral("f-again.jpg"), QStringLiteral("u"));
        // The unknown post second, so one post is done before it.
        FakeWindow w;
        // A four-row list in a chosen order, with the unknown id in row 1, so row indexes here do
        // not match base order.
        w.list = test::TextList({m_ids.at(0), unknown, m_ids.at(1), m_ids.at(2)});
        w.selectAll();
        test::ScriptedPrompter prompter;
        // The single queued answer decides whether the failed read is skipped or ends the batch.
        prompter.queue(answer);
        PictureOperations(w).ResolveSelectedPosts();
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't download blog's XML file.")));
        QVERIFY(!IsLinkResolved(unknown));
        QVERIFY(IsLinkResolved(m_ids.at(0)));
        QVERIFY(onDiskResolved(m_ids.at(0)));
        if (answer == IDIGNORE) {
            QVERIFY(IsLinkResolved(m_ids.at(2)));
            // Ignoring goes on to the end, leaving only the last row, 3, selected.
            QCOMPARE(w.list.m_selected, QSet<int>{3});
        } else {
            QVERIFY(!IsLinkResolved(m_ids.at(1)));
            // The post where it stopped and those after it stay selected.
            QCOMPARE(w.list.m_selected, (QSet<int>{1, 2, 3}));
        }
        // Either way the busy flag ends lowered.
        QCOMPARE(w.busy.last(), false);
    }

    void stopBetweenPostsKeepsWhatWasDone()
    {
        freshBase();
        FakeWindow w;
        w.selectAll();
        // Requests a stop as soon as the progress text names the second post.
        w.onProgress = [&](const QString& text) {
            if (text.contains(m_ids.at(1)))
                w.cancel = true;
        };
        test::ScriptedPrompter prompter;
        PictureOperations(w).ResolveSelectedPosts();
        QVERIFY(IsLinkResolved(m_ids.at(0)));
        // Asked while its read was starting: the read is abandoned at its first block.
        QVERIFY(!IsLinkResolved(m_ids.at(1)));
        QVERIFY(!IsLinkResolved(m_ids.at(2)));
        QVERIFY(onDiskResolved(m_ids.at(0)));
        // The batch clears the stop request when it ends, and a stop raises no prompt.
        QVERIFY(!w.cancel);
        QVERIFY(prompter.messages().isEmpty());
    }

    void resetAsksOnceWithTheCount()
    {
        // 424242 is not on the standin, so it stays unresolved after resolveAll; together with the
        // five posts it makes the six selected rows.
        freshBase({QStringLiteral("424242")});
        resolveAll();
        FakeWindow w;
        w.selectAll();
        test::ScriptedPrompter prompter;
        // A cancel must leave every link as it was and never raise the busy flag.
        prompter.queue(IDCANCEL);
        PictureOperations(w).ResetSelectedLinks();
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("Reset selected links?\r\nTotal links to reset: 6")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONQUESTION));
        QVERIFY(IsLinkResolved(m_ids.at(0)));
        QVERIFY(w.busy.isEmpty());
        prompter.queue(IDOK);
        PictureOperations(w).ResetSelectedLinks();
        // Two prompts in all: the cancelled one and the accepted one, with no prompt per post.
        QCOMPARE(prompter.messages().size(), 2);
        for (const QString& id : m_ids)
            QVERIFY(!IsLinkResolved(id));
        QCOMPARE(w.progress.first(), QStringLiteral("Resetting post ") + m_ids.at(0) + QStringLiteral("..."));
        // The unresolved extra id comes last and is still reported rather than skipped silently.
        QCOMPARE(w.progress.last(), QStringLiteral("Post 424242 not resolved."));
        // What a new session finds: the resets were saved.
        QVERIFY(OpenLinksBase());
        QVERIFY(!IsLinkResolved(m_ids.at(0)));
        QCOMPARE(GetLinksCount(), 6);
    }

    void downloadsAllMissingAndUnresolved()
    {
        freshBase({QStringLiteral("424242")});
        resolveAll();
        FakeWindow w;
        w.selectAll();
        test::ScriptedPrompter prompter;
        // Thumbnail run over every row: the five resolved posts get 250-wide .250.JPG files, and
        // 424242 only yields a progress text.
        PictureOperations(w).DownloadSelectedFiles(true, false);
        QVERIFY(prompter.messages().isEmpty());
        for (const QString& id : m_ids) {
            const QString file = GetThumbnailFileName(id);
            QVERIFY2(file.endsWith(QStringLiteral(".250.JPG")), qPrintable(file));
            QCOMPARE(QImage(file).width(), 250);
        }
        QCOMPARE(w.progress.first(), QStringLiteral("Downloading picture for post ") + m_ids.at(0) + QStringLiteral("..."));
        QCOMPARE(w.progress.last(), QStringLiteral("Link not resolved!\r\n"));
        // One picture request per resolved post; the unresolved link makes none.
        QCOMPARE(standin.requests(QStringLiteral("picture")).size(), 5);

        // Missing only: the one picture already there is not fetched again.
        QVERIFY(SaveReceivedFile(GetPictureFileName(m_ids.at(1)), jpeg(10, 10, Qt::red)));
        standin.clearRequests();
        FakeWindow missing;
        // Rows 0 to 2 are set directly, without a list click.
        missing.list.m_selected = {0, 1, 2};
        PictureOperations(missing).DownloadSelectedFiles(false, true);
        // The second progress text reports the existing file instead of starting a download.
        QCOMPARE(missing.progress.at(1), QStringLiteral("File Ok!\r\n") + GetPictureFileName(m_ids.at(1)));
        // Only rows 0 and 2 are fetched, and row 2's full picture keeps its written width of 620.
        QCOMPARE(standin.requests(QStringLiteral("picture")).size(), 2);
        QCOMPARE(QImage(GetPictureFileName(m_ids.at(1))).width(), 10);
        QCOMPARE(QImage(GetPictureFileName(m_ids.at(2))).width(), 620);
    }

    // A read-back whose addresses carry markup: what can be encoded is, and
    // a post whose address cannot be made safe stays unresolved, said once.
    void hostileAddressesInAReadBack_data()
    {
        // Columns: the post address and the 1280 picture address to put in the reply (empty to
        // keep the real one), the field named in a refusal (empty if none), and the
        // percent-encoded post and picture addresses expected in the base. Each ID is replaced by
        // the post id.
        QTest::addColumn<QString>("postUrl");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("storedPost");
        QTest::addColumn<QString>("storedPicture");
        QTest::newRow("post address breaking out of its attribute")
            << "http://batchblog.tumblr.com/post/ID\" onmouseover=\"alert(1)" << "" << ""
            << "http://batchblog.tumblr.com/post/ID%22%20onmouseover=%22alert(1)" << "";
        QTest::newRow("picture address closing its element")
            << "" << "http://batchblog.tumblr.com/a.jpg\"><script>alert(1)</script>" << ""
            << "" << "http://batchblog.tumblr.com/a.jpg%22%3E%3Cscript%3Ealert(1)%3C/script%3E";
        QTest::newRow("javascript picture")
            << "" << "javascript:alert(document.cookie)" << "picture address of size 1280" << "" << "";
        QTest::newRow("quote in the post's host")
            << "http://batch\"blog.tumblr.com/post/ID" << "" << "post address" << "" << "";
    }
    void hostileAddressesInAReadBack()
    {
        QFETCH(QString, postUrl);
        QFETCH(QString, picture);
        QFETCH(QString, refused);
        QFETCH(QString, storedPost);
        QFETCH(QString, storedPicture);
        freshBase();
        const QString id = m_ids.at(0);
        QByteArray reply;
        // Fetches the real read reply for the first post, so only the chosen fields differ from
        // what the standin would send.
        QCOMPARE(ReadPost(kBlog, kEmail, kPassword, id, nullptr, reply), int(LookupSuccess));
        QString body = QString::fromUtf8(reply);
        // Puts in the id, then escapes the text for XML so the reply stays well formed and the
        // markup appears only once it is parsed.
        const auto xml = [&id](QString text) { return text.replace(QStringLiteral("ID"), id).toHtmlEscaped(); };
        if (!postUrl.isEmpty())
            body.replace(QRegularExpression(QStringLiteral(" url=\"[^\"]*\"")), QStringLiteral(" url=\"%1\"").arg(xml(postUrl)));
        if (!picture.isEmpty())
            body.replace(QRegularExpression(QStringLiteral("(<photo-url max-width=\"1280\">)[^<]*")),
                         QStringLiteral("\\1") + xml(picture));
        // Proves the pattern matched and the reply was really changed.
        QVERIFY(body != QString::fromUtf8(reply));
        // The edited body is served as the reply to the next read.
        QVERIFY(standin.addFault({{QStringLiteral("endpoint"), QStringLiteral("read")},
                                  {QStringLiteral("kind"), QStringLiteral("body")},
                                  {QStringLiteral("contentType"), QStringLiteral("text/xml; charset=utf-8")},
                                  {QStringLiteral("body"), body}}));
        FakeWindow w;
        w.list.m_selected = {0};
        test::ScriptedPrompter prompter;
        PictureOperations(w).ResolveSelectedPosts();

        // A post is resolved exactly when no field was refused.
        QCOMPARE(IsLinkResolved(id), refused.isEmpty());
        if (refused.isEmpty()) {
            QVERIFY(prompter.messages().isEmpty());
            if (!storedPost.isEmpty())
                QCOMPARE(QString::fromUtf8(FindLink(id).attribute("PostURL").value()),
                         QString(storedPost).replace(QStringLiteral("ID"), id));
            if (!storedPicture.isEmpty())
                QCOMPARE(GetPictureURL(id), storedPicture);
        } else {
            // A refusal is reported once, with a warning icon, naming the field.
            QCOMPARE(prompter.messages().size(), 1);
            QCOMPARE(prompter.last().text, QStringLiteral("Post %1 is left unresolved: its %2 is not an http or "
                                                          "https address that can be pasted safely.")
                                               .arg(id, refused));
            QCOMPARE(prompter.last().icon(), int(MB_ICONEXCLAMATION));
            // A refused post stores neither address.
            QVERIFY(GetPictureURL(id).isEmpty());
            QVERIFY(GetPostURL(id).isEmpty());
        }
        // Nothing the reply carried can end an attribute or an element.
        QByteArray base, journal;
        FileObject::readBytes(LinksBasePath(), base);
        FileObject::readBytes(SET_DataPath + QStringLiteral("/Links.Journal"), journal);
        for (const QByteArray& saved : {base, journal})
            for (const char* raw : {"onmouseover=\"", "onmouseover=\\\"", "onmouseover=&quot;", "<script", "&lt;script", "javascript"})
                QVERIFY2(!saved.contains(raw), raw);
    }

    void failedDownloadsAskAbortRetryIgnore_data()
    {
        // Each fault is single-quoted JSON for the json helper. said is text the message must
        // contain; an empty string always matches.
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("said");
        QTest::newRow("404, ignore") << QByteArray("{'endpoint':'picture','kind':'status','status':404}") << int(IDIGNORE) << "404";
        QTest::newRow("503, abort") << QByteArray("{'endpoint':'picture','kind':'status','status':503,'html':true}") << int(IDABORT) << "503";
        QTest::newRow("dropped, retry") << QByteArray("{'endpoint':'picture','kind':'drop'}") << int(IDRETRY) << "";
        // 20 bytes is the length of <html>blocked</html>: 6 + 7 + 7.
        QTest::newRow("html page, ignore") << QByteArray("{'endpoint':'picture','kind':'body','body':'<html>blocked</html>','contentType':'text/html'}") << int(IDIGNORE) << "web page (text/html, 20 bytes)";
        QTest::newRow("empty, abort") << QByteArray("{'endpoint':'picture','kind':'empty'}") << int(IDABORT) << "empty reply";
    }
    void failedDownloadsAskAbortRetryIgnore()
    {
        QFETCH(QByteArray, fault);
        QFETCH(int, answer);
        QFETCH(QString, said);
        freshBase();
        resolveAll();
        // The second post already has a good thumbnail that a failure must not touch.
        const QByteArray good = jpeg(30, 20, Qt::green);
        // A valid 30-wide thumbnail that no failed or abandoned download may overwrite.
        QVERIFY(SaveReceivedFile(GetThumbnailFileName(m_ids.at(1)), good));
        FakeWindow w;
        w.list.m_selected = {0, 1, 2};
        // The first download goes through; the fault hits the second.
        w.onProgress = [&](const QString& text) {
            if (text.contains(m_ids.at(1)))
                standin.addFault(json(fault.constData()));
        };
        // Removed so the first post's thumbnail has to be fetched.
        QFile::remove(GetThumbnailFileName(m_ids.at(0)));
        test::ScriptedPrompter prompter;
        prompter.queue(answer);
        PictureOperations(w).DownloadSelectedFiles(true, false);
        // One prompt per failure, with abort, retry and ignore buttons, starting with the failing
        // URL.
        QCOMPARE(prompter.messages().size(), 1);
        const QString url = GetThumbnailURL(m_ids.at(1));
        QVERIFY(prompter.last().text.startsWith(url + QStringLiteral("\r\n\r\nCan't download file.\r\n\r\n")));
        QVERIFY2(prompter.last().text.contains(said), qPrintable(prompter.last().text));
        QCOMPARE(prompter.last().buttons(), int(MB_ABORTRETRYIGNORE));
        QVERIFY(QFile::exists(GetThumbnailFileName(m_ids.at(0))));
        QByteArray now;
        FileObject::readBytes(GetThumbnailFileName(m_ids.at(1)), now);
        // A retry ends with a 250-wide thumbnail, so the queued fault hit only one request. With
        // ignore or abort the good file is kept byte for byte.
        if (answer == IDRETRY)
            QCOMPARE(QImage::fromData(now).width(), 250);
        else
            QCOMPARE(now, good);
        // The third thumbnail is fetched unless the answer was abort.
        QCOMPARE(QFile::exists(GetThumbnailFileName(m_ids.at(2))), answer != IDABORT);
        // No temporary file of the form *.250.JPG.* may be left behind.
        QCOMPARE(QDir(SET_DataPath).entryList({QStringLiteral("*.250.JPG.*")}, QDir::Files), QStringList());
        QCOMPARE(w.busy.last(), false);
    }

    void stopInsideATransferLeavesNoPartialFile()
    {
        freshBase();
        resolveAll();
        const QByteArray good = jpeg(30, 20, Qt::green);
        // The second post's picture already exists with known bytes; the stopped transfer must not
        // replace it.
        QVERIFY(SaveReceivedFile(GetPictureFileName(m_ids.at(1)), good));
        QFile::remove(GetPictureFileName(m_ids.at(0)));
        FakeWindow w;
        w.list.m_selected = {0, 1, 2};
        int blocks = 0;
        w.onProgress = [&](const QString& text) {
            // When the second post starts, its picture is served in 512-byte chunks with 20 ms
            // pauses, so several blocks arrive before the end.
            if (text.contains(m_ids.at(1)))
                standin.addFault(json("{'endpoint':'picture','kind':'slow','chunkBytes':512,'chunkDelayMs':20}"));
        };
        w.onBlock = [&](const QString& text) {
            // Blocks are counted only once the slow fault has been used, so the first post's
            // blocks do not count; the stop is requested at the third.
            if (text.startsWith(QStringLiteral("Received ")) && standin.faults().size() == 0 && ++blocks == 3)
                w.cancel = true;
        };
        test::ScriptedPrompter prompter;
        PictureOperations(w).DownloadSelectedFiles(false, false);
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(blocks >= 3);
        QVERIFY(QFile::exists(GetPictureFileName(m_ids.at(0))));
        QByteArray now;
        FileObject::readBytes(GetPictureFileName(m_ids.at(1)), now);
        QCOMPARE(now, good);
        // The stop ends the batch, so the third picture is never fetched.
        QVERIFY(!QFile::exists(GetPictureFileName(m_ids.at(2))));
        const QStringList left = QDir(SET_DataPath).entryList(QDir::Files);
        // Only finished pictures, the XML and INI files and the journal may remain; any partial
        // download file fails here.
        for (const QString& f : left)
            QVERIFY2(f.endsWith(QStringLiteral(".JPG")) || f.endsWith(QStringLiteral(".XML")) ||
                         f.endsWith(QStringLiteral(".INI")) || f == u"Links.Journal",
                     qPrintable(f));
        // The interrupted row and the rows after it stay selected.
        QCOMPARE(w.list.m_selected, (QSet<int>{1, 2}));
        QVERIFY(!w.cancel);
    }

    void pictureNamedAfterThe500Extension()
    {
        freshBase();
        PostLinks links = test::SampleLinks(m_ids.at(0), QStringLiteral("jpg"));
        // Only the 500 address ends in .png, while the 1280 address is the real one from the
        // standin.
        links[PostLinks::Picture500].replace(QStringLiteral(".jpg"), QStringLiteral(".png"));
        links[PostLinks::Picture1280] = postUrl(m_ids.at(0), QStringLiteral("1280"));
        ResolveLink(m_ids.at(0), links);
        FakeWindow w;
        w.list.m_selected = {0};
        test::ScriptedPrompter prompter;
        PictureOperations(w).DownloadSelectedFiles(false, false);
        // The saved name takes its extension from the 500 address, but the download itself uses
        // the 1280 address.
        QVERIFY(GetPictureFileName(m_ids.at(0)).endsWith(QStringLiteral(".1280.PNG")));
        QVERIFY(QFile::exists(GetPictureFileName(m_ids.at(0))));
        QCOMPARE(standin.requests(QStringLiteral("picture")).first()[QStringLiteral("path")].toString(),
                 QUrl(links[PostLinks::Picture1280]).path());
    }

    void namesFromTheBaseStayInTheGroupFolder()
    {
        freshBase();
        PostLinks links = test::SampleLinks(m_ids.at(0));
        // Relative segments with forward slashes and with backslashes in the addresses must not
        // move the local file out of the data folder.
        links[PostLinks::Picture250] = QStringLiteral("http://1.media.tumblr.com/x.y/../../../../tmp/evil");
        links[PostLinks::Picture500] = QStringLiteral("http://1.media.tumblr.com/a.b\\..\\..\\evil");
        ResolveLink(m_ids.at(0), links);
        for (const QString& file : {GetThumbnailFileName(m_ids.at(0)), GetPictureFileName(m_ids.at(0))})
            QCOMPARE(QFileInfo(file).absolutePath(), QFileInfo(SET_DataPath).absoluteFilePath());
        // An id that itself contains parent-folder segments gets no thumbnail file name at all.
        AddLink(QStringLiteral("../../1"), QStringLiteral("x"), QStringLiteral("u"));
        ResolveLink(QStringLiteral("../../1"), test::SampleLinks(QStringLiteral("1")));
        QCOMPARE(GetThumbnailFileName(QStringLiteral("../../1")), QString());
    }

    void saveFailureAsksAbortRetryIgnore_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goOn");
        QTest::newRow("ignore") << int(IDIGNORE) << true;
        QTest::newRow("abort") << int(IDABORT) << false;
    }
    void saveFailureAsksAbortRetryIgnore()
    {
        QFETCH(int, answer);
        QFETCH(bool, goOn);
        // The folder does not exist, so every save attempt fails.
        const QString file = profile.root() + QStringLiteral("/no such folder/1.250.JPG");
        test::ScriptedPrompter prompter;
        // Retry first, which fails again, then the answer under test, so exactly two prompts
        // appear.
        prompter.queue({IDRETRY, answer});
        // Ignore returns true so a batch goes on; abort returns false.
        QCOMPARE(PictureOperations::SaveReceivedFile(file, "x"), goOn);
        QCOMPARE(prompter.messages().size(), 2);
        QVERIFY(prompter.last().text.startsWith(file + QStringLiteral("\r\n\r\nError saving received file.")));
    }

    void deleteAsksOnceAndReportsASingleMissingFile()
    {
        freshBase({QStringLiteral("424242")});
        resolveAll();
        // Only the first post has a thumbnail file.
        QVERIFY(SaveReceivedFile(GetThumbnailFileName(m_ids.at(0)), "x"));
        FakeWindow one;
        one.list.m_selected = {1};
        test::ScriptedPrompter prompter;
        prompter.queue(IDOK);
        PictureOperations(one).DeleteSelectedFiles(true);
        // With a single row selected, a missing file is reported after the confirmation.
        QCOMPARE(prompter.texts(), (QStringList{QStringLiteral("Delete thumbnail picture files?\r\nTotal files to delete: 1"),
                                                QStringLiteral("It's is not downloaded yet. Nothing to delete ^^")}));
        prompter.clear();
        FakeWindow several;
        // Six rows are selected, yet the count is 5, because the unresolved 424242 is not counted.
        several.selectAll();
        prompter.queue(IDCANCEL);
        PictureOperations(several).DeleteSelectedFiles(true);
        QVERIFY(QFile::exists(GetThumbnailFileName(m_ids.at(0))));
        prompter.queue(IDOK);
        PictureOperations(several).DeleteSelectedFiles(true);
        QCOMPARE(prompter.texts().last(), QStringLiteral("Delete thumbnail picture files?\r\nTotal files to delete: 5"));
        // With several rows selected, the missing thumbnails raise no further prompt, only the two
        // confirmations.
        QCOMPARE(prompter.messages().size(), 2);
        QVERIFY(!QFile::exists(GetThumbnailFileName(m_ids.at(0))));
        // The cancelled run did not count as a click; the accepted run did.
        QCOMPARE(several.clicks, 1);
        prompter.queue(IDOK);
        PictureOperations(several).DeleteSelectedFiles(false);
        QCOMPARE(prompter.texts().last(), QStringLiteral("Delete picture files?\r\nTotal files to delete: 5"));
    }

    void importOverAReadOnlyFile()
    {
        freshBase();
        resolveAll();
        const QString source = profile.root() + QStringLiteral("/pictures/holiday.jpg");
        QDir().mkpath(QFileInfo(source).path());
        QVERIFY(FileObject::writeBytes(source, jpeg(40, 30, Qt::blue)));
        const QString target = GetPictureFileName(m_ids.at(0));
        QVERIFY(SaveReceivedFile(target, "old"));
        // A read-only target checks that importing can still replace it.
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        FakeWindow w;
        w.list.m_selected = {0};
        test::ScriptedFileDialogs dialogs;
        test::ScriptedPrompter prompter;
        // An empty dialog answer ends the import quietly.
        dialogs.queue(QString());
        PictureOperations(w).ImportSelectedFile(false);
        QVERIFY(prompter.messages().isEmpty());
        // The dialog offers the link's stored original name and has no start folder yet.
        QCOMPARE(dialogs.last().options.fileName, QStringLiteral("f%1.jpg").arg(m_ids.at(0)));
        QCOMPARE(dialogs.last().options.filter, ImportPictureFilter());
        QCOMPARE(dialogs.last().options.initialFolder, QString());

        dialogs.queue(source);
        // Declining the replace prompt leaves the old bytes in place.
        prompter.queue(IDCANCEL);
        PictureOperations(w).ImportSelectedFile(false);
        QCOMPARE(prompter.texts(), QStringList{target + QStringLiteral("\r\n\r\nFile already exist in the base. Replace it?")});
        QByteArray now;
        FileObject::readBytes(target, now);
        QCOMPARE(now, QByteArray("old"));

        dialogs.queue(source);
        prompter.queue(IDOK);
        PictureOperations(w).ImportSelectedFile(false);
        // Made writable again, not left read-only by the replacement.
        QVERIFY(QFileInfo(target).permission(QFile::WriteOwner));
        // The folder of the previous pick, with a trailing slash, becomes the start folder and is
        // saved in the group's settings file.
        QCOMPARE(dialogs.last().options.initialFolder, QFileInfo(source).path() + u'/');
        QCOMPARE(prompter.texts().last(), QStringLiteral("Picture has successfuly added to the base."));
        FileObject::readBytes(target, now);
        QCOMPARE(QImage::fromData(now).width(), 40);
        QCOMPARE(tsReadStringFromINI(QStringLiteral("Recent Directories"), QStringLiteral("Last Import Picture Directory"),
                                     QString(), GetGroupSettingsFile()),
                 QFileInfo(source).path() + u'/');
    }

    void openPost()
    {
        freshBase();
        resolveAll();
        test::ScriptedShell desktop;
        test::ScriptedPrompter prompter;
        FakeWindow w;
        // With two rows selected nothing opens and no prompt is raised.
        w.list.m_selected = {0, 1};
        PictureOperations(w).OpenPost();
        QVERIFY(desktop.opened.isEmpty());
        w.list.m_selected = {0};
        PictureOperations(w).OpenPost();
        QCOMPARE(desktop.opened, QStringList{GetPostURL(m_ids.at(0))});
        QVERIFY(GetPostURL(m_ids.at(0)).contains(QStringLiteral("/post/") + m_ids.at(0)));
        // The shell now refuses to open, which the batch reports with the post URL.
        desktop.opens = false;
        PictureOperations(w).OpenPost();
        QCOMPARE(prompter.texts(), QStringList{GetPostURL(m_ids.at(0)) + QStringLiteral("\r\n\r\nCan't open picture post.")});
        // With both post address attributes removed, the batch reports that no URL was found.
        xhXMLDocument::RemoveAttribute(FindLink(m_ids.at(0)), QStringLiteral("PostURL"));
        xhXMLDocument::RemoveAttribute(FindLink(m_ids.at(0)), QStringLiteral("PostURLSlug"));
        PictureOperations(w).OpenPost();
        QCOMPARE(prompter.texts().last(), QStringLiteral("For some reason post URL for this picture not found."));
    }

  private:
    // Lets the tests call SaveReceivedFile without naming PictureOperations each time.
    static bool SaveReceivedFile(const QString& file, const QByteArray& data)
    {
        return PictureOperations::SaveReceivedFile(file, data);
    }
};

int main(int argc, char** argv)
{
    // The application object is created before TestBatches, so it exists when the test's members
    // start; QTest::qExec then runs the slots in the order they are declared.
    QGuiApplication app(argc, argv);
    TestBatches t;
    return QTest::qExec(&t, argc, argv);
}
#include "test_batches.moc"
