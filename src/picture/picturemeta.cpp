/*
 * Reads, inspects and strips picture metadata with exiv2, turning to libheif for the EXIF and XMP
 * blocks of HEIC and AVIF files. Each reading path gathers exif, xmp, iptc and the file comment
 * into one Metadata value. dropMetadata then prunes that value by key, while collectFacts only
 * looks at it to report what it holds. For a rewrite, exiv2 writes into its in-memory copy, and
 * bytesOf reads that copy back into a QByteArray. The one piece of shared state is exiv2's global
 * setup, which every path reaches through initialiseExiv2 before it touches exiv2.
 */
#include "picture/picturemeta.h"

#include <QFile>

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <array>
#include <vector>
#include <mutex>
#include <string>

namespace ruvia {

namespace {

void initialiseExiv2()
{
    // call_once runs the setup once per process, even when several threads arrive together; the
    // other callers wait until it has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        // Its warnings about odd files would reach the terminal, not the user.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // XMP parsing needs this global setup before any XmpParser::decode or readMetadata, and
        // enableBMFF lets exiv2 open the ISO BMFF family that HEIF belongs to.
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
    });
}

// Exiv2 reads the bytes where they are; only a write copies them.
Exiv2::Image::AutoPtr openImage(const QByteArray& bytes)
{
    initialiseExiv2();
    // The caller must keep bytes alive and unchanged for as long as the returned image is used.
    // Callers check for a null result and also catch what exiv2 throws.
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
        reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
    if (image.get())
        image->readMetadata();
    return image;
}


// What a picture's metadata holds, from exiv2 or, for HEIC and AVIF, from
// libheif (exiv2 0.27 does not find the EXIF of every HEIF file).
struct Metadata {
    Exiv2::ExifData exif;
    Exiv2::XmpData xmp;
    Exiv2::IptcData iptc;
    // The file's free-text comment block; empty when there is none. Only AllButLooks removes it.
    std::string comment;
};

bool isHeif(PictureType type) { return type == PictureType::Heic || type == PictureType::Avif; }

// Returns true once the primary image handle is found, even when it has no metadata blocks. A
// block that is empty or fails to read is skipped rather than failing the whole read. The context
// reads bytes in place, so it is freed here before bytes can go away.
bool readHeifMetadata(const QByteArray& bytes, Metadata& out)
{
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    bool ok = heif_context_read_from_memory_without_copy(context, bytes.constData(),
                                                         size_t(bytes.size()), nullptr)
                      .code == heif_error_Ok &&
              heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok;
    if (ok) {
        // The nullptr type filter counts blocks of every type; qMax keeps a negative count from
        // becoming a huge vector size.
        const int count = heif_image_handle_get_number_of_metadata_blocks(handle, nullptr);
        std::vector<heif_item_id> ids(size_t(qMax(count, 0)));
        heif_image_handle_get_list_of_metadata_block_IDs(handle, nullptr, ids.data(), count);
        for (heif_item_id id : ids) {
            std::vector<Exiv2::byte> data(heif_image_handle_get_metadata_size(handle, id));
            if (data.empty() ||
                heif_image_handle_get_metadata(handle, id, data.data()).code != heif_error_Ok)
                continue;
            const std::string type = heif_image_handle_get_metadata_type(handle, id);
            const std::string content = heif_image_handle_get_metadata_content_type(handle, id);
            // A sample trace: the leading bytes 00 00 00 06 give offset 6, so the TIFF header
            // starts at data[10] and decoding covers data.size() - 10 bytes. The check on the next
            // line keeps at least one byte in range.
            if (type == "Exif" && data.size() > 4) {
                // Four bytes of offset to the TIFF header come first.
                const size_t offset = (size_t(data[0]) << 24) | (size_t(data[1]) << 16) |
                                      (size_t(data[2]) << 8) | size_t(data[3]);
                if (4 + offset < data.size())
                    Exiv2::ExifParser::decode(out.exif, data.data() + 4 + offset,
                                              uint32_t(data.size() - 4 - offset));
            } else if (content == "application/rdf+xml") {
                Exiv2::XmpParser::decode(out.xmp,
                                         std::string(reinterpret_cast<const char*>(data.data()),
                                                     data.size()));
            }
        }
    }
    if (handle)
        heif_image_handle_release(handle);
    heif_context_free(context);
    return ok;
}

// Throws what exiv2 throws.
bool readMetadata(const QByteArray& bytes, Metadata& out)
{
    // Sixty-four bytes are enough for SniffPictureType to tell the type apart.
    if (isHeif(SniffPictureType(bytes.left(64)))) {
        initialiseExiv2();
        return readHeifMetadata(bytes, out);
    }
    const Exiv2::Image::AutoPtr image = openImage(bytes);
    if (!image.get())
        return false;
    out.exif = image->exifData();
    out.xmp = image->xmpData();
    out.iptc = image->iptcData();
    out.comment = image->comment();
    return true;
}

bool startsWith(const std::string& key, const char* prefix)
{
    // rfind starting at position 0 can only match at the very start, so this is a prefix test.
    return key.rfind(prefix, 0) == 0;
}

// Where a picture was taken, in any of the three kinds of metadata: the
// coordinates and the place written out.
bool isLocationKey(const std::string& key)
{
    // Prefixes, not whole keys, so every GPS sub-tag and each Location sub-field matches.
    static const std::array<const char*, 14> prefixes{
        "Exif.GPSInfo.", "Exif.Image.GPSTag", "Xmp.exif.GPS", "Xmp.photoshop.City",
        "Xmp.photoshop.State", "Xmp.photoshop.Country", "Xmp.iptc.Location",
        "Xmp.iptc.CountryCode", "Xmp.iptcExt.Location", "Iptc.Application2.City",
        "Iptc.Application2.SubLocation", "Iptc.Application2.ProvinceState",
        "Iptc.Application2.CountryName", "Iptc.Application2.CountryCode"};
    for (const char* p : prefixes)
        if (startsWith(key, p))
            return true;
    return false;
}

bool isLooksKey(const std::string& key)
{
    return key == "Exif.Image.Orientation" || key == "Xmp.tiff.Orientation";
}

// Tags that describe how the original file lays out its data (a TIFF's
// strips, an EXIF thumbnail): wrong in any other file.
bool isLayoutKey(const std::string& key)
{
    static const std::array<const char*, 16> keys{
        "Exif.Image.ImageWidth", "Exif.Image.ImageLength", "Exif.Image.BitsPerSample",
        "Exif.Image.Compression", "Exif.Image.PhotometricInterpretation",
        "Exif.Image.StripOffsets", "Exif.Image.SamplesPerPixel", "Exif.Image.RowsPerStrip",
        "Exif.Image.StripByteCounts", "Exif.Image.PlanarConfiguration", "Exif.Image.TileWidth",
        "Exif.Image.TileLength", "Exif.Image.TileOffsets", "Exif.Image.TileByteCounts",
        "Exif.Image.ExtraSamples", "Exif.Image.SampleFormat"};
    // These four families are matched as prefixes; the array below is matched exactly.
    if (startsWith(key, "Exif.Thumbnail.") || startsWith(key, "Exif.SubImage") ||
        startsWith(key, "Exif.Image.NewSubfileType") || startsWith(key, "Exif.Image.InterColorProfile"))
        return true;
    for (const char* k : keys)
        if (key == k)
            return true;
    return false;
}

template <typename Data, typename Keep>
bool eraseIf(Data& data, Keep drop)
{
    bool erased = false;
    for (auto it = data.begin(); it != data.end();) {
        // erase hands back the next iterator, so the loop advances only when nothing was removed.
        if (drop(it->key())) {
            it = data.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

// Removes from the metadata what `what` asks; true when anything went.
bool dropMetadata(Metadata& m, MetadataRemoval what)
{
    if (what == MetadataRemoval::None)
        return false;
    // AllButLooks drops every key except the orientation ones; any other value than None drops
    // only location keys.
    const auto drop = [what](const std::string& key) {
        return what == MetadataRemoval::AllButLooks ? !isLooksKey(key) : isLocationKey(key);
    };
    bool erased = eraseIf(m.exif, drop);
    // eraseIf comes first in each line so it always runs; written the other way round, an earlier
    // true would short-circuit and skip erasing later parts.
    erased = eraseIf(m.iptc, drop) || erased;
    erased = eraseIf(m.xmp, drop) || erased;
    if (what == MetadataRemoval::AllButLooks && !m.comment.empty()) {
        m.comment.clear();
        erased = true;
    }
    return erased;
}

QByteArray bytesOf(Exiv2::BasicIo& io)
{
    io.open();
    QByteArray out(qsizetype(io.size()), Qt::Uninitialized);
    io.seek(0, Exiv2::BasicIo::beg);
    // A short read gives an empty result, and callers treat that as failure.
    const long read = io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
    io.close();
    return read == long(out.size()) ? out : QByteArray();
}

QString describe(const std::exception& e)
{
    return QStringLiteral("The picture's metadata cannot be rewritten (%1).")
        .arg(QString::fromLocal8Bit(e.what()));
}

} // namespace

namespace {
// Only ever sets flags to true, so facts already set stay set. Orientation keys count as neither a
// location nor other metadata.
void collectFacts(const Metadata& m, PictureFacts& facts)
{
    const auto look = [&facts](const std::string& key) {
        if (isLocationKey(key))
            facts.hasLocation = true;
        else if (!isLooksKey(key))
            facts.hasOtherMetadata = true;
    };
    for (const auto& d : m.exif)
        look(d.key());
    for (const auto& d : m.iptc)
        look(d.key());
    for (const auto& d : m.xmp)
        look(d.key());
    if (!m.comment.empty())
        facts.hasOtherMetadata = true;
}
} // namespace

PictureFacts ReadPictureFileFacts(const QString& path)
{
    PictureFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    // peek leaves the read position alone, so readAll below still gets the whole file.
    facts.type = SniffPictureType(file.peek(64));
    if (facts.type == PictureType::Unknown)
        return facts;
    // HEIF metadata comes from libheif, which works on bytes, so the whole file is loaded. Other
    // types let exiv2 read from the path itself.
    if (isHeif(facts.type))
        return ReadPictureFacts(file.readAll());
    file.close();
    try {
        initialiseExiv2();
        const Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(path.toStdString());
        if (image.get()) {
            image->readMetadata();
            Metadata m{image->exifData(), image->xmpData(), image->iptcData(), image->comment()};
            collectFacts(m, facts);
        }
    } catch (const std::exception&) {
    }
    return facts;
}

PictureFacts ReadPictureFacts(const QByteArray& bytes)
{
    PictureFacts facts;
    facts.type = SniffPictureType(bytes.left(64));
    if (facts.type == PictureType::Unknown)
        return facts;
    try {
        Metadata m;
        if (readMetadata(bytes, m))
            collectFacts(m, facts);
    } catch (const std::exception&) {
        // A picture whose metadata exiv2 cannot parse says nothing we could find.
    }
    return facts;
}

// Returns the EXIF orientation from 1 to 8, and 1 (upright) when there is none, it is out of range
// (0 or 9 both give 1) or reading fails. XMP orientation is not consulted.
int PictureOrientation(const QByteArray& bytes)
{
    try {
        const Exiv2::Image::AutoPtr image = openImage(bytes);
        if (!image.get())
            return 1;
        const auto it = image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (it != image->exifData().end() && it->count() > 0) {
            const long value = it->toLong();
            return value >= 1 && value <= 8 ? int(value) : 1;
        }
    } catch (const std::exception&) {
    }
    return 1;
}

bool CanRewriteMetadata(PictureType type)
{
    return type == PictureType::Jpeg || type == PictureType::Png || type == PictureType::WebP ||
           type == PictureType::Tiff;
}

bool RemovePictureMetadata(QByteArray& bytes, MetadataRemoval what, QString* error)
{
    if (what == MetadataRemoval::None)
        return true;
    // Types outside CanRewriteMetadata fail at once with a message. A null image below fails
    // without setting error.
    if (!CanRewriteMetadata(SniffPictureType(bytes.left(64)))) {
        if (error)
            *error = QStringLiteral("The metadata of this type of picture cannot be rewritten.");
        return false;
    }
    try {
        const Exiv2::Image::AutoPtr image = openImage(bytes);
        if (!image.get())
            return false;
        Metadata m{image->exifData(), image->xmpData(), image->iptcData(), image->comment()};
        // When nothing matched, bytes are left untouched and the call still succeeds.
        if (!dropMetadata(m, what))
            return true;
        // Only what changed is set: exiv2 refuses to set a part some types
        // cannot hold (an IPTC block or a comment in a WebP), even unchanged.
        if (m.exif.count() != image->exifData().count())
            image->setExifData(m.exif);
        if (m.xmp.count() != image->xmpData().count())
            image->setXmpData(m.xmp);
        if (m.iptc.count() != image->iptcData().count())
            image->setIptcData(m.iptc);
        if (m.comment.empty() && !image->comment().empty())
            image->clearComment();
        // Writes into exiv2's in-memory copy; bytesOf then reads that copy back out.
        image->writeMetadata();
        const QByteArray rewritten = bytesOf(image->io());
        if (rewritten.isEmpty()) {
            if (error)
                *error = QStringLiteral("The rewritten picture could not be read back.");
            return false;
        }
        bytes = rewritten;
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

// Copies the original's metadata, pruned by `what`, into converted. An original whose metadata
// cannot be read, or that is left with nothing to carry, returns true with converted unchanged.
bool CarryPictureMetadata(const QByteArray& original, QByteArray& converted, MetadataRemoval what,
                          QString* error)
{
    try {
        Metadata source;
        try {
            if (!readMetadata(original, source))
                return true;
        } catch (const std::exception&) {
            // Metadata exiv2 cannot read is not carried; the picture still is.
            return true;
        }
        dropMetadata(source, what);
        Exiv2::ExifData& exif = source.exif;
        // Layout tags describe the original file's encoding and would misdescribe converted's.
        eraseIf(exif, [](const std::string& key) { return isLayoutKey(key); });
        Exiv2::XmpData& xmp = source.xmp;
        // The pixels were turned upright when they were decoded.
        if (exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")) != exif.end())
            exif["Exif.Image.Orientation"] = uint16_t(1);
        if (xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation")) != xmp.end())
            xmp["Xmp.tiff.Orientation"] = "1";
        if (exif.empty() && xmp.empty() && source.iptc.empty() && source.comment.empty())
            return true;
        const Exiv2::Image::AutoPtr target = openImage(converted);
        if (!target.get())
            return false;
        // The target's own exif, xmp and iptc are replaced by the source's. Its comment is
        // replaced only when the source has one.
        target->setExifData(exif);
        target->setXmpData(xmp);
        target->setIptcData(source.iptc);
        if (!source.comment.empty())
            target->setComment(source.comment);
        target->writeMetadata();
        const QByteArray rewritten = bytesOf(target->io());
        if (rewritten.isEmpty()) {
            if (error)
                *error = QStringLiteral("The converted picture could not be read back.");
            return false;
        }
        converted = rewritten;
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = describe(e);
        return false;
    }
}

} // namespace ruvia
