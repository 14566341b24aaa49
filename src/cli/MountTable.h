#pragma once
// The system's table of mounted file systems (Linux: /proc/self/mountinfo),
// for refusing a second mount and for unmounting only what this tool
// mounted.

#include <optional>
#include <string>
#include <vector>

namespace pelkora::cli {

// The file system type an archive is mounted as ("fuse." and the subtype).
inline constexpr char kMountSubtype[] = "pelkora";
inline constexpr char kMountType[] = "fuse.pelkora";

struct MountRecord {
    std::string point;  // where it is mounted
    std::string type;   // "ext4", "fuse.pelkora"
    std::string source; // a mounted archive's path
};

// Every mount the process sees, or nothing when the table cannot be read.
std::optional<std::vector<MountRecord>> ReadMountTable();

// `path` made absolute with its links resolved. A mount point whose file
// system no longer answers has no real path of its own: then its folder's,
// with the last name as it is. Empty when neither can be resolved.
std::string MountPointPath(const std::string& path);

} // namespace pelkora::cli
