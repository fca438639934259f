#include "platform/instancelock.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QLockFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ruvia {

namespace {

QString modeText(mode_t mode) { return QString::number(mode & 07777, 8).rightJustified(4, u'0'); }

// Why a folder is no parent for the lock folder; empty when it is fine.
// lstat: the runtime folder itself must not be a link. The data folder may
// be one the user chose (stat), but nobody else may write in it.
QString parentProblem(const QString& path, bool runtime)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if ((runtime ? ::lstat(native.constData(), &st) : ::stat(native.constData(), &st)) != 0)
        return QStringLiteral("%1: %2").arg(path, runtime ? QStringLiteral("does not exist")
                                                          : QStringLiteral("cannot be read"));
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("%1: is a symbolic link").arg(path);
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("%1: is not a folder").arg(path);
    if (st.st_uid != ::getuid())
        return QStringLiteral("%1: belongs to another user").arg(path);
    if (runtime ? (st.st_mode & 0777) != 0700 : (st.st_mode & 022) != 0)
        return QStringLiteral("%1: others may write in it (mode %2)").arg(path, modeText(st.st_mode));
    return {};
}

// Makes the lock folder inside a safe parent, or says why what is already
// there cannot be used. Opened without following a link, so a link planted
// in its place is refused rather than used or changed.
QString lockFolderProblem(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("%1: cannot be made (%2)").arg(path, QString::fromLocal8Bit(strerror(errno)));
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP || errno == ENOTDIR
                   ? QStringLiteral("%1: is a symbolic link or not a folder").arg(path)
                   : QStringLiteral("%1: cannot be opened (%2)")
                         .arg(path, QString::fromLocal8Bit(strerror(errno)));
    struct stat st {};
    const bool read = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!read)
        return QStringLiteral("%1: cannot be read").arg(path);
    if (st.st_uid != ::getuid())
        return QStringLiteral("%1: belongs to another user").arg(path);
    if ((st.st_mode & 077) != 0)
        return QStringLiteral("%1: others may use it (mode %2)").arg(path, modeText(st.st_mode));
    return {};
}

QString runtimeFolder()
{
    // A process started outside the desktop session (cron, su) may lack the
    // variable; the session's folder is still where the others look.
    const QString set = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!set.isEmpty() && QDir::isAbsolutePath(set))
        return QDir::cleanPath(set);
    return QStringLiteral("/run/user/%1").arg(::getuid());
}

} // namespace

InstanceLock::InstanceLock(QString besideData) : m_besideData(std::move(besideData)) {}
InstanceLock::~InstanceLock() { Release(); }

QString InstanceLock::lockFolder(const QString& besideData, QString* problem)
{
    struct Place {
        QString parent;
        bool runtime;
        QString name;
    };
    QList<Place> places{{runtimeFolder(), true, QStringLiteral("ruvia-locks")}};
    if (!besideData.isEmpty()) {
        QDir().mkpath(besideData);
        places.append({QDir::cleanPath(besideData), false, QStringLiteral(".locks")});
    }
    QStringList problems;
    for (const Place& place : places) {
        const QString folder = place.parent + u'/' + place.name;
        QString why = parentProblem(place.parent, place.runtime);
        if (why.isEmpty())
            why = lockFolderProblem(folder);
        if (why.isEmpty())
            return folder;
        problems << why;
    }
    if (problem)
        *problem = problems.join(u'\n');
    return {};
}

QString InstanceLock::lockFileFor(const QString& folder, const QString& name)
{
    // The name may come from a hand-edited settings file: keep only safe characters.
    QString safe;
    for (QChar c : name) {
        const bool plain = c.unicode() < 128 && (c.isLetterOrNumber() || c == u'-' ||
                                                  c == u'_' || c == u'{' || c == u'}' || c == u'.');
        safe += plain ? QString(c) : QStringLiteral("%%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (safe.startsWith(u'.'))
        safe.replace(0, 1, QStringLiteral("%002e"));
    return folder + u'/' + safe + QStringLiteral(".lock");
}

bool InstanceLock::Acquire(const QString& name)
{
    Release();
    m_problem.clear();
    const QString folder = lockFolder(m_besideData, &m_problem);
    if (folder.isEmpty())
        return false;
    auto lock = std::make_unique<QLockFile>(lockFileFor(folder, name));
    // A group stays open for hours: never treat a live holder's lock as stale
    // by age. A dead holder's lock is still taken over (its process is gone).
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() != QLockFile::LockFailedError)
            m_problem = QStringLiteral("%1: cannot be written").arg(lockFileFor(folder, name));
        return false;
    }
    m_lock = std::move(lock);
    return true;
}

void InstanceLock::Release()
{
    if (m_lock)
        m_lock->unlock();
    m_lock.reset();
}

bool InstanceLock::isHeld() const { return m_lock && m_lock->isLocked(); }

} // namespace ruvia
