/*
 * Finds the base's posts that a reading of the blog did not name, asks the service about each in
 * turn, and removes the ones the user gives up. UnseenPostIDs makes the candidate list, and
 * FindGonePosts keeps the host busy and stoppable while it reads each candidate.
 * DeletePostsFromBase drops the links in one save, and only after that save deletes the files and
 * fingerprints.
 */
#include "links/goneposts.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "platform/log.h"
#include "service/account.h"

namespace ruvia {

QStringList UnseenPostIDs(const QSet<QString>& seen)
{
    QStringList out;
    QSet<QString> listed;
    for (const QString& item : GetLinksList()) {
        const QString id = PostIdOfItem(item);
        // Several items can name one post, so listed keeps each id once, where it is first met;
        // ids that IsFileSafePostID rejects are left out.
        if (IsFileSafePostID(id) && !seen.contains(id) && !listed.contains(id)) {
            out.append(id);
            listed.insert(id);
        }
    }
    return out;
}

QStringList FindGonePosts(const QStringList& candidates, BatchHost& host, bool* stopped)
{
    QStringList gone;
    // The cancel flag is cleared before and after, so a stale Esc neither stops this batch nor the
    // next one.
    host.setCancelRequest(false);
    host.setBusy(true);
    int done = 0;
    for (const QString& id : candidates) {
        host.showProgress(QStringLiteral("Is post %1 still on the blog? (%2 of %3)")
                              .arg(id)
                              .arg(done + 1)
                              .arg(candidates.size()));
        if (host.cancelRequested())
            break;
        // Only a PostGone answer counts; any other result, a failed read among them, keeps the
        // post.
        if (CurrentAccount().CheckPostExists(CurrentGroupId(), id, host.transferCallback()) ==
            ServiceAccount::PostGone)
            gone.append(id);
        ++done;
    }
    // done falls short only after the break: with 10 candidates and Esc before the fourth read,
    // done is 3 and stopped is true.
    if (stopped)
        *stopped = done < candidates.size();
    host.setCancelRequest(false);
    host.setBusy(false);
    return gone;
}

QString GonePostsCaption(int count)
{
    return count == 1 ? QStringLiteral("1 post of this base is no longer on the blog")
                      : QStringLiteral("%1 posts of this base are no longer on the blog").arg(count);
}

int DeletePostsFromBase(const QStringList& postIds)
{
    // The names are gathered before RemoveLinks, while the base still names the posts; a post
    // without a file gives an empty name, which is skipped.
    QStringList files;
    for (const QString& id : postIds)
        for (const QString& file : {GetThumbnailFileName(id), GetPictureFileName(id)})
            if (!file.isEmpty())
                files.append(file);
    const int removed = RemoveLinks(postIds);
    // Nothing removed means nothing to save and no files to touch.
    if (removed == 0)
        return 0;
    // The files go only once the base that no longer names them is saved;
    // when it cannot be (the user gave up), the next save drops the posts
    // and their files stay, as files of no post.
    if (!FoldLinksBase())
        return removed;
    for (const QString& file : files)
        PictureOperations::DeleteLocalFile(file, false);
    FingerprintBase& prints = GroupFingerprints();
    for (const QString& id : postIds)
        prints.remove(id);
    prints.save();
    tsDebugPrint(QStringLiteral("DeletePostsFromBase() ==> %1 posts removed").arg(removed));
    return removed;
}

} // namespace ruvia
