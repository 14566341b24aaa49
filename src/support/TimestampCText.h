#pragma once
// An entry's moment as text without a locale: 1970-01-01 00:00:00 plus the
// entry's signed seconds, no zone attached (wall-clock time), written as
// "1 Jan 1970 00:00:01", the date alone at exactly midnight. The programs
// show the locale's form (app/TimestampText.h); this is the reader's own.

#include <cstdint>
#include <string>

namespace pelkora {

std::string TimestampCText(std::int32_t seconds);

} // namespace pelkora
