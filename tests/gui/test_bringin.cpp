// The links window's Base -> Bring in ... posts from the blog, on the real
// window: off with a reason on a version 1 account; on an account of API v2
// against the stand-in, the posts come into the list as pages land, and the
// offer to download their thumbnails fetches them.
#include "../service/servicefixture.h"
#include "../service/v2fixture.h"
#include "guitest.h"
#include "linksfixture.h"
#include "scriptedprompter.h"
#include "testenv.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "gui/links/frmpictureslist.h"
#include "gui/links/lstpictures.h"

#include <QAction>
#include <QFile>
#include <QMenu>

using namespace ruvia;

// Drives the Base menu's two bring-in entries on a real frmPicturesList, first without signing in
// and then signed in against standin.
class TestBringIn : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Started once for the class. offOnAVersion1Account never signs in to it, while
    // postsComeInAndTheirThumbnailsFollow does.
    test::StandIn standin;
    // Held as a QPointer, so cleanup can wait for the closed window to be deleted; the pointer
    // turns null then.
    QPointer<frmPicturesList> window;

    QAction* item(int index) const
    {
        // The entries are found by object name, "mnuBase" plus the index, so the tests depend on
        // those names staying as they are.
        return window->findChild<QAction*>(QStringLiteral("mnuBase%1").arg(index));
    }
    void openWindow()
    {
        window = new frmPicturesList(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

  private Q_SLOTS:
    void initTestCase()
    {
        // If the start fails, QVERIFY2 prints standin's error output.
        QVERIFY2(standin.start(test::v2StandInArgs({QStringLiteral("--blog-posts"), QStringLiteral("mainblog:30")})),
                 qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
    }
    void init()
    {
        ResetSettingsToDefaults();
        SET_Timeout = 20000;
        QVERIFY(test::OpenFreshGroup(QStringLiteral("mainblog.tumblr.com")));
    }
    void cleanup()
    {
        if (window)
            window->close();
        // Closing may only schedule the deletion; QTRY_VERIFY keeps processing events until the
        // QPointer clears.
        QTRY_VERIFY(!window);
        // The account and group id are cleared, so the next test starts unsigned, as
        // offOnAVersion1Account needs.
        SetCurrentAccount(nullptr);
        SET_GroupId.clear();
        test::CloseGroup();
    }

    void offOnAVersion1Account()
    {
        openWindow();
        for (int index : {7, 8}) {
            QVERIFY(item(index));
            QVERIFY(!item(index)->isEnabled());
            // Both entries stay in the Base menu but are disabled, with a tooltip giving the
            // reason.
            QVERIFY(item(index)->toolTip().contains(QStringLiteral("cannot list a blog's posts")));
            QVERIFY(test::child<QMenu>(window, "mnuBase")->actions().contains(item(index)));
        }
        QCOMPARE(item(7)->text(), QStringLiteral("Bring in new posts from the blog"));
        QCOMPARE(item(8)->text(), QStringLiteral("Bring in all posts from the blog"));
    }

    void postsComeInAndTheirThumbnailsFollow()
    {
        QVERIFY(test::signInAsCurrent(standin));
        openWindow();
        QVERIFY(item(7)->isEnabled());
        QVERIFY(!item(7)->toolTip().contains(QStringLiteral("cannot list")));
        test::HookedPrompter prompter;
        // The single queued Yes answers the thumbnail offer; the test then expects exactly one
        // prompt.
        prompter.queue(IDYES);
        // The list grows while the run is still going.
        int rowsWhileBusy = 0;
        auto* list = window->findChild<PicturesListView*>(QStringLiteral("lstPictures"));
        QVERIFY(list);
        // The count is taken when the offer appears, so all 24 rows must be listed before the
        // thumbnails are fetched.
        prompter.onAsk = [&] { rowsWhileBusy = list->count(); };
        QTimer watch;
        int grewWhileBusy = 0;
        // The 1 ms timer fires only if events are processed during trigger(). A grewWhileBusy
        // above 0 therefore shows that rows arrived while InProgress was still true.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (window->InProgress() && list->count() > 0)
                grewWhileBusy = list->count();
        });
        watch.start(1);
        item(7)->trigger();
        watch.stop();
        QVERIFY(!window->InProgress());
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY2(prompter.texts().first().contains(QStringLiteral("Download the thumbnails of the 24 new posts now?")),
                 qPrintable(prompter.texts().first()));
        QCOMPARE(rowsWhileBusy, 24);
        QVERIFY(grewWhileBusy > 0);
        QCOMPARE(list->count(), 24);
        for (int row = 0; row < list->count(); ++row) {
            // The id is the row text up to the first blank; after the Yes, each id must have a
            // thumbnail file that is not empty.
            const QString id = list->itemText(row).section(u' ', 0, 0);
            QVERIFY2(QFile(GetThumbnailFileName(id)).size() > 0, qPrintable(id));
        }
    }
};

QTEST_MAIN(TestBringIn)
#include "test_bringin.moc"
