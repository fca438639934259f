#pragma once
// The upload run: posts the checked rows of the queue one after another,
// records each new post in the link base, reads it back, fetches its
// thumbnail and copies the local picture into the base, then takes the row
// off the queue. It runs on the window's thread; the window sees it through
// IUploadRunView and asks it to stop with RequestStop.
#include "support/transferprogress.h"
#include "upload/lostpost.h"

#include <QByteArray>
#include <QString>

namespace ruvia {

class CStatistics;
class UploadList;
struct UploadItem;

class IUploadRunView {
public:
    virtual ~IUploadRunView() = default;
    virtual void ShowProgress(const QString& text) = 0;
    // "Picture 3 of 12"
    virtual void ShowRunPosition(const QString& text) = 0;
    // 0 green, 1 yellow with the count of problems one higher, 2 red.
    virtual void SetStatusColor(int state) = 0;
    // Selects only that row (0-based) and scrolls it into view; -1 selects none.
    virtual void SelectRow(int row) = 0;
    // The run started or ended, or a row went.
    virtual void UpdateControls() = 0;
};

class CUploadRun {
public:
    // statistics counts the run's traffic; may be null.
    CUploadRun(UploadList& list, IUploadRunView& view, CStatistics* statistics);

    // Posts the checked rows with the state code and publish date of the
    // post property fields; returns when the run is over.
    void Start(int stateCode, const QString& publishOn);
    bool IsRunning() const { return m_running; }
    // Abandons the request in progress, or the next one to start.
    void RequestStop() { m_stopRequest = true; }
    bool StopRequested() const { return m_stopRequest; }

    enum ThumbnailResult { ThumbnailSaved = 0, ThumbnailAbort = 1, ThumbnailSkipped = 2 };
    int DownloadThumbnail(const QString& url, const QString& path);

    // The name a row is recorded under in the link base: a link item's text
    // without its leading "/", its query and its fragment.
    static QString RecordedFileName(const QString& firstColumn);
    static QString RunPositionText(int current, int total);
    // What a row's write asks for, to find its post when the reply was lost.
    static WrittenPost WrittenPostOf(const UploadItem& item);

private:
    enum RowOutcome { RowPosted, RowKept, RowStop };
    // RowPosted: the row is done and goes; RowKept: it stays and the run
    // goes on past it; RowStop: the run is to end.
    RowOutcome ProcessRow(int index);
    // A row whose post exists goes, and the list is saved at once, so no
    // later run posts it again.
    void DropPostedRow(int index);
    void show(const QString& text);
    enum Prepared { PreparedAsItIs, PreparedChanged, PrepareFailed };
    // Turns content into the bytes to post under the posting settings; the
    // failure is said to the user, naming shownAs. name is the file name a
    // changed picture is posted under, before its type changes.
    Prepared prepareForPosting(const QString& shownAs, const QString& name, QByteArray& content);
    enum AddressCheck { AddressAsItIs, AddressPrepared, AddressSkip, AddressStop };
    // While the posting settings can change a picture, fetches an address
    // and prepares what it gave as a file's bytes: AddressPrepared with
    // content set to post as data; AddressAsItIs with fetched set (empty when
    // nothing was fetched) to post by address.
    AddressCheck checkAddress(const UploadItem& item, QByteArray& fetched, QByteArray& content);
    enum FetchResult { Fetched = 0, FetchAbort = 1, FetchSkipped = 2 };
    // GETs url, following its redirects, with the run's proxy, limit and
    // callback; a failure asks Abort/Retry/Ignore with url and failure.
    int fetch(const QString& url, const QString& failure, QByteArray& body);

    UploadList& m_list;
    IUploadRunView& m_view;
    bool m_running = false;
    bool m_stopRequest = false;
    TransferProgress m_callback;
    int m_stateCode = 0;
    QString m_publishOn;
    // The name a converted picture is sent under ("IMG_1.jpg"); "" otherwise.
    QString m_postedName;
    // What was posted for a converted picture, for the base's copy.
    QByteArray m_convertedBytes;
};

} // namespace ruvia
