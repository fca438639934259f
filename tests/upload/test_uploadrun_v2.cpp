// The upload run with an account of API v2, against the stand-in on
// loopback: rows posted and read back into the base, and a run that meets
// an expired or refused sign-in, a limit of the service or a lost reply.
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"
#include "v2fixture.h"

#include "service/postsubmit.h"
#include "upload/lostpost.h"
#include "upload/uploadlist.h"
#include "upload/uploadrun.h"

#include <QFile>
#include <QJsonArray>

#include <functional>
#include <memory>

using namespace ruvia;
using test::json;

namespace {
// Takes the text before the first space of a links list item, so "123 :: lost.jpg" gives "123",
// the form checked at the end of aLostReplyIsFoundNotPostedAgain.
QString PostIdOfLinkItem(const QString& item)
{
    return item.section(u' ', 0, 0);
}
} // namespace

namespace {

class RowView : public IUploadRunView {
public:
    void ShowProgress(const QString&) override {}
    void ShowRunPosition(const QString&) override {}
    void SetStatusColor(int) override {}
    void SelectRow(int row) override
    {
        // A negative row does not count, and while onRow is empty the counter stays at 0, because
        // the increment happens only inside the call.
        if (onRow && row >= 0)
            onRow(++rowsStarted);
    }
    void UpdateControls() override {}
    // Called with 1, 2, ... as each row's turn comes.
    std::function<void(int)> onRow;
    // Reset to 0 in init together with onRow, so each test counts its rows from 1.
    int rowsStarted = 0;
};

} // namespace

class TestUploadRunV2 : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Posts made in earlier tests stay on it, so tests compare post counts against a "before"
    // value instead of absolute numbers.
    test::StandIn standin;
    std::shared_ptr<V2Account> account;
    // Rebuilt in init and destroyed in cleanup; aLostReplyIsFoundNotPostedAgain also replaces it
    // in the middle of the test to start from what is saved on disk.
    std::unique_ptr<UploadList> list;
    RowView view;
    QString sources;

    // Writes a real JPG whose size and colour follow seed, so seed 3 gives a 123x90 picture with
    // red 60. It then pastes the file into the list with the caption, or the file name when no
    // caption is given.
    void queueFile(const QString& name, int seed, const QString& caption = {})
    {
        const QString path = sources + u'/' + name;
        QVERIFY(test::writeFile(path, test::pictureBytes(120 + seed, 90, qRgb(20 * seed, 90, 160))));
        PostBoxes boxes{caption.isEmpty() ? name : caption, QStringLiteral("v2, run"), {}, false};
        QVERIFY(list->PasteToList(path, false, true, boxes));
    }
    void run(int state = StatePublishNow, const QString& publishOn = {})
    {
        CUploadRun(*list, view, nullptr).Start(state, publishOn);
    }
    // Counts create requests since the last clearRequests, which init and some tests call, so the
    // count covers only the runs that came after.
    int creates() { return int(standin.requests(QStringLiteral("create")).size()); }
    QStringList postIds()
    {
        QStringList ids;
        for (const QJsonValue& p : standin.posts())
            ids.append(p.toObject().value(QStringLiteral("id")).toString());
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs()), qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
    }

    // The order matters: requests and faults are cleared after signing in, so the sign-in's own
    // requests do not count. This is why anExpiredTokenMidRunIsRenewed can expect exactly one
    // token request.
    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        sources = profile.root() + QStringLiteral("/sources");
        account = test::signInAsCurrent(standin);
        QVERIFY(account);
        QVERIFY(standin.clearFaults());
        QVERIFY(standin.clearRequests());
        list = std::make_unique<UploadList>();
        view.onRow = {};
        view.rowsStarted = 0;
    }

    // Clears the current account and group id so that the next init starts without them.
    void cleanup()
    {
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
        list.reset();
    }

    // A post that is not published at once gets a new id when it is: the
    // base marks it, and only it, so the links window follows it.
    void postsNotPublishedNowAreMarked_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("marked");
        // Only publishing at once leaves the post unmarked.
        QTest::newRow("publish now") << int(StatePublishNow) << false;
        QTest::newRow("queue") << int(StateQueue) << true;
        QTest::newRow("draft") << int(StateDraft) << true;
        QTest::newRow("private") << int(StatePrivate) << true;
    }

    void postsNotPublishedNowAreMarked()
    {
        QFETCH(int, state);
        QFETCH(bool, marked);
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("marked.jpg"), 3);
        run(state);
        QCOMPARE(list->count(), 0);
        // The newest links item is the post from this run, because the group was opened empty in
        // init.
        const QString id = PostIdOfLinkItem(GetLinksList().last());
        QCOMPARE(IsLinkIdMayChange(id), marked);
        // Read back from the disk, as the next session finds it.
        QVERIFY(OpenLinksBase());
        // The marked set holds exactly this id, or nothing when the post was published at once.
        QCOMPARE(MarkedPostIDs(), marked ? QStringList{id} : QStringList());
    }

    void filesAndAddressesGoIntoTheBase()
    {
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("a.jpg"), 1);
        run();
        QCOMPARE(list->count(), 0);
        // The post made by the first run, whose picture the second run pastes by address.
        const QString first = postIds().last();
        // A picture address: the first post's 500 picture on the stand-in.
        PostBoxes boxes{QStringLiteral("From an address"), {}, {}, false};
        QVERIFY(list->PasteToList(LinkPictureURL(FindLink(first), "500"), false, true, boxes));
        run();
        QCOMPARE(list->count(), 0);
        // The last two posts are the ones made by the two runs.
        const QStringList ids = postIds().mid(postIds().size() - 2);
        // Exactly 2, because the fresh group's base started empty.
        QCOMPARE(GetLinksCount(), 2);
        for (const QString& id : ids) {
            // Ids past 2^53, in the base exactly as the service made them.
            QVERIFY(id.toULongLong() > (1ULL << 53));
            QVERIFY(FindLink(id));
            QVERIFY(IsLinkResolved(id));
            for (const QString& size : PostLinks::Sizes())
                QVERIFY2(!LinkPictureURL(FindLink(id), size.toLatin1().constData()).isEmpty(),
                         qPrintable(id + u' ' + size));
            // A non-empty thumbnail file exists for each post.
            QVERIFY(QFile(GetThumbnailFileName(id)).size() > 0);
        }
        // Each of the two runs reports completion once.
        QCOMPARE(prompter.texts(), QStringList({QStringLiteral("All done ^_^v"), QStringLiteral("All done ^_^v")}));
    }

    void anExpiredTokenMidRunIsRenewed()
    {
        test::ScriptedPrompter prompter;
        for (int i = 1; i <= 3; ++i)
            queueFile(QStringLiteral("e%1.jpg").arg(i), i);
        // Expires the tokens as row 2 starts, so one of the three creates is refused. Three rows
        // plus one repeat give 4 creates, and the single renewal gives 1 token request.
        view.onRow = [&](int row) {
            if (row == 2)
                standin.control("POST", QStringLiteral("/_standin/tokens/expire"));
        };
        const int before = int(postIds().size());
        run();
        QCOMPARE(list->count(), 0);
        QCOMPARE(int(postIds().size()), before + 3);
        // One write refused, renewed, repeated: nothing posted twice.
        QCOMPARE(creates(), 4);
        QCOMPARE(standin.requests(QStringLiteral("token")).size(), 1);
        QCOMPARE(GetLinksCount(), 3);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
    }

    void aRunStopsAndKeepsItsRows_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused renewal") << QByteArray("revoke") << "sign in again";
        QTest::newRow("daily upload limit") << QByteArray("{'endpoint':'create','kind':'v2error','status':403,'code':8004}")
                                            << "daily limit of picture uploads";
        QTest::newRow("rate limit") << QByteArray("{'endpoint':'create','kind':'v2error','status':429}")
                                    << "rate limit";
    }
    void aRunStopsAndKeepsItsRows()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        test::ScriptedPrompter prompter;
        for (int i = 1; i <= 3; ++i)
            queueFile(QStringLiteral("s%1.jpg").arg(i), i);
        // Faults start at row 2, so row 1 is posted and the run stops with rows 2 and 3 still
        // queued.
        view.onRow = [&](int row) {
            if (row != 2)
                return;
            if (fault == "revoke")
                standin.control("POST", QStringLiteral("/_standin/tokens/revoke"));
            else
                QVERIFY(standin.addFault(json(fault.constData())));
        };
        const int before = int(postIds().size());
        run();
        QCOMPARE(int(postIds().size()), before + 1);
        QCOMPARE(list->count(), 2);
        // Read back from disk, to show the kept rows were saved and not only held in memory.
        UploadList saved;
        saved.LoadListedUploads();
        QCOMPARE(saved.count(), 2);
        // -1 here, unlike the lost reply case where it equals the run's state: a refused write
        // leaves no post to look for.
        QCOMPARE(saved.item(0).UnconfirmedState, -1);
        QCOMPARE(GetLinksCount(), 1);
        // The run stops with a single message and no further prompts.
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY2(prompter.last().text.contains(message), qPrintable(prompter.last().text));
    }

    void aLostReplyIsFoundNotPostedAgain_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("publishOn");
        QTest::newRow("published") << int(StatePublishNow) << QString();
        // The only row with a publish date; the rest pass an empty one.
        QTest::newRow("publish on") << int(StatePublishOn) << QStringLiteral("2031-01-01 13:34");
        QTest::newRow("draft") << int(StateDraft) << QString();
        QTest::newRow("private") << int(StatePrivate) << QString();
    }
    void aLostReplyIsFoundNotPostedAgain()
    {
        QFETCH(int, state);
        QFETCH(QString, publishOn);
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("lost.jpg"), 4,
                  QStringLiteral("Lost and found: ") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY(standin.addFault(json("{'endpoint':'create','kind':'drop','when':'reply'}")));
        const int before = int(postIds().size());
        run(state, publishOn);
        QCOMPARE(int(postIds().size()), before + 1);
        QCOMPARE(list->count(), 1);
        // The kept row records the state it was posted with, so the next run knows to look for the
        // post.
        QCOMPARE(list->item(0).UnconfirmedState, state);
        const QString made = postIds().last();

        // After a restart: the queue from disk, the post looked for first.
        list = std::make_unique<UploadList>();
        list->LoadListedUploads();
        prompter.clear();
        run(state, publishOn);
        QCOMPARE(int(postIds().size()), before + 1);
        // Requests are not cleared between the two runs, so this 1 is the first run's create: the
        // second run made none.
        QCOMPARE(creates(), 1);
        QCOMPARE(list->count(), 0);
        QCOMPARE(GetLinksList(), QStringList{made + QStringLiteral(" :: lost.jpg")});
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
    }

    // A private post is in no list the service promises to show: its lost
    // reply is not posted again without the user's word.
    void anUnlistedLostPostIsAskedAbout_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("createsAfter");
        QTest::addColumn<QStringList>("rowsLeft");
        // createsAfter counts only the second run, after the log is cleared: Post again gives 2
        // (lost.jpg again, then next.jpg), Skip gives 1 and Stop gives 0.
        QTest::newRow("private: post again") << int(StatePrivate) << int(IDYES) << 2 << QStringList();
        QTest::newRow("private: skip") << int(StatePrivate) << int(IDNO) << 1 << QStringList{QStringLiteral("lost.jpg")};
        QTest::newRow("private: stop") << int(StatePrivate) << int(IDCANCEL) << 0
                                       << QStringList{QStringLiteral("lost.jpg"), QStringLiteral("next.jpg")};
        // The published list is promised: not found there, it is posted again.
        QTest::newRow("published: no question") << int(StatePublishNow) << -1 << 2 << QStringList();
    }
    void anUnlistedLostPostIsAskedAbout()
    {
        QFETCH(int, state);
        QFETCH(int, answer);
        QFETCH(int, createsAfter);
        QFETCH(QStringList, rowsLeft);
        test::ScriptedPrompter prompter;
        queueFile(QStringLiteral("lost.jpg"), 5, QStringLiteral("Unlisted ") + QString::fromLatin1(QTest::currentDataTag()));
        queueFile(QStringLiteral("next.jpg"), 6);
        QVERIFY(standin.addFault(json("{'endpoint':'create','kind':'drop','when':'reply'}")));
        run(state);
        // The first run leaves both rows, with the lost one marked.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0).UnconfirmedState, state);
        // The blog's lists do not show the post that was made.
        QVERIFY(standin.addFault(json("{'endpoint':'posts','kind':'body','always':true,'contentType':'application/json',"
                                      "'body':'{\\'meta\\':{\\'status\\':200},\\'response\\':{\\'posts\\':[]}}'}")));
        // Cleared so that creates() counts only the second run.
        QVERIFY(standin.clearRequests());
        prompter.clear();
        // A negative answer marks the row where no question is expected, so nothing is queued.
        if (answer >= 0)
            prompter.queue(answer);
        run(state);
        QCOMPARE(creates(), createsAfter);
        QCOMPARE(test::rowNames(*list), rowsLeft);
        UploadList saved;
        saved.LoadListedUploads();
        QCOMPARE(saved.count(), int(rowsLeft.size()));
        // A row skipped or stopped at keeps its mark: the next run looks again.
        if (!rowsLeft.isEmpty())
            QCOMPARE(saved.item(0).UnconfirmedState, state);
        // Any queued answer must have been used up, which shows the question was asked exactly
        // where one was queued.
        QCOMPARE(prompter.pending(), 0);
        // Only messages that have buttons count as questions.
        const QList<Message> asked = [&] {
            QList<Message> questions;
            for (const Message& m : prompter.messages())
                if (!m.buttonTexts.isEmpty())
                    questions.append(m);
            return questions;
        }();
        if (answer < 0) {
            QVERIFY(asked.isEmpty());
            return;
        }
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].buttonTexts, QStringList({QStringLiteral("Post again"), QStringLiteral("Skip"), QStringLiteral("Stop")}));
        // Stop is the default answer.
        QCOMPARE(asked[0].defaultAnswer(), int(IDCANCEL));
        QVERIFY2(asked[0].text.contains(QStringLiteral("does not promise to list private posts")), qPrintable(asked[0].text));
        QVERIFY(asked[0].text.startsWith(QStringLiteral("lost.jpg")));
    }
};

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestUploadRunV2)
#include "test_uploadrun_v2.moc"
