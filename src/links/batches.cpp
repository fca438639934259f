/*
 * Runs the links window's picture operations over the selected posts, through the window's
 * BatchHost. The resolve, reset and download batches share runBatch. It toggles the busy state,
 * checks for a stop between posts, and saves the link base once the batch ends. Each post step
 * reports through showProgress, which also lets a stop request get in. DownloadFile and
 * SaveReceivedFile repeat on Retry until the user picks Abort (end the batch) or Ignore (go on).
 * The delete, import and open commands act directly. BringInBlogPosts runs a blog import and can
 * then reuse the download batch on the posts it added.
 */
#include "links/batches.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "picture/picturedecode.h"
#include "links/fingerprintfill.h"
#include "platform/filedialogs.h"
#include "platform/fileio.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/shell.h"
#include "service/account.h"
#include "service/postlookup.h"

#include <QFile>
#include <QSet>
#include <QLocale>

namespace ruvia {

namespace {
const QString kRecentSection = QStringLiteral("Recent Directories");
const QString kImportFolderKey = QStringLiteral("Last Import Picture Directory");

// Headers are split on CRLF. A line matches when the text before its first colon, trimmed, equals
// name in any case, and the first matching line wins. A line starting with a colon never matches.
QString headerValue(const QString& headers, const QString& name)
{
    for (const QString& line : headers.split(QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}
} // namespace

QString ImportPictureFilter()
{
    return PicturesDialogFilter();
}

QString NotAPictureReason(const QString& responseHeaders, const QByteArray& body)
{
    // An empty body is reported whatever the headers say.
    if (body.isEmpty())
        return QStringLiteral("The server sent an empty reply instead of the picture.");
    const QString type = headerValue(responseHeaders, QStringLiteral("Content-Type"));
    // Only the media type before any parameters counts: "text/html; charset=utf-8" gives
    // "text/html". A reply with no Content-Type header passes.
    if (type.section(u';', 0, 0).trimmed().compare(u"text/html", Qt::CaseInsensitive) == 0)
        return QStringLiteral("The server sent a web page (%1, %2 bytes) instead of the picture.")
            .arg(type, QLocale::c().toString(body.size()));
    return {};
}

void PictureOperations::runBatch(const std::function<bool(const QString&)>& step)
{
    PostList& list = m_host.posts();
    const QList<int> rows = list.selectedRows();
    // With nothing selected the busy state, the cancel flag and the link base are left untouched.
    if (rows.isEmpty())
        return;
    // Clears a stop left over from earlier, so it cannot end this batch before its first post.
    m_host.setCancelRequest(false);
    m_host.setBusy(true);
    for (int k = 0; k < rows.size() && !m_host.cancelRequested(); ++k) {
        const int row = rows.at(k);
        list.setCurrentIndex(row);
        if (!step(PostIdOfItem(list.itemText(row))))
            break;
        // Each finished row is deselected, except the last. If the batch stops, the selection
        // keeps the row it stopped on and the rows not yet reached. For example, rows 2, 5 and 7
        // stopping at 5 leave 5 and 7 selected, so running the command again resumes there.
        if (k + 1 < rows.size())
            list.selectRange(row, row, false);
    }
    m_host.setCancelRequest(false);
    m_host.setBusy(false);
    // Saved on every ending, whether the batch completed, was stopped or was aborted, so finished
    // posts are kept.
    SaveLinksBase();
    // Refreshes the controls and the preview for the row that ends up current.
    m_host.listClicked();
}

bool PictureOperations::progressAndGoOn(const QString& text)
{
    m_host.showProgress(text);
    return !m_host.cancelRequested();
}

void PictureOperations::ResolveSelectedPosts()
{
    runBatch([this](const QString& id) {
        if (IsLinkResolved(id))
            return progressAndGoOn(QStringLiteral("Post ") + id + QStringLiteral(" already resolved."));
        m_host.showProgress(QStringLiteral("Resolving post ") + id + QStringLiteral("..."));
        // A resolve step ends the batch only when the lookup returns LookupAbort.
        return ResolvePost(id);
    });
}

bool PictureOperations::ResolvePost(const QString& postId)
{
    // A LookupRetry result repeats the lookup for the same post. Only a result other than abort,
    // ignore or retry goes on to ResolveLink.
    for (;;) {
        PostLinks links;
        const int parsed = CurrentAccount().ReadPostLinks(CurrentGroupId(), postId,
                                                          m_host.transferCallback(), links);
        if (parsed == LookupAbort)
            return false;
        if (parsed == LookupIgnore)
            return true;
        if (parsed == LookupRetry)
            continue;
        QString refused;
        // A failed resolve with no refusal text is passed over silently.
        if (!ResolveLink(postId, links, &refused) && !refused.isEmpty())
            MsgBox(refused, MB_ICONEXCLAMATION);
        // Saved after each resolved post as well as at the end of the batch.
        SaveLinksBase();
        return true;
    }
}

void PictureOperations::ResetSelectedLinks()
{
    // Counted before asking, so the question shows how many rows the batch will walk.
    const int n = int(m_host.posts().selectedRows().size());
    if (n == 0)
        return;
    if (MsgBox(QStringLiteral("Reset selected links?\r\nTotal links to reset: %1").arg(n),
               MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    runBatch([this](const QString& id) {
        if (IsLinkResolved(id)) {
            m_host.showProgress(QStringLiteral("Resetting post ") + id + QStringLiteral("..."));
            return ResetLink(id);
        }
        return progressAndGoOn(QStringLiteral("Post ") + id + QStringLiteral(" not resolved."));
    });
}

void PictureOperations::DownloadSelectedFiles(bool thumbnails, bool missingOnly)
{
    runBatch([this, thumbnails, missingOnly](const QString& id) {
        const QString file = thumbnails ? GetThumbnailFileName(id) : GetPictureFileName(id);
        const QString url = thumbnails ? GetThumbnailURL(id) : GetPictureURL(id);
        // A post with no resolved link or no address is skipped with a note and does not end the
        // batch.
        if (!IsLinkResolved(id) || url.isEmpty())
            return progressAndGoOn(QStringLiteral("Link not resolved!\r\n") + file);
        // With missingOnly set, a file that already exists is left alone and is not downloaded
        // again.
        if (missingOnly && tsIsFileExist(file))
            return progressAndGoOn(QStringLiteral("File Ok!\r\n") + file);
        m_host.showProgress(QStringLiteral("Downloading picture for post ") + id + QStringLiteral("..."));
        return DownloadFile(url, file);
    });
}

bool PictureOperations::DownloadFile(const QString& url, const QString& fileName)
{
    HTTPRequest request;
    request.Proxy().Load();
    request.SetReplyLimit(kPictureReplyLimit);
    QString host;
    QString path;
    int port = 80;
    bool secure = false;
    // Parsed once, outside the loop. An address that cannot be parsed skips the request and goes
    // straight to the Abort/Retry/Ignore question.
    const bool parsed = HTTPRequest::ParseURL(url, host, port, path, &secure);
    for (;;) {
        QString problem;
        if (!parsed) {
            problem = QStringLiteral("The address is not one the program can download from.");
        } else {
            // Cleared before each attempt, so a retry does not carry the last reply's state.
            request.Reset();
            request.Send(host, port, QStringLiteral("GET"), path, QStringLiteral("HTTP/1.1"), QString(),
                         QByteArray(), SET_Timeout, HTTPRequest::GetAgentString(),
                         m_host.transferCallback(), secure);
            // A transfer the user stopped ends the batch at once, with no question.
            if (request.GetErrorKind() == ErrorCancelled)
                return false;
            if (request.HasFailed())
                problem = request.GetRequestErrorText();
            else
                problem = NotAPictureReason(request.GetResponseHeaders(), request.GetResponseBody());
            // The file name is checked only after a good reply, so a missing name is reported in
            // place of saving.
            if (problem.isEmpty() && fileName.isEmpty())
                problem = QStringLiteral("The post has no local file name for this picture.");
            if (problem.isEmpty())
                return SaveReceivedFile(fileName, request.GetResponseBody());
        }
        switch (ErrorReporter::AskAbortRetryIgnore(
            joinMessage({url, QStringLiteral("Can't download file."), problem}))) {
        case IDABORT:
            return false;
        case IDIGNORE:
            return true;
        // Retry, or any other answer, loops and sends the request again.
        default:
            break;
        }
    }
}

bool PictureOperations::SaveReceivedFile(const QString& fileName, const QByteArray& data)
{
    // Each pass retries the write of the same data until it succeeds or the user picks Abort or
    // Ignore.
    for (;;) {
        QString error;
        // A picture can be fetched again, so it is not waited for on the disk.
        WriteOptions options;
        options.syncToDisk = false;
        if (FileObject::writeBytes(fileName, data, &error, options))
            return true;
        switch (ErrorReporter::ShowObjectError(error, MB_ABORTRETRYIGNORE | MB_ICONCRITICAL,
                                               joinMessage({fileName, QStringLiteral("Error saving received file.")}))) {
        case IDABORT:
            return false;
        case IDIGNORE:
            return true;
        default:
            break;
        }
    }
}

void PictureOperations::DeleteSelectedFiles(bool thumbnails)
{
    PostList& list = m_host.posts();
    QStringList files;
    for (int row : list.selectedRows()) {
        const QString id = PostIdOfItem(list.itemText(row));
        const QString file = thumbnails ? GetThumbnailFileName(id) : GetPictureFileName(id);
        // Posts without a local file name are left out of both the list and the count in the
        // question.
        if (!file.isEmpty())
            files.append(file);
    }
    if (files.isEmpty())
        return;
    const QString question = QStringLiteral("Delete %1picture files?\r\nTotal files to delete: %2")
                                 .arg(thumbnails ? QStringLiteral("thumbnail ") : QString())
                                 .arg(files.size());
    if (MsgBox(question, MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    for (const QString& file : files)
        DeleteLocalFile(file, files.size() == 1);
    m_host.listClicked();
}

void PictureOperations::DeleteLocalFile(const QString& fileName, bool reportMissing)
{
    if (tsIsFileExist(fileName)) {
        if (!QFile::remove(fileName))
            MsgBox(joinMessage({fileName, QStringLiteral("Can't delete file.")}), MB_ICONCRITICAL);
    } else if (reportMissing) {
        MsgBox(QStringLiteral("It's is not downloaded yet. Nothing to delete ^^"), MB_ICONINFORMATION);
    }
}

void PictureOperations::ImportFile(const QString& originalFileName, const QString& targetFileName)
{
    if (targetFileName.isEmpty())
        return;
    const QString settings = GetGroupSettingsFile();
    FileDialogOptions options;
    options.filter = ImportPictureFilter();
    options.fileName = originalFileName;
    // The dialog opens in the folder used for the last import in this group, read from the group's
    // settings file.
    options.initialFolder = tsReadStringFromINI(kRecentSection, kImportFolderKey, QString(), settings);
    const QString chosen = fileDialogs().ShowOpen(options);
    if (chosen.isEmpty())
        return;
    // The folder of the chosen file is remembered for the next import.
    tsWriteStringToINI(kRecentSection, kImportFolderKey, tsGetFilePath(chosen), settings);
    if (tsIsFileExist(targetFileName)) {
        if (MsgBox(joinMessage({targetFileName, QStringLiteral("File already exist in the base. Replace it?")}),
                   MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
            return;
        // The existing file is made owner-writable before it is overwritten, so a read-only
        // picture can still be replaced.
        QFile::setPermissions(targetFileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther);
    }
    QByteArray data;
    QString error;
    // Copied through a whole-file write, so a failed copy leaves the old picture.
    if (!FileObject::readBytes(chosen, data, &error) ||
        !FileObject::writeBytes(targetFileName, data, &error)) {
        ErrorReporter::ShowObjectError(error, MB_ICONCRITICAL, QStringLiteral("Can't copy file."));
        return;
    }
    MsgBox(QStringLiteral("Picture has successfuly added to the base."), MB_ICONINFORMATION);
    m_host.listClicked();
}

void PictureOperations::ImportSelectedFile(bool thumbnail)
{
    // Does nothing unless exactly one post is selected.
    const QString id = singleSelectedPost();
    if (!id.isEmpty())
        ImportFile(GetOriginalFileName(id), thumbnail ? GetThumbnailFileName(id) : GetPictureFileName(id));
}

QString PictureOperations::singleSelectedPost()
{
    PostList& list = m_host.posts();
    const QList<int> rows = list.selectedRows();
    // Returns an empty id when no post is selected or several are, and every caller treats that as
    // "do nothing".
    return rows.size() == 1 ? PostIdOfItem(list.itemText(rows.first())) : QString();
}

void PictureOperations::OpenPost()
{
    const QString id = singleSelectedPost();
    // A post whose link is not resolved is ignored without a message.
    if (id.isEmpty() || !IsLinkResolved(id))
        return;
    const QString url = GetPostURL(id);
    if (url.isEmpty()) {
        MsgBox(QStringLiteral("For some reason post URL for this picture not found."), MB_ICONCRITICAL);
        return;
    }
    if (!shell().Open(url))
        MsgBox(joinMessage({url, QStringLiteral("Can't open picture post.")}), MB_ICONCRITICAL);
}

void PictureOperations::FillFingerprints()
{
    m_host.setCancelRequest(false);
    m_host.setBusy(true);
    const FillSummary summary = FillGroupFingerprints([this](int position, int total, const QString& id) {
        // The position is zero-based, so position 0 of 50 shows "1 of 50".
        return progressAndGoOn(QStringLiteral("Picture fingerprint of post %1...\r\n%2 of %3")
                                   .arg(id)
                                   .arg(position + 1)
                                   .arg(total));
    });
    m_host.setCancelRequest(false);
    m_host.setBusy(false);
    MsgBox(FillSummaryText(summary), MB_ICONINFORMATION);
}

BlogImportOutcome PictureOperations::BringInBlogPosts(BlogImportHost& importHost, bool allPosts,
                                                     const BlogImport::PageHook& hook)
{
    m_host.setCancelRequest(false);
    m_host.setBusy(true);
    BlogImport import(importHost, CurrentAccount(), CurrentGroupId());
    import.setPageHook(hook);
    const BlogImportOutcome outcome = import.Run(allPosts);
    m_host.setCancelRequest(false);
    m_host.setBusy(false);
    const QString summary = BlogImportSummaryText(outcome);
    // When nothing new came in, the summary is shown as information only if the import finished. A
    // stopped or failed import shows a warning.
    if (outcome.addedIds.isEmpty()) {
        MsgBox(summary, outcome.ending == BlogImportOutcome::Finished ? MB_ICONINFORMATION
                                                                       : MB_ICONEXCLAMATION);
        m_host.listClicked();
        return outcome;
    }
    if (MsgBox(summary + QStringLiteral("\r\n\r\nDownload the thumbnails of the %1 new posts now?")
                             .arg(outcome.addedIds.size()),
               MB_YESNO | MB_ICONQUESTION)
        != IDYES) {
        m_host.listClicked();
        return outcome;
    }
    // The new posts selected, as if the user had chosen them.
    PostList& list = m_host.posts();
    const QSet<QString> added(outcome.addedIds.begin(), outcome.addedIds.end());
    // Clears the whole selection first, so only the new posts are downloaded.
    list.selectRange(0, list.count() - 1, false);
    // They stand together at the end of the list: selected run by run.
    int first = -1, runStart = -1;
    const int count = list.count();
    // The loop runs one step past the last row, so a run of new posts that reaches the end of the
    // list is closed too. With 5 rows and new posts at rows 3 and 4, row 5 selects the range 3 to
    // 4 and first is 3.
    for (int row = 0; row <= count; ++row) {
        const bool isNew = row < count && added.contains(PostIdOfItem(list.itemText(row)));
        if (isNew && runStart < 0)
            runStart = row;
        if (!isNew && runStart >= 0) {
            list.selectRange(runStart, row - 1, true);
            runStart = -1;
        }
        if (isNew && first < 0)
            first = row;
    }
    // The first new post becomes current, where the download batch starts.
    if (first >= 0)
        list.setCurrentIndex(first);
    // Downloads only the thumbnails that are missing, the same as the "Download missing
    // thumbnails" command.
    DownloadSelectedFiles(true, true);
    return outcome;
}

} // namespace ruvia
