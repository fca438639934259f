// Bringing the blog's posts into the base, against the stand-in on loopback
// with an account of API v2: pages whose posts share a time brought in
// once, a second run of one request, a 429 waited out, a run stopped and
// gone on with, and a child process killed at random moments of an import.
#include "scriptedprompter.h"
#include "standin.h"
#include "testenv.h"
#include "v2fixture.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "links/blogimport.h"
#include "platform/inifile.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>

using namespace ruvia;

namespace {

const QString kGroup = QStringLiteral("mainblog.tumblr.com");
// Three pages and a bit; the stand-in gives three posts to each time, so
// the pages' edges fall inside shared times.
constexpr int kBlogPosts = 50;

// Opens the test group's folder and base as they are on disk (fresh: both
// emptied first).
bool openGroup(const QString& root, bool fresh)
{
    SET_GroupName = kGroup;
    SET_DataPath = root + u'/' + kGroup;
    SET_UploadsPath = SET_DataPath + QStringLiteral("/Uploads");
    if (fresh)
        QDir(SET_DataPath).removeRecursively();
    return QDir().mkpath(SET_DataPath) && OpenLinksBase();
}

class Host : public BlogImportHost {
  public:
    void showProgress(const QString& text) override { progress.append(text); }
    bool cancelRequested() const override { return cancel; }
    IHTTPRequestCallback* importTransferCallback() override { return nullptr; }
    bool waitUntil(const QDateTime& until, const QString& text) override
    {
        waits.append({until, text});
        return onWait ? onWait() : true;
    }
    void postsAdded(const QStringList& items) override
    {
        added += items;
        ++pagesAdded;
        if (onPage)
            onPage(pagesAdded);
    }
    QDateTime now() const override { return clock; }

    QStringList progress;
    QList<std::pair<QDateTime, QString>> waits;
    QStringList added;
    int pagesAdded = 0;
    bool cancel = false;
    std::function<bool()> onWait;
    std::function<void(int)> onPage;
    QDateTime clock = QDateTime(QDate(2026, 12, 13), QTime(16, 2));
};

// The stand-in's posts of the blog with a picture, by id, and all of them.
QSet<QString> picturePosts(test::StandIn& standin, QSet<QString>* all = nullptr)
{
    QSet<QString> ids;
    for (const QJsonValue& v : standin.posts()) {
        const QJsonObject p = v.toObject();
        if (p.value(QStringLiteral("blog")).toString() != QStringLiteral("mainblog")
            || p.value(QStringLiteral("state")).toString() != QStringLiteral("published"))
            continue;
        if (all)
            all->insert(p.value(QStringLiteral("id")).toString());
        if (p.value(QStringLiteral("kind")).toString().isEmpty())
            ids.insert(p.value(QStringLiteral("id")).toString());
    }
    return ids;
}

// The ids of the base as the next session finds it; a repeat marks a post
// held twice.
QStringList durableIds()
{
    QStringList ids;
    if (!OpenLinksBase())
        return {QStringLiteral("(the base did not open)")};
    for (const QString& item : GetLinksList())
        ids.append(item.section(u' ', 0, 0));
    return ids;
}

// What a run killed now would find of the posts brought in so far
// (items): the times of those the position kept in Settings.INI does not
// cover. Only the oldest time read may be left for the next page to read
// again: the position never covers a post the base lacks, and lags it by
// no more than that.
QSet<qint64> timesLeftByPosition(test::StandIn& standin, const QStringList& items)
{
    IniFile ini;
    ini.load(GetGroupSettingsFile());
    const QList<ImportSpan> spans =
        ParseImportSpans(ini.value(BlogImport::SettingsSection(), QStringLiteral("Covered")));
    auto covered = [&spans](qint64 t) {
        return std::any_of(spans.begin(), spans.end(),
                           [t](const ImportSpan& s) { return s.lo <= t && t <= s.hi; });
    };
    QSet<QString> brought;
    for (const QString& item : items)
        brought.insert(item.section(u' ', 0, 0));
    QSet<qint64> left;
    for (const QJsonValue& v : standin.posts()) {
        const QJsonObject p = v.toObject();
        const QString id = p.value(QStringLiteral("id")).toString();
        const qint64 t = QDateTime::fromString(p.value(QStringLiteral("date")).toString(), Qt::ISODate)
                             .toSecsSinceEpoch();
        if (covered(t) && p.value(QStringLiteral("kind")).toString().isEmpty() && FindLink(id).empty())
            left.insert(-1); // covered yet not in the base: lost for good
        else if (brought.contains(id) && !covered(t))
            left.insert(t);
    }
    return left;
}

// The child of the kill loop: signs in from the kept sign-in and brings the
// blog in, once, all posts or the new ones, the position kept after every
// page or as often as the program keeps it.
int runChild(const QStringList& args)
{
    test::useSecretFile(qEnvironmentVariable("XDG_CONFIG_HOME"));
    ServiceConfig config;
    config.apiAddress = args.value(2);
    config.signInAddress = args.value(2);
    config.clientId = test::kV2Client;
    auto account = std::make_shared<V2Account>(config);
    if (!account->LoadStoredSignIn()) {
        std::fprintf(stderr, "child: no sign-in\n");
        return 3;
    }
    SetCurrentAccount(account);
    SET_Timeout = 20000;
    if (!openGroup(args.value(1), false)) {
        std::fprintf(stderr, "child: the base did not open\n");
        return 3;
    }
    Host host;
    std::printf("ready\n");
    std::fflush(stdout);
    BlogImport import(host, *account, args.value(3));
    if (args.value(5) == QStringLiteral("every-page"))
        import.setPositionInterval(0);
    const BlogImportOutcome outcome = import.Run(args.value(4) == QStringLiteral("all"));
    std::printf("ending %d complete %d seen %lld\n", int(outcome.ending), int(outcome.completeAllPosts),
                qint64(outcome.seenIds.size()));
    std::fflush(stdout);
    return outcome.ending == BlogImportOutcome::Finished ? 0 : 4;
}

} // namespace

class TestBlogImport : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;
    std::shared_ptr<V2Account> account;
    // The blog's posts with a picture (one test adds a post).
    int m_pictures = 0;

    BlogImportOutcome run(Host& host, bool allPosts)
    {
        return BlogImport(host, *account, SET_GroupId).Run(allPosts);
    }
    int listRequests() { return int(standin.requests(QStringLiteral("posts")).size()); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs(
                     {QStringLiteral("--blog-posts"), QStringLiteral("mainblog:%1").arg(kBlogPosts)})),
                 qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
    }

    void init()
    {
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        QVERIFY(openGroup(profile.root(), true));
        account = test::signInAsCurrent(standin);
        QVERIFY(account);
        QVERIFY(standin.clearFaults());
        QVERIFY(standin.clearRequests());
        m_pictures = int(picturePosts(standin).size());
    }

    void cleanup()
    {
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
    }

    void pagesWithSharedTimesComeInOnce()
    {
        Host host;
        const BlogImportOutcome outcome = run(host, false);
        QCOMPARE(outcome.ending, BlogImportOutcome::Finished);
        const QSet<QString> expected = picturePosts(standin);
        QCOMPARE(expected.size(), 40);
        QCOMPARE(QSet<QString>(outcome.addedIds.begin(), outcome.addedIds.end()), expected);
        QCOMPARE(outcome.addedIds.size(), 40);
        // Five text and five video posts skipped, five of several pictures
        // recorded with their first.
        QCOMPARE(outcome.withoutPicture, 10);
        QCOMPARE(outcome.severalPictures, 5);
        QCOMPARE(outcome.seenIds.size(), kBlogPosts);
        // The posts shared by two pages were read twice and counted once.
        QVERIFY(outcome.pages >= 3);
        QCOMPARE(outcome.withoutPicture + outcome.addedIds.size() + outcome.known, kBlogPosts);
        QCOMPARE(host.added.size(), 40);

        const QStringList ids = durableIds();
        QCOMPARE(ids.size(), 40);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()), expected);
        // Resolved from the list alone: no post was read on its own.
        QCOMPARE(standin.requests(QStringLiteral("post")).size(), 0);
        for (const QString& id : expected) {
            QVERIFY(IsLinkResolved(id));
            QVERIFY(GetThumbnailURL(id).contains(QStringLiteral("_250.")));
            QVERIFY(GetPostURL(id).contains(id));
            QVERIFY(GetOriginalFileName(id).startsWith(QStringLiteral("tumblr_")));
        }
        QVERIFY(host.progress.last().contains(QStringLiteral("Brought in 40, skipped 10")));
    }

    // The next page is asked for before a page's posts go into the base,
    // and each page is still asked for once.
    void theNextPageIsOnItsWayWhileAPageGoesIn()
    {
        Host host;
        int onTheirWay = 0;
        host.onPage = [&](int page) {
            // Page `page` is in the base; the one after it was asked for already.
            QTRY_VERIFY(listRequests() > page);
            ++onTheirWay;
        };
        const BlogImportOutcome outcome = run(host, true);
        QCOMPARE(outcome.ending, BlogImportOutcome::Finished);
        QVERIFY(onTheirWay >= 2);
        QCOMPARE(listRequests(), outcome.pages);
    }

    // What was asked ahead is taken only by the call for that page.
    void aPageAskedAheadIsTakenByItsOwnCall_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("requests");
        QTest::newRow("the same page") << QStringLiteral("same") << 1;
        QTest::newRow("another page") << QStringLiteral("other") << 2;
        QTest::newRow("forgotten") << QStringLiteral("forgotten") << 2;
        // The ahead request was refused; the call renews the sign-in and
        // asks again (once with the old token, as any request would).
        QTest::newRow("token refused") << QStringLiteral("refused") << 3;
    }
    void aPageAskedAheadIsTakenByItsOwnCall()
    {
        QFETCH(QString, what);
        QFETCH(int, requests);
        test::ScriptedPrompter prompter;
        QList<BlogPost> expected;
        ServiceLimits limits;
        QCOMPARE(account->ListBlogPosts(SET_GroupId, 0, QStringLiteral("x"), nullptr, expected, limits),
                 int(ServiceAccount::BlogListRead));
        const qint64 before = expected.last().timestamp;
        QVERIFY(standin.clearRequests());
        if (what == QStringLiteral("refused"))
            standin.control("POST", QStringLiteral("/_standin/tokens/expire"));
        account->ListBlogPostsAhead(SET_GroupId, what == QStringLiteral("other") ? before - 1 : before);
        if (what == QStringLiteral("forgotten"))
            account->ForgetBlogPostsAhead();
        QList<BlogPost> posts;
        QCOMPARE(account->ListBlogPosts(SET_GroupId, before, QStringLiteral("x"), nullptr, posts, limits),
                 int(ServiceAccount::BlogListRead));
        QVERIFY(!posts.isEmpty());
        for (const BlogPost& p : posts)
            QVERIFY(p.timestamp < before);
        QCOMPARE(listRequests(), requests);
        QCOMPARE(prompter.texts(), QStringList());
    }

    void aSecondRunWithNothingNewMakesOneRequest()
    {
        Host host;
        QCOMPARE(run(host, false).addedIds.size(), m_pictures);
        QVERIFY(standin.clearRequests());
        const BlogImportOutcome again = run(host, false);
        QCOMPARE(again.ending, BlogImportOutcome::Finished);
        QCOMPARE(again.addedIds.size(), 0);
        QCOMPARE(listRequests(), 1);

        // A new post on the blog: still one request, and it comes in.
        PhotoPost post;
        post.caption = QStringLiteral("new");
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(200, 40, 40));
        QBuffer buffer(&post.data);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        QString newId;
        QVERIFY(account->WritePhotoPost(SET_GroupId, post, nullptr, newId));
        QVERIFY(standin.clearRequests());
        const BlogImportOutcome third = run(host, false);
        QCOMPARE(third.addedIds, QStringList{newId});
        QCOMPARE(listRequests(), 1);
        QCOMPARE(durableIds().size(), m_pictures + 1);
    }

    void stoppedRunsGoOnFromWhereTheyWere_data()
    {
        QTest::addColumn<bool>("allPosts");
        QTest::newRow("new posts") << false;
        QTest::newRow("all posts") << true;
    }
    void stoppedRunsGoOnFromWhereTheyWere()
    {
        QFETCH(bool, allPosts);
        Host host;
        // Esc after the second page that brought something.
        host.onPage = [&host](int page) { host.cancel = page == 2; };
        const BlogImportOutcome first = run(host, allPosts);
        QCOMPARE(first.ending, BlogImportOutcome::Stopped);
        QVERIFY(first.addedIds.size() < m_pictures);
        QVERIFY(!first.completeAllPosts);

        Host again;
        QVERIFY(standin.clearRequests());
        const BlogImportOutcome second = run(again, allPosts);
        QCOMPARE(second.ending, BlogImportOutcome::Finished);
        // Goes on: of what came in before, only the newest page (and posts
        // sharing a time with a page's edge) is read again.
        QVERIFY2(second.known < first.addedIds.size(),
                 qPrintable(QStringLiteral("%1 known, %2 before").arg(second.known).arg(first.addedIds.size())));
        QCOMPARE(first.addedIds.size() + second.addedIds.size(), m_pictures);
        // An "all posts" pass finished by a later run still knows every
        // post the blog has, from both runs; one of new posts never does.
        QCOMPARE(second.completeAllPosts, allPosts);
        if (allPosts) {
            QSet<QString> every;
            picturePosts(standin, &every);
            QCOMPARE(second.seenIds, every);
        }
        QVERIFY(!QFileInfo::exists(BlogImport::SeenFileName()));
        const QStringList ids = durableIds();
        QCOMPARE(ids.size(), m_pictures);
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()), picturePosts(standin));
    }

    void aCompleteAllPostsRunSaysWhatItSaw()
    {
        Host host;
        QCOMPARE(run(host, false).addedIds.size(), m_pictures);
        const BlogImportOutcome all = run(host, true);
        QCOMPARE(all.ending, BlogImportOutcome::Finished);
        QVERIFY2(all.completeAllPosts, qPrintable(QStringLiteral("unreachable %1 pages %2").arg(all.unreachable).arg(all.pages)));
        QSet<QString> every;
        picturePosts(standin, &every);
        QCOMPARE(all.seenIds, every);
        QCOMPARE(all.known, m_pictures);
        QCOMPARE(all.addedIds.size(), 0);
        // The section the position lives in is cleared of the finished pass.
        IniFile ini;
        QVERIFY(ini.load(GetGroupSettingsFile()));
        QCOMPARE(ini.value(BlogImport::SettingsSection(), QStringLiteral("All Posts")), QString());
    }

    void thePageHookSeesEachPageFirst()
    {
        Host host;
        BlogImport import(host, *account, SET_GroupId);
        // A hook that takes care of the first page's posts itself, putting
        // them in the base its own way; the import saves them with its page.
        int pages = 0;
        QStringList hooked;
        import.setPageHook([&](QList<BlogPost>& posts) {
            if (++pages > 1)
                return;
            for (const BlogPost& p : posts)
                if (p.pictureCount > 0 && AddLink(p.id, QStringLiteral("hooked"), QString()))
                    hooked.append(p.id);
            posts.clear();
        });
        const BlogImportOutcome outcome = import.Run(false);
        QCOMPARE(outcome.takenByHook, 20);
        QCOMPARE(outcome.addedIds.size() + hooked.size(), m_pictures);
        const QStringList ids = durableIds();
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), m_pictures);
        QCOMPARE(ids.size(), m_pictures);
        for (const QString& id : hooked)
            QCOMPARE(GetOriginalFileName(id), QStringLiteral("hooked"));
    }

    void aLimitMidwayPausesAndGoesOn()
    {
        Host host;
        // The service refuses a page midway once.
        host.onPage = [this](int page) {
            if (page == 1)
                QVERIFY(standin.addFault(QJsonObject{
                    {QStringLiteral("endpoint"), QStringLiteral("posts")},
                    {QStringLiteral("kind"), QStringLiteral("v2error")},
                    {QStringLiteral("status"), 429},
                    {QStringLiteral("title"), QStringLiteral("Limit Exceeded")},
                    {QStringLiteral("headers"),
                     QJsonObject{{QStringLiteral("X-Ratelimit-Perhour-Remaining"), QStringLiteral("0")},
                                 {QStringLiteral("X-Ratelimit-Perhour-Reset"), QStringLiteral("120")}}}}));
        };
        test::ScriptedPrompter prompter; // nothing is asked
        const BlogImportOutcome outcome = run(host, false);
        QCOMPARE(outcome.ending, BlogImportOutcome::Finished);
        QCOMPARE(host.waits.size(), 1);
        QCOMPARE(host.waits.first().first, host.clock.addSecs(121));
        QVERIFY2(host.waits.first().second.startsWith(QStringLiteral("Tumblr's hourly limit: going on at 16:04")),
                 qPrintable(host.waits.first().second));
        QCOMPARE(outcome.addedIds.size(), m_pictures);
        QCOMPARE(durableIds().size(), m_pictures);
        QCOMPARE(prompter.texts(), QStringList());
    }

    void aLowCountPausesBeforeTheNextPage()
    {
        // Requests left drop to the margin kept for uploads after a few pages.
        test::StandIn limited;
        QVERIFY2(limited.start(test::v2StandInArgs({QStringLiteral("--blog-posts"), QStringLiteral("mainblog:50"),
                                                    QStringLiteral("--hourly-limit"),
                                                    QString::number(kImportHourMargin + 4)})),
                 qPrintable(limited.errorOutput()));
        account = test::signInAsCurrent(limited);
        QVERIFY(account);
        Host host;
        QSet<qint64> left{-2};
        host.onWait = [&] {
            // The window may be closed during the wait: the position holds
            // every page read so far.
            left = timesLeftByPosition(limited, host.added);
            int status = 0;
            limited.control("POST", QStringLiteral("/_standin/limits/reset"), {}, &status);
            return status == 200;
        };
        const BlogImportOutcome outcome = run(host, false);
        QCOMPARE(outcome.ending, BlogImportOutcome::Finished);
        QCOMPARE(outcome.addedIds.size(), 40);
        QVERIFY(!host.waits.isEmpty());
        // Never refused: the pause came first.
        for (const QJsonValue& r : limited.requests(QStringLiteral("posts")))
            QCOMPARE(r.toObject().value(QStringLiteral("status")).toInt(), 200);
        // The stand-in's hour runs from its first request: the wait is for
        // the rest of that hour.
        const qint64 wait = host.clock.secsTo(host.waits.first().first);
        QVERIFY2(wait > 3500 && wait <= 3601, qPrintable(QString::number(wait)));
        QVERIFY(host.waits.first().second.startsWith(QStringLiteral("Tumblr's hourly limit: going on at 17:0")));
        QVERIFY2(left.size() <= 1 && !left.contains(-1) && !left.contains(-2),
                 qPrintable(QString::number(left.size())));
    }

    void stoppingDuringAPauseKeepsWhatCameIn()
    {
        QVERIFY(standin.addFault(QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("posts")},
                                             {QStringLiteral("kind"), QStringLiteral("v2error")},
                                             {QStringLiteral("status"), 429}}));
        Host host;
        host.onWait = [] { return false; };
        const BlogImportOutcome outcome = run(host, false);
        QCOMPARE(outcome.ending, BlogImportOutcome::Stopped);
        // No reset named: a while, then again.
        QCOMPARE(host.waits.first().first, host.clock.addSecs(kImportLimitedRetrySecs));
    }

    void aFailedPageIsAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("ending");
        QTest::newRow("retry") << int(IDRETRY) << int(BlogImportOutcome::Finished);
        QTest::newRow("abort") << int(IDABORT) << int(BlogImportOutcome::Failed);
    }
    void aFailedPageIsAskedAbout()
    {
        QFETCH(int, answer);
        QFETCH(int, ending);
        QVERIFY(standin.addFault(QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("posts")},
                                             {QStringLiteral("kind"), QStringLiteral("status")},
                                             {QStringLiteral("status"), 503}}));
        test::ScriptedPrompter prompter;
        prompter.queue(answer);
        Host host;
        const BlogImportOutcome outcome = run(host, false);
        QCOMPARE(int(outcome.ending), ending);
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY(prompter.texts().first().startsWith(
            QStringLiteral("Can't read the list of the blog's posts from Tumblr (page 1).")));
        QCOMPARE(durableIds().size(), ending == BlogImportOutcome::Finished ? m_pictures : 0);
    }

    void aV1AccountCannotList()
    {
        SetCurrentAccount(nullptr); // the version 1 account
        QVERIFY(!CurrentAccount().ListsBlogPosts());
        Host host;
        const BlogImportOutcome outcome = BlogImport(host, CurrentAccount(), kGroup).Run(false);
        QCOMPARE(outcome.ending, BlogImportOutcome::Unsupported);
        QCOMPARE(listRequests(), 0);
    }

    void pauses_data()
    {
        QTest::addColumn<int>("hourLeft");
        QTest::addColumn<qint64>("hourReset");
        QTest::addColumn<int>("dayLeft");
        QTest::addColumn<qint64>("dayReset");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<qint64>("waitSecs"); // -1: no pause
        QTest::addColumn<bool>("daily");
        QTest::newRow("plenty left") << 500 << qint64(600) << 4000 << qint64(9000) << false << qint64(-1) << false;
        QTest::newRow("no headers") << -1 << qint64(-1) << -1 << qint64(-1) << false << qint64(-1) << false;
        QTest::newRow("hour above the margin") << kImportHourMargin + 1 << qint64(600) << 4000 << qint64(9000)
                                                << false << qint64(-1) << false;
        QTest::newRow("hour at the margin") << kImportHourMargin << qint64(600) << 4000 << qint64(9000) << false
                                             << qint64(601) << false;
        QTest::newRow("day at the margin") << 900 << qint64(600) << kImportDayMargin << qint64(9000) << false
                                            << qint64(9001) << true;
        QTest::newRow("both low: the later") << 10 << qint64(600) << 10 << qint64(300) << false << qint64(601)
                                              << false;
        QTest::newRow("429 with a reset") << 0 << qint64(45) << -1 << qint64(-1) << true << qint64(46) << false;
        QTest::newRow("429 and nothing said") << -1 << qint64(-1) << -1 << qint64(-1) << true
                                               << kImportLimitedRetrySecs << false;
        QTest::newRow("429 although counts are fine") << 900 << qint64(200) << 4000 << qint64(9000) << true
                                                       << qint64(201) << false;
    }
    void pauses()
    {
        QFETCH(int, hourLeft);
        QFETCH(qint64, hourReset);
        QFETCH(int, dayLeft);
        QFETCH(qint64, dayReset);
        QFETCH(bool, limited);
        QFETCH(qint64, waitSecs);
        QFETCH(bool, daily);
        const QDateTime now(QDate(2026, 12, 13), QTime(23, 50));
        const auto pause = PauseForLimits({hourLeft, dayLeft, hourReset, dayReset}, limited, now);
        QCOMPARE(pause.has_value(), waitSecs >= 0);
        if (!pause)
            return;
        QCOMPARE(now.secsTo(pause->until), waitSecs);
        QCOMPARE(pause->daily, daily);
    }

    void pauseText()
    {
        const QDateTime now(QDate(2026, 12, 13), QTime(16, 2));
        QCOMPARE(PauseText({now.addSecs(120), false}, now),
                 QStringLiteral("Tumblr's hourly limit: going on at 16:04"));
        QCOMPARE(PauseText({now.addSecs(9 * 3600), true}, now),
                 QStringLiteral("Tumblr's daily limit: going on at 14 Dec 01:02"));
    }

    void spans_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("result");
        QTest::newRow("into nothing") << "" << "50-40" << "50-40";
        QTest::newRow("touching joins") << "50-40" << "39-30" << "50-30";
        QTest::newRow("apart stays apart, newest first") << "50-40" << "90-60" << "90-60;50-40";
        QTest::newRow("bridging two") << "90-60;50-40" << "59-51" << "90-40";
        QTest::newRow("inside") << "90-0" << "50-40" << "90-0";
        QTest::newRow("damaged text covers nothing") << "90-x;50-40" << "20-10" << "20-10";
        QTest::newRow("inverted span covers nothing") << "10-90" << "20-10" << "20-10";
    }
    void spans()
    {
        QFETCH(QString, stored);
        QFETCH(QString, added);
        QFETCH(QString, result);
        QList<ImportSpan> spans = ParseImportSpans(stored);
        MergeImportSpan(spans, ParseImportSpans(added).value(0));
        QCOMPARE(ImportSpansText(spans), result);
    }

    void progressText()
    {
        BlogImportOutcome outcome;
        outcome.pages = 10;
        outcome.addedIds = QStringList(150, QStringLiteral("1"));
        outcome.withoutPicture = 30;
        outcome.known = 20;
        outcome.allPosts = true;
        // 2,200 posts left of 2,400 at two seconds a page: 110 pages.
        QCOMPARE(ImportProgressText(outcome, 2400, 200, 150, 2.0),
                 QStringLiteral("Bringing in the blog's posts: page 10\r\nBrought in 150, "
                                "skipped 30, known 20\r\nTime left: about 4 minutes"));
        // New posts only: the base already holds most of the blog.
        outcome.allPosts = false;
        QVERIFY(ImportProgressText(outcome, 2400, 200, 2390, 2.0).endsWith(QStringLiteral("less than a minute")));
    }

    void aKilledImportLosesAndDoublesNothing()
    {
        // Rounds of an import from an empty base, each killed at random
        // moments and started again until it ends by itself.
        const quint32 seed = QRandomGenerator::system()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        QSet<QString> every;
        const QSet<QString> expected = picturePosts(standin, &every);
        int kills = 0;
        for (int round = 0; kills < 30; ++round) {
            QVERIFY(openGroup(profile.root(), true));
            bool finished = false;
            for (int attempt = 0; !finished; ++attempt) {
                QVERIFY2(attempt < 200, "the import never ended");
                QProcess child;
                child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                child.start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--import-child"), profile.root(), standin.baseUrl(), SET_GroupId,
                             round % 2 ? QStringLiteral("all") : QStringLiteral("new"),
                             // The blog is a few pages: kept after each,
                             // the position is written between kills too.
                             round % 4 < 2 ? QStringLiteral("every-page") : QStringLiteral("timed")});
                QVERIFY(child.waitForStarted(10000));
                QVERIFY(child.waitForReadyRead(20000));
                QVERIFY(child.readLine().startsWith("ready"));
                const bool kill = kills < 30 && attempt < 8;
                const bool ended = child.waitForFinished(kill ? int(random.bounded(250)) : 60000);
                if (!ended && kill) {
                    ::kill(pid_t(child.processId()), SIGKILL);
                    QVERIFY(child.waitForFinished(10000));
                    ++kills;
                    continue;
                }
                QVERIFY(ended);
                QCOMPARE(child.exitStatus(), QProcess::NormalExit);
                QCOMPARE(child.exitCode(), 0);
                // A pass of all posts, however often killed, ends knowing
                // every post of the blog.
                const QByteArray said = child.readAll().trimmed();
                QCOMPARE(said, round % 2 ? "ending 0 complete 1 seen " + QByteArray::number(every.size())
                                         : QByteArray("ending 0 complete 0 seen ") + said.split(' ').last());
                finished = true;
            }
            const QStringList ids = durableIds();
            QCOMPARE(ids.size(), expected.size());
            QCOMPARE(QSet<QString>(ids.begin(), ids.end()), expected);
        }
    }
};

int main(int argc, char** argv)
{
    if (argc > 1 && QByteArray(argv[1]) == "--import-child") {
        QCoreApplication app(argc, argv);
        return runChild(app.arguments().mid(1));
    }
    QCoreApplication app(argc, argv);
    TestBlogImport test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_blogimport.moc"
