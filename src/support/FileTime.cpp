#include "support/FileTime.h"

namespace pelkora {

std::int64_t FileTimeFromEntrySeconds(std::int64_t wallClock)
{
    return FileTimeFromEntrySeconds(wallClock, StandardOffsetSeconds());
}

std::int64_t EntrySecondsFromFileTime(std::int64_t utcSeconds)
{
    return utcSeconds + StandardOffsetSeconds();
}

bool SetFileModified(const std::string& path, std::int64_t wallClock)
{
    return SetFileModifiedInZone(path, wallClock, StandardOffsetSeconds());
}

} // namespace pelkora
