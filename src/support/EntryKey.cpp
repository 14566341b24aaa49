#include "support/EntryKey.h"

#include "support/Utf8.h"

namespace pelkora {
namespace {

char32_t lower(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 0x20;
    switch (c) {
    case 0x0152: // Œ
    case 0x0160: // Š
    case 0x017D: // Ž
        return c + 1;
    case 0x0178: // Ÿ
        return 0xFF;
    default:
        return c;
    }
}

} // namespace

std::string EntryKey(std::string_view fullName)
{
    std::string key;
    key.reserve(fullName.size());
    for (std::size_t at = 0; at < fullName.size();) {
        const auto byte = static_cast<unsigned char>(fullName[at]);
        if (byte < 0x80) {
            key += static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 0x20 : byte);
            ++at;
            continue;
        }
        const std::size_t start = at;
        const char32_t c = DecodeUtf8(fullName, at);
        if (c == kInvalidUtf8)
            key += fullName[start];
        else
            AppendUtf8(key, lower(c));
    }
    return key;
}

} // namespace pelkora
