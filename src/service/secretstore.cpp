/*
 * Keeps secrets behind the SecretStore interface, either in the desktop's secret store through
 * QtKeychain or in an owner-only JSON file. Secrets() picks a store once, on first use: the
 * keychain unless a probe read fails, otherwise the file. SetSecretStore replaces that choice.
 * Each keychain call runs one self-deleting job inside a local event loop that gives up after
 * kKeychainWaitMs. The file store reads the whole file on every call and keeps each value as
 * base64 under its key. Write and Remove load, change and save the whole object, and a file that
 * can't be read or parsed is renamed aside before a new one is started.
 */
#include "service/secretstore.h"

#include "platform/fileio.h"
#include "platform/log.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sys/stat.h>

namespace ruvia {

namespace {

// One service name for every entry; the key tells the entries apart within it.
const QString kKeychainService = QStringLiteral("Ruvia");
// A secret store that has not answered by then is taken as absent. Long
// enough for the user to unlock a locked keyring when the desktop asks; the
// wait keeps the windows alive.
constexpr int kKeychainWaitMs = 30000;

// Null until Secrets() first runs or SetSecretStore installs a store.
std::shared_ptr<SecretStore> g_store;

// Runs a keychain job to its end or to the wait limit. The job deletes
// itself, so one that outlives the wait is not freed under its feet.
bool runJob(QKeychain::Job* job, QKeychain::Error* code, QString* text,
            const std::function<void(QKeychain::Job*)>& onFinished = {})
{
    // The job frees itself once it finishes, even when that happens after the wait has given up
    // and this function has returned.
    job->setAutoDelete(true);
    QEventLoop loop;
    bool finished = false;
    // The handler's context object is loop, so the connection dies with loop on return, and a late
    // finish can't write to the locals that are gone by then.
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
        finished = true;
        if (onFinished)
            onFinished(j);
        *code = j->error();
        *text = j->errorString();
        loop.quit();
    });
    // The timer also belongs to loop, so it is dropped if the job finishes first.
    QTimer::singleShot(kKeychainWaitMs, &loop, &QEventLoop::quit);
    job->start();
    // If finished was already emitted during start, quit came before exec and would not end it;
    // skipping exec avoids a full wait for nothing.
    if (!finished)
        loop.exec();
    // A timeout overwrites code and text, which the handler never set.
    if (!finished) {
        *code = QKeychain::OtherError;
        *text = QStringLiteral("The secret store did not answer.");
    }
    // Callers read code afterwards to tell EntryNotFound apart from other failures.
    return *code == QKeychain::NoError;
}

} // namespace

FileSecretStore::FileSecretStore(const QString& path) : m_path(path) {}

QString FileSecretStore::DefaultPath()
{
    // The settings file's folder plus "Ruvia.secrets".
    return QFileInfo(SettingsStore::filePath()).absolutePath() + QStringLiteral("/Ruvia.secrets");
}

QString FileSecretStore::Description() const
{
    return QStringLiteral("the file %1 (readable only by you)").arg(m_path);
}

FileSecretStore::Load FileSecretStore::load(QJsonObject& all, QString* error)
{
    // Cleared first, so every result other than Good leaves all empty; after a file is set aside,
    // Write builds a new object from it.
    all = {};
    const QFileInfo info(m_path);
    // A dangling link makes exists() false, but isSymLink keeps it present; opening it then fails,
    // and it is set aside rather than written over.
    if (!info.exists() && !info.isSymLink())
        return Load::Absent;
    // What is wrong, never what is in it: the file holds the secrets. kind
    // is a fixed phrase, the only part that goes to the log; what adds the
    // details the user is shown.
    const char* kind = nullptr;
    QString what;
    QByteArray bytes;
    QFile file(m_path);
    if (info.isDir()) {
        kind = "is a folder, not a file";
    } else if (!file.open(QIODevice::ReadOnly)) {
        kind = "cannot be read";
        what = QStringLiteral(" (%1)").arg(file.errorString());
    } else {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            kind = "cannot be read";
            what = QStringLiteral(" (%1)").arg(file.errorString());
        } else if (bytes.trimmed().isEmpty()) {
            kind = "is empty";
        }
    }
    if (!kind) {
        QJsonParseError parse{};
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
        // The detail carries the parser's message, offset and file size, never the bytes
        // themselves.
        if (parse.error != QJsonParseError::NoError) {
            kind = "is cut short or is not JSON";
            what = QStringLiteral(" (%1 at byte %2 of %3)")
                       .arg(parse.errorString())
                       .arg(parse.offset)
                       .arg(bytes.size());
        } else if (!document.isObject()) {
            // Top-level JSON that is not an object, such as an array, is damage too; only an
            // object holds entries.
            kind = "is JSON but not a set of entries";
        } else {
            all = document.object();
        }
    }
    if (!kind)
        return Load::Good;
    what.prepend(QLatin1String(kind));
    // Once the file is set aside it counts as Absent, so Write starts a new file. If the rename
    // fails, Damaged stops every caller from writing.
    return setAside(kind, what, error) ? Load::Absent : Load::Damaged;
}

bool FileSecretStore::setAside(const char* kind, const QString& what, QString* error)
{
    // Hyphens rather than colons keep the stamp usable in a file name.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss"));
    QString aside = m_path + QStringLiteral(".damaged ") + stamp;
    // Numbering starts at 2 so an earlier aside from the same second is kept: "… .damaged STAMP",
    // then "(2)", "(3)". A dangling link at a name also counts as taken.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_path + QStringLiteral(".damaged %1 (%2)").arg(stamp).arg(n);
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(aside);
    // A failed rename leaves the file in place; returning false makes load report Damaged.
    if (::rename(from.constData(), to.constData()) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        // The log says which step failed and a fixed word on why, never a
        // path, a message or anything of the file.
        tsLogError(QStringLiteral("Opening the sign-in file ==> it %1, and renaming it aside "
                                  "failed; nothing is written over it")
                       .arg(QLatin1String(kind)));
        if (error)
            *error = QStringLiteral("%1 %2, and it can't be set aside (%3), so nothing is written "
                                    "over it. Move it away and try again.")
                         .arg(m_path, what, reason);
        return false;
    }
    // Owner-only, as the file was meant to be; a link itself has no mode to
    // change, and changing its target's would touch a file that is not ours.
    struct stat st {};
    // lstat describes the renamed entry itself. A folder gets 0700 so its owner can still open it;
    // a file gets 0600.
    if (::lstat(to.constData(), &st) == 0 && !S_ISLNK(st.st_mode))
        ::chmod(to.constData(), S_ISDIR(st.st_mode) ? 0700 : 0600);
    tsLogError(QStringLiteral("Opening the sign-in file ==> it %1; renamed aside with "
                              "\".damaged\" and the time, a new one is started")
                   .arg(QLatin1String(kind)));
    // The full path and the details go only to the user, not to the log.
    MsgBox(m_path
               + QStringLiteral("\r\n\r\nThe file that keeps the application's secret and the "
                                "sign-in %1, so Ruvia can't use what it held. It is set aside as "
                                "\"%2\" and a new one is started: enter the secret key on the "
                                "Service page again and sign in again.")
                     .arg(what, QFileInfo(aside).fileName()),
           MB_ICONEXCLAMATION);
    return true;
}

SecretStore::Result FileSecretStore::Read(const QString& key, QByteArray& value, QString* error)
{
    // Cleared so that Missing and Failed both leave value empty.
    value.clear();
    QJsonObject all;
    switch (load(all, error)) {
    case Load::Damaged:
        return Failed;
    case Load::Absent:
        return Missing;
    case Load::Good:
        break;
    }
    // A key that is absent or holds a non-string counts as Missing.
    if (!all.value(key).isString())
        return Missing;
    // Values are kept as base64 text, so any bytes fit in a JSON string.
    value = QByteArray::fromBase64(all.value(key).toString().toLatin1());
    return Found;
}

bool FileSecretStore::Write(const QString& key, const QByteArray& value, QString* error)
{
    QJsonObject all;
    // An Absent load, meaning no file or one just set aside, gives an empty object, so the first
    // Write creates the file.
    if (load(all, error) == Load::Damaged)
        return false;
    // Inserting replaces any earlier value under the same key.
    all.insert(key, QString::fromLatin1(value.toBase64()));
    return save(all, error);
}

bool FileSecretStore::Remove(const QString& key, QString* error)
{
    QJsonObject all;
    const Load state = load(all, error);
    if (state == Load::Damaged)
        return false;
    // Removing from a missing file, or a key that isn't there, succeeds without writing.
    if (state == Load::Absent || !all.contains(key))
        return true;
    all.remove(key);
    return save(all, error);
}

bool FileSecretStore::save(const QJsonObject& all, QString* error)
{
    WriteOptions options;
    // The file is readable and writable by its owner only.
    options.permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return FileObject::writeBytes(m_path, QJsonDocument(all).toJson(), error, options);
}

QString KeychainSecretStore::Description() const
{
    return QStringLiteral("the desktop's secret store");
}

SecretStore::Result KeychainSecretStore::Read(const QString& key, QByteArray& value, QString* error)
{
    value.clear();
    // A new job for each call; runJob makes it delete itself.
    auto* job = new QKeychain::ReadPasswordJob(kKeychainService);
    job->setKey(key);
    QKeychain::Error code = QKeychain::NoError;
    QString text;
    QByteArray data;
    // binaryData is copied out inside the finished handler, while the job is still alive.
    const bool read = runJob(job, &code, &text, [&data](QKeychain::Job* j) {
        data = static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData();
    });
    if (read) {
        value = data;
        return Found;
    }
    // EntryNotFound is Missing; any other failure is Failed, with the store's message passed on.
    if (code == QKeychain::EntryNotFound)
        return Missing;
    if (error)
        *error = text;
    return Failed;
}

bool KeychainSecretStore::Write(const QString& key, const QByteArray& value, QString* error)
{
    auto* job = new QKeychain::WritePasswordJob(kKeychainService);
    job->setKey(key);
    job->setBinaryData(value);
    QKeychain::Error code = QKeychain::NoError;
    QString text;
    if (runJob(job, &code, &text))
        return true;
    if (error)
        *error = text;
    return false;
}

bool KeychainSecretStore::Remove(const QString& key, QString* error)
{
    auto* job = new QKeychain::DeletePasswordJob(kKeychainService);
    job->setKey(key);
    QKeychain::Error code = QKeychain::NoError;
    QString text;
    // Deleting an entry that isn't there counts as success, as in the file store.
    if (runJob(job, &code, &text) || code == QKeychain::EntryNotFound)
        return true;
    if (error)
        *error = text;
    return false;
}

bool KeychainSecretStore::Available()
{
    // A function-local static, so the probe runs once per process, on the first call. A Missing
    // probe key still shows that the store answers.
    static const bool available = [] {
        KeychainSecretStore store;
        QByteArray value;
        QString error;
        const Result r = store.Read(QStringLiteral("probe"), value, &error);
        if (r == Failed)
            // Names the step only: nothing the keyring answers is logged.
            tsLogWarning(QStringLiteral("Checking the desktop keyring ==> a test read failed; the "
                                        "sign-in goes to the owner-only file beside the "
                                        "settings instead."));
        return r != Failed;
    }();
    return available;
}

SecretStore& Secrets()
{
    // Chosen lazily, on the first call, unless SetSecretStore has installed a store before that.
    if (!g_store) {
        if (KeychainSecretStore::Available())
            g_store = std::make_shared<KeychainSecretStore>();
        else
            g_store = std::make_shared<FileSecretStore>();
    }
    return *g_store;
}

void SetSecretStore(std::shared_ptr<SecretStore> store) { g_store = std::move(store); }

} // namespace ruvia
