// Pictures of every type Ruvia reads, made here with the libraries it reads
// them with: decoded upright, refused with a reason when damaged, their
// location removed without touching a JPEG's picture data, and converted to
// what the service takes with the rest of their metadata kept.
#include "samplepictures.h"

#include "base/picturefingerprint.h"
#include "picture/heifdecoder.h"
#include "picture/heiflayout.h"
#include "picture/picturedecode.h"
#include "picture/picturemeta.h"
#include "picture/postedpicture.h"

#include <QColorSpace>
#include <QTest>

#include <libheif/heif.h>

#include <memory>

using namespace ruvia;
using samples::PictureTags;

namespace {
using HeifImage = std::unique_ptr<heif_image, void (*)(const heif_image*)>;

// A HEIF picture decoded by libheif alone, or with the decoder named.
HeifImage libheifDecode(const QByteArray& bytes, heif_colorspace space, heif_chroma chroma,
                        const char* decoder = nullptr)
{
    // The deleter is heif_image_release, so a failed read or decode returns an empty HeifImage
    // that callers test for; the handle, options and context are freed on each path before
    // returning.
    HeifImage image(nullptr, heif_image_release);
    heif_context* context = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    // The "without_copy" read keeps pointing into `bytes`, which must stay alive until the context
    // is freed at the end of this function.
    if (heif_context_read_from_memory_without_copy(context, bytes.constData(), size_t(bytes.size()), nullptr)
                .code == heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &handle).code == heif_error_Ok) {
        heif_decoding_options* options = heif_decoding_options_alloc();
        // A null decoder_id lets libheif choose; a named one forces that decoder, which is how two
        // decoders are compared on the same file.
        options->decoder_id = decoder;
        heif_image* decoded = nullptr;
        if (heif_decode_image(handle, &decoded, space, chroma, options).code == heif_error_Ok)
            image.reset(decoded);
        heif_decoding_options_free(options);
        heif_image_handle_release(handle);
    }
    heif_context_free(context);
    return image;
}

// A photograph-like picture whose quarters still tell which way is up.
QImage photoLike(int width, int height)
{
    QImage picture = samples::quarteredPicture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Multiplying by two primes and keeping bits 3 to 7 gives a grain of 0 to 31, used as
            // -16 to 15: for x = 1, y = 0, 7919 >> 3 = 989 and 989 & 31 = 29, so red goes up by
            // 13.
            const int grain = ((x * 7919 + y * 104729) >> 3) & 31;
            // Green rises with x % 40 and blue with y % 30 on top of the grain; qBound keeps each
            // channel within 0 to 255.
            picture.setPixelColor(x, y, QColor(qBound(0, c.red() + grain - 16, 255), qBound(0, c.green() + x % 40, 255),
                                               qBound(0, c.blue() + y % 30, 255)));
        }
    return picture;
}

QImage rawDecode(const QByteArray& bytes)
{
    // As the service would see it if it ignored orientation tags.
    QImage image;
    image.loadFromData(bytes);
    return image;
}
} // namespace

class TestPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesEveryTypeUpright_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<int>("type");
        QTest::newRow("jpeg") << "jpeg" << 0 << int(PictureType::Jpeg);
        QTest::newRow("jpeg turned") << "jpeg" << 6 << int(PictureType::Jpeg);
        QTest::newRow("png") << "png" << 0 << int(PictureType::Png);
        QTest::newRow("webp turned") << "webp" << 6 << int(PictureType::WebP);
        QTest::newRow("webp upside down") << "webp" << 3 << int(PictureType::WebP);
        QTest::newRow("tiff turned") << "tiff" << 8 << int(PictureType::Tiff);
        QTest::newRow("heic") << "heic" << 0 << int(PictureType::Heic);
        // Turned by rotation boxes. (libheif 1.15 writes the mirrored
        // orientations so that its own reader shows them mirrored: they are
        // compared with libheif's reading below instead.)
        QTest::newRow("heic upside down") << "heic" << 3 << int(PictureType::Heic);
        QTest::newRow("heic turned") << "heic" << 6 << int(PictureType::Heic);
        QTest::newRow("heic turned back") << "heic" << 8 << int(PictureType::Heic);
        QTest::newRow("avif turned") << "avif" << 6 << int(PictureType::Avif);
        QTest::newRow("avif") << "avif" << 0 << int(PictureType::Avif);
    }
    // Whatever the orientation, the head must report 64 x 48 and the decoded picture must pass
    // isUprightQuartered, so ReadPictureHead and DecodePicture must handle the tag or rotation box
    // in the same way.
    void decodesEveryTypeUpright()
    {
        QFETCH(QString, format);
        QFETCH(int, orientation);
        QFETCH(int, type);
        const QByteArray bytes = samples::makePicture(format, {false, orientation, {}});
        QVERIFY(!bytes.isEmpty());
        const PictureHead head = ReadPictureHead(bytes);
        // QVERIFY2 prints the reader's own error, so a failing row shows why it was refused.
        QVERIFY2(head.ok(), qPrintable(head.error));
        QCOMPARE(int(head.type), type);
        QCOMPARE(head.size, QSize(64, 48));
        QString error;
        const QImage picture = DecodePicture(bytes, &error);
        QVERIFY2(!picture.isNull(), qPrintable(error));
        QVERIFY(samples::isUprightQuartered(picture));
    }

    void damagedFilesAreRefusedWithAReason_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"));
        QTest::newRow("empty") << QByteArray() << "empty";
        QTest::newRow("text") << QByteArray("Dear diary, today I took a photograph.") << "not a picture";
        QTest::newRow("heic cut short") << heic.left(heic.size() / 3) << "damaged";
        // Recognised as a JPEG by its first bytes but ending inside its first segment, it must be
        // called damaged, not "not a picture".
        QTest::newRow("jpeg head only") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) << "damaged";
    }
    void damagedFilesAreRefusedWithAReason()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        const PictureHead head = ReadPictureHead(bytes);
        QVERIFY(!head.ok());
        QVERIFY2(head.error.contains(says), qPrintable(head.error));
        // The refusal holds for decoding too: DecodePicture without an error pointer still returns
        // a null image.
        QVERIFY(DecodePicture(bytes).isNull());
    }

    void locationLeavesAJpegsPictureDataUntouched()
    {
        const QByteArray original = samples::makePicture(
            QStringLiteral("jpeg"), {true, 6, QStringLiteral("Ruvia Camera")});
        QVERIFY(samples::hasGps(original));
        QVERIFY(ReadPictureFacts(original).hasLocation);
        // With default rules a JPEG is not converted; only its GPS data goes.
        const PreparedPicture posted = PreparePictureForPosting(original, {});
        QVERIFY2(posted.error.isEmpty(), qPrintable(posted.error));
        QVERIFY(!posted.converted);
        QCOMPARE(int(posted.type), int(PictureType::Jpeg));
        QVERIFY(!samples::hasGps(posted.bytes));
        QVERIFY(!ReadPictureFacts(posted.bytes).hasLocation);
        // The scan data is the coded picture, and checking that it is over 100 bytes keeps an
        // empty extraction from making the comparison below pass trivially.
        const QByteArray scan = samples::jpegScanData(original);
        QVERIFY(scan.size() > 100);
        QCOMPARE(samples::jpegScanData(posted.bytes), scan);
        // The other tags survive: the make, the date and orientation 6, which stays because the
        // pixels were not turned.
        QCOMPARE(samples::exifValue(posted.bytes, "Exif.Image.Make"), QStringLiteral("Ruvia Camera"));
        QCOMPARE(samples::exifValue(posted.bytes, "Exif.Image.Orientation"), QStringLiteral("6"));
        QCOMPARE(samples::exifValue(posted.bytes, "Exif.Photo.DateTimeOriginal"),
                 QStringLiteral("2026:06:01 12:00:00"));
    }

    void removingAllMetadataKeepsWhatThePictureNeedsToShow()
    {
        const QByteArray p3 = samples::withDisplayP3(samples::quarteredPicture());
        PostingRules rules;
        rules.removeAllMetadata = true;
        const QByteArray original =
            samples::makePicture(QStringLiteral("jpeg"), {true, 6, QStringLiteral("Ruvia Camera")});
        const PreparedPicture posted = PreparePictureForPosting(original, rules);
        QVERIFY2(posted.error.isEmpty(), qPrintable(posted.error));
        QVERIFY(!samples::hasGps(posted.bytes));
        QVERIFY(samples::exifValue(posted.bytes, "Exif.Image.Make").isEmpty());
        QVERIFY(samples::exifValue(posted.bytes, "Exif.Photo.DateTimeOriginal").isEmpty());
        // Even with all metadata removed, the orientation tag stays, because the pixels are
        // unchanged and would show turned without it; the isUprightQuartered check below confirms
        // this.
        QCOMPARE(samples::exifValue(posted.bytes, "Exif.Image.Orientation"), QStringLiteral("6"));
        QCOMPARE(samples::jpegScanData(posted.bytes), samples::jpegScanData(original));
        QVERIFY(samples::isUprightQuartered(DecodePicture(posted.bytes)));
        // The colour profile is no detail about the user: it stays.
        PreparedPicture profiled = PreparePictureForPosting(p3, rules);
        QVERIFY(!samples::iccProfileOf(p3).isEmpty());
        QCOMPARE(samples::iccProfileOf(profiled.bytes), samples::iccProfileOf(p3));
    }

    void convertsWhatTheServiceDoesNotTake_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("orientation");
        QTest::newRow("heic") << "heic" << 6;
        QTest::newRow("avif") << "avif" << 0;
        QTest::newRow("webp") << "webp" << 6;
        QTest::newRow("tiff") << "tiff" << 8;
        QTest::newRow("bmp (no metadata)") << "bmp" << 0;
    }
    void convertsWhatTheServiceDoesNotTake()
    {
        QFETCH(QString, format);
        QFETCH(int, orientation);
        // A BMP is made without tags, so its row skips the make check.
        const bool tagged = format != QStringLiteral("bmp");
        const QByteArray original = samples::makePicture(
            format, tagged ? PictureTags{true, orientation, QStringLiteral("Ruvia Camera")} : PictureTags{});
        const PreparedPicture posted = PreparePictureForPosting(original, {});
        QVERIFY2(posted.error.isEmpty(), qPrintable(posted.error));
        QVERIFY(posted.converted);
        QCOMPARE(int(posted.type), int(PictureType::Jpeg));
        QCOMPARE(int(SniffPictureType(posted.bytes)), int(PictureType::Jpeg));
        // Upright in its pixels, for a viewer that reads no tags at all.
        QVERIFY(samples::isUprightQuartered(rawDecode(posted.bytes)));
        const QString orientationTag = samples::exifValue(posted.bytes, "Exif.Image.Orientation");
        // The tag must be absent or 1 once the pixels are turned, or a viewer that does read tags
        // would turn the picture a second time.
        QVERIFY2(orientationTag.isEmpty() || orientationTag == QStringLiteral("1"),
                 qPrintable(orientationTag));
        QVERIFY(!samples::hasGps(posted.bytes));
        if (tagged)
            QCOMPARE(samples::exifValue(posted.bytes, "Exif.Image.Make"), QStringLiteral("Ruvia Camera"));
        // PostedFileName swaps the extension for the posted type, in lower case: IMG_0001.HEIC
        // becomes IMG_0001.jpg.
        QCOMPARE(PostedFileName(QStringLiteral("IMG_0001.") + format.toUpper(), posted),
                 QStringLiteral("IMG_0001.jpg"));
    }

    void aConvertedPhotographKeepsItsColourProfile()
    {
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"));
        const PreparedPicture posted = PreparePictureForPosting(heic, {});
        QVERIFY(posted.converted);
        const QByteArray icc = samples::iccProfileOf(posted.bytes);
        QVERIFY(!icc.isEmpty());
        // The converted JPEG must carry an ICC profile with DCI-P3 primaries and a D65 white
        // point, so the HEIC's colours are not read as sRGB.
        QCOMPARE(QColorSpace::fromIccProfile(icc).primaries(), QColorSpace::Primaries::DciP3D65);
    }

    void transparencyIsPostedAsPng()
    {
        const QByteArray webp = samples::makePicture(
            QStringLiteral("webp"), {}, samples::quarteredPicture(64, 48, true));
        const PreparedPicture posted = PreparePictureForPosting(webp, {});
        QVERIFY(posted.converted);
        QCOMPARE(int(posted.type), int(PictureType::Png));
        QCOMPARE(int(SniffPictureType(posted.bytes)), int(PictureType::Png));
        // In the 64 x 48 picture, (60, 44) lies in the bottom-right corner; an alpha below 200
        // there shows that transparency survived the move to PNG.
        QVERIFY(DecodePicture(posted.bytes).pixelColor(60, 44).alpha() < 200);
        QCOMPARE(PostedFileName(QStringLiteral("sticker.webp"), posted), QStringLiteral("sticker.png"));
    }

    void withBothSettingsOffTheBytesGoAsTheyAre_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("jpeg") << "jpeg";
        QTest::newRow("heic") << "heic";
        QTest::newRow("webp") << "webp";
    }
    void withBothSettingsOffTheBytesGoAsTheyAre()
    {
        QFETCH(QString, format);
        const QByteArray original =
            samples::makePicture(format, {true, 6, QStringLiteral("Ruvia Camera")});
        // With converting and location removal both off (the first two fields, named convert and
        // remove in the queue test), even a tagged HEIC must come out byte for byte as it went in.
        const PreparedPicture posted = PreparePictureForPosting(original, {false, false, false});
        QVERIFY(posted.error.isEmpty());
        QVERIFY(!posted.converted);
        QCOMPARE(posted.bytes, original);
    }

    void aLocationThatExiv2CannotRemoveIsConvertedAway()
    {
        // No rewriting of HEIC metadata: the location still goes.
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"), {true, 0, {}});
        QVERIFY(ReadPictureFacts(heic).hasLocation);
        // Only location removal is asked for, yet `converted` must be set, since for a HEIC
        // converting is the only way to drop the location.
        const PreparedPicture posted = PreparePictureForPosting(heic, {false, true, false});
        QVERIFY(posted.converted);
        QVERIFY(!samples::hasGps(posted.bytes));
        // A WebP's is rewritten in place; it stays a WebP.
        const QByteArray webp = samples::makePicture(QStringLiteral("webp"), {true, 0, {}});
        const PreparedPicture kept = PreparePictureForPosting(webp, {false, true, false});
        QVERIFY2(kept.error.isEmpty(), qPrintable(kept.error));
        QVERIFY(!kept.converted);
        QCOMPARE(int(SniffPictureType(kept.bytes)), int(PictureType::WebP));
        QVERIFY(!samples::hasGps(kept.bytes));
    }

    void theQueueSaysWhatWillBeDone_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("location");
        QTest::addColumn<bool>("convert");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain jpeg") << int(PictureType::Jpeg) << false << true << true << "";
        QTest::newRow("jpeg with location")
            << int(PictureType::Jpeg) << true << true << true << "location removed";
        QTest::newRow("jpeg, location kept")
            << int(PictureType::Jpeg) << true << true << false << "location will be posted";
        QTest::newRow("heic") << int(PictureType::Heic) << false << true << true << "HEIC, posted as JPEG";
        QTest::newRow("heic with location")
            << int(PictureType::Heic) << true << true << true << "HEIC, posted as JPEG; location removed";
        QTest::newRow("webp, no converting") << int(PictureType::WebP) << false << false << true << "";
    }
    void theQueueSaysWhatWillBeDone()
    {
        QFETCH(int, type);
        QFETCH(bool, location);
        QFETCH(bool, convert);
        QFETCH(bool, remove);
        QFETCH(QString, text);
        PictureFacts facts;
        facts.type = PictureType(type);
        facts.hasLocation = location;
        // PlanText is empty when nothing will be done, and joins its parts with "; ", as the "heic
        // with location" row shows.
        QCOMPARE(PlanText(PlanPicture(facts, {convert, remove, false})), text);
    }

    // Decoded on every core, the planes are those libheif's own decoder gives.
    void theParallelDecoderGivesLibheifsPlanes_data()
    {
        QTest::addColumn<QImage>("picture");
        QTest::newRow("small") << photoLike(64, 48);
        QTest::newRow("odd sizes") << photoLike(301, 203);
        QTest::newRow("many rows of blocks") << photoLike(640, 480);
        QTest::newRow("transparent corner") << samples::quarteredPicture(97, 61, true);
    }
    void theParallelDecoderGivesLibheifsPlanes()
    {
        QFETCH(QImage, picture);
        // Done first, as both decodes below ask libheif for their decoder by id.
        UseParallelHeifDecoder();
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"), {}, picture);
        const HeifImage ours = libheifDecode(heic, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                             kParallelHeifDecoderId);
        const HeifImage theirs = libheifDecode(heic, heif_colorspace_RGB, heif_chroma_interleaved_RGBA,
                                               kLibheifHevcDecoderId);
        QVERIFY(ours && theirs);
        // The reference's size is checked against ours before the loop, so that reading rows of
        // ours cannot run past its end.
        const int width = heif_image_get_width(theirs.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(theirs.get(), heif_channel_interleaved);
        QCOMPARE(heif_image_get_width(ours.get(), heif_channel_interleaved), width);
        QCOMPARE(heif_image_get_height(ours.get(), heif_channel_interleaved), height);
        int oursStride = 0, theirsStride = 0;
        const uint8_t* a = heif_image_get_plane_readonly(ours.get(), heif_channel_interleaved, &oursStride);
        const uint8_t* b = heif_image_get_plane_readonly(theirs.get(), heif_channel_interleaved, &theirsStride);
        // Rows are compared one at a time because the two planes may have different strides; width
        // * 4 bytes covers the RGBA samples of a row and leaves out any padding.
        for (int y = 0; y < height; ++y)
            QVERIFY2(memcmp(a + y * oursStride, b + y * theirsStride, size_t(width) * 4) == 0,
                     qPrintable(QStringLiteral("row %1 differs").arg(y)));
    }

    // Converted and turned by Ruvia (the quick path of a camera's HEIC), the
    // picture is libheif's own: the same size and way up, the same colours
    // but where the two spread a chroma sample differently over a sharp edge.
    void aHeicDecodedQuicklyIsLibheifsPicture_data()
    {
        QTest::addColumn<int>("orientation");
        // All eight orientation values, the mirrored ones included.
        for (int orientation = 1; orientation <= 8; ++orientation)
            QTest::addRow("orientation %d", orientation) << orientation;
    }
    void aHeicDecodedQuicklyIsLibheifsPicture()
    {
        QFETCH(int, orientation);
        const QByteArray heic =
            samples::makePicture(QStringLiteral("heic"), {false, orientation, {}}, photoLike(301, 203));
        const HeifLayout layout = ReadHeifLayout(heic);
        // Each layout flag must allow the quick path this test covers, and `turns` is empty only
        // for orientation 1.
        QVERIFY(layout.readable && layout.hevc420x8 && !layout.cropped);
        QCOMPARE(layout.turns.empty(), orientation == 1);
        const HeifImage reference =
            libheifDecode(heic, heif_colorspace_RGB, heif_chroma_interleaved_RGB, kLibheifHevcDecoderId);
        QVERIFY(reference);
        QString error;
        // Converted to RGB888, each row holds width * 3 bytes, the same layout as the interleaved
        // RGB reference, so samples can be compared index by index.
        const QImage picture = DecodePicture(heic, &error).convertToFormat(QImage::Format_RGB888);
        QVERIFY2(!picture.isNull(), qPrintable(error));
        const int width = heif_image_get_width(reference.get(), heif_channel_interleaved);
        const int height = heif_image_get_height(reference.get(), heif_channel_interleaved);
        QCOMPARE(picture.size(), QSize(width, height));
        int stride = 0;
        const uint8_t* expected = heif_image_get_plane_readonly(reference.get(), heif_channel_interleaved, &stride);
        qint64 total = 0, apart = 0;
        for (int y = 0; y < height; ++y) {
            const uchar* line = picture.constScanLine(y);
            for (int x = 0; x < width * 3; ++x) {
                // `total` sums every difference, and `apart` counts the samples that differ by
                // more than 2.
                const int d = qAbs(int(line[x]) - int(expected[y * stride + x]));
                total += d;
                apart += d > 2 ? 1 : 0;
            }
        }
        const qint64 samples = qint64(width) * height * 3;
        // A wrong matrix, range or turn moves most samples by far more.
        QVERIFY2(double(total) / double(samples) < 0.1 && apart * 100 < samples,
                 qPrintable(QStringLiteral("%1 of %2 samples apart, %3 on average")
                                .arg(apart)
                                .arg(samples)
                                .arg(double(total) / double(samples))));
    }

    // Damaged files only ever give a layout the decoder does not trust.
    void aDamagedHeifLayoutIsNotTrusted()
    {
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"), {true, 6, QStringLiteral("Cam")});
        QVERIFY(ReadHeifLayout(heic).readable);
        int readable = 0;
        // Every prefix is tried, from empty to one byte short of the whole file.
        for (qsizetype cut = 0; cut < heic.size(); ++cut)
            readable += ReadHeifLayout(heic.left(cut)).readable ? 1 : 0;
        // Cut inside the boxes that hold the layout, nothing is trusted; cut
        // after them (in the coded picture), the layout is whole.
        const qsizetype meta = heic.indexOf("meta");
        QVERIFY(meta > 0);
        // There are heic.size() - meta cuts from the first "meta" on; the number of readable
        // prefixes must stay below that count.
        QVERIFY(readable < heic.size() - meta);
        QByteArray zeros = heic;
        // fill with a size resizes the array, so `zeros` becomes 64 zero bytes rather than the
        // file with its head blanked.
        zeros.fill('\0', 64);
        QVERIFY(!ReadHeifLayout(zeros).readable);
    }

    void aHeicAndItsJpegCopyAreTheSamePicture()
    {
        const QImage photo = samples::quarteredPicture(640, 480);
        // The HEIC carries orientation 6 and the JPEG no tag, yet they must compare as 1; this
        // holds only if the looks are taken from the upright picture and are not thrown off by the
        // two codecs.
        const QByteArray heic = samples::makePicture(QStringLiteral("heic"), {false, 6, {}}, photo);
        const QByteArray jpeg = samples::makePicture(QStringLiteral("jpeg"), {}, photo);
        const PictureFingerprint a = FingerprintOfBytes(heic), b = FingerprintOfBytes(jpeg);
        QVERIFY(a.hasLooks && b.hasLooks);
        QCOMPARE(CompareFingerprints(a, b), 1);
    }
};

QTEST_GUILESS_MAIN(TestPictures)
#include "test_pictures.moc"
