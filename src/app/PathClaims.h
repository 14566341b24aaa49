#pragma once
// Which of the entries extracted together gets a path. Two entries want the
// same place when their names are one key (EntryKey: any letter case), or
// when one's name is a folder of the other's ("x" and "x\y"). Written as they
// come, the outcome would depend on which thread or row reaches the place
// first; instead the entries claim their paths before anything is written,
// in ID order, and the first claim holds. An entry that loses is not written
// and is reported with the entry that holds its place.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pelkora {

struct PathClash {
    enum class Kind {
        SameName,     // the holder has the same name
        NameIsFolder, // the holder's name has this entry's name as a folder
        BelowFile,    // a folder of this entry's name is the holder's file
    };
    Kind kind;
    std::int32_t holder;
    std::string holderName;
};

class PathClaims {
public:
    // Claims `fullName` for entry `id`; ids come in increasing order. Empty
    // when the entry has its path, else what holds it. A name extraction
    // refuses (SafeName) claims nothing: it is never written.
    // `fullName`: UTF-8.
    std::optional<PathClash> claim(std::int32_t id, std::string_view fullName);

private:
    // A folder or file of a claimed path: one name below its parent node
    // (-1: the destination itself), the name viewing a holder's key.
    struct NodeKey {
        std::int32_t parent;
        std::string_view name;
        bool operator==(const NodeKey&) const = default;
    };
    struct NodeKeyHash {
        std::size_t operator()(const NodeKey& key) const noexcept
        {
            return std::hash<std::string_view>()(key.name)
                ^ (static_cast<std::size_t>(key.parent) * 0x9E3779B97F4A7C15u);
        }
    };
    struct Node {
        std::int32_t holder; // index into mHolders
        bool file;
    };
    struct Holder {
        std::int32_t id;
        std::string fullName;
        std::string key; // the characters the holder's nodes view
    };

    std::unordered_map<NodeKey, std::int32_t, NodeKeyHash> mNodes; // -> index into mNodeData
    std::vector<Node> mNodeData;
    std::deque<Holder> mHolders; // a deque: holders never move, so the nodes' views stay good
};

// The report of an entry that lost its path: `"x" (entry 5): skipped, ...`.
std::string PathClashText(std::string_view fullName, std::int32_t id, const PathClash& clash);
// Why it lost it, the end of that report: `entry 0 has the same name`.
std::string PathClashReason(const PathClash& clash);

} // namespace pelkora
