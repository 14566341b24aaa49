#pragma once
// An open archive as a read-only file system sees it, without the file
// system's own interface: the tree of folders and files its names make
// (ArchiveTree) and the bytes of each file at any offset.
//
// Its files are the entries extraction would write (SafeName, PathClaims).
// A stored entry is read straight from the archive. A compressed entry is
// decoded once and kept in a DecodeCache of a bounded size; one larger than
// the whole cache is decoded as it is read, through the state of the file's
// open handle (OpenFile): reads going forward go on decoding, a read before
// what that handle still holds starts its decoding again.
//
// An entry whose data is damaged (it decodes to another length than its
// record states, a stored one's size differs from it, its data lies outside
// the file) or cannot be read fails every read with EIO. Each entry left out
// of the tree or failing is reported once through the log.
//
// Reads only positioned reads of the shared directory: any number of threads
// may read at once.

#include "app/ArchiveTree.h"
#include "app/DecodeCache.h"
#include "archive/BigDirectory.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pelkora {

class LzssDecoder;

class MountedArchive {
public:
    static constexpr std::uint64_t kDefaultCacheBytes = std::uint64_t(64) << 20;
    // One line about an entry, UTF-8, without the program's name.
    using Log = std::function<void(const std::string& line)>;

    // Builds the tree, reporting the entries left out and those whose
    // directory record already shows them damaged. `folderModified` is every
    // folder's time (seconds since 1970 UTC).
    MountedArchive(std::shared_ptr<const BigDirectory> directory, std::uint64_t cacheBytes, std::int64_t folderModified,
        Log log);
    ~MountedArchive();
    MountedArchive(const MountedArchive&) = delete;
    MountedArchive& operator=(const MountedArchive&) = delete;

    const ArchiveTree& Tree() const { return mTree; }
    const DecodeCache& Cache() const { return mCache; }

    // What one open handle of a file keeps between reads.
    class OpenFile;
    struct CloseFile {
        void operator()(OpenFile* file) const;
    };
    using OpenFilePtr = std::unique_ptr<OpenFile, CloseFile>;
    // The state for reading file `node`; null when its reads need none.
    OpenFilePtr Open(const ArchiveTree::Node& node) const;

    // Copies up to `size` bytes of file `node` at `offset` to `dst`. Answers
    // the bytes copied (fewer only at the file's end, none past it) or
    // -EIO. `open` is what Open gave for the handle read through.
    std::int64_t Read(const ArchiveTree::Node& node, OpenFile* open, std::uint64_t offset, char* dst, std::size_t size);
    // The bytes a handle's decoding holds now: a few MiB behind its last read
    // at most, wherever that was.
    static std::uint64_t Holding(OpenFile& open);

private:
    struct Data {
        std::int64_t start = 0; // the stored bytes in the file
        std::int64_t stored = 0;
        bool compressed = false;
    };
    std::int64_t fail(std::int32_t id, const std::string& reason);
    std::int64_t readStreamed(const ArchiveTree::Node& node, OpenFile& open, std::uint64_t offset, char* dst,
        std::size_t size);
    DecodeCache::Content decode(std::int32_t id) const;

    std::shared_ptr<const BigDirectory> mDirectory;
    Log mLog;
    ArchiveTree mTree;
    std::vector<Data> mData;                      // by entry ID
    std::unique_ptr<std::atomic<bool>[]> mFailed; // by entry ID: reads fail, and it was reported
    DecodeCache mCache;
};

} // namespace pelkora
