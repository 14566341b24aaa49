#pragma once
// An entry's time and a file's. An entry stores wall-clock seconds from
// 1970-01-01 00:00:00 with no zone; a file's time is seconds since the epoch
// (UTC). Local wall-clock time becomes UTC with the zone's base (standard)
// offset only, whatever the season, so that a time reads the same all year.

#include <cstdint>
#include <string>

namespace pelkora {

// The system zone's base offset, in seconds east of UTC, at the present
// moment (looked up once per TZ setting, since extraction stamps many files).
std::int64_t StandardOffsetSeconds();

// The UTC seconds SetFileModified writes for the entry seconds `wallClock`:
// shifted by `standardOffset`, or by the system zone's.
constexpr std::int64_t FileTimeFromEntrySeconds(std::int64_t wallClock, std::int64_t standardOffset)
{
    return wallClock - standardOffset;
}
std::int64_t FileTimeFromEntrySeconds(std::int64_t wallClock);

// The inverse in the system zone: the entry seconds that
// FileTimeFromEntrySeconds turns into `utcSeconds`.
std::int64_t EntrySecondsFromFileTime(std::int64_t utcSeconds);

// Sets the last-write time of the existing file `path` from the entry
// seconds `wallClock`, in the system zone. The access time is kept. Returns
// false and changes nothing when the file cannot be opened for writing
// (read-only, missing).
bool SetFileModified(const std::string& path, std::int64_t wallClock);
// Same, with the zone's base offset given (tests).
bool SetFileModifiedInZone(const std::string& path, std::int64_t wallClock, std::int64_t standardOffset);

// Sets the modification time of the open file `fd` to `utcSeconds` (seconds
// since 1970 UTC), keeping its access time.
bool StampModified(int fd, std::int64_t utcSeconds);

} // namespace pelkora
