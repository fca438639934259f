/*
 * Reads whole files, writes them through a temporary file renamed over the target, copies through
 * QSaveFile, and wraps the POSIX rename, unlink, folder fsync and flock. Each step the disk can
 * refuse asks FileStepFails first, so one process-wide hook can make it fail with EIO before the
 * real call. writeText and readText add and drop a UTF-8 byte-order mark as a pair. Failures
 * return false, with the text stored only when an error pointer is given.
 */
#include "platform/fileio.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace ruvia {

namespace {
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}
} // namespace

bool FileObject::readBytes(const QString& path, QByteArray& out, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return false;
    }
    // out is assigned before the check, so after a read error it may already hold part of the
    // file.
    out = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, file.errorString());
        return false;
    }
    return true;
}

namespace {
FileFaultHook& faultHook()
{
    // One hook for the whole process, created on first use; an empty one makes no step fail.
    static FileFaultHook hook;
    return hook;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}
} // namespace

void SetFileFaultHook(FileFaultHook hook)
{
    faultHook() = std::move(hook);
}

bool FileStepFails(FileStep step, const QString& path, QString* error)
{
    if (!faultHook() || !faultHook()(step, path))
        return false;
    setError(error, systemError(EIO));
    return true;
}

bool RenameFile(const QString& from, const QString& to, QString* error)
{
    if (FileStepFails(FileStep::Rename, to, error))
        return false;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

bool RemoveFile(const QString& path, QString* error)
{
    if (FileStepFails(FileStep::Remove, path, error))
        return false;
    // A file already gone (ENOENT) counts as removed, so removing twice succeeds.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        setError(error, systemError(errno));
        return false;
    }
    return true;
}

bool SyncFolder(const QString& folder, QString* error)
{
    if (FileStepFails(FileStep::Sync, folder, error))
        return false;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, systemError(errno));
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    // errno is kept before close, which could overwrite it.
    const int code = errno;
    ::close(fd);
    if (!synced)
        setError(error, systemError(code));
    return synced;
}

bool FileObject::writeBytes(const QString& linkOrPath, const QByteArray& data, QString* error,
                            const WriteOptions& options)
{
    // A file kept elsewhere through a symbolic link (a settings file shared
    // from a dotfiles folder) is written where it lives; the link stays.
    const QFileInfo info(linkOrPath);
    const QString path = info.isSymLink() ? info.symLinkTarget() : linkOrPath;
    // A temporary file beside the target, pushed to the disk when asked and
    // renamed over the target only once complete.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open()) {
        setError(error, file.errorString());
        return false;
    }
    // Order of choice: the options' permissions, then those of the file being replaced, then owner
    // read-write with read for group and others (0644).
    const QFileDevice::Permissions keep =
        options.permissions ? options.permissions
                            : (QFile::exists(path) ? QFile::permissions(path)
                                                   : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                         QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!file.setPermissions(keep)) {
        setError(error, file.errorString());
        return false;
    }
    // The temporary file already exists here; on this and every later failure QTemporaryFile still
    // auto-removes it when it goes out of scope, so nothing is left behind.
    if (FileStepFails(FileStep::Write, path, error))
        return false;
    // flush hands Qt's buffer to the system, so the fdatasync below covers the whole content.
    if (file.write(data) != data.size() || !file.flush()) {
        setError(error, file.errorString());
        return false;
    }
    if (options.syncToDisk) {
        if (FileStepFails(FileStep::Sync, path, error))
            return false;
        if (::fdatasync(file.handle()) != 0) {
            setError(error, systemError(errno));
            return false;
        }
    }
    if (!RenameFile(file.fileName(), path, error))
        return false;
    // After the rename the temporary name is gone; turning auto-remove off keeps the destructor
    // from acting on it.
    file.setAutoRemove(false);
    return true;
}

bool FileObject::copyFile(const QString& source, const QString& target, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, in.errorString());
        return false;
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, out.errorString());
        return false;
    }
    // One 1 MiB buffer is reused for every read, so memory stays bounded whatever the file's size.
    QByteArray chunk(1024 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0) {
            setError(error, in.errorString());
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n) {
            setError(error, out.errorString());
            out.cancelWriting();
            return false;
        }
    }
    // commit is the single step that replaces target; until it succeeds the old target stays as it
    // was.
    if (!out.commit()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

bool FileObject::readText(const QString& path, QString& out, QString* error)
{
    QByteArray bytes;
    if (!readBytes(path, bytes, error))
        return false;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    // Only that one mark goes: a U+FEFF after it is text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    // Invalid UTF-8 is replaced by the decoder rather than refused, so readText returns true
    // whenever the read succeeded.
    out = decoder.decode(bytes);
    return true;
}

bool FileObject::writeText(const QString& path, const QString& text, QString* error,
                           const WriteOptions& options)
{
    // Reading skips one byte-order mark: a text that begins with U+FEFF gets
    // one written before it, so that character comes back.
    const QByteArray bytes = text.toUtf8();
    return writeBytes(path, text.startsWith(QChar(0xFEFF)) ? "\xEF\xBB\xBF" + bytes : bytes, error,
                      options);
}

int RemoveInterruptedSaves(const QString& folder, const QStringList& names)
{
    // QSaveFile writes "<name>.XXXXXX" beside the file (or links its unnamed
    // temporary file there just before the rename), six letters or digits.
    QStringList filters;
    for (const QString& name : names)
        filters.append(name + QStringLiteral(".??????"));
    int removed = 0;
    QDir dir(folder);
    for (const QString& entry : dir.entryList(filters, QDir::Files | QDir::Hidden | QDir::System)) {
        bool tail = true;
        for (QChar c : QStringView(entry).last(6))
            tail = tail && c.unicode() < 128 && c.isLetterOrNumber();
        // Example: "Links.XML.a1B2c3" passes, while "Links.XML.bak~01" matches the filter's six
        // wildcards but fails on '~' and stays. A remove that fails is not counted.
        if (tail && dir.remove(entry))
            ++removed;
    }
    return removed;
}

SaveLock::SaveLock(const QString& path, int timeoutMs)
{
    const QByteArray name = QFile::encodeName(path + QStringLiteral(".lock"));
    // The lock file is created with mode 0600 when absent. A failed open leaves m_fd at -1, so
    // isHeld reports false.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QDeadlineTimer deadline(timeoutMs);
    // Non-blocking tries every 5 ms until the deadline. EINTR and a held lock retry, and any other
    // error gives up at once.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || deadline.hasExpired()) {
            ::close(fd);
            return;
        }
        QThread::msleep(5);
    }
    m_fd = fd;
}

SaveLock::~SaveLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing drops the lock
}

} // namespace ruvia
