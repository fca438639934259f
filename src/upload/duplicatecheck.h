#pragma once
// "Posted before?": before a local picture joins the upload queue, it is
// compared with the pictures of the group's posts and with the files already
// queued; a picture that is one of them, or looks like one, is asked about
// (add it anyway, or skip it). Several files added together are asked about
// once. Picture addresses are not checked: there are no bytes to compare
// before the service fetches them.
#include "base/picturefingerprint.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace ruvia {

struct UploadItem;

// The fingerprint of a file, made once while its size and modification time
// stay as they were.
PictureFingerprint CachedFingerprint(const QString& path);
// The fingerprint made before of path, while the file is as it was then;
// nothing is read or made.
std::optional<PictureFingerprint> KnownFingerprint(const QString& path);
// What path (a fresh copy of a fingerprinted file) is known to hold.
void RememberFingerprint(const QString& path, const PictureFingerprint& fp);
void ForgetCachedFingerprints();
// Makes the fingerprints of the files not known yet, on every core at once.
void PrepareFingerprints(const QStringList& paths);

struct DuplicateFinding {
    // The file being added, and the name it is shown by.
    QString file;
    QString name;
    bool exact = false;
    // A post of the group: its PostID and recorded file name.
    QString postId;
    QString postFileName;
    // Else a queue row, by its file name; earlierInBatch: a file added
    // together with this one, before it.
    QString queuedName;
    bool earlierInBatch = false;
};

// A file added with others, with its fingerprint.
struct BatchFile {
    QString file;
    QString name;
    PictureFingerprint fp;
};

// The local files of queue, by the names they are shown by, with their
// fingerprints (made on every core for those not known yet).
QList<BatchFile> QueuedFiles(const QList<UploadItem>& queue);

// What fp is: a post of the open group still in its base, one of queued
// (QueuedFiles), or one of earlier. Same bytes come before looks, a post
// before a queued file.
std::optional<DuplicateFinding> FindDuplicate(const QString& file, const QString& name,
                                              const PictureFingerprint& fp,
                                              const QList<BatchFile>& queued,
                                              const QList<BatchFile>& earlier = {});

// The most pictures a batch question names one by one.
inline constexpr int kListedDuplicates = 10;
QString DuplicateQuestion(const DuplicateFinding& finding);
QString BatchDuplicateQuestion(const QList<DuplicateFinding>& findings, int batchSize);
// Asks about one picture: true adds it.
bool AskAddDuplicate(const DuplicateFinding& finding);
// Asks once about all of them (the single question when there is one):
// true adds them all, false skips them all.
bool AskAddDuplicates(const QList<DuplicateFinding>& findings, int batchSize);

// While one lives, the local files it names are checked together when the
// first of them is added to a queue, with one question for all, and each
// then goes in or not as answered. Callers that add files one by one (the
// folder batch) open one around their loop.
class QueueBatchScope {
  public:
    explicit QueueBatchScope(const QStringList& files);
    ~QueueBatchScope();
    QueueBatchScope(const QueueBatchScope&) = delete;
    QueueBatchScope& operator=(const QueueBatchScope&) = delete;

    static QueueBatchScope* current();
    bool holds(const QString& file) const { return m_held.contains(file); }
    // Checks the whole batch against queue on the first call; whether file
    // is to be added, and its fingerprint.
    bool accepts(const QString& file, const QList<UploadItem>& queue, PictureFingerprint& fp);

  private:
    void decide(const QList<UploadItem>& queue);

    QStringList m_files;
    QSet<QString> m_held;
    bool m_decided = false;
    // Per file, the answers for each time it is added, in order: a file
    // named twice is the same as itself the second time.
    QHash<QString, QList<bool>> m_answers;
    QueueBatchScope* m_outer = nullptr;
};

} // namespace ruvia
