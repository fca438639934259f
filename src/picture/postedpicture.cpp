/*
 * Turns the posting rules and a picture's metadata facts into a plan, then carries it out on a
 * copy. PlanPicture chooses between keeping, rewriting and converting. PreparePictureForPosting
 * runs that plan: it rewrites metadata in place, or it decodes, re-encodes and carries the kept
 * metadata over.
 */
#include "picture/postedpicture.h"

#include "core/settings.h"
#include "picture/picturedecode.h"

#include <QBuffer>
#include <QImageWriter>

namespace ruvia {

namespace {

// Converting to ARGB32 first lets any source format be read the same way. An image with an alpha
// channel but only opaque pixels counts as without transparency, so it becomes a JPEG.
bool hasTransparency(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return false;
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) != 255)
                return true;
    }
    return false;
}

QByteArray encode(const QImage& picture, PictureType type)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, type == PictureType::Png ? "png" : "jpeg");
    // Qt writes 4:2:0 as cameras do; an optimised (two-pass) write would
    // save a few per cent for a fifth more time.
    if (type == PictureType::Jpeg)
        writer.setQuality(kConvertedJpegQuality);
    return writer.write(picture) ? out : QByteArray();
}

} // namespace

PostingRules CurrentPostingRules()
{
    return {SET_PostPicturesAsJpeg, SET_RemovePictureLocation, SET_RemovePictureMetadata};
}

PicturePlan PlanPicture(const PictureFacts& facts, const PostingRules& rules)
{
    PicturePlan plan;
    plan.type = facts.type;
    if (facts.type == PictureType::Unknown)
        return plan;
    const MetadataRemoval removal = rules.removal();
    // removes is true only when the chosen removal finds something: under Location, a picture
    // without a location gives false even though the rule is on.
    const bool removes = (removal == MetadataRemoval::Location && facts.hasLocation) ||
                         (removal == MetadataRemoval::AllButLooks &&
                          (facts.hasLocation || facts.hasOtherMetadata));
    plan.convert = rules.convert && !ServiceTakesPictureType(facts.type);
    // Where exiv2 cannot rewrite the type, the location goes by converting:
    // keeping a user's home private matters more than the type they chose.
    if (!plan.convert && removes && !CanRewriteMetadata(facts.type) && facts.type != PictureType::Gif)
        plan.convert = true;
    // A conversion already carries over only the kept metadata, so a rewrite is needed only when
    // nothing is converted.
    plan.rewrite = removes && !plan.convert;
    // Example: a JPEG with GPS under rules removing only the location gives removal Location,
    // removes true, no conversion, so rewrite, removeLocation true, postsLocation false.
    plan.removeLocation = facts.hasLocation && removal != MetadataRemoval::None;
    plan.postsLocation = facts.hasLocation && !plan.removeLocation;
    return plan;
}

QString PlanText(const PicturePlan& plan)
{
    QStringList parts;
    if (plan.convert)
        parts.append(QStringLiteral("%1, posted as JPEG").arg(PictureTypeName(plan.type)));
    if (plan.removeLocation)
        parts.append(QStringLiteral("location removed"));
    if (plan.postsLocation)
        parts.append(QStringLiteral("location will be posted"));
    return parts.join(QStringLiteral("; "));
}

PreparedPicture PreparePictureForPosting(const QByteArray& original, const PostingRules& rules)
{
    PreparedPicture prepared;
    // The type comes from the first 64 bytes. The unchanged and rewritten paths report it as it
    // is, and only a conversion replaces it.
    prepared.type = SniffPictureType(original.left(64));
    const PicturePlan plan = PlanPicture(ReadPictureFacts(original), rules);
    if (!plan.convert && !plan.rewrite) {
        prepared.bytes = original;
        return prepared;
    }
    if (plan.rewrite) {
        QByteArray bytes = original;
        // On failure prepared.bytes stays empty and error holds the reason, so the caller gets
        // nothing to post rather than the original with its metadata.
        if (RemovePictureMetadata(bytes, rules.removal(), &prepared.error))
            prepared.bytes = bytes;
        return prepared;
    }
    const QImage picture = DecodePicture(original, &prepared.error);
    if (picture.isNull())
        return prepared;
    prepared.type = hasTransparency(picture) ? PictureType::Png : PictureType::Jpeg;
    QByteArray bytes = encode(picture, prepared.type);
    if (bytes.isEmpty()) {
        prepared.error = QStringLiteral("The picture could not be encoded as %1.")
                             .arg(PictureTypeName(prepared.type));
        return prepared;
    }
    if (!CarryPictureMetadata(original, bytes, rules.removal(), &prepared.error))
        return prepared;
    prepared.bytes = bytes;
    prepared.converted = true;
    return prepared;
}

QString PostedFileName(const QString& name, const PreparedPicture& prepared)
{
    if (!prepared.converted)
        return name;
    // A dot at position 0 is not taken as an extension: ".heic" keeps its whole name as the stem
    // and becomes ".heic.jpg".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    return stem + (prepared.type == PictureType::Png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

} // namespace ruvia
