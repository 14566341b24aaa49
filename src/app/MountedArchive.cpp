#include "app/MountedArchive.h"

#include "app/EntryStream.h"
#include "app/PathClaims.h"
#include "archive/BigRuntimeError.h"
#include "archive/SafeName.h"
#include "lzss/UnLZSS.h"
#include "support/FileTime.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

namespace pelkora {
namespace {

std::string quoted(const std::string& name)
{
    return '"' + name + '"';
}

// A compressed entry whose data decodes to another length than its record.
struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string damagedReason(std::uint64_t decoded, std::uint64_t promised)
{
    return "damaged, its data decodes to " + std::to_string(decoded) + " bytes, its record states "
        + std::to_string(promised);
}

// Stored bytes read in one step when an entry is decoded as it is read.
constexpr std::size_t kStreamPiece = 256 << 10;
// Decoded bytes an open handle keeps before the last read, so that reads
// the kernel sends out of order (read-ahead on several threads) need not
// start decoding again.
constexpr std::size_t kStreamBehind = 4 << 20;

} // namespace

// Decoding of an entry larger than the cache, going on from read to read.
class MountedArchive::OpenFile {
public:
    std::mutex mutex;
    std::unique_ptr<LzssDecoder> decoder;
    std::int64_t fed = 0; // stored bytes given to the decoder
    std::string window;   // decoded bytes from windowStart on, up to produced
    std::uint64_t windowStart = 0;
    std::uint64_t produced = 0; // decoded bytes so far
    std::uint64_t keepFrom = 0; // decoded bytes before this are let go as they come
    bool ended = false;         // the stream gave all it will
    bool tooLong = false;       // it went on past the record's length
};

MountedArchive::MountedArchive(std::shared_ptr<const BigDirectory> directory, std::uint64_t cacheBytes,
    std::int64_t folderModified, Log log)
    : mDirectory(std::move(directory))
    , mLog(std::move(log))
    , mCache(cacheBytes)
{
    const std::int32_t count = mDirectory->FileCount();
    mData.resize(static_cast<std::size_t>(count));
    mFailed = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(count));
    std::vector<TreeEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::vector<std::pair<std::int32_t, std::string>> damaged;
    BigDirectory::NameBlock names;
    // The entries extraction would write, by the rule it follows.
    PathClaims claims;
    for (std::int32_t id = 0; id < count; ++id) {
        TreeEntry& e = entries.emplace_back();
        e.id = id;
        const BigEntry& record = mDirectory->Entry(id);
        try {
            e.name = mDirectory->Name(id, &names);
            e.refusal = UnsafeNameReason(e.name);
            if (const std::optional<PathClash> clash = claims.claim(id, e.name))
                e.refusal = PathClashReason(*clash);
        } catch (const BigRuntimeError& failure) {
            e.refusal = "its name cannot be read: " + failure.description();
        }
        e.size = static_cast<std::uint64_t>(std::max(0, record.uncompressedSize));
        e.modified = FileTimeFromEntrySeconds(record.timestamp);
        try {
            const EntrySource source = EntrySourceOf(*mDirectory, id);
            mData[static_cast<std::size_t>(id)] = {source.data.start, source.data.size, source.compressed};
            if (!source.compressed && source.data.size != source.unpacked)
                damaged.emplace_back(id,
                    "damaged, its stored size " + std::to_string(source.data.size) + " differs from its record's "
                        + std::to_string(source.unpacked));
        } catch (const BigRuntimeError& failure) {
            damaged.emplace_back(id, "cannot be read: " + failure.description());
        }
    }
    mTree = ArchiveTree::Build(entries, folderModified, [&](const LeftOutEntry& left) {
        mLog(quoted(left.name) + " (entry " + std::to_string(left.id) + "): left out, " + left.reason + '.');
    });
    for (const auto& [id, reason] : damaged) {
        if (mTree.Find(ArchiveTree::FileInode(id)))
            fail(id, reason);
        else
            mFailed[static_cast<std::size_t>(id)] = true; // left out and reported already
    }
}

MountedArchive::~MountedArchive() = default;

std::int64_t MountedArchive::fail(std::int32_t id, const std::string& reason)
{
    if (!mFailed[static_cast<std::size_t>(id)].exchange(true)) {
        std::string name;
        try {
            name = mDirectory->Name(id);
        } catch (const BigRuntimeError&) {
        }
        mLog(quoted(name) + " (entry " + std::to_string(id) + "): " + reason + "; reading it fails.");
    }
    return -EIO;
}

void MountedArchive::CloseFile::operator()(OpenFile* file) const
{
    delete file;
}

MountedArchive::OpenFilePtr MountedArchive::Open(const ArchiveTree::Node& node) const
{
    if (node.folder)
        return nullptr;
    const Data& data = mData[static_cast<std::size_t>(node.id)];
    if (!data.compressed || node.size <= mCache.Capacity())
        return nullptr;
    return OpenFilePtr(new OpenFile);
}

DecodeCache::Content MountedArchive::decode(std::int32_t id) const
{
    const std::string stored = mDirectory->Blob(id);
    const auto promised = static_cast<std::uint64_t>(std::max(0, mDirectory->Entry(id).uncompressedSize));
    auto content = std::make_shared<std::string>(UnLZSS(stored, promised));
    if (content->size() != promised)
        throw Damaged(damagedReason(content->size(), promised));
    return content;
}

std::int64_t MountedArchive::Read(const ArchiveTree::Node& node, OpenFile* open, std::uint64_t offset, char* dst,
    std::size_t size)
{
    const std::int32_t id = node.id;
    if (mFailed[static_cast<std::size_t>(id)])
        return -EIO;
    if (offset >= node.size || size == 0)
        return 0;
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(size, node.size - offset));
    const Data& data = mData[static_cast<std::size_t>(id)];
    try {
        if (!data.compressed) {
            mDirectory->ReadData(data.start + static_cast<std::int64_t>(offset), dst, static_cast<std::int64_t>(wanted),
                id);
            return static_cast<std::int64_t>(wanted);
        }
        if (open)
            return readStreamed(node, *open, offset, dst, wanted);
        // While it runs, a decode holds the stored bytes and the decoded ones.
        const std::uint64_t holds = node.size + static_cast<std::uint64_t>(std::max<std::int64_t>(0, data.stored));
        const DecodeCache::Content content =
            mCache.Get(id, holds, [this](std::int32_t which) { return decode(which); });
        std::memcpy(dst, content->data() + offset, wanted);
        return static_cast<std::int64_t>(wanted);
    } catch (const BigRuntimeError& failure) {
        return fail(id, "cannot be read: " + failure.description());
    } catch (const Damaged& damage) {
        return fail(id, damage.what());
    } catch (const std::bad_alloc&) {
        return fail(id, "out of memory while decoding");
    }
}

std::int64_t MountedArchive::readStreamed(const ArchiveTree::Node& node, OpenFile& open, std::uint64_t offset,
    char* dst, std::size_t size)
{
    const std::lock_guard lock(open.mutex);
    const std::int32_t id = node.id;
    const Data& data = mData[static_cast<std::size_t>(id)];
    if (!open.decoder || offset < open.windowStart) {
        open.window.clear();
        open.windowStart = 0;
        open.produced = 0;
        open.fed = 0;
        open.ended = false;
        open.tooLong = false;
        open.decoder = std::make_unique<LzssDecoder>(
            [&open, promised = node.size](const char* bytes, std::size_t count) {
                if (open.produced + count > promised) {
                    open.tooLong = true;
                    return false;
                }
                // A read far ahead of the last one keeps only what lies
                // shortly before it, not all that is decoded on the way.
                const std::uint64_t before =
                    open.keepFrom > open.produced ? std::min<std::uint64_t>(count, open.keepFrom - open.produced) : 0;
                if (before > 0) {
                    open.window.clear();
                    open.windowStart = open.produced + before;
                }
                open.window.append(bytes + before, count - before);
                open.produced += count;
                return true;
            },
            64 << 10);
    }
    // Decodes until the bytes asked for are there; a read that reaches the
    // file's end decodes to the stream's end, so that a stream longer than
    // the record is found there.
    const std::uint64_t end = offset + size;
    const bool toTheEnd = end == node.size;
    open.keepFrom = offset > kStreamBehind ? offset - kStreamBehind : 0;
    std::string piece;
    while (!open.ended && (open.produced < end || toTheEnd)) {
        const std::int64_t left = data.stored - open.fed;
        if (left <= 0) {
            open.decoder->finish();
            open.ended = true;
            break;
        }
        piece.resize(static_cast<std::size_t>(std::min<std::int64_t>(left, kStreamPiece)));
        mDirectory->ReadData(data.start + open.fed, piece.data(), static_cast<std::int64_t>(piece.size()), id);
        open.fed += static_cast<std::int64_t>(piece.size());
        if (!open.decoder->feed(piece.data(), piece.size())) {
            if (!open.tooLong)
                open.decoder->finish();
            open.ended = true;
        }
    }
    if (open.tooLong)
        throw Damaged("damaged, its data decodes to more than the " + std::to_string(node.size)
            + " bytes its record states");
    if (open.produced < end || (toTheEnd && open.produced != node.size))
        throw Damaged(damagedReason(open.produced, node.size));
    std::memcpy(dst, open.window.data() + (offset - open.windowStart), size);
    // What lies well before this read is let go, in large steps.
    if (offset - open.windowStart > 2 * kStreamBehind) {
        const std::uint64_t drop = offset - open.windowStart - kStreamBehind;
        open.window.erase(0, static_cast<std::size_t>(drop));
        open.windowStart += drop;
    }
    return static_cast<std::int64_t>(size);
}

std::uint64_t MountedArchive::Holding(OpenFile& open)
{
    const std::lock_guard lock(open.mutex);
    return open.window.capacity();
}

} // namespace pelkora
