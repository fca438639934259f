#pragma once
// Pictures made at run time (by the tests, the benchmarks, the demo): a
// landscape drawing whose four
// quarters have four colours, so a test sees at once whether it came out
// upright; saved as any type Ruvia reads, with EXIF written by exiv2 (GPS,
// camera, orientation) and, for HEIC and AVIF, encoded by libheif.
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>

namespace ruvia::samples {

// Top left red, top right green, bottom left blue, bottom right yellow.
QImage quarteredPicture(int width = 64, int height = 48, bool transparentCorner = false);
// Whether picture shows quarteredPicture's quarters where they belong
// (sampled at the middle of each quarter, within tolerance per channel).
bool isUprightQuartered(const QImage& picture, int tolerance = 60);
// The pixels to store so that a viewer applying EXIF orientation shows upright.
QImage storedForOrientation(const QImage& upright, int orientation);

struct PictureTags {
    bool gps = false;
    int orientation = 0; // 0: none written
    QString make;        // Exif.Image.Make, "" for none
};

// format: "jpeg", "png", "webp", "tiff", "bmp" (no tags), "heic", "avif".
// orientation in tags turns the stored pixels so that the picture shows
// upright; HEIC and AVIF say it in their own rotation boxes (and in EXIF, as
// phones do), the others in EXIF.
QByteArray makePicture(const QString& format, const PictureTags& tags = {},
                       const QImage& upright = quarteredPicture());
// The same for a big picture (bench): a photograph-like gradient of
// width x height.
QByteArray makeBigPicture(const QString& format, int width, int height, const PictureTags& tags);

// Metadata as exiv2 reads it from bytes: "Exif.Image.Make" -> "Ruvia Camera".
QString exifValue(const QByteArray& bytes, const char* key);
bool hasGps(const QByteArray& bytes);
// A JPEG's entropy-coded data: everything from its first SOS marker on.
QByteArray jpegScanData(const QByteArray& jpeg);
// The ICC profile of a picture as exiv2 sees it; empty when none.
QByteArray iccProfileOf(const QByteArray& bytes);
// A JPEG whose colour profile is Display P3, as a phone writes.
QByteArray withDisplayP3(const QImage& picture);

} // namespace ruvia::samples
