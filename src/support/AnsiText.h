#pragma once
// Conversion between text (UTF-8) and the single-byte code page that archive
// names use. The format stores names in the writer's "ANSI" code page;
// Pelkora assumes Windows-1252 for names and for the name hash alike, as this
// table holds it: the bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the code
// page leaves undefined, stand for the C1 controls of the same number.

#include <optional>
#include <string>
#include <string_view>

namespace pelkora {

// The character of each byte of the code page.
char32_t AnsiCharacter(unsigned char byte);

// Bytes of an archive name to text. Every byte maps to one character.
std::string FromAnsi(std::string_view bytes);
// The same, appended to `out`.
void AppendFromAnsi(std::string& out, std::string_view bytes);

// Text to Windows-1252 bytes; nothing when a character has no byte in the
// code page (or the text is not valid UTF-8).
std::optional<std::string> ToAnsi(std::string_view text);

// The bytes the name hash is taken of, for any text: a character the code
// page lacks becomes 0x1A (SUB), and the invisible formatting characters it
// lacks (default-ignorable code points: joiners, direction marks, variation
// selectors, tags, ...) vanish, as in the converter names were always
// hashed with. An invalid UTF-8 byte counts as a character it lacks.
std::string ToAnsiForHash(std::string_view text);

// C0, DEL and C1 controls. The code page's undefined bytes decode to C1
// controls, so names can carry them.
constexpr bool IsControlCharacter(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// `text` with control characters escaped, C0 and DEL as \xNN and C1 as
// \uNNNN, so that a name printed on a terminal is shown and never acted on.
// A byte that is not valid UTF-8 is shown as \xNN too.
std::string EscapeControls(std::string_view text);

} // namespace pelkora
