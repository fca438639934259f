// The batch windows, offscreen, over a real upload window: what they list and
// show, their keys, and the items they queue in it.
#include "guitest.h"
#include "scriptedfiledialogs.h"
#include "scriptedprompter.h"
#include "servicefixture.h"
#include "testenv.h"
#include "uploadfixture.h"

#include "gui/upload/frmbatch.h"
#include "gui/upload/frmbatchurls.h"
#include "gui/upload/frmuploader.h"
#include "platform/inifile.h"
#include "platform/waitcursor.h"
#include "upload/uploadlist.h"

#include <QCompleter>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ruvia;
using test::child;

namespace {

// Reads each row's display text for col through the list's model index, giving the strings the
// upload window shows.
QStringList column(UploadList& list, int col)
{
    QStringList out;
    for (int r = 0; r < list.count(); ++r)
        out.append(list.index(r, col).data().toString());
    return out;
}

// Selected entries in list order, for comparing against allNames.
QStringList selectedNames(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            out.append(list->item(i)->text());
    return out;
}

QStringList allNames(QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out.append(list->item(i)->text());
    return out;
}

} // namespace

class TestFrmBatch : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    QString folder;

    // The default content is one byte; callers pass real picture bytes when the files must differ
    // as pictures.
    void touch(const QString& name, const QByteArray& bytes = "x")
    {
        QVERIFY(test::writeFile(folder + u'/' + name, bytes));
    }
    // frmBatch opens on this stored folder; folderWindowOnLoad shows that, without it, it opens on
    // the documents folder.
    void storeFolder(const QString& path)
    {
        QVERIFY(tsWriteStringToINI(QStringLiteral("Recent Directories"), QStringLiteral("Last Batch Directory"), path,
                                   GetGroupSettingsFile()));
    }
    // Loads the saved list into a fresh UploadList, so it counts only the rows that reached disk,
    // not the window's rows.
    static int savedRows()
    {
        UploadList saved;
        saved.LoadListedUploads();
        return saved.count();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The XDG documents folder is pointed inside the profile and created, so the default path
        // that frmBatch shows is an existing folder under the test's control.
        QVERIFY(FileObject::writeText(profile.configHome() + QStringLiteral("/user-dirs.dirs"),
                                      QStringLiteral("XDG_DOCUMENTS_DIR=\"%1/documents\"\n").arg(profile.root())));
        QVERIFY(QDir().mkpath(profile.root() + QStringLiteral("/documents")));
    }

    void init()
    {
        QVERIFY(test::openFreshGroup(profile.root()));
        ResetSettingsToDefaults();
        folder = profile.root() + QStringLiteral("/pictures");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
    }

    void folderWindowOnLoad()
    {
        test::ScriptedPrompter prompter;
        frmUploader up(nullptr, nullptr);
        {
            // No stored folder: the documents folder.
            frmBatch w(&up, up);
            // Nothing is stored yet, so the box shows the documents folder, the title counts 0 and
            // Create posts is off.
            QCOMPARE(child<QLineEdit>(&w, "txtPath")->text(), tsGetSpecialFolder(CSIDL_PERSONAL));
            QCOMPARE(w.windowTitle(), QStringLiteral("Batch mode :: 0 :: Ruvia"));
            QVERIFY(!child<QPushButton>(&w, "cmdCreatePhoto")->isEnabled());
        }
        // Only a.JPG and b.Png are listed: extensions are matched regardless of case, and txt, jp,
        // pe and if are left out.
        for (const char* n : {"b.Png", "a.JPG", "notes.txt", "k.jp", "l.pe", "m.if"})
            touch(QString::fromLatin1(n));
        storeFolder(folder);
        frmBatch w(&up, up);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(child<QLabel>(&w, "lblNote")->text(),
                 QStringLiteral("You must specify caption, tags and group at main dialog. Here you can only select folder!"));
        auto* path = child<QLineEdit>(&w, "txtPath");
        auto* files = child<QListWidget>(&w, "lstFiles");
        auto* create = child<QPushButton>(&w, "cmdCreatePhoto");
        QCOMPARE(path->text(), folder);
        // Listed in name order, a before b, and every entry is selected on opening.
        QCOMPARE(allNames(files), QStringList({QStringLiteral("a.JPG"), QStringLiteral("b.Png")}));
        QCOMPARE(selectedNames(files), allNames(files));
        QCOMPARE(w.windowTitle(), QStringLiteral("Batch mode :: 2 :: Ruvia"));
        QCOMPARE(create->text(), QStringLiteral("Create posts"));
        QVERIFY(create->isEnabled());
        QCOMPARE(child<QPushButton>(&w, "cmdBatchPathHistory")->text(), QStringLiteral("History"));
        // Completion offers folders only.
        auto* model = qobject_cast<QFileSystemModel*>(path->completer()->model());
        QVERIFY(model);
        QVERIFY(!(model->filter() & QDir::Files));
        QVERIFY(model->filter() & QDir::Dirs);

        // The default button is Create posts, except while the box has the focus.
        files->setFocus();
        QVERIFY(create->isDefault());
        path->setFocus();
        QVERIFY(!create->isDefault());
        files->setFocus();
        QVERIFY(create->isDefault());

        // Selection drives the button; Ctrl+A in the list selects every entry.
        files->clearSelection();
        // With nothing selected the button turns off.
        QVERIFY(!create->isEnabled());
        QTest::keyClick(files, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(selectedNames(files), allNames(files));
        QVERIFY(create->isEnabled());
        QVERIFY(prompter.messages().isEmpty());
    }

    void choosingAFolder()
    {
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        touch(QStringLiteral("a.jpg"));
        const QString other = profile.root() + QStringLiteral("/other");
        QDir(other).removeRecursively();
        QVERIFY(test::writeFile(other + QStringLiteral("/x.gif"), "x"));
        QVERIFY(test::writeFile(other + QStringLiteral("/y.gif"), "x"));
        storeFolder(folder);
        {
            CHistory history;
            history.InitFileName(SET_DataPath, QStringLiteral("Batch Path History.DAT"));
            history.Add(other);
            history.SaveHistory();
        }
        frmUploader up(nullptr, nullptr);
        frmBatch w(&up, up);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* path = child<QLineEdit>(&w, "txtPath");
        auto* files = child<QListWidget>(&w, "lstFiles");

        // Enter lists what was typed, trimmed.
        path->setFocus();
        // Leading and trailing blanks are trimmed into the box, and the whole trimmed path is left
        // selected.
        path->setText(QStringLiteral("  ") + other + QStringLiteral(" "));
        QTest::keyClick(path, Qt::Key_Return);
        QCOMPARE(path->text(), other);
        QCOMPARE(path->selectedText(), other);
        QCOMPARE(allNames(files), QStringList({QStringLiteral("x.gif"), QStringLiteral("y.gif")}));
        // Listing a folder queues nothing in the upload window.
        QCOMPARE(up.List().count(), 0);

        // F5 lists afresh.
        QVERIFY(test::writeFile(other + QStringLiteral("/w.gif"), "x"));
        QTest::keyClick(files, Qt::Key_F5);
        QCOMPARE(allNames(files).size(), 3);
        // The title's count follows each listing: three files after F5.
        QCOMPARE(w.windowTitle(), QStringLiteral("Batch mode :: 3 :: Ruvia"));

        // A missing folder: the message, an empty list, and the path stays.
        const QString missing = other + QStringLiteral("/gone");
        path->setText(missing);
        QTest::keyClick(path, Qt::Key_Return);
        // Message layout: the missing path, a blank line, then the notice, shown with the critical
        // icon.
        QCOMPARE(prompter.texts(), QStringList{missing + QStringLiteral("\r\n\r\nDirectory was not found.")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        QCOMPARE(files->count(), 0);
        QCOMPARE(path->text(), missing);
        QVERIFY(!child<QPushButton>(&w, "cmdCreatePhoto")->isEnabled());

        // Browse: the picker starts in the box's folder; a choice is listed and the list takes the focus.
        dialogs.queue(folder);
        child<QPushButton>(&w, "cmdBrowse")->click();
        QVERIFY(dialogs.last().folder);
        QCOMPARE(dialogs.last().options.title, QStringLiteral("Choose directory with pictures to be converted in batch."));
        // The picker starts from the box's text, even though that folder does not exist.
        QCOMPARE(dialogs.last().options.initialFolder, missing);
        QCOMPARE(path->text(), folder);
        QCOMPARE(allNames(files), QStringList{QStringLiteral("a.jpg")});
        QCOMPARE(QApplication::focusWidget(), files);
        // An empty answer stands for a cancelled picker: the box and the list are left as they
        // were.
        dialogs.queue(QString());
        child<QPushButton>(&w, "cmdBrowse")->click();
        QCOMPARE(path->text(), folder);

        // An entry taken from the history is listed.
        test::onNextModal([&](QWidget* modal) {
            auto* list = child<QListWidget>(modal, "lstHistory");
            QCOMPARE(allNames(list), QStringList{other});
            list->setCurrentRow(0);
            child<QPushButton>(modal, "cmdOk")->click();
        });
        child<QPushButton>(&w, "cmdBatchPathHistory")->click();
        QCOMPARE(path->text(), other);
        QCOMPARE(allNames(files).size(), 3);

        // Esc closes; the folder and the history are kept for the next time.
        QTest::keyClick(files, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // The stored folder is the last one listed, not the first one the window opened on.
        QCOMPARE(tsReadStringFromINI(QStringLiteral("Recent Directories"), QStringLiteral("Last Batch Directory"), {},
                                     GetGroupSettingsFile()),
                 other);
        // The missing-folder notice is the only message in the whole test.
        QCOMPARE(prompter.messages().size(), 1);
    }

    void createPostsQueuesEveryFileOnceInOrder()
    {
        test::ScriptedPrompter prompter;
        QStringList names;
        // Three-digit padding, p000 to p499, keeps the listing order the same as the creation
        // order.
        for (int i = 0; i < 500; ++i) {
            names.append(QStringLiteral("p%1.jpg").arg(i, 3, 10, QChar(u'0')));
            // Each its own file: the same bytes twice would be asked about.
            touch(names.last(), test::paddedPicture(40, i + 1));
        }
        storeFolder(folder);
        frmUploader up(nullptr, nullptr);
        // An address row queued first, so the 500 created rows must come after it.
        QVERIFY(up.PasteToList(QStringLiteral("http://x.org/first.jpg"), false, true));
        child<QPlainTextEdit>(&up, "txtCaption")->setPlainText(QStringLiteral("Holiday"));
        frmBatch w(&up, up);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* path = child<QLineEdit>(&w, "txtPath");
        auto* files = child<QListWidget>(&w, "lstFiles");
        QCOMPARE(allNames(files), names);

        // Rows when the wait cursor went up and when it came down.
        int depth = 0;
        QList<int> cursorRows;
        setWaitCursorHandler([&](bool on) {
            if (on ? depth++ == 0 : --depth == 0)
                cursorRows.append(up.List().count());
        });
        // Ctrl+Enter in the box puts the listed folder back and creates the posts.
        path->setFocus();
        path->setText(QStringLiteral("/somewhere/else"));
        QTest::keyClick(path, Qt::Key_Return, Qt::ControlModifier);
        setWaitCursorHandler({});
        QCOMPARE(path->text(), folder);
        // Raised when only the address row was queued and lowered after all 500 were added, so a
        // single wait covers the whole batch.
        QCOMPARE(cursorRows, QList<int>({1, 501}));
        QCOMPARE(prompter.texts(), QStringList{QStringLiteral("All done ^_^v")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONINFORMATION));
        // The address row shows its path part, the file rows their names, in listing order.
        QCOMPARE(column(up.List(), UploadList::ColFileName), QStringList{QStringLiteral("/first.jpg")} + names);
        // Created rows take the caption typed in the upload window.
        QCOMPARE(column(up.List(), UploadList::ColCaption).last(), QStringLiteral("Holiday"));
        // 500 copies in the uploads folder: the address row has none, but it is saved, making 501
        // saved rows.
        QCOMPARE(test::entriesOf(SET_UploadsPath).size(), 500);
        QCOMPARE(savedRows(), 501);
        QCOMPARE(selectedNames(files), QStringList());
        QVERIFY(!child<QPushButton>(&w, "cmdCreatePhoto")->isEnabled());
    }

    void vanishedAndUncopyableFilesAreSkipped()
    {
        test::HookedPrompter prompter;
        const QString big = folder + QStringLiteral("/b.jpg");
        for (const char* n : {"a.jpg", "c.jpg", "d.jpg"})
            touch(QString::fromLatin1(n), test::paddedPicture(40, n[0]));
        // 3 MiB, above the 256 KiB write limit set below.
        touch(QStringLiteral("b.jpg"), test::paddedPicture(3 * 1024 * 1024));
        storeFolder(folder);
        frmUploader up(nullptr, nullptr);
        frmBatch w(&up, up);
        // All four are listed before d.jpg is deleted, so d.jpg vanishes between listing and
        // creating.
        QCOMPARE(child<QListWidget>(&w, "lstFiles")->count(), 4);
        QVERIFY(QFile::remove(folder + QStringLiteral("/d.jpg")));

        // b.jpg cannot be written whole: Retry fails again, Cancel skips it alone.
        test::FileSizeLimit limit;
        limit.set(256 * 1024);
        int asked = 0;
        // The limit is lifted only when the second question is asked; Retry on the first question
        // therefore fails again, and the Cancel queued for the second skips b.jpg even though it
        // could now be written.
        prompter.onAsk = [&] {
            if (++asked == 2)
                limit.lift();
        };
        prompter.queue({IDRETRY, IDCANCEL});
        child<QPushButton>(&w, "cmdCreatePhoto")->click();
        // Lifted here as well, so the limit cannot outlast this test.
        limit.lift();
        const QString cantCopy = big + QStringLiteral("\r\n\r\nCan't copy file to uploads folder.");
        // Three messages: two copy failures and the closing notice; the vanished d.jpg causes
        // none.
        QCOMPARE(prompter.messages().size(), 3);
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(prompter.messages().at(i).text.startsWith(cantCopy), qPrintable(prompter.messages().at(i).text));
            QCOMPARE(prompter.messages().at(i).style, int(MB_RETRYCANCEL | MB_ICONCRITICAL));
        }
        QCOMPARE(prompter.last().text, QStringLiteral("All done ^_^v"));
        QCOMPARE(column(up.List(), UploadList::ColFileName), QStringList({QStringLiteral("a.jpg"), QStringLiteral("c.jpg")}));
        QCOMPARE(test::entriesOf(SET_UploadsPath).size(), 2);
        QCOMPARE(savedRows(), 2);
    }

    void urlsWindow()
    {
        test::ScriptedPrompter prompter;
        frmUploader up(nullptr, nullptr);
        child<QPlainTextEdit>(&up, "txtCaption")->setPlainText(QStringLiteral("Found"));
        frmBatchURLs w(&up, up);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Ruvia :: URLs mode"));
        QCOMPARE(child<QLabel>(&w, "lblNote")->text(),
                 QStringLiteral("You must specify caption, tags and group at main dialog. Here you can only paste URLs!"));
        auto* box = child<QPlainTextEdit>(&w, "txtURLs");
        auto* insert = child<QPushButton>(&w, "cmdCreatePhoto");
        QCOMPARE(insert->text(), QStringLiteral("Insert URLs"));
        QCOMPARE(box->toPlainText(), QString());
        QVERIFY(!insert->isEnabled());
        // Blank lines and whitespace alone leave Insert URLs off.
        box->setPlainText(QStringLiteral("  \n\t\n\n"));
        QVERIFY(!insert->isEnabled());

        // Four non-blank lines: two http or https addresses, plain words, and a file address that
        // is not queued.
        box->setPlainText(QStringLiteral("http://a.org/1.jpg\nsome plain words\n  https://b.org/pics/2.png \n"
                                         "file:///home/me/3.jpg\n\n"));
        QVERIFY(insert->isEnabled());
        // The box's own Ctrl+A takes the whole text.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box->textCursor().selectedText().size(), box->toPlainText().size());
        insert->click();
        // Only the http and https lines are queued, the second with its surrounding blanks
        // trimmed.
        QCOMPARE(column(up.List(), UploadList::ColFileName), QStringList({QStringLiteral("/1.jpg"), QStringLiteral("/2.png")}));
        QCOMPARE(column(up.List(), UploadList::ColFullFileName),
                 QStringList({QStringLiteral("http://a.org/1.jpg"), QStringLiteral("https://b.org/pics/2.png")}));
        // Addresses have no known size, so their size column shows "--".
        QCOMPARE(column(up.List(), UploadList::ColSize), QStringList({QStringLiteral("--"), QStringLiteral("--")}));
        QCOMPARE(column(up.List(), UploadList::ColCaption), QStringList({QStringLiteral("Found"), QStringLiteral("Found")}));
        QCOMPARE(savedRows(), 2);
        // The rejected lines stay in the box, joined by single line breaks, with blank lines
        // dropped.
        QCOMPARE(box->toPlainText(), QStringLiteral("some plain words\nfile:///home/me/3.jpg"));
        QCOMPARE(prompter.texts(),
                 QStringList{QStringLiteral("All done ^_^v\r\n\r\nSome lines contains invalid URLs. Please fix them.")});
        QCOMPARE(prompter.last().icon(), int(MB_ICONINFORMATION));

        // All valid: the box empties and the notice is the short one.
        box->setPlainText(QStringLiteral("http://c.org/3.gif"));
        insert->click();
        QCOMPARE(up.List().count(), 3);
        QCOMPARE(box->toPlainText(), QString());
        QVERIFY(!insert->isEnabled());
        QCOMPARE(prompter.last().text, QStringLiteral("All done ^_^v"));
    }

    void urlsTextKeptBetweenUses()
    {
        test::ScriptedPrompter prompter;
        frmUploader up(nullptr, nullptr);
        const QString text = QStringLiteral("http://a.org/\u00e9t\u00e9.jpg\r\nno\u00a0break \u4e2d\u6587 \U0001F600\r\n"
                                            "\r\n  trailing blanks  \r\n");
        {
            frmBatchURLs w(&up, up);
            w.show();
            // The box is given LF line endings, while BoxText returns the same text with CRLF,
            // matching what is stored.
            child<QPlainTextEdit>(&w, "txtURLs")->setPlainText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
            QCOMPARE(w.BoxText(), text);
            // Escape closes the window, and the box text is stored to the data file shown below.
            QTest::keyClick(child<QPlainTextEdit>(&w, "txtURLs"), Qt::Key_Escape);
            QVERIFY(!w.isVisible());
        }
        QString stored;
        QVERIFY(FileObject::readText(SET_DataPath + QStringLiteral("/Batch URLs Data.TXT"), stored));
        QCOMPARE(stored, text);
        frmBatchURLs again(&up, up);
        auto* box = child<QPlainTextEdit>(&again, "txtURLs");
        QCOMPARE(again.BoxText(), text);
        // Reopened, the box holds the stored text with the cursor at the start, and Insert URLs is
        // on because the text is not empty.
        QCOMPARE(box->textCursor().position(), 0);
        QVERIFY(child<QPushButton>(&again, "cmdCreatePhoto")->isEnabled());
        QVERIFY(prompter.messages().isEmpty());
    }
};

// QTEST_MAIN, not the GUI-less form, because these tests build and show real windows.
QTEST_MAIN(TestFrmBatch)
#include "test_frmbatch.moc"
