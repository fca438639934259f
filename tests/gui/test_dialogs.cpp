/*
 * Exercises the real dialogs and windows: the history picker, the settings dialog's minimum
 * checks, picture options and Cancel, and the statistics and active-uploads overviews built from
 * per-group files. It also covers the proxy dialog, the Ctrl+A select-all hook and the toolbar
 * proxy with and without a component. Modal dialogs are driven through onNextModal callbacks that
 * act on the dialog while it is shown. ScriptedPrompter captures message boxes so that their texts
 * and icons can be checked. Per-group files are written into the folders GetGroupDataPath gives
 * before a window reads them.
 */
#include "guitest.h"
#include "scriptedprompter.h"
#include "testenv.h"

#include "core/group.h"
#include "core/settings.h"
#include "gui/frmhistory.h"
#include "gui/frmoverview.h"
#include "gui/frmproxy.h"
#include "gui/frmsettings.h"
#include "gui/tbhooks.h"
#include "gui/toolbarproxy.h"
#include "platform/fileio.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "support/history.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

using namespace ruvia;
using ruvia::test::child;
using ruvia::test::onNextModal;

namespace {
// Entries use the "title | host" form that the group combo boxes hold; each one gets its own data
// folder from GetGroupDataPath.
const QString kMain = QStringLiteral("Main Blog | mainblog.tumblr.com");
const QString kSide = QStringLiteral("Side | sideblog.tumblr.com");
const QString kThird = QStringLiteral("Third | third.tumblr.com");

// Writes the two byte counters that a group's Settings.INI keeps under Statistics, creating the
// folder first so that the writes can succeed.
void writeStatistics(const QString& entry, qint32 sent, qint32 received)
{
    const QString file = tsBuildFileName(GetGroupDataPath(entry), QStringLiteral("Settings.INI"));
    QDir().mkpath(GetGroupDataPath(entry));
    QVERIFY(tsWriteLongToINI(QStringLiteral("Statistics"), QStringLiteral("Total sent bytes"), sent, file));
    QVERIFY(tsWriteLongToINI(QStringLiteral("Statistics"), QStringLiteral("Total received bytes"), received, file));
}

// Writes an Uploads.XML with the given number of UploadItem entries; with zero items it is still a
// well-formed empty list.
void writeUploads(const QString& entry, int items)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><Uploads>");
    for (int i = 0; i < items; ++i)
        xml += QStringLiteral("<UploadItem FileName=\"%1.jpg\"/>").arg(i);
    xml += QStringLiteral("</Uploads>");
    QDir().mkpath(GetGroupDataPath(entry));
    QVERIFY(FileObject::writeText(tsBuildFileName(GetGroupDataPath(entry), QStringLiteral("Uploads.XML")), xml));
}

// Appends a word per call to the caller's list, so a test can see which toolbar calls reached a
// component and in what order.
class FakeToolBar : public IToolBarComponent {
public:
    explicit FakeToolBar(QStringList* log) : m_log(log) {}
    void ShowToolBar() override { m_log->append(QStringLiteral("show")); }
    void MarkForm(quintptr) override { m_log->append(QStringLiteral("mark")); }
    void UnMarkForm(quintptr) override { m_log->append(QStringLiteral("unmark")); }

private:
    // Not owned: the list must outlive the component.
    QStringList* m_log;
};
} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
    test::TempProfile profile;

    // Builds a history in the order given; the picker starts with the first entry as its current
    // row.
    CHistory history(const QStringList& entries)
    {
        CHistory h;
        for (const QString& e : entries)
            h.Add(e);
        return h;
    }

private Q_SLOTS:
    void historyPickerAcceptsCancelsAndRefusesClose_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("taken");
        QTest::newRow("ok on second entry") << "ok" << true;
        QTest::newRow("double-click") << "double-click" << true;
        QTest::newRow("enter") << "enter" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("escape") << "escape" << false;
        QTest::newRow("close box") << "close" << false;
    }
    // Each row either picks the second entry or leaves. Picking fills the box and gives it focus;
    // leaving keeps the typed text.
    void historyPickerAcceptsCancelsAndRefusesClose()
    {
        QFETCH(QString, how);
        QFETCH(bool, taken);
        QWidget window;
        auto* box = new QLineEdit(QStringLiteral("typed"), &window);
        auto* other = new QLineEdit(&window);
        window.show();
        // Focus starts on the other box, so the focus check below proves that the picker moved
        // focus to the box it filled.
        other->setFocus();
        const CHistory h = history({QStringLiteral("first@x.org"), QStringLiteral("second@x.org")});
        bool wasHiddenNotDeleted = false;
        // The callback runs on the picker once it is shown, while ShowHistoryDialog is still
        // waiting for it.
        onNextModal([&](QWidget* modal) {
            auto* list = child<QListWidget>(modal, "lstHistory");
            QCOMPARE(list->count(), 2);
            QCOMPARE(list->currentRow(), 0);
            list->setCurrentRow(1);
            if (how == u"ok")
                child<QPushButton>(modal, "cmdOk")->click();
            else if (how == u"double-click")
                Q_EMIT list->itemDoubleClicked(list->item(1));
            else if (how == u"enter")
                QTest::keyClick(modal, Qt::Key_Return);
            else if (how == u"cancel")
                child<QPushButton>(modal, "cmdCancel")->click();
            else if (how == u"escape")
                QTest::keyClick(modal, Qt::Key_Escape);
            else {
                // The close box must only hide the picker: the guard must still be set and the
                // widget must not be visible.
                QPointer<QWidget> guard(modal);
                modal->close();
                wasHiddenNotDeleted = guard && !guard->isVisible();
            }
        });
        QCOMPARE(ShowHistoryDialog(h, box), taken);
        QCOMPARE(box->text(), taken ? QStringLiteral("second@x.org") : QStringLiteral("typed"));
        if (taken)
            QCOMPARE(window.focusWidget(), box);
        if (how == u"close")
            QVERIFY(wasHiddenNotDeleted);
    }

    void emptyHistoryIsNotShown()
    {
        test::ScriptedPrompter prompter;
        QLineEdit box(QStringLiteral("kept"));
        // An empty history shows one information message and returns false, leaving the box
        // untouched.
        QVERIFY(!ShowHistoryDialog(CHistory(), &box));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("History empty.")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONINFORMATION));
        QCOMPARE(box.text(), QStringLiteral("kept"));
    }

    void settingsMinimums_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("message");
        QTest::newRow("timeout 0") << "txtTimeout" << "0" << 0 << "Invalid value. Minimum possible value is 1.";
        QTest::newRow("timeout text") << "txtTimeout" << "abc" << 0 << "Invalid value. Minimum possible value is 1.";
        QTest::newRow("max selection 1") << "txtMaxGroupSelection" << "1" << 1 << "Invalid value. Minimum possible value is 2.";
        QTest::newRow("hourglass 0") << "txtHourglassThreshold" << "0" << 1 << "Invalid value. Minimum possible value is 1.";
        QTest::newRow("hourglass 1 accepted") << "txtHourglassThreshold" << "1" << -1 << "";
        QTest::newRow("max selection 2 accepted") << "txtMaxGroupSelection" << " 2 " << -1 << "";
    }
    // A bad value makes OK show one critical message and switch to the page that holds the field.
    // The dialog stays open and nothing is saved, which the ticked PaintMode box makes visible.
    void settingsMinimums()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(int, page);
        QFETCH(QString, message);
        ResetSettingsToDefaults();
        SaveSettings();
        test::ScriptedPrompter prompter;
        frmSettings dialog;
        dialog.show();
        auto* tabs = child<QTabWidget>(&dialog, "vsiMain");
        QCOMPARE(tabs->currentIndex(), 0);
        // Page 3 is current when OK is clicked, so the index afterwards shows that the dialog
        // moved to the field's page: 0 for the timeout, 1 for the other two.
        tabs->setCurrentIndex(3);
        auto* edit = child<QLineEdit>(&dialog, qPrintable(field));
        edit->setText(value);
        // PaintMode acts as a marker: it ends up true, both in the globals and after a reload,
        // only if OK accepted the values.
        child<QCheckBox>(&dialog, "chkPaintMode")->setChecked(true);
        child<QPushButton>(&dialog, "cmdOk")->click();
        if (page < 0) {
            QVERIFY(prompter.messages().isEmpty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QVERIFY(SET_PaintMode);
            LoadSettings();
            QVERIFY(SET_PaintMode);
            // Accepted values are stored after trimming, so " 2 " is saved as 2.
            QCOMPARE(field == u"txtHourglassThreshold" ? SET_HourglassThreshold : SET_MaxGroupSelection,
                     value.trimmed().toInt());
            return;
        }
        QCOMPARE(prompter.texts(), QStringList{message});
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        QCOMPARE(tabs->currentIndex(), page);
        QVERIFY(dialog.isVisible());
        QVERIFY(!SET_PaintMode);
        LoadSettings();
        QVERIFY(!SET_PaintMode);
    }

    void pictureSettingsOnTheUploadingPage()
    {
        ResetSettingsToDefaults();
        SaveSettings();
        frmSettings dialog;
        dialog.show();
        auto* asJpeg = child<QCheckBox>(&dialog, "chkUploading_PostPicturesAsJpeg");
        auto* location = child<QCheckBox>(&dialog, "chkUploading_RemovePictureLocation");
        auto* everything = child<QCheckBox>(&dialog, "chkUploading_RemovePictureMetadata");
        QCOMPARE(asJpeg->text(), QStringLiteral("Post HEIC, AVIF and WebP pictures as JPEG"));
        QCOMPARE(location->text(), QStringLiteral("Remove the location from pictures before posting"));
        // The boxes start from a freshly saved default state: JPEG and location removal on, full
        // metadata removal off.
        QVERIFY(asJpeg->isChecked());
        QVERIFY(location->isChecked());
        QVERIFY(!everything->isChecked());
        asJpeg->setChecked(false);
        location->setChecked(false);
        everything->setChecked(true);
        child<QPushButton>(&dialog, "cmdOk")->click();
        // Resetting before the load proves that the flipped values reached the file, not just the
        // globals.
        ResetSettingsToDefaults();
        LoadSettings();
        QVERIFY(!SET_PostPicturesAsJpeg);
        QVERIFY(!SET_RemovePictureLocation);
        QVERIFY(SET_RemovePictureMetadata);
        // Saving the defaults again leaves later tests a stored default state.
        ResetSettingsToDefaults();
        SaveSettings();
    }

    void settingsCancelChangesNothing()
    {
        ResetSettingsToDefaults();
        SET_Timeout = 1234;
        SaveSettings();
        frmSettings dialog;
        dialog.show();
        QCOMPARE(child<QLineEdit>(&dialog, "txtTimeout")->text(), QStringLiteral("1234"));
        QVERIFY(child<QCheckBox>(&dialog, "chkUploading_ResolvePosts")->isChecked());
        child<QCheckBox>(&dialog, "chkUploading_ResolvePosts")->setChecked(false);
        child<QLineEdit>(&dialog, "txtTimeout")->setText(QStringLiteral("99"));
        // Cancel leaves both the globals and the file at the values saved before the dialog
        // opened.
        child<QPushButton>(&dialog, "cmdCancel")->click();
        QVERIFY(SET_ResolvePosts);
        QCOMPARE(SET_Timeout, 1234);
        LoadSettings();
        QVERIFY(SET_ResolvePosts);
        QCOMPARE(SET_Timeout, 1234);
    }

    void totalStatisticsRowsAndGrandTotal()
    {
        // Counters at the int maximum show the sums are not limited to 32 bits: Main's total is 2
        // × 2147483647, and the grand total is 3 × 2147483647 + 1000.
        writeStatistics(kMain, 2147483647, 2147483647);
        writeStatistics(kSide, 0, 0);
        writeStatistics(kThird, 2147483647, 1000);
        QComboBox groups;
        groups.addItems({kMain, kSide, kThird});
        frmTotalStatistics window;
        window.ShowStatistics(&groups);
        QTreeWidget* list = child<QTreeWidget>(&window, "lvUploads");
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Group name"));
        QCOMPARE(list->headerItem()->text(3), QStringLiteral("Total"));
        // Side, with both counters at 0, gets no row, leaving Main, Third and the grand total.
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(list->topLevelItem(0)->text(0), kMain);
        QCOMPARE(list->topLevelItem(0)->text(3), tsFormatByteSizeEx(2.0 * 2147483647.0));
        QCOMPARE(list->topLevelItem(1)->text(0), kThird);
        QTreeWidgetItem* total = list->topLevelItem(2);
        QCOMPARE(total->text(0), QStringLiteral("*** Grand total"));
        QCOMPARE(total->text(1), tsFormatByteSizeEx(2.0 * 2147483647.0));
        QCOMPARE(total->text(2), tsFormatByteSizeEx(2147483647.0 + 1000.0));
        QCOMPARE(total->text(3), tsFormatByteSizeEx(3.0 * 2147483647.0 + 1000.0));
        // Every one of the four columns of the grand-total row is bold and red.
        for (int c = 0; c < 4; ++c) {
            QVERIFY(total->font(c).bold());
            QCOMPARE(total->foreground(c).color(), QColor(255, 0, 0));
        }
    }

    void emptyGroupListShowsOnlyGrandTotal()
    {
        QComboBox groups;
        frmTotalStatistics stats;
        stats.ShowStatistics(&groups);
        // With no groups, the statistics list still shows its grand-total row at zero bytes, while
        // the uploads list stays empty.
        QCOMPARE(stats.list()->topLevelItemCount(), 1);
        QCOMPARE(stats.list()->topLevelItem(0)->text(1), tsFormatByteSizeEx(0));
        frmUploadsCheck uploads;
        uploads.ShowUploads(&groups);
        QCOMPARE(uploads.list()->topLevelItemCount(), 0);
    }

    void activeUploadsRowsAndChoosing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("chosen");
        QTest::newRow("enter") << "enter" << 2;
        QTest::newRow("ctrl+enter does nothing, escape") << "ctrl-enter-escape" << -1;
        QTest::newRow("double-click") << "double-click" << 2;
        QTest::newRow("close box") << "close" << -1;
    }
    void activeUploadsRowsAndChoosing()
    {
        QFETCH(QString, how);
        QFETCH(int, chosen);
        // Main has no items and Side's Uploads.XML is malformed, so only Third, with 3 items, gets
        // a row.
        writeUploads(kMain, 0);
        writeUploads(kThird, 3);
        QDir().mkpath(GetGroupDataPath(kSide));
        FileObject::writeText(tsBuildFileName(GetGroupDataPath(kSide), QStringLiteral("Uploads.XML")),
                              QStringLiteral("<Uploads><UploadItem>"));
        QComboBox groups;
        groups.addItems({kMain, kSide, kThird});
        frmUploadsCheck window;
        window.ShowUploads(&groups);
        QTreeWidget* list = window.list();
        QCOMPARE(list->topLevelItemCount(), 1);
        QCOMPARE(list->topLevelItem(0)->text(0), kThird);
        QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("3"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        list->setCurrentItem(list->topLevelItem(0));
        if (how == u"enter") {
            QTest::keyClick(list, Qt::Key_Return);
        } else if (how == u"ctrl-enter-escape") {
            // Ctrl+Enter must not choose; the window stays open until Escape closes it with no
            // choice made.
            QTest::keyClick(list, Qt::Key_Return, Qt::ControlModifier);
            QVERIFY(window.isVisible());
            QTest::keyClick(list, Qt::Key_Escape);
        } else if (how == u"double-click") {
            // bottomLeft minus (-5, 5) is a point 5 right of and 5 above the viewport's
            // bottom-left corner, below the only row. A double-click there must choose nothing.
            const QPoint empty = list->viewport()->rect().bottomLeft() - QPoint(-5, 5);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
            QVERIFY(window.isVisible());
            const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
            // The press comes before the double-click, as it does with a real mouse.
            QTest::mousePress(list->viewport(), Qt::LeftButton, {}, row);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
        } else {
            window.close();
        }
        QVERIFY(!window.isVisible());
        // Chosen gives the chosen group's index in the combo box (Third is 2), or -1 when nothing
        // was chosen.
        QCOMPARE(window.Chosen(), chosen);
    }

    void proxyDialogStoresItsSection()
    {
        ProxySettings start;
        // Saving a default ProxySettings first clears whatever an earlier test left in the proxy
        // section.
        start.Save();
        onNextModal([](QWidget* modal) {
            child<QCheckBox>(modal, "chkEnabled")->setChecked(true);
            child<QLineEdit>(modal, "txtHost")->setText(QStringLiteral("proxy.local"));
            child<QLineEdit>(modal, "txtPort")->setText(QStringLiteral("3128"));
            child<QLineEdit>(modal, "txtUserName")->setText(QStringLiteral("me"));
            child<QPushButton>(modal, "cmdOk")->click();
        });
        // The callback fills in the modal proxy dialog and clicks OK; reading the store back
        // proves that OK saved the values.
        ShowProxyDialog(nullptr);
        ProxySettings back;
        back.Load();
        QVERIFY(back.enabled);
        QCOMPARE(back.host, QStringLiteral("proxy.local"));
        QCOMPARE(back.port, 3128);
        QCOMPARE(back.userName, QStringLiteral("me"));
    }

    void ctrlASelectsAllInHookedBoxes()
    {
        // A box that leaves Ctrl+A to its owner, so only the hook can select
        // all, and that records every key that still reaches it.
        class PlainBox : public QPlainTextEdit {
          public:
            QList<int> keys;
          protected:
            void keyPressEvent(QKeyEvent* e) override
            {
                // Modifier keys pressed alone are not recorded, so keys holds only the main keys
                // that reached the box.
                if (e->key() != Qt::Key_Control && e->key() != Qt::Key_Shift && e->key() != Qt::Key_Alt)
                    keys.append(e->key());
                if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier))
                    return;
                QPlainTextEdit::keyPressEvent(e);
            }
        };
        PlainBox box;
        box.setPlainText(QStringLiteral("caption text"));
        box.show();
        box.setFocus();
        auto caretAt = [&box](int pos) {
            QTextCursor c = box.textCursor();
            c.setPosition(pos);
            box.setTextCursor(c);
        };
        // Without the hook initialised the box behaves as its own.
        kzmTBHooks hook;
        // InitSelectAllHook has not been called yet, so Ctrl+A reaches the box, which ignores it,
        // and nothing is selected.
        hook.setTextBox(&box);
        caretAt(3);
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!box.textCursor().hasSelection());
        QCOMPARE(box.keys, QList<int>{Qt::Key_A});

        hook.InitSelectAllHook();
        box.keys.clear();
        // Ctrl+Shift+A and Alt+A are not the hook's combination: neither selects all the text, and
        // both reach the box, giving two recorded keys.
        for (auto mods : {Qt::ControlModifier | Qt::ShiftModifier, Qt::KeyboardModifiers(Qt::AltModifier)}) {
            caretAt(3);
            QTest::keyClick(&box, Qt::Key_A, mods);
            QVERIFY(box.textCursor().selectedText() != QStringLiteral("caption text"));
        }
        QCOMPARE(box.keys.size(), 2);
        // The text is set again, in case those presses changed it.
        box.setPlainText(QStringLiteral("caption text"));
        caretAt(3);
        QTest::keyClick(&box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box.textCursor().selectedText(), QStringLiteral("caption text"));
        QCOMPARE(box.toPlainText(), QStringLiteral("caption text"));
        // The hook took the key: the box never saw it.
        QCOMPARE(box.keys.size(), 2);
        hook.setTextBox(nullptr);
        QVERIFY(!hook.TextBox());
    }

    void toolBarCallsAreHarmlessWithoutComponent()
    {
        QStringList log;
        // A component that is registered but cannot be created, then none at all.
        for (bool registered : {true, false}) {
            DisconnectToolBar();
            // Each pass starts disconnected and then registers either a factory that returns null
            // or no factory at all. Connecting, marking and unmarking must then show no message.
            RegisterToolBarFactory(registered ? ToolBarFactory([] { return std::unique_ptr<IToolBarComponent>(); })
                                              : ToolBarFactory());
            test::ScriptedPrompter prompter;
            ConnectToolBar();
            {
                frmSettings dialog;
                dialog.show();
                MarkToolBarForm(&dialog);
                UnMarkToolBarForm(&dialog);
            }
            QVERIFY(prompter.messages().isEmpty());
            // Later registration does not reach a proxy that has already given up.
            RegisterToolBarFactory([&log] { return std::make_unique<FakeToolBar>(&log); });
            QWidget w;
            MarkToolBarForm(&w);
            QVERIFY(log.isEmpty());
        }

        DisconnectToolBar();
        // With a working factory, the log must read show, mark, unmark, in that order, after one
        // mark and one unmark.
        RegisterToolBarFactory([&log] { return std::make_unique<FakeToolBar>(&log); });
        ConnectToolBar();
        {
            test::ScriptedPrompter prompter;
            frmSettings dialog;
            MarkToolBarForm(&dialog);
            UnMarkToolBarForm(&dialog);
            QVERIFY(prompter.messages().isEmpty());
        }
        QCOMPARE(log, QStringList({QStringLiteral("show"), QStringLiteral("mark"), QStringLiteral("unmark")}));
        DisconnectToolBar();
        // The factory is cleared because its lambda captures the local log; no later test may
        // create a component through it.
        RegisterToolBarFactory(nullptr);
    }

    void overviewsAreCentred()
    {
        frmTotalStatistics window;
        const QRect screen = window.screen()->availableGeometry();
        // The frame's centre must lie within one pixel of the centre of the screen's available
        // area on each axis, allowing for integer halving.
        QVERIFY(qAbs(window.frameGeometry().center().x() - screen.center().x()) <= 1);
        QVERIFY(qAbs(window.frameGeometry().center().y() - screen.center().y()) <= 1);
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
