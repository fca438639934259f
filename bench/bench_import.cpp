// Bringing a blog's posts into the base, against the stand-in on loopback
// with a blog of 100,000 posts made elsewhere (thumbnails off):
//
//   import_100k_s          the whole blog into an empty base
//   import_overhead_ratio  an import against the same 5,000-odd pages
//                          fetched bare by the HTTP layer in this process
//                          (median of interleaved pairs, with _spread)
//   list_page_parse_ms     one page of 20 posts of that list read from its
//                          reply (median of 2,000 reads; informational)
//   import_peak_rss_mb     the peak memory of the importing process
//   base_open_rss_mb       the peak memory of a process that only opens the
//                          100k base the import made
//   resync_nothing_new_ms  a run of new posts only over the full base with
//                          nothing new (median), and resync_requests
//   renumber_100_ms        following 100 posts published under new ids (a
//                          page whose genesis ids are marked posts), in one
//                          save with their thumbnails and fingerprints, in a
//                          base of 100,000 posts (median of 5 samples, each
//                          of its own 100 posts); renumber_100_in_1k_base_ms
//                          the same in a base of 1,000
//
// Figures are printed as "name: value unit" lines; nothing passes or fails
// on time. "bench_import --posts N --pairs P" for a quicker look, "--only
// renumber" (or import) for one group of figures. A figure is one function
// below, called from main in turn.
#include "../tests/service/v2fixture.h"
#include "benchsupport.h"
#include "standin.h"
#include "testenv.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "links/blogfollow.h"
#include "links/blogimport.h"
#include "linksfixture.h"
#include "platform/fileio.h"
#include "platform/httprequest.h"
#include "platform/prompter.h"
#include "service/v2parse.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

using namespace ruvia;
using bench::print;

namespace {

const QString kGroup = QStringLiteral("mainblog.tumblr.com");

class QuietHost : public BlogImportHost {
  public:
    void showProgress(const QString&) override {}
    bool cancelRequested() const override { return false; }
    IHTTPRequestCallback* importTransferCallback() override { return nullptr; }
    bool waitUntil(const QDateTime&, const QString&) override { return true; }
    void postsAdded(const QStringList&) override {}
};

struct Bench {
    test::TempProfile profile;
    test::StandIn standin;
    std::shared_ptr<V2Account> account;
    int posts = 100000;
    int pairs = 3;
    // The list pages the last import asked for, as sent.
    QStringList pageTargets;

    bool openGroup(bool fresh)
    {
        SET_GroupName = kGroup;
        SET_DataPath = profile.root() + u'/' + kGroup;
        if (fresh)
            QDir(SET_DataPath).removeRecursively();
        return QDir().mkpath(SET_DataPath) && OpenLinksBase();
    }

    // One import into an empty base: its milliseconds, and the pages it read.
    double importOnce()
    {
        if (!openGroup(true))
            return -1;
        standin.clearRequests();
        QuietHost host;
        BlogImportOutcome outcome;
        const double ms = bench::timedMs(
            [&] { outcome = BlogImport(host, *account, SET_GroupId).Run(false); });
        if (outcome.ending != BlogImportOutcome::Finished)
            std::fprintf(stderr, "the import ended early (%d)\n", int(outcome.ending));
        pageTargets.clear();
        for (const QJsonValue& r : standin.requests(QStringLiteral("posts")))
            pageTargets.append(r.toObject().value(QStringLiteral("target")).toString());
        return ms;
    }

    // The same pages fetched bare: the request, the bytes, nothing done with them.
    double bareOnce()
    {
        const QString token = QStringLiteral("Bearer ") + account->Tokens().accessToken;
        return bench::timedMs([&] {
            for (const QString& target : pageTargets) {
                HTTPRequest request;
                request.SetHeader("Authorization", token.toUtf8());
                request.Send(test::StandIn::host(), standin.port(), QStringLiteral("GET"), target,
                             QStringLiteral("HTTP/1.1"), {}, {}, 30000, QStringLiteral("bench"),
                             nullptr);
                if (request.HasFailed())
                    std::fprintf(stderr, "bare fetch failed: %s\n", qPrintable(target));
            }
        });
    }

    void importFigures()
    {
        const double firstMs = importOnce();
        print("import_100k_s", firstMs / 1000.0, "s");
        print("import_pages", pageTargets.size(), "");
        print("import_peak_rss_mb", bench::statusMb("VmHWM"), "MB");
        print("base_open_rss_mb", baseOpenPeakMb(), "MB");
        const bench::PairedRatio r =
            bench::pairedRatio(pairs, [&] { return importOnce(); }, [&] { return bareOnce(); });
        bench::printRatio("import_overhead_ratio", r);
    }

    // One page of the list as the import reads it, parsed over and over.
    void pageParseFigure()
    {
        if (pageTargets.isEmpty())
            return;
        HTTPRequest request;
        request.SetHeader("Authorization",
                          (QStringLiteral("Bearer ") + account->Tokens().accessToken).toUtf8());
        request.Send(test::StandIn::host(), standin.port(), QStringLiteral("GET"), pageTargets.first(),
                     QStringLiteral("HTTP/1.1"), {}, {}, 30000, QStringLiteral("bench"), nullptr);
        const QByteArray page = request.GetResponseBody();
        QList<BlogPost> posts;
        const double ms = bench::medianMs(2000, [&] {
            if (!ParseBlogPostList(page, kGroup, posts, nullptr))
                std::fprintf(stderr, "the page did not parse\n");
        });
        // Hundredths of a millisecond would hide what this figure is for.
        std::printf("list_page_parse_ms: %.3f ms\n", ms);
        std::fflush(stdout);
    }

    // A process of this program that opens the base and tells its peak.
    double baseOpenPeakMb()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--open-base"), SET_DataPath});
        if (!child.waitForFinished(120000))
            return -1;
        return child.readAllStandardOutput().trimmed().toDouble();
    }

    void resyncFigures()
    {
        if (!openGroup(false))
            return;
        QuietHost host;
        std::vector<double> times;
        int requests = 0;
        for (int i = 0; i < 7; ++i) {
            standin.clearRequests();
            times.push_back(bench::timedMs([&] { BlogImport(host, *account, SET_GroupId).Run(false); }));
            requests = int(standin.requests(QStringLiteral("posts")).size());
        }
        print("resync_nothing_new_ms", bench::median(times), "ms");
        print("resync_requests", requests, "");
    }
};

constexpr int kRenumbered = 100;
constexpr int kRenumberSamples = 5;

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
    for (int sample = 0; sample < kRenumberSamples; ++sample) {
        const QList<BlogPost> page = queuedPosts(sample);
        times.push_back(bench::timedMs([&] {
            if (FollowRenumberedPosts(page).renumbered != kRenumbered)
                std::fprintf(stderr, "bench_import: not every post was renumbered\n");
        }));
    }
    return bench::median(times);
}

void renumberFigures()
{
    print("renumber_100_in_1k_base_ms", renumberMs(1000), "ms");
    print("renumber_100_ms", renumberMs(100000), "ms");
}

int openBaseAndTell(const QString& folder)
{
    SET_GroupName = kGroup;
    SET_DataPath = folder;
    if (!OpenLinksBase())
        return 1;
    std::printf("%.1f\n", bench::statusMb("VmHWM"));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().value(1) == QStringLiteral("--open-base"))
        return openBaseAndTell(app.arguments().value(2));
    QCommandLineParser parser;
    const QCommandLineOption postsOption(QStringLiteral("posts"), QStringLiteral("Posts of the blog."),
                                         QStringLiteral("N"), QStringLiteral("100000"));
    const QCommandLineOption pairsOption(QStringLiteral("pairs"), QStringLiteral("Pairs of the ratio."),
                                         QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption onlyOption(QStringLiteral("only"),
                                        QStringLiteral("Only these figures: import or renumber."),
                                        QStringLiteral("figures"));
    parser.addOptions({postsOption, pairsOption, onlyOption});
    parser.process(app);
    const QString only = parser.value(onlyOption);

    bench::FailingPrompter prompter;
    if (only == QStringLiteral("renumber")) {
        renumberFigures();
        return prompter.failures == 0 ? 0 : 1;
    }
    Bench b;
    b.posts = parser.value(postsOption).toInt();
    b.pairs = qMax(1, parser.value(pairsOption).toInt());
    if (!b.standin.start(test::v2StandInArgs(
            {QStringLiteral("--blog-posts"), QStringLiteral("mainblog:%1").arg(b.posts)}))) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", qPrintable(b.standin.errorOutput()));
        return 1;
    }
    test::useSecretFile(b.profile.configHome());
    ResetSettingsToDefaults();
    SET_Timeout = 30000;
    b.account = test::signInAsCurrent(b.standin);
    if (!b.account) {
        std::fprintf(stderr, "no sign-in\n");
        return 1;
    }
    b.importFigures();
    b.pageParseFigure();
    b.resyncFigures();
    if (only.isEmpty())
        renumberFigures();
    return prompter.failures == 0 ? 0 : 1;
}
