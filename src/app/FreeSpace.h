#pragma once
// Whether the entries of a run fit into the free space of its destination.
// Many names may point at the same data, so an archive of a few megabytes
// can promise terabytes: a run is looked at before anything is written.
// (The window words the shortage in the locale's sizes itself.)

#include "archive/cBig.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pelkora {

// The bytes that writing the entries with these full names (UTF-8) takes:
// each name once (in any letter case), by its stored unpacked size.
std::int64_t UnpackedBytesOf(cBig& big, const std::vector<std::string>& fullNames);

// The bytes free for the user at `folder` (UTF-8), or at the nearest folder
// above it that exists; -1 when unknown.
std::int64_t FreeBytesAt(const std::string& folder);

} // namespace pelkora
