// The links window following the blog on an account of API v2, against the
// stand-in on loopback: posts deleted on the blog offered in a window of
// their own and kept or deleted at the user's word; a queued post published
// under a new id followed by the look in the background, with its files and
// its fingerprint.
#include "guitest.h"
#include "linksfixture.h"
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"
#include "v2fixture.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/settings.h"
#include "gui/links/frmgoneposts.h"
#include "gui/links/frmpictureslist.h"
#include "gui/links/lstpictures.h"
#include "links/blogfollow.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "service/postsubmit.h"
#include "upload/uploadlist.h"
#include "upload/uploadrun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QListView>
#include <QPushButton>

using namespace ruvia;


class TestFollowV2 : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;
    std::shared_ptr<V2Account> account;
    QPointer<frmPicturesList> window;

    // Posts pictures in state through the upload run; their ids, oldest first.
    QStringList post(int count, int state, int first = 0)
    {
        UploadList list;
        for (int i = first; i < first + count; ++i) {
            const QString path = profile.root() + QStringLiteral("/sources/follow%1.jpg").arg(i);
            [&] { QVERIFY(test::writeFile(path, test::pictureBytes(140 + 10 * i, 100, qRgb(30 * i, 120, 90)))); }();
            PostBoxes boxes{QStringLiteral("picture %1").arg(i), {}, {}, false};
            [&] { QVERIFY(list.PasteToList(path, false, true, boxes)); }();
        }
        test::NullRunView view;
        const int before = GetLinksCount();
        CUploadRun(list, view, nullptr).Start(state, {});
        QStringList ids;
        for (const QString& item : GetLinksList().mid(before))
            ids.append(item.section(u' ', 0, 0));
        return ids;
    }

    void openWindow()
    {
        window = new frmPicturesList(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    QByteArray control(const QString& path, const QJsonObject& body)
    {
        int status = 0;
        const QByteArray reply = standin.control("POST", path, QJsonDocument(body).toJson(), &status);
        [&] { QCOMPARE(status, 200); }();
        return reply;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs()), qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
    }

    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        SET_CopyUploadedFileToBase = true;
        account = test::signInAsCurrent(standin);
        QVERIFY(account);
    }

    void cleanup()
    {
        if (window)
            window->close();
        QTRY_VERIFY(!window);
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
    }

    void gonePostKeptOrDeleted_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("keep") << false;
        QTest::newRow("delete") << true;
    }

    void gonePostKeptOrDeleted()
    {
        QFETCH(bool, remove);
        test::ScriptedPrompter prompter;
        const QStringList ids = post(3, StatePublishNow);
        QCOMPARE(ids.size(), 3);
        const QString gone = ids.at(1);
        const QString thumbnail = GetThumbnailFileName(gone);
        const QString picture = GetPictureFileName(gone);
        QVERIFY(QFileInfo::exists(thumbnail));
        QVERIFY(QFileInfo::exists(picture));
        control(QStringLiteral("/_standin/posts/delete"), {{QStringLiteral("ids"), QJsonArray{gone}}});
        openWindow();

        QStringList shown;
        QString caption;
        test::onNextModal([&](QWidget* modal) {
            auto* list = test::child<QListView>(modal, "lstGonePosts");
            for (int row = 0; list && row < list->model()->rowCount(); ++row)
                shown.append(list->model()->index(row, 0).data().toString());
            caption = test::child<QLabel>(modal, "lblGoneCount")->text();
            if (remove)
                prompter.queue(IDOK);
            test::child<QPushButton>(modal, remove ? "cmdDeleteGone" : "cmdKeepGone")->click();
        });
        // The blog showed the other two: only the deleted one is read, and
        // only it is offered.
        standin.clearRequests();
        prompter.clear();
        const int deleted = window->OfferGonePosts({ids.at(0), ids.at(2)});
        QCOMPARE(standin.requests(QStringLiteral("post")).size(), 1);
        QCOMPARE(caption, QStringLiteral("1 post of this base is no longer on the blog"));
        QCOMPARE(shown, QStringList{gone + QStringLiteral(" :: follow1.jpg")});
        QCOMPARE(deleted, remove ? 1 : 0);
        QCOMPARE(bool(FindLink(gone)), !remove);
        QCOMPARE(QFileInfo::exists(thumbnail), !remove);
        QCOMPARE(QFileInfo::exists(picture), !remove);
        QCOMPARE(window->list()->count(), remove ? 2 : 3);
        if (remove)
            QVERIFY(prompter.last().text.contains(QStringLiteral("Delete post ") + gone));
        else
            QVERIFY(prompter.messages().isEmpty());
        // What the next session finds.
        xhXMLDocument durable;
        QVERIFY(test::LoadDurableBase(durable));
        QCOMPARE(bool(FindLink(gone)), !remove);
        QVERIFY(FindLink(ids.at(0)) && FindLink(ids.at(2)));
    }

    // A picture posted to the queue, published on the blog under a new id:
    // the look in the background finds it and the base follows it, with
    // its thumbnail, its picture and its fingerprint, under the new id.
    void queuedPostFollowedWhenPublished()
    {
        test::ScriptedPrompter prompter;
        const QStringList queued = post(1, StateQueue);
        QCOMPARE(queued.size(), 1);
        const QString oldId = queued.first();
        QVERIFY(IsLinkIdMayChange(oldId));
        const QByteArray thumbnail = [&] { QByteArray b; FileObject::readBytes(GetThumbnailFileName(oldId), b); return b; }();
        QVERIFY(!thumbnail.isEmpty());
        QVERIFY(QFileInfo::exists(GetPictureFileName(oldId)));
        GroupFingerprints().save();
        const PictureFingerprint fingerprint = GroupFingerprints().value(oldId);
        QVERIFY(!fingerprint.isEmpty());
        post(2, StatePublishNow, 1);

        const QJsonObject reply = QJsonDocument::fromJson(
            control(QStringLiteral("/_standin/queue/publish"), {})).object();
        const QJsonArray published = reply.value(QStringLiteral("published")).toArray();
        QCOMPARE(published.size(), 1);
        const QString newId = published.first().toObject().value(QStringLiteral("id")).toString();
        QCOMPARE(published.first().toObject().value(QStringLiteral("genesisId")).toString(), oldId);

        prompter.clear();
        openWindow();
        // The list is there at once, before any look at the blog.
        QCOMPARE(window->list()->count(), 3);
        standin.clearRequests();
        QCOMPARE(window->RunFollowCheckIfDue(), 1);
        // One page showed it; and a second look the same day reads nothing.
        QCOMPARE(standin.requests(QStringLiteral("posts")).size(), 1);
        QCOMPARE(window->RunFollowCheckIfDue(), 0);
        QCOMPARE(standin.requests(QStringLiteral("posts")).size(), 1);

        QVERIFY(!FindLink(oldId));
        QVERIFY(FindLink(newId));
        QVERIFY(!IsLinkIdMayChange(newId));
        QVERIFY(GetPostURL(newId).contains(newId));
        QByteArray moved;
        QVERIFY(FileObject::readBytes(GetThumbnailFileName(newId), moved));
        QCOMPARE(moved, thumbnail);
        QVERIFY(QFileInfo::exists(GetPictureFileName(newId)));
        QVERIFY(!QFileInfo::exists(tsBuildFileName(SET_DataPath, oldId) + QStringLiteral(".250.JPG")));
        QCOMPARE(GroupFingerprints().value(newId), fingerprint);
        QVERIFY(!GroupFingerprints().contains(oldId));
        // The list shows it in its place, under the new id.
        QVERIFY(window->list()->itemText(0).startsWith(newId + u' '));
        // Asked nothing: the look is the window's own business.
        QVERIFY(prompter.messages().isEmpty());
    }
};

QTEST_MAIN(TestFollowV2)
#include "test_follow_v2.moc"
