// Secrets held in memory stay out of core files, in this process and in the
// program as started.
#include "platform/coredumps.h"
#include "testenv.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ruvia;

namespace {

// The soft and hard core size limits of a process, from /proc/<pid>/limits.
QByteArray coreLimits(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Max core file size"))
            return line.mid(26).simplified();
    return {};
}

} // namespace

class TestCoreDumps : public QObject {
    Q_OBJECT
    test::TempProfile profile;

private Q_SLOTS:
    void initTestCase()
    {
        // Start from a process that would write a core file, or nothing is shown.
        rlimit limit{};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        if (limit.rlim_max == 0)
            QSKIP("core files are already off for this process and cannot be turned on");
        limit.rlim_cur = limit.rlim_max;
        QCOMPARE(::setrlimit(RLIMIT_CORE, &limit), 0);
    }

    // Runs first: it ends this process's core files for good.
    void theProgramStartsWithoutCoreFiles()
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.start(test::binDir() + QStringLiteral("/ruvia"), QStringList());
        QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
        const QByteArray before = coreLimits(QCoreApplication::applicationPid());
        QVERIFY(!before.startsWith("0 0"));
        QTRY_COMPARE_WITH_TIMEOUT(coreLimits(program.processId()).left(4), QByteArray("0 0 "), 15000);
        // Not dumpable: its /proc files belong to root, out of reach of the
        // user's other processes (only visible when the test is not root).
        if (::getuid() != 0) {
            struct stat st {};
            QCOMPARE(::stat(QFile::encodeName(QStringLiteral("/proc/%1/environ").arg(program.processId())).constData(), &st), 0);
            QCOMPARE(st.st_uid, uid_t(0));
        }
        program.kill();
        program.waitForFinished();
    }

    void thisProcessIsNoLongerDumpable()
    {
        QString error;
        QVERIFY2(KeepSecretsOutOfCoreDumps(&error), qPrintable(error));
        QVERIFY(error.isEmpty());
        rlimit limit{1, 1};
        QCOMPARE(::getrlimit(RLIMIT_CORE, &limit), 0);
        QCOMPARE(limit.rlim_cur, rlim_t(0));
        QCOMPARE(limit.rlim_max, rlim_t(0));
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        // Nor can it be raised again.
        limit.rlim_cur = limit.rlim_max = 1;
        if (::getuid() != 0)
            QVERIFY(::setrlimit(RLIMIT_CORE, &limit) != 0);
    }
};

QTEST_GUILESS_MAIN(TestCoreDumps)
#include "test_coredumps.moc"
