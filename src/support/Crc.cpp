#include "support/Crc.h"
#include "support/EntryKey.h"

#include "support/AnsiText.h"
#include "support/Utf8.h"

#include <string>

namespace pelkora {
namespace {

std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        table[i] = c;
    }
    return table;
}

} // namespace

const std::array<std::uint32_t, 256>& CrcTable()
{
    static const std::array<std::uint32_t, 256> table = makeTable();
    return table;
}

void BuildCrcTable()
{
    (void)CrcTable();
}

std::uint32_t Crc32Bytes(const char* data, std::size_t size)
{
    const auto& table = CrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        crc = (crc >> 8) ^ table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFFu];
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t GetCrc32(std::string_view text)
{
    const std::string bytes = ToAnsiForHash(text);
    return Crc32Bytes(bytes.data(), bytes.size());
}

std::uint64_t GetCrc64(std::string_view text)
{
    // Halves are counted in UTF-16 units, as they always were: a character
    // past U+FFFF counts twice, and one cut by the middle hashes as its two
    // halves did: nothing for its first (a high surrogate at the end of the
    // first half), 0x1A for its second; one cut by the end of the second
    // half, as nothing.
    std::size_t units = 0;
    for (std::size_t at = 0; at < text.size();)
        units += Utf16Units(DecodeUtf8(text, at));
    const std::size_t half = units / 2;
    std::string first;
    std::string second;
    std::size_t unit = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const std::size_t end = unit + Utf16Units(DecodeUtf8(text, at));
        if (end <= half)
            first.append(text.substr(start, at - start));
        else if (unit >= half && end <= 2 * half)
            second.append(text.substr(start, at - start));
        else if (unit < half)
            second.append("\uFFFD"); // a character the code page lacks: 0x1A
        unit = end;
    }
    const std::uint32_t lo = GetCrc32(first);
    const std::uint32_t hi = GetCrc32(second);
    return (static_cast<std::uint64_t>(hi) << 32) | lo;
}

std::uint64_t NameKey(std::string_view fullName)
{
    // An ASCII name (nearly every one) is its own Windows-1252 bytes and
    // lower-cases A-Z alone: hashed from a copy on the stack, without the
    // texts the general way makes (a listing hashes every name).
    char bytes[512];
    const std::size_t size = fullName.size();
    if (size <= sizeof bytes) {
        std::size_t i = 0;
        for (; i < size; ++i) {
            const auto u = static_cast<unsigned char>(fullName[i]);
            if (u >= 0x80)
                break;
            bytes[i] = static_cast<char>(u >= 'A' && u <= 'Z' ? u + 0x20 : u);
        }
        if (i == size) {
            const std::size_t half = size / 2;
            const std::uint32_t lo = Crc32Bytes(bytes, half);
            const std::uint32_t hi = Crc32Bytes(bytes + half, half);
            return (static_cast<std::uint64_t>(hi) << 32) | lo;
        }
    }
    return GetCrc64(EntryKey(fullName));
}

} // namespace pelkora
