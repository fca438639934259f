#pragma once
// What kind of picture some bytes are, told by their first bytes (never by a
// file's name, which a phone or a browser may have got wrong), and which of
// the kinds the service is known to take as they are.
#include <QByteArray>
#include <QString>

namespace ruvia {

enum class PictureType { Unknown, Jpeg, Png, Gif, Bmp, WebP, Tiff, Heic, Avif };

// From the first 32 bytes or more.
PictureType SniffPictureType(const QByteArray& head);
// "JPEG", "PNG", "GIF", "BMP", "WebP", "TIFF", "HEIC", "AVIF"; "" for Unknown.
QString PictureTypeName(PictureType type);
// "image/jpeg" ...; "" for Unknown.
QString PictureTypeMime(PictureType type);
// The service documents JPEG, GIF and PNG and nothing else: every other type
// is posted as one of those unless the user asked otherwise. The one list.
bool ServiceTakesPictureType(PictureType type);

} // namespace ruvia
