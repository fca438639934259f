/*
 * File work of the upload queue: copying pictures and saving clipboard PNGs into SET_UploadsPath
 * under new GUID names, reading description side files and upload bytes, deleting the queue's own
 * copies, and moving or writing uploaded pictures into the base. Each failed read, write or copy
 * shows a Retry/Cancel box and loops until it succeeds or the user cancels. After a cancel the
 * function returns an empty string or array, or false.
 */
#include "upload/uploadfiles.h"

#include "core/group.h"
#include "core/settings.h"
#include "platform/fileio.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "platform/textrules.h"
#include "platform/textutil.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>

namespace ruvia {

QString CopyToUploadsFolder(const QString& source)
{
    // Gives an empty path for an empty source, an uploads folder that cannot be made, or a cancel.
    if (source.isEmpty() || !tsCreateComplexDirectory(SET_UploadsPath))
        return {};
    // The extension is upper-cased and the name is a fresh GUID, so "photo.jpg" becomes
    // "<guid>.JPG"; a source without an extension gets the bare GUID.
    QString extension = tsGetFileExtension(source).toUpper();
    if (!extension.isEmpty())
        extension.prepend(u'.');
    const QString target = tsBuildFileName(SET_UploadsPath, tsGetNewGUID() + extension);
    for (;;) {
        QString error;
        if (FileObject::copyFile(source, target, &error))
            return target;
        const int answer = ErrorReporter::ShowObjectError(
            error, MB_RETRYCANCEL | MB_ICONCRITICAL,
            joinMessage({source, QStringLiteral("Can't copy file to uploads folder.")}));
        if (answer != IDRETRY)
            return {};
    }
}

QByteArray PictureAsPng(const QImage& picture)
{
    QByteArray png;
    QBuffer buffer(&png);
    // Gives an empty array for a null picture or a failed encode; the writer fills png through the
    // buffer.
    if (picture.isNull() || !buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "png");
    return writer.write(picture) ? png : QByteArray();
}

QString SavePngToUploadsFolder(const QByteArray& png)
{
    if (png.isEmpty() || !tsCreateComplexDirectory(SET_UploadsPath))
        return {};
    // The name is always a new GUID with ".PNG", so a new save never lands on an earlier one.
    const QString target = tsBuildFileName(SET_UploadsPath, tsGetNewGUID() + QStringLiteral(".PNG"));
    for (;;) {
        QString error;
        if (FileObject::writeBytes(target, png, &error))
            return target;
        const int answer = ErrorReporter::ShowObjectError(
            error, MB_RETRYCANCEL | MB_ICONCRITICAL,
            joinMessage({target, QStringLiteral("Can't save clipboard picture to uploads folder.")}));
        if (answer != IDRETRY)
            return {};
    }
}

QString PicturesStartFolder()
{
    // The first of the pictures and documents folders that exists as a folder, else the home
    // folder.
    for (const auto location : {QStandardPaths::PicturesLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

bool ReadDescriptionFile(const QString& source, QString& caption)
{
    // The side file is the source path with kDescriptionSuffix appended. caption is changed only
    // when the file is read, and false covers a missing file, a declined prompt and a cancelled
    // read.
    const QString side = source + QString::fromUtf16(kDescriptionSuffix);
    if (!tsIsFileExist(side))
        return false;
    if (SET_AskBeforeApplyDescription &&
        MsgBox(joinMessage({side, QStringLiteral("Read caption from this file?")}),
               MB_OKCANCEL | MB_ICONINFORMATION) != IDOK)
        return false;
    for (;;) {
        QString text, error;
        if (FileObject::readText(side, text, &error)) {
            caption = NormalizeLineBreaks(text);
            return true;
        }
        const int answer = ErrorReporter::ShowObjectError(
            error, MB_RETRYCANCEL | MB_ICONCRITICAL,
            joinMessage({side, QStringLiteral("Can't read description file.")}));
        if (answer != IDRETRY)
            return false;
    }
}

void DeleteFileInLocalFolder(const QString& path)
{
    // Paths outside the uploads folder are refused with a message, so a user's own picture is
    // never deleted here.
    if (!IsFileInFolder(path, SET_UploadsPath)) {
        MsgBox(QStringLiteral("frmUploader::DeleteFileInLocalFolder()\r\n"
                              "FileName not in SET_UploadsPath!\r\n\r\n"
                              "Please report this to developer!"),
               MB_ICONCRITICAL);
        return;
    }
    // A copy that is already gone (a row loaded as "FNF") leaves nothing to do.
    while (QFile::exists(path)) {
        QFile file(path);
        if (file.remove())
            return;
        const int answer = ErrorReporter::ShowObjectError(
            file.errorString(), MB_RETRYCANCEL | MB_ICONCRITICAL,
            joinMessage({path, QStringLiteral("Can't delete file from uploads folder.")}));
        if (answer != IDRETRY)
            return;
    }
}

QByteArray ReadUploadFile(const QString& path)
{
    // After a cancel the function returns an empty array.
    for (;;) {
        QByteArray content;
        QString error;
        if (FileObject::readBytes(path, content, &error))
            return content;
        const int answer = ErrorReporter::ShowObjectError(
            error, MB_RETRYCANCEL | MB_ICONCRITICAL,
            joinMessage({path, QStringLiteral("Can't read file.")}));
        if (answer != IDRETRY)
            return {};
    }
}

namespace {
// Shows a message only when the copy failed; the four detail lines are logged either way.
void reportBaseCopy(const QString& source, const QString& target, bool copied, const QString& error)
{
    if (!copied)
        MsgBox(joinMessage({source,
                            QStringLiteral("Can't copy uploaded file to base. You can import it "
                                           "manually later."),
                            target}),
               MB_ICONCRITICAL);
    // A failed copy is worth a look later, so its lines reach the log file.
    const auto log = copied ? tsDebugPrint : tsLogWarning;
    log(QStringLiteral("frmUploader::CopyLocalImageToBase() ==>"));
    log(QStringLiteral("   SourceFileName: ") + source);
    log(QStringLiteral("   TargetFileName: ") + target);
    log(QStringLiteral("   RC:             ") + QString::number(copied ? 1 : 0));
    if (!copied)
        tsLogError(QStringLiteral("frmUploader::CopyLocalImageToBase() ==> ") + error);
}

void makeWritable(const QString& target)
{
    // Adds the owner's write bit to an existing target so the remove or overwrite that follows can
    // replace it.
    if (QFile::exists(target))
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
}
} // namespace

bool CopyLocalImageToBase(const QString& source, const QString& target)
{
    makeWritable(target);
    QString error;
    // A queued copy is taken off the queue right after this; moving it costs
    // nothing where a copy would write the whole picture once more.
    bool copied = false;
    // Only the queue's own copies in the uploads folder are moved, and the user's originals are
    // always copied. QFile::rename does not overwrite, so the target is removed first. If the
    // rename fails, the plain copy below is tried.
    if (IsFileInFolder(source, SET_UploadsPath) && !target.isEmpty()) {
        QFile::remove(target);
        copied = QFile::rename(source, target);
    }
    if (!copied)
        copied = FileObject::copyFile(source, target, &error);
    reportBaseCopy(source, target, copied, error);
    return copied;
}

bool SaveConvertedPictureToBase(const QString& source, const QByteArray& posted,
                                const QString& target)
{
    makeWritable(target);
    QString error;
    // Writes the bytes actually posted, not the source file; an empty target counts as a failed
    // copy.
    const bool copied = !target.isEmpty() && FileObject::writeBytes(target, posted, &error);
    reportBaseCopy(source, target, copied, error);
    return copied;
}

QString TagsFromCaption(const QString& caption)
{
    // Only the first line of the caption, made file-name safe, is used. It is wrapped in quotes
    // when it holds a comma, so that a tags field split at commas outside quotes keeps it as one
    // tag.
    const QString tags = MakeSafeFileName(tsGetLineOnly(caption));
    return tags.contains(u',') ? u'"' + tags + u'"' : tags;
}

} // namespace ruvia
