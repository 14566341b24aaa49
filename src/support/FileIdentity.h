#pragma once
// Which file an open file or a path is: its device and inode, as the system
// numbers them. Two names of one file have the same identity.

#include <cstdint>

namespace pelkora {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;
};

} // namespace pelkora
