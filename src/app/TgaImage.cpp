#include "app/TgaImage.h"

#include <cstddef>
#include <new>

namespace pelkora {
namespace {

constexpr std::size_t kHeaderSize = 18;

enum ImageType : std::uint8_t {
    ColourMapped = 1,
    TrueColour = 2,
    Grey = 3,
    RunLength = 8, // added to one of the three above
};

std::uint32_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8;
}

std::uint32_t expand5(std::uint32_t v)
{
    return (v << 3) | (v >> 2);
}

// One colour as stored in `bits` bits, little-endian, blue first.
// `alpha` says whether the bits that are not colour are alpha.
std::uint32_t colourOf(const std::uint8_t* p, int bits, bool alpha)
{
    switch (bits) {
    case 15:
    case 16: {
        const std::uint32_t v = le16(p);
        const std::uint32_t a = bits == 16 && alpha ? ((v & 0x8000) ? 0xFFu : 0u) : 0xFFu;
        return a << 24 | expand5((v >> 10) & 31) << 16 | expand5((v >> 5) & 31) << 8 | expand5(v & 31);
    }
    case 24:
        return 0xFF000000u | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    case 32: {
        const std::uint32_t a = alpha ? p[3] : 0xFFu;
        return a << 24 | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
    }
    default:
        return 0;
    }
}

std::uint32_t greyOf(const std::uint8_t* p, int bits)
{
    const std::uint32_t a = bits == 16 ? p[1] : 0xFFu;
    return a << 24 | static_cast<std::uint32_t>(p[0]) * 0x010101u;
}

} // namespace

std::optional<TgaImage> DecodeTga(std::span<const std::uint8_t> bytes, std::int64_t maxPixels)
{
    if (bytes.size() < kHeaderSize)
        return std::nullopt;
    const std::uint8_t* h = bytes.data();
    const std::size_t idLength = h[0];
    const int mapType = h[1];
    const int type = h[2];
    const std::uint32_t mapFirst = le16(h + 3);
    const std::uint32_t mapLength = le16(h + 5);
    const int mapBits = h[7];
    const int width = static_cast<int>(le16(h + 12));
    const int height = static_cast<int>(le16(h + 14));
    const int bits = h[16];
    const int descriptor = h[17];
    const bool alpha = (descriptor & 0x0F) != 0;
    const bool rightToLeft = (descriptor & 0x10) != 0;
    const bool topDown = (descriptor & 0x20) != 0;

    const int kind = type & ~RunLength;
    const bool runLength = (type & RunLength) != 0;
    if (type != kind && type != (kind | RunLength))
        return std::nullopt;
    if ((descriptor & 0xC0) != 0 || mapType > 1 || width == 0 || height == 0)
        return std::nullopt; // interleaved rows belong to no picture made since the 1980s
    if (static_cast<std::int64_t>(width) * height > maxPixels)
        return std::nullopt;
    switch (kind) {
    case ColourMapped:
        if (mapType != 1 || mapLength == 0 || (bits != 8 && bits != 16))
            return std::nullopt;
        break;
    case TrueColour:
        if (bits != 15 && bits != 16 && bits != 24 && bits != 32)
            return std::nullopt;
        break;
    case Grey:
        if (bits != 8 && bits != 16)
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    if (mapType == 1 && mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)
        return std::nullopt;

    // The image ID, then the colour map (also when a true-colour picture
    // carries one it does not use), then the pixels.
    const std::size_t mapEntryBytes = mapType == 1 ? static_cast<std::size_t>(mapBits + 7) / 8 : 0;
    const std::size_t mapBytes = mapEntryBytes * mapLength;
    if (bytes.size() - kHeaderSize < idLength + mapBytes)
        return std::nullopt;
    const std::uint8_t* map = h + kHeaderSize + idLength;
    std::span<const std::uint8_t> data = bytes.subspan(kHeaderSize + idLength + mapBytes);

    const std::size_t pixelBytes = static_cast<std::size_t>(bits + 7) / 8;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Enough data for the pixels before they are allocated: a packet gives
    // at most 128 pixels and takes a byte and one pixel's bytes at least.
    const std::size_t least = runLength ? (count + 127) / 128 * (1 + pixelBytes) : count * pixelBytes;
    if (data.size() < least)
        return std::nullopt;

    const auto toColour = [&](const std::uint8_t* p, std::uint32_t& out) {
        if (kind == Grey) {
            out = greyOf(p, bits);
            return true;
        }
        if (kind == TrueColour) {
            out = colourOf(p, bits, alpha);
            return true;
        }
        const std::uint32_t index = bits == 8 ? p[0] : le16(p);
        if (index < mapFirst || index - mapFirst >= mapLength)
            return false;
        out = colourOf(map + (index - mapFirst) * mapEntryBytes, mapBits, alpha);
        return true;
    };

    TgaImage image;
    image.width = width;
    image.height = height;
    try {
        image.pixels.resize(count);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // Pixels come row by row from the corner the descriptor names; each is
    // put where it belongs in a top-down, left-to-right picture.
    std::size_t at = 0;
    std::size_t done = 0;
    const auto place = [&](std::uint32_t colour) {
        const std::size_t y = done / static_cast<std::size_t>(width);
        const std::size_t x = done % static_cast<std::size_t>(width);
        const std::size_t row = topDown ? y : static_cast<std::size_t>(height) - 1 - y;
        const std::size_t column = rightToLeft ? static_cast<std::size_t>(width) - 1 - x : x;
        image.pixels[row * static_cast<std::size_t>(width) + column] = colour;
        ++done;
    };
    while (done < count) {
        std::size_t run = 1;
        bool repeated = false;
        if (runLength) {
            if (at >= data.size())
                return std::nullopt;
            const std::uint8_t packet = data[at++];
            run = (packet & 0x7Fu) + 1u;
            repeated = (packet & 0x80u) != 0;
            // A packet may run on into the next row, but not past the picture.
            if (run > count - done)
                return std::nullopt;
        }
        const std::size_t needed = (repeated ? 1 : run) * pixelBytes;
        if (data.size() - at < needed)
            return std::nullopt;
        for (std::size_t i = 0; i < run; ++i) {
            std::uint32_t colour = 0;
            if (!toColour(data.data() + at + (repeated ? 0 : i * pixelBytes), colour))
                return std::nullopt;
            place(colour);
        }
        at += needed;
    }
    return image;
}

} // namespace pelkora
