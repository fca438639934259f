// The upload window, offscreen: its controls, keys, stored values and the
// run as the user drives it, against the stand-in service.
#include "linksfixture.h"
#include "guitest.h"
#include "scriptedfiledialogs.h"
#include "scriptedprompter.h"
#include "scriptedshell.h"
#include "servicefixture.h"
#include "standin.h"
#include "testenv.h"
#include "uploadfixture.h"

#include "gui/upload/frmuploader.h"
#include "core/group.h"
#include "gui/windowhelper.h"
#include "platform/inifile.h"
#include "platform/settingsstore.h"
#include "platform/shell.h"
#include "platform/textutil.h"
#include "service/postsubmit.h"
#include "support/statistics.h"
#include "upload/postproperties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QDir>
#include <QHeaderView>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTreeView>

#include <functional>

using namespace ruvia;
using test::child;
using test::json;

namespace {

// A Shell that makes itself the current shell through setShell for as long as it lives, so the
// window's open and clipboard calls land here instead of the platform. Open only records the path
// or URL and answers with `opens`; the clipboard is a plain string that tests set before pressing
// keys.
class RecordingShell : public Shell {
public:
    // Registering in the constructor and clearing in the destructor ties the override to the test
    // function's scope. A second live instance would replace the first, and destroying either one
    // sets the shell back to null.
    RecordingShell() { setShell(this); }
    ~RecordingShell() override { setShell(nullptr); }
    bool Open(const QString& pathOrUrl) override
    {
        opened.append(pathOrUrl);
        // The returned value picks the window's path: false sends it down its failure branch,
        // which doubleClickOpens expects to end in the "Can't open picture." message.
        return opens;
    }
    void SetClipboardText(const QString& text) override { clipboard = text; }
    QString ClipboardText() const override { return clipboard; }
    // Every argument passed to Open, in call order; tests compare the whole list, so an extra or
    // repeated open shows up as a mismatch.
    QStringList opened;
    QString clipboard;
    // Defaults to true, so a test that does not set it sees every open succeed.
    bool opens = true;
};

// Runs check every 10 ms while a run is going on, until it returns true.
void whileRunning(frmUploader& w, std::function<bool()> check)
{
    // Parenting the timer to the window frees it with the window even when check never returns
    // true, for example when the run finishes before check sees the state it waits for.
    auto* timer = new QTimer(&w);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, check] {
        // The run's own event loops do not delete it, so it must stop now.
        if (check()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    // The caller starts the timer before clicking cmdUpload. The tests read what check captured as
    // soon as click() returns, so check has already fired during the run. Check must therefore
    // return false until it sees the state it wants, or it stops too early.
    timer->start(10);
}

// Reads the display text of one column for each model row, top to bottom. With no rows it returns
// an empty list, so a comparison against an empty QStringList is possible.
QStringList displayed(QTreeView* view, int column)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out.append(view->model()->index(r, column).data().toString());
    return out;
}

} // namespace

// Each test builds its own frmUploader on the stack. init gives every test a fresh group, an empty
// sources folder, default settings, and standin with no faults or recorded requests. Request
// counts and fault effects therefore only reflect the current test. standin itself is started
// once, in initTestCase, for the whole class.
class TestFrmUploader : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // One service process shared by all tests. Faults added with addFault and requests recorded by
    // it are cleared in init, so a fault set in one test does not leak into the next.
    test::StandIn standin;
    // Folder under the profile root that source() writes input pictures into. init deletes it
    // before every test, so file names can repeat across tests.
    QString sources;

    // Writes bytes to sources/name and returns the full path for PasteToList, the file dialogs or
    // the clipboard. The result of writeFile is not checked here.
    QString source(const QString& name, const QByteArray& bytes)
    {
        const QString path = sources + u'/' + name;
        test::writeFile(path, bytes);
        return path;
    }
    // Takes the last entry of the links list and keeps the text before its first space. For an
    // entry like "abc :: c.jpg" it returns "abc". With no links, value() returns an empty string
    // and so does the result; callers check GetLinksCount first where that matters.
    QString lastLinkId() { return GetLinksList().value(GetLinksCount() - 1).section(u' ', 0, 0); }
    // Reads the queue back through a separate UploadList, so it counts rows that were actually
    // persisted rather than rows shown in the window's model.
    int savedRows()
    {
        UploadList saved;
        saved.LoadListedUploads();
        return saved.count();
    }
    // The status colour is expected in the label palette's Window role; that is the only place
    // statusIndicator and the run tests look for it.
    static QColor colourOf(QLabel* label) { return label->palette().color(QPalette::Window); }

private Q_SLOTS:
    // Starts standin with one account and one blog, then points the proxy at its port so the
    // window's network calls reach it. If the start fails, standin's error output becomes the
    // failure message.
    void initTestCase()
    {
        QVERIFY2(standin.start({QStringLiteral("--account"), QStringLiteral("a@b.c:pw"),
                                QStringLiteral("--blog"), QStringLiteral("a@b.c:mainblog:Main Blog")}),
                 qPrintable(standin.errorOutput()));
        QVERIFY(test::pointProxyAt(standin.port()));
    }

    // A fresh group comes first, so GetGroupSettingsFile, SET_DataPath and SET_UploadsPath refer
    // to an empty profile before any window reads them.
    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        sources = profile.root() + QStringLiteral("/sources");
        QDir(sources).removeRecursively();
        ResetSettingsToDefaults();
        // Set after ResetSettingsToDefaults, which would otherwise overwrite it with the default
        // value.
        SET_Timeout = 20000;
        QVERIFY(standin.clearFaults());
        QVERIFY(standin.clearRequests());
    }

    // Checks the freshly shown window: every named control exists, the list has the expected
    // headers and widths, and only the add controls are enabled with an empty queue. Focus starts
    // in the list, and the window acts as the upload status indicator only while it is open. The
    // ScriptedPrompter catches message boxes, so the final check proves none was shown.
    void controlsOnLoad()
    {
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (const char* name :
             {"itbMainInfo", "imgRuvia", "lvTasks", "cmdCheckAllItems", "cmdUncheckAllItems", "txtCaption",
              "cmdHistory", "txtTags", "cmdTagsHistory", "chkTagsFromCaption", "txtClickThroughURL",
              "cmdURLsHistory", "cboPostState", "txtPublishOn", "cmdAddFile", "cmdAddLink",
              "cmdBatchAddFiles", "cmdRemoveItems", "cmdUpload", "cmdStop", "lblResult", "pnlProgress",
              "lblProgress"})
            QVERIFY2(w.findChild<QWidget*>(QString::fromLatin1(name)), name);
        // The title ends with the blog that standin was started with ("mainblog"), so it depends
        // on the arguments given in initTestCase.
        QCOMPARE(w.windowTitle(), QStringLiteral("Ruvia :: Upload mode :: mainblog.tumblr.com"));
        QCOMPARE(child<QCheckBox>(&w, "chkTagsFromCaption")->text(), QStringLiteral("Auto"));
        QVERIFY(!child<QLabel>(&w, "imgRuvia")->pixmap().isNull());
        QVERIFY(!child<QPushButton>(&w, "cmdCheckAllItems")->icon().isNull());
        QVERIFY(!child<QPushButton>(&w, "cmdUncheckAllItems")->icon().isNull());
        auto* tasks = child<QTreeView>(&w, "lvTasks");
        QStringList titles;
        for (int i = 0; i < tasks->model()->columnCount(); ++i)
            titles.append(tasks->model()->headerData(i, Qt::Horizontal).toString());
        QCOMPARE(titles, QStringList({QStringLiteral("File name"), QStringLiteral("Size"),
                                      QStringLiteral("Posted as"), QStringLiteral("Caption"),
                                      QStringLiteral("Tags"), QStringLiteral("Click-throught URL"),
                                      QStringLiteral("Full file name")}));
        // Widths are given in twips and converted through Twips: 2820 for the name column and 9000
        // for the full-file-name column.
        QCOMPARE(tasks->columnWidth(0), Twips(2820));
        QCOMPARE(tasks->columnWidth(6), Twips(9000));
        QCOMPARE(tasks->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(child<QLabel>(&w, "lblTag0")->text(), QStringLiteral("Uploads:"));
        // The text reads as checked count / row count followed by the total size; with an empty
        // queue every part is 0.
        QCOMPARE(child<QLabel>(&w, "lblListInfo")->text(), QStringLiteral("0 / 0 [0 bytes]"));
        QCOMPARE(child<QLabel>(&w, "lblEMail")->text(), test::kTestEmail);
        QVERIFY(!child<QPushButton>(&w, "cmdUpload")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "cmdStop")->isEnabled());
        QVERIFY(!child<QPushButton>(&w, "cmdRemoveItems")->isEnabled());
        QVERIFY(child<QPushButton>(&w, "cmdAddFile")->isEnabled());
        QVERIFY(!child<QWidget>(&w, "pnlProgress")->isVisible());
        // The list holds focus after show; windowKeys depends on this when it presses F6 in the
        // list.
        QCOMPARE(QApplication::focusWidget(), tasks);
        // While the window is open, SetUploadStatusColor calls made from other code reach it (see
        // statusIndicator). Closing unregisters it, so later calls have no window to reach.
        QCOMPARE(UploadStatusIndicator(), &w);
        w.close();
        QCOMPARE(UploadStatusIndicator(), nullptr);
        QVERIFY(prompter.messages().isEmpty());
    }

    // Values set in a first window are written when it closes and read back by a second window
    // that is never shown, so loading happens during construction. This covers the boxes, the
    // check box, the state, the date, a column width and the queued row.
    void valuesKeptBetweenOpenings()
    {
        test::ScriptedPrompter prompter;
        // The caption mixes double quotes, a backslash followed by n, a real line break and an
        // accented letter. A save that escaped or decoded any of these would fail the comparison
        // on reload.
        const QString caption = QStringLiteral("Line \"one\" \\n\nl\u00ednea two");
        {
            frmUploader w(nullptr, nullptr);
            w.show();
            child<QPlainTextEdit>(&w, "txtCaption")->setPlainText(caption);
            child<QLineEdit>(&w, "txtTags")->setText(QStringLiteral(" a, 'b' "));
            child<QLineEdit>(&w, "txtClickThroughURL")->setText(QStringLiteral("http://c.example.org/?q=\"1\""));
            child<QComboBox>(&w, "cboPostState")->setCurrentIndex(1);
            child<QLineEdit>(&w, "txtPublishOn")->setText(QStringLiteral("2030-01-01 10:00"));
            child<QTreeView>(&w, "lvTasks")->setColumnWidth(2, 333);
            QVERIFY(w.PasteToList(QStringLiteral("http://pics.example.org/x.jpg"), false, false));
            child<QCheckBox>(&w, "chkTagsFromCaption")->setChecked(true);
            // Closing is what writes the values and the history files checked next.
            w.close();
        }
        QVERIFY(tsIsFileExist(SET_DataPath + QStringLiteral("/History.DAT")));
        QVERIFY(tsIsFileExist(SET_DataPath + QStringLiteral("/Click-Through URLs History.DAT")));
        // Not shown on purpose: every comparison below must already hold straight after the
        // constructor.
        frmUploader w(nullptr, nullptr);
        QCOMPARE(child<QPlainTextEdit>(&w, "txtCaption")->toPlainText(), caption);
        QCOMPARE(child<QLineEdit>(&w, "txtTags")->text(), QStringLiteral(" a, 'b' "));
        QVERIFY(child<QCheckBox>(&w, "chkTagsFromCaption")->isChecked());
        QCOMPARE(child<QLineEdit>(&w, "txtClickThroughURL")->text(), QStringLiteral("http://c.example.org/?q=\"1\""));
        QCOMPARE(child<QComboBox>(&w, "cboPostState")->currentIndex(), 1);
        QCOMPARE(child<QLineEdit>(&w, "txtPublishOn")->text(), QStringLiteral("2030-01-01 10:00"));
        QCOMPARE(child<QTreeView>(&w, "lvTasks")->columnWidth(2), 333);
        // The queue came back from Uploads.XML, its caption with CR LF breaks.
        QCOMPARE(w.List().count(), 1);
        // Each LF becomes CR LF in the stored row while the box keeps LF; for example "a\nb" in
        // the box is "a\r\nb" in the row.
        QCOMPARE(w.List().item(0).Caption, QString(caption).replace(u'\n', QStringLiteral("\r\n")));
        QVERIFY(prompter.messages().isEmpty());
    }

    // Columns: whether troublesome states are hidden, the stored index, the expected entry count
    // and the expected current text. With hiding on there are 2 entries, so the stored index 4 is
    // out of range and the selection falls back to "Publish now". Index 1 selects "Private" when
    // hidden but "Add to queue" when shown, so the stored value is a position in whatever list is
    // visible.
    void stateList_data()
    {
        QTest::addColumn<bool>("hide");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("selected");
        QTest::newRow("hidden, index 1") << true << 1 << 2 << "Private";
        QTest::newRow("shown, index 1") << false << 1 << 6 << "Add to queue";
        QTest::newRow("shown, index 2") << false << 2 << 6 << "Publish on...";
        QTest::newRow("no such index") << true << 4 << 2 << "Publish now";
    }
    // The index is saved to the group settings file before the window exists, so the combo's
    // initial selection comes from construction rather than from a later change.
    void stateList()
    {
        QFETCH(bool, hide);
        QFETCH(int, stored);
        QFETCH(QString, selected);
        SET_HideTroublesomeStates = hide;
        PostProperties p;
        p.stateIndex = stored;
        QVERIFY(SavePostProperties(GetGroupSettingsFile(), p));
        frmUploader w(nullptr, nullptr);
        w.show();
        auto* states = child<QComboBox>(&w, "cboPostState");
        auto* publishOn = child<QLineEdit>(&w, "txtPublishOn");
        QTEST(states->count(), "entries");
        QCOMPARE(states->currentText(), selected);
        const bool onDate = selected == u"Publish on...";
        QCOMPARE(publishOn->isVisible(), onDate);
        // The combo narrows to 1875 twips only when "Publish on..." is chosen, making room for
        // txtPublishOn on the same row; otherwise it is 4335.
        QCOMPARE(states->width(), Twips(onDate ? 1875 : 4335));
        QCOMPARE(publishOn->y(), states->y());
        QCOMPARE(publishOn->toolTip(),
                 QStringLiteral("Time to publish post. Set it in time zone selected in tumblelog's settings."));
        if (onDate) {
            publishOn->setText(QStringLiteral("tomorrow"));
            publishOn->setFocus();
            // Taking focus is expected to select the whole date text. QTRY_COMPARE polls because
            // the selection arrives through events rather than during setFocus.
            QTRY_COMPARE(publishOn->selectedText(), QStringLiteral("tomorrow"));
            // Leaving "Publish on..." is expected to hide the date box and widen the combo again,
            // which is the same layout as on load.
            states->setCurrentIndex(0);
            QVERIFY(!publishOn->isVisible());
            QCOMPARE(states->width(), Twips(4335));
        }
    }

    // The description box text is stored with each row and offered again through its history
    // button. The write request must not carry it in any field, while the row's URL still goes out
    // as the source.
    void altTextIsKeptButNotSent()
    {
        test::ScriptedPrompter prompter;
        SET_HideTroublesomeStates = false;
        const QString described = QStringLiteral("A grey cat\non a red sof\u00e1");
        {
            frmUploader w(nullptr, nullptr);
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            auto* box = child<QPlainTextEdit>(&w, "txtAltText");
            QCOMPARE(child<QLabel>(&w, "lblAltText")->text(), QStringLiteral("Picture description (alt text):"));
            QCOMPARE(child<QLabel>(&w, "lblAltText")->buddy(), box);
            QCOMPARE(box->placeholderText(), QStringLiteral("Not sent with an API v1 account"));
            QCOMPARE(box->toolTip(), QStringLiteral("Not sent with an API v1 account"));
            QVERIFY(box->isEnabled());
            auto* states = child<QComboBox>(&w, "cboPostState");
            QList<int> codes;
            for (int i = 0; i < states->count(); ++i)
                codes.append(states->itemData(i).toInt());
            // With hiding off, the item data holds state codes in this order.
            // theStateCodeIsPostedNotThePosition shows that the posted value comes from this data,
            // not from the row number.
            QCOMPARE(codes, QList<int>({StatePublishNow, StateQueue, StatePublishOn, StateDraft,
                                        StateSubmission, StatePrivate}));

            // The history button offers what earlier rows were described with.
            prompter.queue(IDOK);
            // With an empty history the button only reports it; the IDOK queued above answers that
            // message.
            child<QPushButton>(&w, "cmdAltTextHistory")->click();
            QCOMPARE(prompter.texts(), QStringList{QStringLiteral("History empty.")});
            prompter.clear();
            box->setPlainText(described);
            QVERIFY(w.PasteToList(QStringLiteral("http://pics.example.org/cat.jpg"), false, true));
            // The alt text is copied into the row at paste time with the same LF to CR LF change
            // as captions.
            QCOMPARE(w.List().item(0).AltText, QString(described).replace(u'\n', QStringLiteral("\r\n")));
            box->clear();
            // The picker is modal and click() blocks until it closes, so the handler has to be set
            // up before the click. Pressing cmdOk with nothing else done is expected to return the
            // one entry, back with LF breaks.
            test::onNextModal([](QWidget* picker) {
                QCOMPARE(picker->objectName(), QStringLiteral("frmHistory"));
                child<QPushButton>(picker, "cmdOk")->click();
            });
            child<QPushButton>(&w, "cmdAltTextHistory")->click();
            QCOMPARE(box->toPlainText(), described);

            // click() returns only after the whole run, so the requests recorded below are
            // complete.
            child<QPushButton>(&w, "cmdUpload")->click();
            QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        }
        const QJsonArray writes = standin.requests(QStringLiteral("write"));
        QCOMPARE(writes.size(), 1);
        const QJsonObject write = writes.first().toObject();
        QCOMPARE(test::StandIn::fieldBytes(write, QStringLiteral("source")), QByteArray("http://pics.example.org/cat.jpg"));
        // Every field of the write is checked, not only the expected names, so the description
        // cannot go out under any field name.
        for (const QString& name : test::StandIn::fieldNames(write))
            QVERIFY2(!test::StandIn::fieldBytes(write, name).contains("grey cat"), qPrintable(name));
    }

    // With hiding on, position 1 is "Private" (see stateList). The write carries private=1 and no
    // state field, so the row's state code decides what is sent, not its position in the combo.
    void theStateCodeIsPostedNotThePosition()
    {
        test::ScriptedPrompter prompter;
        SET_HideTroublesomeStates = true;
        frmUploader w(nullptr, nullptr);
        w.show();
        child<QComboBox>(&w, "cboPostState")->setCurrentIndex(1);
        QVERIFY(w.PasteToList(QStringLiteral("http://pics.example.org/x.jpg"), false, true));
        child<QPushButton>(&w, "cmdUpload")->click();
        const QJsonObject write = standin.requests(QStringLiteral("write")).first().toObject();
        QCOMPARE(test::StandIn::fieldBytes(write, QStringLiteral("private")), QByteArray("1"));
        QVERIFY(!test::StandIn::fieldNames(write).contains(QStringLiteral("state")));
    }

    // Drives the list with keys and buttons over three URL rows: Space toggling, check-all and
    // uncheck-all, Ctrl+A, Enter, Delete, Insert, Ctrl+Insert, and the batch button.
    void listKeysAndButtons()
    {
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        RecordingShell shell;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* tasks = child<QTreeView>(&w, "lvTasks");
        for (const char* url : {"http://x.org/a.jpg", "http://x.org/b.jpg", "http://x.org/c.jpg"})
            QVERIFY(w.PasteToList(QString::fromLatin1(url), false, false));
        tasks->setFocus();

        // Space gives every selected row the opposite of the focused row's check.
        w.List().SetChecked(1, false);
        // Row 1 becomes current and selected, and row 2 is added to the selection, while only row
        // 1 is unchecked. The first Space checks rows 1 and 2 (3 checked); the second Space, with
        // row 1 now checked, unchecks both (1 checked).
        tasks->selectionModel()->setCurrentIndex(w.List().index(1, 0), QItemSelectionModel::ClearAndSelect |
                                                                           QItemSelectionModel::Rows);
        tasks->selectionModel()->select(w.List().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(tasks, Qt::Key_Space);
        QCOMPARE(w.List().CheckedCount(), 3);
        QTest::keyClick(tasks, Qt::Key_Space);
        QCOMPARE(w.List().CheckedCount(), 1);
        // URL rows count as 0 bytes, so the total stays at 0 while the checked count changes.
        QCOMPARE(child<QLabel>(&w, "lblListInfo")->text(), QStringLiteral("1 / 3 [0 bytes]"));
        child<QPushButton>(&w, "cmdCheckAllItems")->click();
        QCOMPARE(w.List().CheckedCount(), 3);
        child<QPushButton>(&w, "cmdUncheckAllItems")->click();
        QCOMPARE(w.List().CheckedCount(), 0);

        // Ctrl+A selects all three rows, which is also what enables cmdRemoveItems.
        QTest::keyClick(tasks, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(tasks->selectionModel()->selectedRows().size(), 3);
        QVERIFY(child<QPushButton>(&w, "cmdRemoveItems")->isEnabled());
        // Enter opens only a single selected row.
        QTest::keyClick(tasks, Qt::Key_Return);
        // With three rows selected, Enter neither opens anything nor asks anything; no answer was
        // queued, and the prompter saw no question.
        QVERIFY(shell.opened.isEmpty());
        tasks->selectionModel()->select(w.List().index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A URL row asks before opening. IDOK answers the question, whose text is the URL, a blank
        // line, then the question.
        prompter.queue(IDOK);
        QTest::keyClick(tasks, Qt::Key_Return);
        QCOMPARE(shell.opened, QStringList{QStringLiteral("http://x.org/a.jpg")});
        QCOMPARE(prompter.last().text, QStringLiteral("http://x.org/a.jpg\r\n\r\nDo you want to open this web site?"));

        // Delete removes the selected rows and saves at once.
        tasks->selectionModel()->select(w.List().index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(tasks, Qt::Key_Delete);
        QCOMPARE(displayed(tasks, 0), QStringList{QStringLiteral("/b.jpg")});
        QCOMPARE(savedRows(), 1);
        QVERIFY(!child<QPushButton>(&w, "cmdRemoveItems")->isEnabled());

        // Insert: the add-file dialog in its remembered folder, which it then remembers.
        const QString file = source(QStringLiteral("added.png"), test::paddedPicture(2048));
        // Seeds the remembered folder so the dialog has to start there. After a file is picked,
        // the same key holds the picked file's folder.
        QVERIFY(tsWriteStringToINI(QStringLiteral("Recent Directories"), QStringLiteral("Last Uploader Add File Directory"),
                                   QStringLiteral("/old/folder/"), GetGroupSettingsFile()));
        // The next open-file dialog returns this file as if the user had picked it.
        dialogs.queue(file);
        QTest::keyClick(tasks, Qt::Key_Insert);
        QCOMPARE(dialogs.last().options.initialFolder, QStringLiteral("/old/folder/"));
        QCOMPARE(dialogs.last().options.filter,
                 QStringLiteral("Pictures|*.JPG;*.JPE;*.JPEG;*.JFIF;*.GIF;*.BMP;*.DIB;*.RLE;*.PNG;*.WEBP;*.TIF;"
                                "*.TIFF;*.HEIC;*.HEIF;*.AVIF|All files|*.*"));
        QCOMPARE(tsReadStringFromINI(QStringLiteral("Recent Directories"), QStringLiteral("Last Uploader Add File Directory"),
                                     {}, GetGroupSettingsFile()),
                 tsGetFilePath(file));
        QCOMPARE(displayed(tasks, 0).last(), QStringLiteral("added.png"));
        // 2048 bytes show as "2.00 KB", while SizeBytesRole still gives the exact byte count.
        QCOMPARE(displayed(tasks, 1).last(), QStringLiteral("2.00 KB"));
        QCOMPARE(tasks->model()->index(1, UploadList::ColSize).data(UploadList::SizeBytesRole).toInt(), 2048);
        QCOMPARE(savedRows(), 2);
        // An empty answer behaves like a cancelled dialog, so the row count stays at 2.
        dialogs.queue(QString());
        QTest::keyClick(tasks, Qt::Key_Insert);
        QCOMPARE(w.List().count(), 2);

        // Ctrl+Insert and cmdBatchAddFiles open the batch windows modally over this one.
        QStringList opened;
        // Records each modal window's name, checks that the uploader is its parent, and closes it
        // so the blocking key press or click can return.
        auto closeModal = [&](QWidget* modal) {
            opened.append(modal->objectName());
            QCOMPARE(modal->parentWidget(), &w);
            modal->close();
        };
        test::onNextModal(closeModal);
        QTest::keyClick(tasks, Qt::Key_Insert, Qt::ControlModifier);
        test::onNextModal(closeModal);
        child<QPushButton>(&w, "cmdBatchAddFiles")->click();
        QCOMPARE(opened, QStringList({QStringLiteral("frmBatchURLs"), QStringLiteral("frmBatch")}));
    }

    void windowKeys()
    {
        test::ScriptedPrompter prompter;
        RecordingShell shell;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* tasks = child<QTreeView>(&w, "lvTasks");
        auto* caption = child<QPlainTextEdit>(&w, "txtCaption");
        auto* tags = child<QLineEdit>(&w, "txtTags");
        // F6 moves focus from the list to the caption box and back.
        QTest::keyClick(tasks, Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), caption);
        QTest::keyClick(caption, Qt::Key_F6);
        QCOMPARE(QApplication::focusWidget(), tasks);

        // Shift+Insert takes the clipboard as a file path, even where a box would paste it.
        shell.clipboard = source(QStringLiteral("clip.jpg"), test::paddedPicture(40));
        tags->setFocus();
        // The tags box would normally paste text here; the window is expected to take the key
        // first, leaving the box empty and adding a saved row from the file named on the
        // clipboard.
        QTest::keyClick(tags, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(tags->text(), QString());
        QCOMPARE(w.List().count(), 1);
        QCOMPARE(w.List().item(0).OriginalFileName, QStringLiteral("clip.jpg"));
        QCOMPARE(savedRows(), 1);
        // Text that is not an existing file adds nothing, so the count stays at 1.
        shell.clipboard = QStringLiteral("http://x.org/not-a-file.jpg");
        QTest::keyClick(tags, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(w.List().count(), 1);

        // Ctrl+A in the caption box selects its text and types nothing.
        caption->setPlainText(QStringLiteral("some text"));
        caption->setFocus();
        QTest::keyClick(caption, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(caption->textCursor().selectedText(), QStringLiteral("some text"));

        // With every row unchecked, F5 only reports that there is nothing to upload and starts no
        // run.
        w.List().SetAllChecked(false);
        QTest::keyClick(tasks, Qt::Key_F5);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("No elements was checked. Nothing to upload.")});
        // When no run is going on, Escape hides the window. During a run,
        // escapeDuringTheThumbnailStops expects it to stop the run instead.
        QTest::keyClick(tasks, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    // URL rows ask first and only open on IDOK; picture rows open with no question. When the shell
    // reports failure, a message follows. An answer of 0 means nothing is queued because no
    // question is expected.
    void doubleClickOpens_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("opened");
        QTest::newRow("web site, OK") << true << int(IDOK) << true << true;
        QTest::newRow("web site, Cancel") << true << int(IDCANCEL) << true << false;
        QTest::newRow("picture") << false << 0 << true << true;
        QTest::newRow("picture that can't be opened") << false << 0 << false << true;
    }
    void doubleClickOpens()
    {
        QFETCH(bool, link);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        test::ScriptedPrompter prompter;
        RecordingShell shell;
        QFETCH(bool, opens);
        // Set before the window is built, so the first Open already gets this result.
        shell.opens = opens;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.PasteToList(link ? QStringLiteral("http://x.org/a.jpg") : source(QStringLiteral("p.jpg"), test::paddedPicture(40)), false, false));
        // The window is expected to open the row's FileName, which for a local picture is the
        // row's own copy rather than the source path.
        const QString target = w.List().item(0).FileName;
        if (answer)
            prompter.queue(answer);
        auto* tasks = child<QTreeView>(&w, "lvTasks");
        // Aims at the centre of the row's column 2 cell in viewport coordinates, where the mouse
        // events below are sent.
        const QPoint at = tasks->visualRect(w.List().index(0, 2)).center();
        QTest::mouseClick(tasks->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tasks->viewport(), Qt::LeftButton, {}, at);
        // The click, double-click and release together make one full double-click gesture at the
        // same point.
        QTest::mouseRelease(tasks->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(shell.opened, opened ? QStringList{target} : QStringList());
        if (!opens)
            QCOMPARE(prompter.last().text, target + QStringLiteral("\r\n\r\nCan't open picture."));
        // No queued answer is left over. For the Cancel row this proves the question was actually
        // shown even though nothing opened.
        QCOMPARE(prompter.pending(), 0);
    }

    void droppedFiles()
    {
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QWidget* viewport = child<QTreeView>(&w, "lvTasks")->viewport();
        // Sends a drag-enter and then a drop to the viewport, and returns whether the enter was
        // accepted. The drop is sent either way, so a refused drag must also add nothing.
        auto drop = [&](QMimeData* data) {
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &dropped);
            return enter.isAccepted();
        };
        QMimeData text;
        text.setText(QStringLiteral("http://x.org/a.jpg"));
        // Plain text with no URLs is refused at the enter stage.
        QVERIFY(!drop(&text));
        QCOMPARE(w.List().count(), 0);

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(source(QStringLiteral("one.jpg"), test::paddedPicture(40, 1))),
                       QUrl(QStringLiteral("http://x.org/web.jpg")),
                       QUrl::fromLocalFile(source(QStringLiteral("two.gif"), test::paddedPicture(42, 2)))});
        // Only local files are added, in drop order; the http URL between them is skipped.
        QVERIFY(drop(&files));
        QCOMPARE(displayed(child<QTreeView>(&w, "lvTasks"), 0),
                 QStringList({QStringLiteral("one.jpg"), QStringLiteral("two.gif")}));
        QCOMPARE(savedRows(), 2);
        // 40 + 42 bytes from the two files gives 82, with both rows checked.
        QCOMPARE(child<QLabel>(&w, "lblListInfo")->text(), QStringLiteral("2 / 2 [82 bytes]"));
    }

    // Picks three files in one dialog. The order the dialog returns them in is kept: c, a, b. Only
    // a.jpg has a ".RuviaDescription" side file, and its text replaces the box caption for that
    // row; turning off SET_AskBeforeApplyDescription applies it without a question. The whole
    // batch is saved once, and each row's file ends up inside SET_UploadsPath.
    void addFileTakesSeveralFiles()
    {
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        SET_AskBeforeApplyDescription = false;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        child<QPlainTextEdit>(&w, "txtCaption")->setPlainText(QStringLiteral("box caption"));
        child<QCheckBox>(&w, "chkTagsFromCaption")->setChecked(true);
        const QStringList files{source(QStringLiteral("c.png"), test::paddedPicture(43, 3)),
                                source(QStringLiteral("a.jpg"), test::paddedPicture(40, 1)),
                                source(QStringLiteral("b.gif"), test::paddedPicture(42, 2))};
        QVERIFY(test::writeFile(files.at(1) + QStringLiteral(".RuviaDescription"), "side, caption"));
        QSignalSpy saves(&w.List(), &UploadList::listSaved);
        dialogs.queue(files);
        QTest::keyClick(child<QTreeView>(&w, "lvTasks"), Qt::Key_Insert);

        QVERIFY(dialogs.last().many);
        QCOMPARE(displayed(child<QTreeView>(&w, "lvTasks"), 0),
                 QStringList({QStringLiteral("c.png"), QStringLiteral("a.jpg"), QStringLiteral("b.gif")}));
        QCOMPARE(saves.count(), 1);
        QCOMPARE(savedRows(), 3);
        for (const UploadItem& it : w.List().items())
            QVERIFY2(IsFileInFolder(it.FileName, SET_UploadsPath), qPrintable(it.FileName));
        QCOMPARE(w.List().item(0).Caption, QStringLiteral("box caption"));
        QCOMPARE(w.List().item(1).Caption, QStringLiteral("side, caption"));
        // A caption containing a comma becomes one quoted tag, so "side, caption" is not split
        // into two tags.
        QCOMPARE(w.List().item(1).Tags, QStringLiteral("\"side, caption\""));
        // The tags rule ran for each file in turn, so the last one's caption shows.
        QCOMPARE(w.List().item(2).Tags, QStringLiteral("box caption"));
        QCOMPARE(child<QLineEdit>(&w, "txtTags")->text(), QStringLiteral("box caption"));
        // Caption history holds each distinct caption used once, oldest first.
        QCOMPARE(w.List().captionHistory.Entries(),
                 QStringList({QStringLiteral("box caption"), QStringLiteral("side, caption")}));
        // The remembered folder is that of the first picked file; all three share it here.
        QCOMPARE(tsReadStringFromINI(QStringLiteral("Recent Directories"),
                                     QStringLiteral("Last Uploader Add File Directory"), {}, GetGroupSettingsFile()),
                 tsGetFilePath(files.first()));
        QVERIFY(prompter.messages().isEmpty());
    }

    // With no remembered folder, the add dialog opens in Pictures when it exists, otherwise in
    // Documents, otherwise in the home folder.
    void addFileStartsInPictures_data()
    {
        QTest::addColumn<bool>("pictures");
        QTest::addColumn<bool>("documents");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Pictures folder") << true << true << QStringLiteral("pics");
        QTest::newRow("no Pictures folder") << false << true << QStringLiteral("docs");
        QTest::newRow("neither") << false << false << QString();
    }
    void addFileStartsInPictures()
    {
        QFETCH(bool, pictures);
        QFETCH(bool, documents);
        QFETCH(QString, expected);
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        const QString pics = profile.root() + QStringLiteral("/pics");
        const QString docs = profile.root() + QStringLiteral("/docs");
        QDir(pics).removeRecursively();
        QDir(docs).removeRecursively();
        if (pictures)
            QVERIFY(QDir().mkpath(pics));
        if (documents)
            QVERIFY(QDir().mkpath(docs));
        // The user-dirs file names both folders even when one was not created. A named but missing
        // folder is not chosen, and the search moves on.
        const QString userDirs = profile.configHome() + QStringLiteral("/user-dirs.dirs");
        QVERIFY(test::writeFile(userDirs, QStringLiteral("XDG_PICTURES_DIR=\"%1\"\nXDG_DOCUMENTS_DIR=\"%2\"\n")
                                      .arg(pics, docs)
                                      .toUtf8()));
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        dialogs.queue(QString());
        child<QPushButton>(&w, "cmdAddFile")->click();
        // Removed straight after the click so later tests do not see these folders. The dialog
        // options were already recorded by then.
        QFile::remove(userDirs);
        QCOMPARE(dialogs.last().options.initialFolder,
                 expected.isEmpty() ? QDir::homePath() : profile.root() + u'/' + expected);
    }

    // Uses ScriptedShell because it can hold a clipboard image. With no text on the clipboard, the
    // picture is saved as a PNG in the uploads folder under a braced upper-case name, and the
    // row's original name carries the time it was taken.
    void clipboardPicture()
    {
        test::ScriptedPrompter prompter;
        test::ScriptedShell shell;
        CStatistics stats(GetGroupSettingsFile());
        frmUploader w(nullptr, &stats);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* tasks = child<QTreeView>(&w, "lvTasks");
        auto* tags = child<QLineEdit>(&w, "txtTags");
        QImage picture(37, 21, QImage::Format_RGB32);
        picture.fill(QColor(200, 30, 90));
        shell.clipboardImage = picture;

        // One second is subtracted because the name's timestamp has whole-second precision and can
        // round below the current time.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        tags->setFocus();
        QTest::keyClick(tags, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(w.List().count(), 1);
        QCOMPARE(tags->text(), QString());
        const UploadItem it = w.List().item(0);
        QVERIFY(IsFileInFolder(it.FileName, SET_UploadsPath));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}\\.PNG$")).match(tsGetFileName(it.FileName)).hasMatch(),
                 qPrintable(it.FileName));
        QImageReader reader(it.FileName);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage back = reader.read();
        QCOMPARE(back.size(), picture.size());
        // The bottom-right pixel keeps its exact colour, so the saved copy loses nothing.
        QCOMPARE(back.pixelColor(36, 20), QColor(200, 30, 90));
        const QRegularExpressionMatch name =
            QRegularExpression(QStringLiteral("^Clipboard picture (\\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d)\\.png$"))
                .match(it.OriginalFileName);
        QVERIFY2(name.hasMatch(), qPrintable(it.OriginalFileName));
        const QDateTime stamp = QDateTime::fromString(name.captured(1), QStringLiteral("yyyy-MM-dd HH-mm-ss"));
        QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTime());
        // The row's size is the size of the written PNG, not of the in-memory image.
        QCOMPARE(it.SizeBytes, int(QFileInfo(it.FileName).size()));
        QCOMPARE(savedRows(), 1);

        // Ctrl+V in the list does the same; the same picture again is asked
        // about first.
        tasks->setFocus();
        // The same picture again triggers a question naming the earlier row. IDYES adds it anyway,
        // as a new row with a file of its own.
        prompter.queue(IDYES);
        QTest::keyClick(tasks, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(w.List().count(), 2);
        QVERIFY(prompter.last().text.contains(QStringLiteral("already in the upload queue: ") + it.OriginalFileName));
        prompter.clear();
        QVERIFY(w.List().item(1).FileName != it.FileName);

        // Text on the clipboard is taken as before, the picture left alone.
        shell.clipboard = QStringLiteral("http://x.org/not-a-file.jpg");
        // Text on the clipboard takes priority over the picture still held there. Text that is not
        // a file adds nothing, and a file path is added as usual.
        QTest::keyClick(tags, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(w.List().count(), 2);
        shell.clipboard = source(QStringLiteral("clip.jpg"), test::paddedPicture(44, 4));
        QTest::keyClick(tags, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(w.List().count(), 3);
        QCOMPARE(w.List().item(2).OriginalFileName, QStringLiteral("clip.jpg"));

        // The picture posts like any file.
        w.List().SetChecked(1, false);
        w.List().SetChecked(2, false);
        child<QPushButton>(&w, "cmdUpload")->click();
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        QCOMPARE(GetLinksList(), QStringList{lastLinkId() + QStringLiteral(" :: ") + it.OriginalFileName});
        QCOMPARE(w.List().count(), 2);
        QVERIFY(!QFile::exists(it.FileName));
        const QJsonArray writes = standin.requests(QStringLiteral("write"));
        QCOMPARE(writes.size(), 1);
        const QByteArray posted = test::StandIn::fieldBytes(writes.first().toObject(), QStringLiteral("data"));
        // The data field carries PNG bytes that decode back to the clipboard picture's size.
        QVERIFY(posted.startsWith("\x89PNG"));
        QCOMPARE(QImage::fromData(posted, "PNG").size(), picture.size());
    }

    // SetStatusColor maps 0, 1 and 2 to green, yellow and red. Each yellow call adds one to the
    // number in the label, giving "1" then "2". A red call leaves the number as it is, and text
    // that is not a number restarts the count at "1". SetUploadStatusColor reaches the same label
    // because the window is the registered indicator.
    void statusIndicator()
    {
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        auto* result = child<QLabel>(&w, "lblResult");
        w.SetStatusColor(0);
        QCOMPARE(colourOf(result), QColor(0, 255, 0));
        SetUploadStatusColor(1); // as the post lookup does
        QCOMPARE(colourOf(result), QColor(255, 255, 0));
        QCOMPARE(result->text(), QStringLiteral("1"));
        w.SetStatusColor(1);
        QCOMPARE(result->text(), QStringLiteral("2"));
        w.SetStatusColor(2);
        QCOMPARE(colourOf(result), QColor(255, 0, 0));
        QCOMPARE(result->text(), QStringLiteral("2"));
        result->setText(QStringLiteral("x"));
        w.SetStatusColor(1);
        QCOMPARE(result->text(), QStringLiteral("1"));

        const QString dont = QStringLiteral("Don't click here! It's just indicate if any errors occured sending or receiving posts.");
        const QString secret = QStringLiteral("Ok. There is a secret in this prog. Open about box and drag icon to program title.");
        // Four clicks on the label give the warning twice, the other message on the third click,
        // then the warning again.
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(result, Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList({dont, dont, secret, dont}));
    }

    // Three 300000-byte pictures are queued with only the last one checked. Writes are delayed by
    // 300 ms so check sees the running window: nine controls disabled, the progress panel shown
    // and Stop enabled. The position text counts only checked rows. After the run the unchecked
    // rows remain, the status is green, and the one link names c.jpg.
    void aRunFromTheWindow()
    {
        test::ScriptedPrompter prompter;
        CStatistics stats(GetGroupSettingsFile());
        frmUploader w(nullptr, &stats);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int seed = 0;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            QVERIFY(w.PasteToList(source(QString::fromLatin1(name), test::paddedPicture(300000, ++seed)), false, false));
        // Only the last row is checked: the two before it keep their places.
        w.List().SetChecked(0, false);
        w.List().SetChecked(1, false);
        // Long enough for the window to be looked at while it runs.
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'delay','ms':300}")));
        QStringList disabledDuringRun;
        bool panelShown = false;
        QString position;
        whileRunning(w, [&] {
            if (!w.IsUploading())
                return false;
            for (const char* name : {"txtCaption", "txtTags", "cboPostState", "lvTasks", "cmdAddFile", "cmdUpload",
                                     "cmdCheckAllItems", "cmdHistory", "chkTagsFromCaption"})
                if (!child<QWidget>(&w, name)->isEnabled())
                    disabledDuringRun.append(QString::fromLatin1(name));
            panelShown = child<QWidget>(&w, "pnlProgress")->isVisible() && child<QWidget>(&w, "cmdStop")->isEnabled();
            position = child<QLabel>(&w, "lblRunPosition")->text();
            return true;
        });
        child<QPushButton>(&w, "cmdUpload")->click();
        QCOMPARE(disabledDuringRun.size(), 9);
        QVERIFY(panelShown);
        QCOMPARE(position, QStringLiteral("Picture 1 of 1"));
        QVERIFY(!child<QWidget>(&w, "pnlProgress")->isVisible());
        QCOMPARE(child<QLabel>(&w, "lblProgress")->text(), QStringLiteral("All done..."));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        QCOMPARE(displayed(child<QTreeView>(&w, "lvTasks"), 0), QStringList({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
        QCOMPARE(colourOf(child<QLabel>(&w, "lblResult")), QColor(0, 255, 0));
        QCOMPARE(GetLinksList(), QStringList{lastLinkId() + QStringLiteral(" :: c.jpg")});
        // More than 300000 bytes were sent because the single posted file alone is that size, plus
        // the rest of the request.
        QVERIFY(stats.CurrentSentBytes > 300000);
        QVERIFY(child<QPushButton>(&w, "cmdUpload")->isEnabled());
    }

    // Starting from all settings on, each row turns off one of: resolving posts, fetching
    // thumbnails, copying into the base, and the user-name format.
    void uploadingSettings_data()
    {
        QTest::addColumn<bool>("resolve");
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<bool>("copy");
        QTest::addColumn<bool>("atto");
        QTest::newRow("all on") << true << true << true << true;
        QTest::newRow("resolve off") << false << true << true << true;
        QTest::newRow("thumbnails off") << true << false << true << true;
        QTest::newRow("copy off") << true << true << false << true;
        QTest::newRow("atto off") << true << true << true << false;
    }
    // One file row and one URL row are posted in a single run. Afterwards the list and the uploads
    // folder are empty and there are two links: the file's first, then the URL's.
    void uploadingSettings()
    {
        QFETCH(bool, resolve);
        QFETCH(bool, thumbnails);
        QFETCH(bool, copy);
        QFETCH(bool, atto);
        SET_ResolvePosts = resolve;
        SET_DownloadThumbnails = thumbnails;
        SET_CopyUploadedFileToBase = copy;
        SET_AttoFormat = atto;
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        const QByteArray bytes = test::pictureBytes(300, 200, qRgb(200, 40, 40));
        QVERIFY(w.PasteToList(source(QStringLiteral("pic.jpg"), bytes), false, false));
        QVERIFY(w.PasteToList(QStringLiteral("http://pics.example.org/web.jpg"), false, false));
        child<QPushButton>(&w, "cmdUpload")->click();
        QCOMPARE(w.List().count(), 0);
        QCOMPARE(test::entriesOf(SET_UploadsPath), QStringList());
        const QStringList links = GetLinksList();
        QCOMPARE(links.size(), 2);
        const QString fileId = links.first().section(u' ', 0, 0), linkId = links.last().section(u' ', 0, 0);
        QCOMPARE(LinkAttribute(FindLink(fileId), "UserName"), tsGetFullUserName(atto));
        QCOMPARE(IsLinkResolved(fileId), resolve);
        // Resolving makes one read per post. Thumbnails, fetched only when resolving is on, add
        // one picture request per post.
        QCOMPARE(standin.requests(QStringLiteral("read")).size(), resolve ? 2 : 0);
        QCOMPARE(standin.requests(QStringLiteral("picture")).size(), resolve && thumbnails ? 2 : 0);
        QCOMPARE(QFile::exists(GetThumbnailFileName(fileId)), resolve && thumbnails);
        // The uploaded file is copied into the base only when resolving and copying are both on,
        // and the copy has the source's exact bytes.
        if (resolve && copy)
            QCOMPARE(test::readAll(GetPictureFileName(fileId)), bytes);
        else
            QVERIFY(!QFile::exists(GetPictureFileName(fileId)));
        // A posted link item is never copied into the base.
        QVERIFY(!QFile::exists(GetPictureFileName(linkId)));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
    }

    // Thumbnail downloads are slowed: a 300 ms wait, then 64-byte chunks every 150 ms. This makes
    // room for Escape after the first post is resolved but before its thumbnail arrives. Escape is
    // expected to stop the run without closing the window or asking anything. The status turns
    // red, the resolved link stays without a thumbnail, and the second row is never written.
    void escapeDuringTheThumbnailStops()
    {
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.PasteToList(source(QStringLiteral("first.jpg"), test::paddedPicture(5000)), false, false));
        // Unlike the first row, this row is pasted with the last argument true; the run never
        // reaches it anyway.
        QVERIFY(w.PasteToList(source(QStringLiteral("second.jpg"), test::paddedPicture(5000, 2)), false, true));
        const QString copy = w.List().item(0).FileName;
        QVERIFY(standin.addFault(json("{'endpoint':'picture','kind':'slow','chunkBytes':64,'chunkDelayMs':150,'delayMs':300}")));
        bool escaped = false;
        // The post is resolved before its thumbnail is fetched.
        whileRunning(w, [&] {
            if (GetLinksCount() == 0 || !IsLinkResolved(lastLinkId()))
                return false;
            // Escape goes to the focused widget, or to the window when nothing has focus, so the
            // key reaches the window from wherever focus is.
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
            escaped = true;
            return true;
        });
        child<QPushButton>(&w, "cmdUpload")->click();
        QVERIFY(escaped);
        QVERIFY(w.isVisible());
        QVERIFY(!w.IsUploading());
        QVERIFY(prompter.messages().isEmpty());
        QCOMPARE(colourOf(child<QLabel>(&w, "lblResult")), QColor(255, 0, 0));
        const QString id = lastLinkId();
        // Reads the base back from what was stored, so the count shows the resolved link was kept
        // despite the stop.
        xhXMLDocument base;
        QVERIFY(test::LoadDurableBase(base));
        QCOMPARE(int(base.SelectNodes(QStringLiteral("/Links/Link[@Resolved='True']")).size()), 1);
        QVERIFY(!QFile::exists(GetThumbnailFileName(id)));
        // The posted row is gone from the window, the folder and the saved list;
        // the next one waits for another run.
        QCOMPARE(displayed(child<QTreeView>(&w, "lvTasks"), 0), QStringList{QStringLiteral("second.jpg")});
        QVERIFY(!QFile::exists(copy));
        QCOMPARE(savedRows(), 1);
        QCOMPARE(standin.requests(QStringLiteral("write")).size(), 1);
    }

    // The service drops the connection on the write. The row stays in the list with its file and
    // its saved entry, now marked with the unconfirmed state, delay and time. No post is made and
    // no link is added. A second run then posts it exactly once and clears the list.
    void droppedConnectionDuringTheWrite()
    {
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        const QByteArray bytes = test::paddedPicture(100000, 5);
        // A caption of its own: no earlier test's post can pass for it.
        child<QPlainTextEdit>(&w, "txtCaption")->setPlainText(QStringLiteral("Dropped during the write"));
        QVERIFY(w.PasteToList(source(QStringLiteral("drop.jpg"), bytes), false, true));
        const UploadItem queued = w.List().item(0);
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'drop'}")));
        // Counted before the run; the checks compare against this starting value rather than zero.
        const qint64 postsBefore = standin.posts().size();
        child<QPushButton>(&w, "cmdUpload")->click();
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't send post.")));
        // The row stays, marked as a write that may have made its post.
        UploadItem marked = queued;
        marked.UnconfirmedState = StatePublishNow;
        marked.UnconfirmedAfter = QStringLiteral("0");
        // The time of the failed write cannot be known ahead, so it is copied from the row and
        // only checked for being valid. Every other field must match exactly.
        marked.UnconfirmedAt = w.List().item(0).UnconfirmedAt;
        QVERIFY(marked.UnconfirmedAt.isValid());
        QCOMPARE(w.List().items(), QList<UploadItem>{marked});
        QCOMPARE(test::readAll(queued.FileName), bytes);
        QCOMPARE(savedRows(), 1);
        QCOMPARE(colourOf(child<QLabel>(&w, "lblResult")), QColor(255, 0, 0));
        QCOMPARE(standin.requests(QStringLiteral("write")).size(), 1);
        // The recorded write has status 0 and no post was made, so the row cannot be treated as
        // posted.
        QCOMPARE(standin.requests(QStringLiteral("write")).first().toObject().value(QStringLiteral("status")).toInt(), 0);
        QCOMPARE(standin.posts().size(), postsBefore);
        QCOMPARE(GetLinksCount(), 0);

        // The next run posts it once.
        prompter.clear();
        child<QPushButton>(&w, "cmdUpload")->click();
        // The marked row is written again: two writes in total, one new post and one link.
        QCOMPARE(standin.requests(QStringLiteral("write")).size(), 2);
        QCOMPARE(standin.posts().size(), postsBefore + 1);
        QCOMPARE(GetLinksCount(), 1);
        QCOMPARE(w.List().count(), 0);
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
    }

    // Reads of the 600000-byte write are slowed to 32768 bytes every 50 ms, which is 19 reads or
    // about 950 ms. close() therefore lands during the run, and the window is expected to stay
    // visible. The run ends with one "Can't send post." message, the row is kept, and closing
    // works again once the run is over.
    void closingIsRefusedWhileRunning()
    {
        test::ScriptedPrompter prompter;
        frmUploader w(nullptr, nullptr);
        w.show();
        QVERIFY(w.PasteToList(source(QStringLiteral("big.jpg"), test::paddedPicture(600000)), false, true));
        QVERIFY(standin.addFault(json("{'endpoint':'write','kind':'slow','readBytes':32768,'readDelayMs':50}")));
        bool stillShown = false;
        whileRunning(w, [&] {
            if (!w.IsUploading())
                return false;
            w.close();
            stillShown = w.isVisible();
            return true;
        });
        child<QPushButton>(&w, "cmdUpload")->click();
        QVERIFY(stillShown);
        QVERIFY(w.isVisible());
        QCOMPARE(prompter.messages().size(), 1);
        QVERIFY(prompter.last().text.startsWith(QStringLiteral("Can't send post.")));
        QCOMPARE(w.List().count(), 1);
        w.close();
        QVERIFY(!w.isVisible());
    }
};

// Creates the application object the widgets need and runs each private slot in order, with init
// before every test.
QTEST_MAIN(TestFrmUploader)
#include "test_frmuploader.moc"
