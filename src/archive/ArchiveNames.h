#pragma once
// The checks a file passes before it becomes an entry of a new archive: its
// name as the format stores it, its time as an entry's wall-clock seconds,
// and the archive's size against the format's 32-bit fields. Each refusal is
// raised as BigRuntimeError with the source "Write" before anything is
// written.

#include "support/Failure.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelkora {

// The largest archive the format addresses: every offset and size is int32.
inline constexpr std::int64_t kLargestArchive = 0x7FFFFFFF;

// The Windows-1252 bytes stored for `fullName` (UTF-8, "\" between folders).
// Raises BadName for a name the code page cannot spell, one that extraction
// would refuse (SafeName.h), or one longer than the name-length field holds.
std::string ArchiveNameBytes(std::string_view fullName);

// The entry seconds whose extraction stamps a file with `utcSeconds` in the
// system zone (see FileTime.h), so that a file packed and extracted again
// keeps its time. Raises TooLarge outside the int32 range.
std::int32_t EntryTimestampOf(std::int64_t utcSeconds, std::string_view fullName);

// The bytes an archive of `entryCount` entries takes when its entry areas
// take `areaBytes`.
std::int64_t ArchiveSize(std::int64_t entryCount, std::int64_t areaBytes);
// An entry area: the name, the byte after it, the stored data.
inline std::int64_t AreaSize(std::int64_t nameBytes, std::int64_t storedBytes)
{
    return nameBytes + 1 + storedBytes;
}
// Raises TooLarge when an archive of `totalBytes` would not fit the format.
void CheckArchiveSize(std::int64_t totalBytes);

} // namespace pelkora
