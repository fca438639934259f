#include "links/blogimport.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "platform/fileio.h"
#include "platform/inifile.h"
#include "platform/log.h"
#include "platform/paths.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

namespace ruvia {

namespace {

const QString kCoveredKey = QStringLiteral("Covered");
// In the seen file: more than a page shared one second somewhere in the pass.
const QByteArray kUnreachableLine = QByteArrayLiteral("unreachable");
const QString kAllPostsKey = QStringLiteral("All Posts");
// A page of the service's list.
constexpr int kPageSize = 20;

bool touches(const ImportSpan& a, const ImportSpan& b)
{
    return a.lo <= b.hi + 1 && b.lo <= a.hi + 1;
}

// The span that holds the time, or nullptr.
const ImportSpan* spanHolding(const QList<ImportSpan>& spans, qint64 time)
{
    for (const ImportSpan& s : spans)
        if (s.lo <= time && time <= s.hi)
            return &s;
    return nullptr;
}

QString durationText(qint64 secs)
{
    if (secs < 60)
        return QStringLiteral("less than a minute");
    if (secs < 3600)
        return QStringLiteral("about %1 minutes").arg((secs + 59) / 60);
    const qint64 minutes = (secs + 59) / 60;
    return QStringLiteral("about %1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

} // namespace

QList<ImportSpan> ParseImportSpans(const QString& text)
{
    QList<ImportSpan> spans;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        bool okHi = false, okLo = false;
        const ImportSpan span{ends.value(0).trimmed().toLongLong(&okHi),
                              ends.value(1).trimmed().toLongLong(&okLo)};
        // A position that cannot be trusted covers nothing: the next run
        // reads more than it needs, never less.
        if (ends.size() != 2 || !okHi || !okLo || span.lo < 0 || span.lo > span.hi + 1)
            return {};
        MergeImportSpan(spans, span);
    }
    return spans;
}

QString ImportSpansText(const QList<ImportSpan>& spans)
{
    QStringList parts;
    for (const ImportSpan& s : spans)
        parts.append(QStringLiteral("%1-%2").arg(s.hi).arg(s.lo));
    return parts.join(u';');
}

void MergeImportSpan(QList<ImportSpan>& spans, ImportSpan span)
{
    for (qsizetype i = 0; i < spans.size();) {
        if (touches(spans.at(i), span)) {
            span.hi = qMax(span.hi, spans.at(i).hi);
            span.lo = qMin(span.lo, spans.at(i).lo);
            spans.removeAt(i);
        } else {
            ++i;
        }
    }
    qsizetype at = 0;
    while (at < spans.size() && spans.at(at).hi > span.hi)
        ++at;
    spans.insert(at, span);
}

std::optional<ImportPause> PauseForLimits(const ServiceLimits& limits, bool limited,
                                          const QDateTime& now)
{
    std::optional<ImportPause> pause;
    auto waitFor = [&](qint64 resetSecs, bool daily) {
        // A limit reached without a time to wait: try again after a while.
        const QDateTime until =
            now.addSecs(resetSecs > 0 ? resetSecs + 1 : kImportLimitedRetrySecs);
        if (!pause || until > pause->until)
            pause = ImportPause{until, daily};
    };
    const bool hourLow = limits.hourRemaining >= 0 && limits.hourRemaining <= kImportHourMargin;
    const bool dayLow = limits.dayRemaining >= 0 && limits.dayRemaining <= kImportDayMargin;
    if (hourLow)
        waitFor(limits.hourResetSecs, false);
    if (dayLow)
        waitFor(limits.dayResetSecs, true);
    if (limited && !pause) {
        // Refused although the counts left look fine (another limit of the
        // service): wait for the nearest reset it named, or a while.
        const qint64 reset = limits.hourResetSecs > 0 ? limits.hourResetSecs : limits.dayResetSecs;
        waitFor(reset, limits.hourResetSecs <= 0 && limits.dayResetSecs > 0);
    }
    return pause;
}

QString PauseText(const ImportPause& pause, const QDateTime& now)
{
    const QLocale c = QLocale::c();
    QString at = c.toString(pause.until, QStringLiteral("HH:mm"));
    if (pause.until.date() != now.date())
        at = c.toString(pause.until, QStringLiteral("d MMM ")) + at;
    return QStringLiteral("Tumblr's %1 limit: going on at %2")
        .arg(pause.daily ? QStringLiteral("daily") : QStringLiteral("hourly"), at);
}

BlogImport::BlogImport(BlogImportHost& host, ServiceAccount& account, const QString& group)
    : m_host(host), m_account(account), m_group(group)
{
}

QString BlogImport::progressText(const BlogImportOutcome& outcome, qint64 total,
                                 qint64 seenInWalk, double secsPerPage) const
{
    return ImportProgressText(outcome, total, seenInWalk, m_inBase + outcome.addedIds.size(),
                              secsPerPage);
}

QString ImportProgressText(const BlogImportOutcome& outcome, qint64 total, qint64 seenInWalk,
                           qint64 inBase, double secsPerPage)
{
    // Short lines: the progress panel is narrow.
    QString text = QStringLiteral("Bringing in the blog's posts: page %1\r\nBrought in %2, "
                                  "skipped %3, known %4")
                       .arg(outcome.pages)
                       .arg(outcome.addedIds.size())
                       .arg(outcome.withoutPicture)
                       .arg(outcome.known);
    if (total < 0 || outcome.pages == 0)
        return text + QStringLiteral("\r\nTime left: not known yet");
    // A run of new posts only stops where the base goes on, so its end is
    // nearer than the blog's size says.
    qint64 left = total - seenInWalk;
    if (!outcome.allPosts)
        left = qMin(left, qMax<qint64>(0, total - inBase));
    const qint64 pages = (qMax<qint64>(0, left) + kPageSize - 1) / kPageSize;
    return text + QStringLiteral("\r\nTime left: ") + durationText(qint64(pages * secsPerPage));
}

BlogImportOutcome BlogImport::Run(bool allPosts)
{
    BlogImportOutcome out;
    out.allPosts = allPosts;
    if (!m_account.ListsBlogPosts()) {
        out.ending = BlogImportOutcome::Unsupported;
        return out;
    }
    const QString iniPath = GetGroupSettingsFile();
    QList<ImportSpan> covered;
    QList<ImportSpan> allSpans;
    {
        IniFile ini;
        ini.load(iniPath);
        covered = ParseImportSpans(ini.value(SettingsSection(), kCoveredKey));
        allSpans = ParseImportSpans(ini.value(SettingsSection(), kAllPostsKey));
    }
    const bool resumedAll = allPosts && !allSpans.isEmpty();
    // The ids an "all posts" pass saw, so that the run that finishes it
    // knows the whole blog even when the pass was cut short before: only
    // its own spans are read again. The file is written before the spans
    // name what it holds, and a pass begun afresh drops what an earlier
    // one left.
    const QString seenPath = SeenFileName();
    QByteArray seenText;
    bool seenKept = true;
    QSet<QString> seenEarlier;
    bool unreachableEarlier = false;
    if (allPosts && resumedAll) {
        QString error;
        seenKept = FileObject::readBytes(seenPath, seenText, &error);
        if (!seenKept)
            tsLogWarning(QStringLiteral("BlogImport::Run() ==> can't read %1 (%2); this pass will "
                                        "not tell which posts are gone")
                             .arg(seenPath, error));
        for (const QByteArray& line : seenText.split('\n')) {
            if (line == kUnreachableLine)
                unreachableEarlier = true;
            else if (!line.isEmpty())
                seenEarlier.insert(QString::fromLatin1(line));
        }
        if (!seenText.isEmpty() && !seenText.endsWith('\n'))
            seenText += '\n';
    } else if (allPosts && QFileInfo::exists(seenPath) && !RemoveFile(seenPath)) {
        seenKept = false;
    }
    qsizetype seenWritten = seenText.size();
    m_inBase = GetLinksCount();

    std::optional<ImportSpan> walk;
    qint64 before = 0;
    qint64 total = -1;
    qint64 seenInWalk = 0;
    // Where the run got to, in memory ahead of Settings.INI: written with
    // the base made durable first, every m_positionIntervalMs and whenever
    // the run stops, pauses or ends.
    bool positionMoved = false;
    bool baseSaved = true;
    QElapsedTimer sincePosition;
    auto flushPosition = [&] {
        if (!positionMoved || !baseSaved)
            return baseSaved;
        if (!SaveLinksBase(LinksSave::OnDiskNow)) {
            baseSaved = false;
            return false;
        }
        // A pass that has ended (no spans left) needs no record of what it saw.
        if (allPosts && seenKept && !allSpans.isEmpty() && seenText.size() > seenWritten) {
            QString error;
            if (FileObject::writeBytes(seenPath, seenText, &error)) {
                seenWritten = seenText.size();
            } else {
                seenKept = false;
                tsLogWarning(QStringLiteral("BlogImport::Run() ==> can't keep the posts seen in %1: %2")
                                 .arg(seenPath, error));
            }
        }
        IniFile ini;
        ini.load(iniPath);
        ini.setValue(SettingsSection(), kCoveredKey, ImportSpansText(covered));
        if (allPosts)
            ini.setValue(SettingsSection(), kAllPostsKey, ImportSpansText(allSpans));
        QString error;
        if (!ini.save(iniPath, &error))
            tsLogWarning(QStringLiteral("BlogImport::Run() ==> can't keep the position in %1: %2")
                             .arg(iniPath, error));
        positionMoved = false;
        sincePosition.start();
        return true;
    };
    // The pace leaves out the pauses for the limits.
    QElapsedTimer running;
    running.start();
    qint64 pausedMs = 0;
    auto pauseFor = [&](const ImportPause& pause, const QString& progress) {
        // A wait may last an hour and the window may be closed meanwhile.
        flushPosition();
        const QDateTime now = m_host.now();
        QElapsedTimer paused;
        paused.start();
        const bool goOn =
            m_host.waitUntil(pause.until, PauseText(pause, now) + QStringLiteral("\r\n") + progress);
        pausedMs += paused.elapsed();
        return goOn;
    };
    for (;;) {
        if (m_host.cancelRequested()) {
            out.ending = BlogImportOutcome::Stopped;
            break;
        }
        const double secsPerPage =
            out.pages > 0 ? (running.elapsed() - pausedMs) / 1000.0 / out.pages : 0;
        m_host.showProgress(progressText(out, total, seenInWalk, secsPerPage));
        QList<BlogPost> posts;
        ServiceLimits limits;
        qint64 listed = -1;
        const int result = m_account.ListBlogPosts(
            m_group, before,
            QStringLiteral("Can't read the list of the blog's posts from Tumblr (page %1).")
                .arg(out.pages + 1),
            m_host.importTransferCallback(), posts, limits, &listed);
        if (result == ServiceAccount::BlogListLimited) {
            if (!pauseFor(*PauseForLimits(limits, true, m_host.now()),
                          progressText(out, total, seenInWalk, secsPerPage))) {
                out.ending = BlogImportOutcome::Stopped;
                break;
            }
            continue;
        }
        if (result != ServiceAccount::BlogListRead) {
            out.ending = result == ServiceAccount::BlogListUnsupported ? BlogImportOutcome::Unsupported
                : m_host.cancelRequested()                             ? BlogImportOutcome::Stopped
                                                                       : BlogImportOutcome::Failed;
            break;
        }
        ++out.pages;
        if (listed >= 0)
            total = listed;

        // Only an empty page is the end: a short one may be short because
        // the service left some posts out of it.
        const bool bottom = posts.isEmpty();
        ImportSpan span{walk ? walk->hi : 0, 0};
        if (!bottom) {
            qint64 newest = posts.first().timestamp, oldest = newest;
            for (const BlogPost& p : posts) {
                newest = qMax(newest, p.timestamp);
                oldest = qMin(oldest, p.timestamp);
            }
            span.lo = oldest + 1;
            if (before > 0 && span.lo >= before) {
                // The whole page shares the second just below `before`:
                // paging by time cannot get past it, so step over it. A
                // page that is not full held all of that second's posts.
                span.lo = oldest;
                if (posts.size() >= kPageSize) {
                    ++out.unreachable;
                    seenText += kUnreachableLine + '\n';
                    tsLogWarning(QStringLiteral("BlogImport::Run() ==> more than a page of posts "
                                                "share the time %1; stepping past it")
                                     .arg(oldest));
                }
            }
            // Nothing is newer than the first page, so it covers up to its
            // newest post at least.
            span.hi = walk ? walk->hi : qMax(newest, span.lo);
            span.lo = walk ? qMin(walk->lo, span.lo) : span.lo;
        }
        walk = span;

        // A newest post the base lacks inside a span said to be in the
        // base: the base is not the one the spans were made for (recreated,
        // say). Only a walk of everything makes them true again.
        QStringList items;
        // Posts sharing the time of the last page's oldest come again:
        // dropped, as are any others seen already.
        posts.removeIf([&out](const BlogPost& p) { return out.seenIds.contains(p.id); });
        for (const BlogPost& p : posts) {
            out.seenIds.insert(p.id);
            if (allPosts)
                seenText += p.id.toLatin1() + '\n';
            if (!allPosts && out.pages == 1 && p.pictureCount > 0 && !covered.isEmpty()
                && spanHolding(covered, p.timestamp) && FindLink(p.id).empty()) {
                tsLogWarning(QStringLiteral("BlogImport::Run() ==> post %1 is not in the base "
                                            "although its time was brought in; reading the "
                                            "whole blog")
                                 .arg(p.id));
                covered.clear();
            }
        }
        seenInWalk += posts.size();

        // Where the next page starts is known before this page's posts go
        // into the base: it is asked for now and comes while they do.
        MergeImportSpan(covered, *walk);
        qint64 next = spanHolding(covered, walk->lo)->lo;
        if (allPosts) {
            MergeImportSpan(allSpans, *walk);
            next = spanHolding(allSpans, walk->lo)->lo;
        }
        const bool done = next <= 0 || bottom;
        // Low on requests: the next page waits, and is not asked for yet.
        const std::optional<ImportPause> pause =
            done ? std::nullopt : PauseForLimits(limits, false, m_host.now());
        if (!done && !pause && !m_host.cancelRequested())
            m_account.ListBlogPostsAhead(m_group, next);

        const qsizetype handed = posts.size();
        if (m_hook)
            m_hook(posts);
        out.takenByHook += int(handed - posts.size());
        bool changed = handed != posts.size();
        for (const BlogPost& p : posts) {
            if (!FindLink(p.id).empty()) {
                ++out.known;
                continue;
            }
            if (p.pictureCount == 0) {
                ++out.withoutPicture;
                continue;
            }
            // Who posted it from elsewhere is not known: the uploader stays empty.
            AddLink(p.id, p.fileName, QString());
            ResolveLink(p.id, p.links);
            changed = true;
            out.addedIds.append(p.id);
            items.append(p.fileName.isEmpty() ? p.id : p.id + QStringLiteral(" :: ") + p.fileName);
            if (p.pictureCount > 1)
                ++out.severalPictures;
        }
        // Each page's posts go to the base at once (a killed program keeps
        // them); the position follows only when flushPosition has made the
        // base durable, so it never says more than the disk holds.
        if (changed && !SaveLinksBase(LinksSave::Soon)) {
            out.ending = BlogImportOutcome::Failed;
            baseSaved = false;
            break;
        }
        if (!items.isEmpty())
            m_host.postsAdded(items);

        if (done)
            allSpans.clear();
        positionMoved = true;
        if (done || !sincePosition.isValid() || sincePosition.elapsed() >= m_positionIntervalMs) {
            if (!flushPosition()) {
                out.ending = BlogImportOutcome::Failed;
                break;
            }
        }
        if (done) {
            out.ending = BlogImportOutcome::Finished;
            out.completeAllPosts =
                allPosts && seenKept && out.unreachable == 0 && !unreachableEarlier;
            if (out.completeAllPosts)
                out.seenIds.unite(seenEarlier);
            // The spans no longer name a pass: what it saw goes.
            if (allPosts && QFileInfo::exists(seenPath))
                RemoveFile(seenPath);
            break;
        }
        before = next;
        // Low on requests: wait before the next page, not for a refusal.
        if (pause) {
            const double pace = (running.elapsed() - pausedMs) / 1000.0 / out.pages;
            if (!pauseFor(*pause, progressText(out, total, seenInWalk, pace))) {
                out.ending = BlogImportOutcome::Stopped;
                break;
            }
        }
    }
    // A page asked for ahead and not taken (the run stopped or failed).
    m_account.ForgetBlogPostsAhead();
    flushPosition();
    return out;
}

QString BlogImport::SeenFileName()
{
    return tsBuildFileName(SET_DataPath, QStringLiteral("Blog Import.Seen"));
}

QString BlogImportSummaryText(const BlogImportOutcome& outcome)
{
    if (outcome.ending == BlogImportOutcome::Unsupported)
        return QStringLiteral("This account's interface cannot list a blog's posts. Sign in "
                              "with your Tumblr account in the browser (API v2) to bring them in.");
    QString text;
    switch (outcome.ending) {
    case BlogImportOutcome::Finished:
        text = QStringLiteral("The blog's posts are in the base.");
        break;
    case BlogImportOutcome::Stopped:
        text = QStringLiteral("Stopped. What came in is kept; the next run goes on from here.");
        break;
    default:
        text = QStringLiteral("The blog could not be read to the end. What came in is kept; the "
                              "next run goes on from here.");
        break;
    }
    text += QStringLiteral("\r\n\r\nBrought in: %1 posts").arg(outcome.addedIds.size());
    if (outcome.severalPictures > 0)
        text += QStringLiteral(" (%1 with several pictures: the first of each is in the base)")
                    .arg(outcome.severalPictures);
    text += QStringLiteral(".\r\nSkipped, without a picture: %1.\r\nAlready in the base: %2.")
                .arg(outcome.withoutPicture)
                .arg(outcome.known);
    if (outcome.unreachable > 0)
        text += QStringLiteral("\r\nMore than 20 posts share one second of time in %1 place(s); "
                               "Tumblr's list cannot show all of them, so some may be missing.")
                    .arg(outcome.unreachable);
    return text;
}

} // namespace ruvia
