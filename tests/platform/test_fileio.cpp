/*
 * Exercises the FileObject read and write calls, SaveLock and the file fault hook through Qt Test
 * slots, each checking that a replaced file ends up either wholly new or wholly old, with no extra
 * file left beside it. The binary has two roles: main either runs the test object or, when given
 * "--full-disk-child", runs fullDiskChild inside a small tmpfs mounted by
 * fullDiskKeepsPreviousFile, which reads the child's one printed line. syncRows gives the synced
 * and unsynced write rows to several tests.
 */
#include "platform/fileio.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <cstring>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace ruvia;

namespace {
QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened yields a marker instead of an empty array, so a comparison with
    // expected content fails rather than matching empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Child mode, run inside a fresh mount of a tiny tmpfs: write a small file,
// then try to replace it with one that does not fit, and report what is left.
int fullDiskChild(const QString& dir, bool sync)
{
    const QString path = dir + QStringLiteral("/Links.XML");
    if (!FileObject::writeBytes(path, "old content"))
        return 3;
    QString error;
    WriteOptions options;
    options.syncToDisk = sync;
    // 4 MiB cannot fit in the 256k tmpfs, so this write must fail; the printed line reports the
    // result, what the file now holds and how many files are in the folder, and a good run prints
    // "failed|old content|1".
    const bool wrote = FileObject::writeBytes(path, QByteArray(4 * 1024 * 1024, 'x'), &error, options);
    std::printf("%s|%s|%d\n", wrote ? "wrote" : "failed", readAll(path).constData(),
                int(QDir(dir).entryList(QDir::Files | QDir::Hidden).size()));
    return 0;
}
} // namespace

class TestFileIo : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveLockIsExclusiveAndDiesWithItsHolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Ruvia.ini"));
        {
            SaveLock first(path);
            QVERIFY(first.isHeld());
            // While the first lock lives, a second SaveLock on the same path is not held.
            QVERIFY(!SaveLock(path, 50).isHeld());
        }
        // The first lock's scope has closed, so the path can be locked again.
        QVERIFY(SaveLock(path, 50).isHeld());

        // A holder killed while it holds the lock leaves nothing that blocks.
        int ready[2];
        QVERIFY(::pipe(ready) == 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // The child takes the lock, reports through the pipe and then pauses until it is
            // killed, so it dies while still holding the lock.
            SaveLock held(path);
            const char c = held.isHeld() ? 'y' : 'n';
            (void)!::write(ready[1], &c, 1);
            ::pause();
            ::_exit(0);
        }
        char c = 0;
        // Blocking on the pipe until the child reports means the next check runs only once the
        // child surely holds the lock.
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
        QCOMPARE(c, 'y');
        QVERIFY(!SaveLock(path, 50).isHeld());
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // Only after the child is killed and reaped must a new lock succeed.
        QVERIFY(SaveLock(path, 50).isHeld());
        ::close(ready[0]);
        ::close(ready[1]);
    }

    void roundTripBytesAndText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.bin"));
        QByteArray bytes;
        // All 256 byte values, including NUL and bytes that are not valid UTF-8, must come back
        // unchanged.
        for (int i = 0; i < 256; ++i)
            bytes.append(char(i));
        QVERIFY(FileObject::writeBytes(path, bytes));
        QByteArray back;
        QVERIFY(FileObject::readBytes(path, back));
        QCOMPARE(back, bytes);
        // A text that itself starts with U+FEFF is not mistaken for one with a mark.
        for (const QString& text : {QString::fromUtf16(u"a\0b ✓", 5), QStringLiteral("\uFEFF\uFEFFx"),
                                    QStringLiteral("\uFEFF")}) {
            // The three texts cover an embedded NUL with a non-ASCII character, two leading U+FEFF
            // and a lone U+FEFF; each must read back with every U+FEFF kept.
            QVERIFY(FileObject::writeText(path, text));
            QString textBack;
            QVERIFY(FileObject::readText(path, textBack));
            QCOMPARE(textBack, text);
        }
        QString error;
        // A missing file fails the read and fills the error text.
        QVERIFY(!FileObject::readBytes(dir.filePath(QStringLiteral("missing")), back, &error));
        QVERIFY(!error.isEmpty());
    }

    // Both ways of writing: waited for on the disk, and not.
    static void syncRows()
    {
        QTest::addColumn<bool>("sync");
        QTest::newRow("synced") << true;
        QTest::newRow("unsynced") << false;
    }

    void replacesAndKeepsPermissions_data() { syncRows(); }
    void replacesAndKeepsPermissions()
    {
        QFETCH(bool, sync);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("1.250.JPG"));
        QVERIFY(FileObject::writeBytes(path, "old"));
        const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
        QVERIFY(QFile::setPermissions(path, perms));
        WriteOptions options;
        options.syncToDisk = sync;
        QVERIFY(FileObject::writeBytes(path, "new", nullptr, options));
        QCOMPARE(readAll(path), QByteArray("new"));
        // The mask 0x7077 keeps the owner, group and other bits and drops Qt's "user" bits, which
        // depend on who runs the test.
        QCOMPARE(QFile::permissions(path) & 0x7077, perms);
        // Only the target remains, so no temporary file is left after a replace.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("1.250.JPG")});
    }

    // Each step of a save refused in turn: the old file stays as it was and
    // nothing of the new one is left.
    void aRefusedStepKeepsThePreviousFile_data()
    {
        QTest::addColumn<int>("step");
        QTest::newRow("write") << int(FileStep::Write);
        QTest::newRow("push to the disk") << int(FileStep::Sync);
        QTest::newRow("rename") << int(FileStep::Rename);
    }
    void aRefusedStepKeepsThePreviousFile()
    {
        QFETCH(int, step);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Uploads.XML"));
        QVERIFY(FileObject::writeBytes(path, "old"));
        QStringList seen;
        // The hook is called with each step and the path it touches; returning true refuses the
        // step, so the single row's step is the one that fails.
        SetFileFaultHook([&](FileStep s, const QString& p) {
            seen.append(QFileInfo(p).fileName());
            return int(s) == step;
        });
        QString error;
        const bool wrote = FileObject::writeBytes(path, "new", &error);
        // The hook is cleared before any check, so a failing check cannot leave it installed for
        // later tests.
        SetFileFaultHook({});
        QVERIFY(!wrote);
        QVERIFY(!error.isEmpty());
        // At least one hook call named the target file itself.
        QVERIFY(seen.contains(QStringLiteral("Uploads.XML")));
        QCOMPARE(readAll(path), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Uploads.XML")});
    }

    // A file that lives elsewhere through a symbolic link is written there.
    void aSymbolicLinkStays()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("dotfiles/Ruvia.ini"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("dotfiles"))));
        QVERIFY(FileObject::writeBytes(target, "old"));
        const QString link = dir.filePath(QStringLiteral("Ruvia.ini"));
        QVERIFY(QFile::link(target, link));
        QVERIFY(FileObject::writeBytes(link, "new"));
        // The write goes through the link without replacing it with a regular file.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(readAll(target), QByteArray("new"));
    }

    void failedSaveInReadOnlyFolderKeepsPreviousFile_data() { syncRows(); }
    void failedSaveInReadOnlyFolderKeepsPreviousFile()
    {
        QFETCH(bool, sync);
        QTemporaryDir dir;
        // Read and execute for others let the unprivileged writer reach the folder inside.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadOther | QFile::ExeOther);
        const QString folder = dir.filePath(QStringLiteral("group"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/Links.XML");
        QVERIFY(FileObject::writeBytes(path, "previous"));
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther);
        QString error;
        WriteOptions options;
        options.syncToDisk = sync;
        // Run without privileges, since root would ignore the folder's missing write bit.
        const bool wrote = test::runUnprivileged(
            [&] { return FileObject::writeBytes(path, "new content", &error, options); });
        // Write permission is restored before any check, so the temporary folder can still be
        // removed if a check fails.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!wrote);
        QVERIFY(!error.isEmpty());
        QCOMPARE(readAll(path), QByteArray("previous"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Links.XML")});
    }

    void fullDiskKeepsPreviousFile_data() { syncRows(); }
    void fullDiskKeepsPreviousFile()
    {
        QFETCH(bool, sync);
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty())
            QSKIP("unshare is not available");
        QTemporaryDir dir;
        // $1 is the folder the tmpfs is mounted on, $2 this test binary and $3 "sync" or "nosync";
        // exec runs the child mode inside the mount namespace.
        const QString script = QStringLiteral("mount -t tmpfs -o size=256k ruvia-full \"$1\" && exec \"$2\" --full-disk-child \"$1\" \"$3\"");
        QProcess p;
        // unshare -rm gives a new user namespace, mapped to root, with its own mount namespace, so
        // an ordinary user can mount the tmpfs; the "sh" after the script becomes $0.
        p.start(unshare, {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                          QStringLiteral("sh"), dir.path(), QCoreApplication::applicationFilePath(),
                          sync ? QStringLiteral("sync") : QStringLiteral("nosync")});
        QVERIFY(p.waitForFinished(30000));
        // A failure that printed nothing means the mount or namespace was not allowed here, not
        // that the write misbehaved.
        if (p.exitCode() != 0 && p.readAllStandardOutput().isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private tmpfs mount here: ") +
                             QString::fromLocal8Bit(p.readAllStandardError())));
        QCOMPARE(p.readAllStandardOutput().trimmed(), QByteArray("failed|old content|1"));
    }
};

int main(int argc, char** argv)
{
    // Child mode needs exactly four arguments, so a normal test run with other options is never
    // taken for it.
    if (argc == 4 && std::strcmp(argv[1], "--full-disk-child") == 0) {
        QCoreApplication app(argc, argv);
        return fullDiskChild(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "sync") == 0);
    }
    QCoreApplication app(argc, argv);
    TestFileIo test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fileio.moc"
