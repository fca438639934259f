// The links window's batches against the stand-in service on loopback:
// resolving 200 posts through the batch against 200 bare reads of the same
// posts, in a base of 1,000 and of 100,000 posts, and downloading their 200
// thumbnails against curl fetching the same addresses through the same proxy.
// Each ratio is the median of interleaved pairs of samples. Prints "name: value unit" lines; never passes or fails on time.
#include "benchsupport.h"
#include "linksfixture.h"
#include "standin.h"
#include "testenv.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "links/batches.h"
#include "platform/prompter.h"
#include "platform/proxysettings.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <cstdio>

using namespace ruvia;
using bench::elapsedMs;
using bench::print;

namespace {

constexpr int kPosts = 200;
const QString kEmail = QStringLiteral("bench@example.com");
const QString kPassword = QStringLiteral("bench");
const QString kGroup = QStringLiteral("benchblog.tumblr.com");

// The rows of the list the batches walk, the last kPosts selected.
class BenchList : public PostList {
  public:
    explicit BenchList(QStringList items) : m_items(std::move(items)) {}
    int count() const override { return int(m_items.size()); }
    bool isSelected(int i) const override { return i >= m_first && i <= m_last; }
    void selectRange(int first, int last, bool select) override
    {
        // The batches only ever unselect the first selected row.
        if (!select && first == m_first)
            m_first = last + 1;
        else if (select) {
            m_first = first;
            m_last = last;
        }
    }
    QString itemText(int i) const override { return m_items.at(i); }
    int currentIndex() const override { return m_current; }
    void setCurrentIndex(int i) override { m_current = i; }
    int topIndex() const override { return 0; }
    void setTopIndex(int) override {}
    QList<int> selectedRows() const override
    {
        QList<int> rows;
        for (int i = m_first; i <= m_last; ++i)
            rows.append(i);
        return rows;
    }

  private:
    QStringList m_items;
    int m_first = 0, m_last = -1, m_current = -1;
};

class BenchHost : public BatchHost {
  public:
    explicit BenchHost(BenchList& list) : m_list(list) {}
    PostList& posts() override { return m_list; }
    void setBusy(bool) override {}
    bool cancelRequested() const override { return false; }
    void setCancelRequest(bool) override {}
    void showProgress(const QString&) override { QCoreApplication::processEvents(); }
    void listClicked() override {}
    IHTTPRequestCallback* transferCallback() override { return &m_callback; }

  private:
    class Callback : public IHTTPRequestCallback {
      public:
        void BlockSent(qint64, qint64, qint64, bool&) override { QCoreApplication::processEvents(); }
        void BlockReceived(qint64, qint64, qint64, bool&) override { QCoreApplication::processEvents(); }
    } m_callback;
    BenchList& m_list;
};

QByteArray picture(int i)
{
    QImage image(400 + i % 7 * 20, 300, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(i * 7 % 360, 180, 200));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPG");
    return bytes;
}

// A base of `size` posts whose last kPosts are the stand-in's posts, unresolved.
void makeBase(int size, const QStringList& ids)
{
    test::OpenFreshGroup(kGroup);
    SET_EMail = kEmail;
    SET_Password = kPassword;
    test::AddPosts(size - kPosts, 100000000000LL);
    for (const QString& id : ids)
        AddLink(id, QStringLiteral("picture.jpg"), QStringLiteral("bench@box"));
    SaveLinksBase();
}

double bareReadsMs(const QStringList& ids)
{
    QElapsedTimer t;
    t.start();
    for (const QString& id : ids) {
        QByteArray reply;
        PostLinks links;
        if (ReadPost(kGroup, kEmail, kPassword, id, nullptr, reply) != LookupSuccess ||
            ParsePostReply(reply, links) != LookupSuccess)
            std::fprintf(stderr, "bare read of %s failed\n", qPrintable(id));
    }
    return elapsedMs(t);
}

double batchMs(void (PictureOperations::*run)(), BenchList& list)
{
    list.selectRange(list.count() - kPosts, list.count() - 1, true);
    BenchHost host(list);
    PictureOperations ops(host);
    QElapsedTimer t;
    t.start();
    (ops.*run)();
    return elapsedMs(t);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    test::TempProfile profile;
    bench::FailingPrompter prompter;
    test::StandIn standin;
    if (!standin.start({QStringLiteral("--account"), kEmail + u':' + kPassword, QStringLiteral("--blog"),
                        kEmail + QStringLiteral(":benchblog:Bench")})) {
        std::fprintf(stderr, "the stand-in did not start: %s\n", qPrintable(standin.errorOutput()));
        return 1;
    }
    ProxySettings proxy;
    proxy.enabled = true;
    proxy.host = test::StandIn::host();
    proxy.port = standin.port();
    proxy.Save();
    ResetSettingsToDefaults();

    QStringList ids;
    for (int i = 0; i < kPosts; ++i) {
        QString id;
        if (!WritePost(kGroup, kEmail, kPassword, QString(), QString(), QString(), StatePublishNow, QString(),
                       picture(i), QString(), nullptr, id))
            return 1;
        ids.append(id);
    }

    // Each ratio is the median of interleaved pairs (see pairedRatio), a
    // sample repeating its side until it lasts kSampleMs; the ms figures are
    // the medians of those samples, per batch of kPosts or per post. Each
    // side is a ping-pong of small requests between two processes, which a
    // busy machine slows by several times from one second to the next: many
    // short pairs follow such swings more closely than a few long ones.
    // curl's side swings the most (its kept-alive connection waits on both
    // processes being scheduled for every thumbnail), hence its many pairs.
    constexpr int kPairs = 21;
    constexpr int kDownloadPairs = 101;
    constexpr double kSampleMs = 100;
    for (int size : {1000, 100000}) {
        makeBase(size, ids);
        BenchList list(GetLinksList());
        const bench::PairedRatio resolve = bench::pairedRatio(
            kPairs,
            [&] {
                // The batch resolves only unresolved posts: unresolve them
                // first, as a fresh base holds them, out of the timing.
                for (const QString& id : ids)
                    ResetLink(id);
                SaveLinksBase();
                return batchMs(&PictureOperations::ResolveSelectedPosts, list);
            },
            [&] { return bareReadsMs(ids); }, kSampleMs);
        for (const QString& id : ids)
            if (!IsLinkResolved(id))
                return 1;
        const bool small = size == 1000;
        print(small ? "resolve_bare_ms" : "resolve_bare_ms_100k", resolve.bMs, "ms");
        print(small ? "resolve_batch_ms" : "resolve_batch_ms_100k", resolve.aMs, "ms");
        bench::printRatio(small ? "resolve_overhead_ratio" : "resolve_overhead_ratio_100k", resolve);
        if (!small)
            break;

        // Thumbnails: the batch, then curl with the same addresses through the same proxy.
        QString config;
        const QString curlDir = profile.root() + QStringLiteral("/curl");
        QDir().mkpath(curlDir);
        for (int i = 0; i < ids.size(); ++i)
            config += QStringLiteral("url = \"%1\"\noutput = \"%2/%3.jpg\"\n")
                          .arg(GetThumbnailURL(ids.at(i)), curlDir)
                          .arg(i);
        QFile file(profile.root() + QStringLiteral("/curl.cfg"));
        file.open(QIODevice::WriteOnly);
        file.write(config.toUtf8());
        file.close();
        bool downloaded = true;
        const bench::PairedRatio download = bench::pairedRatio(
            kDownloadPairs,
            [&] {
                // Each sample writes every thumbnail anew, as the first did.
                for (const QString& id : ids)
                    QFile::remove(GetThumbnailFileName(id));
                list.selectRange(list.count() - kPosts, list.count() - 1, true);
                BenchHost host(list);
                PictureOperations ops(host);
                const double ms = bench::timedMs([&] { ops.DownloadSelectedFiles(true, false); });
                for (const QString& id : ids)
                    downloaded = downloaded && QFile::exists(GetThumbnailFileName(id));
                return ms;
            },
            [&] {
                QProcess curl;
                QElapsedTimer t;
                t.start();
                curl.start(QStringLiteral("curl"),
                           {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-x"),
                            QStringLiteral("127.0.0.1:%1").arg(standin.port()), QStringLiteral("-K"),
                            file.fileName()});
                const bool done = curl.waitForFinished(120000) && curl.exitCode() == 0;
                const double ms = elapsedMs(t);
                downloaded = downloaded && done;
                return ms;
            },
            kSampleMs);
        if (!downloaded)
            return 1;
        print("download_thumbs_ms_per_post", download.aMs / kPosts, "ms");
        print("curl_ms_per_post", download.bMs / kPosts, "ms");
        bench::printRatio("download_ratio", download);
    }
    return prompter.failures == 0 ? 0 : 1;
}
