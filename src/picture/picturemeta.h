#pragma once
// What a picture says about itself besides its pixels (EXIF, XMP, IPTC),
// read and rewritten with exiv2 on copies in memory: the user's file is
// never touched.
#include "platform/picturetype.h"

#include <QByteArray>
#include <QString>

namespace ruvia {

struct PictureFacts {
    PictureType type = PictureType::Unknown;
    // GPS coordinates, or the place written out (city, country...).
    bool hasLocation = false;
    // Anything beyond the orientation and the colour profile.
    bool hasOtherMetadata = false;
};

enum class MetadataRemoval {
    None,
    Location,
    // Everything but what the picture needs to be shown right: its
    // orientation and its colour profile.
    AllButLooks,
};

PictureFacts ReadPictureFacts(const QByteArray& bytes);
// The same of a file, reading only the parts that hold the metadata.
PictureFacts ReadPictureFileFacts(const QString& path);
// The EXIF orientation, 1 (upright) to 8; 1 when there is none.
int PictureOrientation(const QByteArray& bytes);
// Whether the metadata of this type can be rewritten without touching the
// picture's data (JPEG, PNG, WebP, TIFF).
bool CanRewriteMetadata(PictureType type);
// Rewrites bytes' metadata in place, the picture's data byte for byte as it
// was. False with error set when exiv2 cannot write this picture; bytes are
// then unchanged. Nothing to remove leaves bytes as they are.
bool RemovePictureMetadata(QByteArray& bytes, MetadataRemoval what, QString* error = nullptr);
// Puts the metadata of original into converted (a JPEG or PNG made from it,
// already upright): the orientation becomes 1, a stale EXIF thumbnail and
// the original file's layout tags go, and what says less than what is kept.
// converted's colour profile stays. False with error set on failure.
bool CarryPictureMetadata(const QByteArray& original, QByteArray& converted, MetadataRemoval what,
                          QString* error = nullptr);

} // namespace ruvia
