// The cost of following posts published under new ids: a page of 100
// published posts whose genesis ids are marked posts of the base, renumbered
// in one save with their thumbnails and fingerprints, in a base of 1,000 and
// of 100,000 posts. Each figure is the median of several samples; every
// sample renumbers 100 posts of its own.
#include "benchsupport.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "links/blogfollow.h"
#include "linksfixture.h"
#include "platform/fileio.h"

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace ruvia;

namespace {

constexpr int kRenumbered = 100;
constexpr int kSamples = 5;

// Adds kRenumbered marked posts with thumbnails and fingerprints, all on
// disk; the page that publishes them under new ids.
QList<BlogPost> queuedPosts(int sample)
{
    QList<BlogPost> page;
    for (int i = 0; i < kRenumbered; ++i) {
        const QString id = QString::number(5000000000LL + sample * 1000 + i);
        AddLink(id, QStringLiteral("queued %1.jpg").arg(i), QStringLiteral("me"), true);
        ResolveLink(id, test::SampleLinks(id));
        FileObject::writeBytes(GetThumbnailFileName(id), QByteArray(6000, char(i)));
        PictureFingerprint fp;
        fp.sha256 = QByteArray(32, char(i));
        fp.looks = quint64(i) * 0x9E3779B97F4A7C15ULL;
        fp.hasLooks = true;
        RecordPostFingerprint(id, fp, false);
        BlogPost p;
        p.id = QString::number(9000000000000000LL + sample * 1000 + i);
        p.genesisId = id;
        p.timestamp = 1800000000 - i;
        p.pictureCount = 1;
        p.links = test::SampleLinks(p.id, QStringLiteral("png"));
        page.append(p);
    }
    GroupFingerprints().save();
    FoldLinksBase();
    return page;
}

double renumberMs(int baseSize)
{
    QTemporaryDir dir;
    SET_DataPath = dir.path();
    SET_GroupName = QStringLiteral("blog.example.com");
    if (!OpenLinksBase())
        return -1;
    test::AddPosts(baseSize - kRenumbered, 100000000000LL);
    std::vector<double> times;
    for (int sample = 0; sample < kSamples; ++sample) {
        const QList<BlogPost> page = queuedPosts(sample);
        times.push_back(bench::timedMs([&] {
            if (FollowRenumberedPosts(page).renumbered != kRenumbered)
                std::fprintf(stderr, "bench_renumber: not every post was renumbered\n");
        }));
    }
    return bench::median(times);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bench::FailingPrompter prompter;
    bench::print("renumber_100_in_1k_base_ms", renumberMs(1000), "ms");
    bench::print("renumber_100_ms", renumberMs(100000), "ms");
    return 0;
}
