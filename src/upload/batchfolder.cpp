/*
 * Manages the folder of batch mode: which folder is current, the picture files in it, and handing
 * the selected ones to the upload queue. Load restores the folder history and returns the last
 * folder used, and SetCurrentPath then lists its pictures into m_files. CreateItems pastes the
 * selected files into the queue and records the folder in the history. Unload writes the current
 * folder and the history back to disk.
 */
#include "upload/batchfolder.h"

#include "core/group.h"
#include "core/settings.h"
#include "picture/picturedecode.h"
#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textrules.h"
#include "platform/textutil.h"
#include "platform/waitcursor.h"
#include "upload/duplicatecheck.h"
#include "upload/uploadqueue.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace ruvia {

namespace {
const QString kRecentSection = QStringLiteral("Recent Directories");
const QString kLastFolderKey = QStringLiteral("Last Batch Directory");
const QString kHistoryFile = QStringLiteral("Batch Path History.DAT");

} // namespace

// A name without an extension never counts as a picture.
bool IsPictureFileName(const QString& name)
{
    const QString extension = tsGetFileExtension(name);
    return !extension.isEmpty() && IsPictureExtension(extension);
}

// On failure the list is left empty, because it is cleared before the folder is read.
bool ListPictureFiles(const QString& folder, QStringList& names, QString* error)
{
    names.clear();
    QStringList all;
    if (!tsListFolderFiles(folder, all, error))
        return false;
    names.reserve(all.size());
    for (const QString& name : all)
        if (IsPictureFileName(name))
            names.append(name);
    // The stable sort keeps this order among names that differ only in case.
    std::sort(names.begin(), names.end());
    SortStringList(names);
    return true;
}

QString BatchCaption(int count)
{
    const QString title = MakeWindowTitle();
    QString caption = QStringLiteral("Batch mode :: ") + QString::number(count);
    if (!title.isEmpty())
        caption += QStringLiteral(" :: ") + title;
    return caption;
}

// Returns the folder without setting m_path. When no folder was saved it falls back to the
// documents folder, and to the home folder when that does not exist.
QString CBatchFolder::Load()
{
    m_history.InitFileName(SET_DataPath, kHistoryFile);
    m_history.LoadHistory();
    QString folder = tsTrimEx(tsReadStringFromINI(kRecentSection, kLastFolderKey, {}, GetGroupSettingsFile()));
    if (folder.isEmpty()) {
        folder = tsGetSpecialFolder(CSIDL_PERSONAL);
        // Unlike Windows, a desktop here need not have a documents folder.
        if (!tsIsDirectoryExist(folder))
            folder = QDir::homePath();
    }
    return folder;
}

void CBatchFolder::Unload()
{
    tsWriteStringToINI(kRecentSection, kLastFolderKey, m_path, GetGroupSettingsFile());
    m_history.SaveHistory();
}

// A blank path changes nothing and returns false. Otherwise the path becomes current and the file
// list is emptied, even when the folder is missing or cannot be listed; true only means the path
// was taken.
bool CBatchFolder::SetCurrentPath(const QString& path)
{
    const QString folder = tsTrimEx2(path);
    if (folder.isEmpty())
        return false;
    m_files.clear();
    m_path = folder;
    if (!tsIsDirectoryExist(folder)) {
        MsgBox(joinMessage({folder, QStringLiteral("Directory was not found.")}), MB_ICONCRITICAL);
        return true;
    }
    QString error;
    if (!ListPictureFiles(folder, m_files, &error))
        ErrorReporter::ShowObjectError(error, MB_ICONCRITICAL,
                                       joinMessage({folder, QStringLiteral("Cat't get picture files list.")}));
    return true;
}

// Only indices present in both the selection and m_files count. Each file handed to the queue is
// deselected, so running this again does not paste it twice.
int CBatchFolder::CreateItems(ListSelection& list, IUploadQueue& queue)
{
    int handed = 0;
    {
        WaitCursor wait;
        const int n = std::min(list.count(), int(m_files.size()));
        QStringList chosen;
        for (int i = 0; i < n; ++i)
            if (list.isSelected(i))
                chosen.append(tsBuildFileName(m_path, m_files.at(i)));
        // Pictures posted or queued before are asked about once, for all.
        QueueBatchScope batch(chosen);
        for (int i = 0; i < n; ++i) {
            if (!list.isSelected(i))
                continue;
            queue.PasteToList(tsBuildFileName(m_path, m_files.at(i)), false, false);
            list.selectRange(i, i, false);
            ++handed;
        }
        // The folder enters the history and the queue is saved even when nothing was selected.
        m_history.Add(m_path);
        queue.SaveListedUploads();
    }
    MsgBox(QStringLiteral("All done ^_^v"), MB_ICONINFORMATION);
    return handed;
}

} // namespace ruvia
