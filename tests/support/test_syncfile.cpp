/*
 * Qt tests for the sync-file feature: exporting a group into a zip archive, reading it back,
 * testing an existing file, and how each command talks to the user. makeGroup sets the global
 * group settings and fills a fresh group folder with a link base, pictures that belong in the
 * export and files that must be left out, and returns the entries the export should carry.
 * Scripted dialogs and prompters stand in for the user, and the wait-cursor handler records every
 * on and off into `cursor`, which init() empties before each test. readBack and writeZip work on
 * archives directly, so the reader can be checked against files an export never produces.
 */
#include "scriptedfiledialogs.h"
#include "scriptedprompter.h"
#include "testenv.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "platform/filedialogs.h"
#include "platform/fileio.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/waitcursor.h"
#include "support/syncfile.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

using namespace ruvia;

namespace {

// The prompter's text is the chosen path, kCrLf2, then one of these messages, so the tests compare
// whole texts built the same way.
const QString kExported = QStringLiteral("Данные успешно экспортированы в файл синхронизации.");
const QString kExportFailed = QStringLiteral(
    "Не удалось экспортировать данные в файл синхронизации. Возможно, он ещё остался на диске, "
    "однако использовать его нельзя.");
const QString kCantOpen =
    QStringLiteral("Не удаётся открыть файл синхронизации. Возможно, он повреждён.");
const QString kCrLf2 = QStringLiteral("\r\n\r\n");

using Entries = QList<QPair<QByteArray, QByteArray>>;

// Collects every entry ReadSyncFile delivers, keyed by name. `order` records the delivery sequence
// and `ok` the reader's result. Both are optional, and the reader's error text is dropped.
QMap<QString, QByteArray> readBack(const QString& path, QStringList* order = nullptr,
                                   bool* ok = nullptr)
{
    QMap<QString, QByteArray> out;
    QString error;
    const bool r = ReadSyncFile(
        path,
        [&](const QString& name, const QByteArray& data) {
            out.insert(name, data);
            if (order)
                order->append(name);
            // Returning true lets the reader go on to the next entry.
            return true;
        },
        &error);
    if (ok)
        *ok = r;
    return out;
}

// A zip written directly, to feed the reader what an export never writes.
bool writeZip(const QString& path, const Entries& entries)
{
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // `ok` is chained, so after the first failure no further headers or data are written. Each
    // entry and the archive are still freed.
    bool ok = archive_write_open_filename(a, QFile::encodeName(path).constData()) == ARCHIVE_OK;
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.first.constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, e.second.size());
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK;
        ok = ok && archive_write_data(a, e.second.constData(), size_t(e.second.size())) ==
                       e.second.size();
        archive_entry_free(entry);
    }
    ok = ok && archive_write_close(a) == ARCHIVE_OK;
    archive_write_free(a);
    return ok;
}

} // namespace

class TestSyncFiles : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // Holds the group folders under "groups" and the exported files under "out".
    QTemporaryDir work;
    // One element per call of the wait-cursor handler: true when it is shown, false when it is
    // hidden.
    QList<bool> cursor;

    QString groupFolder(const QString& name) const
    {
        return work.path() + QStringLiteral("/groups/") + name;
    }
    QString outFolder() const { return work.path() + QStringLiteral("/out"); }

    // A group with a link base and files of every kind beside it.
    QMap<QString, QByteArray> makeGroup(const QString& name)
    {
        // These globals select the group that every later call in the test works on.
        SET_DataPath = groupFolder(name);
        SET_GroupName = name;
        QDir().mkpath(SET_DataPath);
        // Removing an existing base means the group starts with an empty one even if the folder is
        // left over from before.
        QFile::remove(tsBuildFileName(SET_DataPath, QStringLiteral("Links.XML")));
        test::ScriptedPrompter quiet;
        // QVERIFY returns from the function it sits in, and makeGroup returns a map. Wrapping it
        // in a void lambda lets it compile. A failure is recorded, but makeGroup carries on.
        [&] { QVERIFY(OpenLinksBase()); }();
        AddLink(QStringLiteral("42"), QStringLiteral("фото.jpg"), QStringLiteral("me"));
        FoldLinksBase();
        QMap<QString, QByteArray> expected;
        QByteArray links;
        FileObject::readBytes(LinksBasePath(), links);
        expected.insert(QStringLiteral("Links.XML"), links);
        // 3 MiB plus 17 bytes, which is 3145745 bytes. Its bytes vary with the index, so a
        // truncated or reordered copy would not compare equal.
        QByteArray big(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = char((i * 131) ^ (i >> 9));
        // The pictures the export must carry: a large one, one with an embedded zero byte, an
        // empty one and a name starting with a dot.
        const QMap<QString, QByteArray> pictures = {
            {QStringLiteral("42.1280.JPG"), big},
            {QStringLiteral("42.250.JPG"), QByteArray("thumb\0bytes", 11)},
            {QStringLiteral("7.1280.PNG"), QByteArray()},
            {QStringLiteral(".9.250.GIF"), QByteArray("hidden")},
        };
        for (auto it = pictures.begin(); it != pictures.end(); ++it) {
            FileObject::writeBytes(tsBuildFileName(SET_DataPath, it.key()), it.value());
            expected.insert(it.key(), it.value());
        }
        // None of these may appear in the export: the readBack comparison against `expected` fails
        // if any of them does. The list covers size 500, the settings and upload files, a name
        // without an extension, and size 2500.
        for (const char* other :
             {"42.500.JPG", "Settings.INI", "Uploads.XML", "42.1280", "x.2500.JPG"})
            FileObject::writeBytes(tsBuildFileName(SET_DataPath, QString::fromLatin1(other)),
                                   "other");
        // A folder whose name looks like a picture, which also stays out of the export.
        QDir(SET_DataPath).mkpath(QStringLiteral("sub.1280.d"));
        return expected;
    }

  private Q_SLOTS:
    void initTestCase()
    {
        QDir().mkpath(outFolder());
        // Installed once for all tests, so that every show and hide of the wait cursor is
        // recorded.
        setWaitCursorHandler([this](bool on) { cursor.append(on); });
    }
    void init() { cursor.clear(); }

    void defaultNameAndFilter()
    {
        QCOMPARE(DefaultSyncFileName(QDateTime(QDate(2009, 5, 14), QTime(21, 3, 7))),
                 QStringLiteral("Ruvia 2009-05-14 21-03-07.Sync"));
        QCOMPARE(DefaultSyncFileName(QDateTime(QDate(2010, 1, 2), QTime(3, 4, 5))),
                 QStringLiteral("Ruvia 2010-01-02 03-04-05.Sync"));
        QCOMPARE(SyncFileFilter(),
                 QStringLiteral("Файлы синхронизации (*.Sync)|*.Sync|Все файлы|*.*"));
        QCOMPARE(FilterToNameFilters(SyncFileFilter()),
                 QStringList({QStringLiteral("Файлы синхронизации (*.Sync)"),
                              QStringLiteral("Все файлы (*.*)")}));
    }

    void exportReadsBackWhole()
    {
        const QMap<QString, QByteArray> expected = makeGroup(QStringLiteral("a.example.com"));
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        const QString path = outFolder() + QStringLiteral("/first.Sync");
        dialogs.queue(path);
        // The dialog is answered with `path`, so the export runs to completion.
        ExportSyncFile();

        QCOMPARE(dialogs.shown().size(), 1);
        const auto shown = dialogs.last();
        QVERIFY(shown.save);
        QCOMPARE(shown.options.filter, SyncFileFilter());
        // The group has no remembered folder yet, so the dialog opens without one and is offered a
        // timestamped default name.
        QVERIFY(shown.options.initialFolder.isEmpty());
        QVERIFY2(QRegularExpression(
                     QStringLiteral("^Ruvia \\d{4}-\\d\\d-\\d\\d \\d\\d-\\d\\d-\\d\\d\\.Sync$"))
                     .match(shown.options.fileName)
                     .hasMatch(),
                 qPrintable(shown.options.fileName));
        QCOMPARE(prompter.texts(), QStringList{path + kCrLf2 + kExported});
        QCOMPARE(prompter.last().icon(), int(MB_ICONINFORMATION));
        // A single wait-cursor period around the export.
        QCOMPARE(cursor, QList<bool>({true, false}));

        QStringList order;
        bool ok = false;
        QCOMPARE(readBack(path, &order, &ok), expected);
        QVERIFY(ok);
        // The link base comes first. The 1280 pictures follow in name order, then the 250 ones,
        // with ".9" sorting before "42".
        QCOMPARE(order, QStringList({QStringLiteral("Links.XML"), QStringLiteral("42.1280.JPG"),
                                     QStringLiteral("7.1280.PNG"), QStringLiteral(".9.250.GIF"),
                                     QStringLiteral("42.250.JPG")}));
        // No temporary file is left beside it.
        QCOMPARE(QDir(outFolder()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("first.Sync")});
    }

    void rememberedFoldersPerCommandAndGroup()
    {
        makeGroup(QStringLiteral("b.example.com"));
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        const QString folder = outFolder() + QStringLiteral("/remembered");
        QDir().mkpath(folder);

        // A cancelled choice changes nothing and says nothing.
        dialogs.queue(QString());
        QVERIFY(ChooseExportSyncFile().isEmpty());
        QVERIFY(tsReadStringFromINI(QStringLiteral("Recent Directories"),
                                    QStringLiteral("Last Export Sync File Directory"),
                                    QStringLiteral("<none>"), GetGroupSettingsFile()) == u"<none>");
        dialogs.queue(folder + QStringLiteral("/b.Sync"));
        QCOMPARE(ChooseExportSyncFile(), folder + QStringLiteral("/b.Sync"));
        dialogs.queue(QString());
        ExportSyncFile();
        // After a chosen export file, the next export dialog opens in that file's folder.
        QCOMPARE(QDir(dialogs.last().options.initialFolder).absolutePath(), folder);
        // Only the export opens there.
        dialogs.queue(QString());
        // The test command's dialog gets no folder or name from the export's key, but it does use
        // the same filter.
        TestSyncFile();
        QVERIFY(!dialogs.last().save);
        QVERIFY(dialogs.last().options.initialFolder.isEmpty());
        QVERIFY(dialogs.last().options.fileName.isEmpty());
        QCOMPARE(dialogs.last().options.filter, SyncFileFilter());
        QVERIFY(prompter.messages().isEmpty());
        // Cancelled commands neither prompt the user nor show the wait cursor.
        QVERIFY(cursor.isEmpty());

        // Another group starts from its own keys.
        makeGroup(QStringLiteral("c.example.com"));
        dialogs.queue(QString());
        ExportSyncFile();
        QVERIFY(dialogs.last().options.initialFolder.isEmpty());
    }

    void testCommandAlwaysReportsDamage()
    {
        makeGroup(QStringLiteral("d.example.com"));
        const QString good = outFolder() + QStringLiteral("/good.Sync");
        // A file written without the export command, so no folder is remembered for the test
        // command.
        QVERIFY(WriteSyncFile(good));
        const QString folder = outFolder() + QStringLiteral("/tested");
        QDir().mkpath(folder);
        const QString junk = folder + QStringLiteral("/junk.Sync");
        QVERIFY(FileObject::writeBytes(junk, "junk"));

        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        // Both a correct export and garbage produce the same critical "can't open" message. The
        // test command reports that text whatever it reads.
        for (const QString& path : {good, junk}) {
            dialogs.queue(path);
            TestSyncFile();
            QCOMPARE(prompter.last().text, path + kCrLf2 + kCantOpen);
            QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        }
        QCOMPARE(cursor, QList<bool>({true, false, true, false}));
        dialogs.queue(QString());
        TestSyncFile();
        // The test command remembers the folder of the file it tested last, here the junk file's.
        QCOMPARE(QDir(dialogs.last().options.initialFolder).absolutePath(), folder);
        // The cancelled third run added no message.
        QCOMPARE(prompter.messages().size(), 2);
    }

    void exportWithoutLinkBaseFails()
    {
        makeGroup(QStringLiteral("e.example.com"));
        // Removing the base after makeGroup leaves a group with pictures but no link base.
        QVERIFY(QFile::remove(LinksBasePath()));
        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        const QString path = outFolder() + QStringLiteral("/nobase.Sync");
        dialogs.queue(path);
        ExportSyncFile();
        QCOMPARE(prompter.texts(), QStringList{path + kCrLf2 + kExportFailed});
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        QCOMPARE(cursor, QList<bool>({true, false}));
        // A failed export leaves nothing at the chosen path.
        QVERIFY(!QFile::exists(path));
    }

    void exportCarriesChangesNotYetFolded()
    {
        makeGroup(QStringLiteral("j.example.com"));
        AddLink(QStringLiteral("43"), QStringLiteral("journalled.jpg"), QStringLiteral("me"));
        // The link is saved but not folded, yet the exported base still holds it.
        QVERIFY(SaveLinksBase());
        const QString path = outFolder() + QStringLiteral("/journal.Sync");
        QVERIFY(WriteSyncFile(path));
        QVERIFY(readBack(path, nullptr, nullptr).value(QStringLiteral("Links.XML")).contains("journalled.jpg"));
    }

    void failedExportKeepsThePreviousFile()
    {
        makeGroup(QStringLiteral("f.example.com"));
        const QString path = outFolder() + QStringLiteral("/again.Sync");
        QVERIFY(WriteSyncFile(path));
        const QByteArray before = [&] {
            QByteArray b;
            FileObject::readBytes(path, b);
            return b;
        }();

        // A picture that cannot be read breaks the export half-way.
        const QString unreadable = tsBuildFileName(SET_DataPath, QStringLiteral("8.1280.JPG"));
        QVERIFY(FileObject::writeBytes(unreadable, "secret"));
        // The picture gets no permissions at all, so reading it fails once privileges are dropped.
        QVERIFY(QFile::setPermissions(unreadable, QFileDevice::Permissions()));
        const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther | QFileDevice::ExeOther;
        // Owner keeps full rights and others get read and traverse, so the unprivileged run can
        // reach the group folder.
        for (const QString& dir :
             {work.path(), work.path() + QStringLiteral("/groups"), SET_DataPath})
            QFile::setPermissions(dir, open);
        // Others may also write here, so the unprivileged export can create its files in the
        // output folder.
        QFile::setPermissions(outFolder(), open | QFileDevice::WriteOther);

        test::ScriptedPrompter prompter;
        test::ScriptedFileDialogs dialogs;
        dialogs.queue(path);
        QString error;
        // The lambda runs both the command and a direct WriteSyncFile. It returns true only when
        // the direct write fails, and that write's error must name the unreadable picture.
        QVERIFY(test::runUnprivileged([&] {
            ExportSyncFile();
            return !WriteSyncFile(path, &error);
        }));
        QVERIFY2(error.contains(QStringLiteral("8.1280.JPG")), qPrintable(error));
        // Restoring owner rights first makes the file removable.
        QFile::setPermissions(unreadable, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(unreadable);

        QCOMPARE(prompter.texts(), QStringList{path + kCrLf2 + kExportFailed});
        QByteArray after;
        QVERIFY(FileObject::readBytes(path, after));
        // The earlier export is byte-for-byte unchanged and still reads back whole.
        QCOMPARE(after, before);
        bool ok = false;
        QVERIFY(readBack(path, nullptr, &ok).contains(QStringLiteral("42.1280.JPG")));
        QVERIFY(ok);
        // Any leftover file beginning with "again" would show here, hidden ones included.
        const QStringList left =
            QDir(outFolder()).entryList({QStringLiteral("again*")}, QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("again.Sync")});
    }

    void readerRejectsForeignFiles_data()
    {
        QTest::addColumn<Entries>("entries");
        using E = Entries;
        // Each row has a name that is not a plain file name in the archive root, or has no base as
        // the first entry.
        QTest::newRow("parent path") << E{{"Links.XML", "<Links/>"}, {"../evil.1280.JPG", "x"}};
        QTest::newRow("sub folder") << E{{"Links.XML", "<Links/>"}, {"a/b.250.JPG", "x"}};
        QTest::newRow("absolute") << E{{"Links.XML", "<Links/>"}, {"/tmp/x.250.JPG", "x"}};
        // The base must come first, and here it comes second.
        QTest::newRow("no base first") << E{{"1.250.JPG", "x"}, {"Links.XML", "<Links/>"}};
        QTest::newRow("empty archive") << E{};
    }
    void readerRejectsForeignFiles()
    {
        QFETCH(Entries, entries);
        const QString path = outFolder() + QStringLiteral("/foreign.zip");
        QFile::remove(path);
        QVERIFY(writeZip(path, entries));
        bool ok = true;
        readBack(path, nullptr, &ok);
        // readBack also receives no entries for these archives, because `ok` alone is checked.
        QVERIFY(!ok);
    }

    // Every address a sync file's base brings is made safe as a read-back's
    // is: encoded when it can be, the file refused naming the post when not.
    void addressesASyncFileBringsIn_data()
    {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QByteArray>("delivered");
        // Rows with an empty `refused` must read back and have `delivered` in the base. The others
        // must fail with an error that starts with `refused`.
        QTest::newRow("plain addresses as they are")
            << QByteArray("<Link PostID=\"7\" PostURL=\"https://b.example/post/7\"><PictureURL Size=\"1280\">https://b.example/7.jpg</PictureURL></Link>")
            << "" << QByteArray("https://b.example/7.jpg");
        QTest::newRow("post address breaking out of its attribute")
            << QByteArray("<Link PostID=\"7\" PostURL=\"https://b.example/post/7&quot; onmouseover=&quot;alert(1)\"/>")
            << "" << QByteArray("PostURL=\"https://b.example/post/7%22%20onmouseover=%22alert(1)\"");
        QTest::newRow("picture address closing its element")
            << QByteArray("<Link PostID=\"7\"><PictureURL Size=\"250\">https://b.example/7.jpg&quot;&gt;&lt;script&gt;</PictureURL></Link>")
            << "" << QByteArray(">https://b.example/7.jpg%22%3E%3Cscript%3E<");
        QTest::newRow("javascript picture")
            << QByteArray("<Link PostID=\"7\"><PictureURL Size=\"500\">javascript:alert(1)</PictureURL></Link>")
            << "Post 7 is left unresolved: its picture address of size 500" << QByteArray();
        QTest::newRow("slug address of another scheme")
            << QByteArray("<Link PostID=\"8\" PostURLSlug=\"data:text/html,x\"/>")
            << "Post 8 is left unresolved: its post address with its slug" << QByteArray();
    }
    void addressesASyncFileBringsIn()
    {
        QFETCH(QByteArray, link);
        QFETCH(QString, refused);
        QFETCH(QByteArray, delivered);
        const QString path = outFolder() + QStringLiteral("/addresses.Sync");
        QFile::remove(path);
        // Every row's archive holds a base with one link followed by one picture.
        QVERIFY(writeZip(path, {{"Links.XML", "<?xml version=\"1.0\"?><Links Group=\"g\">" + link + "</Links>"},
                                {"7.250.JPG", "x"}}));
        QByteArray base;
        QStringList names;
        QString error;
        const bool ok = ReadSyncFile(
            path,
            [&](const QString& name, const QByteArray& data) {
                names.append(name);
                if (name == QStringLiteral("Links.XML"))
                    base = data;
                return true;
            },
            &error);
        QCOMPARE(ok, refused.isEmpty());
        if (!ok) {
            QVERIFY2(error.startsWith(refused), qPrintable(error));
            // On refusal the callback was never called, so the base is checked before any entry is
            // delivered.
            QVERIFY(names.isEmpty());
            return;
        }
        QCOMPARE(names, (QStringList{QStringLiteral("Links.XML"), QStringLiteral("7.250.JPG")}));
        QVERIFY2(base.contains(delivered), base.constData());
        // Neither the encoded attribute break nor the encoded element opening may survive
        // unencoded.
        QVERIFY(!base.contains("onmouseover=&quot;") && !base.contains("&lt;script"));
    }

    void readerRejectsDamage()
    {
        makeGroup(QStringLiteral("g.example.com"));
        const QString path = outFolder() + QStringLiteral("/damaged.Sync");
        QVERIFY(WriteSyncFile(path));
        QByteArray bytes;
        QVERIFY(FileObject::readBytes(path, bytes));
        bool ok = true;
        // Cut inside the first entry's data.
        QVERIFY(FileObject::writeBytes(path, bytes.left(200)));
        readBack(path, nullptr, &ok);
        QVERIFY(!ok);
        // Bytes that are not an archive at all are also rejected.
        QVERIFY(FileObject::writeBytes(path, "not a zip at all"));
        ok = true;
        readBack(path, nullptr, &ok);
        QVERIFY(!ok);
    }
};

QTEST_GUILESS_MAIN(TestSyncFiles)
#include "test_syncfile.moc"
