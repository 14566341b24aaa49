#include "support/FileTime.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelkora {
namespace {

// The base offset in force at `now`: the offset itself outside daylight
// saving time, else that of the last moment before it that was outside
// (looked for a month at a time, over two years), else the offset itself.
std::int64_t standardOffsetAt(std::time_t now)
{
    struct tm fields { };
    if (::localtime_r(&now, &fields) == nullptr)
        return 0;
    if (fields.tm_isdst <= 0)
        return fields.tm_gmtoff;
    constexpr std::time_t kMonth = 30 * 24 * 3600;
    for (int month = 1; month <= 24; ++month) {
        const std::time_t earlier = now - month * kMonth;
        struct tm before { };
        if (::localtime_r(&earlier, &before) != nullptr && before.tm_isdst == 0)
            return before.tm_gmtoff;
    }
    return fields.tm_gmtoff;
}

} // namespace

std::int64_t StandardOffsetSeconds()
{
    thread_local std::optional<std::string> cachedTz;
    thread_local std::int64_t cachedOffset = 0;
    thread_local bool cached = false;
    const char* tz = std::getenv("TZ");
    const std::optional<std::string> now = tz ? std::optional<std::string>(tz) : std::nullopt;
    if (!cached || now != cachedTz) {
        // One thread at a time: the C library guards its zone with a lock
        // of its own that thread checkers cannot see.
        static std::mutex zoneLock;
        const std::lock_guard<std::mutex> hold(zoneLock);
        ::tzset(); // the C library reads TZ again only when asked
        cachedOffset = standardOffsetAt(std::time(nullptr));
        cachedTz = now;
        cached = true;
    }
    return cachedOffset;
}

bool StampModified(int fd, std::int64_t utcSeconds)
{
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT; // the access time stays
    times[1].tv_sec = static_cast<time_t>(utcSeconds);
    times[1].tv_nsec = 0;
    return ::futimens(fd, times) == 0;
}

bool SetFileModifiedInZone(const std::string& path, std::int64_t wallClock, std::int64_t standardOffset)
{
    // Opening for writing (without truncating) is the test that the file may
    // be changed: a read-only file keeps its times.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A file without any write permission is read-only, also for a user
    // (root) whom the open above does not stop.
    struct stat st { };
    if (::fstat(fd, &st) != 0 || (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        ::close(fd);
        return false;
    }
    const bool ok = StampModified(fd, FileTimeFromEntrySeconds(wallClock, standardOffset));
    ::close(fd);
    return ok;
}

} // namespace pelkora
