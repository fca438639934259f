#pragma once
// Where tokens and the application's secret are kept: the desktop's secret
// store (through QtKeychain) when one answers, else a file readable only by
// the user beside the global settings. Never the settings file, never a log.
#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace ruvia {

class SecretStore {
public:
    enum Result { Found, Missing, Failed };

    virtual ~SecretStore() = default;
    virtual Result Read(const QString& key, QByteArray& value, QString* error = nullptr) = 0;
    // One key's value is replaced whole or not at all.
    virtual bool Write(const QString& key, const QByteArray& value, QString* error = nullptr) = 0;
    virtual bool Remove(const QString& key, QString* error = nullptr) = 0;
    // Where the secrets are, for the user: "the desktop's secret store" or
    // the file's path.
    virtual QString Description() const = 0;
};

// A file of its own, written atomically and owner-only. A file that cannot
// be read or understood is never written over: it is set aside under a name
// that says so (the user is told, the log names it) and a new one begins.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(const QString& path = DefaultPath());
    static QString DefaultPath();

    Result Read(const QString& key, QByteArray& value, QString* error = nullptr) override;
    bool Write(const QString& key, const QByteArray& value, QString* error = nullptr) override;
    bool Remove(const QString& key, QString* error = nullptr) override;
    QString Description() const override;
    const QString& Path() const { return m_path; }

private:
    enum class Load { Absent, Good, Damaged };
    // Damaged only when a damaged file could not be set aside (error set).
    Load load(QJsonObject& all, QString* error);
    // kind: a fixed phrase ("is empty"); what: it with the details.
    bool setAside(const char* kind, const QString& what, QString* error);
    bool save(const QJsonObject& all, QString* error);

    QString m_path;
};

// The desktop's secret store; fails when none answers.
class KeychainSecretStore : public SecretStore {
public:
    Result Read(const QString& key, QByteArray& value, QString* error = nullptr) override;
    bool Write(const QString& key, const QByteArray& value, QString* error = nullptr) override;
    bool Remove(const QString& key, QString* error = nullptr) override;
    QString Description() const override;
    // Whether a secret store answers on this desktop (asked once).
    static bool Available();
};

// The store in use: the desktop's when it answers, else the file. Tests
// install one of their own.
SecretStore& Secrets();
void SetSecretStore(std::shared_ptr<SecretStore> store);

} // namespace ruvia
