/*
 * Makes test pictures in memory and reads their metadata back. quarteredPicture draws a landscape
 * with four coloured quarters, and isUprightQuartered checks those colours at each quarter's
 * centre. makePicture takes an upright image and first turns it with storedForOrientation. It then
 * sends HEIC and AVIF to libheif, which writes the orientation, a Display P3 profile and EXIF
 * itself, and every other format to a Qt image writer, whose bytes exiv2 reopens to add the tags.
 * Every exiv2 call goes through open, which sets exiv2 up once first.
 */
#include "samplepictures.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QPainter>
#include <QTransform>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <cmath>
#include <mutex>

namespace ruvia::samples {

namespace {

void initExiv2()
{
    // call_once makes the mute, XMP set-up and BMFF switch happen a single time even when several
    // threads open pictures; BMFF support is what lets exiv2 read HEIC and AVIF containers.
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

Exiv2::Image::AutoPtr open(const QByteArray& bytes)
{
    initExiv2();
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    // Reading the metadata here lets every caller use exifData, xmpData or the ICC profile
    // straight away.
    image->readMetadata();
    return image;
}

// Used after writeMetadata, which leaves the rewritten file in the image's own io; seeking to 0 is
// needed because the write may leave the position at the end.
QByteArray readBack(Exiv2::BasicIo& io)
{
    io.open();
    QByteArray out(qsizetype(io.size()), Qt::Uninitialized);
    io.seek(0, Exiv2::BasicIo::beg);
    io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
    io.close();
    return out;
}

void fillTags(Exiv2::ExifData& exif, const PictureTags& tags)
{
    // A make also brings a fixed model and original date, so a picture with a camera name carries
    // the usual camera fields.
    if (!tags.make.isEmpty()) {
        exif["Exif.Image.Make"] = tags.make.toStdString();
        exif["Exif.Image.Model"] = std::string("Model 7");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2026:06:01 12:00:00");
    }
    // Stored as a 16-bit value, the EXIF type for orientation; 0 writes no tag at all.
    if (tags.orientation > 0)
        exif["Exif.Image.Orientation"] = uint16_t(tags.orientation);
    if (tags.gps) {
        // These values go through exif.add with explicit types (unsigned byte, unsigned rational)
        // because plain assignment would not give the GPS fields their EXIF types; latitude and
        // longitude are three rationals each with an N/E reference.
        Exiv2::Value::AutoPtr version = Exiv2::Value::create(Exiv2::unsignedByte);
        version->read("2 2 0 0");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSVersionID"), version.get());
        exif["Exif.GPSInfo.GPSLatitudeRef"] = std::string("N");
        Exiv2::Value::AutoPtr lat = Exiv2::Value::create(Exiv2::unsignedRational);
        lat->read("52/1 22/1 3/1");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude"), lat.get());
        exif["Exif.GPSInfo.GPSLongitudeRef"] = std::string("E");
        Exiv2::Value::AutoPtr lon = Exiv2::Value::create(Exiv2::unsignedRational);
        lon->read("4/1 53/1 7/1");
        exif.add(Exiv2::ExifKey("Exif.GPSInfo.GPSLongitude"), lon.get());
    }
}

bool needsExif(const PictureTags& tags)
{
    // The same three conditions fillTags acts on, so an empty PictureTags leaves the encoder's
    // bytes untouched.
    return tags.gps || tags.orientation > 0 || !tags.make.isEmpty();
}

heif_error writeChunk(heif_context*, const void* data, size_t size, void* out)
{
    // out is the user pointer given to heif_context_write in encodeHeif and must be a QByteArray;
    // each chunk libheif writes is appended in order.
    static_cast<QByteArray*>(out)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

QByteArray encodeHeif(const QImage& stored, bool av1, const PictureTags& tags)
{
    // RGB888 makes each row exactly width×3 bytes, which matches the interleaved RGB plane created
    // below.
    const QImage rgb = stored.convertToFormat(QImage::Format_RGB888);
    heif_context* ctx = heif_context_alloc();
    heif_image* image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    // Rows are copied one by one because libheif's stride can differ from the QImage's bytes per
    // line.
    for (int y = 0; y < rgb.height(); ++y)
        memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    const QByteArray icc = QColorSpace(QColorSpace::DisplayP3).iccProfile();
    heif_image_set_raw_color_profile(image, "prof", icc.constData(), size_t(icc.size()));
    heif_encoder* encoder = nullptr;
    heif_context_get_encoder_for_format(ctx, av1 ? heif_compression_AV1 : heif_compression_HEVC,
                                        &encoder);
    heif_encoder_set_lossy_quality(encoder, 90);
    heif_encoding_options* options = heif_encoding_options_alloc();
    // libheif's orientation enum uses the EXIF numbering 1 to 8, so the cast keeps the meaning; it
    // is what writes the container's rotation boxes.
    if (tags.orientation > 0)
        options->image_orientation = heif_orientation(tags.orientation);
    heif_image_handle* handle = nullptr;
    QByteArray out;
    // EXIF is added only after a successful encode, because it is attached to the handle that the
    // encode returns; on failure out stays empty and callers see an empty result.
    if (heif_context_encode_image(ctx, image, encoder, options, &handle).code == heif_error_Ok) {
        if (needsExif(tags)) {
            Exiv2::ExifData exif;
            fillTags(exif, tags);
            Exiv2::Blob blob;
            Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
            heif_context_add_exif_metadata(ctx, handle, blob.data(), int(blob.size()));
        }
        heif_writer writer{1, writeChunk};
        heif_context_write(ctx, &writer, &out);
        heif_image_handle_release(handle);
    }
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(ctx);
    return out;
}

QByteArray encodeQt(const QImage& stored, const QString& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    writer.setQuality(90);
    writer.write(stored);
    return bytes;
}

} // namespace

// Two examples of the split for odd sizes: width 65 gives w = 32, so the right quarters are 33
// wide; height 48 gives h = 24.
QImage quarteredPicture(int width, int height, bool transparentCorner)
{
    QImage picture(width, height, transparentCorner ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    const int w = width / 2, h = height / 2;
    QPainter p(&picture);
    // Source mode writes the colours as given, so the translucent yellow replaces the pixels of
    // the unfilled image instead of blending with them.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(0, 0, w, h, QColor(220, 30, 30));
    p.fillRect(w, 0, width - w, h, QColor(30, 200, 40));
    p.fillRect(0, h, w, height - h, QColor(30, 40, 220));
    p.fillRect(w, h, width - w, height - h,
               transparentCorner ? QColor(230, 220, 30, 90) : QColor(230, 220, 30));
    return picture;
}

bool isUprightQuartered(const QImage& picture, int tolerance)
{
    // A portrait result fails at once, so a picture still turned by 90 or 270 degrees is rejected
    // before any colour is compared.
    if (picture.isNull() || picture.width() <= picture.height())
        return false;
    const int w = picture.width(), h = picture.height();
    const struct {
        int x, y;
        QColor colour;
    } samples[] = {{w / 4, h / 4, QColor(220, 30, 30)},
                   {3 * w / 4, h / 4, QColor(30, 200, 40)},
                   {w / 4, 3 * h / 4, QColor(30, 40, 220)},
                   {3 * w / 4, 3 * h / 4, QColor(230, 220, 30)}};
    for (const auto& s : samples) {
        const QColor c = picture.pixelColor(s.x, s.y);
        if (std::abs(c.red() - s.colour.red()) > tolerance ||
            std::abs(c.green() - s.colour.green()) > tolerance ||
            std::abs(c.blue() - s.colour.blue()) > tolerance)
            return false;
    }
    return true;
}

QImage storedForOrientation(const QImage& upright, int orientation)
{
    // Orientation 6 is shown turned 90° clockwise, so the stored pixels are turned 270°; for
    // example, a 640×480 upright picture is stored as 480×640. Orientation 8 is the reverse case
    // and 3 is a half turn. Every other value, mirrored ones included, stores the pixels
    // unchanged.
    switch (orientation) {
    case 3: return upright.transformed(QTransform().rotate(180));
    case 6: return upright.transformed(QTransform().rotate(270));
    case 8: return upright.transformed(QTransform().rotate(90));
    default: return upright;
    }
}

QByteArray makePicture(const QString& format, const PictureTags& tags, const QImage& upright)
{
    if (format == QStringLiteral("heic") || format == QStringLiteral("avif"))
        return encodeHeif(storedForOrientation(upright, tags.orientation),
                          format == QStringLiteral("avif"), tags);
    // bytes can be empty when Qt has no writer for the format; then no tagging is tried.
    QByteArray bytes = encodeQt(storedForOrientation(upright, tags.orientation), format);
    if (!needsExif(tags) || bytes.isEmpty())
        return bytes;
    // The tags are merged into any EXIF the encoder already wrote, and the whole file is read back
    // from exiv2's memory io.
    Exiv2::Image::AutoPtr image = open(bytes);
    Exiv2::ExifData exif = image->exifData();
    fillTags(exif, tags);
    image->setExifData(exif);
    image->writeMetadata();
    return readBack(image->io());
}

QByteArray makeBigPicture(const QString& format, int width, int height, const PictureTags& tags)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // v lies in [-2, 2] and grain in 0..15. Red ranges around 120 ± 120 plus grain, green
            // climbs from 90 left to 210 right, and blue from 60 top to 210 bottom minus grain.
            // qBound keeps every channel within 0..255.
            const double v = std::sin(x * 0.013) * std::cos(y * 0.021) + std::sin((x + y) * 0.002);
            const int grain = ((x * 7919 + y * 104729) >> 3) & 15;
            line[x] = qRgb(qBound(0, int(120 + 60 * v) + grain, 255), qBound(0, 90 + x * 120 / width, 255),
                           qBound(0, 60 + y * 150 / height - grain, 255));
        }
    }
    return makePicture(format, tags, picture);
}

QString exifValue(const QByteArray& bytes, const char* key)
{
    // An exception from exiv2 while opening or reading, as with bytes it cannot parse, gives an
    // empty string instead of failing the caller.
    try {
        const Exiv2::Image::AutoPtr image = open(bytes);
        const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
        if (it != image->exifData().end())
            return QString::fromStdString(it->toString());
    } catch (const std::exception&) {
    }
    return {};
}

bool hasGps(const QByteArray& bytes)
{
    try {
        const Exiv2::Image::AutoPtr image = open(bytes);
        // GPS counts as present either through any tag in the GPSInfo group, through the IFD0
        // pointer to it, or through any XMP exif GPS property.
        for (const auto& d : image->exifData())
            if (d.groupName() == "GPSInfo" || d.key() == "Exif.Image.GPSTag")
                return true;
        for (const auto& d : image->xmpData())
            if (d.key().rfind("Xmp.exif.GPS", 0) == 0)
                return true;
    } catch (const std::exception&) {
    }
    return false;
}

QByteArray jpegScanData(const QByteArray& jpeg)
{
    // Scanning starts after the two-byte SOI. Each segment's length counts its own two length
    // bytes but not the marker, so an APP0 at offset 2 with length 16 moves the offset to 20. The
    // scan ends empty when it reaches a byte that is not 0xFF or runs past the data.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        if (marker == 0xDA)
            return jpeg.mid(at);
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        at += 2 + length;
    }
    return {};
}

QByteArray iccProfileOf(const QByteArray& bytes)
{
    try {
        const Exiv2::Image::AutoPtr image = open(bytes);
        if (image->iccProfileDefined())
            return QByteArray(reinterpret_cast<const char*>(image->iccProfile()->pData_),
                              image->iccProfile()->size_);
    } catch (const std::exception&) {
    }
    return {};
}

QByteArray withDisplayP3(const QImage& picture)
{
    // The colour space is set on a copy, so the caller's image keeps its own.
    QImage tagged = picture;
    tagged.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    return encodeQt(tagged, QStringLiteral("jpeg"));
}

} // namespace ruvia::samples
