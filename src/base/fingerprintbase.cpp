/*
 * Keeps a group's picture fingerprints (a SHA-256, a looks hash and a tint per PostID) in memory,
 * read lazily from one file and written back whole on save. encode and decode define that file: a
 * 16-byte header, fixed-layout records in sorted PostID order, then a SHA-256 over everything
 * before it. load runs once on first use; a damaged file is renamed aside and the set starts
 * empty, while an unreadable one stops all writing. find builds lookup tables on demand, which set
 * extends for new records and drops on changes. GroupFingerprints shares one instance per data
 * folder and replaces it when the file changes under a clean copy.
 */
#include "base/fingerprintbase.h"

#include "core/group.h"
#include "platform/fileio.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace ruvia {

namespace {
constexpr char kMagic[8] = {'R', 'U', 'V', 'I', 'A', 'P', 'F', 'P'};
// The header is the 8 magic bytes, then the version and the record count as little-endian 32-bit
// values.
constexpr int kHeaderSize = 16;
constexpr int kShaSize = 32;
// The perceptual hash and the tint.
constexpr int kLooksSize = 16;
// Bits of each record's flags byte; decode rejects any record with another bit set.
constexpr quint8 kHasSha = 1;
constexpr quint8 kHasLooks = 2;

const QString& fileName() {
    static const QString name = QString::fromUtf16(kFingerprintsFileName);
    return name;
}

void appendU32(QByteArray& out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// A PostID is 1 to 255 ASCII digits; 255 is the most the one-byte length before each stored ID can
// hold.
bool validPostId(QByteArrayView id) {
    if (id.isEmpty() || id.size() > 255)
        return false;
    return std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; });
}
} // namespace

FingerprintBase::FingerprintBase(const QString& path) : m_path(path) {}

QByteArray FingerprintBase::encode(const QHash<QString, PictureFingerprint>& records) {
    // In PostID order, so the same records always make the same file.
    QStringList ids = records.keys();
    std::sort(ids.begin(), ids.end());
    QByteArray out;
    // Each record is a length byte, the ID, a flags byte, 32 SHA bytes and 16 looks bytes; 20 is
    // an assumed ID length, so this only presizes.
    out.reserve(kHeaderSize + ids.size() * (2 + 20 + kShaSize + kLooksSize) + kShaSize);
    out.append(kMagic, sizeof kMagic);
    appendU32(out, kFingerprintsVersion);
    appendU32(out, quint32(ids.size()));
    // A missing SHA is written as zeros so every record keeps the same fixed tail; the flags byte
    // tells the reader to ignore it.
    static const QByteArray zeros(kShaSize, '\0');
    for (const QString& id : ids) {
        const PictureFingerprint& fp = records[id];
        const QByteArray ascii = id.toLatin1();
        out.append(char(ascii.size()));
        out.append(ascii);
        out.append(char((fp.hasSha() ? kHasSha : 0) | (fp.hasLooks ? kHasLooks : 0)));
        out.append(fp.hasSha() ? fp.sha256 : zeros);
        // Looks then tint, 8 little-endian bytes each, zero when the record has no looks.
        char looks[16];
        qToLittleEndian(fp.hasLooks ? fp.looks : quint64(0), looks);
        qToLittleEndian(fp.hasLooks ? fp.tint : quint64(0), looks + 8);
        out.append(looks, 16);
    }
    // decode recomputes this over all but the last 32 bytes.
    out.append(QCryptographicHash::hash(out, QCryptographicHash::Sha256));
    return out;
}

bool FingerprintBase::decode(const QByteArray& bytes, QHash<QString, PictureFingerprint>& records,
                             QString* why) {
    auto fail = [why](const QString& text) {
        if (why)
            *why = text;
        return false;
    };
    // A failure partway through leaves the records read so far; load clears them itself.
    records.clear();
    // The smallest valid file is header plus checksum with no records: 48 bytes.
    if (bytes.size() < kHeaderSize + kShaSize ||
        !bytes.startsWith(QByteArrayView(kMagic, sizeof kMagic)))
        return fail(QStringLiteral("not a fingerprint file"));
    const quint32 version = qFromLittleEndian<quint32>(bytes.constData() + 8);
    if (version != kFingerprintsVersion)
        return fail(QStringLiteral("format version %1 is not known").arg(version));
    // body is everything before the trailing checksum; all record parsing must stay inside it.
    const qsizetype body = bytes.size() - kShaSize;
    if (QCryptographicHash::hash(QByteArrayView(bytes).first(body), QCryptographicHash::Sha256) !=
        QByteArrayView(bytes).sliced(body))
        return fail(QStringLiteral("checksum does not match"));
    const quint32 count = qFromLittleEndian<quint32>(bytes.constData() + 12);
    qsizetype at = kHeaderSize;
    // The smallest record is 3 + 32 + 16 = 51 bytes, so a corrupt count reserves no more than body
    // could hold: body 118 gives 102 / 51 = 2.
    records.reserve(qsizetype(std::min<quint32>(count, quint32(body / (3 + kShaSize + kLooksSize)))));
    for (quint32 i = 0; i < count; ++i) {
        if (at >= body)
            return fail(QStringLiteral("record %1 is missing").arg(i + 1));
        const int length = quint8(bytes.at(at));
        // For an ID of length 6 at offset 16 the record needs 16 + 1 + 6 + 1 + 32 + 16 = 72 bytes,
        // so body must be at least 72.
        if (at + 1 + length + 1 + kShaSize + kLooksSize > body)
            return fail(QStringLiteral("record %1 is cut off").arg(i + 1));
        const QByteArrayView id(bytes.constData() + at + 1, length);
        const quint8 flags = quint8(bytes.at(at + 1 + length));
        if (!validPostId(id) || (flags & ~(kHasSha | kHasLooks)) != 0)
            return fail(QStringLiteral("record %1 is not valid").arg(i + 1));
        // Skips the length byte, the ID and the flags byte.
        const char* data = bytes.constData() + at + 2 + length;
        PictureFingerprint fp;
        if (flags & kHasSha)
            fp.sha256 = QByteArray(data, kShaSize);
        fp.hasLooks = (flags & kHasLooks) != 0;
        fp.looks = fp.hasLooks ? qFromLittleEndian<quint64>(data + kShaSize) : 0;
        fp.tint = fp.hasLooks ? qFromLittleEndian<quint64>(data + kShaSize + 8) : 0;
        records.insert(QString::fromLatin1(id), fp);
        at += 2 + length + kShaSize + kLooksSize;
    }
    // The count must account for every byte before the checksum, or the file is refused.
    if (at != body)
        return fail(QStringLiteral("bytes after the last record"));
    return true;
}

// Returns a stamp with exists false for an empty path or a failed stat; otherwise device, inode,
// size and mtime, which GroupFingerprints compares to spot a replaced file.
FingerprintBase::FileStamp FingerprintBase::stampOf(const QString& path) {
    FileStamp stamp;
    struct stat st {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = quint64(st.st_size);
    // Nanoseconds since the epoch: 12 s and 5 ns give 12000000005.
    stamp.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return stamp;
}

// Renames the damaged file in its own folder to a name carrying the current time.
void FingerprintBase::setAside(const QString& why) {
    const QString folder = tsGetFilePath(m_path);
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString target;
    // The first candidate has no number; while that name exists, " 2", " 3" and so on are tried.
    for (int n = 1; target.isEmpty() || QFile::exists(target); ++n) {
        const QString suffix = n == 1 ? QString() : QStringLiteral(" %1").arg(n);
        target = tsBuildFileName(
            folder, QStringLiteral("Picture Fingerprints (damaged %1%2).DAT").arg(stamp, suffix));
    }
    QString error;
    if (RenameFile(m_path, target, &error)) {
        m_setAside = target;
        tsLogError(QStringLiteral("FingerprintBase::load() ==> %1: %2; set aside as \"%3\", "
                                  "the fingerprints start afresh")
                       .arg(m_path, why, tsGetFileName(target)));
        return;
    }
    // Kept where it is, and not written over, for someone to look at.
    m_keepOffDisk = true;
    tsLogError(QStringLiteral("FingerprintBase::load() ==> %1: %2; can't set it aside (%3), "
                              "new fingerprints stay in memory")
                   .arg(m_path, why, error));
}

// Resets all state first; returns true for a missing file (an empty set) or a good decode, false
// when the file is unreadable or damaged.
bool FingerprintBase::load() {
    m_records.clear();
    m_indexed = false;
    m_loaded = true;
    m_dirty = false;
    m_keepOffDisk = false;
    m_setAside.clear();
    m_stamp = stampOf(m_path);
    if (!m_stamp.exists)
        return true;
    QByteArray bytes;
    QString error;
    if (!FileObject::readBytes(m_path, bytes, &error)) {
        // Perhaps readable later: left alone, and not written over now.
        m_keepOffDisk = true;
        tsLogError(QStringLiteral("FingerprintBase::load() ==> %1: %2").arg(m_path, error));
        return false;
    }
    QString why;
    if (decode(bytes, m_records, &why))
        return true;
    m_records.clear();
    // Clears m_keepOffDisk's chance to be false only if the rename fails; dirty is then set only
    // when the rename succeeded.
    setAside(why);
    // The next save writes a whole new file with what is made from now on.
    m_dirty = !m_keepOffDisk;
    // Taken again because the damaged file has moved away, so later comparisons see what is at the
    // path now.
    m_stamp = stampOf(m_path);
    return false;
}

// Every accessor calls this; a failed load still counts as loaded, since load sets m_loaded at its
// start.
void FingerprintBase::ensureLoaded() {
    if (!m_loaded)
        load();
}

int FingerprintBase::count() {
    ensureLoaded();
    return int(m_records.size());
}

bool FingerprintBase::contains(const QString& postId) {
    ensureLoaded();
    return m_records.contains(postId);
}

PictureFingerprint FingerprintBase::value(const QString& postId) {
    ensureLoaded();
    return m_records.value(postId);
}

QStringList FingerprintBase::postIds() {
    ensureLoaded();
    return m_records.keys();
}

// An empty fingerprint removes the record, an invalid PostID is silently ignored, and an identical
// record changes nothing and leaves the base clean.
void FingerprintBase::set(const QString& postId, const PictureFingerprint& fp) {
    ensureLoaded();
    if (fp.isEmpty()) {
        remove(postId);
        return;
    }
    if (!validPostId(postId.toLatin1()))
        return;
    const auto old = m_records.constFind(postId);
    if (old != m_records.constEnd() && *old == fp)
        return;
    // A new record joins the lookups; a changed one makes them be rebuilt.
    if (m_indexed && old == m_records.constEnd()) {
        if (fp.hasSha())
            m_bySha.insert(fp.sha256, postId);
        if (fp.hasLooks) {
            m_looks.push_back(fp.looks);
            m_tints.push_back(fp.tint);
            m_looksOf.push_back(postId);
        }
    } else {
        // A changed record would leave its old SHA and looks in the tables, so they are dropped
        // and find rebuilds them.
        m_indexed = false;
    }
    m_records.insert(postId, fp);
    m_dirty = true;
}

// Overlays only the parts fp has: a stored record with a SHA alone, merged with looks alone, ends
// up with both.
void FingerprintBase::merge(const QString& postId, const PictureFingerprint& fp) {
    PictureFingerprint merged = value(postId);
    if (fp.hasSha())
        merged.sha256 = fp.sha256;
    if (fp.hasLooks) {
        merged.looks = fp.looks;
        merged.tint = fp.tint;
        merged.hasLooks = true;
    }
    set(postId, merged);
}

void FingerprintBase::remove(const QString& postId) {
    ensureLoaded();
    if (m_records.remove(postId)) {
        m_indexed = false;
        m_dirty = true;
    }
}

// Returns true when nothing needs writing; a dirty base that is kept off disk or has no path
// returns false.
bool FingerprintBase::save() {
    ensureLoaded();
    if (!m_dirty || m_keepOffDisk || m_path.isEmpty())
        return !m_dirty;
    // Made again from the pictures if lost: not waited for on the disk.
    WriteOptions options;
    options.syncToDisk = false;
    QString error;
    if (!tsCreateComplexDirectory(tsGetFilePath(m_path)) ||
        !FileObject::writeBytes(m_path, encode(m_records), &error, options)) {
        tsLogError(QStringLiteral("FingerprintBase::save() ==> %1: %2").arg(m_path, error));
        return false;
    }
    // Stamped after writing, so GroupFingerprints does not take this save for an outside change.
    m_dirty = false;
    m_stamp = stampOf(m_path);
    return true;
}

// m_bySha maps each SHA to its PostIDs; m_looks, m_tints and m_looksOf are parallel vectors, one
// entry per record with looks.
void FingerprintBase::indexAll() {
    m_bySha.clear();
    m_looks.clear();
    m_tints.clear();
    m_looksOf.clear();
    m_looks.reserve(size_t(m_records.size()));
    m_tints.reserve(size_t(m_records.size()));
    m_looksOf.reserve(size_t(m_records.size()));
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it) {
        if (it->hasSha())
            m_bySha.insert(it->sha256, it.key());
        if (it->hasLooks) {
            m_looks.push_back(it->looks);
            m_tints.push_back(it->tint);
            m_looksOf.push_back(it.key());
        }
    }
    m_indexed = true;
}

// An accepted record with the same SHA wins first, with a looks distance when both have looks,
// else -1; otherwise the nearest accepted record within kLooksLikeBits and a like tint. A null
// accept takes any record.
std::optional<FingerprintBase::Match>
FingerprintBase::find(const PictureFingerprint& fp,
                      const std::function<bool(const QString&)>& accept) {
    ensureLoaded();
    if (!m_indexed)
        indexAll();
    auto accepted = [&accept](const QString& id) { return !accept || accept(id); };
    if (fp.hasSha()) {
        // Walks the entries from constFind onward while their key still equals the SHA.
        for (auto it = m_bySha.constFind(fp.sha256); it != m_bySha.cend() && it.key() == fp.sha256;
             ++it)
            if (accepted(*it)) {
                const PictureFingerprint& other = m_records[*it];
                const int distance =
                    fp.hasLooks && other.hasLooks ? HammingDistance(fp.looks, other.looks) : -1;
                return Match{*it, true, distance};
            }
    }
    if (!fp.hasLooks)
        return std::nullopt;
    std::vector<std::pair<int, size_t>> near;
    const size_t n = m_looks.size();
    for (size_t i = 0; i < n; ++i) {
        const int distance = HammingDistance(fp.looks, m_looks[i]);
        if (distance <= kLooksLikeBits && TintsAlike(fp.tint, m_tints[i]))
            near.emplace_back(distance, i);
    }
    // Pairs sort by distance, then by position, so equal distances go to the earlier-indexed
    // record.
    std::sort(near.begin(), near.end());
    for (const auto& [distance, i] : near)
        if (accepted(m_looksOf[i]))
            return Match{m_looksOf[i], false, distance};
    return std::nullopt;
}

FingerprintBase& GroupFingerprints() {
    static std::unique_ptr<FingerprintBase> base;
    const QString path =
        SET_DataPath.isEmpty() ? QString() : tsBuildFileName(SET_DataPath, fileName());
    // An empty SET_DataPath gives an empty path, so the base has nowhere to load from or save to.
    bool fresh = !base || base->path() != path;
    // A group made afresh in the same folder, or the file replaced from outside.
    if (!fresh && base->isLoaded() && !base->isDirty() &&
        FingerprintBase::stampOf(path) != base->stamp())
        fresh = true;
    if (fresh) {
        // Only one program has the group open: what an interrupted save left
        // behind is no one's.
        if (!path.isEmpty() && (!base || base->path() != path))
            RemoveInterruptedSaves(SET_DataPath, {fileName()});
        base = std::make_unique<FingerprintBase>(path);
    }
    return *base;
}

// Empty fingerprints and IDs are ignored; without saveNow the merged record waits for a later
// save.
void RecordPostFingerprint(const QString& postId, const PictureFingerprint& fp, bool saveNow) {
    if (fp.isEmpty() || postId.isEmpty())
        return;
    FingerprintBase& base = GroupFingerprints();
    base.merge(postId, fp);
    if (saveNow)
        base.save();
}

} // namespace ruvia
