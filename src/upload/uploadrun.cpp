#include "upload/uploadrun.h"

#include "base/fingerprintbase.h"
#include "base/linkbase.h"
#include "core/group.h"
#include "core/settings.h"
#include "platform/fileio.h"
#include "platform/httprequest.h"
#include "platform/log.h"
#include "platform/prompter.h"
#include "picture/picturedecode.h"
#include "picture/postedpicture.h"
#include "platform/textutil.h"
#include "service/account.h"
#include "service/postlookup.h"
#include "service/postsubmit.h"
#include "service/requestframe.h"
#include "upload/duplicatecheck.h"
#include "upload/uploadfiles.h"
#include "upload/lostpost.h"
#include "upload/uploadlist.h"

#include <QCoreApplication>
#include <QImageReader>
#include <QUrl>

#include <chrono>
#include <future>

namespace ruvia {

CUploadRun::CUploadRun(UploadList& list, IUploadRunView& view, CStatistics* statistics)
    : m_list(list),
      m_view(view),
      m_callback([this](const QString& text) { m_view.ShowProgress(text); }, statistics,
                 m_stopRequest, TransferProgress::ClearStopRequest)
{
}

QString CUploadRun::RecordedFileName(const QString& firstColumn)
{
    if (!firstColumn.startsWith(u'/'))
        return firstColumn;
    QString name = firstColumn.mid(1);
    name = name.left(name.indexOf(u'?'));
    return name.left(name.indexOf(u'#'));
}

QString CUploadRun::RunPositionText(int current, int total)
{
    return QStringLiteral("Picture %1 of %2").arg(current).arg(total);
}

void CUploadRun::show(const QString& text)
{
    m_view.ShowProgress(text);
    QCoreApplication::processEvents();
}

void CUploadRun::Start(int stateCode, const QString& publishOn)
{
    if (m_running || m_list.count() == 0)
        return;
    if (m_list.CheckedCount() == 0) {
        MsgBox(QStringLiteral("No elements was checked. Nothing to upload."), MB_ICONINFORMATION);
        return;
    }
    m_stateCode = stateCode;
    m_publishOn = publishOn;
    // A stop asked for after the last run's last request is not this run's.
    m_stopRequest = false;
    m_view.SelectRow(-1);
    m_running = true;
    m_view.UpdateControls();

    const int total = m_list.CheckedCount();
    int current = 0;
    int position = 0;
    for (;;) {
        const int index = m_list.FindCheckedItem(position);
        position = index;
        if (index == 0) {
            GroupFingerprints().save();
            m_view.ShowProgress(QStringLiteral("All done..."));
            if (m_list.CheckedCount() == 0)
                MsgBox(QStringLiteral("All done ^_^v"), MB_ICONINFORMATION);
            break;
        }
        m_view.ShowRunPosition(RunPositionText(++current, total));
        const RowOutcome outcome = ProcessRow(index);
        if (outcome == RowStop)
            break;
        if (outcome == RowKept) {
            position = index + 1;
            continue;
        }
        m_list.RemoveListItem(index);
        m_list.SaveListedUploads();
        m_view.UpdateControls();
    }
    // The posts made so far are recorded however the run ended.
    GroupFingerprints().save();
    m_running = false;
    m_view.UpdateControls();
}

void CUploadRun::DropPostedRow(int index)
{
    m_view.SetStatusColor(2);
    m_list.RemoveListItem(index);
    m_list.SaveListedUploads();
}

WrittenPost CUploadRun::WrittenPostOf(const UploadItem& item)
{
    WrittenPost written;
    written.caption = item.Caption;
    written.tags = item.Tags;
    written.clickThroughUrl = item.ClickThroughURL;
    written.recordedName = RecordedFileName(item.OriginalFileName);
    if (!item.IsLink()) {
        // A converted picture is posted upright; one sent as it is keeps the
        // stored size, which is what the service reports for it.
        const bool converted =
            PlanPicture(ReadPictureFileFacts(item.FileName), CurrentPostingRules()).convert;
        written.pictureSize = converted ? ReadPictureFileHead(item.FileName).size
                                        : QImageReader(item.FileName).size();
    }
    written.stateCode = item.UnconfirmedState;
    written.newerThan = item.UnconfirmedAfter;
    written.sentAt = item.UnconfirmedAt;
    return written;
}

CUploadRun::RowOutcome CUploadRun::ProcessRow(int index)
{
    const UploadItem item = m_list.item(index - 1);
    m_view.SelectRow(index - 1);
    m_view.SetStatusColor(0);

    // A write of this row whose reply never came may have made its post.
    QString postId;
    if (item.UnconfirmedState >= 0) {
        show(QStringLiteral("Looking for the post of the last try..."));
        const WrittenPost written = WrittenPostOf(item);
        const int found = FindLostPost(written, &m_callback, postId);
        if (found == LostPostAbort) {
            m_view.SetStatusColor(2);
            return RowStop;
        }
        // Posting it again on our own could make a second post.
        if (found == LostPostUnlisted) {
            const int answer = AskAboutUnlistedPost(written);
            if (answer == UnlistedPostStop) {
                m_view.SetStatusColor(2);
                return RowStop;
            }
            if (answer == UnlistedPostSkip) {
                m_view.SetStatusColor(1);
                return RowKept;
            }
        }
        if (found != LostPostInBase && found != LostPostOnBlog)
            postId.clear();
    }

    // Of the bytes that are posted. Made when the row was queued, as a rule;
    // otherwise (a queue from an earlier session) made beside the write, which
    // waits on the network far longer than this takes.
    PictureFingerprint fingerprint;
    std::future<PictureFingerprint> making;
    if (postId.isEmpty()) {
        m_postedName.clear();
        m_convertedBytes.clear();
        QByteArray content;
        QString source;
        if (item.IsLink()) {
            QByteArray fetched;
            const AddressCheck checked = checkAddress(item, fetched, content);
            if (checked == AddressStop) {
                m_view.SetStatusColor(2);
                return RowStop;
            }
            if (checked == AddressSkip)
                return RowKept;
            // What the address gave is the picture, whatever is posted.
            if (!fetched.isEmpty())
                making = std::async(std::launch::async, FingerprintOfBytes, fetched);
            if (checked == AddressAsItIs) {
                source = item.FileName;
                content = fetched;
            }
        } else {
            content = ReadUploadFile(item.FileName);
            if (content.isEmpty()) {
                m_view.SetStatusColor(2);
                return RowStop;
            }
            if (const auto known = KnownFingerprint(item.FileName))
                fingerprint = *known;
            else
                making = std::async(std::launch::async, FingerprintOfBytes, content);
            const QString shownAs = item.OriginalFileName + QStringLiteral(" (") + item.FileName + u')';
            if (prepareForPosting(shownAs, RecordedFileName(item.OriginalFileName), content) ==
                PrepareFailed) {
                m_view.SetStatusColor(2);
                return RowStop;
            }
        }
        // Kept on disk before the request goes, so that even a run killed
        // while it waits for the reply looks for the post before posting again.
        m_list.SetUnconfirmedWrite(index - 1, m_stateCode, HighestPostID(),
                                   QDateTime::currentDateTimeUtc());
        m_list.SaveListedUploads();
        show(QStringLiteral("Uploading picture..."));
        bool unconfirmed = false;
        PhotoPost post;
        post.caption = item.Caption;
        post.tags = item.Tags;
        post.clickThroughUrl = item.ClickThroughURL;
        post.altText = item.AltText;
        post.state = m_stateCode;
        post.publishOn = m_publishOn;
        post.data = std::move(content);
        post.fileName = m_postedName.isEmpty() ? RecordedFileName(item.OriginalFileName) : m_postedName;
        post.source = source;
        const bool posted = CurrentAccount().WritePhotoPost(CurrentGroupId(), post, &m_callback,
                                                            postId, &unconfirmed);
        post.data = QByteArray();
        if (making.valid()) {
            fingerprint = making.get();
            if (!item.IsLink())
                RememberFingerprint(item.FileName, fingerprint);
        }
        if (!posted) {
            if (!unconfirmed) {
                m_list.SetUnconfirmedWrite(index - 1, -1, {}, {});
                m_list.SaveListedUploads();
            }
            m_view.SetStatusColor(2);
            return RowStop;
        }
    }
    if (!FindLink(postId)) {
        // A post that is not published now gets a new id when it is: the
        // mark tells the links window to look for it under that one.
        AddLink(postId, RecordedFileName(item.OriginalFileName),
                tsGetFullUserName(SET_AttoFormat), m_stateCode != StatePublishNow);
        // The queue row that made this post goes only once the post's record
        // is on the disk: between the two, a power cut would leave a post that
        // neither the queue nor the base knows. Without the record the row
        // stays, marked, and the next run finds the post instead of posting again.
        if (!SaveLinksBase(LinksSave::OnDiskNow)) {
            m_view.SetStatusColor(2);
            return RowStop;
        }
    }
    // A post found after a lost reply was made from the row's file as well.
    if (fingerprint.isEmpty() && !item.IsLink())
        fingerprint = CachedFingerprint(item.FileName);
    RecordPostFingerprint(postId, fingerprint, false);
    if (!SET_ResolvePosts)
        return RowPosted;

    show(QStringLiteral("Resolving post ") + postId + QStringLiteral("..."));
    PostLinks links;
    for (;;) {
        const int outcome =
            CurrentAccount().ReadPostLinks(CurrentGroupId(), postId, &m_callback, links);
        if (outcome == LookupAbort) {
            DropPostedRow(index);
            return RowStop;
        }
        if (outcome == LookupIgnore)
            return RowPosted;
        if (outcome != LookupRetry)
            break;
        m_view.SetStatusColor(1);
    }
    m_view.SetStatusColor(0);
    QString refused;
    if (!ResolveLink(postId, links, &refused) && !refused.isEmpty()) {
        // The post is made and recorded; only its addresses are not taken.
        MsgBox(refused, MB_ICONEXCLAMATION);
        SaveLinksBase();
        return RowPosted;
    }
    SaveLinksBase();

    if (SET_DownloadThumbnails) {
        show(QStringLiteral("Downloading thumbnail for post ") + postId + QStringLiteral("..."));
        const int thumbnail = DownloadThumbnail(GetThumbnailURL(postId), GetThumbnailFileName(postId));
        if (thumbnail == ThumbnailAbort) {
            DropPostedRow(index);
            return RowStop;
        }
        // A post made from an address that was not fetched had no bytes
        // here: its thumbnail gives it looks at least.
        if (thumbnail == ThumbnailSaved && item.IsLink() && fingerprint.isEmpty())
            RecordPostFingerprint(postId, LooksOfFile(GetThumbnailFileName(postId)), false);
    }
    m_view.SetStatusColor(0);
    if (!item.IsLink() && SET_CopyUploadedFileToBase) {
        // The base keeps a picture of the type its name says: what was posted.
        if (!m_convertedBytes.isEmpty())
            SaveConvertedPictureToBase(item.FileName, m_convertedBytes, GetPictureFileName(postId));
        else
            CopyLocalImageToBase(item.FileName, GetPictureFileName(postId));
    }
    m_convertedBytes.clear();
    return RowPosted;
}

CUploadRun::Prepared CUploadRun::prepareForPosting(const QString& shownAs, const QString& name,
                                                   QByteArray& content)
{
    const PostingRules rules = CurrentPostingRules();
    // Most pictures go as they are, known by their metadata alone.
    const PicturePlan plan = PlanPicture(ReadPictureFacts(content), rules);
    if (!plan.convert && !plan.rewrite)
        return PreparedAsItIs;
    // A photograph takes a good part of a second to convert: the window
    // stays alive meanwhile.
    auto job = std::async(std::launch::async, PreparePictureForPosting, content, rules);
    while (job.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
        QCoreApplication::processEvents();
    const PreparedPicture prepared = job.get();
    if (!prepared.error.isEmpty()) {
        MsgBox(joinMessage({shownAs, QStringLiteral("Can't prepare the picture for posting."),
                            prepared.error}),
               MB_ICONCRITICAL);
        return PrepareFailed;
    }
    m_postedName = PostedFileName(name, prepared);
    if (prepared.converted)
        m_convertedBytes = prepared.bytes;
    content = prepared.bytes;
    return PreparedChanged;
}

namespace {

// The name a picture from an address is posted under: the address's last
// path segment, given the extension of what the address gave when it has no
// picture's ("photo.php?id=7" that gave a JPEG: "photo.jpeg").
QString AddressFileName(const QString& address, const QByteArray& fetched)
{
    QString name = QUrl(address).fileName();
    const QString extension = PictureTypeName(SniffPictureType(fetched.left(64))).toLower();
    if (name.isEmpty())
        name = QStringLiteral("picture");
    const qsizetype dot = name.lastIndexOf(u'.');
    if (!extension.isEmpty() && (dot <= 0 || !IsPictureExtension(name.mid(dot + 1))))
        name = (dot > 0 ? name.left(dot) : name) + u'.' + extension;
    return name;
}

} // namespace

CUploadRun::AddressCheck CUploadRun::checkAddress(const UploadItem& item, QByteArray& fetched,
                                                  QByteArray& content)
{
    // The service would post what it finds there as it is: the type it may
    // refuse, the place a photograph was taken.
    if (!CurrentPostingRules().changePictures())
        return AddressAsItIs;
    show(QStringLiteral("Fetching the picture to check it..."));
    const int got =
        fetch(item.FileName, QStringLiteral("Can't fetch the picture to check it before posting."),
              fetched);
    if (got == FetchAbort)
        return AddressStop;
    if (got == FetchSkipped) {
        fetched.clear();
        return AddressSkip;
    }
    QByteArray bytes = fetched;
    switch (prepareForPosting(item.FileName, AddressFileName(item.FileName, fetched), bytes)) {
    case PrepareFailed:
        return AddressStop;
    case PreparedAsItIs:
        return AddressAsItIs;
    case PreparedChanged:
        break;
    }
    content = bytes;
    return AddressPrepared;
}

int CUploadRun::fetch(const QString& url, const QString& failure, QByteArray& body)
{
    // As a browser would; more is a loop.
    constexpr int kMaxRedirects = 5;
    HTTPRequest request;
    ProxySettings proxy;
    proxy.Load();
    request.SetProxy(proxy);
    request.SetReplyLimit(kPictureReplyLimit);
    for (;;) {
        QString address = url;
        QString problem;
        for (int redirects = 0; problem.isEmpty(); ++redirects) {
            QString host, requestPath;
            int port = 0;
            bool secure = false;
            if (!HTTPRequest::ParseURL(address, host, port, requestPath, &secure)) {
                problem = QStringLiteral("The address is not one Ruvia can download from.");
                break;
            }
            request.Reset();
            request.Send(host, port, QStringLiteral("GET"), requestPath,
                         QString::fromUtf16(kServiceProtocol), {}, {}, SET_Timeout,
                         HTTPRequest::GetAgentString(), &m_callback, secure);
            if (request.GetErrorKind() == ErrorCancelled)
                return FetchAbort;
            const int status = request.GetStatusCode();
            const QString location = request.GetResponseHeader(QStringLiteral("Location"));
            const bool redirected = request.GetErrorCode() == 0 && !location.isEmpty() &&
                                    (status == 301 || status == 302 || status == 303 ||
                                     status == 307 || status == 308);
            if (!redirected) {
                if (!request.HasFailed()) {
                    body = request.GetResponseBody();
                    return Fetched;
                }
                problem = request.GetRequestErrorText();
            } else if (redirects == kMaxRedirects) {
                problem = QStringLiteral("The address sends on to another more than %1 times.")
                              .arg(kMaxRedirects);
            } else {
                address = QUrl(address).resolved(QUrl(location)).toString(QUrl::FullyEncoded);
            }
        }
        m_view.SetStatusColor(1);
        const int answer = ErrorReporter::AskAbortRetryIgnore(joinMessage({url, failure, problem}));
        if (answer == IDABORT)
            return FetchAbort;
        if (answer != IDRETRY)
            return FetchSkipped;
    }
}

int CUploadRun::DownloadThumbnail(const QString& url, const QString& path)
{
    QString host, requestPath;
    int port = 0;
    if (path.isEmpty() || !HTTPRequest::ParseURL(url, host, port, requestPath)) {
        // The post was read back without a usable thumbnail address.
        tsLogWarning(QStringLiteral("frmUploader::DownloadThumbnail() ==> no thumbnail at \"%1\"")
                         .arg(url));
        return ThumbnailSkipped;
    }
    QByteArray body;
    const int got = fetch(url, QStringLiteral("Can't download thumbnail."), body);
    if (got != Fetched)
        return got == FetchAbort ? ThumbnailAbort : ThumbnailSkipped;
    for (;;) {
        QString error;
        if (FileObject::writeBytes(path, body, &error))
            return ThumbnailSaved;
        const int answer = ErrorReporter::ShowObjectError(
            error, MB_RETRYCANCEL | MB_ICONCRITICAL,
            joinMessage({path, QStringLiteral("Can't save downloaded thumbnail.")}));
        if (answer != IDRETRY)
            return ThumbnailSkipped;
    }
}

} // namespace ruvia
