#pragma once
// UTF-8, the encoding of every text in these layers: reading and writing one
// character at a time.

#include <cstddef>
#include <string>
#include <string_view>

namespace pelkora {

// What DecodeUtf8 answers for a byte that starts no valid sequence (a stray
// continuation byte, an overlong form, a surrogate, a code point past
// U+10FFFF, a sequence cut short). It is not a character.
inline constexpr char32_t kInvalidUtf8 = 0xFFFFFFFFu;

// The character at `at`, moving `at` past it; an invalid byte answers
// kInvalidUtf8 and moves past that byte alone. `at` must be below the size.
char32_t DecodeUtf8(std::string_view text, std::size_t& at);

void AppendUtf8(std::string& out, char32_t c);

// True when `text` is valid UTF-8 throughout.
bool IsValidUtf8(std::string_view text);

// How many UTF-16 units `c` takes (2 past U+FFFF): texts that were once
// counted in UTF-16 units are still cut where they were.
constexpr std::size_t Utf16Units(char32_t c)
{
    return c > 0xFFFF && c != kInvalidUtf8 ? 2 : 1;
}

} // namespace pelkora
