#pragma once
// Bringing the blog's own posts into the open group's base: the blog's
// published list read newest first, a page at a time, each post with a
// picture added already resolved from the list itself.
//
// Where it got to lives in the group's Settings.INI (section "Blog Import"):
// the spans of time whose posts the base is known to hold. A run walks down
// from the newest post and jumps over what a span covers, so a second run
// with nothing new reads one page, and a run cut short by Esc, a closed
// window, a crash, a kill or a limit goes on from where it was. Each page's
// posts are saved to the base (journalled) as the page lands; the spans are
// written only after the base has been pushed to the disk, every couple of
// seconds and whenever the run stops, pauses or ends. So the position can
// lag the base, never lead it: a kill costs the pages read since, which come
// again, and a post already in the base is never added twice.
#include "service/account.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ruvia {

// Requests of each hour and of each day the import leaves to uploads: an
// upload makes about two (the post, its read-back), and Tumblr takes at most
// 250 new posts of a user a day, so 500 a day keep a full day of uploading
// possible while 100 an hour keep a long upload going.
inline constexpr int kImportHourMargin = 100;
inline constexpr int kImportDayMargin = 500;
// How long the position in Settings.INI may lag the base: each write of it
// waits for the disk twice (the base, then the file), which is most of a
// page's time when done after each one.
inline constexpr qint64 kImportPositionIntervalMs = 2000;
// A 429 that names no time to wait waits this long before trying again.
inline constexpr qint64 kImportLimitedRetrySecs = 60;

// All published posts with lo <= timestamp <= hi were seen; lo 0 is the
// blog's beginning.
struct ImportSpan {
    qint64 hi = 0;
    qint64 lo = 0;
    bool operator==(const ImportSpan&) const = default;
};
// "hi-lo;hi-lo" newest first; anything unreadable reads as nothing covered.
QList<ImportSpan> ParseImportSpans(const QString& text);
QString ImportSpansText(const QList<ImportSpan>& spans);
// Adds a span, joining those it overlaps or touches; newest first.
void MergeImportSpan(QList<ImportSpan>& spans, ImportSpan span);

// When the import must wait for the service's limits, and which limit it is.
struct ImportPause {
    QDateTime until;
    bool daily = false;
};
// After a reply: a pause when the hourly or daily count left is down to the
// margin kept for uploads, or the service answered 429 (limited); none
// otherwise.
std::optional<ImportPause> PauseForLimits(const ServiceLimits& limits, bool limited,
                                          const QDateTime& now);
// "Tumblr's hourly limit: going on at 17:04" (the date too when not today).
QString PauseText(const ImportPause& pause, const QDateTime& now);

// What the import needs of the window it runs in.
class BlogImportHost {
  public:
    virtual ~BlogImportHost() = default;
    // Shows a progress text and lets pending window events run.
    virtual void showProgress(const QString& text) = 0;
    virtual bool cancelRequested() const = 0;
    // For the list's requests: the stop and the traffic, leaving the
    // progress text to the import.
    virtual IHTTPRequestCallback* importTransferCallback() = 0;
    // Waits until the given time, the window alive, with text shown. False
    // when the user stopped the import meanwhile.
    virtual bool waitUntil(const QDateTime& until, const QString& text) = 0;
    // The new posts of a page are in the base (and saved), newest first:
    // "PostID :: file name" items as the list shows them.
    virtual void postsAdded(const QStringList& items) = 0;
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

struct BlogImportOutcome {
    enum Ending { Finished, Stopped, Failed, Unsupported };
    Ending ending = Finished;
    bool allPosts = false;
    // An "all posts" run that finished reading the whole blog, newest to
    // first, in this run or with runs cut short before it: every published
    // post's id is in seenIds.
    bool completeAllPosts = false;
    QSet<QString> seenIds;
    // The posts added, newest first.
    QStringList addedIds;
    int pages = 0;
    int known = 0;
    // Posts without a picture (text, video...), not added.
    int withoutPicture = 0;
    // Added posts with more than one picture: the first is recorded.
    int severalPictures = 0;
    // Posts handed to the page hook and taken care of there.
    int takenByHook = 0;
    // Posts sharing one second with more than a page of others: the list
    // cannot page past them by time, so some may not have been seen.
    int unreachable = 0;
};

class BlogImport {
  public:
    BlogImport(BlogImportHost& host, ServiceAccount& account, const QString& group);

    // Each page's posts pass through the hook before any is added; the hook
    // removes from the list the posts it took care of (they are not added).
    // The base is saved after the hook and the additions, in one save.
    using PageHook = std::function<void(QList<BlogPost>& posts)>;
    void setPageHook(PageHook hook) { m_hook = std::move(hook); }
    // How long the position may lag the base; 0 writes it after every page.
    void setPositionInterval(qint64 ms) { m_positionIntervalMs = ms; }

    // Brings in the posts the base lacks: the new ones (the spans are
    // jumped over), or with allPosts every post of the blog.
    BlogImportOutcome Run(bool allPosts);

    // The Settings.INI section and keys of the position.
    static QString SettingsSection() { return QStringLiteral("Blog Import"); }
    // The ids an unfinished "all posts" pass saw, one a line, in the
    // group's data folder; gone when the pass ends.
    static QString SeenFileName();

  private:
    QString progressText(const BlogImportOutcome& outcome, qint64 total, qint64 seenInWalk,
                         double secsPerPage) const;

    BlogImportHost& m_host;
    ServiceAccount& m_account;
    QString m_group;
    PageHook m_hook;
    qint64 m_inBase = 0;
    qint64 m_positionIntervalMs = kImportPositionIntervalMs;
};

// The progress panel's text: pages, posts brought in, skipped and already
// in the base, and the time left by the pace so far over the posts the
// service says are left (inBase: the posts the base holds now).
QString ImportProgressText(const BlogImportOutcome& outcome, qint64 total, qint64 seenInWalk,
                           qint64 inBase, double secsPerPage);

// What the user is told when an import is over.
QString BlogImportSummaryText(const BlogImportOutcome& outcome);

} // namespace ruvia
