#include "archive/SafeName.h"

#include "support/AnsiText.h"
#include "support/Utf8.h"

#include <cstdio>
#include <string>

namespace pelkora {
namespace {

constexpr char kArchiveSeparator = '\\';

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

char32_t upperAscii(char32_t c)
{
    return c >= U'a' && c <= U'z' ? c - 0x20 : c;
}

// The letters of the code page names are written in (others never reach a
// name that can be stored).
bool isLetter(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z'))
        return true;
    if (c == 0xAA || c == 0xB5 || c == 0xBA || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7))
        return true;
    switch (c) {
    case 0x0152: // Œ œ
    case 0x0153:
    case 0x0160: // Š š
    case 0x0161:
    case 0x0178: // Ÿ
    case 0x017D: // Ž ž
    case 0x017E:
    case 0x0192: // ƒ
    case 0x02C6: // ˆ, a modifier letter
        return true;
    default:
        return false;
    }
}

// Windows opens a device instead of a file for these names, in any folder,
// with any extension and whatever the letter case. They are refused on every
// platform so that an archive extracts the same everywhere.
bool isReservedDeviceName(std::string_view component)
{
    std::u32string base; // the characters before the first dot
    for (std::size_t at = 0; at < component.size() && base.size() <= 4;) {
        const char32_t c = DecodeUtf8(component, at);
        if (c == U'.')
            break;
        base += upperAscii(c);
    }
    // Windows also ignores trailing blanks before the extension ("CON .txt").
    if (base.size() <= 4) {
        while (!base.empty() && base.back() == U' ')
            base.pop_back();
    }
    if (base.size() == 3)
        return base == U"CON" || base == U"PRN" || base == U"AUX" || base == U"NUL";
    if (base.size() != 4 || !(base.starts_with(U"COM") || base.starts_with(U"LPT")))
        return false;
    // COM1-COM9 and LPT1-LPT9; Windows treats the superscript digits alike.
    const char32_t digit = base[3];
    return (digit >= U'1' && digit <= U'9') || digit == 0x00B9 || digit == 0x00B2 || digit == 0x00B3;
}

} // namespace

std::string UnsafeNameReason(std::string_view fullName)
{
    if (fullName.empty())
        return "the name is empty";
    if (startsWith(fullName, "\\\\?\\") || startsWith(fullName, "\\\\.\\"))
        return "the name starts with a device path prefix";
    if (startsWith(fullName, "\\\\") || startsWith(fullName, "//"))
        return "the name starts with a network path";
    if (fullName.front() == kArchiveSeparator || fullName.front() == '/')
        return "the name starts with a separator";
    std::size_t at = 0;
    const char32_t first = DecodeUtf8(fullName, at);
    if (at < fullName.size() && fullName[at] == ':' && isLetter(first))
        return "the name starts with a drive";
    for (at = 0; at < fullName.size();) {
        const char32_t c = DecodeUtf8(fullName, at);
        if (c != kInvalidUtf8 && IsControlCharacter(c)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned>(c));
            return std::string("the name contains the control character 0x") + hex;
        }
    }
    if (fullName.find(':') != std::string_view::npos)
        return "the name contains \":\"";

    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(fullName.find(kArchiveSeparator, start), fullName.size());
        const std::string_view component = fullName.substr(start, end - start);
        if (component.empty())
            return "the name has an empty folder or file name";
        if (component == "." || component == "..")
            return "the name has a \"" + std::string(component) + "\" component";
        if (component.find('/') != std::string_view::npos)
            return "the name contains \"/\" inside \"" + std::string(component) + "\"";
        if (isReservedDeviceName(component))
            return "\"" + std::string(component) + "\" is a reserved device name";
        if (end == fullName.size())
            break;
        start = end + 1;
    }
    return {};
}

} // namespace pelkora
