// Picture fingerprints: making both kinds from a 12-megapixel JPEG, the
// check of one picture against a group of 100,000, and the fill command over
// 1,000 posts that have only their 250-pixel thumbnails, and queueing
// photographs together. Also how far the perceptual hash moves for copies of
// one picture and apart for different ones, which the threshold sits between.
// Prints "name: value unit" lines; never passes or fails on time.
#include "../tests/upload/fingerprintfixture.h"
#include "linksfixture.h"
#include "testenv.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "links/fingerprintfill.h"
#include "platform/fileio.h"
#include "upload/duplicatecheck.h"
#include "upload/uploadlist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace ruvia;

namespace {

// Flushed after every line so each figure shows up as soon as it is measured, even when the output
// goes to a pipe or file.
void print(const char* name, double value, const char* unit) {
    std::printf("%s: %.3f %s\n", name, value, unit);
    std::fflush(stdout);
}

// Runs `fn` `runs` times, sorts the times and returns the one at index size/2: the fourth of 7
// runs, or the upper of the two middle ones for an even count; `runs` must be at least one.
double medianMs(int runs, const std::function<void()>& fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        fn();
        // Nanoseconds divided by 1e6 gives milliseconds with fractions kept.
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QString fingerprintsFile() {
    // The fingerprint file inside the current group's data folder.
    return SET_DataPath + u'/' + QString::fromUtf16(kFingerprintsFileName);
}

// A 4000 x 3000 JPEG with grain over the shapes, so the file is as big and
// as hard to decode as a photograph's rather than a drawing's.
QByteArray photograph(int seed) {
    QImage picture = test::structuredPicture(seed, 4000, 3000);
    // The grain generator is seeded from the picture's seed, so one seed always yields the same
    // bytes.
    QRandomGenerator random(quint32(seed) + 4);
    for (int y = 0; y < picture.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            // bounded(41) gives 0 to 40, so the grain runs from -20 to +20; the same amount goes
            // to all three channels and is clamped, e.g. red 250 with grain +15 becomes 255.
            const int grain = int(random.bounded(41)) - 20;
            const QRgb p = line[x];
            line[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                           qBound(0, qBlue(p) + grain, 255));
        }
    }
    return test::encoded(picture, "JPG", 90);
}

void twelveMegapixels(const QString& folder) {
    const QString path = folder + QStringLiteral("/12mp.jpg");
    const QByteArray bytes = photograph(1);
    FileObject::writeBytes(path, bytes);
    // Bytes over 1024 × 1024, so the figure is in mebibytes.
    print("fingerprint_12mp_jpeg_file_mb", double(bytes.size()) / (1024.0 * 1024.0), "MB");
    bool ok = true;
    // `ok` stays true only while every run has returned a non-empty fingerprint.
    const double ms = medianMs(7, [&] { ok = ok && !FingerprintOfFile(path).isEmpty(); });
    print("fingerprint_12mp_jpeg_ms", ms, "ms");
    if (!ok)
        std::printf("fingerprint_12mp_jpeg: no fingerprint made\n");
}

// Photographs added to the queue together (a folder, several files): each
// is fingerprinted before it joins, on every core at once.
void queueing(const QString& folder) {
    constexpr int kPhotos = 12;
    // Without a group this figure is skipped and prints nothing.
    if (!test::OpenFreshGroup(QStringLiteral("queue.tumblr.com")))
        return;
    QStringList files;
    for (int i = 0; i < kPhotos; ++i) {
        files.append(folder + QStringLiteral("/queue%1.jpg").arg(i));
        FileObject::writeBytes(files.last(), photograph(200 + i));
    }
    // Cleared before the clock starts, so every pasted file is fingerprinted within the timed
    // call.
    ForgetCachedFingerprints();
    UploadList list;
    PostBoxes boxes;
    QElapsedTimer t;
    t.start();
    const int added = list.PasteFilesToList(files, boxes);
    // The whole paste divided by the 12 files.
    print("queue_12mp_jpeg_ms_per_file", double(t.nsecsElapsed()) / 1e6 / kPhotos, "ms");
    if (added != kPhotos)
        std::printf("queue_12mp_jpeg: %d of %d added\n", added, kPhotos);
    test::CloseGroup();
}

void threshold() {
    int sameMax = 0;
    // 64 is the most bits two 64-bit looks hashes can differ by, so any real pair lowers it.
    int differentMin = 64;
    int tintSameMax = 0;
    std::vector<PictureFingerprint> originals;
    for (int seed = 1; seed <= 16; ++seed) {
        const QImage picture = test::structuredPicture(seed, 1600, 1200);
        const PictureFingerprint a = FingerprintOfBytes(test::encoded(picture, "JPG", 90));
        // Four copies of each picture: lossless PNG, 800 wide at quality 85, 250 wide at quality
        // 75, and full size at quality 30.
        for (const QByteArray& copy :
             {test::encoded(picture, "PNG"), test::encoded(test::resized(picture, 800), "JPG", 85),
              test::encoded(test::resized(picture, 250), "JPG", 75),
              test::encoded(picture, "JPG", 30)})
        {
            const PictureFingerprint b = FingerprintOfBytes(copy);
            sameMax = std::max(sameMax, HammingDistance(a.looks, b.looks));
            tintSameMax = std::max(tintSameMax, TintDistance(a.tint, b.tint));
        }
        // Each original is compared with every earlier one, so 16 seeds give 120 pairs of
        // different pictures.
        for (const PictureFingerprint& other : originals)
            differentMin = std::min(differentMin, HammingDistance(a.looks, other.looks));
        originals.push_back(a);
    }
    // The integer bit and level counts are printed through the same "%.3f" format as the timings.
    print("looks_copies_max_bits", sameMax, "bits");
    print("looks_different_min_bits", differentMin, "bits");
    print("looks_threshold_bits", kLooksLikeBits, "bits");
    print("tint_copies_max_levels", tintSameMax, "levels");
    print("tint_threshold_levels", kTintLevels, "levels");
}

void duplicateCheck() {
    if (!test::OpenFreshGroup(QStringLiteral("check.tumblr.com")))
        return;
    // Removed first so the group's fingerprints hold only the 100,000 records made below.
    QFile::remove(fingerprintsFile());
    QRandomGenerator random(11);
    FingerprintBase& base = GroupFingerprints();
    for (int i = 0; i < 100000; ++i) {
        const QString id = QString::number(100000000 + i);
        AddLink(id, QStringLiteral("IMG_%1.JPG").arg(i), QStringLiteral("bench"));
        PictureFingerprint fp;
        // 32 bytes, filled as eight random 32-bit words.
        QByteArray sha(32, Qt::Uninitialized);
        random.fillRange(reinterpret_cast<quint32*>(sha.data()), 8);
        fp.sha256 = sha;
        fp.looks = random.generate64();
        fp.hasLooks = true;
        base.set(id, fp);
    }
    SaveLinksBase();
    base.save();

    // Read from the file as a new session would, then indexed by the first check.
    const PictureFingerprint probe =
        FingerprintOfBytes(test::encoded(test::structuredPicture(3), "JPG", 90));
    FingerprintBase fromDisk(fingerprintsFile());
    QElapsedTimer t;
    t.start();
    // The load is timed apart from the first find, so the two figures do not mix.
    fromDisk.load();
    print("fingerprint_file_load_100k_ms", double(t.nsecsElapsed()) / 1e6, "ms");
    t.restart();
    fromDisk.find(probe);
    print("duplicate_check_100k_first_ms", double(t.nsecsElapsed()) / 1e6, "ms");

    // An empty queue, so only the group's base is searched.
    const QList<BatchFile> queue;
    int found = 0;
    const double ms = medianMs(21, [&] {
        found +=
            FindDuplicate(QStringLiteral("probe.jpg"), QStringLiteral("probe.jpg"), probe, queue)
                ? 1
                : 0;
    });
    print("duplicate_check_100k_ms", ms, "ms");
    // The records are random, so a match means a random hash fell within the thresholds.
    if (found)
        std::printf("duplicate_check_100k: a random record matched\n");
    test::CloseGroup();
}

void fill() {
    if (!test::OpenFreshGroup(QStringLiteral("fill.tumblr.com")))
        return;
    QFile::remove(fingerprintsFile());
    const QStringList ids = test::AddPosts(1000, 5000);
    SaveLinksBase();
    // Each of the 1,000 posts gets a 250 × 188 JPEG written where its thumbnail file belongs, and
    // nothing else to fingerprint from.
    for (int i = 0; i < ids.size(); ++i)
        FileObject::writeBytes(
            GetThumbnailFileName(ids.at(i)),
            test::encoded(test::structuredPicture(1000 + i, 250, 188), "JPG", 85));
    QElapsedTimer t;
    t.start();
    const FillSummary summary = FillGroupFingerprints({});
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The whole fill divided by the 1,000 posts.
    print("fingerprint_fill_1000_ms_per_post", ms / 1000.0, "ms");
    if (summary.filled != 1000)
        std::printf("fingerprint_fill_1000: %d filled\n", summary.filled);
    test::CloseGroup();
}

} // namespace

// Each figure that opens a group closes it before the next starts; the program returns 0 whatever
// the figures show.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::TempProfile profile;
    ResetSettingsToDefaults();
    twelveMegapixels(profile.root());
    duplicateCheck();
    fill();
    queueing(profile.root());
    threshold();
    return 0;
}
