// The upload run against the stand-in service, driven without a window:
// what it posts and records, and every way a row can fail.
#include "linksfixture.h"
#include "samplepictures.h"
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"

#include "picture/picturedecode.h"
#include "platform/log.h"
#include "platform/picturetype.h"
#include "platform/textutil.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"
#include "support/statistics.h"
#include "upload/lostpost.h"
#include "upload/uploadlist.h"
#include "upload/uploadrun.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>

#include <functional>
#include <memory>

using namespace ruvia;
using test::json;

namespace {

// FakeView records what the run reports, for the tests to compare afterwards: each progress text,
// position text, status color and selected row. It also serves as the upload status indicator
// while it exists. onStep lets a test act at the moment a chosen step is shown, for example to
// request a stop or to put a directory where a file will be written.
class FakeView : public IUploadRunView, public IUploadStatusIndicator {
public:
    // The constructor registers the view and the destructor unregisters it, so the indicator is
    // never left pointing at a destroyed view. Because the view is a member of the test class, it
    // stays registered across all test functions.
    FakeView() { SetUploadStatusIndicator(this); }
    ~FakeView() override { SetUploadStatusIndicator(nullptr); }

    QStringList steps;
    QStringList positions;
    QList<int> states;
    QList<int> selected;
    std::function<void(const QString&)> onStep;

    void ShowProgress(const QString& text) override
    {
        // Byte-count texts that begin with "Sent " or "Received " are dropped. That leaves only
        // named stages in steps, so a comparison such as steps.mid(0, 3) does not depend on how
        // many transfer updates happened to arrive.
        if (text.startsWith(QStringLiteral("Sent ")) || text.startsWith(QStringLiteral("Received ")))
            return;
        steps.append(text);
        // The hook runs after the text has been appended, so a handler that looks at steps already
        // sees the step that triggered it.
        if (onStep)
            onStep(text);
    }
    void ShowRunPosition(const QString& text) override { positions.append(text); }
    void SetStatusColor(int state) override { states.append(state); }
    void SelectRow(int row) override { selected.append(row); }
    void UpdateControls() override {}
    // init calls this, so each test starts with empty records and no hook left over from an
    // earlier test.
    void clear()
    {
        steps.clear();
        positions.clear();
        states.clear();
        selected.clear();
        // The hook must be reset because test lambdas capture locals by reference. Kept past their
        // test, those references would dangle.
        onStep = {};
    }
};

// Returns the lowercase hex SHA-256 of the bytes. Tests compare it with the service's dataSha256
// field to prove that exactly these bytes were posted.
QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The post id of a "... post N..." step text.
QString postIdOf(const QString& step)
{
    // Takes the last space-separated word and drops its last three characters, the trailing dots.
    // "Downloading thumbnail for post 123..." gives "123".
    return step.section(u' ', -1).chopped(3);
}

} // namespace

// Each test builds a queue in an UploadList and drives a CUploadRun through FakeView. It then
// checks four things: what the standin service received, the links base, the queue saved on disk,
// and the prompter's messages. initTestCase starts the service once. init gives every test a fresh
// group, default settings, a new queue and new statistics, and clears the service's faults and
// recorded requests.
class TestUploadRun : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // The service is started once for the whole class, so posts from earlier tests remain on it.
    // Tests therefore count posts relative to a size taken before the run, or filter them by
    // caption or blog.
    test::StandIn standin;
    // Folder the queued files are written into before they are pasted; init sets it under the
    // profile root and empties it.
    QString sources;
    // Recreated in init and freed in cleanup. Tests that open another group or simulate a restart
    // replace it.
    std::unique_ptr<UploadList> list;
    std::unique_ptr<CStatistics> stats;
    FakeView view;

    // Writes the bytes under sources, then pastes that path with the given caption and tags, as a
    // user adding a file would.
    void queueFile(const QString& name, const QByteArray& bytes, const QString& caption = {},
                   const QString& tags = {})
    {
        const QString path = sources + u'/' + name;
        QVERIFY(test::writeFile(path, bytes));
        // Only the caption and tags are filled here; the third box stays empty and the flag false.
        PostBoxes boxes{caption, tags, {}, false};
        QVERIFY(list->PasteToList(path, false, true, boxes));
    }
    // Pastes an address instead of a file, so the row is posted by its source address and no
    // picture data is sent.
    void queueLink(const QString& url, const QString& caption = {})
    {
        PostBoxes boxes{caption, {}, {}, false};
        QVERIFY(list->PasteToList(url, false, true, boxes));
    }
    // Each call builds a new CUploadRun, so nothing carries between runs except the list, the
    // files on disk and the base. Start finishes the whole run before it returns, which the
    // IsRunning check asserts.
    void run(int state = StatePublishNow, const QString& publishOn = {})
    {
        CUploadRun r(*list, view, stats.get());
        r.Start(state, publishOn);
        QVERIFY(!r.IsRunning());
    }
    // Requests a stop from inside the progress callback at the first step for which `when` returns
    // true, so the stop lands while the run is in that stage. The lambda holds r by reference.
    // That is valid because Start returns before r is destroyed, and onStep is cleared before r
    // goes out of scope.
    void runStopping(const std::function<bool(const QString&)>& when)
    {
        CUploadRun r(*list, view, stats.get());
        view.onStep = [&](const QString& step) {
            if (when(step))
                r.RequestStop();
        };
        r.Start(StatePublishNow, {});
        view.onStep = {};
    }
    // Every post the service holds, including those made by earlier tests.
    QJsonArray posts() { return standin.posts(); }
    // Loads a separate UploadList from disk, so the count shows what was persisted rather than
    // what the in-memory list holds.
    int savedRows()
    {
        UploadList saved;
        saved.LoadListedUploads();
        return saved.count();
    }
    // Reads the named attribute of the base's link for the given post id.
    QString linkAttribute(const QString& id, const char* name)
    {
        return LinkAttribute(FindLink(id), name);
    }
    // The ids of the stand-in's posts with that caption, oldest first.
    QStringList postsWithCaption(const QString& caption)
    {
        QStringList ids;
        for (const QJsonValue& p : posts())
            if (p.toObject().value(QStringLiteral("caption")).toString() == caption)
                ids.append(p.toObject().value(QStringLiteral("id")).toString());
        return ids;
    }
    // A post made on the blog behind the run's back.
    QString postDirectly(const QString& caption, const QString& tags, const QByteArray& bytes)
    {
        QString id;
        if (!WritePost(SET_GroupName, SET_EMail, SET_Password, caption, tags, {}, StatePublishNow, {},
                       bytes, {}, nullptr, id))
            return {};
        return id;
    }
    // Counts the write requests recorded since the last clearRequests. init clears them, so this
    // covers only the current test unless the test clears them again.
    int writes() { return int(standin.requests(QStringLiteral("write")).size()); }
    // The first row's write dropped after the service made its post.
    void loseTheFirstReply()
    {
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'drop','when':'reply'}")));
        run();
        QCOMPARE(list->count(), 1);
        QCOMPARE(writes(), 1);
    }

private Q_SLOTS:
    // One account with three blogs. plainyes and plainno are opened only by
    // aPlainLostPostIsAskedAbout, so each of its data rows has a blog holding no plain post but
    // its own.
    void initTestCase()
    {
        QVERIFY2(standin.start({QStringLiteral("--account"), QStringLiteral("a@b.c:pw"),
                                QStringLiteral("--blog"), QStringLiteral("a@b.c:mainblog:Main Blog"),
                                QStringLiteral("--blog"), QStringLiteral("a@b.c:plainyes:Plain Yes"),
                                QStringLiteral("--blog"), QStringLiteral("a@b.c:plainno:Plain No")}),
                 qPrintable(standin.errorOutput()));
        // Points the proxy at the service's port, so that requests made by the code under test
        // reach it.
        QVERIFY(test::pointProxyAt(standin.port()));
    }

    void init()
    {
        // A fresh group first, then the sources folder is removed so that files left by an earlier
        // test cannot clash with this test's names.
        QVERIFY(test::openFreshGroup(profile.root()));
        sources = profile.root() + QStringLiteral("/sources");
        QDir(sources).removeRecursively();
        ResetSettingsToDefaults();
        // Raised after ResetSettingsToDefaults, which would otherwise overwrite it.
        SET_Timeout = 20000;
        // Faults and recorded requests are cleared, so each test sees only the faults it adds and
        // the requests it causes.
        QVERIFY(standin.clearFaults());
        QVERIFY(standin.clearRequests());
        list = std::make_unique<UploadList>();
        stats = std::make_unique<CStatistics>(SET_DataPath + QStringLiteral("/Settings.INI"));
        view.clear();
    }

    // Frees the queue and statistics before the next init opens a new group.
    void cleanup()
    {
        list.reset();
        stats.reset();
    }

    // Queues four rows and unchecks one of them. The three checked rows (a, the link, b) must be
    // posted in queue order, recorded and resolved, while the unchecked row stays both in memory
    // and on disk.
    void aFullRun()
    {
        test::ScriptedPrompter prompter;
        const QByteArray a = test::paddedPicture(50000, 1), b = test::paddedPicture(70000, 2);
        queueFile(QStringLiteral("a.jpg"), a, QStringLiteral("Cap A\r\nline two"), QStringLiteral("t1, \"t 2\""));
        queueFile(QStringLiteral("keep.jpg"), test::paddedPicture(40));
        // keptCopy remembers the unchecked row's copy, so the test can later check that it is the
        // only file left in the uploads folder.
        list->SetChecked(1, false);
        const QString keptCopy = list->item(1).FileName;
        const QString url = QStringLiteral("http://pictures.example.org/p/sunset.jpg?s=1#top");
        queueLink(url, QStringLiteral("From the web"));
        queueFile(QStringLiteral("b.jpg"), b);
        // Taken before the run, because the service and base counts already include earlier posts.
        const int baseBefore = GetLinksCount();
        const qint64 postsBefore = posts().size();

        run();

        const QJsonArray all = posts();
        QCOMPARE(all.size(), postsBefore + 3);
        const QJsonObject pa = all.at(postsBefore).toObject(), pl = all.at(postsBefore + 1).toObject(),
                          pb = all.at(postsBefore + 2).toObject();
        QCOMPARE(pa.value(QStringLiteral("caption")).toString(), QStringLiteral("Cap A\r\nline two"));
        // "t1, \"t 2\"" splits into two tags; the quoted tag keeps its inner space.
        QCOMPARE(pa.value(QStringLiteral("tags")).toArray().size(), 2);
        QCOMPARE(pa.value(QStringLiteral("dataSha256")).toString(), sha256(a));
        QCOMPARE(pa.value(QStringLiteral("state")).toString(), QStringLiteral("published"));
        QCOMPARE(pl.value(QStringLiteral("source")).toString(), url);
        QCOMPARE(pb.value(QStringLiteral("dataSha256")).toString(), sha256(b));
        // Write index 1 is the link row, the second checked row. It sends a source field and no
        // data, unlike the picture rows.
        const QJsonObject linkWrite = standin.requests(QStringLiteral("write")).at(1).toObject();
        QVERIFY(test::StandIn::fieldNames(linkWrite).contains(QStringLiteral("source")));
        QVERIFY(!test::StandIn::fieldNames(linkWrite).contains(QStringLiteral("data")));

        QCOMPARE(GetLinksCount(), baseBefore + 3);
        const QStringList ids = {pa.value(QStringLiteral("id")).toString(), pl.value(QStringLiteral("id")).toString(),
                                 pb.value(QStringLiteral("id")).toString()};
        // The base names each post by its original file name. For the link that is the last path
        // segment without query or fragment: "sunset.jpg".
        QCOMPARE(GetLinksList(), QStringList({ids[0] + QStringLiteral(" :: a.jpg"),
                                              ids[1] + QStringLiteral(" :: sunset.jpg"),
                                              ids[2] + QStringLiteral(" :: b.jpg")}));
        xhXMLDocument saved;
        QVERIFY(test::LoadDurableBase(saved));
        QCOMPARE(int(saved.SelectNodes(QStringLiteral("/Links/Link[@Resolved='True']")).size()), 3);
        for (const QString& id : ids) {
            QCOMPARE(linkAttribute(id, "UserName"), tsGetFullUserName(true));
            QVERIFY(IsLinkResolved(id));
            QVERIFY(QFile(GetThumbnailFileName(id)).size() > 0);
        }
        QCOMPARE(test::readAll(GetPictureFileName(ids[0])), a);
        // The link row has no local picture, so nothing is copied into the base for it.
        QVERIFY(!QFile::exists(GetPictureFileName(ids[1])));
        QCOMPARE(test::readAll(GetPictureFileName(ids[2])), b);

        // The unchecked row stays, alone in the queue and in its folder.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0).OriginalFileName, QStringLiteral("keep.jpg"));
        QVERIFY(!list->item(0).Selected);
        QCOMPARE(savedRows(), 1);
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList{tsGetFileName(keptCopy)});

        // Positions count only checked rows, so the totals read "of 3", not "of 4".
        QCOMPARE(view.positions, QStringList({QStringLiteral("Picture 1 of 3"), QStringLiteral("Picture 2 of 3"),
                                              QStringLiteral("Picture 3 of 3")}));
        QCOMPARE(view.steps.mid(0, 3), QStringList({QStringLiteral("Uploading picture..."),
                                                    QStringLiteral("Resolving post ") + ids[0] + QStringLiteral("..."),
                                                    QStringLiteral("Downloading thumbnail for post ") + ids[0] +
                                                        QStringLiteral("...")}));
        QCOMPARE(view.steps.last(), QStringLiteral("All done..."));
        // Traced selection: before the run the rows are a(0), keep(1), link(2), b(3). -1 comes
        // first. a is at row 0. After a goes, the link is at row 1. After the link goes, b is also
        // at row 1.
        QCOMPARE(view.selected, QList<int>({-1, 0, 1, 1}));
        // A clean run never sets states 1 or 2. The failure tests assert 2, and the retried or
        // ignored cases assert 1.
        QVERIFY(!view.states.contains(1) && !view.states.contains(2));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONINFORMATION));
        // Sent bytes exceed the two pictures' combined size, because the requests carry more than
        // the picture data.
        QVERIFY(stats->CurrentSentBytes > a.size() + b.size());
        QVERIFY(stats->CurrentReceivedBytes > 0);
    }

    // An empty list runs without any message. A non-empty list with no checked row gets one
    // message, shows no step and sends no request.
    void nothingChecked()
    {
        test::ScriptedPrompter prompter;
        run(); // an empty list: nothing at all
        QVERIFY(prompter.messages().isEmpty());
        queueLink(QStringLiteral("http://x.org/a.jpg"));
        list->SetAllChecked(false);
        run();
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("No elements was checked. Nothing to upload.")});
        QVERIFY(view.steps.isEmpty());
        QVERIFY(standin.requests().isEmpty());
    }

    void stateAndPublishDateAreSent()
    {
        test::ScriptedPrompter prompter;
        queueLink(QStringLiteral("http://x.org/a.jpg"));
        // StatePublishOn must reach the service as state "queue", with the publish-on text passed
        // verbatim.
        run(StatePublishOn, QStringLiteral("2030-01-01T13:34:00"));
        const QJsonObject write = standin.requests(QStringLiteral("write")).first().toObject();
        QCOMPARE(test::StandIn::fieldBytes(write, QStringLiteral("state")), QByteArray("queue"));
        QCOMPARE(test::StandIn::fieldBytes(write, QStringLiteral("publish-on")), QByteArray("2030-01-01T13:34:00"));
        QCOMPARE(list->count(), 0);
    }

    // A write refused with 400 shows the service's body text in the message. The list stays
    // exactly as it was, its copied file stays, and status 2 is set.
    void refusedPostKeepsTheRow()
    {
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(500));
        queueFile(QStringLiteral("b.jpg"), test::paddedPicture(500, 2));
        const QList<UploadItem> before = list->items();
        // The fault answers the first write, so the rows queued after it are never reached once
        // the run ends.
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'status','status':400,'body':'Invalid post state: x'}")));
        const int linksBefore = GetLinksCount();
        const qint64 postsBefore = posts().size();
        run();
        QCOMPARE(posts().size(), postsBefore);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't send post. Invalid post state: x")));
        QCOMPARE(list->items(), before);
        QVERIFY(QFile::exists(before.first().FileName));
        QCOMPARE(view.states.last(), 2);
        QCOMPARE(GetLinksCount(), linksBefore);
        // The run ended: the second row was not tried.
        QCOMPARE(standin.requests(QStringLiteral("write")).size(), 1);
    }

    // A stop during a slow write keeps the row. With 16384 bytes read every 50 ms, the 400000-byte
    // picture takes about 25 reads, roughly 1.2 s, which leaves time to stop mid-upload.
    void aStopDuringTheWriteKeepsTheRow()
    {
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(400000), QStringLiteral("Stopped"));
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'slow','readBytes':16384,'readDelayMs':50}")));
        const qint64 postsBefore = posts().size();
        runStopping([](const QString& step) { return step == u"Uploading picture..."; });
        // The rest of the stopped write may already be on its way: the
        // service must not read it to the end and make its post mid-way
        // through a later test.
        QTRY_COMPARE(writes(), 1);
        // Runs only after QTRY_COMPARE has seen the write arrive, so the cut hits this request.
        QVERIFY(standin.cutIncomingRequests());
        QCOMPARE(list->count(), 1);
        QVERIFY(QFile::exists(list->item(0).FileName));
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't send post.")));
        QCOMPARE(view.states.last(), 2);
        QCOMPARE(posts().size(), postsBefore);
        // A stop asked for after the last request does not leak into the next run.
        CUploadRun r(*list, view, nullptr);
        r.RequestStop();
        prompter.clear();
        r.Start(StatePublishNow, {});
        QCOMPARE(list->count(), 0);
        QCOMPARE(posts().size(), postsBefore + 1);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
    }

    // Esc while a queued address is fetched to be checked: nothing is asked
    // or posted, and the row stays for the next run.
    void aStopDuringTheAddressCheckKeepsTheRow()
    {
        test::ScriptedPrompter prompter;
        // Serves a generated webp from the service, so the address check fetches real picture
        // bytes before the stop lands.
        const QString address =
            standin.serveFile(QStringLiteral("stopped.webp"), samples::makePicture(QStringLiteral("webp")));
        queueLink(address, QStringLiteral("Stopped"));
        runStopping([](const QString& step) { return step == u"Fetching the picture to check it..."; });
        QCOMPARE(list->count(), 1);
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(view.states.last(), 2);
        QCOMPARE(writes(), 0);
        QCOMPARE(savedRows(), 1);
        // -1 shows that no write mark was left, because the run stopped before any write.
        QCOMPARE(list->item(0).UnconfirmedState, -1);
    }

    // A picture with no caption, tags or address can be told from another
    // such post only by the user: the run asks, and No (the default) posts again.
    void aPlainLostPostIsAskedAbout_data()
    {
        // Yes takes the lost post, so one post remains on the blog. No posts again, making two.
        QTest::addColumn<QString>("blog");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("postsAfter");
        QTest::newRow("Yes, it is") << "plainyes" << int(IDYES) << 1;
        QTest::newRow("No, post again") << "plainno" << int(IDNO) << 2;
    }
    void aPlainLostPostIsAskedAbout()
    {
        QFETCH(QString, blog);
        QFETCH(int, answer);
        // A blog of its own, so the only plain post of the time is the lost one.
        QVERIFY(test::openFreshGroup(profile.root(), blog + QStringLiteral(".tumblr.com")));
        list = std::make_unique<UploadList>();
        test::ScriptedPrompter prompter;
        queueLink(QStringLiteral("http://pictures.example.org/plain.jpg"));
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'drop','when':'reply'}")));
        run();
        // The lost post is the newest on the service, since the dropped reply still let the write
        // through.
        const QString lost = posts().last().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(list->count(), 1);
        prompter.clear();
        prompter.queue(answer);
        run();
        const Message question = prompter.messages().first();
        // The question offers Yes and No, with the second button as the default, and names the
        // lost post's address.
        QCOMPARE(question.style, int(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2));
        QVERIFY(question.text.contains(QStringLiteral("http://%1.tumblr.com/post/%2").arg(blog, lost)));
        QCOMPARE(list->count(), 0);
        QStringList onBlog;
        for (const QJsonValue& p : posts())
            if (p.toObject().value(QStringLiteral("blog")).toString() == blog)
                onBlog.append(p.toObject().value(QStringLiteral("id")).toString());
        QTEST(int(onBlog.size()), "postsAfter");
        // Either way, the base holds a single record: the last post on the blog.
        QCOMPARE(GetLinksList(), QStringList{onBlog.last() + QStringLiteral(" :: plain.jpg")});
    }

    // A write whose reply was lost after the service made the post: the row
    // stays, marked on disk before the request went, and the next run finds
    // the post on the blog and records it instead of posting the picture twice.
    void aLostReplyIsFoundNotPostedAgain_data()
    {
        // The rows cover both row kinds and all four post states, so the search must match each
        // state.
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("publishOn");
        QTest::newRow("picture, published") << false << int(StatePublishNow) << QString();
        QTest::newRow("link, draft") << true << int(StateDraft) << QString();
        QTest::newRow("picture, publish on") << false << int(StatePublishOn) << QStringLiteral("2030-01-01T13:34:00");
        QTest::newRow("link, private") << true << int(StatePrivate) << QString();
    }
    void aLostReplyIsFoundNotPostedAgain()
    {
        QFETCH(bool, link);
        QFETCH(int, state);
        QFETCH(QString, publishOn);
        test::ScriptedPrompter prompter;
        // The caption carries markup, an entity and the data tag. Each row's caption is therefore
        // unique on the shared service, and the search must match it literally.
        const QString caption = QStringLiteral("Lost <b>reply</b> &amp; found: ") + QString::fromLatin1(QTest::currentDataTag());
        const QString tags = QStringLiteral("lost, \"Found Again\"");
        PostBoxes boxes{caption, tags, QStringLiteral("http://click.example.org/"), false};
        const QByteArray picture = test::pictureBytes(64, 48, qRgb(200, 40, 40));
        QString path = QStringLiteral("http://pictures.example.org/lost.jpg");
        if (!link) {
            path = sources + QStringLiteral("/lost.jpg");
            QVERIFY(test::writeFile(path, picture));
        }
        QVERIFY(list->PasteToList(path, false, true, boxes));
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'drop','when':'reply'}")));
        // Reads the queue from disk at the upload step, proving the mark was saved before the
        // write went out.
        int markedState = -1;
        view.onStep = [&](const QString& step) {
            if (step == u"Uploading picture...") {
                UploadList saved;
                saved.LoadListedUploads();
                markedState = saved.item(0).UnconfirmedState;
            }
        };
        CUploadRun(*list, view, nullptr).Start(state, publishOn);
        view.onStep = {};
        // Marked on disk before the request went, so even a killed run looks first.
        QCOMPARE(markedState, state);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't send post.")));
        const QStringList made = postsWithCaption(caption);
        QCOMPARE(made.size(), 1);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0).UnconfirmedState, state);
        QCOMPARE(GetLinksCount(), 0);

        // Started again, from a fresh load of the queue as after a restart.
        list = std::make_unique<UploadList>();
        list->LoadListedUploads();
        prompter.clear();
        CUploadRun(*list, view, nullptr).Start(state, publishOn);
        QCOMPARE(postsWithCaption(caption), made);
        // Still one write: the second run found the post instead of sending it again.
        QCOMPARE(writes(), 1);
        QCOMPARE(list->count(), 0);
        QCOMPARE(savedRows(), 0);
        QCOMPARE(GetLinksList(), QStringList{made.first() + QStringLiteral(" :: lost.jpg")});
        QVERIFY(IsLinkResolved(made.first()));
        QVERIFY(QFile(GetThumbnailFileName(made.first())).size() > 0);
        QCOMPARE(QFile::exists(GetPictureFileName(made.first())), !link);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        // The first read is the search: an empty query and a state field given by ListStateOfCode
        // for the row's state.
        const QJsonObject check = standin.requests(QStringLiteral("read")).at(0).toObject();
        QCOMPARE(check.value(QStringLiteral("query")).toString(), QString());
        QCOMPARE(test::StandIn::fieldBytes(check, QStringLiteral("state")),
                 ListStateOfCode(state).toUtf8());
    }

    // Posts made on the blog since the lost one push it off the first page
    // of the newest posts: the search reads on.
    void theLostPostIsFoundPastTheFirstPage()
    {
        test::ScriptedPrompter prompter;
        queueLink(QStringLiteral("http://pictures.example.org/deep.jpg"), QStringLiteral("Deep"));
        loseTheFirstReply();
        for (int i = 0; i < kNewestPostsPage + 5; ++i)
            QVERIFY(!postDirectly(QStringLiteral("Filler %1").arg(i), {}, test::paddedPicture(100, i)).isEmpty());
        QVERIFY(standin.clearRequests());
        run();
        QCOMPARE(writes(), 0);
        const QStringList deep = postsWithCaption(QStringLiteral("Deep"));
        QCOMPARE(deep.size(), 1);
        QCOMPARE(GetLinksList(), QStringList{deep.first() + QStringLiteral(" :: deep.jpg")});
        const QJsonArray reads = standin.requests(QStringLiteral("read"));
        QVERIFY(reads.size() >= 3); // two pages at least, then the read-back
        // The second read starts at kNewestPostsPage: with a page of 20, start would be 20.
        QCOMPARE(test::StandIn::fieldBytes(reads.at(1).toObject(), QStringLiteral("start")),
                 QByteArray::number(kNewestPostsPage));
    }

    // The run recorded the post, then died before the row went: the base
    // already holds the post, so nothing is asked of the service.
    void aPostRecordedBeforeACrashIsNotPostedAgain()
    {
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("crash.jpg"), test::paddedPicture(900, 5), QStringLiteral("Crash"));
        // bound and sent mimic what a real write leaves on the row: the highest post id known
        // before the post, and the send time.
        const QString bound = HighestPostID();
        const QDateTime sent = QDateTime::currentDateTimeUtc();
        const QString id = postDirectly(QStringLiteral("Crash"), {}, test::paddedPicture(900, 5));
        QVERIFY(!id.isEmpty());
        QVERIFY(AddLink(id, QStringLiteral("crash.jpg"), QStringLiteral("someone")));
        QVERIFY(SaveLinksBase());
        // The row is marked after the base already holds its post, as if the run died between
        // recording the post and dropping the row.
        list->SetUnconfirmedWrite(0, StatePublishNow, bound, sent);
        QVERIFY(standin.clearRequests());
        run();
        QCOMPARE(writes(), 0);
        QCOMPARE(standin.requests(QStringLiteral("read")).size(), 1); // the read-back, by id
        QCOMPARE(GetLinksCount(), 1);
        QVERIFY(IsLinkResolved(id));
        QCOMPARE(list->count(), 0);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
    }

    // Posts that look like the lost one but are not it are left alone: other
    // tags, another picture size, or a post the base holds for another row.
    void onlyTheLostPostIsTaken()
    {
        // Three decoys with the same caption: other tags, a 50x50 picture instead of 64x48, and an
        // identical post the base already assigns to twin-2.jpg. None may be taken, so the run
        // writes once and four Twin posts exist.
        test::ScriptedPrompter prompter;
        const QByteArray picture = test::pictureBytes(64, 48, qRgb(10, 90, 200));
        queueFile(QStringLiteral("twin.jpg"), picture, QStringLiteral("Twin"), QStringLiteral("t"));
        // The mark's bound is taken before the decoys are posted, so all three fall within the
        // search.
        list->SetUnconfirmedWrite(0, StatePublishNow, HighestPostID(), QDateTime::currentDateTimeUtc());
        const QString otherTags = postDirectly(QStringLiteral("Twin"), QStringLiteral("other"), picture);
        const QString otherSize = postDirectly(QStringLiteral("Twin"), QStringLiteral("t"),
                                               test::pictureBytes(50, 50, qRgb(10, 90, 200)));
        const QString anotherRow = postDirectly(QStringLiteral("Twin"), QStringLiteral("t"), picture);
        QVERIFY(!otherTags.isEmpty() && !otherSize.isEmpty() && !anotherRow.isEmpty());
        QVERIFY(AddLink(anotherRow, QStringLiteral("twin-2.jpg"), QStringLiteral("someone")));
        QVERIFY(standin.clearRequests());
        run();
        QCOMPARE(writes(), 1);
        const QStringList twins = postsWithCaption(QStringLiteral("Twin"));
        QCOMPARE(twins.size(), 4);
        QCOMPARE(GetLinksList().last(), twins.last() + QStringLiteral(" :: twin.jpg"));
        QCOMPARE(list->count(), 0);
    }

    // The blog cannot be read to look for the lost post: Abort keeps the row
    // and its mark, Retry reads again and finds it, Ignore posts anyway.
    void lostPostCheckFails_data()
    {
        // Abort keeps the row, with one post. Retry finds the post. Ignore posts again, making
        // two.
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("postsAfter");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("Abort") << int(IDABORT) << 1 << 1;
        QTest::newRow("Retry") << int(IDRETRY) << 1 << 0;
        QTest::newRow("Ignore") << int(IDIGNORE) << 2 << 0;
    }
    void lostPostCheckFails()
    {
        QFETCH(int, answer);
        test::ScriptedPrompter prompter;
        const QString caption = QStringLiteral("Unchecked ") + QString::fromLatin1(QTest::currentDataTag());
        queueLink(QStringLiteral("http://pictures.example.org/unchecked.jpg"), caption);
        loseTheFirstReply();
        // Added after the lost write, so it hits the search read instead of the write.
        QVERIFY(standin.addFault(json("{'endpoint':'read','kind':'status','status':500}")));
        prompter.clear();
        prompter.queue(answer);
        run();
        QVERIFY(prompter.messages().first().text.startsWith(
            QStringLiteral("The last try to post this picture lost its connection before the service answered")));
        QVERIFY(prompter.messages().first().text.contains(QStringLiteral("Internal Server Error")));
        QTEST(int(postsWithCaption(caption).size()), "postsAfter");
        QTEST(list->count(), "rowsAfter");
        QCOMPARE(savedRows(), list->count());
        if (list->count() == 1) {
            // A kept row keeps its StatePublishNow mark for the next run, and status 2 is shown.
            QCOMPARE(list->item(0).UnconfirmedState, int(StatePublishNow));
            QCOMPARE(view.states.last(), 2);
        } else {
            // Otherwise the base's first record is the newest post with this caption: the found
            // one, or the second after Ignore.
            QCOMPARE(GetLinksList().first().section(u' ', 0, 0), postsWithCaption(caption).last());
        }
    }

    void unreadableFile()
    {
        // HookedPrompter's onAsk runs while the question is up, so a file can be restored before
        // the answer is taken.
        test::HookedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(500));
        const QString copy = list->item(0).FileName;
        const QByteArray bytes = test::readAll(copy);
        // Deleting the queued copy makes the read fail before any request is sent.
        QVERIFY(QFile::remove(copy));
        prompter.queue(IDCANCEL);
        run();
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.last().style, int(MB_RETRYCANCEL | MB_ICONCRITICAL));
        QVERIFY(prompter.last().text.startsWith(copy + QStringLiteral("\r\n\r\nCan't read file.")));
        QCOMPARE(list->count(), 1);
        QVERIFY(list->item(0).Selected);
        QCOMPARE(view.states.last(), 2);
        QVERIFY(standin.requests(QStringLiteral("write")).isEmpty());

        // Retry once the file is back: posted.
        prompter.onAsk = [&] { test::writeFile(copy, bytes); };
        prompter.queue(IDRETRY);
        run();
        QCOMPARE(list->count(), 0);
        QCOMPARE(posts().last().toObject().value(QStringLiteral("dataSha256")).toString(), sha256(bytes));
    }

    void emptyFileEndsTheRunQuietly()
    {
        test::ScriptedPrompter prompter;
        // An empty file is refused when added: its copy emptied since.
        queueFile(QStringLiteral("empty.jpg"), test::paddedPicture(100));
        // The copy is emptied after pasting. The run then stops at this row without a message or
        // request, and the link row after it is not tried.
        QVERIFY(FileObject::writeBytes(list->item(0).FileName, QByteArray()));
        queueLink(QStringLiteral("http://x.org/a.jpg"));
        run();
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(list->count(), 2);
        QCOMPARE(view.states.last(), 2);
        QVERIFY(standin.requests().isEmpty());
    }

    // The older interface takes the same care: what it is sent is a JPEG,
    // upright, without the location, and named so.
    void aHeicWithALocationGoesAsAJpegWithout()
    {
        test::ScriptedPrompter prompter;
        // The sample carries a location, as the hasGps check below confirms.
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"),
                                                     {true, 6, QStringLiteral("Ruvia Phone")});
        queueFile(QStringLiteral("IMG_0005.HEIC"), heic);
        run();
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        const QJsonObject write = standin.requests(QStringLiteral("write")).last().toObject();
        const QByteArray sent = test::StandIn::fieldBytes(write, QStringLiteral("data"));
        // Whatever the source format, the data sent must sniff as JPEG, decode upright, carry no
        // location and keep the camera make.
        QCOMPARE(int(SniffPictureType(sent)), int(PictureType::Jpeg));
        QVERIFY(samples::isUprightQuartered(DecodePicture(sent)));
        QVERIFY(!samples::hasGps(sent));
        QCOMPARE(samples::exifValue(sent, "Exif.Image.Make"), QStringLiteral("Ruvia Phone"));
        // The base records the user's file by its own name.
        QCOMPARE(GetOriginalFileName(posts().last().toObject().value(QStringLiteral("id")).toString()),
                 QStringLiteral("IMG_0005.HEIC"));
    }

    // Abort ends the run after the failed lookup. Ignore goes on to the next row.
    void lookupFailure_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("Abort") << int(IDABORT) << false;
        QTest::newRow("Ignore") << int(IDIGNORE) << true;
    }
    void lookupFailure()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(500));
        queueLink(QStringLiteral("http://x.org/next.jpg"));
        const QString copy = list->item(0).FileName;
        // The read fault comes after the write succeeded, so the post exists before the lookup
        // fails.
        QVERIFY(standin.addFault(json("{'endpoint':'read','kind':'status','status':500}")));
        const qint64 postsBefore = posts().size();
        prompter.queue(answer);
        run();
        QVERIFY(prompter.messages().first().text.startsWith(QStringLiteral("Can't download blog's XML file.")));
        // The post exists: recorded unresolved, and its row is gone for good.
        // (Taken from the base: a post whose picture the stand-in still makes
        // may join its list after this one.)
        const QString id = GetLinksList().first().section(QStringLiteral(" :: "), 0, 0);
        QCOMPARE(GetLinksList().first(), id + QStringLiteral(" :: a.jpg"));
        QVERIFY(posts().size() > postsBefore);
        bool onTheService = false;
        for (const QJsonValue& post : posts())
            onTheService = onTheService || post.toObject().value(QStringLiteral("id")).toString() == id;
        QVERIFY(onTheService);
        QVERIFY(!IsLinkResolved(id));
        QVERIFY(!QFile::exists(copy));
        // a.jpg's row is gone in both cases. With Abort, the one row left is the untried link.
        QCOMPARE(list->count(), goesOn ? 0 : 1);
        QCOMPARE(savedRows(), list->count());
        QCOMPARE(view.states.contains(2), !goesOn);
        // Two writes with Ignore, because the link row is posted too.
        QCOMPARE(standin.requests(QStringLiteral("write")).size(), goesOn ? 2 : 1);
    }

    void unreadableReplyIsReadAgain()
    {
        test::ScriptedPrompter prompter;
        queueLink(QStringLiteral("http://x.org/a.jpg"));
        // The first read returns something other than XML. Retry makes a second read, and the post
        // ends up resolved.
        QVERIFY(standin.addFault(json("{'endpoint':'read','kind':'nonxml'}")));
        prompter.queue(IDRETRY);
        run();
        QVERIFY(prompter.messages().first().text.startsWith(QStringLiteral("Can't load received XML data.")));
        QCOMPARE(standin.requests(QStringLiteral("read")).size(), 2);
        QVERIFY(IsLinkResolved(posts().last().toObject().value(QStringLiteral("id")).toString()));
        QVERIFY(view.states.contains(1));
        QCOMPARE(list->count(), 0);
    }

    void thumbnailFailure_data()
    {
        // Ignore skips the thumbnail and finishes the row. Abort keeps the row and ends the run.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::newRow("Ignore") << int(IDIGNORE) << true;
        QTest::newRow("Abort") << int(IDABORT) << false;
    }
    void thumbnailFailure()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(800));
        queueLink(QStringLiteral("http://x.org/next.jpg"));
        const QByteArray bytes = test::readAll(list->item(0).FileName);
        // Fails the thumbnail download only. The post is already recorded and resolved when the
        // thumbnail is asked for.
        QVERIFY(standin.addFault(json("{'endpoint':'picture','kind':'status','status':500}")));
        prompter.queue(answer);
        run();
        // The row's post, as the run recorded it (the group is new; the
        // stand-in's list may take a post whose picture it still makes later).
        const QString id = GetLinksList().first().section(QStringLiteral(" :: "), 0, 0);
        QCOMPARE(GetLinksList().first(), id + QStringLiteral(" :: a.jpg"));
        const Message asked = prompter.messages().first();
        QCOMPARE(asked.style, int(MB_ABORTRETRYIGNORE | MB_ICONCRITICAL));
        // The message begins with the thumbnail's address, then the error, for the user to act on.
        QVERIFY2(asked.text.startsWith(GetThumbnailURL(id) + QStringLiteral("\r\n\r\nCan't download thumbnail.\r\n\r\n")),
                 qPrintable(asked.text));
        QVERIFY(view.states.contains(1));
        QVERIFY(!QFile::exists(GetThumbnailFileName(id)));
        QVERIFY(IsLinkResolved(id));
        QCOMPARE(list->count(), goesOn ? 0 : 1);
        QCOMPARE(savedRows(), list->count());
        // A skipped thumbnail finishes the row: the picture still reaches the base.
        QCOMPARE(QFile::exists(GetPictureFileName(id)), goesOn);
        if (goesOn)
            QCOMPARE(test::readAll(GetPictureFileName(id)), bytes);
        else
            QCOMPARE(view.states.last(), 2);
    }

    void thumbnailThatCannotBeSaved()
    {
        test::ScriptedPrompter prompter;
        // A directory is created at the thumbnail's file path, so writing the file fails.
        queueLink(QStringLiteral("http://x.org/a.jpg"));
        QString thumbnail;
        view.onStep = [&](const QString& step) {
            if (step.startsWith(QStringLiteral("Downloading thumbnail"))) {
                thumbnail = GetThumbnailFileName(postIdOf(step));
                QDir().mkpath(thumbnail);
            }
        };
        prompter.queue(IDCANCEL);
        run();
        QVERIFY(!thumbnail.isEmpty());
        // Two messages: the save failure, answered with Cancel, and the closing All done.
        // Cancelling skips only the thumbnail.
        QCOMPARE(prompter.messages().size(), 2);
        QVERIFY(prompter.messages().first().text.startsWith(thumbnail + QStringLiteral("\r\n\r\nCan't save downloaded thumbnail.")));
        QCOMPARE(prompter.messages().first().style, int(MB_RETRYCANCEL | MB_ICONCRITICAL));
        QCOMPARE(list->count(), 0);
        QCOMPARE(prompter.last().text, QStringLiteral("All done ^_^v"));
    }

    void copyIntoTheBaseFails()
    {
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(800));
        queueFile(QStringLiteral("b.jpg"), test::paddedPicture(900));
        const QString source = list->item(0).FileName;
        QString target;
        view.onStep = [&](const QString& step) {
            // The isEmpty guard blocks only the first row's picture path in the base. The second
            // row copies normally.
            if (target.isEmpty() && step.startsWith(QStringLiteral("Downloading thumbnail"))) {
                target = GetPictureFileName(postIdOf(step));
                QDir().mkpath(target);
            }
        };
        // The log is deleted first, so its lines below come from this run alone.
        QFile::remove(logFilePath());
        run();
        // The failed copy shows one message naming source and target, yet the row still goes.
        QCOMPARE(prompter.messages().size(), 2);
        QCOMPARE(prompter.messages().first().text,
                 source + QStringLiteral("\r\n\r\nCan't copy uploaded file to base. You can import it manually later.\r\n\r\n") + target);
        QCOMPARE(prompter.messages().first().icon(), int(MB_ICONCRITICAL));
        QCOMPARE(list->count(), 0);
        QString log;
        QVERIFY(FileObject::readText(logFilePath(), log));
        for (const QString& line : {QStringLiteral("frmUploader::CopyLocalImageToBase() ==>"),
                                    QStringLiteral("   SourceFileName: ") + source,
                                    QStringLiteral("   TargetFileName: ") + target,
                                    QStringLiteral("   RC:             0")})
            QVERIFY2(log.contains(line), qPrintable(line));
        // Besides the RC 0 entry, no RC 1 entry appears in the log.
        QVERIFY(!log.contains(QStringLiteral("   RC:             1")));
    }

    // The post's record is pushed to the disk before the save of the queue
    // that drops its row: a power cut between the two must not leave a post
    // that neither file knows. The journal has just been pushed, so only the
    // run's own demand can push it again this soon.
    void theRecordReachesTheDiskBeforeTheRowGoes()
    {
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(800, 3));
        // Saving with OnDiskNow pushes the journal just before the run, so a later sync of it can
        // only come from the run.
        QVERIFY(AddLink(QStringLiteral("1"), QStringLiteral("older.jpg"), QString()));
        QVERIFY(SaveLinksBase(LinksSave::OnDiskNow));
        QStringList steps;
        SetFileFaultHook([&](FileStep step, const QString& path) {
            steps.append(QString::number(int(step)) + u' ' + QFileInfo(path).fileName());
            return false;
        });
        run();
        SetFileFaultHook({});
        QCOMPARE(list->count(), 0);
        const QString write = QString::number(int(FileStep::Write)) + u' ';
        const QString sync = QString::number(int(FileStep::Sync)) + u' ';
        // The journal write that adds the run's record.
        const qsizetype added = steps.indexOf(write + QStringLiteral("Links.Journal"));
        QVERIFY2(added >= 0, qPrintable(steps.join(u',')));
        // Searched from `added`, so an earlier save of the queue does not count.
        const qsizetype rowGone = steps.indexOf(write + QStringLiteral("Uploads.XML"), added);
        QVERIFY2(rowGone > added, qPrintable(steps.join(u',')));
        // The sync must fall between the record's write and the queue write that drops the row.
        const QStringList between = steps.mid(added, rowGone - added);
        QVERIFY2(between.contains(sync + QStringLiteral("Links.Journal")), qPrintable(steps.join(u',')));
    }

    // A record that cannot be saved stops the run with the row kept and
    // marked; the next run finds the post instead of posting it again.
    void aRecordThatCannotBeSavedKeepsTheRow()
    {
        // Cancel to every question, so a run that went on would end too.
        struct Cancelling : Prompter {
            QStringList texts;
            Cancelling() { setPrompter(this); }
            ~Cancelling() override { setPrompter(nullptr); }
            int ask(const Message& m) override
            {
                texts.append(m.text);
                // Picks Cancel where offered, else the question's default answer.
                return m.answers().contains(IDCANCEL) ? IDCANCEL : m.defaultAnswer();
            }
        } cancelling;
        queueFile(QStringLiteral("a.jpg"), test::paddedPicture(800, 4));
        // Every step on a file named Links.* fails, so the post is made but its record cannot be
        // saved.
        SetFileFaultHook([](FileStep, const QString& path) { return QFileInfo(path).fileName().startsWith(u"Links."); });
        run();
        SetFileFaultHook({});
        QCOMPARE(writes(), 1);
        QCOMPARE(cancelling.texts.size(), 1);
        QVERIFY2(cancelling.texts.first().contains(QStringLiteral("Can't save data file with all links.")),
                 qPrintable(cancelling.texts.first()));
        QCOMPARE(list->count(), 1);
        // The row keeps its mark, so the next run searches before writing.
        QVERIFY(list->item(0).UnconfirmedState >= 0);
        QCOMPARE(savedRows(), 1);

        cancelling.texts.clear();
        // No hook this time. The run finds the post without a second write and records it.
        run();
        QCOMPARE(writes(), 1);
        QCOMPARE(cancelling.texts, QStringList{QStringLiteral("All done ^_^v")});
        QCOMPARE(list->count(), 0);
        QCOMPARE(GetLinksCount(), 1);
        // Reopening the base from disk and counting again proves the record was saved, not only
        // held in memory.
        QVERIFY(OpenLinksBase());
        QCOMPARE(GetLinksCount(), 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestUploadRun)
#include "test_uploadrun.moc"
