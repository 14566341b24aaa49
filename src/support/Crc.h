#pragma once
// CRC-32 (reflected, polynomial 0xEDB88320: the zip/PNG one) and the 64-bit
// name hash that keys every entry of a "Big file" directory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelkora {

// Fills the CRC table. Start-up calls it once; the checksums also fill the
// table on first use, so calling them earlier is safe.
void BuildCrcTable();
const std::array<std::uint32_t, 256>& CrcTable();

// CRC-32 of raw bytes.
std::uint32_t Crc32Bytes(const char* data, std::size_t size);

// CRC-32 of a text (UTF-8) taken as Windows-1252 bytes (ToAnsiForHash).
std::uint32_t GetCrc32(std::string_view text);

// Name hash: low 32 bits the CRC-32 of the first n/2 characters, high 32 bits
// the CRC-32 of the next n/2 characters (an odd text's last character is not
// hashed; characters past U+FFFF count as two, see GetCrc64 in Crc.cpp). The text is hashed as given: lower-casing is
// the caller's step.
std::uint64_t GetCrc64(std::string_view text);

// The key the archive stores for a full name: GetCrc64 of its lower-case form.
std::uint64_t NameKey(std::string_view fullName);

} // namespace pelkora
