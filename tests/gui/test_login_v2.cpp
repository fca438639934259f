// The login window with the browser sign-in, against the stand-in's API v2
// on loopback: choose the kind, sign in, Get, Proceed, post from the upload
// window and find the posts in the links window; sign out; no browser.
#include "guitest.h"
#include "scriptedfiledialogs.h"
#include "scriptedprompter.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"
#include "v2fixture.h"

#include "core/group.h"
#include "gui/frmgroupselector.h"
#include "gui/links/frmpictureslist.h"
#include "gui/links/lstpictures.h"
#include "gui/upload/frmuploader.h"
#include "platform/settingsstore.h"
#include "service/account.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include <memory>

using namespace ruvia;
using test::child;

namespace {

// Null when no links window is visible, which lets cleanup skip the close.
frmPicturesList* openLinksWindow() { return test::visibleWindow<frmPicturesList>(); }

} // namespace

class TestLoginV2 : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    test::StandIn standin;
    ServiceConfig config;

private Q_SLOTS:
    // The secret file is chosen before the client secret is saved, so the secret lands in this
    // profile's file under the configured client id.
    void initTestCase()
    {
        QVERIFY2(standin.start(test::v2StandInArgs()), qPrintable(standin.errorOutput()));
        test::useSecretFile(profile.configHome());
        config = test::v2Config(standin);
        QVERIFY(config.Save());
        QVERIFY(V2Account::SaveClientSecret(config.clientId, test::kV2Secret));
    }

    // Signing out after every test means each one starts unsigned. The first test relies on this
    // when it expects Sign In shown and Get disabled.
    void cleanup()
    {
        if (frmPicturesList* links = openLinksWindow())
            links->close();
        V2Account(config).SignOut();
    }

    // Index 0 is the browser kind: e-mail and password are hidden, and Get and Sign Out stay off
    // until a sign-in exists. Index 1 swaps these controls, and the choice is remembered by the
    // next window.
    void aNewProfileSignsInWithTheBrowser()
    {
        frmGroupSelector w;
        w.show();
        QCOMPARE(child<QComboBox>(&w, "cboAccountKind")->currentText(),
                 QStringLiteral("Tumblr (sign in with the browser)"));
        QVERIFY(!child<QLineEdit>(&w, "txtEMail")->isVisible());
        QVERIFY(!child<QLineEdit>(&w, "txtPassword")->isVisible());
        QVERIFY(child<QPushButton>(&w, "cmdSignIn")->isVisible());
        // Not signed in: nothing to get, nowhere to proceed.
        QVERIFY(!child<QPushButton>(&w, "cmdGetGroups")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "cmdSignOut")->isEnabled());
        // The other kind, remembered.
        child<QComboBox>(&w, "cboAccountKind")->setCurrentIndex(1);
        QVERIFY(child<QLineEdit>(&w, "txtEMail")->isVisible());
        QVERIFY(!child<QPushButton>(&w, "cmdSignIn")->isVisible());
        w.close();
        frmGroupSelector again;
        QCOMPARE(child<QComboBox>(&again, "cboAccountKind")->currentIndex(), 1);
        // Set back to the browser kind and closed, so the remembered kind does not change the
        // tests that follow.
        child<QComboBox>(&again, "cboAccountKind")->setCurrentIndex(0);
        again.close();
    }

    // Two pictures of different shapes are written into the profile. The browser shell completes
    // the sign-in, which fills the account name and lists the blogs at once. Proceed then opens
    // the links window with a v2 account, a group id beginning with "t:", and the account name in
    // SET_EMail.
    void signInGetProceedAndPost()
    {
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        test::BrowserShell browser;
        const QString pictures = profile.root() + QStringLiteral("/Pictures");
        QVERIFY(test::writeFile(pictures + QStringLiteral("/one.jpg"), test::pictureBytes(640, 480, qRgb(30, 120, 220))));
        QVERIFY(test::writeFile(pictures + QStringLiteral("/two.jpg"), test::pictureBytes(480, 640, qRgb(220, 120, 30))));

        auto login = std::make_unique<frmGroupSelector>();
        login->show();
        child<QPushButton>(login.get(), "cmdSignIn")->click();
        QCOMPARE(child<QLineEdit>(login.get(), "txtAccountName")->text(), QStringLiteral("mainblog"));
        // Signing in lists the blogs at once.
        QCOMPARE(login->groupBox()->currentText(), QStringLiteral("Main Blog | mainblog.tumblr.com"));
        QVERIFY(child<QPushButton>(login.get(), "cmdSignOut")->isEnabled());
        child<QPushButton>(login.get(), "cmdPostsList")->click();
        frmPicturesList* links = openLinksWindow();
        QVERIFY(links);
        QCOMPARE(CurrentAccount().Kind(), AccountKind::V2);
        QVERIFY(SET_GroupId.startsWith(QStringLiteral("t:")));
        QCOMPARE(SET_EMail, QStringLiteral("mainblog"));

        // The uploader is modal, so its steps run in this handler. Each picture is queued in the
        // scripted file dialogs before Insert, so Insert's file dialog returns it. Each caption is
        // set before its Insert, so every task keeps its own caption. After Upload the task list
        // must be empty.
        test::onNextModal([&](QWidget* modal) {
            auto* w = qobject_cast<frmUploader*>(modal);
            QVERIFY(w);
            auto* tasks = child<QTreeView>(w, "lvTasks");
            child<QPlainTextEdit>(w, "txtCaption")->setPlainText(QStringLiteral("First"));
            dialogs.queue(pictures + QStringLiteral("/one.jpg"));
            QTest::keyClick(tasks, Qt::Key_Insert);
            child<QPlainTextEdit>(w, "txtCaption")->setPlainText(QStringLiteral("Second"));
            dialogs.queue(pictures + QStringLiteral("/two.jpg"));
            QTest::keyClick(tasks, Qt::Key_Insert);
            child<QPushButton>(w, "cmdUpload")->click();
            QCOMPARE(w->List().count(), 0);
            QTest::keyClick(w, Qt::Key_Escape);
        });
        // The window must be active for the F6 key to reach its list.
        links->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(links));
        QTest::keyClick(links->list(), Qt::Key_F6);
        // Exactly one message, the success text, so neither post failed.
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});

        QCOMPARE(links->list()->count(), 2);
        // Clearing first leaves row 1, the second post, as the only selection, so the slots
        // describe that post.
        links->list()->selectionModel()->clearSelection();
        links->list()->setCurrentIndex(1);
        links->list()->selectRange(1, 1, true);
        // The slots fill from the post as it was read back.
        const QString id = standin.posts().last().toObject().value(QStringLiteral("id")).toString();
        QVERIFY(links->list()->itemText(1).startsWith(id + QStringLiteral(" :: two.jpg")));
        // The slot ends in a path taken from the caption: "Second" becomes ".../post/<id>/second".
        // It fills asynchronously, hence the retry.
        QTRY_COMPARE(child<QLineEdit>(links, "txtSlot0")->text().trimmed(),
                     QStringLiteral("https://mainblog.tumblr.com/post/%1/second").arg(id));
        links->close();
        QVERIFY(login->isVisible());
    }

    // The stored sign-in exists after Sign In and is gone after Sign Out. The account name is
    // cleared, and Get and Proceed are disabled again.
    void signOutForgetsTheSignIn()
    {
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        frmGroupSelector w;
        w.show();
        child<QPushButton>(&w, "cmdSignIn")->click();
        QVERIFY(V2Account(config).LoadStoredSignIn());
        child<QPushButton>(&w, "cmdSignOut")->click();
        QVERIFY(!V2Account(config).LoadStoredSignIn());
        QVERIFY(child<QLineEdit>(&w, "txtAccountName")->text().isEmpty());
        QVERIFY(!child<QPushButton>(&w, "cmdGetGroups")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "cmdPostsList")->isEnabled());
    }

    // With follow off, the second sign-in waits on the browser until the timer presses Cancel. The
    // browser is opened twice, no message appears, and the first sign-in remains stored, named and
    // usable.
    void cancellingASecondSignInKeepsTheFirst()
    {
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        frmGroupSelector w;
        w.show();
        child<QPushButton>(&w, "cmdSignIn")->click();
        QCOMPARE(child<QLineEdit>(&w, "txtAccountName")->text(), QStringLiteral("mainblog"));
        browser.follow = false;
        QTimer::singleShot(300, &w, [&] { child<QPushButton>(&w, "cmdCancel")->click(); });
        child<QPushButton>(&w, "cmdSignIn")->click();
        QCOMPARE(browser.opened.size(), 2);
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(child<QLineEdit>(&w, "txtAccountName")->text(), QStringLiteral("mainblog"));
        QCOMPARE(child<QLabel>(&w, "lblSignInStatus")->text(),
                 QStringLiteral("Still signed in as mainblog."));
        QVERIFY(child<QPushButton>(&w, "cmdGetGroups")->isEnabled());
        QVERIFY(child<QPushButton>(&w, "cmdSignOut")->isEnabled());
        QVERIFY(V2Account(config).LoadStoredSignIn());
    }

    // The old interface's password travels in clear: said in the window,
    // where it is chosen, and only there.
    void thePasswordLoginSaysItIsNotEncrypted()
    {
        frmGroupSelector w;
        w.show();
        // The notice is shown only while the password kind is selected.
        auto* notice = child<QLabel>(&w, "lblPlainLogin");
        QVERIFY(!notice->isVisible());
        child<QComboBox>(&w, "cboAccountKind")->setCurrentIndex(1);
        QVERIFY(notice->isVisible());
        QVERIFY2(notice->text().contains(QStringLiteral("unencrypted")), qPrintable(notice->text()));
        QVERIFY(notice->text().contains(QStringLiteral("www.tumblr.com")));
        child<QComboBox>(&w, "cboAccountKind")->setCurrentIndex(0);
        QVERIFY(!notice->isVisible());
        w.close();
    }

    // With opens off, the browser cannot be started, so the window shows the address instead. The
    // timer reads it while the window is busy (account kind disabled), then cancels.
    void withoutABrowserTheAddressIsShown()
    {
        test::ScriptedPrompter prompter;
        test::BrowserShell browser;
        browser.opens = false;
        frmGroupSelector w;
        w.show();
        QString shown;
        bool busy = false;
        QTimer::singleShot(300, &w, [&] {
            shown = child<QLineEdit>(&w, "txtSignInAddress")->isVisible()
                ? child<QLineEdit>(&w, "txtSignInAddress")->text()
                : QString();
            busy = !child<QComboBox>(&w, "cboAccountKind")->isEnabled();
            child<QPushButton>(&w, "cmdCancel")->click();
        });
        child<QPushButton>(&w, "cmdSignIn")->click();
        // The account kind combo was disabled at 300 ms, so the sign-in was still waiting when it
        // was cancelled.
        QVERIFY(busy);
        // The one-time start address, which is what the browser would have had.
        QVERIFY2(shown.startsWith(QStringLiteral("http://localhost:%1/start/")
                                      .arg(QUrl(config.redirectAddress).port())),
                 qPrintable(shown));
        // Exactly one browser attempt, made with the same address that the window shows.
        QCOMPARE(browser.opened, QStringList{shown});
        // Cancelled: no message, not signed in, the window idle again.
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(child<QLineEdit>(&w, "txtAccountName")->text().isEmpty());
        QVERIFY(child<QComboBox>(&w, "cboAccountKind")->isEnabled());
    }
};

QTEST_MAIN(TestLoginV2)
#include "test_login_v2.moc"
