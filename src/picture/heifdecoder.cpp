#include "picture/heifdecoder.h"

#include <QThread>

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace ruvia {

const char* const kParallelHeifDecoderId = "ruvia-libde265";
const char* const kLibheifHevcDecoderId = "libde265";

namespace {

heif_error ok()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

// libheif keeps the message's pointer: only texts that live for ever.
heif_error failed(const char* message)
{
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

struct Decoder {
    de265_decoder_context* context = nullptr;
};

const char* pluginName()
{
    return "libde265 on every core (Ruvia)";
}

int supportsFormat(heif_compression_format format)
{
    // Above libheif's own libde265 decoder (100), so that it is chosen.
    return format == heif_compression_HEVC ? 120 : 0;
}

int workerThreads()
{
    // More workers than cores only wait on each other; a grid's tiles are
    // decoded side by side by libheif on top of this.
    return qBound(1, QThread::idealThreadCount(), 8);
}

heif_error newDecoder(void** out)
{
    auto* decoder = new Decoder;
    decoder->context = de265_new_decoder();
    if (!decoder->context) {
        delete decoder;
        return failed("libde265 could not start a decoder");
    }
    if (!de265_isOK(de265_start_worker_threads(decoder->context, workerThreads()))) {
        de265_free_decoder(decoder->context);
        delete decoder;
        return failed("libde265 could not start its threads");
    }
    *out = decoder;
    return ok();
}

void freeDecoder(void* handle)
{
    auto* decoder = static_cast<Decoder*>(handle);
    de265_free_decoder(decoder->context);
    delete decoder;
}

// libheif hands the parameter sets and the picture as NAL units, each after
// a four-byte big-endian length.
heif_error pushData(void* handle, const void* data, size_t size)
{
    auto* decoder = static_cast<Decoder*>(handle);
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return failed("The coded picture ends inside a unit's length");
        const size_t length = (size_t(bytes[at]) << 24) | (size_t(bytes[at + 1]) << 16) |
                              (size_t(bytes[at + 2]) << 8) | size_t(bytes[at + 3]);
        at += 4;
        if (length > size - at)
            return failed("A unit of the coded picture is longer than the data");
        const de265_error e = de265_push_NAL(decoder->context, bytes + at, int(length), 0, nullptr);
        if (!de265_isOK(e))
            return failed("libde265 refused a unit of the coded picture");
        at += length;
    }
    return ok();
}

heif_image* copyPicture(const de265_image* picture)
{
    const de265_chroma chroma = de265_get_chroma_format(picture);
    heif_colorspace space = heif_colorspace_YCbCr;
    heif_chroma layout = heif_chroma_420;
    int planes = 3;
    switch (chroma) {
    case de265_chroma_mono:
        space = heif_colorspace_monochrome;
        layout = heif_chroma_monochrome;
        planes = 1;
        break;
    case de265_chroma_420:
        layout = heif_chroma_420;
        break;
    case de265_chroma_422:
        layout = heif_chroma_422;
        break;
    case de265_chroma_444:
        layout = heif_chroma_444;
        break;
    default:
        return nullptr;
    }
    heif_image* image = nullptr;
    if (heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0), space,
                          layout, &image)
            .code != heif_error_Ok)
        return nullptr;
    static const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < planes; ++c) {
        const int width = de265_get_image_width(picture, c);
        const int height = de265_get_image_height(picture, c);
        const int bits = de265_get_bits_per_pixel(picture, c);
        if (width <= 0 || height <= 0 || bits < 1 || bits > 16 ||
            heif_image_add_plane(image, channels[c], width, height, bits).code != heif_error_Ok) {
            heif_image_release(image);
            return nullptr;
        }
        // Deeper than 8 bits, both libraries keep a sample in 16 bits.
        const size_t rowBytes = size_t(width) * (bits > 8 ? 2 : 1);
        int fromStride = 0, toStride = 0;
        const uint8_t* from = de265_get_image_plane(picture, c, &fromStride);
        uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
        if (!from || !to) {
            heif_image_release(image);
            return nullptr;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(to + size_t(y) * size_t(toStride), from + size_t(y) * size_t(fromStride), rowBytes);
    }
    // How the planes turn into colours, as the coded picture says (libheif's
    // own decoder hands on the same).
    heif_color_profile_nclx* colours = heif_nclx_color_profile_alloc();
    if (colours) {
        // A value the setters refuse stays "unspecified".
        heif_nclx_color_profile_set_color_primaries(colours,
                                                    uint16_t(de265_get_image_colour_primaries(picture)));
        heif_nclx_color_profile_set_transfer_characteristics(
            colours, uint16_t(de265_get_image_transfer_characteristics(picture)));
        heif_nclx_color_profile_set_matrix_coefficients(
            colours, uint16_t(de265_get_image_matrix_coefficients(picture)));
        colours->full_range_flag = de265_get_image_full_range_flag(picture) != 0;
        heif_image_set_nclx_color_profile(image, colours);
        heif_nclx_color_profile_free(colours);
    }
    return image;
}

heif_error decodeImage(void* handle, heif_image** out)
{
    auto* decoder = static_cast<Decoder*>(handle);
    de265_flush_data(decoder->context);
    heif_image* image = nullptr;
    bool unusable = false;
    int more = 1;
    while (more) {
        more = 0;
        const de265_error e = de265_decode(decoder->context, &more);
        if (e == DE265_ERROR_WAITING_FOR_INPUT_DATA)
            break; // everything pushed is decoded
        if (e == DE265_ERROR_IMAGE_BUFFER_FULL)
            more = 1; // goes on once the pictures below are taken out
        else if (!de265_isOK(e)) {
            if (image)
                heif_image_release(image);
            return failed("libde265 could not decode the coded picture");
        }
        // An image item holds one picture; anything after it is let go.
        while (const de265_image* picture = de265_get_next_picture(decoder->context)) {
            if (!image && !unusable) {
                image = copyPicture(picture);
                unusable = image == nullptr;
            }
            de265_release_next_picture(decoder->context);
        }
    }
    if (!image)
        return failed(unusable ? "The coded picture has a layout Ruvia cannot take"
                               : "The coded picture holds no picture");
    *out = image;
    return ok();
}

void setStrictDecoding(void*, int) {}

// Version 3 of libheif's decoder interface: the fields up to the id.
const heif_decoder_plugin plugin = {
    3,
    pluginName,
    nullptr, // nothing to set up for the process
    nullptr, // nor to take down
    supportsFormat,
    newDecoder,
    freeDecoder,
    pushData,
    decodeImage,
    setStrictDecoding,
    kParallelHeifDecoderId,
};

} // namespace

void UseParallelHeifDecoder()
{
    static std::once_flag once;
    std::call_once(once, [] { heif_register_decoder_plugin(&plugin); });
}

} // namespace ruvia
