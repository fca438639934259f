/*
 * Gives a test process private XDG data, config and runtime folders and a log file inside one
 * temporary folder, runs a call with root's effective ids dropped, and locates the built binaries.
 */
#include "testenv.h"

#include "platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <functional>
#include <unistd.h>

namespace ruvia::test {

TempProfile::TempProfile()
{
    QDir().mkpath(dataHome());
    QDir().mkpath(configHome());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    QDir().mkpath(runtimeDir());
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit());
    qputenv("XDG_DOCUMENTS_DIR", (m_dir.path() + QStringLiteral("/documents")).toLocal8Bit());
    setLogFilePath(m_dir.path() + QStringLiteral("/test.log"));
}

bool runUnprivileged(const std::function<bool()>& fn)
{
    if (geteuid() != 0)
        return fn();
    // Group first: once the effective user is nobody, setegid would be refused; if either drop
    // fails, fn still runs as root.
    constexpr uid_t nobody = 65534;
    if (setegid(nobody) != 0 || seteuid(nobody) != 0)
        return fn();
    const bool result = fn();
    // Reverse order, since setegid(0) needs the root user id back first.
    if (seteuid(0) != 0 || setegid(0) != 0)
        qFatal("could not restore root privileges");
    return result;
}

QString binDir()
{
    const QString env = qEnvironmentVariable("RUVIA_BIN_DIR");
    return env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
}

} // namespace ruvia::test
