#pragma once
// What a HEIF file (HEIC, AVIF) says of its main picture's shape, read from
// its boxes: the turns and mirrorings a viewer applies, in their order, and
// whether the picture is cropped or coded in a way the quick path of the
// decoder does not take. Read so that the decoder can leave the picture
// unturned in libheif (which turns it on one core, pixel by pixel) and turn
// it while converting it to RGB, on every core.
#include <QByteArray>

#include <vector>

namespace ruvia {

struct HeifTurn {
    enum Kind { Rotate, Mirror };
    Kind kind = Rotate;
    // Rotate: quarter turns anticlockwise (1 to 3). Mirror: the axis as
    // written. libheif 1.15 swaps top and bottom for 0, left and right for 1,
    // and so does Ruvia, so that a picture looks the same whichever of the
    // two turns it.
    int value = 0;
};

struct HeifLayout {
    // The boxes were read to the end and the main picture found.
    bool readable = false;
    std::vector<HeifTurn> turns;
    // A clean-aperture crop, left to libheif.
    bool cropped = false;
    // Every HEVC picture of the file is 8-bit luma and chroma at 4:2:0, as
    // cameras code photographs; false when there is anything else (another
    // codec, 4:4:4, deeper samples, a monochrome alpha plane).
    bool hevc420x8 = false;
};

// Never throws and never reads outside bytes: a damaged file gives a layout
// that is not readable.
HeifLayout ReadHeifLayout(const QByteArray& bytes);

} // namespace ruvia
