/*
 * Reads and writes UTF-8 one character at a time; IsValidUtf8 passes ASCII bytes itself, walks the
 * rest with DecodeUtf8 and stops at the first kInvalidUtf8.
 */
#include "support/Utf8.h"

namespace pelkora {

char32_t DecodeUtf8(std::string_view text, std::size_t& at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms, and 0xF4 is
    // the last lead that can stay at or below U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07u;
        least = 0x10000;
    } else {
        ++at;
        return kInvalidUtf8;
    }
    // Fewer bytes remain than the sequence needs: E2 as the last byte of a text answers
    // kInvalidUtf8 and moves one byte.
    if (text.size() - at < length) {
        ++at;
        return kInvalidUtf8;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0u) != 0x80u) {
            ++at;
            return kInvalidUtf8;
        }
        c = (c << 6) | (next & 0x3Fu);
    }
    // `least` rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++at;
        return kInvalidUtf8;
    }
    at += length;
    return c;
}

// The range of the value picks the length: U+00E9 is below 0x800, so it is written as two bytes,
// C3 A9.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsValidUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        if (DecodeUtf8(text, at) == kInvalidUtf8)
            return false;
    }
    return true;
}

} // namespace pelkora
