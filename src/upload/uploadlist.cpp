/*
 * The open group's upload queue as a Qt table model. Rows live in m_items with a running byte
 * total that ListAddItem and RemoveListItem keep in step, and they persist in Uploads.XML through
 * LoadListedUploads and SaveListedUploads. A local file is added by PasteToList (or
 * PasteClipboardPicture for a clipboard picture): the duplicate check runs first, then the file is
 * copied into the uploads folder, then AddWithBoxes records the box texts in the histories and
 * appends the row. Picture facts for the Posted as column are read lazily into m_facts and dropped
 * when a row is removed. The model overrides use 0-based rows; RemoveListItem and FindCheckedItem
 * take 1-based indexes.
 */
#include "upload/uploadlist.h"

#include "base/linkbase.h"
#include "core/group.h"
#include "picture/picturedecode.h"
#include "picture/postedpicture.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/shell.h"
#include "platform/textrules.h"
#include "platform/textutil.h"
#include "platform/waitcursor.h"
#include "platform/xmldocument.h"
#include "upload/duplicatecheck.h"
#include "upload/uploadfiles.h"

#include <QFile>
#include <QImage>

#include <limits>

namespace ruvia {

namespace {
const QString kUploadsFileName = QStringLiteral("Uploads.XML");
// The name an early version wrote; moved to kUploadsFileName on load.
const QString kMisspelledFileName = QStringLiteral("Uplods.XML");
// A stored FileName of the form "*\name" stands for name inside SET_UploadsPath: SaveListedUploads
// writes this form and LoadListedUploads expands it back to a full path.
const QString kInFolderPrefix = QStringLiteral("*\\");

// Sizes are held in qint32: a negative size becomes 0 and anything larger is capped, so a 3 GiB
// file (3221225472 bytes) is kept as 2147483647.
qint32 clampSize(qint64 size)
{
    return qint32(qBound(qint64(0), size, qint64(std::numeric_limits<qint32>::max())));
}

// A link row's display name: "/" followed by what tsGetFileName takes from the URL.
QString linkDisplayName(const QString& url) { return u'/' + tsGetFileName(url); }
} // namespace

QString FitAltText(const QString& text)
{
    if (text.size() <= kAltTextLimit)
        return text;
    // text.at(cut) is always in range here because text is longer than the limit. If unit 4095 is
    // a high surrogate, or a CR followed by an LF at 4096, the cut moves back to 4095.
    qsizetype cut = kAltTextLimit;
    // Neither half of a pair is kept alone: a lone CR would read back as a
    // line break of its own.
    if (text.at(cut - 1).isHighSurrogate() || (text.at(cut - 1) == u'\r' && text.at(cut) == u'\n'))
        --cut;
    return text.left(cut);
}

bool UploadItem::IsLink() const { return MyPathIsURL(FileName); }

QStringList UploadList::ColumnTitles()
{
    return {QStringLiteral("File name"), QStringLiteral("Size"), QStringLiteral("Posted as"),
            QStringLiteral("Caption"),
            QStringLiteral("Tags"), QStringLiteral("Click-throught URL"),
            QStringLiteral("Full file name")};
}

// Seven widths, one per column in Column order.
QList<int> UploadList::DefaultColumnWidthsTwips() { return {2820, 1080, 2600, 3000, 2000, 3000, 9000}; }

QString UploadList::UploadsFile() { return tsBuildFileName(SET_DataPath, kUploadsFileName); }

UploadList::UploadList(QObject* parent) : QAbstractTableModel(parent) {}

int UploadList::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows or columns.
    return parent.isValid() ? 0 : count();
}

int UploadList::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString UploadList::displayText(const UploadItem& item, int column) const
{
    switch (column) {
    case ColFileName:
        return item.OriginalFileName;
    case ColSize:
        return item.SizeText;
    case ColPicture:
        return PictureNote(item);
    case ColCaption: {
        // One line per row: the breaks show as blanks.
        QString caption = item.Caption;
        // Only CR LF pairs are replaced; captions read from the list file are normalized to CR LF
        // first.
        caption.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        return caption;
    }
    case ColTags:
        return item.Tags;
    case ColClickThroughURL:
        return item.ClickThroughURL;
    case ColFullFileName:
        return item.FileName;
    default:
        return {};
    }
}

QVariant UploadList::data(const QModelIndex& index, int role) const
{
    // A row past the end gives no data; an unknown column falls to displayText's empty default.
    if (!index.isValid() || index.row() >= count())
        return {};
    const UploadItem& it = m_items.at(index.row());
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return displayText(it, index.column());
    if (role == Qt::CheckStateRole && index.column() == ColFileName)
        return it.Selected ? Qt::Checked : Qt::Unchecked;
    // The raw byte count, unlike the formatted SizeText shown for the same cell.
    if (role == SizeBytesRole && index.column() == ColSize)
        return it.SizeBytes;
    if (role == Qt::TextAlignmentRole && index.column() == ColSize)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant UploadList::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return ColumnTitles().value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags UploadList::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColFileName)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool UploadList::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the check box of the file-name column can be edited.
    if (!index.isValid() || index.column() != ColFileName || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked unchecks the row; SetChecked emits the change.
    SetChecked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

int UploadList::CheckedCount() const
{
    int n = 0;
    for (const UploadItem& it : m_items)
        n += it.Selected ? 1 : 0;
    return n;
}

QString UploadList::InfoText() const
{
    // For example "3 / 5 [total]" with 3 of 5 rows checked, the total being every row's size,
    // checked or not.
    return QStringLiteral("%1 / %2 [%3]")
        .arg(CheckedCount())
        .arg(count())
        .arg(tsFormatByteSizeEx(double(m_totalBytes)));
}

void UploadList::SetChecked(int row, bool checked)
{
    // An unchanged state emits no dataChanged.
    if (row < 0 || row >= count() || m_items[row].Selected == checked)
        return;
    m_items[row].Selected = checked;
    const QModelIndex i = index(row, ColFileName);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

void UploadList::SetUnconfirmedWrite(int row, int stateCode, const QString& newerThan,
                                     const QDateTime& sentAt)
{
    if (row < 0 || row >= count())
        return;
    // Any negative stateCode clears all three fields together, so the list file gets either a
    // whole mark or none.
    const bool marked = stateCode >= 0;
    m_items[row].UnconfirmedState = marked ? stateCode : -1;
    m_items[row].UnconfirmedAfter = marked ? newerThan : QString();
    m_items[row].UnconfirmedAt = marked ? sentAt.toUTC() : QDateTime();
}

void UploadList::SetAllChecked(bool checked)
{
    for (int row = 0; row < count(); ++row)
        SetChecked(row, checked);
}

void UploadList::ListAddItem(const UploadItem& item)
{
    // One row appended after the last; m_totalBytes grows inside the insert so the view sees the
    // new total with the row.
    beginInsertRows({}, count(), count());
    m_items.append(item);
    m_totalBytes += item.SizeBytes;
    endInsertRows();
}

void UploadList::RemoveListItem(int index)
{
    // 1-based: 0, negatives and indexes past count() are ignored.
    if (index < 1 || index > count())
        return;
    const int row = index - 1;
    // Copied, since the row is gone before the method ends.
    const UploadItem it = m_items.at(row);
    m_totalBytes -= it.SizeBytes;
    // Link rows have no local copy to delete. The cached facts go too, so a later row with the
    // same path is read again.
    if (!it.IsLink())
        DeleteFileInLocalFolder(it.FileName);
    m_facts.remove(it.FileName);
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

int UploadList::FindCheckedItem(int position) const
{
    // A position below 1 starts at row 1; the result is 1-based, with 0 meaning none is checked.
    for (int index = qMax(position, 1); index <= count(); ++index)
        if (m_items.at(index - 1).Selected)
            return index;
    return 0;
}

void UploadList::LoadListedUploads()
{
    WaitCursor wait;
    // The reset comes before any early return, so a missing or unreadable file leaves the view
    // empty.
    beginResetModel();
    m_items.clear();
    m_totalBytes = 0;
    endResetModel();

    const QString path = UploadsFile();
    // QFile::rename does nothing when the old name is absent, and it keeps both files when
    // Uploads.XML already exists.
    QFile::rename(tsBuildFileName(SET_DataPath, kMisspelledFileName), path);
    if (!tsIsFileExist(path))
        return;
    xhXMLDocument doc;
    if (!doc.Load(path, xhXMLDocument::kExactTextParse)) {
        MsgBox(joinMessage({path, QStringLiteral("Can't load uploads list."), doc.LastError()}),
               MB_ICONCRITICAL);
        return;
    }
    for (const pugi::xpath_node& node : doc.SelectNodes(QStringLiteral("/Uploads/UploadItem"))) {
        const pugi::xml_node e = node.node();
        // An absent child element reads as an empty string.
        auto child = [&](const char* name) { return fromU8(e.child(name).text().get()); };
        UploadItem it;
        it.FileName = child("FileName");
        // Only a bare name after "*\" is expanded; anything holding a further backslash is kept as
        // written.
        if (it.FileName.startsWith(kInFolderPrefix) && !it.FileName.mid(2).contains(u'\\'))
            it.FileName = tsBuildFileName(SET_UploadsPath, it.FileName.mid(2));
        it.OriginalFileName = child("OriginalFileName");
        // An absent or unreadable Selected attribute counts as checked.
        it.Selected = TextToBool(fromU8(e.attribute("Selected").value()), true);
        const pugi::xml_attribute state = e.attribute("UnconfirmedState");
        const QString after = fromU8(e.attribute("UnconfirmedAfter").value());
        const QDateTime at = QDateTime::fromString(fromU8(e.attribute("UnconfirmedAt").value()),
                                                   Qt::ISODate);
        // The mark is taken only when the state, the post ID and the time are all valid; otherwise
        // the row keeps -1 and no mark.
        if (state && state.as_int(-1) >= 0 && IsFileSafePostID(after) && at.isValid()) {
            it.UnconfirmedState = state.as_int(-1);
            it.UnconfirmedAfter = after;
            it.UnconfirmedAt = at.toUTC();
        }
        if (it.IsLink()) {
            if (it.OriginalFileName.isEmpty())
                it.OriginalFileName = linkDisplayName(it.FileName);
            it.SizeText = QStringLiteral("--");
        } else {
            if (it.OriginalFileName.isEmpty())
                it.OriginalFileName = tsGetFileName(it.FileName);
            // A missing copy shows "FNF" with size 0, and PictureNote skips such rows.
            if (tsIsFileExist(it.FileName)) {
                it.SizeBytes = clampSize(tsGetFileSize(it.FileName));
                it.SizeText = tsFormatByteSizeEx(double(it.SizeBytes));
            } else {
                it.SizeText = QStringLiteral("FNF");
            }
        }
        it.Caption = NormalizeLineBreaks(child("Caption"));
        it.Tags = NormalizeLineBreaks(child("Tags"));
        it.ClickThroughURL = NormalizeLineBreaks(child("ClickThroughURL"));
        // A stored description longer than the limit is cut on load as well.
        it.AltText = FitAltText(NormalizeLineBreaks(child("AltText")));
        // ListAddItem adds the size to the total and signals one inserted row per item.
        ListAddItem(it);
    }
}

bool UploadList::SaveListedUploads() const
{
    xhXMLDocument doc;
    doc.New(QStringLiteral("utf-8"));
    pugi::xml_node root = xhXMLDocument::AppendElement(doc.DocumentNode(), QStringLiteral("Uploads"));
    xhXMLDocument::AppendAttribute(root, QStringLiteral("Group"), SET_GroupName);
    for (const UploadItem& it : m_items) {
        pugi::xml_node e = xhXMLDocument::AppendElement(root, QStringLiteral("UploadItem"));
        xhXMLDocument::AppendAttribute(e, QStringLiteral("Selected"), BoolToText(it.Selected));
        // The three attributes are written only for a marked row, as LoadListedUploads expects.
        if (it.UnconfirmedState >= 0) {
            xhXMLDocument::AppendAttribute(e, QStringLiteral("UnconfirmedState"),
                                           QString::number(it.UnconfirmedState));
            xhXMLDocument::AppendAttribute(e, QStringLiteral("UnconfirmedAfter"), it.UnconfirmedAfter);
            xhXMLDocument::AppendAttribute(e, QStringLiteral("UnconfirmedAt"),
                                           it.UnconfirmedAt.toUTC().toString(Qt::ISODate));
        }
        auto child = [&](const QString& name, const QString& text) {
            xhXMLDocument::SetText(xhXMLDocument::AppendElement(e, name), text);
        };
        child(QStringLiteral("OriginalFileName"), it.OriginalFileName);
        // A copy inside the uploads folder is stored in the "*\name" form; links and other paths
        // are stored whole.
        const bool inFolder = !it.IsLink() && IsFileInFolder(it.FileName, SET_UploadsPath);
        child(QStringLiteral("FileName"),
              inFolder ? kInFolderPrefix + tsGetFileName(it.FileName) : it.FileName);
        child(QStringLiteral("Caption"), it.Caption);
        child(QStringLiteral("Tags"), it.Tags);
        child(QStringLiteral("ClickThroughURL"), it.ClickThroughURL);
        // Only when there is one, so a queue without descriptions is stored
        // exactly as before.
        if (!it.AltText.isEmpty())
            child(QStringLiteral("AltText"), it.AltText);
    }
    const QString path = UploadsFile();
    // listSaved is emitted only when the write succeeded; a failure is reported and returns false.
    if (doc.Save(path)) {
        Q_EMIT listSaved();
        return true;
    }
    ErrorReporter::ShowObjectError(doc.LastError(), MB_ICONCRITICAL,
                                   joinMessage({path, QStringLiteral("Can't save uploads list.")}));
    return false;
}

bool UploadList::PasteToList(const QString& text, bool treatAsFile, bool saveList, PostBoxes& boxes)
{
    QString source = text;
    // With no text given, the trimmed clipboard text is used; an empty clipboard text falls back
    // to its picture.
    if (source.isEmpty()) {
        source = tsTrimEx(shell().ClipboardText());
        if (source.isEmpty())
            return PasteClipboardPicture(saveList, boxes);
    }
    source = tsTrimEx2(source);

    UploadItem it;
    it.ClickThroughURL = boxes.clickThroughUrl;
    QString caption = boxes.caption;
    // treatAsFile makes even a URL-looking text go down the file path, where a nonexistent path
    // returns false.
    if (!MyPathIsURL(source) || treatAsFile) {
        if (source.isEmpty() || !tsIsFileExist(source))
            return false;
        // The file's head is read now, so a damaged picture is refused before it is queued.
        if (const QString why = RefusalOf(source); !why.isEmpty()) {
            MsgBox(joinMessage({source, QStringLiteral("Can't add this file to the queue."), why}),
                   MB_ICONEXCLAMATION);
            return false;
        }
        // Asked before anything is copied or read, so a skipped picture
        // leaves no trace.
        PictureFingerprint fp;
        if (!AcceptFile(source, fp))
            return false;
        // A description side file may replace caption; its result is not needed here.
        ReadDescriptionFile(source, caption);
        // An empty path means no copy was made, and nothing is added.
        it.FileName = CopyToUploadsFolder(source);
        if (it.FileName.isEmpty())
            return false;
        // The fingerprint is kept under the copy's path, the name the row will carry.
        RememberFingerprint(it.FileName, fp);
        it.OriginalFileName = tsGetFileName(source);
        // The size is taken from the source file, not from the copy.
        it.SizeBytes = clampSize(tsGetFileSize(source));
        it.SizeText = tsFormatByteSizeEx(double(it.SizeBytes));
    } else {
        it.FileName = source;
        it.OriginalFileName = linkDisplayName(source);
        it.SizeText = QStringLiteral("--");
    }
    AddWithBoxes(it, caption, saveList, boxes);
    return true;
}

QString UploadList::PictureNote(const UploadItem& item) const
{
    // What an address holds is known only once it is fetched, when posted.
    if (item.IsLink())
        return CurrentPostingRules().changePictures() ? QStringLiteral("checked when posted") : QString();
    // No facts can be read for a missing copy.
    if (item.SizeText == QStringLiteral("FNF"))
        return {};
    // m_facts is mutable, so this const method fills it on a row's first display.
    auto it = m_facts.constFind(item.FileName);
    if (it == m_facts.constEnd())
        it = m_facts.insert(item.FileName, ReadPictureFileFacts(item.FileName));
    return PlanText(PlanPicture(*it, CurrentPostingRules()));
}

QString UploadList::RefusalOf(const QString& path)
{
    const PictureHead head = ReadPictureFileHead(path);
    return head.ok() ? QString() : head.error;
}

bool UploadList::PasteClipboardPicture(bool saveList, PostBoxes& boxes)
{
    const QImage picture = shell().ClipboardImage();
    if (picture.isNull())
        return false;
    // Taken before the write, so the name tells when the picture was copied.
    const QDateTime now = QDateTime::currentDateTime();
    // The time uses hyphens in place of colons in the name.
    const QString name = QStringLiteral("Clipboard picture ") +
                         now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) + QStringLiteral(".png");
    // The bytes that will be queued, so a picture posted from the clipboard
    // before is known by them as well as by its looks.
    const QByteArray png = PictureAsPng(picture);
    if (png.isEmpty())
        return false;
    PictureFingerprint fp;
    fp.sha256 = Sha256Of(png);
    fp.hasLooks = PerceptualHash(picture, fp.looks, fp.tint);
    // The made-up name serves as both path and file name for the duplicate check; a duplicate the
    // user declines adds nothing and writes no file.
    if (const auto found = FindDuplicate(name, name, fp, QueuedFiles(m_items)); found && !AskAddDuplicate(*found))
        return false;
    UploadItem it;
    it.FileName = SavePngToUploadsFolder(png);
    if (it.FileName.isEmpty())
        return false;
    RememberFingerprint(it.FileName, fp);
    it.OriginalFileName = name;
    // The size is that of the PNG written, not of the picture in memory.
    it.SizeBytes = clampSize(tsGetFileSize(it.FileName));
    it.SizeText = tsFormatByteSizeEx(double(it.SizeBytes));
    it.ClickThroughURL = boxes.clickThroughUrl;
    // A clipboard picture has no description side file, so the caption box is used as it is.
    AddWithBoxes(it, boxes.caption, saveList, boxes);
    return true;
}

void UploadList::AddWithBoxes(UploadItem it, const QString& caption, bool saveList, PostBoxes& boxes)
{
    // The caption that went into history may have come from a description file; the tags history
    // gets boxes.tags before the tags rule can change it.
    captionHistory.Add(caption);
    tagsHistory.Add(boxes.tags);
    urlsHistory.Add(boxes.clickThroughUrl);
    altTextHistory.Add(boxes.altText);
    // boxes.tags is overwritten, so the caller sees the tags made from the caption.
    if (boxes.tagsFromCaption)
        boxes.tags = TagsFromCaption(caption);
    it.Caption = caption;
    it.Tags = boxes.tags;
    // The description is cut to kAltTextLimit before the row keeps it.
    it.AltText = FitAltText(boxes.altText);
    ListAddItem(it);
    if (saveList)
        SaveListedUploads();
}

bool UploadList::AcceptFile(const QString& source, PictureFingerprint& fp) const
{
    // Inside a PasteFilesToList batch, the batch decides for the files it holds, so one question
    // covers them all.
    if (QueueBatchScope* batch = QueueBatchScope::current(); batch && batch->holds(source))
        return batch->accepts(source, m_items, fp);
    // Outside a batch, each file is checked against the queue on its own and may ask on its own.
    fp = CachedFingerprint(source);
    const auto found = FindDuplicate(source, tsGetFileName(source), fp, QueuedFiles(m_items));
    return !found || AskAddDuplicate(*found);
}

int UploadList::PasteFilesToList(const QStringList& files, PostBoxes& boxes)
{
    // One question for all the files that were posted or queued before.
    QueueBatchScope batch(files);
    int added = 0;
    for (const QString& file : files)
        added += PasteToList(file, false, false, boxes) ? 1 : 0;
    SaveListedUploads();
    return added;
}

void UploadList::LoadHistories()
{
    // The four history files live in the group's data folder.
    captionHistory.InitFileName(SET_DataPath, QStringLiteral("History.DAT"));
    tagsHistory.InitFileName(SET_DataPath, QStringLiteral("Tags History.DAT"));
    urlsHistory.InitFileName(SET_DataPath, QStringLiteral("Click-Through URLs History.DAT"));
    altTextHistory.InitFileName(SET_DataPath, QStringLiteral("Alt Text History.DAT"));
    for (CHistory* h : {&captionHistory, &tagsHistory, &urlsHistory, &altTextHistory})
        h->LoadHistory();
}

void UploadList::SaveHistories()
{
    // Each history writes its own file.
    for (CHistory* h : {&captionHistory, &tagsHistory, &urlsHistory, &altTextHistory})
        h->SaveHistory();
}

} // namespace ruvia
