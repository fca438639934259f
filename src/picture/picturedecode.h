#pragma once
// The one way Ruvia reads a picture, whatever its type: Qt's image plugins
// for JPEG, PNG, GIF, BMP, WebP and TIFF, libheif for HEIC and AVIF. Every
// picture comes out upright (as a viewer shows it) and with its colour
// profile as its colour space.
#include "platform/picturetype.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace ruvia {

struct PictureHead {
    PictureType type = PictureType::Unknown;
    // Upright; invalid when the picture cannot be read.
    QSize size;
    // Why it cannot be read, for a message; empty when it can.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// The type and size from the picture's header, without decoding it.
PictureHead ReadPictureHead(const QByteArray& bytes);
// Reads only as much of the file as the header needs, where the type allows.
PictureHead ReadPictureFileHead(const QString& path);

// The whole picture, upright. With shortEdge above 0 it may come out
// smaller, its shorter side no shorter than shortEdge (a JPEG is then scaled
// down by its decoder, far faster). Null with error set when it cannot be
// decoded.
QImage DecodePicture(const QByteArray& bytes, QString* error = nullptr, int shortEdge = 0);
QImage DecodePictureFile(const QString& path, QString* error = nullptr, int shortEdge = 0);

// The picture names a file dialog offers: "*.JPG;*.JPEG;...;*.HEIC;*.AVIF".
QString PictureFilePatterns();
// "Pictures|<those>|All files|*.*", as the file dialogs take it.
QString PicturesDialogFilter();
// Whether a file's extension (without the dot, any case) names a picture type
// Ruvia reads.
bool IsPictureExtension(const QString& extension);

} // namespace ruvia
