// The shape a HEIF file's boxes give its main picture, read before libheif
// decodes it: whatever the bytes, no read outside them and only turns that
// exist.
#include "fuzzsupport.h"

#include "picture/heiflayout.h"

using namespace ruvia;

RUVIA_FUZZ_TARGET(heif_layout)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const HeifLayout layout = ReadHeifLayout(bytes);
    for (const HeifTurn& turn : layout.turns) {
        if (turn.kind == HeifTurn::Rotate)
            FUZZ_CHECK(turn.value >= 1 && turn.value <= 3);
        else
            FUZZ_CHECK(turn.value == 0 || turn.value == 1);
    }
    // Only what was read to the end is trusted with anything.
    FUZZ_CHECK(layout.readable || (layout.turns.empty() && !layout.cropped));
    return 0;
}
