// The file of secrets when it is damaged: named, set aside, never written
// over, and never quoted.
#include "service/secretstore.h"
#include "platform/log.h"
#include "scriptedprompter.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace ruvia;

namespace {

// Text written into the damaged files so the checks can show that none of a file's content reaches
// the log, the prompt text or the returned error.
const QByteArray kMarker = "c2VjcmV0LXRoYXQtbXVzdC1ub3QtbGVhaw";

// Yields an empty array when the file cannot be opened, so a missing log reads as holding nothing
// rather than failing the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// AllEntries also lists folders, so a set-aside folder is found too; Hidden and System widen the
// match to entries a plain listing would skip. The space in the pattern means the plain store file
// itself never matches.
QStringList setAside(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("Ruvia.secrets.damaged *")},
                                  QDir::AllEntries | QDir::System | QDir::Hidden);
}

} // namespace

class TestSecretStore : public QObject {
    Q_OBJECT
    test::TempProfile profile;
    // One log folder for every case; initTestCase opens its permissions before any case runs.
    QTemporaryDir logFolder;

private Q_SLOTS:
    // Runs once before all cases. The folder gets mode 0777 and the log 0666 so the unprivileged
    // run in the "unreadable" row can still append to the log; setLogFilePath sends later entries
    // here, and each case reads them back through logFilePath().
    void initTestCase()
    {
        // A log the unprivileged reader of the unreadable case can write too.
        const QString log = logFolder.path() + QStringLiteral("/test.log");
        QFile f(log);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(::chmod(QFile::encodeName(logFolder.path()).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(log).constData(), 0666), 0);
        setLogFilePath(log);
    }

    // "kind" picks how the damage is planted: "file" writes the bytes, "folder" makes a directory
    // at the path, "unreadable" writes the bytes and then removes every permission. "what" is the
    // phrase expected in both the prompt and the log.
    void damagedFileIsNamedAndKept_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("what");
        // A complete, valid object whose two values both hold the marker; the rows below cut it
        // short, or keep it whole but unreadable.
        const QByteArray whole = "{\n    \"client-secret k\": \"" + kMarker + "\",\n    \"tokens\": \"" + kMarker + "\"\n}\n";
        QTest::newRow("empty") << "file" << QByteArray() << "is empty";
        QTest::newRow("blanks only") << "file" << QByteArray("\n \n") << "is empty";
        // Cutting at half the size ends inside a string, so the text no longer parses as JSON.
        QTest::newRow("cut short") << "file" << whole.left(whole.size() / 2) << "is cut short or is not JSON";
        // Twenty good bytes followed by 64 zero bytes, a file whose tail is all zeros.
        QTest::newRow("zeros after a cut") << "file" << whole.left(20) + QByteArray(64, '\0')
                                           << "is cut short or is not JSON";
        QTest::newRow("not JSON") << "file" << QByteArray("secret=" + kMarker) << "is cut short or is not JSON";
        QTest::newRow("JSON, not an object") << "file" << QByteArray("[\"" + kMarker + "\"]")
                                             << "is JSON but not a set of entries";
        QTest::newRow("a folder") << "folder" << QByteArray() << "is a folder, not a file";
        // The bytes are valid JSON, so the only fault the store can see is the missing read
        // permission.
        QTest::newRow("unreadable") << "unreadable" << whole << "cannot be read";
    }
    // Plants the damage, reads once, and expects Missing, one warning prompt naming the path and
    // the set-aside entry, the entry kept intact with no group or other permission bits, and a log
    // line that quotes neither the path nor the content.
    void damagedFileIsNamedAndKept()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, what);
        QTemporaryDir dir;
        // A fresh temporary folder per row, so setAside only ever sees this row's entry.
        const QString path = dir.path() + QStringLiteral("/Ruvia.secrets");
        if (kind == u"folder") {
            // The child folder lets the test show afterwards that the folder was moved whole,
            // contents included.
            QVERIFY(QDir().mkpath(path + QStringLiteral("/inside")));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
            f.close();
        }
        if (kind == u"unreadable") {
            // Mode 0 stops only non-root readers, which is why this row reads through
            // runUnprivileged.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);
            // The unprivileged reader must still be able to move it aside.
            QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
        }

        test::ScriptedPrompter prompter;
        FileSecretStore store(path);
        QByteArray value;
        QString error;
        // Starting at Failed means the later Missing check proves that Read set the result.
        SecretStore::Result result = SecretStore::Failed;
        // Captures by reference so Read's result, value and error are visible here after either
        // way of calling it.
        const auto read = [&] {
            result = store.Read(QStringLiteral("client-secret k"), value, &error);
            return true;
        };
        if (kind == u"unreadable")
            test::runUnprivileged(read);
        else
            read();

        // A damaged file is reported as Missing, not Failed, and no value comes out of it.
        QCOMPARE(result, SecretStore::Missing);
        QVERIFY(value.isEmpty());
        QCOMPARE(prompter.messages().size(), 1);
        // Exactly one prompt, shown with the warning icon.
        QCOMPARE(prompter.last().icon(), int(MB_ICONEXCLAMATION));
        const QString text = prompter.last().text;
        // The message starts with the full path followed by a blank line (two CRLF pairs), then
        // states what is wrong.
        QVERIFY2(text.startsWith(path + QStringLiteral("\r\n\r\n")), qPrintable(text));
        QVERIFY2(text.contains(what), qPrintable(text));
        const QStringList aside = setAside(dir.path());
        // Exactly one entry is set aside, and its name appears in the message so the user can find
        // it.
        QCOMPARE(aside.size(), 1);
        QVERIFY(text.contains(aside.first()));
        const QString kept = dir.path() + u'/' + aside.first();
        if (kind == u"file")
            QCOMPARE(readAll(kept), bytes);
        if (kind == u"folder")
            QVERIFY(QFileInfo::exists(kept + QStringLiteral("/inside")));
        struct stat st {};
        // lstat inspects the entry itself even if it were a symbolic link; the mask 077 requires
        // no group or other permission bits.
        QCOMPARE(::lstat(QFile::encodeName(kept).constData(), &st), 0);
        QCOMPARE(st.st_mode & 077, mode_t(0));
        // Nothing is left at the original path.
        QVERIFY(!QFileInfo::exists(path));
        // The log says which step and what is wrong, never a path or what
        // the file held.
        const QByteArray log = readAll(logFilePath());
        // The log names the step and the damage phrase, e.g. "Opening the sign-in file ==> it is
        // empty".
        QVERIFY(log.contains("Opening the sign-in file ==> it " + what.toUtf8()));
        QVERIFY(!log.contains(QFile::encodeName(path)));
        QVERIFY(!log.contains(kMarker));
        QVERIFY(!text.toUtf8().contains(kMarker));

        // A new file begins; the one set aside is left as it was.
        QVERIFY(store.Write(QStringLiteral("client-secret k"), "fresh", &error));
        QCOMPARE(store.Read(QStringLiteral("client-secret k"), value), SecretStore::Found);
        QCOMPARE(value, QByteArray("fresh"));
        // The set-aside entry is neither renamed again nor touched, and no second prompt is shown.
        QCOMPARE(setAside(dir.path()), aside);
        QCOMPARE(prompter.messages().size(), 1);
    }

    // Nothing is written over a damaged file that could not be moved away.
    void damagedFileThatCannotBeMovedIsNotWrittenOver()
    {
        // Write, not Read, meets a cut-short file in a folder that forbids renaming.
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/Ruvia.secrets");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"tokens\": \"" + kMarker);
        f.close();
        // Mode 0555 forbids renaming or creating entries for a non-root process, hence the
        // unprivileged run below.
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
        test::ScriptedPrompter prompter;
        FileSecretStore store(path);
        bool written = true;
        QString error;
        test::runUnprivileged([&] {
            written = store.Write(QStringLiteral("client-secret k"), "new", &error);
            return true;
        });
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
        QVERIFY(!written);
        // Write refuses, and its error begins with the path and the damage phrase.
        QVERIFY2(error.startsWith(path + QStringLiteral(" is cut short or is not JSON")), qPrintable(error));
        QVERIFY(!error.contains(QString::fromLatin1(kMarker)));
        // The damaged file still holds exactly what was written.
        QCOMPARE(readAll(path), QByteArray("{\"tokens\": \"" + kMarker));
        // On this path the problem comes back as an error, with no prompt shown.
        QVERIFY(prompter.messages().isEmpty());
    }
};

// Generates main() around a non-GUI QCoreApplication and runs every private slot.
QTEST_GUILESS_MAIN(TestSecretStore)
#include "test_secretstore.moc"
