// Following the blog without the window: pages of published posts matched
// against the base, the light check's once a day and its page limit, add
// post by ID with an old id, and the posts gone from the blog. The account
// is a scripted one that serves BlogPost pages and answers reads.
#include "linksfixture.h"
#include "scriptedprompter.h"
#include "testenv.h"
#include "textlist.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "links/blogfollow.h"
#include "links/goneposts.h"
#include "platform/fileio.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace ruvia;

namespace {

// A blog of published posts, newest first, paged by `before` as the service
// pages them; and the posts whose reads answer 404.
class ScriptedAccount : public ServiceAccount {
  public:
    // Fixed answers for everything these tests do not follow: a V2 account that lists and checks
    // posts. The write and group calls answer false, and the link reads answer 2.
    AccountKind Kind() const override { return AccountKind::V2; }
    QString DisplayName() const override { return QStringLiteral("tester"); }
    QList<int> PostStates() const override { return {0, 1}; }
    bool SendsAltText() const override { return true; }
    bool NamedByEMail() const override { return false; }
    bool ListsShowState(int) const override { return true; }
    QString PublishDateForm() const override { return {}; }
    QString PublishDateExample() const override { return {}; }
    bool ListGroups(IHTTPRequestCallback*, QList<GroupEntry>&) override { return false; }
    bool WritePhotoPost(const QString&, const PhotoPost&, IHTTPRequestCallback*, QString&, bool*) override
    {
        return false;
    }
    int ReadPostLinks(const QString&, const QString&, IHTTPRequestCallback*, PostLinks&) override { return 2; }
    int ListNewestPosts(const QString&, const QString&, QString&, const QString&, IHTTPRequestCallback*,
                        QList<NewestPost>&) override
    {
        return 2;
    }
    bool ListsBlogPosts() const override { return lists; }
    int ListBlogPosts(const QString&, qint64 before, const QString& failureText, IHTTPRequestCallback*,
                      QList<BlogPost>& posts, ServiceLimits&, qint64* = nullptr) override
    {
        // Counts every page asked for. quietCalls counts the ones asked with an empty failure
        // text, which is how the light check is shown to ask nothing.
        ++listCalls;
        quietCalls += failureText.isEmpty();
        posts.clear();
        // Pages of at most 20, newest first. `before` 0 asks for the newest page; otherwise only
        // posts strictly older are served. With publish(70), the first page ends at timestamp
        // 1799999981, and asking before that gives places 20 to 39.
        for (const BlogPost& p : blog)
            if ((before == 0 || p.timestamp < before) && posts.size() < 20)
                posts.append(p);
        return BlogListRead;
    }
    int CheckPostExists(const QString&, const QString& postId, IHTTPRequestCallback*) override
    {
        // Kept in call order, so a test can compare the reads with the ids it passed in.
        reads.append(postId);
        // A gone post answers PostGone even if it is also listed in `unknown`.
        if (gone.contains(postId))
            return PostGone;
        return unknown.contains(postId) ? PostUnknown : PostThere;
    }

    // n published posts, one a second going back from a fixed time; the
    // newest first. genesis maps a post's place to the id it had queued.
    void publish(int n, const QHash<int, QString>& genesis = {})
    {
        blog.clear();
        for (int i = 0; i < n; ++i) {
            BlogPost p;
            // Place i gets id 9000000 - i. So place 1 becomes 8999999 and place 2 becomes 8999998,
            // the new ids the tests expect for renumbered posts.
            p.id = QString::number(9000000 - i);
            p.genesisId = genesis.value(i);
            p.timestamp = 1800000000 - i;
            p.pictureCount = 1;
            p.links = test::SampleLinks(p.id, QStringLiteral("png"));
            blog.append(p);
        }
    }

    // Set to false to show that an account unable to list blog posts is never due a follow check.
    bool lists = true;
    QList<BlogPost> blog;
    QSet<QString> gone;
    QSet<QString> unknown;
    QStringList reads;
    int listCalls = 0;
    int quietCalls = 0;
};

class Window : public BatchHost {
  public:
    PostList& posts() override { return list; }
    // Records every switch, so a run can be checked to set busy once and clear it once.
    void setBusy(bool b) override { busy.append(b); }
    bool cancelRequested() const override { return cancel; }
    void setCancelRequest(bool c) override { cancel = c; }
    void showProgress(const QString& text) override
    {
        progress.append(text);
        // Lets a test act between reads, for example to request a cancel after a given number of
        // reads.
        if (onProgress)
            onProgress(text);
    }
    void listClicked() override {}
    IHTTPRequestCallback* transferCallback() override { return nullptr; }

    test::TextList list;
    bool cancel = false;
    QList<bool> busy;
    QStringList progress;
    std::function<void(const QString&)> onProgress;
};

} // namespace

class TestBlogFollow : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::ScriptedPrompter prompter;
    std::shared_ptr<ScriptedAccount> account;

    // A base of three published posts and two queued ones (marked).
    void group()
    {
        // The base holds 100, 101 and 102 as published posts and 500 and 501 as marked queued
        // posts, five links in all.
        QVERIFY(test::OpenFreshGroup(QStringLiteral("follow.tumblr.com")));
        // Removing the group's settings and fingerprint files keeps a recorded follow check or
        // fingerprint from leaking into the next test.
        QFile::remove(SET_DataPath + QStringLiteral("/Settings.INI"));
        QFile::remove(SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName));
        test::AddPosts(3, 100);
        for (const QString& id : {QStringLiteral("500"), QStringLiteral("501")}) {
            AddLink(id, QStringLiteral("queued %1.jpg").arg(id), QStringLiteral("me"), true);
            ResolveLink(id, test::SampleLinks(id));
            // Each queued post gets a thumbnail, so the tests can see it move with a renumbered
            // post or go with a deleted one.
            QVERIFY(test::WriteThumbnailBytes(id, "thumbnail " + id.toLatin1()));
        }
        QVERIFY(SaveLinksBase());
        account = std::make_shared<ScriptedAccount>();
        SetCurrentAccount(account);
    }

  private Q_SLOTS:
    void init() { prompter.clear(); }
    void cleanup()
    {
        // The account is dropped before the group is closed, and the next test sets its own
        // account.
        SetCurrentAccount(nullptr);
        test::CloseGroup();
    }

    void pageRenumbersWhatWasPublishedFromTheBase()
    {
        group();
        // 501 went out as the second newest; a post from elsewhere names an
        // id the base never held; one names its own id.
        account->publish(5, {{1, QStringLiteral("501")}, {2, QStringLiteral("777")}, {3, QStringLiteral("9000000")}});
        // Place 3 first names 9000000, then is pointed at its own id 8999997. Only place 1 (501)
        // names a marked post in the base, so exactly one post is renumbered.
        account->blog[3].genesisId = account->blog[3].id;
        const RenumberResult r = FollowRenumberedPosts(account->blog);
        QCOMPARE(r.renumbered, 1);
        QVERIFY(r.saved);
        QVERIFY(!FindLink(QStringLiteral("501")));
        QVERIFY(FindLink(QStringLiteral("8999999")));
        QVERIFY(QFileInfo::exists(GetThumbnailFileName(QStringLiteral("8999999"))));
        QCOMPARE(MarkedPostIDs(), QStringList{QStringLiteral("500")});
        // Still five links: renumbering replaces 501 with 8999999 and adds nothing.
        QCOMPARE(GetLinksCount(), 5);
        // The same page again changes nothing.
        QCOMPARE(FollowRenumberedPosts(account->blog).renumbered, 0);
    }

    void checkIsDueOnceADay()
    {
        group();
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // No check recorded yet, so it is due at once.
        QVERIFY(FollowCheckDue(now));
        RecordFollowCheck(now);
        QVERIFY(!FollowCheckDue(now.addSecs(kFollowCheckIntervalSecs - 60)));
        QVERIFY(FollowCheckDue(now.addSecs(kFollowCheckIntervalSecs)));
        // A clock set back does not put the check off for ever.
        QVERIFY(FollowCheckDue(now.addSecs(-3600)));
        account->lists = false;
        // Two days on would be due, but it is not when the account cannot list posts.
        QVERIFY(!FollowCheckDue(now.addDays(2)));
        account->lists = true;
        RemoveLinks({QStringLiteral("500"), QStringLiteral("501")});
        // With no marked posts left there is nothing to follow, so the check is not due.
        QVERIFY(!FollowCheckDue(now.addDays(2)));
    }

    void checkReadsTwoPagesAtMostAndAsksNothing()
    {
        group();
        // 500 lies on the third page: beyond the light check.
        account->publish(70, {{5, QStringLiteral("501")}, {45, QStringLiteral("500")}});
        QCOMPARE(RunFollowCheck(nullptr).renumbered, 1);
        QCOMPARE(account->listCalls, kFollowCheckPages);
        QCOMPARE(account->quietCalls, kFollowCheckPages);
        QVERIFY(FindLink(QStringLiteral("500")));
        QVERIFY(prompter.messages().isEmpty());
    }

    void checkStopsOnceNoMarkIsLeft()
    {
        group();
        account->publish(70, {{3, QStringLiteral("501")}, {7, QStringLiteral("500")}});
        // Both marks sit on the first page. Once they are renumbered no mark is left, so the run
        // stops after one page and the second run reads none.
        QCOMPARE(RunFollowCheck(nullptr).renumbered, 2);
        QCOMPARE(account->listCalls, 1);
        QCOMPARE(RunFollowCheck(nullptr).renumbered, 0);
        QCOMPARE(account->listCalls, 1);
    }

    void addPostByOldId_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("newId");
        QTest::addColumn<int>("reads");
        // The blog maps place 1 to 501 (8999999), place 2 to 500 (8999998) and place 3 to 777
        // (8999997). The reads column counts the pages that FollowPostId asks for.
        QTest::newRow("marked, published") << "500" << int(FollowedId::Renumbered) << "8999998" << 1;
        QTest::newRow("renumbered before") << "501" << int(FollowedId::InBase) << "8999999" << 0;
        QTest::newRow("made elsewhere while queued") << "777" << int(FollowedId::Published) << "8999997" << 1;
        // A published base post is no old queued id: Unknown, without reading a page.
        QTest::newRow("published post in the base") << "100" << int(FollowedId::Unknown) << "" << 0;
        // An id found nowhere costs two page reads before the answer is Unknown.
        QTest::newRow("unknown everywhere") << "12345" << int(FollowedId::Unknown) << "" << 2;
    }

    void addPostByOldId()
    {
        QFETCH(QString, typed);
        QFETCH(int, kind);
        QFETCH(QString, newId);
        QFETCH(int, reads);
        group();
        account->publish(40, {{1, QStringLiteral("501")}, {2, QStringLiteral("500")}, {3, QStringLiteral("777")}});
        // 501 is renumbered before the lookup, so typing 501 finds 8999999 in the base without
        // reading.
        FollowRenumberedPosts({account->blog.at(1)});
        // Zeroed so that only the lookup's own pages are counted.
        account->listCalls = 0;
        const FollowedId found = FollowPostId(typed, nullptr);
        QCOMPARE(int(found.kind), kind);
        QCOMPARE(found.newId, newId);
        QCOMPARE(account->listCalls, reads);
        if (found.kind == FollowedId::Published)
            QCOMPARE(found.post.links, test::SampleLinks(newId, QStringLiteral("png")));
    }

    void markedButStillQueued()
    {
        group();
        account->publish(10);
        // No post of the 10-post blog names 500, so it is reported as not published and its link
        // stays.
        const FollowedId found = FollowPostId(QStringLiteral("500"), nullptr);
        QCOMPARE(found.kind, FollowedId::NotPublished);
        QVERIFY(FindLink(QStringLiteral("500")));
    }

    void gonePostsAreThoseTheServiceNoLongerKnows()
    {
        group();
        // The blog showed 100 and 102; 101 was deleted, 500 is still queued
        // (its read answers), 501's read failed.
        const QStringList unseen = UnseenPostIDs({QStringLiteral("100"), QStringLiteral("102")});
        QCOMPARE(unseen, QStringList({QStringLiteral("101"), QStringLiteral("500"), QStringLiteral("501")}));
        account->gone = {QStringLiteral("101")};
        account->unknown = {QStringLiteral("501")};
        Window window;
        bool stopped = true;
        // Only a PostGone answer counts. 500 answered and 501's read failed, so neither is listed.
        QCOMPARE(FindGonePosts(unseen, window, &stopped), QStringList{QStringLiteral("101")});
        QVERIFY(!stopped);
        QCOMPARE(account->reads, unseen);
        QCOMPARE(window.busy, QList<bool>({true, false}));
        // One progress line for each of the three reads.
        QCOMPARE(window.progress.size(), 3);
        // Finding gone posts leaves the base as it is.
        QCOMPARE(GetLinksCount(), 5);
        QCOMPARE(GonePostsCaption(1), QStringLiteral("1 post of this base is no longer on the blog"));
        QCOMPARE(GonePostsCaption(3), QStringLiteral("3 posts of this base are no longer on the blog"));
    }

    void escStopsTheReads()
    {
        group();
        account->gone = {QStringLiteral("101"), QStringLiteral("102"), QStringLiteral("500")};
        Window window;
        // The cancel is set once two reads have been made, so the third id (500) is never read
        // although it would answer gone.
        window.onProgress = [&](const QString&) { window.cancel = account->reads.size() == 2; };
        bool stopped = false;
        const QStringList found = FindGonePosts(UnseenPostIDs({QStringLiteral("100")}), window, &stopped);
        QVERIFY(stopped);
        QCOMPARE(found, QStringList({QStringLiteral("101"), QStringLiteral("102")}));
    }

    void deleteTakesPostsFilesAndFingerprints()
    {
        group();
        const QString id = QStringLiteral("500");
        const QString thumbnail = GetThumbnailFileName(id);
        // A fingerprint is recorded first, so the test can see the delete remove it.
        RecordPostFingerprint(id, FingerprintOfFile(thumbnail));
        QVERIFY(GroupFingerprints().contains(id));
        // 101 is a published post without a thumbnail; both ids count as deleted.
        QCOMPARE(DeletePostsFromBase({id, QStringLiteral("101")}), 2);
        QVERIFY(!QFileInfo::exists(thumbnail));
        QVERIFY(!GroupFingerprints().contains(id));
        QVERIFY(QFileInfo::exists(GetThumbnailFileName(QStringLiteral("501"))));
        xhXMLDocument durable;
        // The saved base must still load after the delete, and the counts below reflect that
        // state.
        QVERIFY(test::LoadDurableBase(durable));
        QCOMPARE(GetLinksCount(), 3);
        QVERIFY(!FindLink(id));
        QVERIFY(FindLink(QStringLiteral("501")));
    }
};

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestBlogFollow)
#include "test_blogfollow.moc"
