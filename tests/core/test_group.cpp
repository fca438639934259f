/*
 * Tests how a group is opened: OpenGroupFolders takes an entry such as "Main Blog |
 * mainblog.tumblr.com", sets the group name and data and uploads paths, makes the folder, clears
 * leftovers of interrupted saves and takes a lock that other processes must respect. Each test
 * opens with a test::ScriptedPrompter in scope so every message shown can be checked afterwards.
 * Lock tests use test::LockHolder, a second process started from this same binary through main,
 * and several point XDG_RUNTIME_DIR at a scratch folder to decide where the lock goes. cleanup
 * runs after each test so no lock or group value carries into the next.
 */
#include "core/group.h"
#include "platform/instancelock.h"
#include "platform/settingsstore.h"
#include "lockholder.h"
#include "scriptedprompter.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>


using namespace ruvia;

namespace {
// The group name used is the part after the bar, "mainblog.tumblr.com", as
// openingSetsValuesCreatesFolderAndLocks checks.
const QString kGroup = QStringLiteral("Main Blog | mainblog.tumblr.com");
// The exact text expected when another process holds this group's lock.
const QString kRefused = QStringLiteral(
    "Can't open this group because it was already opened by another instance. Switch to that "
    "instance of program and use it.");

} // namespace

class TestGroup : public QObject {
    Q_OBJECT
    test::TempProfile profile;

private Q_SLOTS:
    // Runs after every test: tests that check SET_GroupName or SET_DataPath is empty, or that no
    // lock is held, rely on this reset.
    void cleanup()
    {
        ReleaseGroupLock();
        SET_DataPath.clear();
        SET_UploadsPath.clear();
        SET_GroupName.clear();
    }

    void openingSetsValuesCreatesFolderAndLocks()
    {
        test::ScriptedPrompter prompter;
        QVERIFY(OpenGroupFolders(kGroup));
        QCOMPARE(SET_GroupName, QStringLiteral("mainblog.tumblr.com"));
        // Paths derive from the name after the bar: data path is program data path plus
        // "/mainblog.tumblr.com", and uploads sit in its "Uploads" subfolder.
        QCOMPARE(SET_DataPath, GetProgramDataPath() + QStringLiteral("/mainblog.tumblr.com"));
        QCOMPARE(SET_UploadsPath, SET_DataPath + QStringLiteral("/Uploads"));
        QVERIFY(QDir(SET_DataPath).exists());
        QVERIFY(IsGroupLockHeld());
        QVERIFY(prompter.messages().isEmpty());
    }

    // What saves cut short by a crash left behind goes when the group opens
    // again; every other file stays.
    void openingRemovesWhatInterruptedSavesLeft()
    {
        const QString folder = GetGroupDataPath(kGroup);
        const QString config = QFileInfo(SettingsStore::filePath()).absolutePath();
        QDir().mkpath(folder);
        QDir().mkpath(config);
        // Each leftover is a known file name plus a dot and exactly six letters or digits; the
        // match ignores case, as "links.xml.abcdef" shows.
        const QStringList leftovers{QStringLiteral("Links.XML.a1B2c3"), QStringLiteral("Uploads.XML.ZZZZZZ"),
                                    QStringLiteral("Settings.INI.x9y8z7"), QStringLiteral("Tags History.DAT.Qw3rTy"),
                                    QStringLiteral("links.xml.abcdef"), QStringLiteral("12345.1280.JPG.Ab12Cd"),
                                    QStringLiteral("Links.Folded.XML.Mn0pQr")};
        // Kept because the suffix has another length (".bak", "abcdefg"), holds another character
        // ("abc-ef"), follows "Notes.TXT", or is absent.
        const QStringList kept{QStringLiteral("Links.XML"), QStringLiteral("Links.XML.bak"),
                               QStringLiteral("Links.XML.abc-ef"), QStringLiteral("Links.XML.abcdefg"),
                               QStringLiteral("Notes.TXT.abcdef"), QStringLiteral("12345.1280.JPG"),
                               QStringLiteral("Settings.INI")};
        for (const QString& name : leftovers + kept) {
            QFile f(folder + u'/' + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // A leftover beside the settings file, in the configuration folder rather than the group
        // folder, must go as well.
        QFile settingsLeftover(SettingsStore::filePath() + QStringLiteral(".k1l2m3"));
        QVERIFY(settingsLeftover.open(QIODevice::WriteOnly));
        settingsLeftover.close();

        test::ScriptedPrompter prompter;
        QVERIFY(OpenGroupFolders(kGroup));
        QStringList expected = kept;
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::Files), expected);
        QVERIFY(!settingsLeftover.exists());
        // The profile lives for the whole test class, so these are removed to leave the folder as
        // the next test expects it.
        for (const QString& name : kept)
            QFile::remove(folder + u'/' + name);
    }

    void dataFolderFailureIsReported()
    {
        // A file where the program's data folder should be: no folder can be made there.
        QDir().mkpath(QFileInfo(GetProgramDataPath()).absolutePath());
        QDir(GetProgramDataPath()).removeRecursively();
        // A plain file at the program data path, so neither it nor the group folder under it can
        // be created.
        QFile blocker(GetProgramDataPath());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        test::ScriptedPrompter prompter;
        const bool opened = OpenGroupFolders(kGroup);
        // Removed before any check, since a failing QVERIFY returns at once and would leave the
        // file blocking later tests.
        QFile::remove(GetProgramDataPath());
        QVERIFY(!opened);
        QCOMPARE(prompter.messages().size(), 1);
        // The message is the group data path, a blank line, then the reason.
        QCOMPARE(prompter.last().text, GetGroupDataPath(kGroup) +
                                           QStringLiteral("\r\n\r\nCan't create or open data folder."));
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        // A failed open leaves no group values set and no lock held.
        QVERIFY(SET_DataPath.isEmpty());
        QVERIFY(!IsGroupLockHeld());
    }

    void secondProcessIsRefusedUntilHolderDies()
    {
        test::LockHolder other;
        // The other process takes the lock under the same name and folder this process will use.
        QVERIFY(other.start(GroupLockName(QStringLiteral("mainblog.tumblr.com")), GetProgramDataPath()));
        test::ScriptedPrompter prompter;
        QVERIFY(!OpenGroupFolders(kGroup));
        QCOMPARE(prompter.texts(), QStringList{kRefused});
        QCOMPARE(prompter.last().icon(), int(MB_ICONEXCLAMATION));
        // A refused open leaves the group name unset.
        QVERIFY(SET_GroupName.isEmpty());

        // Another group is not blocked by it.
        QVERIFY(OpenGroupFolders(QStringLiteral("Side | sideblog.tumblr.com")));
        // Frees the side group's lock before kGroup is tried again.
        ReleaseGroupLock();

        // A holder killed without releasing does not block the group for ever.
        other.kill();
        QVERIFY(OpenGroupFolders(kGroup));
        // Still one message: the open after the holder's death asked nothing.
        QCOMPARE(prompter.messages().size(), 1);
    }

    void releasedLockIsFreeForOthers()
    {
        test::ScriptedPrompter prompter;
        QVERIFY(OpenGroupFolders(kGroup));
        test::LockHolder other;
        // While this process holds the lock, another process can't take it; once released, a new
        // holder can.
        QVERIFY(!other.start(GroupLockName(QStringLiteral("mainblog.tumblr.com")), GetProgramDataPath()));
        other.kill();
        ReleaseGroupLock();
        test::LockHolder again;
        QVERIFY(again.start(GroupLockName(QStringLiteral("mainblog.tumblr.com")), GetProgramDataPath()));
    }

    // What another user (or a mistake) may have put where the lock folder
    // goes: a link, a folder others may write in, another user's folder.
    // None is used or changed; the lock goes beside the data instead.
    void lockPlace_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("inRuntime");
        // Only the first row leaves every folder acceptable; each other row spoils one thing, and
        // the lock must then fall back beside the data.
        QTest::newRow("runtime folder, 0700") << "none" << true;
        QTest::newRow("runtime folder 0755") << "runtime 0755" << false;
        QTest::newRow("runtime folder a link") << "runtime link" << false;
        QTest::newRow("runtime folder another user's") << "runtime owner" << false;
        QTest::newRow("lock folder a link") << "locks link" << false;
        QTest::newRow("lock folder 0777") << "locks 0777" << false;
        QTest::newRow("lock folder another user's") << "locks owner" << false;
    }
    void lockPlace()
    {
        QFETCH(QString, setup);
        QFETCH(bool, inRuntime);
        // Handing a folder to another user id with chown fails for ordinary users.
        if (setup.endsWith(QStringLiteral("owner")) && geteuid() != 0)
            QSKIP("giving a folder to another user needs root");
        QTemporaryDir scratch;
        const QString runtime = scratch.path() + QStringLiteral("/runtime");
        const QString locks = runtime + QStringLiteral("/ruvia-locks");
        const QString victim = scratch.path() + QStringLiteral("/victim");
        QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(victim));
        // Runtime starts at 0700 so that each row differs from the accepted case in just the one
        // respect it names.
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
        QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0755), 0);
        if (setup == u"runtime 0755")
            QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0755), 0);
        if (setup == u"runtime link") {
            QVERIFY(QDir(runtime).removeRecursively());
            QVERIFY(QFile::link(victim, runtime));
            // The link's target is made 0700 so the link itself is the only fault.
            QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0700), 0);
        }
        if (setup == u"runtime owner")
            QCOMPARE(::chown(QFile::encodeName(runtime).constData(), 65534, 65534), 0);
        if (setup == u"locks link")
            QVERIFY(QFile::link(victim, locks));
        // Both rows need the lock folder; the owner row then narrows it to 0700 so only its owner
        // is wrong.
        if (setup.startsWith(QStringLiteral("locks 0777")) || setup == u"locks owner") {
            QVERIFY(QDir().mkpath(locks));
            QCOMPARE(::chmod(QFile::encodeName(locks).constData(), 0777), 0);
        }
        if (setup == u"locks owner") {
            QCOMPARE(::chmod(QFile::encodeName(locks).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(locks).constData(), 65534, 65534), 0);
        }
        // Snapshot of the victim's permissions, compared once the group is open to show nothing
        // was changed through a link.
        const QFileInfo victimBefore(victim);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        // The previous value is restored at 518, before any check, so a failing check can't leak
        // the scratch runtime folder into later tests.
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        const QString besideData = GetProgramDataPath() + QStringLiteral("/.locks");
        // Cleared so its existence afterwards tells whether the fallback was used.
        QDir(besideData).removeRecursively();

        test::ScriptedPrompter prompter;
        const bool opened = OpenGroupFolders(kGroup);
        const QString lockName = GroupLockName(QStringLiteral("mainblog.tumblr.com"));
        // Another process of the user looks in the same place.
        test::LockHolder other;
        // Must fail: it proves the other process looks in the same place and sees the held lock.
        const bool otherGotIt = other.start(lockName, GetProgramDataPath());
        other.kill();
        qputenv("XDG_RUNTIME_DIR", saved);

        QVERIFY(opened);
        QVERIFY(prompter.messages().isEmpty());
        QVERIFY(!otherGotIt);
        const QString expected = inRuntime ? locks : besideData;
        QVERIFY(QFile::exists(InstanceLock::lockFileFor(expected, lockName)));
        QCOMPARE(QFileInfo(besideData).exists(), !inRuntime);
        // What was in the way is as it was.
        QVERIFY(QDir(victim).isEmpty());
        QCOMPARE(QFileInfo(victim).permissions(), victimBefore.permissions());
        // An unsafe lock folder is passed over, not repaired: others can still write in it.
        if (setup.startsWith(QStringLiteral("locks 0777")))
            QCOMPARE(QFileInfo(locks).permissions() & QFile::WriteOther, QFile::WriteOther);
    }

    void noSafePlaceIsSaidAndTheGroupStaysClosed()
    {
        QTemporaryDir scratch;
        const QString runtime = scratch.path() + QStringLiteral("/runtime");
        QVERIFY(QDir().mkpath(runtime));
        // Both places are refused: runtime is writable by others, and the fallback beside the data
        // is a symbolic link.
        QCOMPARE(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
        const QString besideData = GetProgramDataPath() + QStringLiteral("/.locks");
        QDir(besideData).removeRecursively();
        QDir().mkpath(GetProgramDataPath());
        QVERIFY(QFile::link(scratch.path(), besideData));
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
        test::ScriptedPrompter prompter;
        const bool opened = OpenGroupFolders(kGroup);
        qputenv("XDG_RUNTIME_DIR", saved);
        QFile::remove(besideData);

        QVERIFY(!opened);
        QVERIFY(!IsGroupLockHeld());
        QVERIFY(SET_GroupName.isEmpty());
        QCOMPARE(prompter.messages().size(), 1);
        QCOMPARE(prompter.last().icon(), int(MB_ICONCRITICAL));
        const QString text = prompter.last().text;
        // Each refused place gets its own line with its reason, runtime first, then the fallback.
        QVERIFY2(text.startsWith(runtime + QStringLiteral(": others may write in it (mode 0777)\r\n")
                                 + besideData + QStringLiteral(": is a symbolic link")),
                 qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Can't open this group: there is no folder for its lock")));
        // Nothing was made through the link.
        QCOMPARE(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("runtime")});
    }

    void oddGroupNamesStayInsideTheDataFolder()
    {
        // Names with "..", slashes or a drive-style backslash must not lead out of the data folder
        // or the lock folder.
        for (const QString& entry : {QStringLiteral("x | .."), QStringLiteral("x | a/../../b"),
                                     QStringLiteral("x | c:\\evil")}) {
            const QString path = GetGroupDataPath(entry);
            // The group folder's parent is the program data folder itself, whatever the name
            // holds.
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(GetProgramDataPath()).absoluteFilePath());
            const QString folder = profile.runtimeDir() + QStringLiteral("/ruvia-locks");
            const QString lock = InstanceLock::lockFileFor(folder, GroupLockName(GetGroupName(entry)));
            QCOMPARE(QFileInfo(lock).absolutePath(), folder);
        }
    }
};

int main(int argc, char** argv)
{
    // A non-negative code from test::runLockHolder ends the process with that code; otherwise it
    // runs the tests as usual.
    if (const int rc = test::runLockHolder(argc, argv); rc >= 0)
        return rc;
    QCoreApplication app(argc, argv);
    TestGroup test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_group.moc"
