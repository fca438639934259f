/*
 * Finds and opens a group's data folder under the program's per-user data path, and holds a
 * per-group lock so only one instance has that group open. OpenGroupFolders takes the group name
 * from the entry, fills the SET_ globals that the rest of the program reads, takes the lock, and
 * then clears temporary files left by interrupted saves. On failure it empties the path globals it
 * set, so callers see no open group. ForgetGroupValues and ReleaseGroupLock undo this state when
 * the group closes.
 */
#include "core/group.h"

#include "platform/fileio.h"
#include "platform/instancelock.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/settingsstore.h"
#include "platform/textutil.h"

#include <memory>

namespace ruvia {

// State of the open group. OpenGroupFolders sets it, and a failed open or ForgetGroupValues
// empties SET_DataPath again.
QString SET_DataPath;
QString SET_UploadsPath;
QString SET_GroupName;
QString SET_GroupId;
QString SET_EMail;
QString SET_Password;

namespace {
// Made on the first open and reused by later ones. It is reset when the lock can't be taken, and
// by ReleaseGroupLock.
std::unique_ptr<InstanceLock> g_lock;

// Keeps a group name to one folder level: separators become dashes and NULs are dropped, so "a/b"
// gives "a-b". Also "." and ".." become "-" and "--".
QString safeFolderName(const QString& name)
{
    QString out = name;
    out.replace(u'/', u'-');
    out.replace(u'\\', u'-');
    out.remove(QChar(0));
    if (out == u"." || out == u"..")
        out.replace(u'.', u'-');
    return out;
}
} // namespace

QString GetGroupName(const QString& entry)
{
    // Only the text after the last bar is the name: "x|My Group" gives "My Group". With no bar,
    // the whole entry is used, trimmed.
    const qsizetype bar = entry.lastIndexOf(u'|');
    return tsTrimEx(bar < 0 ? entry : entry.mid(bar + 1));
}

QString GetProgramDataPath()
{
    return tsBuildFileName(tsGetSpecialFolder(CSIDL_APPDATA),
                           QStringLiteral("Corvanel Studios/Ruvia"));
}

QString GetGroupDataPath(const QString& entry)
{
    return tsBuildFileName(GetProgramDataPath(), safeFolderName(GetGroupName(entry)));
}

QString GetGroupUploadsPath(const QString& entry)
{
    return tsBuildFileName(GetGroupDataPath(entry), QStringLiteral("Uploads"));
}

bool IsFileInFolder(const QString& filePath, const QString& folder)
{
    // Both sides get a trailing separator, forward slashes and upper case, so case and slash style
    // don't matter. Only the file's own folder matches, not a parent of it.
    const QString a = tsAddBackslash(tsGetFilePath(filePath)).replace(u'\\', u'/').toUpper();
    const QString b = tsAddBackslash(folder).replace(u'\\', u'/').toUpper();
    return a == b;
}

QString GroupLockName(const QString& groupName)
{
    return QStringLiteral("{FC22EBF5-FFA6-403E-933C-95FD50BCD8AD}_") + groupName;
}

bool OpenGroupFolders(const QString& entry)
{
    SET_DataPath = GetGroupDataPath(entry);
    if (GetGroupName(entry).isEmpty() || !tsCreateComplexDirectory(SET_DataPath)) {
        MsgBox(SET_DataPath + QStringLiteral("\r\n\r\nCan't create or open data folder."),
               MB_ICONCRITICAL);
        SET_DataPath.clear();
        return false;
    }
    SET_UploadsPath = GetGroupUploadsPath(entry);
    SET_GroupName = GetGroupName(entry);

    if (!g_lock)
        g_lock = std::make_unique<InstanceLock>(GetProgramDataPath());
    // A non-empty problem() means there is no safe folder for the lock, rather than another
    // instance holding the group. The two cases get different messages.
    if (!g_lock->Acquire(GroupLockName(SET_GroupName))) {
        if (!g_lock->problem().isEmpty()) {
            const QString problem = g_lock->problem().replace(u'\n', QStringLiteral("\r\n"));
            tsLogError(QStringLiteral("OpenGroupFolders() ==> no safe place for the group lock: ")
                       + g_lock->problem().replace(u'\n', QStringLiteral("; ")));
            MsgBox(problem + QStringLiteral("\r\n\r\nCan't open this group: there is no folder for "
                                            "its lock that only you can write in, so another "
                                            "instance could not be kept out. Remove what is in "
                                            "the way, or make the folder yours alone (mode 0700)."),
                   MB_ICONCRITICAL);
        } else {
            MsgBox(QStringLiteral("Can't open this group because it was already opened by another "
                                  "instance. Switch to that instance of program and use it."),
                   MB_ICONEXCLAMATION);
        }
        // Undoes everything set above so no half-open group remains. SET_UploadsPath is cleared
        // here because ForgetGroupValues leaves it.
        g_lock.reset();
        ForgetGroupValues();
        SET_UploadsPath.clear();
        return false;
    }
    // The lock is ours, so no one is saving the group's files: a temporary
    // file of a save is what an interrupted one left behind.
    RemoveInterruptedSaves(SET_DataPath, {QStringLiteral("Links.XML"), QStringLiteral("Links.Folded.XML"),
                                          QStringLiteral("Links.Journal"), QStringLiteral("Links.Renumbering"),
                                          QStringLiteral("Uploads.XML"),
                                          QStringLiteral("Settings.INI"), QStringLiteral("*.DAT"),
                                          QStringLiteral("*.1280.*"), QStringLiteral("*.250.*")});
    SettingsStore::RemoveInterruptedSaves();
    return true;
}

void ForgetGroupValues()
{
    SET_GroupName.clear();
    SET_GroupId.clear();
    SET_DataPath.clear();
}

void ReleaseGroupLock() { g_lock.reset(); }
bool IsGroupLockHeld() { return g_lock && g_lock->isHeld(); }

} // namespace ruvia
