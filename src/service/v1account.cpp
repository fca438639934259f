/*
 * Carries out the version 1 account's work with the e-mail and password it holds, passing them to
 * every call of the request, lookup and submission functions. Each method hands their raw reply to
 * a matching parser. The list of newest posts asks the user to abort, retry or ignore when a reply
 * can't be read.
 */
#include "service/v1account.h"

#include "core/group.h"
#include "platform/prompter.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"
#include "service/requestframe.h"

namespace ruvia {

// Empty, so no notice is shown, only when the service host is on this machine.
QString V1Account::SecurityNotice() const
{
    // The interface knows no encryption: every request carries the password
    // as typed, readable wherever it passes.
    if (IsLoopbackHost(QString::fromUtf16(kServiceHost)))
        return {};
    return QStringLiteral("This login sends your password unencrypted (plain HTTP): anyone on "
                          "the network between you and %1 can read it.")
        .arg(QString::fromUtf16(kServiceHost));
}

QList<int> V1Account::PostStates() const
{
    return {StatePublishNow, StateQueue, StatePublishOn, StateDraft, StateSubmission, StatePrivate};
}

QString V1Account::PublishDateForm() const
{
    return QStringLiteral(
        "Time to publish post. Set it in time zone selected in tumblelog's settings.");
}

bool V1Account::ListGroups(IHTTPRequestCallback* callback, QList<GroupEntry>& groups)
{
    QString list;
    // The sign-in reply is also the blog list: one entry per CRLF-separated line, each paired with
    // the name GetGroupName gives for it.
    if (!ParseGroupList(Authenticate(m_email, m_password, callback), list))
        return false;
    groups.clear();
    for (const QString& entry : list.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        groups.append({entry, GetGroupName(entry)});
    return true;
}

bool V1Account::WritePhotoPost(const QString& group, const PhotoPost& post,
                               IHTTPRequestCallback* callback, QString& postId, bool* unconfirmed)
{
    return WritePost(group, m_email, m_password, post.caption, post.tags, post.clickThroughUrl,
                     post.state, post.publishOn, post.data, post.source, callback, postId,
                     unconfirmed);
}

int V1Account::ReadPostLinks(const QString& group, const QString& postId,
                             IHTTPRequestCallback* callback, PostLinks& links)
{
    QByteArray reply;
    // Any lookup outcome other than success goes back to the caller unchanged; otherwise the
    // parser's result is the answer.
    const int read = ReadPost(group, m_email, m_password, postId, callback, reply);
    if (read != LookupSuccess)
        return read;
    return ParsePostReply(reply, links);
}

int V1Account::ListNewestPosts(const QString& group, const QString& state, QString& cursor,
                               const QString& failureText, IHTTPRequestCallback* callback,
                               QList<NewestPost>& posts)
{
    // The cursor is a decimal offset, and an empty one means the newest page. Retry sends the same
    // offset again.
    const int start = cursor.isEmpty() ? 0 : cursor.toInt();
    for (;;) {
        QByteArray reply;
        const int outcome = ReadNewestPosts(group, m_email, m_password, start, state,
                                            failureText, callback, reply);
        if (outcome != LookupSuccess)
            return outcome;
        QString error;
        if (ParseNewestPosts(reply, posts, &error)) {
            // A short page ends the list by clearing the cursor. From cursor "40", a full page
            // moves it to 40 plus the page size.
            cursor = posts.size() < kNewestPostsPage ? QString()
                                                     : QString::number(start + kNewestPostsPage);
            return LookupSuccess;
        }
        const int answer =
            ErrorReporter::AskAbortRetryIgnore(failureText + QStringLiteral("\r\n\r\n") + error);
        if (answer == IDABORT)
            return LookupAbort;
        if (answer != IDRETRY)
            return LookupIgnore;
    }
}

} // namespace ruvia
