// The links window's Base -> Fill in picture fingerprints, on the real
// window: the command is there, runs with the window's progress panel and
// stops on Esc.
#include "../service/servicefixture.h"
#include "../upload/fingerprintfixture.h"
#include "guitest.h"
#include "linksfixture.h"
#include "scriptedprompter.h"
#include "testenv.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "gui/links/frmpictureslist.h"
#include "platform/fileio.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>

using namespace ruvia;
using ruvia::test::child;

// Each row starts from default settings, a fresh group, three posts with thumbnails and no
// fingerprint file, with the links window shown; the only difference between rows is whether Esc
// is waiting in the queue when the menu command runs.
class TestFingerprintMenu : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    QPointer<frmPicturesList> window;
    QStringList ids;

  private Q_SLOTS:
    void init() {
        ResetSettingsToDefaults();
        QVERIFY(test::OpenFreshGroup(QStringLiteral("menu.tumblr.com")));
        // The fingerprint file is removed so that any file found after the run can only come from
        // the command under test; the Esc row depends on its absence.
        QFile::remove(SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName));
        ids = test::AddPosts(3, 700);
        // Each thumbnail is encoded from a different structuredPicture (first argument 80, 81,
        // 82), so the three posts do not share one picture.
        for (int i = 0; i < 3; ++i)
            QVERIFY(FileObject::writeBytes(
                GetThumbnailFileName(ids.at(i)),
                test::encoded(test::structuredPicture(80 + i, 250, 188), "JPG", 85)));
        QVERIFY(SaveLinksBase());
        window = new frmPicturesList(nullptr);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }
    void cleanup() {
        if (window)
            window->close();
        // The close may finish only after control returns to the event loop, so QTRY_VERIFY waits
        // until the QPointer reads null before the group is closed.
        QTRY_VERIFY(!window);
        test::CloseGroup();
    }

    void fillFromTheBaseMenu_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("to the end") << false;
        QTest::newRow("Esc") << true;
    }
    void fillFromTheBaseMenu() {
        QFETCH(bool, escape);
        auto* fill = window->findChild<QAction*>(QStringLiteral("mnuBaseFillFingerprints"));
        QVERIFY(fill);
        QCOMPARE(fill->text(), QStringLiteral("Fill in picture fingerprints"));
        QVERIFY(child<QMenu>(window, "mnuBase")->actions().contains(fill));
        test::HookedPrompter prompter;
        bool busy = false;
        // Records whether the window still reports InProgress at the moment the message is asked;
        // the later check that busy is false requires the result to be shown only after the
        // progress panel is released.
        prompter.onAsk = [&] { busy = window->InProgress(); };
        // Posting the key press instead of sending it leaves it queued, so the window gets it only
        // once the running command lets events through, which stops it after it has begun.
        if (escape)
            QCoreApplication::postEvent(
                window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        auto* progress = child<QLabel>(window, "lblProgress");
        fill->trigger();
        // trigger returns only when the run is over, so this is the last text the progress label
        // showed, e.g. the third post's id and "3 of 3" in the full row.
        const QString lastProgress = progress->text();
        QVERIFY(!busy);
        QVERIFY(!window->InProgress());
        QCOMPARE(prompter.messages().size(), 1);
        // Nothing made, nothing written.
        QByteArray bytes;
        // readBytes must succeed only in the full row: after Esc no file may exist, since init
        // removed it.
        QCOMPARE(FileObject::readBytes(
                     SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName), bytes),
                 !escape);
        QHash<QString, PictureFingerprint> records;
        // Decoding the empty buffer left by the Esc row must fail, and records must stay empty.
        QCOMPARE(FingerprintBase::decode(bytes, records), !escape);
        if (escape) {
            QVERIFY2(prompter.last().text.startsWith(
                         QStringLiteral("Picture fingerprints filled in for 0 of 3 posts.")),
                     qPrintable(prompter.last().text));
            QVERIFY(prompter.last().text.contains(QStringLiteral("Stopped before the end")));
            QCOMPARE(records.size(), 0);
        } else {
            QCOMPARE(prompter.last().text,
                     QStringLiteral("Picture fingerprints filled in for 3 of 3 posts."));
            QCOMPARE(records.size(), 3);
            QCOMPARE(lastProgress,
                     QStringLiteral("Picture fingerprint of post %1...\n3 of 3").arg(ids.at(2)));
        }
    }
};

QTEST_MAIN(TestFingerprintMenu)
#include "test_fingerprintmenu.moc"
