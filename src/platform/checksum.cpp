/*
 * Computes a seeded 64-bit checksum in three stages: 32-byte blocks spread over four lanes, then
 * the remaining 8-byte words and single bytes folded into one sum, then a final mixing step.
 * ChecksumText prints it.
 */
#include "platform/checksum.h"

#include <cstring>

namespace ruvia {

namespace {
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;

inline std::uint64_t rotl(std::uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }

inline std::uint64_t mix(std::uint64_t lane, std::uint64_t word)
{
    return rotl(lane + word * kPrime2, 31) * kPrime1;
}

// Spreads every input bit over the whole sum.
inline std::uint64_t finish(std::uint64_t h)
{
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    h ^= h >> 33;
    return h;
}
} // namespace

std::uint64_t Checksum64(QByteArrayView data, std::uint64_t seed)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t n = std::size_t(data.size());
    // Four independent lanes keep the multiplier busy on long inputs.
    std::uint64_t lane[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
    std::size_t at = 0;
    // Example: 70 bytes run two blocks (bytes 0 to 63), then no 8-byte word, since 64 + 8 exceeds
    // 70, then 6 single bytes.
    for (; at + 32 <= n; at += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t word;
            // memcpy reads a word at any alignment, taking its bytes in the machine's order, so
            // one input can give different sums on little- and big-endian machines.
            std::memcpy(&word, p + at + 8 * k, 8);
            lane[k] = mix(lane[k], word);
        }
    }
    std::uint64_t h = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
    h ^= std::uint64_t(n) * kPrime1;
    for (; at + 8 <= n; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + at, 8);
        h = rotl(h ^ mix(0, word), 27) * kPrime1 + kPrime2;
    }
    for (; at < n; ++at)
        h = rotl(h ^ (p[at] * kPrime2), 11) * kPrime1;
    return finish(h);
}

QString ChecksumText(std::uint64_t sum)
{
    return QStringLiteral("%1").arg(sum, 16, 16, QLatin1Char('0'));
}

} // namespace ruvia
