#pragma once
// Posts of the base that are no longer on the blog. A complete reading of
// the blog's published posts names every post still there; a post of the
// base that it did not name is gone only when its own read answers that the
// service does not know it: a post still queued or a draft is not in the
// published list, and a read that fails says nothing. Nothing is removed
// from the base but at the user's word.
#include "links/batches.h"

#include <QSet>
#include <QStringList>

namespace ruvia {

// The base's posts whose ids are not in seen, in base order.
QStringList UnseenPostIDs(const QSet<QString>& seen);

// Reads each candidate in turn, with progress in the window's panel and Esc
// between reads; the ones the service answered 404 for. stopped (when given)
// tells whether the user stopped it before the last.
QStringList FindGonePosts(const QStringList& candidates, BatchHost& host, bool* stopped = nullptr);

// The caption of the gone posts' window.
QString GonePostsCaption(int count);

// Removes the posts from the base in one save, then their thumbnails,
// pictures and fingerprints; the files stay when the save failed. How many
// posts went.
int DeletePostsFromBase(const QStringList& postIds);

} // namespace ruvia
