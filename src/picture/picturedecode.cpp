#include "picture/picturedecode.h"

#include "picture/picturemeta.h"
#include "platform/fileio.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <QTransform>

#include <libheif/heif.h>

#include <memory>

namespace ruvia {

namespace {

// Upper case, the order a file dialog shows them in.
const QStringList& pictureExtensions()
{
    static const QStringList list{
        QStringLiteral("JPG"),  QStringLiteral("JPE"),  QStringLiteral("JPEG"),
        QStringLiteral("JFIF"), QStringLiteral("GIF"),  QStringLiteral("BMP"),
        QStringLiteral("DIB"),  QStringLiteral("RLE"),  QStringLiteral("PNG"),
        QStringLiteral("WEBP"), QStringLiteral("TIF"),  QStringLiteral("TIFF"),
        QStringLiteral("HEIC"), QStringLiteral("HEIF"), QStringLiteral("AVIF")};
    return list;
}

QString unknownTypeText()
{
    return QStringLiteral("It is not a picture of a type Ruvia reads (JPEG, PNG, GIF, BMP, WebP, "
                          "TIFF, HEIC or AVIF).");
}

bool isHeif(PictureType type) { return type == PictureType::Heic || type == PictureType::Avif; }

struct HeifFile {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context{heif_context_alloc(),
                                                                  heif_context_free};
    heif_image_handle* handle = nullptr;
    ~HeifFile()
    {
        if (handle)
            heif_image_handle_release(handle);
    }
    // bytes must outlive this: libheif reads them where they are.
    bool open(const QByteArray& bytes, QString* error)
    {
        heif_error e = heif_context_read_from_memory_without_copy(context.get(), bytes.constData(),
                                                                  size_t(bytes.size()), nullptr);
        if (e.code == heif_error_Ok)
            e = heif_context_get_primary_image_handle(context.get(), &handle);
        if (e.code == heif_error_Ok)
            return true;
        if (error)
            *error = QStringLiteral("The picture is damaged or of a kind libheif cannot read: ") +
                     QString::fromUtf8(e.message) + u'.';
        return false;
    }
};

QImage decodeHeif(const QByteArray& bytes, QString* error)
{
    HeifFile file;
    if (!file.open(bytes, error))
        return {};
    const bool alpha = heif_image_handle_has_alpha_channel(file.handle) != 0;
    heif_image* image = nullptr;
    // The file's rotation and mirroring are applied here, as the format says.
    const heif_error e = heif_decode_image(
        file.handle, &image, heif_colorspace_RGB,
        alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr);
    if (e.code != heif_error_Ok) {
        if (error)
            *error = QStringLiteral("The picture cannot be decoded: ") + QString::fromUtf8(e.message) + u'.';
        return {};
    }
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) {
        heif_image_release(image);
        if (error)
            *error = QStringLiteral("The picture cannot be decoded: it has no colour planes.");
        return {};
    }
    // The decoded planes are taken as they are, not copied: a 12-megapixel
    // photograph is 36 MB.
    QImage picture(pixels, width, height, stride,
                   alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
                   [](void* info) { heif_image_release(static_cast<heif_image*>(info)); }, image);
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(file.handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(file.handle)), '\0');
        if (!icc.isEmpty() &&
            heif_image_handle_get_raw_color_profile(file.handle, icc.data()).code == heif_error_Ok)
            picture.setColorSpace(QColorSpace::fromIccProfile(icc));
    }
    return picture;
}

// EXIF orientation 1 to 8 as Qt's readers apply it: mirror and flip first,
// then a quarter turn clockwise.
QImage orientedBy(const QImage& picture, int orientation)
{
    static const struct {
        bool mirror, flip, quarter;
    } steps[9] = {{}, {}, {true, false, false}, {true, true, false}, {false, true, false},
                  {false, true, true}, {false, false, true}, {true, false, true}, {true, true, true}};
    if (orientation < 2 || orientation > 8)
        return picture;
    const auto& s = steps[orientation];
    QImage turned = s.mirror || s.flip ? picture.mirrored(s.mirror, s.flip) : picture;
    if (s.quarter)
        turned = turned.transformed(QTransform().rotate(90));
    return turned;
}

// The size from a header Qt reads; device is at the picture's start.
void readQtHead(QIODevice* device, PictureHead& head)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    head.size = reader.size();
    if (head.size.isValid() && reader.transformation() & QImageIOHandler::TransformationRotate90)
        head.size.transpose();
    if (!head.size.isValid() || head.size.isEmpty()) {
        head.error = QStringLiteral("The picture is damaged: its %1 header cannot be read (%2).")
                         .arg(PictureTypeName(head.type), reader.errorString());
        head.size = QSize();
    }
}

} // namespace

QString PictureFilePatterns()
{
    QStringList patterns;
    for (const QString& e : pictureExtensions())
        patterns.append(QStringLiteral("*.") + e);
    return patterns.join(u';');
}

QString PicturesDialogFilter()
{
    return QStringLiteral("Pictures|") + PictureFilePatterns() + QStringLiteral("|All files|*.*");
}

bool IsPictureExtension(const QString& extension)
{
    return pictureExtensions().contains(extension, Qt::CaseInsensitive);
}

PictureHead ReadPictureHead(const QByteArray& bytes)
{
    PictureHead head;
    head.type = SniffPictureType(bytes.left(64));
    if (head.type == PictureType::Unknown) {
        head.error = bytes.isEmpty() ? QStringLiteral("The file is empty.") : unknownTypeText();
        return head;
    }
    if (isHeif(head.type)) {
        HeifFile file;
        if (!file.open(bytes, &head.error))
            return head;
        // Sizes after the file's rotation.
        head.size = QSize(heif_image_handle_get_width(file.handle),
                          heif_image_handle_get_height(file.handle));
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        readQtHead(&buffer, head);
        // Qt's WebP reader leaves the orientation its EXIF gives.
        if (head.ok() && head.type == PictureType::WebP && PictureOrientation(bytes) >= 5)
            head.size.transpose();
    }
    if (head.size.isValid() && head.size.isEmpty()) {
        head.error = QStringLiteral("The picture has no pixels.");
        head.size = QSize();
    }
    return head;
}

PictureHead ReadPictureFileHead(const QString& path)
{
    PictureHead head;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        head.error = QStringLiteral("The file cannot be read: ") + file.errorString();
        return head;
    }
    const QByteArray first = file.peek(64);
    const PictureType type = SniffPictureType(first);
    // Qt's readers need only the header; libheif and a WebP's orientation
    // the whole file.
    if (type == PictureType::Unknown || isHeif(type) || type == PictureType::WebP) {
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            head.error = QStringLiteral("The file cannot be read: ") + file.errorString();
            return head;
        }
        return ReadPictureHead(bytes);
    }
    head.type = type;
    readQtHead(&file, head);
    return head;
}

QImage DecodePicture(const QByteArray& bytes, QString* error, int shortEdge)
{
    const PictureType type = SniffPictureType(bytes.left(64));
    if (type == PictureType::Unknown) {
        if (error)
            *error = bytes.isEmpty() ? QStringLiteral("The file is empty.") : unknownTypeText();
        return {};
    }
    QImage picture;
    if (isHeif(type)) {
        picture = decodeHeif(bytes, error);
        if (picture.isNull())
            return {};
    } else {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (shortEdge > 0 && full.isValid() && full.width() > shortEdge && full.height() > shortEdge)
            reader.setScaledSize(full.scaled(shortEdge, shortEdge, Qt::KeepAspectRatioByExpanding));
        picture = reader.read();
        if (picture.isNull()) {
            if (error)
                *error = QStringLiteral("The picture cannot be decoded: %1.").arg(reader.errorString());
            return {};
        }
        // Qt's WebP reader leaves the orientation its EXIF gives.
        if (type == PictureType::WebP)
            picture = orientedBy(picture, PictureOrientation(bytes));
    }
    return picture;
}

QImage DecodePictureFile(const QString& path, QString* error, int shortEdge)
{
    QByteArray bytes;
    QString why;
    if (!FileObject::readBytes(path, bytes, &why)) {
        if (error)
            *error = QStringLiteral("The file cannot be read: ") + why;
        return {};
    }
    return DecodePicture(bytes, error, shortEdge);
}

} // namespace ruvia
