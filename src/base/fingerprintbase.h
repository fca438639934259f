#pragma once
// The picture fingerprints of a group's posts, keyed by PostID, in a file of
// their own beside Links.XML ("Picture Fingerprints.DAT"), so the base keeps
// its format. Everything in it can be made again from the pictures (the
// fill command), so a damaged file is set aside and started afresh, and a
// missing one is no error.
//
// The file, all numbers little-endian:
//   8 bytes   "RUVIAPFP"
//   4 bytes   format version (1)
//   4 bytes   number of records
//   records   1 byte PostID length (1..255), the PostID (ASCII digits),
//             1 byte flags (1: SHA-256 known, 2: perceptual hash known),
//             32 bytes SHA-256 (zeros when not known),
//             8 bytes perceptual hash, 8 bytes tint (zero when not known)
//   32 bytes  SHA-256 of every byte before it
#include "base/picturefingerprint.h"

#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace ruvia {

inline constexpr char16_t kFingerprintsFileName[] = u"Picture Fingerprints.DAT";
inline constexpr quint32 kFingerprintsVersion = 1;

class FingerprintBase {
  public:
    // path: the file; nothing is read before the first question.
    explicit FingerprintBase(const QString& path = {});

    const QString& path() const { return m_path; }
    int count();
    bool contains(const QString& postId);
    PictureFingerprint value(const QString& postId);
    QStringList postIds();
    // Replaces what is known of postId; an empty fingerprint removes it.
    void set(const QString& postId, const PictureFingerprint& fp);
    // As set, but keeps what fp does not know (an upload's SHA-256 when a
    // thumbnail brings the looks).
    void merge(const QString& postId, const PictureFingerprint& fp);
    void remove(const QString& postId);
    // Changes not written yet.
    bool isDirty() const { return m_dirty; }
    // Writes the file atomically when anything changed. A failure is logged
    // and false; memory keeps the records for the next try.
    bool save();

    struct Match {
        QString postId;
        bool exact = false;
        // Bits apart, or -1 when the looks of either are not known.
        int distance = -1;
    };
    // The post whose picture has fp's bytes, else the one that looks most
    // like it (within kLooksLikeBits), among the posts accept lets through.
    std::optional<Match> find(const PictureFingerprint& fp,
                              const std::function<bool(const QString& postId)>& accept = {});

    // Where a damaged file was set aside by the last load ("" when none).
    const QString& setAsideAs() const { return m_setAside; }
    // The file, loaded now; a damaged one is logged, set aside and replaced
    // by an empty base. True when what is in memory is what the file held.
    bool load();
    bool isLoaded() const { return m_loaded; }
    // The bytes of the file for these records (see above).
    static QByteArray encode(const QHash<QString, PictureFingerprint>& records);
    // False, with why, for bytes that are not a whole file of a known version.
    static bool decode(const QByteArray& bytes, QHash<QString, PictureFingerprint>& records,
                       QString* why = nullptr);

    // What the file on disk is, to notice it changed behind this copy.
    struct FileStamp {
        bool exists = false;
        quint64 device = 0, inode = 0, size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);
    const FileStamp& stamp() const { return m_stamp; }

  private:
    void ensureLoaded();
    void indexAll();
    void setAside(const QString& why);

    QString m_path;
    QHash<QString, PictureFingerprint> m_records;
    bool m_loaded = false;
    bool m_dirty = false;
    // A damaged file that could not be set aside is not written over.
    bool m_keepOffDisk = false;
    QString m_setAside;
    FileStamp m_stamp;
    // The lookups: the SHA-256 index and the looks in one flat array, which a
    // linear scan of 100,000 goes through in well under a millisecond.
    bool m_indexed = false;
    QMultiHash<QByteArray, QString> m_bySha;
    std::vector<quint64> m_looks;
    std::vector<quint64> m_tints;
    std::vector<QString> m_looksOf;
};

// The fingerprints of the open group (in SET_DataPath). Made on first use;
// made anew when the group changed, or when the file on disk changed under a
// copy that holds nothing unsaved.
FingerprintBase& GroupFingerprints();
// Adds what fp knows to postId's record, and saves unless told not to (a run
// of uploads saves once at its end: the file is rewritten whole, and a
// record lost to a crash is made again by the fill); never asks anything.
void RecordPostFingerprint(const QString& postId, const PictureFingerprint& fp,
                           bool saveNow = true);

} // namespace ruvia
