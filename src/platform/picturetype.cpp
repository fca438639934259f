/*
 * Tells a picture's type from its leading bytes by testing fixed signatures in turn, with the
 * brands of an ISO media ftyp box as the last resort for HEIC and AVIF. It also maps each type to
 * a display name and a MIME type. The sniffed type drives the name, the MIME type and the service
 * check. Unknown gives empty strings and is not taken by the service.
 */
#include "platform/picturetype.h"

#include <QList>

namespace ruvia {

namespace {
// The brands of an ISO media file (ftyp box) that say HEIF with HEVC or AV1.
PictureType isoMediaType(const QByteArray& head)
{
    // Bytes 4 to 7 hold the box type. The first 16 bytes cover size, type, major brand and minor
    // version, so anything shorter cannot be an ftyp box.
    if (head.size() < 16 || head.mid(4, 4) != "ftyp")
        return PictureType::Unknown;
    // The box size is big-endian. Example: 00 00 00 1C gives 28, so compatible brands sit at 16,
    // 20 and 24, three of them.
    const quint32 boxSize = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16) |
                            (quint32(quint8(head[2])) << 8) | quint32(quint8(head[3]));
    // The major brand, then after the minor version the compatible ones.
    QList<QByteArray> brands{head.mid(8, 4)};
    // Brand reading stops at the box's end or at the last byte given, whichever comes first. A box
    // size under 16 leaves only the major brand.
    const qsizetype end = qMin(qsizetype(boxSize), head.size());
    for (qsizetype at = 16; at + 4 <= end; at += 4)
        brands.append(head.mid(at, 4));
    // AVIF brands are looked for across every brand before any HEIF brand, so a box listing both
    // mif1 and avif comes out Avif.
    for (const QByteArray& b : brands)
        if (b == "avif" || b == "avis")
            return PictureType::Avif;
    for (const QByteArray& b : brands)
        if (b == "heic" || b == "heix" || b == "heim" || b == "heis" || b == "hevc" ||
            b == "hevx" || b == "mif1" || b == "msf1")
            return PictureType::Heic;
    return PictureType::Unknown;
}
} // namespace

PictureType SniffPictureType(const QByteArray& head)
{
    // Each test looks only at the start of head. Input shorter than a signature fails startsWith
    // and falls through, ending as Unknown.
    if (head.startsWith("\xFF\xD8\xFF"))
        return PictureType::Jpeg;
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return PictureType::Png;
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a"))
        return PictureType::Gif;
    // WebP needs 12 bytes: RIFF, a four-byte size, then WEBP at offset 8. Other RIFF files fall
    // through.
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP")
        return PictureType::WebP;
    // The length 4 is given explicitly because these signatures hold a NUL, where a plain C string
    // would end.
    if (head.startsWith(QByteArray("II*\0", 4)) || head.startsWith(QByteArray("MM\0*", 4)))
        return PictureType::Tiff;
    if (head.startsWith("BM"))
        return PictureType::Bmp;
    // Whatever is left is tried as ISO media, which returns Unknown when it is not.
    return isoMediaType(head);
}

QString PictureTypeName(PictureType type)
{
    switch (type) {
    case PictureType::Jpeg: return QStringLiteral("JPEG");
    case PictureType::Png: return QStringLiteral("PNG");
    case PictureType::Gif: return QStringLiteral("GIF");
    case PictureType::Bmp: return QStringLiteral("BMP");
    case PictureType::WebP: return QStringLiteral("WebP");
    case PictureType::Tiff: return QStringLiteral("TIFF");
    case PictureType::Heic: return QStringLiteral("HEIC");
    case PictureType::Avif: return QStringLiteral("AVIF");
    // Unknown leaves the switch and gets the empty string, as does any value outside the enum.
    case PictureType::Unknown: break;
    }
    return {};
}

QString PictureTypeMime(PictureType type)
{
    switch (type) {
    case PictureType::Jpeg: return QStringLiteral("image/jpeg");
    case PictureType::Png: return QStringLiteral("image/png");
    case PictureType::Gif: return QStringLiteral("image/gif");
    case PictureType::Bmp: return QStringLiteral("image/bmp");
    case PictureType::WebP: return QStringLiteral("image/webp");
    case PictureType::Tiff: return QStringLiteral("image/tiff");
    case PictureType::Heic: return QStringLiteral("image/heic");
    case PictureType::Avif: return QStringLiteral("image/avif");
    case PictureType::Unknown: break;
    }
    return {};
}

bool ServiceTakesPictureType(PictureType type)
{
    // Every other type, Unknown included, is false.
    return type == PictureType::Jpeg || type == PictureType::Png || type == PictureType::Gif;
}

} // namespace ruvia
