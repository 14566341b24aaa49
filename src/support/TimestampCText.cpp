/*
 * Splits signed seconds since 1970 into a civil date and time with std::chrono, then prints them
 * into a fixed buffer, adding the time only when it is not midnight.
 */
#include "support/TimestampCText.h"

#include <chrono>
#include <cstdio>

namespace pelkora {

std::string TimestampCText(std::int32_t seconds)
{
    using namespace std::chrono;
    const sys_seconds moment{std::chrono::seconds{seconds}};
    // Rounds down rather than toward zero, so -1 second falls on 31 Dec 1969 at 23:59:59.
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss time{moment - day};
    static constexpr const char* kMonths[] = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[40];
    int length = std::snprintf(text, sizeof text, "%u %s %d", static_cast<unsigned>(date.day()),
        kMonths[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
    // A moment equals its day only at exactly 00:00:00.
    if (moment != day)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), " %02d:%02d:%02d",
            static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count()));
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace pelkora
