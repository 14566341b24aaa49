/*
 * Builds the file-system view of an archive's names in one pass, then answers queries from flat
 * arrays. Build walks the entries in ID order and splits each name at backslashes. It creates
 * folder nodes through a map keyed by parent inode and name, and places each file in the fixed
 * slot 2 + ID, or hands the entry to leftOut with a reason. Afterward every node is gathered into
 * one children list sorted by parent, then name, and each folder records where its run starts and
 * how long it is. Find, Lookup and NameOf only read these arrays; the names lie back to back in
 * one string.
 */
#include "app/ArchiveTree.h"

#include <algorithm>
#include <unordered_map>

namespace pelkora {
namespace {

constexpr char kSeparator = '\\';

// The names of a full name between its separators.
std::vector<std::string_view> componentsOf(std::string_view name)
{
    std::vector<std::string_view> components;
    std::size_t from = 0;
    // Every separator splits, so empty parts are kept: "a\b\c" gives "a", "b", "c"; "a\\b" gives
    // "a", "", "b"; and an empty name gives one empty part.
    for (;;) {
        const std::size_t at = name.find(kSeparator, from);
        components.push_back(name.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos)
            return components;
        from = at + 1;
    }
}

// A child's key in the map of children being built: its folder's inode, then
// its name.
std::string childKey(std::uint64_t parent, std::string_view name)
{
    // The parent's eight raw bytes come first at a fixed width, so no parent-and-name pair can
    // spell another pair's key; the byte order matters only inside this process's map.
    std::string key(reinterpret_cast<const char*>(&parent), sizeof parent);
    key += name;
    return key;
}

std::string quoted(std::string_view name)
{
    return '"' + std::string(name) + '"';
}

} // namespace

ArchiveTree ArchiveTree::Build(const std::vector<TreeEntry>& entries, std::int64_t folderModified,
    const std::function<void(const LeftOutEntry&)>& leftOut)
{
    ArchiveTree tree;
    std::int32_t highestId = -1;
    for (const TreeEntry& e : entries)
        highestId = std::max(highestId, e.id);
    // Reserves one slot per possible file inode: 0 is unused, 1 is the root, and 2 + ID serves
    // each ID up to the highest. With highest ID 9, slots 0..11 are reserved and the first folder
    // becomes inode 12.
    tree.mNodes.resize(kRootInode + 1 + static_cast<std::size_t>(highestId + 1));
    Node& root = tree.mNodes[kRootInode];
    root.folder = true;
    // The root is its own parent, so its parent is never 0 and Find accepts it.
    root.parent = kRootInode;
    root.modified = folderModified;

    // Maps each child key to its inode; names compare exactly as written, so names differing only
    // in letter case are separate children.
    std::unordered_map<std::string, std::uint64_t> children;
    children.reserve(entries.size());
    // The full name of entry `id`, one that is in the tree.
    const auto nameOf = [&](std::int32_t id) -> const std::string& {
        // A binary search by ID, which holds only because entries arrive sorted by ID.
        return std::lower_bound(entries.begin(), entries.end(), id, [](const TreeEntry& e, std::int32_t which) {
            return e.id < which;
        })->name;
    };
    const auto addName = [&](Node& node, std::string_view name) {
        // An offset is stored rather than a view because mNames grows and may move its bytes.
        node.nameOffset = tree.mNames.size();
        node.nameLength = static_cast<std::uint32_t>(name.size());
        tree.mNames += name;
    };

    for (const TreeEntry& e : entries) {
        const auto refuse = [&](std::string reason) { leftOut({e.id, e.name, std::move(reason)}); };
        // A refusal given by the caller takes effect before the name is looked at.
        if (!e.refusal.empty()) {
            refuse(e.refusal);
            continue;
        }
        const std::vector<std::string_view> components = componentsOf(e.name);
        // A single part over kLongestName bytes refuses the whole entry before any folder is made
        // for it.
        const bool tooLong = std::any_of(components.begin(), components.end(),
            [](std::string_view c) { return c.size() > kLongestName; });
        if (tooLong) {
            refuse("a folder or file name is longer than " + std::to_string(kLongestName) + " bytes");
            continue;
        }

        // Folders the name passes through are made as needed; a file on the
        // way, or anything where the file goes, was named by a lower ID.
        std::uint64_t parent = kRootInode;
        std::string conflict;
        // Walks every part but the last, stopping at the first conflict.
        for (std::size_t i = 0; i + 1 < components.size() && conflict.empty(); ++i) {
            // A new folder's inode is the size of mNodes before the push, so the push must follow
            // at once for the map entry to point at the node.
            const auto [at, made] = children.try_emplace(childKey(parent, components[i]), tree.mNodes.size());
            if (made) {
                Node folder;
                folder.folder = true;
                folder.id = e.id;
                folder.parent = parent;
                folder.modified = folderModified;
                addName(folder, components[i]);
                tree.mNodes.push_back(folder);
                ++tree.mNodes[parent].subfolders;
                ++tree.mFolders;
            } else if (const Node& file = tree.mNodes[at->second]; !file.folder) {
                conflict =
                    "entry " + std::to_string(file.id) + " has its folder " + quoted(nameOf(file.id)) + " as a file";
            }
            parent = at->second;
        }
        if (conflict.empty()) {
            // The file's key maps to its fixed slot. If that key was already taken, the earlier
            // holder, folder or file, keeps the place.
            const auto [at, made] = children.try_emplace(childKey(parent, components.back()), FileInode(e.id));
            if (const Node& holder = tree.mNodes[at->second]; !made) {
                conflict = holder.folder
                    ? "entry " + std::to_string(holder.id) + " (" + quoted(nameOf(holder.id)) + ") has it as a folder"
                    : "entry " + std::to_string(holder.id) + " has the same name";
            }
        }
        if (!conflict.empty()) {
            refuse(conflict);
            continue;
        }
        // Only a placed file gets a nonzero parent, which is what marks its slot as used.
        Node& file = tree.mNodes[FileInode(e.id)];
        file.id = e.id;
        file.parent = parent;
        file.size = e.size;
        file.modified = e.modified;
        addName(file, components.back());
        ++tree.mFiles;
    }

    // Each folder's children lie together in the list, sorted by name, so
    // that a lookup is a binary search and a listing goes in one order.
    for (std::uint64_t inode = kRootInode + 1; inode < tree.mNodes.size(); ++inode) {
        // Slots with parent 0 are unused IDs or entries that were left out. Starting after the
        // root keeps the root out of its own children.
        if (tree.mNodes[inode].parent != 0)
            tree.mChildren.push_back(inode);
    }
    // Ordering by parent puts each folder's children in one run, and ordering by name bytes within
    // the run is the order Lookup searches.
    std::sort(tree.mChildren.begin(), tree.mChildren.end(), [&](std::uint64_t a, std::uint64_t b) {
        const Node& x = tree.mNodes[a];
        const Node& y = tree.mNodes[b];
        return x.parent != y.parent ? x.parent < y.parent : tree.NameOf(x) < tree.NameOf(y);
    });
    for (std::size_t i = 0; i < tree.mChildren.size(); ++i) {
        Node& folder = tree.mNodes[tree.mNodes[tree.mChildren[i]].parent];
        // The first time a folder appears as a parent in the sorted list, that position starts its
        // run.
        if (folder.childCount++ == 0)
            folder.firstChild = i;
    }
    return tree;
}

const ArchiveTree::Node* ArchiveTree::Find(std::uint64_t inode) const
{
    // Inode 0, numbers past the end and slots of IDs not in the tree have no node.
    if (inode >= mNodes.size() || mNodes[inode].parent == 0)
        return nullptr;
    return &mNodes[inode];
}

std::uint64_t ArchiveTree::Lookup(std::uint64_t parent, std::string_view name) const
{
    const Node* folder = Find(parent);
    // A file or a missing parent has no children to search.
    if (!folder || !folder->folder)
        return 0;
    const auto begin = mChildren.begin() + static_cast<std::ptrdiff_t>(folder->firstChild);
    const auto end = begin + static_cast<std::ptrdiff_t>(folder->childCount);
    // Searches only this folder's run, with the same byte comparison that sorted it.
    const auto at = std::lower_bound(begin, end, name,
        [&](std::uint64_t child, std::string_view n) { return NameOf(mNodes[child]) < n; });
    // Returns 0 for "not found", since no node has inode 0.
    return at != end && NameOf(mNodes[*at]) == name ? *at : 0;
}

std::string_view ArchiveTree::NameOf(const Node& node) const
{
    return std::string_view(mNames).substr(node.nameOffset, node.nameLength);
}

} // namespace pelkora
