// Labels that must be read whole, offscreen at the size the window opens
// with: each label's size hint fits in its geometry and no label lies on a
// button. CTest runs this at the default scale and at 150 %
// (QT_SCALE_FACTOR=1.5), where rounding differs.
#include "guitest.h"
#include "testenv.h"
#include "uploadfixture.h"
#include "v2fixture.h"

#include "core/settings.h"
#include "gui/frmgroupselector.h"
#include "gui/frmsettings.h"
#include "gui/upload/frmuploader.h"
#include "service/v1account.h"
#include "service/v2account.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

using namespace ruvia;
using test::child;

namespace {

// Maps the widget's top-left corner into its window's coordinates, so that widgets under different
// parents can be compared; e.g. a label at (10, 5) inside a box at (20, 40) gives (30, 45).
QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Every label under root that shows text: whole, and clear of the buttons.
void expectLabelsFit(QWidget* root)
{
    // Buttons are gathered from the whole window, not just from root, so a label on a page is also
    // checked against buttons outside that page.
    QWidget* window = root->window();
    // Whatever a window lays out again once it is shown has happened.
    QTest::qWait(50);
    QApplication::processEvents();
    int checked = 0;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // isVisibleTo(window) also skips labels hidden by a hidden ancestor, and labels with no
        // text have nothing to cut off.
        if (!label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        ++checked;
        const QString what = label->objectName() + QStringLiteral(" \"") + label->text()
            + QStringLiteral("\" at ") + QString::number(label->width()) + u'x'
            + QString::number(label->height());
        // A word-wrapped label can only grow downward, so only the height it needs at its current
        // width is compared; e.g. text needing three lines fails in a label two lines high.
        if (label->wordWrap()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(what + QStringLiteral(" needs %1 high").arg(label->heightForWidth(label->width()))));
        } else {
            const QSize hint = label->sizeHint();
            QVERIFY2(hint.width() <= label->width() && hint.height() <= label->height(),
                     qPrintable(what + QStringLiteral(" needs %1x%2").arg(hint.width()).arg(hint.height())));
        }
        const QRect area = inWindow(label);
        // Each visible button's rectangle is grown by 2 px on every side, so a label closer than
        // that also fails; e.g. a button spanning x 100 to 180 counts as 98 to 182.
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(window))
                continue;
            // A label that touches a button reads as part of it.
            QVERIFY2(!area.intersects(inWindow(button).adjusted(-2, -2, 2, 2)),
                     qPrintable(what + QStringLiteral(" touches ") + button->objectName()));
        }
    }
    // Without this check, a page whose labels were all hidden or empty would pass without having
    // been measured.
    QVERIFY(checked > 0);
}

} // namespace

// Each slot brings one real window to the state under test, shows it offscreen, and hands it to
// expectLabelsFit.
class TestLayoutFit : public QObject {
    Q_OBJECT
    test::TempProfile profile;

private Q_SLOTS:
    void initTestCase()
    {
        test::useSecretFile(profile.configHome());
        ResetSettingsToDefaults();
    }

    // uploadWindow sets an account for each row; clearing it here keeps the next test from
    // starting signed in.
    void cleanup() { SetCurrentAccount(nullptr); }

    void servicePage()
    {
        frmSettings dialog;
        auto* page = child<QWidget>(&dialog, "pageService");
        // Walks up from the page to the nearest QTabWidget and selects the tab that holds it, so
        // the page is visible once the dialog is shown; the break leaves any outer tab widgets as
        // they are.
        for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(page) || tabs->widget(i) == page)
                        tabs->setCurrentIndex(i);
                break;
            }
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(page->isVisible());
        auto* steps = child<QLabel>(page, "lblServiceSteps");
        // The list of steps must reach a fifth item, so the measured label carries its full text.
        QVERIFY(steps->text().contains(QStringLiteral("5. ")));
        expectLabelsFit(page);
    }

    void loginWindowWhileSigningIn_data()
    {
        QTest::addColumn<bool>("browserOpened");
        QTest::newRow("waiting for the browser") << true;
        QTest::newRow("no browser: the address") << false;
    }
    void loginWindowWhileSigningIn()
    {
        QFETCH(bool, browserOpened);
        frmGroupSelector window;
        auto* kind = child<QComboBox>(&window, "cboAccountKind");
        // The check on the next line requires index 0 to be a kind that signs in with the browser.
        kind->setCurrentIndex(0);
        QVERIFY(window.SignsInWithBrowser());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The two rows give different text to the status label; it must be visible and non-empty
        // before the sizes are checked.
        window.ShowSignInWaiting(QStringLiteral("http://127.0.0.1:1/oauth2/authorize?client_id=x&state=y"),
                                 browserOpened);
        QApplication::processEvents();
        auto* status = child<QLabel>(&window, "lblSignInStatus");
        QVERIFY(status->isVisible());
        QVERIFY(!status->text().isEmpty());
        expectLabelsFit(&window);
    }

    void uploadWindow_data()
    {
        QTest::addColumn<bool>("v1");
        QTest::newRow("version 1 account") << true;
        QTest::newRow("browser account") << false;
    }
    void uploadWindow()
    {
        QFETCH(bool, v1);
        QVERIFY(test::openFreshGroup(profile.root()));
        // The first row signs in with an e-mail and password account, the second with a V2Account
        // built from a default ServiceConfig.
        if (v1)
            SetCurrentAccount(std::make_shared<V1Account>(test::kTestEmail, test::kTestPassword));
        else
            SetCurrentAccount(std::make_shared<V2Account>(ServiceConfig()));
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The description box says beside it when what is typed there goes nowhere.
        auto* note = child<QLabel>(&w, "lblAltTextNotSent");
        // The note is shown only for the version 1 account.
        QCOMPARE(note->isVisible(), v1);
        if (v1) {
            // The note must lie above the description box, begin to the right of its lblAltText
            // label and end no further right than the history button.
            const QRect box = inWindow(child<QWidget>(&w, "txtAltText"));
            QVERIFY(inWindow(note).bottom() < box.top());
            QVERIFY(inWindow(note).left() > inWindow(child<QLabel>(&w, "lblAltText")).right());
            QVERIFY(inWindow(note).right() <= inWindow(child<QWidget>(&w, "cmdAltTextHistory")).right());
        }
        // The info strip names the account as the account is known.
        QCOMPARE(child<QLabel>(&w, "lblTag1")->text(),
                 v1 ? QStringLiteral("E-Mail:") : QStringLiteral("Account:"));
        expectLabelsFit(&w);
        w.close();
        // The group opened by openFreshGroup is released before the next row opens a fresh one.
        ReleaseGroupLock();
    }
};

QTEST_MAIN(TestLayoutFit)
#include "test_layoutfit.moc"
