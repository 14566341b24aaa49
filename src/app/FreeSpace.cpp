/*
 * Works out a run's space needs and the space free at its destination. Names are resolved to entry
 * IDs, and each ID's stored unpacked size is counted once.
 */
#include "app/FreeSpace.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace pelkora {

std::int64_t UnpackedBytesOf(cBig& big, const std::vector<std::string>& fullNames)
{
    std::unordered_set<std::int32_t> seen;
    std::int64_t bytes = 0;
    for (const std::string& name : fullNames) {
        const std::int32_t id = big.FindFullName(name);
        // Names that resolve to the same ID, such as in other letter case, add their size once.
        if (id < 0 || !seen.insert(id).second)
            continue;
        // A negative stored size counts as zero.
        bytes += std::max(0, big.data_uncompressed_size(id));
    }
    return bytes;
}

std::int64_t FreeBytesAt(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path path = fs::absolute(folder.empty() ? fs::path(".") : fs::path(folder), error);
    if (error)
        return -1;
    path = path.lexically_normal();
    // For a destination not yet made, climbs to the nearest existing folder: "/d/new/sub" asks
    // "/d".
    while (!fs::exists(path, error)) {
        const fs::path parent = path.parent_path();
        if (parent == path || parent.empty())
            return -1;
        path = parent;
    }
    const fs::space_info space = fs::space(path, error);
    // An all-ones available count means unknown.
    if (error || space.available == static_cast<std::uintmax_t>(-1))
        return -1;
    return static_cast<std::int64_t>(space.available);
}

} // namespace pelkora
