/*
 * Converts between UTF-8 text and the archive's single-byte code page, with one 32-entry table for
 * bytes 0x80-0x9F and identity for every other byte. ToAnsi is strict and yields nothing when a
 * character has no byte. ToAnsiForHash always yields bytes: it drops default-ignorable characters
 * and substitutes the rest. EscapeControls makes names printable for terminals.
 */
#include "support/AnsiText.h"

#include "support/Utf8.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace pelkora {
namespace {

// 0x80-0x9F; every other byte is the character of the same number.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 98-9F
};

// The byte written in hash text for each character the code page lacks.
constexpr char kSubstitute = 0x1A;

// The byte of `c`, or nothing.
std::optional<char> byteOf(char32_t c)
{
    // Identity ranges first, for example U+00E9 gives byte 0xE9; only the rest are searched
    // linearly in the table.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

// Unicode's default-ignorable code points that the code page lacks.
bool isDefaultIgnorable(char32_t c)
{
    struct Range {
        char32_t first;
        char32_t last;
    };
    // Ranges are inclusive at both ends and scanned in turn.
    static constexpr Range kRanges[] = {
        {0x034F, 0x034F},
        {0x061C, 0x061C},
        {0x115F, 0x1160},
        {0x17B4, 0x17B5},
        {0x180B, 0x180F},
        {0x200B, 0x200F},
        {0x202A, 0x202E},
        {0x2060, 0x206F},
        {0x3164, 0x3164},
        {0xFE00, 0xFE0F},
        {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFF8},
        {0x1BCA0, 0x1BCA3},
        {0x1D173, 0x1D17A},
        {0xE0000, 0xE0FFF},
    };
    return std::any_of(std::begin(kRanges), std::end(kRanges),
        [c](const Range& r) { return c >= r.first && c <= r.last; });
}

void appendHex(std::string& out, unsigned value, int digits)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Most significant digit first: value 0x1B with 2 digits takes shifts 4 then 0, giving "1b".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xFu];
}

} // namespace

char32_t AnsiCharacter(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

void AppendFromAnsi(std::string& out, std::string_view bytes)
{
    // Most names are plain ASCII: copied as they are.
    const auto firstHigh =
        std::find_if(bytes.begin(), bytes.end(), [](char b) { return static_cast<unsigned char>(b) >= 0x80; });
    out.append(bytes.begin(), firstHigh);
    for (auto it = firstHigh; it != bytes.end(); ++it)
        AppendUtf8(out, AnsiCharacter(static_cast<unsigned char>(*it)));
}

std::string FromAnsi(std::string_view bytes)
{
    std::string out;
    // Each byte yields at least one UTF-8 byte, so the input size is a lower bound for the output.
    out.reserve(bytes.size());
    AppendFromAnsi(out, bytes);
    return out;
}

std::optional<std::string> ToAnsi(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // DecodeUtf8 advances `at`; the first character without a byte discards everything
        // converted so far.
        const std::optional<char> byte = byteOf(DecodeUtf8(text, at));
        if (!byte)
            return std::nullopt;
        out += *byte;
    }
    return out;
}

std::string ToAnsiForHash(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = DecodeUtf8(text, at);
        // Three cases: a mapped byte, dropped when ignorable (U+200B vanishes), otherwise 0x1A
        // (U+4E2D becomes 0x1A).
        if (const std::optional<char> byte = byteOf(c))
            out += *byte;
        else if (!isDefaultIgnorable(c))
            out += kSubstitute;
    }
    return out;
}

std::string EscapeControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Kept so the original bytes can be copied, or the first byte shown when decoding fails.
        const std::size_t start = at;
        const char32_t c = DecodeUtf8(text, at);
        if (c == kInvalidUtf8) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text[start]), 2);
        } else if (!IsControlCharacter(c)) {
            out.append(text.substr(start, at - start));
        } else if (c < 0x80) {
            out += "\\x";
            appendHex(out, static_cast<unsigned>(c), 2);
        } else { // C1: a terminal would act on these too
            out += "\\u";
            appendHex(out, static_cast<unsigned>(c), 4);
        }
    }
    return out;
}

} // namespace pelkora
