/*
 * Holds the process-wide settings with their start-up values, plus one table that ties each
 * setting to its section, key, kind, default and variable. Reset, load and save all walk that
 * table in its order. Load asks SettingsStore for every key in one call and copies the answers
 * back by position; save writes the current value of every key. The group's own settings file sits
 * in the open group's data folder.
 */
#include "core/settings.h"

#include "core/group.h"
#include "platform/paths.h"

namespace ruvia {

// These initial values repeat the table's defaults. Change both together, because start-up uses
// these values and ResetSettingsToDefaults uses the table.
qint32 SET_Timeout = 180000;
qint32 SET_MaxGroupSelection = 20;
qint32 SET_HourglassThreshold = 10;
bool SET_GroupVisibleSlots = true;
bool SET_ResolvePosts = true;
bool SET_DownloadThumbnails = true;
bool SET_CopyUploadedFileToBase = true;
bool SET_AttoFormat = true;
bool SET_AskBeforeApplyDescription = false;
bool SET_HideTroublesomeStates = true;
bool SET_HidePreview = false;
bool SET_PaintMode = false;
bool SET_PostPicturesAsJpeg = true;
bool SET_RemovePictureLocation = true;
bool SET_RemovePictureMetadata = false;

// Built once, on the first call. The row order, not the order of the declarations above, is the
// order in which values are read and written, and LoadSettings matches answers to rows by it.
const QList<SettingKey>& GlobalSettingKeys()
{
    static const QString pictures = QStringLiteral("Pictures List");
    static const QString uploading = QStringLiteral("Uploading");
    static const QString security = QStringLiteral("Security");
    static const QList<SettingKey> keys = {
        {"SET_Timeout", QString(), QStringLiteral("Timeout"), KindNumber, 180000, &SET_Timeout, nullptr},
        {"SET_MaxGroupSelection", pictures, QStringLiteral("Max Group Selection"), KindNumber, 20,
         &SET_MaxGroupSelection, nullptr},
        {"SET_HourglassThreshold", pictures, QStringLiteral("Hourglass Threshold"), KindNumber, 10,
         &SET_HourglassThreshold, nullptr},
        {"SET_GroupVisibleSlots", pictures, QStringLiteral("Group Visible Slots"), KindBoolean, true,
         nullptr, &SET_GroupVisibleSlots},
        {"SET_ResolvePosts", uploading, QStringLiteral("Resolve Posts"), KindBoolean, true, nullptr,
         &SET_ResolvePosts},
        {"SET_DownloadThumbnails", uploading, QStringLiteral("Download Thumbnails"), KindBoolean,
         true, nullptr, &SET_DownloadThumbnails},
        {"SET_CopyUploadedFileToBase", uploading, QStringLiteral("Copy Uploaded File To Base"),
         KindBoolean, true, nullptr, &SET_CopyUploadedFileToBase},
        {"SET_AttoFormat", uploading, QStringLiteral("Atto Format"), KindBoolean, true, nullptr,
         &SET_AttoFormat},
        {"SET_AskBeforeApplyDescription", uploading,
         QStringLiteral("Ask Before Apply RuviaDescription File"), KindBoolean, false, nullptr,
         &SET_AskBeforeApplyDescription},
        {"SET_HideTroublesomeStates", uploading, QStringLiteral("Hide Troublesome States"),
         KindBoolean, true, nullptr, &SET_HideTroublesomeStates},
        {"SET_PostPicturesAsJpeg", uploading, QStringLiteral("Post Pictures As JPEG"), KindBoolean,
         true, nullptr, &SET_PostPicturesAsJpeg},
        {"SET_RemovePictureLocation", uploading, QStringLiteral("Remove Picture Location"),
         KindBoolean, true, nullptr, &SET_RemovePictureLocation},
        {"SET_RemovePictureMetadata", uploading, QStringLiteral("Remove Picture Metadata"),
         KindBoolean, false, nullptr, &SET_RemovePictureMetadata},
        {"SET_HidePreview", security, QStringLiteral("Hide Preview"), KindBoolean, false, nullptr,
         &SET_HidePreview},
        {"SET_PaintMode", security, QStringLiteral("Paint Mode"), KindBoolean, false, nullptr,
         &SET_PaintMode},
    };
    return keys;
}

void ResetSettingsToDefaults()
{
    for (const SettingKey& k : GlobalSettingKeys()) {
        // Each row must set exactly one of number and flag. When number is null, flag is
        // dereferenced.
        if (k.number)
            *k.number = k.defaultValue.toInt();
        else
            *k.flag = k.defaultValue.toBool();
    }
}

void LoadSettings()
{
    QList<SettingsStore::Entry> entries;
    for (const SettingKey& k : GlobalSettingKeys())
        entries.append({k.section, k.key, k.kind, k.defaultValue});
    // Answer i is taken to belong to row i, because the entries were built in table order.
    const QList<QVariant> values = SettingsStore::ReadValues(entries);
    // Walks the answers rather than the table, so a shorter answer leaves the remaining variables
    // as they were.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const SettingKey& k = GlobalSettingKeys().at(i);
        const QVariant& v = values.at(i);
        if (k.number)
            *k.number = v.toInt();
        else
            *k.flag = v.toBool();
    }
}

bool SaveSettings()
{
    QList<SettingsStore::Entry> entries;
    for (const SettingKey& k : GlobalSettingKeys())
        entries.append({k.section, k.key, k.kind,
                        k.number ? QVariant(*k.number) : QVariant(*k.flag)});
    return SettingsStore::WriteValues(entries);
}

QString GetGroupSettingsFile()
{
    // Built from SET_DataPath, so it names the group's file only while a group is open.
    return tsBuildFileName(SET_DataPath, QStringLiteral("Settings.INI"));
}

} // namespace ruvia
