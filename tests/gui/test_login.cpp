#include "guitest.h"
#include "lockholder.h"
#include "scriptedprompter.h"
#include "standin.h"
#include "testenv.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/password.h"
#include "gui/frmgroupselector.h"
#include "gui/links/frmpictureslist.h"
#include "gui/links/lstpictures.h"
#include "platform/fileio.h"
#include "platform/paths.h"
#include "platform/proxysettings.h"
#include "platform/inifile.h"
#include "platform/settingsstore.h"
#include "support/statistics.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using namespace ruvia;
using ruvia::test::child;
using ruvia::test::onNextModal;

namespace {
const QString kDemoMain = QStringLiteral("Demo Blog | demoblog.tumblr.com");
const QString kDemoSide = QStringLiteral("Demo Side Blog | demoside.tumblr.com");
// The start of the message shown when authentication fails; tests use startsWith, so any detail
// appended after it does not matter.
const QString kCantAuthenticate = QStringLiteral("Can't authenicate on Tumblr.");

// Null when no links window is shown, which lets cleanup close a leftover one and lets failure
// tests assert that Proceed opened nothing.
frmPicturesList* openLinksWindow() { return test::visibleWindow<frmPicturesList>(); }
} // namespace

class TestLogin : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Started once in initTestCase; per-test behaviour is changed only through faults, which init
    // clears.
    test::StandIn standin;

    // Writes the four values the window reads when it is constructed, all under the store's empty
    // section name. The password goes through EncodePassword, and groups are joined with CRLF, so
    // {kDemoMain, kDemoSide} is stored as one two-line text. Passing empty values, as init does,
    // blanks a previous test's state.
    void storeState(const QString& email, const QString& password, const QStringList& groups,
                    const QString& last)
    {
        SettingsStore::writeText(QString(), QStringLiteral("E-Mail"), email);
        SettingsStore::writeText(QString(), QStringLiteral("Password"), EncodePassword(password));
        SettingsStore::writeText(QString(), QStringLiteral("Groups"), groups.join(QStringLiteral("\r\n")));
        SettingsStore::writeText(QString(), QStringLiteral("Last Group"), last);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(standin.start({QStringLiteral("--demo")}), qPrintable(standin.errorOutput()));
        ProxySettings proxy;
        proxy.enabled = true;
        proxy.host = test::StandIn::host();
        proxy.port = standin.port();
        QVERIFY(proxy.Save());
    }

    // Faults such as the slow authenticate reply would otherwise carry into the next test.
    void init()
    {
        standin.clearFaults();
        storeState(QString(), QString(), {}, QString());
    }

    // Releasing the lock here keeps one test's open group from making a later Proceed fail because
    // of the lock.
    void cleanup()
    {
        if (frmPicturesList* links = openLinksWindow())
            links->close();
        ReleaseGroupLock();
    }

    // Get needs both e-mail and password, and Proceed also needs group text. Uploads check stays
    // off because init left no remembered groups, while Statistics is available whenever the
    // window is idle.
    void enablingRules()
    {
        frmGroupSelector w;
        w.show();
        auto* get = child<QPushButton>(&w, "cmdGetGroups");
        auto* proceed = child<QPushButton>(&w, "cmdPostsList");
        auto* uploads = child<QPushButton>(&w, "cmdUploadsCheck");
        auto* stats = child<QPushButton>(&w, "cmdTotalStatistics");
        QCOMPARE(child<QPushButton>(&w, "cmdCancel")->text(), QStringLiteral("Exit"));
        QVERIFY(!get->isEnabled() && !proceed->isEnabled());
        QVERIFY(!uploads->isEnabled());
        QVERIFY(stats->isEnabled());
        child<QLineEdit>(&w, "txtEMail")->setText(QStringLiteral("demo@example.com"));
        QVERIFY(!get->isEnabled());
        child<QLineEdit>(&w, "txtPassword")->setText(QStringLiteral("demo"));
        QVERIFY(get->isEnabled());
        QVERIFY(!proceed->isEnabled());
        // Typed text in the "title | host" form is enough to enable Proceed, even though the list
        // has no items.
        child<QComboBox>(&w, "cboGroup")->setEditText(QStringLiteral("x | x.tumblr.com"));
        QVERIFY(proceed->isEnabled());
        child<QLineEdit>(&w, "txtPassword")->clear();
        QVERIFY(!get->isEnabled() && !proceed->isEnabled());
    }

    // Of the three stored groups, the blank "  " entry is dropped, leaving two items. A last group
    // that is not in the list falls back to index 0. The non-ASCII password round-trips through
    // encoding and decoding, and remembered groups enable the uploads check.
    void rememberedStateAndStaleLastGroup()
    {
        storeState(QStringLiteral("demo@example.com"), QStringLiteral("pässword"),
                   {kDemoMain, QStringLiteral("  "), kDemoSide}, QStringLiteral("Gone | gone.tumblr.com"));
        {
            // Scoped so that this window is gone before the store is read back; the values checked
            // after the block are the ones it left behind.
            frmGroupSelector w;
            auto* groups = child<QComboBox>(&w, "cboGroup");
            QCOMPARE(groups->count(), 2);
            QCOMPARE(groups->currentIndex(), 0);
            QCOMPARE(child<QLineEdit>(&w, "txtPassword")->text(), QStringLiteral("pässword"));
            QVERIFY(child<QPushButton>(&w, "cmdUploadsCheck")->isEnabled());
            // Choosing the side blog before show and close is what makes Last Group read back as
            // kDemoSide.
            groups->setCurrentIndex(1);
            w.show();
            w.close();
        }
        QCOMPARE(SettingsStore::readText(QString(), QStringLiteral("Last Group")), kDemoSide);
        QCOMPARE(DecodePassword(SettingsStore::readText(QString(), QStringLiteral("Password"))),
                 QStringLiteral("pässword"));
        // The blank entry is not written back, so only the two names remain, joined by CRLF.
        QCOMPARE(SettingsStore::readText(QString(), QStringLiteral("Groups")),
                 kDemoMain + QStringLiteral("\r\n") + kDemoSide);
        // Matched without regard to case, as a combo box looks it up.
        SettingsStore::writeText(QString(), QStringLiteral("Last Group"), kDemoSide.toUpper());
        frmGroupSelector again;
        QCOMPARE(child<QComboBox>(&again, "cboGroup")->currentIndex(), 1);
    }

    void getFillsTheGroupBox()
    {
        test::ScriptedPrompter prompter;
        storeState(QStringLiteral("demo@example.com"), QStringLiteral("demo"), {}, QString());
        frmGroupSelector w;
        w.show();
        child<QPushButton>(&w, "cmdGetGroups")->click();
        auto* groups = child<QComboBox>(&w, "cboGroup");
        QCOMPARE(groups->count(), 2);
        QCOMPARE(groups->itemText(0), kDemoMain);
        QCOMPARE(groups->itemText(1), kDemoSide);
        QCOMPARE(groups->currentIndex(), 0);
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(!w.InProgress());
        // Focus may land on the combo's own editor rather than on the combo, so being an ancestor
        // of the focus widget also counts.
        QCOMPARE(QApplication::focusWidget() == groups || groups->isAncestorOf(QApplication::focusWidget()), true);
    }

    // The slow fault sends the authenticate reply in 32-byte chunks, each delayed by 150 ms, so
    // the request is still running when the timer fires at 400 ms. The timer runs inside the
    // click's wait, records the busy state (Cancel caption, e-mail and Statistics disabled), and
    // presses Escape.
    void escapeDuringGetStopsItAndNextGetRuns()
    {
        test::ScriptedPrompter prompter;
        storeState(QStringLiteral("demo@example.com"), QStringLiteral("demo"), {}, QString());
        QVERIFY(standin.addFault(QJsonObject{{QStringLiteral("endpoint"), QStringLiteral("authenticate")},
                                             {QStringLiteral("kind"), QStringLiteral("slow")},
                                             {QStringLiteral("chunkBytes"), 32},
                                             {QStringLiteral("chunkDelayMs"), 150}}));
        frmGroupSelector w;
        w.show();
        // The Escape sent by the timer must reach a window that is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        bool busySeen = false;
        QTimer::singleShot(400, &w, [&] {
            busySeen = w.InProgress() &&
                       child<QPushButton>(&w, "cmdCancel")->text() == QStringLiteral("Cancel") &&
                       !child<QLineEdit>(&w, "txtEMail")->isEnabled() &&
                       !child<QPushButton>(&w, "cmdTotalStatistics")->isEnabled();
            QTest::keyClick(&w, Qt::Key_Escape);
        });
        QElapsedTimer clock;
        clock.start();
        child<QPushButton>(&w, "cmdGetGroups")->click();
        QVERIFY(busySeen);
        // Well under the time the dribbled reply would otherwise take, so the Get was stopped
        // rather than finished.
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY(w.isVisible());
        QVERIFY(!w.InProgress());
        QCOMPARE(child<QComboBox>(&w, "cboGroup")->count(), 0);
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(kCantAuthenticate));

        // A second Get completes with both blogs and adds no message, so the stopped request
        // leaves nothing behind.
        child<QPushButton>(&w, "cmdGetGroups")->click();
        QCOMPARE(child<QComboBox>(&w, "cboGroup")->count(), 2);
        QCOMPARE(prompter.messages().size(), 1);
    }

    // Last Group is the side blog, so Proceed opens it. The login window hides, the group's
    // Links.XML exists, the lock is held, and the group's Settings.INI records the account kind.
    // On close, the login window returns and the lock is released. The in-memory link, the
    // selected row and the sent-byte count must then all be on disk.
    void proceedOpensTheGroupAndClosingReturns()
    {
        test::ScriptedPrompter prompter;
        storeState(QStringLiteral("demo@example.com"), QStringLiteral("demo"), {kDemoMain, kDemoSide}, kDemoSide);
        frmGroupSelector w;
        w.show();
        child<QPushButton>(&w, "cmdPostsList")->click();
        QVERIFY(prompter.messages().isEmpty());
        frmPicturesList* links = openLinksWindow();
        QVERIFY(links);
        QCOMPARE(links->windowTitle(), QStringLiteral("Ruvia :: Links :: demoside.tumblr.com"));
        QVERIFY(!w.isVisible());
        QCOMPARE(SET_GroupName, QStringLiteral("demoside.tumblr.com"));
        QCOMPARE(SET_EMail, QStringLiteral("demo@example.com"));
        QVERIFY(QFile::exists(GetGroupDataPath(kDemoSide) + QStringLiteral("/Links.XML")));
        QVERIFY(IsGroupLockHeld());
        // The group knows which kind of account opened it.
        QCOMPARE(tsReadStringFromINI(QStringLiteral("Service"), QStringLiteral("Account Kind"), {},
                                     GetGroupDataPath(kDemoSide) + QStringLiteral("/Settings.INI")),
                 QStringLiteral("API v1"));
        links->Statistics()->AddSentBytes(10);
        // Added in memory only: the close must write it.
        AddLink(QStringLiteral("4242"), QStringLiteral("kept.jpg"), QStringLiteral("me"));
        // Refilling and selecting row 0 gives the close a selection to save as Last Selected
        // Index.
        links->FillList();
        links->list()->setCurrentIndex(0);
        links->close();
        QVERIFY(w.isVisible());
        QVERIFY(!IsGroupLockHeld());
        QString saved;
        QVERIFY(FileObject::readText(GetGroupDataPath(kDemoSide) + QStringLiteral("/Links.XML"), saved));
        QVERIFY(saved.contains(QStringLiteral("PostID=\"4242\"")));
        QCOMPARE(tsReadLongFromINI(QStringLiteral("Post List"), QStringLiteral("Last Selected Index"), -1,
                                   GetGroupDataPath(kDemoSide) + QStringLiteral("/Settings.INI")),
                 0);
        // Focus returns to the group box through the event loop after the close, so this check
        // retries rather than checking once.
        QTRY_VERIFY(child<QComboBox>(&w, "cboGroup")->hasFocus() ||
                    child<QComboBox>(&w, "cboGroup")->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(tsReadLongFromINI(QStringLiteral("Statistics"), QStringLiteral("Total sent bytes"), 0,
                                   GetGroupDataPath(kDemoSide) + QStringLiteral("/Settings.INI")),
                 10);
    }

    // Both cases use the one remembered group. Each must end with exactly one message, the login
    // window still shown and no links window.
    void proceedFailures()
    {
        storeState(QStringLiteral("demo@example.com"), QStringLiteral("demo"), {kDemoMain}, kDemoMain);
        frmGroupSelector w;
        w.show();
        {
            // The lock held by another running program.
            test::ScriptedPrompter prompter;
            // Another process holds the lock named after the host in the program data folder, so
            // Proceed must refuse with a message. The holder lives only inside this block, before
            // the folder case.
            test::LockHolder other;
            QVERIFY(other.start(GroupLockName(QStringLiteral("demoblog.tumblr.com")), GetProgramDataPath()));
            child<QPushButton>(&w, "cmdPostsList")->click();
            QCOMPARE(prompter.messages().size(), 1);
            QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't open this group because")));
            QVERIFY(w.isVisible());
            QVERIFY(!openLinksWindow());
        }
        {
            // A file where the data folder should be.
            test::ScriptedPrompter prompter;
            // A plain file put where the group's folder belongs makes creating the folder fail.
            QDir(GetGroupDataPath(kDemoMain)).removeRecursively();
            QFile blocker(GetGroupDataPath(kDemoMain));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            blocker.close();
            child<QPushButton>(&w, "cmdPostsList")->click();
            // Removed right after the click, so the file does not outlast this test even if the
            // next checks fail.
            QFile::remove(GetGroupDataPath(kDemoMain));
            QCOMPARE(prompter.texts(), QStringList{GetGroupDataPath(kDemoMain) +
                                                   QStringLiteral("\r\n\r\nCan't create or open data folder.")});
            QVERIFY(w.isVisible());
            QVERIFY(!openLinksWindow());
        }
    }

    // Only the side blog has an Uploads.XML, holding two items. The uploads check therefore lists
    // one row with count "2", and choosing it opens that group, although Last Group is the main
    // blog.
    void choosingInActiveUploadsOpensTheGroup()
    {
        test::ScriptedPrompter prompter;
        storeState(QStringLiteral("demo@example.com"), QStringLiteral("demo"), {kDemoMain, kDemoSide}, kDemoMain);
        QDir().mkpath(GetGroupDataPath(kDemoSide));
        QVERIFY(FileObject::writeText(GetGroupDataPath(kDemoSide) + QStringLiteral("/Uploads.XML"),
                                      QStringLiteral("<Uploads><UploadItem/><UploadItem/></Uploads>")));
        frmGroupSelector w;
        w.show();
        // The dialog is modal and F6 does not return while it is open, so the handler is
        // registered before the key and runs when the dialog appears.
        onNextModal([](QWidget* modal) {
            QCOMPARE(modal->objectName(), QStringLiteral("frmUploadsCheck"));
            auto* list = child<QTreeWidget>(modal, "lvUploads");
            QCOMPARE(list->topLevelItemCount(), 1);
            QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("2"));
            list->setCurrentItem(list->topLevelItem(0));
            QTest::keyClick(list, Qt::Key_Return);
        });
        QTest::keyClick(&w, Qt::Key_F6);
        QVERIFY(openLinksWindow());
        QCOMPARE(SET_GroupName, QStringLiteral("demoside.tumblr.com"));
        // Opening from the uploads check also moves the login window's group selection to the
        // chosen blog.
        QCOMPARE(child<QComboBox>(&w, "cboGroup")->currentText(), kDemoSide);
        QVERIFY(!w.isVisible());
    }
};

// A non-negative code from runLockHolder ends the process before any QApplication exists; only a
// negative one goes on to run the tests.
int main(int argc, char** argv)
{
    if (const int rc = test::runLockHolder(argc, argv); rc >= 0)
        return rc;
    QApplication app(argc, argv);
    TestLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_login.moc"
