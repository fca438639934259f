#pragma once
// What is posted for a picture: the user's bytes as they are when the
// service takes their type and they tell nothing the user asked to keep
// private; otherwise a copy in memory with its metadata rewritten, or the
// picture converted to a JPEG (a PNG when it has transparency).
#include "picture/picturemeta.h"
#include "platform/picturetype.h"

#include <QByteArray>
#include <QString>

namespace ruvia {

// Fine enough that a photograph shows no loss at the sizes the service
// serves it at, and about half the bytes of quality 100.
inline constexpr int kConvertedJpegQuality = 92;

struct PostingRules {
    // Types the service does not take become JPEG or PNG.
    bool convert = true;
    bool removeLocation = true;
    // Everything but the orientation and the colour profile.
    bool removeAllMetadata = false;

    MetadataRemoval removal() const
    {
        return removeAllMetadata ? MetadataRemoval::AllButLooks
               : removeLocation  ? MetadataRemoval::Location
                                 : MetadataRemoval::None;
    }
    // Whether these rules can change any picture: a picture known only by
    // its address must then be fetched and looked at before it is posted.
    bool changePictures() const { return convert || removal() != MetadataRemoval::None; }
};

// The rules the global settings give.
PostingRules CurrentPostingRules();

struct PicturePlan {
    PictureType type = PictureType::Unknown;
    // Decoded and encoded again (as a JPEG or a PNG).
    bool convert = false;
    // The location goes (it had one and the rules say so).
    bool removeLocation = false;
    // It holds a location that will be posted.
    bool postsLocation = false;
    // Its metadata is rewritten without touching the picture's data.
    bool rewrite = false;
};

// What will be done to a picture with these facts, without doing it.
PicturePlan PlanPicture(const PictureFacts& facts, const PostingRules& rules);
// The queue's words for the plan: "", "converted to JPEG", "location removed", ...
QString PlanText(const PicturePlan& plan);

struct PreparedPicture {
    QByteArray bytes;
    PictureType type = PictureType::Unknown;
    bool converted = false;
    // Why nothing can be posted; empty when bytes are ready.
    QString error;
};

// The bytes to post for original. Bytes of a type the service takes and
// with nothing to remove come back as they are, not copied.
PreparedPicture PreparePictureForPosting(const QByteArray& original, const PostingRules& rules);
// A file name with the extension the prepared type wants ("IMG_1.HEIC" ->
// "IMG_1.jpg"); name as it is when nothing was converted.
QString PostedFileName(const QString& name, const PreparedPicture& prepared);

} // namespace ruvia
