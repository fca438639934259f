#pragma once
// Keeping the base's posts under the ids the blog shows. A post made while
// queued, scheduled, a draft or private is given a new id by the service
// when it is published; the published post names the old one as its
// genesis id (shown to the blog's owner only). Each page of the blog's
// published posts that Ruvia reads is matched against the base here.
#include "base/linkrenumber.h"
#include "service/account.h"

#include <QDateTime>
#include <QList>

namespace ruvia {

// Renumbers the Links of the base that posts of page were published from
// (a post whose genesis id is in the base), in one save, with their files
// and fingerprints. Any Link may match, so posts made before the base
// marked them are followed too. Call it before the page's posts are added
// to the base, so a renumbered post is not added twice.
RenumberResult FollowRenumberedPosts(const QList<BlogPost>& page);

// The light check of a group whose base holds marked posts: once a day at
// most, the newest posts of the blog (kFollowCheckPages pages) are read and
// matched, asking the user nothing, in the background of the links window.
inline constexpr int kFollowCheckPages = 2;
inline constexpr qint64 kFollowCheckIntervalSecs = 24 * 3600;

// Whether a check is due now: the account can list the blog, the base holds
// marked posts and the last check (the group's Settings.INI) is a day old.
bool FollowCheckDue(const QDateTime& now = QDateTime::currentDateTimeUtc());
// Records the check as made at now, whatever came of it, so a service that
// fails is not asked again before the day is over.
void RecordFollowCheck(const QDateTime& now = QDateTime::currentDateTimeUtc());
// Reads at most kFollowCheckPages pages of the newest posts and renumbers
// what they show, stopping once no marked post is left. The result says how
// many Links changed.
RenumberResult RunFollowCheck(IHTTPRequestCallback* callback);

// Add post by ID with an id the base knows as one that may have changed,
// or held once: where that post is now.
struct FollowedId {
    enum Kind {
        // Nothing known: the id is added as it is.
        Unknown,
        // The base holds the post under newId already (renumbered before).
        InBase,
        // Found among the newest posts and renumbered now.
        Renumbered,
        // Marked, but not among the newest posts: still queued, or older.
        NotPublished,
        // Not in the base; a newest post was published from it as post.
        Published,
    } kind = Unknown;
    QString newId;
    BlogPost post;
};
FollowedId FollowPostId(const QString& postId, IHTTPRequestCallback* callback);

} // namespace ruvia
