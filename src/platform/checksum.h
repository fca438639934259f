#pragma once
// A fast 64-bit checksum of bytes, for telling a file or a record from
// another and damage from a whole write. Not for secrets: anyone can make
// two texts with the same sum on purpose.
#include <QByteArrayView>
#include <QString>

#include <cstdint>

namespace ruvia {

std::uint64_t Checksum64(QByteArrayView data, std::uint64_t seed = 0);
// Sixteen lower-case hex digits.
QString ChecksumText(std::uint64_t sum);

} // namespace ruvia
