#pragma once
// A lock by name, system-wide for the user: a second process asking for the
// same name is refused while the first holds it. The lock dies with its
// holder: one left behind by a killed process is taken over.
//
// The lock files live where only the user can write, so another user can
// neither hold a name first nor remove a lock that is held: the user's
// runtime folder when it is the user's own with mode 0700, else a folder
// beside the data the locks guard. A link or a folder that others may write
// is never used (nor changed); when no place is safe, nothing is locked and
// problem() says why.
#include <QString>

#include <memory>

class QLockFile;

namespace ruvia {

class InstanceLock {
public:
    // besideData: the folder of the data the locks guard, the place of last resort.
    explicit InstanceLock(QString besideData);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False when another process holds the name, or when there is no safe
    // place for the lock (problem() is then set).
    bool Acquire(const QString& name);
    void Release();
    bool isHeld() const;
    // Why the last Acquire found no safe place: one line per place tried,
    // each naming the folder. Empty when there was one.
    QString problem() const { return m_problem; }

    // The folder for lock files, made when missing; empty with *problem set
    // when no place is safe.
    static QString lockFolder(const QString& besideData, QString* problem = nullptr);
    static QString lockFileFor(const QString& folder, const QString& name);

private:
    QString m_besideData;
    QString m_problem;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace ruvia
