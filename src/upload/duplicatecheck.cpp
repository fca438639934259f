/*
 * Keeps one fingerprint cache for the whole process, keyed by path and valid only while a file's
 * stamp is unchanged, and uses it to decide whether a picture matches a post of the group, a
 * queued file or a file added before it in the same batch. FindDuplicate offers candidates from
 * all three sources and keeps the best by Candidate's order. The question builders turn findings
 * into message text, and AskAddDuplicates shows one box for a whole batch. A QueueBatchScope makes
 * itself the current scope and puts the outer one back when destroyed. Its first accepts call runs
 * decide, which fingerprints the batch, asks once, and stores one yes or no per occurrence of each
 * file; later accepts calls use these up in order.
 */
#include "upload/duplicatecheck.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textrules.h"
#include "platform/textutil.h"
#include "upload/uploadlist.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace ruvia {

namespace {
// A cached fingerprint is used only while the file's current stamp equals the stamp stored with
// it.
struct CachedEntry {
    FingerprintBase::FileStamp stamp;
    PictureFingerprint fp;
};

// A function-local static, built on first use and shared by every function in this file.
QHash<QString, CachedEntry>& cache() {
    static QHash<QString, CachedEntry> entries;
    return entries;
}

// Enough for any queue a person builds; past it the cache starts over
// rather than grow without end.
constexpr int kCacheLimit = 20000;

// At kCacheLimit entries the whole map is cleared before the insert, so the size never goes past
// the limit; a path already present is overwritten.
void store(const QString& path, const FingerprintBase::FileStamp& stamp,
           const PictureFingerprint& fp) {
    if (cache().size() >= kCacheLimit)
        cache().clear();
    cache().insert(path, {stamp, fp});
}

// The order of the findings: the same bytes before looks, then fewer bits
// apart, then a post before a queued file before a file of the batch.
struct Candidate {
    // rank is 0 for a post of the group, 1 for a queued row and 2 for a file earlier in the batch.
    DuplicateFinding finding;
    int rank = 0;
    int distance = 0;
    // An exact match wins whatever the distances. For example, an exact queued match (distance 0,
    // rank 1) beats a look-alike post at distance 3, and of two exact matches the post wins on
    // rank 0.
    bool operator<(const Candidate& o) const {
        if (finding.exact != o.finding.exact)
            return finding.exact;
        if (distance != o.distance)
            return distance < o.distance;
        return rank < o.rank;
    }
};

// The short clause after a file's name in the batch question, chosen in the same order as
// DuplicateQuestion: post, then earlier in batch, then queue.
QString sameness(const DuplicateFinding& f) {
    if (!f.postId.isEmpty())
        return (f.exact ? QStringLiteral("is post %1 (%2)")
                        : QStringLiteral("looks like post %1 (%2)"))
            .arg(f.postId, f.postFileName);
    if (f.earlierInBatch)
        return (f.exact ? QStringLiteral("is %1, added with it")
                        : QStringLiteral("looks like %1, added with it"))
            .arg(f.queuedName);
    return (f.exact ? QStringLiteral("is %1 in the queue")
                    : QStringLiteral("looks like %1 in the queue"))
        .arg(f.queuedName);
}

// The innermost living QueueBatchScope, or null when none is open.
QueueBatchScope*& currentScope() {
    static QueueBatchScope* scope = nullptr;
    return scope;
}
} // namespace

// A file that does not exist gives an empty fingerprint and leaves the cache alone; a stale entry
// is fingerprinted again and replaced.
PictureFingerprint CachedFingerprint(const QString& path) {
    const FingerprintBase::FileStamp stamp = FingerprintBase::stampOf(path);
    if (!stamp.exists)
        return {};
    const auto it = cache().constFind(path);
    if (it != cache().constEnd() && it->stamp == stamp)
        return it->fp;
    const PictureFingerprint fp = FingerprintOfFile(path);
    store(path, stamp, fp);
    return fp;
}

// Unlike CachedFingerprint, this never reads the file. It gives nullopt when the path is not
// cached or its stamp has changed.
std::optional<PictureFingerprint> KnownFingerprint(const QString& path) {
    const auto it = cache().constFind(path);
    if (it == cache().constEnd() || it->stamp != FingerprintBase::stampOf(path))
        return std::nullopt;
    return it->fp;
}

// Nothing is stored for a path that does not exist, because it has no stamp to check against
// later.
void RememberFingerprint(const QString& path, const PictureFingerprint& fp) {
    const FingerprintBase::FileStamp stamp = FingerprintBase::stampOf(path);
    if (stamp.exists)
        store(path, stamp, fp);
}

void ForgetCachedFingerprints() {
    cache().clear();
}

// Link rows are skipped in both passes. The first pass gathers the paths so PrepareFingerprints
// can fingerprint every unknown file in parallel; the second pass then finds them all in the
// cache.
QList<BatchFile> QueuedFiles(const QList<UploadItem>& queue) {
    QStringList paths;
    for (const UploadItem& row : queue)
        if (!row.IsLink())
            paths.append(row.FileName);
    PrepareFingerprints(paths);
    QList<BatchFile> files;
    files.reserve(paths.size());
    for (const UploadItem& row : queue)
        if (!row.IsLink())
            files.append({row.FileName, row.OriginalFileName, CachedFingerprint(row.FileName)});
    return files;
}

std::optional<DuplicateFinding> FindDuplicate(const QString& file, const QString& name,
                                              const PictureFingerprint& fp,
                                              const QList<BatchFile>& queued,
                                              const QList<BatchFile>& earlier) {
    // An empty fingerprint (a missing or unreadable file) is never reported as a duplicate.
    if (fp.isEmpty())
        return std::nullopt;
    std::optional<Candidate> best;
    // Only a strictly better candidate replaces the best. On a tie the first one offered stays, so
    // the post, then the earliest queued row, then the earliest batch file wins.
    auto offer = [&best](Candidate c) {
        if (!best || c < *best)
            best = std::move(c);
    };
    // Distance is forced to 0 for exact matches so they compare equal among themselves and rank
    // decides.
    auto candidate = [&](bool exact, int distance, int rank) {
        Candidate c;
        c.finding.file = file;
        c.finding.name = name;
        c.finding.exact = exact;
        c.distance = exact ? 0 : distance;
        c.rank = rank;
        return c;
    };

    // A post counts only while the base holds it: a record left behind by a
    // post taken out of the base names nothing the user can find.
    const auto post =
        GroupFingerprints().find(fp, [](const QString& id) { return bool(FindLink(id)); });
    // A post found in the group's fingerprints becomes a rank-0 candidate, shown by its PostID and
    // its recorded original file name.
    if (post) {
        Candidate c = candidate(post->exact, post->distance, 0);
        c.finding.postId = post->postId;
        c.finding.postFileName = GetOriginalFileName(post->postId);
        offer(c);
    }
    auto compareWith = [&](const PictureFingerprint& other, const QString& otherName, int rank) {
        int distance = -1;
        // A negative kind means no match; 0 is taken as exact, any other kind as a look-alike at
        // the given distance.
        const int kind = CompareFingerprints(fp, other, &distance);
        if (kind < 0)
            return;
        Candidate c = candidate(kind == 0, distance, rank);
        c.finding.queuedName = otherName;
        // Only the earlier list uses rank 2, so the flag marks files added together with this one.
        c.finding.earlierInBatch = rank == 2;
        offer(c);
    };
    for (const BatchFile& row : queued)
        compareWith(row.fp, row.name, 1);
    for (const BatchFile& other : earlier)
        compareWith(other.fp, other.name, 2);
    if (!best)
        return std::nullopt;
    return best->finding;
}

// Chooses the sentence the same way as sameness, then joins it with the file path and the Yes/No
// instruction.
QString DuplicateQuestion(const DuplicateFinding& f) {
    QString sentence;
    if (!f.postId.isEmpty())
        sentence =
            (f.exact ? QStringLiteral("This picture is already posted to this group: post %1 (%2).")
                     : QStringLiteral("This picture looks like one already posted to this group: "
                                      "post %1 (%2)."))
                .arg(f.postId, f.postFileName);
    else if (f.earlierInBatch)
        sentence =
            (f.exact
                 ? QStringLiteral("This picture is also among the files added with it: %1.")
                 : QStringLiteral("This picture looks like one of the files added with it: %1."))
                .arg(f.queuedName);
    else
        sentence =
            (f.exact
                 ? QStringLiteral("This picture is already in the upload queue: %1.")
                 : QStringLiteral("This picture looks like one already in the upload queue: %1."))
                .arg(f.queuedName);
    return joinMessage({f.file, sentence,
                        QStringLiteral("Add it to the queue anyway?\r\n"
                                       "Yes adds it, No skips it.")});
}

QString BatchDuplicateQuestion(const QList<DuplicateFinding>& findings, int batchSize) {
    const int n = int(findings.size());
    QStringList lines;
    for (int i = 0; i < n && i < kListedDuplicates; ++i)
        lines.append(findings.at(i).name + u' ' + sameness(findings.at(i)));
    if (n > kListedDuplicates)
        lines.append(QStringLiteral("... and %1 more.").arg(n - kListedDuplicates));
    // For example, 12 findings in a batch of 15 list 10 names, then "... and 2 more.", and No
    // "adds the other 3". qMax keeps the count at zero if batchSize is below the number of
    // findings.
    const int others = qMax(0, batchSize - n);
    const QString skip = others > 0
                             ? QStringLiteral("No skips them and adds the other %1.").arg(others)
                             : QStringLiteral("No skips them.");
    return joinMessage(
        {QStringLiteral("%1 of the %2 pictures were posted to this group before, or are already "
                        "in the upload queue:")
             .arg(n)
             .arg(batchSize),
         lines.join(QStringLiteral("\r\n")),
         QStringLiteral("Add these %1 pictures anyway?\r\nYes adds them all, %2")
             .arg(n)
             .arg(skip)});
}

bool AskAddDuplicate(const DuplicateFinding& finding) {
    // Only an explicit Yes adds the picture; any other result skips it.
    return MsgBox(DuplicateQuestion(finding), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool AskAddDuplicates(const QList<DuplicateFinding>& findings, int batchSize) {
    // With no findings, nothing is asked and the batch goes in. With one finding, the
    // single-picture wording is used.
    if (findings.isEmpty())
        return true;
    if (findings.size() == 1)
        return AskAddDuplicate(findings.first());
    return MsgBox(BatchDuplicateQuestion(findings, batchSize), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// m_outer is read before this scope becomes current, so nested scopes put each other back in
// reverse order of creation.
QueueBatchScope::QueueBatchScope(const QStringList& files) : m_outer(currentScope()) {
    for (const QString& file : files) {
        // As PasteToList will see it.
        const QString trimmed = tsTrimEx2(file);
        // Blank entries and URLs are not batch files, so accepts treats them as having no answers.
        // A repeated path stays twice in m_files so that each occurrence gets its own answer.
        if (trimmed.isEmpty() || MyPathIsURL(trimmed))
            continue;
        m_files.append(trimmed);
        m_held.insert(trimmed);
    }
    currentScope() = this;
}

QueueBatchScope::~QueueBatchScope() {
    // Assumes scopes are destroyed in reverse order of creation, as automatic variables are.
    currentScope() = m_outer;
}

QueueBatchScope* QueueBatchScope::current() {
    return currentScope();
}

// Only files that exist and whose cache entry is missing or stale become jobs.
void PrepareFingerprints(const QStringList& paths) {
    struct Job {
        QString path;
        FingerprintBase::FileStamp stamp;
        PictureFingerprint fp;
    };
    std::vector<Job> jobs;
    for (const QString& path : paths) {
        const FingerprintBase::FileStamp stamp = FingerprintBase::stampOf(path);
        const auto it = cache().constFind(path);
        if (stamp.exists && (it == cache().constEnd() || it->stamp != stamp))
            jobs.push_back({path, stamp, {}});
    }
    // A decode is most of the time: one worker a core, each taking the next
    // file left, so a slow file does not hold the others back.
    const int workers =
        int(std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency())));
    std::atomic<size_t> next{0};
    // Each next++ is an atomic increment, so every index goes to exactly one worker, and each
    // worker writes only its own job's fp.
    auto work = [&jobs, &next] {
        for (size_t i = next++; i < jobs.size(); i = next++)
            jobs[i].fp = FingerprintOfFile(jobs[i].path);
    };
    std::vector<std::thread> threads;
    // The loop starts at 1 because the calling thread is a worker too.
    for (int i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& t : threads)
        t.join();
    // The cache is written only after every thread has joined, so the shared map is touched by one
    // thread alone.
    for (const Job& job : jobs)
        store(job.path, job.stamp, job.fp);
}

void QueueBatchScope::decide(const QList<UploadItem>& queue) {
    // Set first, so any later accepts call skips the whole check.
    m_decided = true;
    PrepareFingerprints(m_files);
    const QList<BatchFile> queued = QueuedFiles(queue);
    QList<BatchFile> earlier;
    QList<DuplicateFinding> findings;
    QList<int> findingAt;
    for (int i = 0; i < m_files.size(); ++i) {
        const QString& file = m_files.at(i);
        // A file that no longer exists gets no finding and is not counted in the batch size, but
        // it still gets an answer (true) below.
        if (!tsIsFileExist(file))
            continue;
        BatchFile added{file, tsGetFileName(file), CachedFingerprint(file)};
        // Each file is compared with the queue and with the batch files before it, so of two equal
        // files in a batch only the second is a finding.
        if (auto f = FindDuplicate(file, added.name, added.fp, queued, earlier)) {
            findings.append(*f);
            findingAt.append(i);
        }
        earlier.append(added);
    }
    const bool addAll = AskAddDuplicates(findings, int(earlier.size()));
    // findingAt is ascending, so k follows it in step with i. For example, with findings at 1 and
    // 4 among 5 files and the answer No, the answers are true, false, true, true, false.
    for (int i = 0, k = 0; i < m_files.size(); ++i) {
        const bool found = k < findingAt.size() && findingAt.at(k) == i;
        k += found ? 1 : 0;
        m_answers[m_files.at(i)].append(addAll || !found);
    }
}

// A file not in the batch has no answers and is accepted. takeFirst uses up one answer per add, so
// a file named twice gets its answers in order.
bool QueueBatchScope::accepts(const QString& file, const QList<UploadItem>& queue,
                              PictureFingerprint& fp) {
    if (!m_decided)
        decide(queue);
    fp = CachedFingerprint(file);
    QList<bool>& answers = m_answers[file];
    return answers.isEmpty() || answers.takeFirst();
}

} // namespace ruvia
