#pragma once
// Filling in the picture fingerprints of posts made before there were any,
// or by other means, from the files the base already has: the copy of the
// uploaded picture (its bytes and its looks) or, without one, the 250-pixel
// thumbnail (its looks only).
#include <QString>

#include <functional>

namespace ruvia {

struct FillSummary {
    // Posts in the base, and those whose record got something new.
    int posts = 0;
    int filled = 0;
    // Posts with neither a picture nor a thumbnail on disk.
    int withoutFiles = 0;
    // Records of posts the base no longer holds, dropped.
    int dropped = 0;
    bool stopped = false;
};

// Goes through every post of the open group's base in order and makes what
// its files on disk can add to its record. goOn is asked before each post
// that has something to make (position is 0-based, of total); false stops
// there, keeping what was made. Saves the fingerprints (also along the way,
// so a long fill cut short keeps most of its work).
FillSummary FillGroupFingerprints(
    const std::function<bool(int position, int total, const QString& postId)>& goOn);
// What the user is told when a fill is over.
QString FillSummaryText(const FillSummary& summary);

} // namespace ruvia
