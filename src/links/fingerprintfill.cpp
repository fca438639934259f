/*
 * Fills the group's picture fingerprint store from each post's picture or thumbnail on disk, and
 * words a summary of the fill. FillGroupFingerprints first drops fingerprints of posts the links
 * base no longer lists, then makes only the parts a post still lacks, merges them in and saves
 * every kSaveEvery changes and at the end. FillSummaryText turns its counts into the user's
 * message.
 */
#include "links/fingerprintfill.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "links/postlist.h"
#include "platform/paths.h"

#include <QSet>

namespace ruvia {

namespace {
// A save rewrites the whole file: often enough that a crash costs little,
// seldom enough that a big base is not written a thousand times.
constexpr int kSaveEvery = 250;
} // namespace

FillSummary FillGroupFingerprints(
    const std::function<bool(int position, int total, const QString& postId)>& goOn) {
    FillSummary summary;
    FingerprintBase& base = GroupFingerprints();
    QStringList ids;
    for (const QString& item : GetLinksList())
        ids.append(PostIdOfItem(item));
    summary.posts = int(ids.size());

    // Fingerprints of posts gone from the links base are removed and counted in dropped; a base
    // with no links empties the store.
    const QSet<QString> inBase(ids.begin(), ids.end());
    for (const QString& id : base.postIds())
        if (!inBase.contains(id)) {
            base.remove(id);
            ++summary.dropped;
        }

    int sinceSave = 0;
    for (int i = 0; i < ids.size(); ++i) {
        const QString& id = ids.at(i);
        const PictureFingerprint known = base.value(id);
        const QString picture = GetPictureFileName(id);
        const QString thumbnail = GetThumbnailFileName(id);
        const bool hasPicture = !picture.isEmpty() && tsIsFileExist(picture);
        const bool hasThumbnail = !thumbnail.isEmpty() && tsIsFileExist(thumbnail);
        // A post with no files but a fingerprint already kept is not counted, since its entry can
        // still be compared.
        if (!hasPicture && !hasThumbnail && known.isEmpty())
            ++summary.withoutFiles;
        const bool needSha = !known.hasSha() && hasPicture;
        const bool needLooks = !known.hasLooks && (hasPicture || hasThumbnail);
        // Only missing parts are made, so a fill after a complete one opens no file, and a stopped
        // fill goes on at the first post still lacking something.
        if (!needSha && !needLooks)
            continue;
        // goOn is asked only before a post that needs work, so position skips complete posts;
        // false ends the loop, and the final save keeps what was made.
        if (goOn && !goOn(i, int(ids.size()), id)) {
            summary.stopped = true;
            break;
        }
        PictureFingerprint made = hasPicture ? FingerprintOfFile(picture) : LooksOfFile(thumbnail);
        // A picture too flat for looks may still have a thumbnail that has
        // them; the two are the same picture either way.
        if (!made.hasLooks && !known.hasLooks && hasPicture && hasThumbnail) {
            const PictureFingerprint small = LooksOfFile(thumbnail);
            made.looks = small.looks;
            made.tint = small.tint;
            made.hasLooks = small.hasLooks;
        }
        if (made.isEmpty())
            continue;
        const PictureFingerprint before = base.value(id);
        base.merge(id, made);
        // A merge that changes nothing neither counts as filled nor moves toward a save; the 250th
        // change saves and restarts the count.
        if (base.value(id) != before) {
            ++summary.filled;
            if (++sinceSave >= kSaveEvery) {
                base.save();
                sinceSave = 0;
            }
        }
    }
    base.save();
    return summary;
}

QString FillSummaryText(const FillSummary& summary) {
    QStringList parts;
    parts.append(QStringLiteral("Picture fingerprints filled in for %1 of %2 posts.")
                     .arg(summary.filled)
                     .arg(summary.posts));
    if (summary.stopped)
        parts.append(QStringLiteral(
            "Stopped before the end: the next fill goes on where this one stopped."));
    if (summary.withoutFiles > 0)
        parts.append(
            QStringLiteral("%1 posts have neither a picture nor a thumbnail on disk, so pictures "
                           "added to the queue are not compared with them. Download their "
                           "thumbnails and fill in again.")
                .arg(summary.withoutFiles));
    // Paragraphs are split by a blank line with CRLF, as in the other messages.
    return parts.join(QStringLiteral("\r\n\r\n"));
}

} // namespace ruvia
