#include "app/TgaImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using pelkora::DecodeTga;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A picture three wide and two high whose colours every kind below can hold
// exactly: channels of 0x00, 0x84 and 0xFF survive five bits, and runs of
// one colour cross from the first row into the second.
constexpr int kWidth = 3;
constexpr int kHeight = 2;
const std::vector<std::uint32_t> kColour = {
    0xFFFF0000, 0xFF0084FF, 0xFF0084FF, //
    0xFF0084FF, 0xFFFFFFFF, 0xFF000000, //
};
const std::vector<std::uint32_t> kGrey = {
    0xFF000000, 0xFF848484, 0xFF848484, //
    0xFF848484, 0xFFFFFFFF, 0xFF000000, //
};

struct Kind {
    const char* name;
    int type; // 1, 2 or 3; 8 is added for run-length encoding
    int bits; // of a pixel (an index for colour-mapped pictures)
    int mapBits;
    int alphaBits;
    bool grey;
    bool translucent; // the picture's first pixel made half or fully transparent
};

const Kind kKinds[] = {
    {"true colour 24", 2, 24, 0, 0, false, false},
    {"true colour 32 with alpha", 2, 32, 0, 8, false, true},
    {"true colour 32 without alpha bits", 2, 32, 0, 0, false, false},
    {"true colour 16 with alpha bit", 2, 16, 0, 1, false, true},
    {"true colour 15", 2, 15, 0, 0, false, false},
    {"grey 8", 3, 8, 0, 0, true, false},
    {"grey 16 with alpha", 3, 16, 0, 8, true, true},
    {"map of 24-bit colours", 1, 8, 24, 0, false, false},
    {"map of 32-bit colours with alpha", 1, 8, 32, 8, false, true},
    {"map of 16-bit colours, 16-bit indices", 1, 16, 16, 0, false, false},
};

void put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

std::uint32_t to5(std::uint32_t channel)
{
    return channel >> 3;
}

// A colour as `bits` bits store it, blue first.
void putColour(Bytes& out, std::uint32_t argb, int bits)
{
    const std::uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    if (bits == 15 || bits == 16) {
        put16(out, (a >= 0x80 ? 0x8000u : 0u) | to5(r) << 10 | to5(g) << 5 | to5(b));
        return;
    }
    out.push_back(static_cast<std::uint8_t>(b));
    out.push_back(static_cast<std::uint8_t>(g));
    out.push_back(static_cast<std::uint8_t>(r));
    if (bits == 32)
        out.push_back(static_cast<std::uint8_t>(a));
}

struct Written {
    Bytes bytes;
    std::vector<std::uint32_t> expected; // top-down, left to right
};

// `picture` written as `kind` from the corner that `descriptor` names,
// run-length encoded when asked. The map (for colour-mapped kinds) starts at
// index 5, and an image ID comes first, so both must be skipped right.
Written write(const Kind& kind, const std::vector<std::uint32_t>& source, bool runLength, bool rightToLeft,
    bool topDown)
{
    std::vector<std::uint32_t> picture = source;
    if (kind.translucent)
        picture[0] = (kind.bits == 16 && kind.type != 3) || kind.mapBits == 16 ? (picture[0] & 0x00FFFFFF)
                                                                               : (picture[0] & 0x00FFFFFF) | 0x80000000;
    Written w;
    w.expected = picture;
    std::vector<std::uint32_t> palette;
    const std::uint32_t first = 5;
    if (kind.type == 1)
        for (std::uint32_t c : picture)
            if (std::find(palette.begin(), palette.end(), c) == palette.end())
                palette.push_back(c);

    const std::string id = "made by the test";
    Bytes& out = w.bytes;
    out.push_back(static_cast<std::uint8_t>(id.size()));
    out.push_back(kind.type == 1 ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(kind.type + (runLength ? 8 : 0)));
    put16(out, kind.type == 1 ? first : 0);
    put16(out, static_cast<std::uint32_t>(palette.size()));
    out.push_back(static_cast<std::uint8_t>(kind.mapBits));
    put16(out, 0);
    put16(out, 0);
    put16(out, kWidth);
    put16(out, kHeight);
    out.push_back(static_cast<std::uint8_t>(kind.bits));
    out.push_back(static_cast<std::uint8_t>(kind.alphaBits | (rightToLeft ? 0x10 : 0) | (topDown ? 0x20 : 0)));
    out.insert(out.end(), id.begin(), id.end());
    for (std::uint32_t c : palette)
        putColour(out, c, kind.mapBits);

    // The pixels in the order the file keeps them.
    std::vector<Bytes> pixels;
    for (int y = 0; y < kHeight; ++y) {
        const int row = topDown ? y : kHeight - 1 - y;
        for (int x = 0; x < kWidth; ++x) {
            const int column = rightToLeft ? kWidth - 1 - x : x;
            const std::uint32_t c = picture[static_cast<std::size_t>(row * kWidth + column)];
            Bytes p;
            if (kind.type == 1) {
                const auto index =
                    static_cast<std::uint32_t>(std::find(palette.begin(), palette.end(), c) - palette.begin()) + first;
                if (kind.bits == 8)
                    p.push_back(static_cast<std::uint8_t>(index));
                else
                    put16(p, index);
            } else if (kind.type == 3) {
                p.push_back(static_cast<std::uint8_t>(c));
                if (kind.bits == 16)
                    p.push_back(static_cast<std::uint8_t>(c >> 24));
            } else {
                putColour(p, c, kind.bits);
            }
            pixels.push_back(p);
        }
    }
    if (!runLength) {
        for (const Bytes& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return w;
    }
    // Runs of equal pixels as repeat packets, the rest as raw packets of one.
    for (std::size_t i = 0; i < pixels.size();) {
        std::size_t run = 1;
        while (i + run < pixels.size() && pixels[i + run] == pixels[i])
            ++run;
        out.push_back(static_cast<std::uint8_t>(run > 1 ? 0x80 | (run - 1) : 0));
        out.insert(out.end(), pixels[i].begin(), pixels[i].end());
        i += run;
    }
    return w;
}

TEST(TgaImage, EveryKindFromEveryCornerPlainAndRunLengthEncoded)
{
    for (const Kind& kind : kKinds) {
        for (const bool runLength : {false, true}) {
            for (const int corner : {0, 1, 2, 3}) {
                const bool rightToLeft = (corner & 1) != 0, topDown = (corner & 2) != 0;
                SCOPED_TRACE(std::string(kind.name) + (runLength ? ", run-length" : ", plain")
                    + (topDown ? ", top" : ", bottom") + (rightToLeft ? " right" : " left"));
                const Written w = write(kind, kind.grey ? kGrey : kColour, runLength, rightToLeft, topDown);
                const auto image = DecodeTga(w.bytes);
                ASSERT_TRUE(image);
                EXPECT_EQ(image->width, kWidth);
                EXPECT_EQ(image->height, kHeight);
                EXPECT_EQ(image->pixels, w.expected);
            }
        }
    }
}

TEST(TgaImage, WhatIsNoWholePictureGivesNothing)
{
    const Bytes plain = write(kKinds[0], kColour, false, false, false).bytes;
    const Bytes rle = write(kKinds[0], kColour, true, false, false).bytes;
    const Bytes mapped = write(kKinds[7], kColour, false, false, false).bytes;
    const auto with = [](Bytes b, std::size_t at, std::uint8_t value) {
        b[at] = value;
        return b;
    };
    const auto cut = [](Bytes b, std::size_t size) {
        b.resize(size);
        return b;
    };
    const std::size_t pixelsAt = 18 + 16; // header, image ID
    Bytes runPastEnd = rle;
    runPastEnd[pixelsAt] = 0x80 | 6; // a run of seven in a picture of six
    Bytes badIndex = mapped;
    badIndex.back() = 4; // below the map's first index
    Bytes indexPastMap = mapped;
    indexPastMap.back() = 200;
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"half a header", cut(plain, 9)},
        {"cut in the image ID", cut(plain, 20)},
        {"cut in the colour map", cut(mapped, 36)},
        {"cut in the pixels", cut(plain, plain.size() - 1)},
        {"run-length data cut", cut(rle, rle.size() - 1)},
        {"a run past the picture's end", runPastEnd},
        {"an index below the map", badIndex},
        {"an index past the map", indexPastMap},
        {"no width", with(plain, 12, 0)},
        {"no height", with(plain, 14, 0)},
        {"an unknown type", with(plain, 2, 4)},
        {"a compressed type of another family", with(plain, 2, 32 + 10)},
        {"a pixel depth true colour has not", with(plain, 16, 8)},
        {"a pixel depth grey has not", with(with(plain, 2, 3), 16, 24)},
        {"a colour-mapped picture without a map", with(mapped, 1, 0)},
        {"a map type beyond one", with(mapped, 1, 2)},
        {"a map entry size of 12 bits", with(mapped, 7, 12)},
        {"interleaved rows", with(plain, 17, 0x40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(DecodeTga(c.bytes));
    }
}

TEST(TgaImage, APictureLargerThanTheBoundIsRefusedBeforeItsPixelsAreRead)
{
    const Bytes picture = write(kKinds[0], kColour, false, false, false).bytes;
    EXPECT_TRUE(DecodeTga(picture, kWidth * kHeight));
    EXPECT_FALSE(DecodeTga(picture, kWidth * kHeight - 1));
    // 65,535 x 65,535 with a few bytes of data: refused by the bound, and
    // by the data's length however high the bound is, never allocated.
    Bytes huge = write(kKinds[0], kColour, true, false, false).bytes;
    huge[12] = huge[13] = huge[14] = huge[15] = 0xFF;
    EXPECT_FALSE(DecodeTga(huge));
    EXPECT_FALSE(DecodeTga(huge, std::int64_t(1) << 40));
}

} // namespace
