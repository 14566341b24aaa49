#pragma once
// The folders and files an archive's names make, as a file system shows
// them: what a mounted archive lists, looks up and reads. Built once, then
// only read, so any number of threads may use it at once.
//
// Names are UTF-8 with "\" between folders. The entries come chosen by the
// rule extraction follows (PathClaims: of entries that want one place in any
// letter case, the lowest ID keeps it), those that lost carrying their reason
// as a refusal: a refused entry is left out with it. Names are shown as
// written, so folders whose names differ in letter case are two folders, as
// extraction writes them. Whatever still clashes as written (a file on the
// way, or a folder where a file goes) and a folder or file name longer than a
// file system takes are left out too, the lower ID's use winning.
//
// Inode numbers stay the same for the same archive: the root is 1, entry ID's
// file is 2 + ID, and the folders follow in the order entries first name
// them.
//
// The C++ standard library only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// One entry as the tree takes it.
struct TreeEntry {
    std::int32_t id = 0;
    std::string name;    // full name, UTF-8, "\" between folders
    std::string refusal; // why the entry is left out; empty when it is not
    std::uint64_t size = 0;
    std::int64_t modified = 0; // seconds since 1970 UTC
};

// An entry the tree leaves out, and why.
struct LeftOutEntry {
    std::int32_t id = 0;
    std::string name;
    std::string reason;
};

class ArchiveTree {
public:
    static constexpr std::uint64_t kRootInode = 1;
    // The longest folder or file name (bytes) a file system takes.
    static constexpr std::size_t kLongestName = 255;

    struct Node {
        bool folder = false;
        std::int32_t id = -1;         // a file's entry ID; for a folder, the entry that first named it
        std::uint64_t parent = 0;     // the folder's inode (the root's is itself)
        std::uint64_t size = 0;       // a file's size
        std::int64_t modified = 0;    // seconds since 1970 UTC
        std::uint32_t subfolders = 0; // a folder's folders
        std::size_t nameOffset = 0;   // in the names of the tree
        std::uint32_t nameLength = 0;
        std::size_t firstChild = 0; // a folder's children in the children's list, by name
        std::size_t childCount = 0;
    };

    // `entries` in ID order; `folderModified` is every folder's time. Each
    // entry left out goes to `leftOut` once.
    static ArchiveTree Build(const std::vector<TreeEntry>& entries, std::int64_t folderModified,
        const std::function<void(const LeftOutEntry&)>& leftOut);

    // The node of `inode`, or null when there is none.
    const Node* Find(std::uint64_t inode) const;
    // The inode of the child `name` of folder `parent`, or 0.
    std::uint64_t Lookup(std::uint64_t parent, std::string_view name) const;
    std::string_view NameOf(const Node& node) const;
    // The inode of a folder's child `index` (below childCount), by name.
    std::uint64_t Child(const Node& folder, std::size_t index) const { return mChildren[folder.firstChild + index]; }

    std::size_t FileCount() const { return mFiles; }
    std::size_t FolderCount() const { return mFolders; }
    // The inode of entry ID's file (whether or not the tree holds it).
    static std::uint64_t FileInode(std::int32_t id) { return 2 + static_cast<std::uint64_t>(id); }

private:
    std::vector<Node> mNodes; // by inode; a slot without a node has parent 0
    std::vector<std::uint64_t> mChildren;
    std::string mNames;
    std::size_t mFiles = 0;
    std::size_t mFolders = 0;
};

} // namespace pelkora
