#pragma once
// What tells a picture from another: the SHA-256 of its file, for the very
// same bytes, and a 64-bit perceptual hash of what it shows, for the same
// picture re-saved, re-compressed or resized. Two perceptual hashes a few
// bits apart are taken for the same picture.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QImage;
class QIODevice;

namespace ruvia {

struct PictureFingerprint {
    // 32 bytes, or empty when not known (a post made from an address, a
    // post seen only through its thumbnail).
    QByteArray sha256;
    quint64 looks = 0;
    // The colour of each quarter of the picture (see PerceptualHash), which
    // the grey hash is blind to; known with the looks.
    quint64 tint = 0;
    // False for a file that is no picture Qt can read, and for a picture
    // too flat to say anything by its looks (see PerceptualHash).
    bool hasLooks = false;

    bool hasSha() const { return sha256.size() == 32; }
    bool isEmpty() const { return !hasSha() && !hasLooks; }
    bool operator==(const PictureFingerprint&) const = default;
};

// The most bits two perceptual hashes may differ by and still count as the
// same picture. A copy resized down to a 250-pixel thumbnail, saved as PNG or
// as a JPEG of quality 30 moved the hash by at most 2 bits in
// bench_fingerprints; different pictures stayed at least 22 bits apart
// (random ones differ by 32 on average). 6 leaves room for heavier
// re-compression on one side and far more on the other.
inline constexpr int kLooksLikeBits = 6;

// How far two tints may be apart, in levels of 255 of either colour
// difference of any quarter, and still be the same picture. Re-compression
// and resizing move them by a few levels; a picture drawn in other colours
// moves them by tens.
inline constexpr int kTintLevels = 12;

int HammingDistance(quint64 a, quint64 b);
// Whether two tints are within kTintLevels in every quarter and colour.
bool TintsAlike(quint64 a, quint64 b);
// The most levels two tints differ by in any quarter and colour.
int TintDistance(quint64 a, quint64 b);
// Whether two fingerprints are the same bytes (0), look alike (1), or
// neither (-1); distance gets the bits apart when both have looks.
int CompareFingerprints(const PictureFingerprint& a, const PictureFingerprint& b,
                        int* distance = nullptr);

// The perceptual hash of a picture: its grey version shrunk to 32 x 32, the
// lowest 8 x 8 frequencies of its cosine transform, one bit per frequency set
// when above their median. False for a picture with almost no structure at
// those frequencies (a flat colour, a faint outline): its bits would be
// decided by noise, and every such picture would look like every other.
// tint gets the mean of both colour differences (Cb, Cr) of each quarter,
// a byte each: two drawings of one layout in other colours hash alike in
// grey, and it tells them apart.
bool PerceptualHash(const QImage& picture, quint64& hash, quint64& tint);
// Decodes the picture in device at a reduced size (a JPEG is scaled down by
// its decoder while it decodes) and hashes it. False when it is no picture.
bool PerceptualHashOf(QIODevice* device, quint64& hash, quint64& tint);

// 32 bytes; empty for empty bytes.
QByteArray Sha256Of(const QByteArray& bytes);
// Both kinds from a file's bytes.
PictureFingerprint FingerprintOfBytes(const QByteArray& bytes);
// Both kinds from a file; empty when it cannot be read.
PictureFingerprint FingerprintOfFile(const QString& path);
// The looks alone (a thumbnail, whose bytes are not those of any upload).
PictureFingerprint LooksOfFile(const QString& path);

} // namespace ruvia
