/*
 * Reads the ISO box structure of a HEIF file, bounds-checked at every step. Reader pulls
 * big-endian integers and box headers from a byte range and advances only on success.
 * ReadHeifLayout finds the first top-level meta box and takes the primary item from pitm. It
 * collects the ipco properties in order and the ipma associations, then applies the primary item's
 * irot, imir and clap properties. Any box that does not parse makes the whole answer a default
 * layout, which is not readable.
 */
#include "picture/heiflayout.h"

#include <cstdint>
#include <optional>

namespace ruvia {

namespace {

// A box: its type and the bytes of its body.
struct Box {
    uint32_t type = 0;
    // Points into the caller's bytes: the body without the header, valid as long as those bytes
    // are.
    const uint8_t* body = nullptr;
    size_t size = 0;
};

constexpr uint32_t fourcc(const char (&code)[5])
{
    // The first character goes in the top byte, matching how read(4) assembles a box type.
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_at >= m_size; }
    size_t left() const { return m_size - m_at; }
    std::optional<uint32_t> read(int bytes)
    {
        // A short read returns nothing and leaves the position where it was.
        if (size_t(bytes) > left())
            return std::nullopt;
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[m_at++];
        return value;
    }
    bool skip(size_t bytes)
    {
        if (bytes > left())
            return false;
        m_at += bytes;
        return true;
    }
    // The next box, or nothing when the bytes left do not make one.
    std::optional<Box> box()
    {
        // The 32-bit size counts the header too. A size of 1 means a 64-bit size follows, and a
        // size of 0 means the box runs to the end of its container.
        const auto size32 = read(4);
        const auto type = read(4);
        if (!size32 || !type)
            return std::nullopt;
        uint64_t size = *size32;
        size_t header = 8;
        if (size == 1) {
            const auto high = read(4);
            const auto low = read(4);
            if (!high || !low)
                return std::nullopt;
            size = (uint64_t(*high) << 32) | *low;
            header = 16;
        } else if (size == 0) {
            // left() is taken after the header has been read, so adding header back makes the body
            // everything that remains.
            size = left() + header; // to the end of what holds it
        }
        // A size smaller than its own header, or a body longer than the bytes left, is refused;
        // for example, a size of 5 or a body that overruns the container.
        if (size < header || size - header > left())
            return std::nullopt;
        Box b{*type, m_data + m_at, size_t(size - header)};
        m_at += b.size;
        return b;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

struct Association {
    uint32_t item = 0;
    // Several ipma boxes, or entries for the same item, all end up in the one list.
    std::vector<uint16_t> properties; // 1-based indexes into ipco, in order
};

// ipma: which properties each item has. Only read to the end or not at all.
bool readAssociations(const Box& ipma, std::vector<Association>& out)
{
    Reader r(ipma.body, ipma.size);
    const auto versionFlags = r.read(4);
    const auto count = versionFlags ? r.read(4) : std::nullopt;
    if (!count)
        return false;
    const int version = int(*versionFlags >> 24);
    // Version 0 gives 16-bit item ids, later versions 32-bit ones. Flag bit 0 gives two-byte
    // property indexes with 15 index bits; otherwise one byte with 7 index bits.
    const bool wideIndex = (*versionFlags & 1) != 0;
    for (uint32_t i = 0; i < *count; ++i) {
        const auto item = r.read(version < 1 ? 2 : 4);
        const auto associations = item ? r.read(1) : std::nullopt;
        if (!associations)
            return false;
        Association a{*item, {}};
        for (uint32_t j = 0; j < *associations; ++j) {
            const auto value = r.read(wideIndex ? 2 : 1);
            if (!value)
                return false;
            // The top bit says "essential"; what stays is the index.
            a.properties.push_back(uint16_t(*value & (wideIndex ? 0x7fffu : 0x7fu)));
        }
        out.push_back(std::move(a));
    }
    return true;
}

// hvcC: chroma_format_idc and the bit depths sit at fixed places.
bool isHevc420x8(const Box& hvcC)
{
    // Below 19 bytes the fields are not there, and the box does not count as 4:2:0 at 8 bits.
    if (hvcC.size < 19)
        return false;
    // The low two bits of byte 16 are chroma_format_idc, where 1 means 4:2:0. The low three bits
    // of bytes 17 and 18 hold the luma and chroma depths minus 8.
    const int chroma = hvcC.body[16] & 3;
    const int lumaBits = (hvcC.body[17] & 7) + 8;
    const int chromaBits = (hvcC.body[18] & 7) + 8;
    return chroma == 1 && lumaBits == 8 && chromaBits == 8;
}

} // namespace

HeifLayout ReadHeifLayout(const QByteArray& bytes)
{
    HeifLayout layout;
    Reader file(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    std::optional<Box> meta;
    while (!file.atEnd()) {
        const auto b = file.box();
        if (!b)
            return {};
        if (b->type == fourcc("meta")) {
            meta = b;
            break;
        }
    }
    if (!meta)
        return {};
    Reader inMeta(meta->body, meta->size);
    // meta is a full box: four bytes of version and flags come before its children.
    if (!inMeta.skip(4)) // version and flags
        return {};
    std::optional<uint32_t> primary;
    std::vector<Box> properties;
    std::vector<Association> associations;
    bool sawProperties = false;
    while (!inMeta.atEnd()) {
        const auto b = inMeta.box();
        if (!b)
            return {};
        if (b->type == fourcc("pitm")) {
            Reader r(b->body, b->size);
            const auto versionFlags = r.read(4);
            if (!versionFlags)
                return {};
            // Version 0 stores the primary item's id in 16 bits, later versions in 32.
            primary = r.read((*versionFlags >> 24) == 0 ? 2 : 4);
            if (!primary)
                return {};
        } else if (b->type == fourcc("iprp")) {
            sawProperties = true;
            Reader inProperties(b->body, b->size);
            while (!inProperties.atEnd()) {
                const auto c = inProperties.box();
                if (!c)
                    return {};
                if (c->type == fourcc("ipco")) {
                    Reader inContainer(c->body, c->size);
                    while (!inContainer.atEnd()) {
                        const auto p = inContainer.box();
                        if (!p)
                            return {};
                        // Kept in file order, so an ipma index i names properties[i - 1].
                        properties.push_back(*p);
                    }
                } else if (c->type == fourcc("ipma")) {
                    if (!readAssociations(*c, associations))
                        return {};
                }
            }
        }
    }
    // Without a primary item or any property container, nothing can be said about the picture.
    if (!primary || !sawProperties)
        return {};

    bool anyHevc = false;
    bool all420x8 = true;
    // Every hvcC in the file is checked, not only the primary item's; a file with none gives
    // false.
    for (const Box& p : properties)
        if (p.type == fourcc("hvcC")) {
            anyHevc = true;
            all420x8 = all420x8 && isHevc420x8(p);
        }
    layout.hevc420x8 = anyHevc && all420x8;

    for (const Association& a : associations) {
        if (a.item != *primary)
            continue;
        for (const uint16_t index : a.properties) {
            // Index 0 names no property.
            if (index == 0)
                continue;
            // An index past the collected properties makes the whole file unreadable.
            if (index > properties.size())
                return {};
            const Box& p = properties[index - 1];
            if (p.type == fourcc("irot") || p.type == fourcc("imir")) {
                if (p.size < 1)
                    return {};
                // irot keeps two bits (quarter turns) and imir one (the axis). A zero rotation
                // adds nothing, but a mirror is always added. The turns keep their association
                // order, which is the order a viewer applies them in.
                const int value = p.body[0] & (p.type == fourcc("irot") ? 3 : 1);
                if (p.type == fourcc("imir"))
                    layout.turns.push_back({HeifTurn::Mirror, value});
                else if (value != 0)
                    layout.turns.push_back({HeifTurn::Rotate, value});
            } else if (p.type == fourcc("clap")) {
                // Only the presence of clap is recorded; its window is not read.
                layout.cropped = true;
            }
        }
    }
    // Reached only when every box read above parsed.
    layout.readable = true;
    return layout;
}

} // namespace ruvia
