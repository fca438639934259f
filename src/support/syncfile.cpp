/*
 * Packs the link base and its pictures into a zip sync file and reads such a file back entry by
 * entry. WriteSyncFile first folds the open base to disk, gathers Links.XML and the picture files
 * from SyncFileSources, and streams each one through addFile into a libarchive zip writer whose
 * output goes to a QSaveFile. That file is committed only after every entry and the archive close
 * succeed, so a failure leaves nothing at the chosen path. ReadSyncFile requires Links.XML as the
 * first entry, rewrites its addresses through safeAddresses, and hands each entry's bytes to a
 * sink that may stop the read early. The choose functions remember the last folder used for export
 * and for import separately, in the group settings file.
 */
#include "support/syncfile.h"

#include "base/linkbase.h"

#include "core/group.h"
#include "core/settings.h"
#include "platform/filedialogs.h"
#include "platform/inifile.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/waitcursor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <pugixml.hpp>
#include <sstream>

namespace ruvia {

namespace {

// The INI section under which the last export folder and the last import folder are kept, each
// under its own key below.
const QString kSection = QStringLiteral("Recent Directories");
const QString kExportKey = QStringLiteral("Last Export Sync File Directory");
const QString kImportKey = QStringLiteral("Last Import Sync File Directory");
// The name of the base's entry; both the writer and the reader compare against it exactly, case
// included.
const QString kLinksName = QStringLiteral("Links.XML");

// Every function here accepts a null error when the caller does not want the text; this is the one
// place that checks for it.
void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// libarchive may have no message for a failure, so a fixed text keeps the error from coming back
// empty.
QString archiveError(archive* a)
{
    const char* s = archive_error_string(a);
    return s ? QString::fromUtf8(s) : QStringLiteral("archive error");
}

// These deleters let unique_ptr free the archive and the entry on every early return.
struct ArchiveWriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// The write callback given to archive_write_open, where data is the QSaveFile. A short write is
// reported as -1, so libarchive fails the write instead of accepting a partial count.
la_ssize_t writeToSaveFile(archive*, void* data, const void* buffer, size_t length)
{
    auto* file = static_cast<QSaveFile*>(data);
    const qint64 n = file->write(static_cast<const char*>(buffer), qint64(length));
    return n == qint64(length) ? la_ssize_t(n) : -1;
}

// Opens the dialog in the folder last used for this key, and on save proposes a timestamped name.
// Only a chosen path updates the remembered folder, and what is stored is the folder holding the
// file, not the file itself. Cancelling gives an empty string.
QString chooseFile(const QString& key, bool save)
{
    const QString settings = GetGroupSettingsFile();
    FileDialogOptions o;
    o.filter = SyncFileFilter();
    if (save)
        o.fileName = DefaultSyncFileName(QDateTime::currentDateTime());
    o.initialFolder = tsReadStringFromINI(kSection, key, QString(), settings);
    const QString path = save ? fileDialogs().ShowSave(o) : fileDialogs().ShowOpen(o);
    if (path.isEmpty())
        return {};
    tsWriteStringToINI(kSection, key, tsGetFilePath(path), settings);
    return path;
}

// Writes one file as a zip entry named by its bare file name, so the archive has no folders. The
// size goes into the header before any data is written, which is why the loop below counts the
// bytes it reads.
bool addFile(archive* a, const QString& source, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, source + QStringLiteral(": ") + in.errorString());
        return false;
    }
    const QFileInfo info(source);
    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), info.fileName().toUtf8().constData());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), in.size());
    archive_entry_set_mtime(entry.get(), info.lastModified().toSecsSinceEpoch(), 0);
    // Pictures are compressed already; only the base gains from deflating.
    if (info.fileName() == kLinksName)
        archive_write_zip_set_compression_deflate(a);
    else
        archive_write_zip_set_compression_store(a);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) {
        setError(error, source + QStringLiteral(": ") + archiveError(a));
        return false;
    }
    // Reading in 256 KiB pieces keeps a large picture from being held whole in memory.
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0) {
            setError(error, source + QStringLiteral(": ") + in.errorString());
            return false;
        }
        if (n == 0)
            break;
        if (archive_write_data(a, buffer.constData(), size_t(n)) != la_ssize_t(n)) {
            setError(error, source + QStringLiteral(": ") + archiveError(a));
            return false;
        }
        total += n;
    }
    if (total != archive_entry_size(entry.get())) {
        // The file changed size while it was read: the entry would be wrong.
        setError(error, source + QStringLiteral(": the file changed while it was read."));
        return false;
    }
    return archive_write_finish_entry(a) == ARCHIVE_OK;
}

// Accepts a single path component only: not empty, not "." or "..", with no separator of either
// kind and no NUL. As a result an entry name cannot point into another folder.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

// The addresses of the base a sync file carries meet the rule of every
// address that enters a base: each made safe as a read-back's are, the
// bytes rewritten when one was encoded; false naming the post whose address
// cannot be.
bool safeAddresses(QByteArray& links, QString* error)
{
    // The whole base is parsed in memory. When parsing fails, the error reports the parser's own
    // description of the problem.
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(links.constData(), size_t(links.size()));
    if (!parsed) {
        setError(error, QStringLiteral("%1 in the file cannot be read: %2.")
                            .arg(kLinksName, QString::fromUtf8(parsed.description())));
        return false;
    }
    bool changed = false;
    // For each Link, the post addresses and every picture whose Size names a known field are
    // gathered; pictures with an unknown size are ignored. SafePostLinks may rewrite the copy, or
    // fail and set the error naming the post id.
    for (pugi::xml_node link : doc.child("Links").children("Link")) {
        PostLinks given;
        given[PostLinks::PostURL] = QString::fromUtf8(link.attribute("PostURL").value());
        given[PostLinks::PostURLSlug] = QString::fromUtf8(link.attribute("PostURLSlug").value());
        for (pugi::xml_node picture : link.children("PictureURL")) {
            const int field = PostLinks::FieldOfSize(QString::fromUtf8(picture.attribute("Size").value()));
            if (field >= 0)
                given[field] = QString::fromUtf8(picture.text().get());
        }
        PostLinks safe = given;
        if (!SafePostLinks(QString::fromUtf8(link.attribute("PostID").value()), safe, error))
            return false;
        // A link whose addresses came back unchanged is left alone. If no link changed, the caller
        // keeps the original bytes untouched.
        if (safe == given)
            continue;
        changed = true;
        // Only attributes that already exist are rewritten; a missing one is not added, even when
        // safe holds a value for it.
        if (pugi::xml_attribute post = link.attribute("PostURL"))
            post.set_value(safe[PostLinks::PostURL].toUtf8().constData());
        if (pugi::xml_attribute slug = link.attribute("PostURLSlug"))
            slug.set_value(safe[PostLinks::PostURLSlug].toUtf8().constData());
        for (pugi::xml_node picture : link.children("PictureURL")) {
            const int field = PostLinks::FieldOfSize(QString::fromUtf8(picture.attribute("Size").value()));
            if (field >= 0)
                picture.text().set(safe[field].toUtf8().constData());
        }
    }
    // The document is serialised again, with a two-space indent and UTF-8 encoding, only when at
    // least one link changed.
    if (changed) {
        std::ostringstream out;
        doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
        links = QByteArray::fromStdString(out.str());
    }
    return true;
}

} // namespace

// The time uses hyphens instead of colons, so the proposed name contains no colon.
QString DefaultSyncFileName(const QDateTime& when)
{
    return QStringLiteral("Ruvia ") + when.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")) +
           QStringLiteral(".Sync");
}

// A description and its pattern are joined by "|", followed by a second pair that matches all
// files.
QString SyncFileFilter()
{
    return QStringLiteral("Файлы синхронизации (*.Sync)|*.Sync|Все файлы|*.*");
}

QString ChooseExportSyncFile()
{
    return chooseFile(kExportKey, true);
}
QString ChooseImportSyncFile()
{
    return chooseFile(kImportKey, false);
}

// The wait cursor lives only for the write, so it is gone before the message box appears. On
// failure the error is logged, and the user is told the file must not be used.
void ExportSyncFile()
{
    const QString path = ChooseExportSyncFile();
    if (path.isEmpty())
        return;
    bool ok = false;
    QString error;
    {
        WaitCursor wait;
        ok = WriteSyncFile(path, &error);
    }
    if (ok) {
        MsgBox(joinMessage(
                   {path, QStringLiteral("Данные успешно экспортированы в файл синхронизации.")}),
               MB_ICONINFORMATION);
    } else {
        tsLogError(QStringLiteral("modSyncFileWork::ExportSyncFile() ==> ") + error);
        MsgBox(joinMessage({path, QStringLiteral("Не удалось экспортировать данные в файл "
                                                 "синхронизации. Возможно, он ещё остался на "
                                                 "диске, однако использовать его нельзя.")}),
               MB_ICONCRITICAL);
    }
}

void TestSyncFile()
{
    const QString path = ChooseImportSyncFile();
    if (path.isEmpty())
        return;
    {
        WaitCursor wait;
    }
    MsgBox(joinMessage({path, QStringLiteral("Не удаётся открыть файл синхронизации. Возможно, "
                                             "он повреждён.")}),
           MB_ICONCRITICAL);
}

// Lists the base first, then the files in the data folder that match *.1280.* and then *.250.*,
// each group sorted by name, hidden and system files included. The list is empty when there is no
// base, so pictures are never exported without one. The base must come first because ReadSyncFile
// rejects any file whose first entry is not Links.XML.
QStringList SyncFileSources()
{
    const QString links = tsBuildFileName(SET_DataPath, kLinksName);
    if (!tsIsFileExist(links))
        return {};
    QStringList out{links};
    const QDir dir(SET_DataPath);
    const auto filters = QDir::Files | QDir::Hidden | QDir::System;
    for (const char* pattern : {"*.1280.*", "*.250.*"}) {
        const QStringList names =
            dir.entryList({QString::fromLatin1(pattern)}, filters, QDir::Name);
        for (const QString& name : names)
            out.append(tsBuildFileName(SET_DataPath, name));
    }
    return out;
}

// The base is folded only when the open base is the one in the data folder; a base open elsewhere
// is exported as it stands on disk.
bool WriteSyncFile(const QString& path, QString* error)
{
    // Links.XML on disk may lag behind the journal of the open base.
    if (LinksBasePath() == tsBuildFileName(SET_DataPath, kLinksName) && !FoldLinksBase()) {
        setError(error, LinksBasePath() + QStringLiteral(": the link base could not be written."));
        return false;
    }
    const QStringList sources = SyncFileSources();
    if (sources.isEmpty()) {
        setError(error, tsBuildFileName(SET_DataPath, kLinksName) +
                            QStringLiteral(": the link base does not exist."));
        return false;
    }
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, out.errorString());
        return false;
    }
    // The zip uses UTF-8 entry names so that non-ASCII file names survive. A last block of 1 byte
    // stops libarchive from padding the end of the output.
    std::unique_ptr<archive, ArchiveWriteFree> a(archive_write_new());
    archive_write_set_format_zip(a.get());
    archive_write_set_options(a.get(), "hdrcharset=UTF-8");
    archive_write_set_bytes_in_last_block(a.get(), 1);
    // Every failure after this point cancels the QSaveFile, so the target path keeps whatever it
    // held before.
    if (archive_write_open(a.get(), &out, nullptr, writeToSaveFile, nullptr) != ARCHIVE_OK) {
        setError(error, archiveError(a.get()));
        out.cancelWriting();
        return false;
    }
    for (const QString& source : sources) {
        if (!addFile(a.get(), source, error)) {
            out.cancelWriting();
            return false;
        }
    }
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        setError(error, archiveError(a.get()));
        out.cancelWriting();
        return false;
    }
    // Only the commit puts the new file in place of the target.
    if (!out.commit()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

// Entries arrive in archive order. The sink receives each name with the entry's full bytes and
// returns false to stop, which still counts as success. An entry that is not a regular file with a
// plain name fails the whole read.
bool ReadSyncFile(const QString& path,
                  const std::function<bool(const QString& name, const QByteArray& data)>& sink,
                  QString* error)
{
    std::unique_ptr<archive, ArchiveReadFree> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 64 * 1024) !=
        ARCHIVE_OK) {
        setError(error, archiveError(a.get()));
        return false;
    }
    bool sawBase = false;
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            break;
        if (r != ARCHIVE_OK) {
            setError(error, archiveError(a.get()));
            return false;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
        if (!isPlainName(name) || archive_entry_filetype(entry) != AE_IFREG) {
            setError(error, QStringLiteral("Unexpected entry \"%1\".").arg(name));
            return false;
        }
        // Because the base has to come first, the sink always sees Links.XML before any picture.
        if (!sawBase && name != kLinksName) {
            setError(error, QStringLiteral("The first entry is not %1.").arg(kLinksName));
            return false;
        }
        sawBase = true;
        QByteArray data;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        // A data block may start past the bytes gathered so far; the gap is filled with zeros so
        // each block lands at its offset. For example, a block at offset 100 when data holds 60
        // bytes first grows data to 100.
        int d;
        while ((d = archive_read_data_block(a.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (offset != data.size())
                data.resize(qsizetype(offset), '\0');
            data.append(static_cast<const char*>(block), qsizetype(size));
        }
        if (d != ARCHIVE_EOF) {
            setError(error, archiveError(a.get()));
            return false;
        }
        // Only the base is rewritten; pictures reach the sink exactly as they were read.
        if (name == kLinksName && !safeAddresses(data, error))
            return false;
        if (!sink(name, data))
            return true;
    }
    // Only an archive with no entries at all ends up here, because any entry either was the base
    // or already failed above.
    if (!sawBase) {
        setError(error, QStringLiteral("The file holds no %1.").arg(kLinksName));
        return false;
    }
    return true;
}

} // namespace ruvia
