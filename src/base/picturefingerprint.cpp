#include "base/picturefingerprint.h"

#include "picture/picturedecode.h"
#include "platform/fileio.h"

#include <QCryptographicHash>
#include <QIODevice>
#include <QImage>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

namespace ruvia {

namespace {
constexpr int kSide = 32;
constexpr int kLow = 8;
// The decoder is asked for a picture whose shorter side is this long: small
// enough for a JPEG to be decoded at an eighth of its size, large enough for
// the shrink to 32 x 32 to average every part of the picture alike.
constexpr int kDecodeEdge = 128;
// Below this root-mean-square strength (in grey levels, of 0 to 255) of the
// low frequencies the picture has no shape the hash could follow: a flat
// colour scores 0 and re-compression noise on it well under 1, while any
// visible shape of a few per cent contrast is above it.
constexpr double kFlatLevel = 2.0;

using CosTable = std::array<std::array<double, kSide>, kLow>;

const CosTable& cosTable() {
    static const CosTable table = [] {
        CosTable t{};
        for (int u = 0; u < kLow; ++u) {
            const double scale = u == 0 ? std::sqrt(1.0 / kSide) : std::sqrt(2.0 / kSide);
            for (int x = 0; x < kSide; ++x)
                t[u][x] = scale * std::cos((2 * x + 1) * u * std::numbers::pi / (2 * kSide));
        }
        return t;
    }();
    return table;
}
} // namespace

QByteArray Sha256Of(const QByteArray& bytes) {
    return bytes.isEmpty() ? QByteArray()
                           : QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

int HammingDistance(quint64 a, quint64 b) {
    return std::popcount(a ^ b);
}

int TintDistance(quint64 a, quint64 b) {
    int most = 0;
    for (int shift = 0; shift < 64; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

bool TintsAlike(quint64 a, quint64 b) {
    return TintDistance(a, b) <= kTintLevels;
}

int CompareFingerprints(const PictureFingerprint& a, const PictureFingerprint& b, int* distance) {
    int bits = -1;
    if (a.hasLooks && b.hasLooks)
        bits = HammingDistance(a.looks, b.looks);
    if (distance)
        *distance = bits;
    if (a.hasSha() && a.sha256 == b.sha256)
        return 0;
    return bits >= 0 && bits <= kLooksLikeBits && TintsAlike(a.tint, b.tint) ? 1 : -1;
}

bool PerceptualHash(const QImage& picture, quint64& hash, quint64& tint) {
    if (picture.isNull())
        return false;
    // Premultiplied, so a transparent pixel adds nothing of its colour to the
    // average; it is then seen over white.
    QImage small = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Through the size a file is decoded at (PerceptualHashOf), so a picture
    // in memory and the same picture read from a file hash alike.
    if (small.width() > kDecodeEdge && small.height() > kDecodeEdge)
        small = small.scaled(
            small.size().scaled(kDecodeEdge, kDecodeEdge, Qt::KeepAspectRatioByExpanding),
            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    small = small.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double grey[kSide][kSide];
    // Per quarter (top left, top right, bottom left, bottom right): Cb, Cr.
    std::array<double, 8> colour{};
    for (int y = 0; y < kSide; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(small.constScanLine(y));
        for (int x = 0; x < kSide; ++x) {
            const QRgb p = line[x];
            const int white = 255 - qAlpha(p);
            const double r = qRed(p) + white, g = qGreen(p) + white, b = qBlue(p) + white;
            grey[y][x] = 0.299 * r + 0.587 * g + 0.114 * b;
            const int quarter = (y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0);
            colour[quarter * 2] += -0.168736 * r - 0.331264 * g + 0.5 * b;
            colour[quarter * 2 + 1] += 0.5 * r - 0.418688 * g - 0.081312 * b;
        }
    }
    quint64 tints = 0;
    for (int i = 0; i < 8; ++i) {
        const double mean = colour[i] / (kSide * kSide / 4);
        tints |= quint64(std::clamp(int(std::lround(128 + mean)), 0, 255)) << (8 * i);
    }
    // Separable: the rows first, for the eight lowest frequencies only.
    const CosTable& c = cosTable();
    double rows[kSide][kLow];
    for (int y = 0; y < kSide; ++y)
        for (int u = 0; u < kLow; ++u) {
            double sum = 0;
            for (int x = 0; x < kSide; ++x)
                sum += grey[y][x] * c[u][x];
            rows[y][u] = sum;
        }
    std::array<double, kLow * kLow> coefficients{};
    for (int v = 0; v < kLow; ++v)
        for (int u = 0; u < kLow; ++u) {
            double sum = 0;
            for (int y = 0; y < kSide; ++y)
                sum += rows[y][u] * c[v][y];
            coefficients[v * kLow + u] = sum;
        }

    // The average brightness (the first coefficient) says nothing of shape.
    std::array<double, kLow * kLow - 1> ac{};
    std::copy(coefficients.begin() + 1, coefficients.end(), ac.begin());
    double energy = 0;
    for (double a : ac)
        energy += a * a;
    // The transform keeps energy: per pixel of the 32 x 32 picture.
    if (std::sqrt(energy) / kSide < kFlatLevel)
        return false;
    std::nth_element(ac.begin(), ac.begin() + ac.size() / 2, ac.end());
    const double median = ac[ac.size() / 2];
    quint64 bits = 0;
    for (int i = 0; i < kLow * kLow; ++i)
        if (coefficients[i] > median)
            bits |= quint64(1) << i;
    hash = bits;
    tint = tints;
    return true;
}

bool PerceptualHashOf(QIODevice* device, quint64& hash, quint64& tint) {
    return PerceptualHash(DecodePicture(device->readAll(), nullptr, kDecodeEdge), hash, tint);
}

PictureFingerprint FingerprintOfBytes(const QByteArray& bytes) {
    PictureFingerprint fp;
    if (bytes.isEmpty())
        return fp;
    fp.sha256 = Sha256Of(bytes);
    // Upright, through the one decoder: a HEIC photograph and its JPEG copy
    // look alike.
    fp.hasLooks = PerceptualHash(DecodePicture(bytes, nullptr, kDecodeEdge), fp.looks, fp.tint);
    return fp;
}

PictureFingerprint FingerprintOfFile(const QString& path) {
    QByteArray bytes;
    if (!FileObject::readBytes(path, bytes))
        return {};
    return FingerprintOfBytes(bytes);
}

PictureFingerprint LooksOfFile(const QString& path) {
    PictureFingerprint fp;
    fp.hasLooks = PerceptualHash(DecodePictureFile(path, nullptr, kDecodeEdge), fp.looks, fp.tint);
    return fp;
}

} // namespace ruvia
