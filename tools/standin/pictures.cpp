/*
 * Turns posted picture bytes into the files the service hands out: widths 1280, 500, 400, 250 and
 * 100 plus a 75-pixel square. probePicture reads only the header, while makePictureSet decodes the
 * picture and caps it at 1280 wide. buildFiles then scales it down size by size. sizeLabelsFor
 * maps each listed width to the file that serves it, so sizes wider than the picture point at the
 * whole-picture file. makeGeneratedPictureSet draws a checkerboard from a seed and goes through
 * the same buildFiles.
 */
#include "pictures.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace standin {

namespace {
constexpr int kLargest = 1280;
constexpr int kSquare = 75;

// The smallest listed width that holds the whole picture unscaled (0 when
// the picture is wider than the largest size); the larger sizes point at it.
int wholeSizeFor(int width)
{
    // For example, width 300 gives 400, width 1280 gives 1280, and width 1500 gives 0.
    for (int s : {100, 250, 400, 500, kLargest})
        if (s >= width)
            return s;
    return 0;
}

// Walks the sizes largest first and scales current down step by step, so each size is made from
// the one before it. Sizes wider than the picture are skipped, except the whole size, which gets
// the unscaled picture. For a width of 300, whole is 400: 1280 and 500 are skipped, "400" holds
// the 300-pixel picture, and "250", "100" and "75sq" follow.
void buildFiles(PictureSet& set, const QImage& decoded, const QByteArray& original)
{
    const int w = set.width;
    const int whole = wholeSizeFor(w);
    QImage current = decoded;
    QImage forSquare = decoded;
    for (int s : {kLargest, 500, 400, 250, 100}) {
        if (s > w && s != whole)
            continue;
        QByteArray bytes;
        if (s == whole) {
            bytes = original.isEmpty() ? encodePicture(current, set.extension) : original;
        } else {
            if (current.width() != s)
                current = current.scaledToWidth(s, Qt::SmoothTransformation);
            bytes = encodePicture(current, set.extension);
        }
        // Keeps the smallest image whose shorter side still reaches 75. For the 320x240 generated
        // picture this ends at the 100x75 step, so the square is a 75x75 crop with a left offset
        // of 12 and no scaling.
        if (qMin(current.width(), current.height()) >= kSquare)
            forSquare = current;
        set.files.append({QString::number(s), bytes});
    }
    // The crop is centred, and a side above 75 is scaled down to 75x75; a picture with a shorter
    // side under 75 keeps a smaller square.
    const int side = qMin(forSquare.width(), forSquare.height());
    QImage square = forSquare.copy((forSquare.width() - side) / 2, (forSquare.height() - side) / 2,
                                   side, side);
    if (side > kSquare)
        square = square.scaled(kSquare, kSquare, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    set.files.append({u"75sq"_s, encodePicture(square, set.extension)});
    set.sizeLabels = sizeLabelsFor(w);
    set.ok = true;
}
} // namespace

// Any extension other than "png" gives JPEG at quality 85, after converting to RGB32, which drops
// any alpha channel.
QByteArray encodePicture(const QImage& image, const QString& extension)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (extension == u"png")
        image.save(&buffer, "PNG");
    else
        image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
    return bytes;
}

const QList<int>& photoSizes()
{
    // The order here is the order of PictureSet::sizeLabels.
    static const QList<int> sizes{kLargest, 500, 400, 250, 100, kSquare};
    return sizes;
}

// For width 300 this gives "400", "400", "400", "250", "100", "75sq"; for width 1500 whole is 0,
// so every size names its own file.
QList<QString> sizeLabelsFor(int width)
{
    const int whole = wholeSizeFor(width);
    QList<QString> labels;
    for (int s : photoSizes()) {
        if (s == kSquare)
            labels.append(u"75sq"_s);
        else if (whole != 0 && s > whole)
            labels.append(QString::number(whole));
        else
            labels.append(QString::number(s));
    }
    return labels;
}

// Only format and size come from the reader, with no decode; an unknown format or an empty size
// leaves ok false, and GIF gets the png extension.
PictureSet probePicture(const QByteArray& data)
{
    PictureSet set;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    const QSize size = reader.size();
    if (format.isEmpty() || !size.isValid() || size.isEmpty())
        return set;
    set.extension = (format == "png" || format == "gif") ? u"png"_s : u"jpg"_s;
    set.width = size.width();
    set.height = size.height();
    set.sizeLabels = sizeLabelsFor(set.width);
    set.ok = true;
    return set;
}

// Compares only the leading signature bytes; nothing is decoded.
bool takenType(const QByteArray& data)
{
    return data.startsWith("\xFF\xD8\xFF") || data.startsWith("\x89PNG\r\n\x1A\n") ||
           data.startsWith("GIF87a") || data.startsWith("GIF89a") || data.startsWith("BM");
}

PictureSet makePictureSet(const QByteArray& data)
{
    PictureSet set;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty())
        return set;
    set.extension = (format == "png" || format == "gif") ? u"png"_s : u"jpg"_s;
    const QSize size = reader.size();
    // A handler that can scale while reading decodes a wide picture straight to 1280 wide. The
    // height keeps the proportion using 64-bit math so height*1280 cannot overflow, and stays at
    // least 1 pixel; for example, 2560x1440 becomes 1280x720.
    if (size.isValid() && size.width() > kLargest &&
        reader.supportsOption(QImageIOHandler::ScaledSize))
        reader.setScaledSize(
            QSize(kLargest, qMax(1, int(qint64(size.height()) * kLargest / size.width()))));
    const QImage image = reader.read();
    if (image.isNull())
        return set;
    // Width and height record the header size, as posted, not the scaled decode, and fall back to
    // the decoded image when the header gave no size.
    set.width = size.isValid() ? size.width() : image.width();
    set.height = size.isValid() ? size.height() : image.height();
    QImage decoded = image;
    // This covers handlers that could not scale while reading.
    if (decoded.width() > kLargest)
        decoded = decoded.scaledToWidth(kLargest, Qt::SmoothTransformation);
    // A picture that fits is handed back as posted, byte for byte.
    const bool keepOriginal = set.width <= kLargest && (format == "png" || format == "jpeg");
    // An empty array makes buildFiles encode the whole-size file, so GIF, BMP and pictures wider
    // than 1280 are re-encoded.
    buildFiles(set, decoded, keepOriginal ? data : QByteArray());
    return set;
}

PictureSet makeGeneratedPictureSet(const QString& seed)
{
    // SHA-1 of the seed: bytes 0-2 give one colour and bytes 3-5 the other, so a given seed draws
    // the same 8x6 board of 40-pixel squares each time.
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1);
    QImage image(320, 240, QImage::Format_RGB32);
    const QRgb a = qRgb(quint8(hash[0]), quint8(hash[1]), quint8(hash[2]));
    const QRgb b = qRgb(quint8(hash[3]), quint8(hash[4]), quint8(hash[5]));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((x / 40 + y / 40) % 2) ? a : b;
    }
    PictureSet set;
    set.generated = true;
    set.extension = u"jpg"_s;
    set.width = image.width();
    set.height = image.height();
    // With no original bytes, every file, the whole size included, is encoded as JPEG.
    buildFiles(set, image, QByteArray());
    return set;
}

} // namespace standin
