#pragma once
// Following posts that the service published under a new id (a queued,
// scheduled or draft post is given one when it goes out): the Links take the
// new ids in one save of the base, and the posts' files in the data folder
// and their picture fingerprints follow them.
//
// A kill at any moment leaves each post under its old id or its new one,
// never both and never neither, and its files where the base looks for
// them: before anything changes, the file moves are written down in
// Links.Renumbering beside the base; the base is saved whole; then the
// files move and the fingerprints follow; then that note goes. An open that
// finds the note finishes the moves of the posts the base holds under their
// new ids and forgets the others (their save never landed, so nothing of
// them moved).
#include "base/linkbase.h"

#include <QList>

#include <functional>

namespace ruvia {

struct RenumberResult {
    // Links that took a new id (in memory at least).
    int renumbered = 0;
    // The save of the base landed; false when the user gave up on it (the
    // changes stay in memory for the next save, and the files stay put until
    // the base that names them is on the disk).
    bool saved = true;
};
RenumberResult RenumberPosts(const QList<LinkRenumbering>& renumberings);

// Finishes a renumbering that a killed program left half done. OpenLinksBase
// calls it once the base is loaded.
void FinishInterruptedRenumbering();

// For tests: called after each step of a renumbering ("noted", "saved",
// "moved", "fingerprinted", "done").
using RenumberStepHook = std::function<void(const char* step)>;
void SetRenumberStepHook(RenumberStepHook hook);

} // namespace ruvia
