/*
 * Recognises the post made by a write whose reply was lost. It looks first among the posts the
 * base recorded after the write under the row's name, then pages through the blog's newest posts
 * and matches their caption, tags, click-through link and picture size. Normalising helpers make
 * differences in markup, blanks, quotes, tag order, a trailing slash and letter case count for
 * nothing. FindLostPost returns a LostPostOutcome. The user is asked when a page cannot be read
 * and before a match carrying nothing but the picture is taken. AskAboutUnlistedPost covers the
 * states the service need not list.
 */
#include "upload/lostpost.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "platform/log.h"
#include "platform/prompter.h"
#include "platform/xmldocument.h"
#include "service/account.h"
#include "service/captionblocks.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"

#include <QTimeZone>

#include <algorithm>

namespace ruvia {

namespace {

const QString kCheckFailed = QStringLiteral(
    "The last try to post this picture lost its connection before the service answered, so "
    "the post may have been made. Can't read the blog's newest posts to find out.\r\n"
    "Abort stops the upload, Retry reads them again, Ignore posts the picture anyway.");

bool sameLinkUrl(QString a, QString b)
{
    a = a.trimmed();
    b = b.trimmed();
    if (a.endsWith(u'/'))
        a.chop(1);
    if (b.endsWith(u'/'))
        b.chop(1);
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A size that is unknown or empty on either side never rules a post out. 800x600 also matches
// 600x800, in case the picture is rotated.
bool sameSize(const QSize& a, const QSize& b)
{
    if (!a.isValid() || a.isEmpty() || !b.isValid() || b.isEmpty())
        return true;
    return a == b || a == b.transposed();
}

// Each tag without quotes and outer blanks, lower-cased; sorted, no repeats.
QStringList comparableTagSet(const QStringList& tags)
{
    QStringList out;
    for (QString tag : tags) {
        tag = tag.remove(u'"').trimmed().toLower();
        if (!tag.isEmpty())
            out.append(tag);
    }
    // Sorting and removing repeats makes order and duplicates irrelevant: "\"Cat\"", " cat" and
    // "dog" give cat, dog.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Reads the page at cursor of the newest posts in state, asking about a
// failure until it is read (LostPostNotFound) or the user gives up
// (LostPostAbort, LostPostIgnore).
int readNewestPage(const QString& state, QString& cursor, IHTTPRequestCallback* callback,
                   QList<NewestPost>& posts)
{
    // Any outcome other than Abort or Ignore means the page was read and the search goes on.
    // FindLostPost checks cursor after each call to know whether another page follows.
    const int outcome = CurrentAccount().ListNewestPosts(CurrentGroupId(), state, cursor,
                                                         kCheckFailed, callback, posts);
    if (outcome == LookupAbort)
        return LostPostAbort;
    if (outcome == LookupIgnore)
        return LostPostIgnore;
    return LostPostNotFound;
}

} // namespace

// Text from a '<' up to the next '>' is dropped, and an unclosed '<' drops the rest. Entities are
// then decoded and every whitespace character removed, so "<b>Sun</b> set &amp; sea" gives
// "Sunset&sea".
QString ComparableCaption(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    bool inTag = false;
    for (QChar c : caption) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>' && inTag)
            inTag = false;
        else if (!inTag)
            text += c;
    }
    // Services differ in what a removed tag or a line break leaves behind,
    // so blanks do not count at all.
    // Decoded as the caption was when it was sent.
    text = DecodeHtmlEntities(text);
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

QStringList ComparableTags(const QString& tags)
{
    QStringList split;
    QString current;
    bool quoted = false;
    for (QChar c : tags) {
        // Quote characters toggle quoting but stay in the piece until comparableTagSet strips
        // them: a, "b, c", A gives a and "b, c".
        if (c == u'"')
            quoted = !quoted;
        if (c == u',' && !quoted) {
            split.append(current);
            current.clear();
        } else {
            current += c;
        }
    }
    split.append(current);
    return comparableTagSet(split);
}

bool PostMatches(const WrittenPost& written, const NewestPost& post)
{
    // A post dated up to the slack before the send still passes. With the write sent at 12:10, a
    // post at 12:00 passes and one at 11:50 does not.
    if (!post.date.isValid() || !written.sentAt.isValid()
        || post.date < written.sentAt.addSecs(-kLostPostClockSlackSecs))
        return false;
    return ComparableCaption(written.caption) == ComparableCaption(post.caption)
        && ComparableTags(written.tags) == comparableTagSet(post.tags)
        && sameLinkUrl(written.clickThroughUrl, post.linkUrl)
        && sameSize(written.pictureSize, post.size);
}

bool IsPlainWrite(const WrittenPost& written)
{
    // The same normalisation applies, so a caption of markup and blanks alone counts as plain.
    return ComparableCaption(written.caption).isEmpty() && ComparableTags(written.tags).isEmpty()
        && written.clickThroughUrl.trimmed().isEmpty();
}

QString ListStateOfCode(int stateCode)
{
    switch (stateCode) {
    case StateQueue:
    case StatePublishOn:
    case StatePublishOnOld:
        return QStringLiteral("queue");
    case StateDraft:
        return QStringLiteral("draft");
    case StateSubmission:
        return QStringLiteral("submission");
    default:
        // Published and private posts, and any other code, read the default list, named by the
        // empty string.
        return {};
    }
}

int FindLostPost(const WrittenPost& written, IHTTPRequestCallback* callback, QString& postId)
{
    // Cleared first, so on every return an empty postId means nothing was found.
    postId.clear();
    // Recorded by this row's run after the write: the oldest such post.
    for (const QString& id : PostIDsAbove(written.newerThan))
        if (GetOriginalFileName(id) == written.recordedName
            && (postId.isEmpty() || ComparePostIDs(id, postId) < 0))
            postId = id;
    if (!postId.isEmpty())
        return LostPostInBase;

    const QString state = ListStateOfCode(written.stateCode);
    QString postUrl;
    QString cursor;
    // At most kLostPostPages pages are read; each call moves cursor on to the next page.
    for (int page = 0; page < kLostPostPages; ++page) {
        QList<NewestPost> posts;
        const int read = readNewestPage(state, cursor, callback, posts);
        if (read != LostPostNotFound)
            return read;
        bool older = false;
        for (const NewestPost& post : posts) {
            // Ids that are not file-safe are skipped.
            if (!IsFileSafePostID(post.id))
                continue;
            // Posts at or below newerThan already existed before the write, so they cannot be its
            // post.
            if (ComparePostIDs(post.id, written.newerThan) <= 0) {
                older = true;
                continue;
            }
            // A post the base already holds belongs to another row. Among matches the lowest ID,
            // the oldest, is kept, with its URL for the question.
            if (!FindLink(post.id) && PostMatches(written, post)
                && (postId.isEmpty() || ComparePostIDs(post.id, postId) < 0)) {
                postId = post.id;
                postUrl = post.url;
            }
        }
        // Published posts come newest first, so an older one ends the search; a
        // queue comes in its own order and is read to its end.
        if ((older && state.isEmpty()) || cursor.isEmpty())
            break;
    }
    // A plain write matches any other bare post, so the user confirms; the default button is No,
    // which returns NotFound and posts again.
    if (!postId.isEmpty() && IsPlainWrite(written)) {
        const QString question = QStringLiteral(
            "The last try to post this picture lost its connection before the service answered. "
            "A post made since then has no caption, tags or click-through URL either, so it may "
            "be this picture, or another one:\r\n\r\n%1\r\n\r\n"
            "Yes records that post for this picture; No posts the picture again.")
                                     .arg(postUrl.isEmpty() ? postId : postUrl);
        if (MsgBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
            return LostPostNotFound;
    }
    // Nothing found in a state the account's lists need not show gives Unlisted, so the caller can
    // ask instead of posting again at once.
    if (postId.isEmpty() && !CurrentAccount().ListsShowState(written.stateCode))
        return LostPostUnlisted;
    if (!postId.isEmpty()) {
        tsLogWarning(QStringLiteral("FindLostPost() ==> post %1 on the blog is the one whose "
                                    "reply was lost; it is recorded instead of posting again.")
                         .arg(postId));
        return LostPostOnBlog;
    }
    return LostPostNotFound;
}

int AskAboutUnlistedPost(const WrittenPost& written)
{
    // Names the kind of post the service may leave unlisted; the blog address is added only when
    // SET_GroupName is set.
    const QString state = written.stateCode == StatePrivate ? QStringLiteral("private posts")
        : written.stateCode == StateSubmission              ? QStringLiteral("submissions")
                                                            : QStringLiteral("posts in this state");
    const QString blog = SET_GroupName.isEmpty() ? QString()
                                                 : QStringLiteral("https://%1/").arg(SET_GroupName);
    const QString question =
        QStringLiteral("%1\r\n\r\nThe last try to post this picture lost its connection before "
                       "the service answered, so the post may have been made. Ruvia did not "
                       "find it, but the service does not promise to list %2, so it may be there "
                       "all the same. Look at the blog before you choose%3.\r\n\r\n"
                       "Post again: posts the picture now (a second time, if the post was made).\r\n"
                       "Skip: leaves it in the queue and goes on with the next picture.\r\n"
                       "Stop: ends the upload here.")
            .arg(written.recordedName, state,
                 blog.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(blog));
    const int answer = AskWithButtons(question, MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3,
                                      {QStringLiteral("Post again"), QStringLiteral("Skip"),
                                       QStringLiteral("Stop")});
    // Yes maps to "Post again" and No to "Skip". Any other answer, including Cancel and Esc, stops
    // the run.
    return answer == IDYES ? UnlistedPostAgain : answer == IDNO ? UnlistedPostSkip : UnlistedPostStop;
}

} // namespace ruvia
