#pragma once
// A decoder for TGA pictures, the texture format of many games, of every kind
// they are written in: true-colour (15, 16, 24 and 32 bits), grey (8 bits,
// or 16 with alpha) and colour-mapped (8 or 16-bit indices into a map of 15
// to 32-bit colours), each plain or run-length encoded, stored from any of
// the four corners. Anything else, or data that does not hold the whole
// picture, gives nothing: a preview must never take a guess at other data.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelkora {

struct TgaImage {
    int width = 0;
    int height = 0;
    // 0xAARRGGBB, top row first, each row left to right.
    std::vector<std::uint32_t> pixels;
};

// The picture, or nothing when `bytes` is not a TGA picture of a kind above
// or is larger than `maxPixels` (checked before anything is allocated).
std::optional<TgaImage> DecodeTga(std::span<const std::uint8_t> bytes, std::int64_t maxPixels = 32 << 20);

} // namespace pelkora
