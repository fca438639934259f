#include "picture/picturedecode.h"

#include "picture/heifdecoder.h"
#include "picture/heiflayout.h"
#include "picture/picturemeta.h"
#include "platform/fileio.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QStringList>
#include <QThread>
#include <QTransform>

#include <libheif/heif.h>

#include <cmath>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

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

// The colour profile a HEIF file carries, on the decoded picture.
void takeColourProfile(heif_image_handle* handle, QImage& picture)
{
    const heif_color_profile_type profile = heif_image_handle_get_color_profile_type(handle);
    if (profile == heif_color_profile_type_prof || profile == heif_color_profile_type_rICC) {
        QByteArray icc(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), '\0');
        if (!icc.isEmpty() && heif_image_handle_get_raw_color_profile(handle, icc.data()).code == heif_error_Ok)
            picture.setColorSpace(QColorSpace::fromIccProfile(icc));
    }
}

void releaseHeifImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

// libheif turns, mirrors and converts the decoded planes itself.
QImage decodeHeifInLibheif(HeifFile& file, QString* error)
{
    const bool alpha = heif_image_handle_has_alpha_channel(file.handle) != 0;
    heif_image* image = nullptr;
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
    return QImage(pixels, width, height, stride,
                  alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888, releaseHeifImage, image);
}

// Luma and chroma to RGB by the matrix the picture names, as fixed-point
// tables (16 bits of fraction): one addition and a table look-up a channel.
struct YCbCrTables {
    int luma[256];
    int redFromCr[256], greenFromCb[256], greenFromCr[256], blueFromCb[256];
};

bool makeTables(const heif_color_profile_nclx* colours, YCbCrTables& t)
{
    double kr = 0.299, kb = 0.114; // BT.601, what phones and JPEG use
    switch (colours ? colours->matrix_coefficients : heif_matrix_coefficients_ITU_R_BT_601_6) {
    case heif_matrix_coefficients_ITU_R_BT_709_5:
        kr = 0.2126;
        kb = 0.0722;
        break;
    case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
    case heif_matrix_coefficients_ITU_R_BT_601_6:
    case heif_matrix_coefficients_unspecified:
        break;
    case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance:
        kr = 0.2627;
        kb = 0.0593;
        break;
    default:
        return false; // RGB planes, constant luminance and the rest: libheif knows them
    }
    const bool full = !colours || colours->full_range_flag;
    const double kg = 1.0 - kr - kb;
    const double lumaScale = full ? 1.0 : 255.0 / 219.0;
    const double chromaScale = full ? 1.0 : 255.0 / 224.0;
    constexpr double one = 65536.0;
    for (int v = 0; v < 256; ++v) {
        const double y = (full ? v : v - 16) * lumaScale;
        const double c = (v - 128) * chromaScale;
        // Half a step up front, so that the shift below rounds.
        t.luma[v] = int(std::lround(y * one + one / 2));
        t.redFromCr[v] = int(std::lround(2.0 * (1.0 - kr) * c * one));
        t.blueFromCb[v] = int(std::lround(2.0 * (1.0 - kb) * c * one));
        t.greenFromCb[v] = int(std::lround(-2.0 * kb * (1.0 - kb) / kg * c * one));
        t.greenFromCr[v] = int(std::lround(-2.0 * kr * (1.0 - kr) / kg * c * one));
    }
    return true;
}

inline uchar clampToByte(int fixed)
{
    const int v = fixed >> 16;
    return uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Rows first..last of planes at 4:2:0, each chroma sample serving the two by
// two luma samples it sits on.
struct Planes {
    const uint8_t* luma;
    const uint8_t* cb;
    const uint8_t* cr;
    int lumaStride, cbStride, crStride;
};

// Where an upright picture's pixel comes from in the planes as coded: the
// file's turns and mirrorings folded into one map, so that the conversion
// writes the picture upright at once rather than Qt turning a copy.
// source x = xx * x + xy * y + x0, source y = yx * x + yy * y + y0.
struct Placement {
    int xx = 1, xy = 0, x0 = 0;
    int yx = 0, yy = 1, y0 = 0;
    int width = 0, height = 0; // of the upright picture
};

Placement placementOf(int width, int height, const std::vector<HeifTurn>& turns)
{
    Placement p;
    p.width = width;
    p.height = height;
    for (const HeifTurn& turn : turns) {
        // (px, py) in the picture before this turn, from (nx, ny) after it;
        // each as px = ax * nx + ay * ny + a0, likewise py.
        int ax = 1, ay = 0, a0 = 0, bx = 0, by = 1, b0 = 0;
        const int w = p.width, h = p.height;
        if (turn.kind == HeifTurn::Mirror) {
            // The axis as libheif reads it: 0 swaps top and bottom.
            if (turn.value == 0) {
                by = -1;
                b0 = h - 1;
            } else {
                ax = -1;
                a0 = w - 1;
            }
        } else if (turn.value == 1) { // a quarter turn anticlockwise
            ax = 0, ay = -1, a0 = w - 1, bx = 1, by = 0, b0 = 0;
            std::swap(p.width, p.height);
        } else if (turn.value == 2) {
            ax = -1, a0 = w - 1, by = -1, b0 = h - 1;
        } else { // three quarters anticlockwise: one clockwise
            ax = 0, ay = 1, a0 = 0, bx = -1, by = 0, b0 = h - 1;
            std::swap(p.width, p.height);
        }
        Placement q = p;
        q.xx = p.xx * ax + p.xy * bx;
        q.xy = p.xx * ay + p.xy * by;
        q.x0 = p.xx * a0 + p.xy * b0 + p.x0;
        q.yx = p.yx * ax + p.yy * bx;
        q.yy = p.yx * ay + p.yy * by;
        q.y0 = p.yx * a0 + p.yy * b0 + p.y0;
        p = q;
    }
    return p;
}

// Rows first..last of the upright picture. out and outStride are its bits,
// taken once: QImage's own scan-line access counts detaches, which threads
// must not do side by side. A turned picture's row is a column of the
// planes, so the rows go in tiles: the few dozen lines of the planes a tile
// reads stay in the cache while its rows take the columns side by side.
void convertRows(const YCbCrTables& t, const Planes& in, const Placement& at, uchar* out, qsizetype outStride,
                 int first, int last)
{
    constexpr int kTileRows = 16, kTileColumns = 64;
    for (int top = first; top < last; top += kTileRows) {
        const int bottom = qMin(last, top + kTileRows);
        for (int left = 0; left < at.width; left += kTileColumns) {
            const int right = qMin(at.width, left + kTileColumns);
            for (int y = top; y < bottom; ++y) {
                int sx = at.xx * left + at.xy * y + at.x0, sy = at.yx * left + at.yy * y + at.y0;
                uchar* rgb = out + qsizetype(y) * outStride + qsizetype(left) * 3;
                for (int x = left; x < right; ++x, sx += at.xx, sy += at.yx) {
                    const int l = t.luma[in.luma[qsizetype(sy) * in.lumaStride + sx]];
                    const int b = in.cb[qsizetype(sy / 2) * in.cbStride + sx / 2];
                    const int r = in.cr[qsizetype(sy / 2) * in.crStride + sx / 2];
                    rgb[0] = clampToByte(l + t.redFromCr[r]);
                    rgb[1] = clampToByte(l + t.greenFromCb[b] + t.greenFromCr[r]);
                    rgb[2] = clampToByte(l + t.blueFromCb[b]);
                    rgb += 3;
                }
            }
        }
    }
}

// The quick path for a photograph as cameras code it (8-bit 4:2:0, no alpha,
// no crop): libheif hands over the planes as decoded, and the conversion to
// upright RGB runs in bands on every core. Empty when the picture is not such
// a one (nothing is reported: libheif then does it all).
QImage decodeHeifQuickly(const QByteArray& bytes, HeifFile& file)
{
    const HeifLayout layout = ReadHeifLayout(bytes);
    if (!layout.readable || layout.cropped || !layout.hevc420x8 ||
        heif_image_handle_has_alpha_channel(file.handle))
        return {};
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->ignore_transformations = 1;
    heif_image* planes = nullptr;
    const heif_error e =
        heif_decode_image(file.handle, &planes, heif_colorspace_YCbCr, heif_chroma_420, options);
    heif_decoding_options_free(options);
    if (e.code != heif_error_Ok)
        return {};
    const std::unique_ptr<heif_image, void (*)(const heif_image*)> held(planes, heif_image_release);
    heif_color_profile_nclx* colours = nullptr;
    if (heif_image_get_nclx_color_profile(planes, &colours).code != heif_error_Ok)
        colours = nullptr;
    YCbCrTables tables;
    const bool known = makeTables(colours, tables);
    heif_nclx_color_profile_free(colours);
    if (!known)
        return {};
    Planes in{};
    in.luma = heif_image_get_plane_readonly(planes, heif_channel_Y, &in.lumaStride);
    in.cb = heif_image_get_plane_readonly(planes, heif_channel_Cb, &in.cbStride);
    in.cr = heif_image_get_plane_readonly(planes, heif_channel_Cr, &in.crStride);
    const int width = heif_image_get_width(planes, heif_channel_Y);
    const int height = heif_image_get_height(planes, heif_channel_Y);
    if (!in.luma || !in.cb || !in.cr || width <= 0 || height <= 0 ||
        heif_image_get_width(planes, heif_channel_Cb) < (width + 1) / 2 ||
        heif_image_get_height(planes, heif_channel_Cb) < (height + 1) / 2 ||
        heif_image_get_width(planes, heif_channel_Cr) < (width + 1) / 2 ||
        heif_image_get_height(planes, heif_channel_Cr) < (height + 1) / 2)
        return {};
    const Placement at = placementOf(width, height, layout.turns);
    QImage rgb(at.width, at.height, QImage::Format_RGB888);
    if (rgb.isNull())
        return {};
    // A band of rows a core; a small picture is not worth a thread.
    const int bands = qBound(1, QThread::idealThreadCount(), qMax(1, at.height / 64));
    const int bandRows = (at.height + bands - 1) / bands;
    uchar* out = rgb.bits();
    const qsizetype outStride = rgb.bytesPerLine();
    std::vector<std::thread> workers;
    for (int first = bandRows; first < at.height; first += bandRows) {
        try {
            workers.emplace_back(convertRows, std::cref(tables), std::cref(in), std::cref(at), out, outStride,
                                 first, qMin(at.height, first + bandRows));
        } catch (const std::system_error&) {
            // No thread to be had: the rest here, slower but whole.
            convertRows(tables, in, at, out, outStride, first, at.height);
            break;
        }
    }
    convertRows(tables, in, at, out, outStride, 0, qMin(at.height, bandRows));
    for (std::thread& w : workers)
        w.join();
    return rgb;
}

QImage decodeHeif(const QByteArray& bytes, QString* error)
{
    UseParallelHeifDecoder();
    HeifFile file;
    if (!file.open(bytes, error))
        return {};
    QImage picture = decodeHeifQuickly(bytes, file);
    if (picture.isNull())
        picture = decodeHeifInLibheif(file, error);
    if (!picture.isNull())
        takeColourProfile(file.handle, picture);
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
