/*
 * Opens a "Big file" archive, parses its header and directory records, and then serves names and
 * stored bytes by positioned reads on the descriptor it keeps. Open checks the signature, the
 * entry count and the directory's extent against the file size before anything is sized, parses
 * records in bounded pieces, and sorts (hash, ID) pairs so lookups are binary searches. Name,
 * Stored, Blob and DataOffset check the ID and the record's lengths and offsets before reading.
 * Every read goes through readAt, which turns short reads and I/O errors into BigRuntimeError.
 * Since pread moves no file position, calls share no state apart from the NameBlock a caller
 * passes in.
 */
#include "archive/BigDirectory.h"

#include "archive/BigFormat.h"
#include "archive/BigRuntimeError.h"
#include "archive/UnscrambleName.h"
#include "archive/cError.h"
#include "support/AnsiText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelkora {
namespace {

// Largest block a NameBlock holds; a longer name skips the cache and is read on its own.
constexpr std::int32_t kNameBlockSize = 16384;

// Little-endian: bytes 01 00 00 00 give 1, and FF FF FF FF give -1 once cast to signed.
std::int32_t readInt32(const unsigned char* p)
{
    const std::uint32_t v = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(v);
}

std::uint32_t readUInt32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(readInt32(p));
}

// Fields are copied unchecked; negative lengths, sizes or offsets are caught only when the entry
// is used (nameLengthOf, Stored).
BigEntry parseEntry(const unsigned char* record)
{
    BigEntry e;
    e.hashLow = readUInt32(record + big::kEntryHashLowOffset);
    e.hashHigh = readUInt32(record + big::kEntryHashHighOffset);
    e.nameLength = readInt32(record + big::kEntryNameLengthOffset);
    e.compressedSize = readInt32(record + big::kEntryPackedSizeOffset);
    e.uncompressedSize = readInt32(record + big::kEntryUnpackedSizeOffset);
    e.entryOffset = readInt32(record + big::kEntryOffsetOffset);
    e.timestamp = readInt32(record + big::kEntryTimestampOffset);
    e.compressedFlag = record[big::kEntryFlagOffset];
    return e;
}

// Being noreturn lets Name and Blob end their catch blocks with raise and no return statement.
[[noreturn]] void raise(int number, const char* source, const std::string& description)
{
    throw BigRuntimeError(number, source, description);
}

// What a read is about: "the name of entry 3", or "the header" (ID < 0).
std::string readSubject(const char* what, std::int32_t ID)
{
    if (ID < 0)
        return std::string("the ") + what;
    return std::string("the ") + what + " of entry " + std::to_string(ID);
}

std::string entryText(const char* before, std::int32_t ID, const char* after)
{
    return before + std::to_string(ID) + after;
}

} // namespace

BigDirectory::~BigDirectory() = default;

// Reads exactly `size` bytes at `offset`; a short read or an I/O error is a
// run-time failure naming `what` of entry ID (or of the archive when ID < 0).
void BigDirectory::readAt(std::int64_t offset, char* dst, std::int64_t size, const char* what, std::int32_t ID,
    const char* source) const
{
    // pread may return fewer bytes than asked, so the loop goes on until `size` bytes are in;
    // EINTR is retried, and a zero return means the file ended first.
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(mFile.get(), dst + done, static_cast<std::size_t>(size - done), static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            raise(failure::DeviceIo, source,
                "Cannot read " + readSubject(what, ID) + ": " + std::strerror(errno) + ".");
        if (got == 0) {
            std::string subject = readSubject(what, ID);
            // Capitalises the subject, so "the name of entry 3" starts a sentence as "The name of
            // entry 3 runs past…".
            subject[0] = static_cast<char>(subject[0] - 'a' + 'A'); // "the ..."
            raise(failure::PastEndOfFile, source, subject + " runs past the end of the file.");
        }
        done += got;
    }
}

BigDirectory::Opened BigDirectory::Open(const std::string& filename)
{
    // Every regular file counts as present; folders and missing paths do not.
    struct stat st { };
    // stat follows symbolic links, so a link to a regular file counts as present; a missing path
    // or a folder gives FileNotFound.
    if (::stat(filename.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {nullptr, cError::FileNotFound};

    constexpr const char* source = "Load";
    std::shared_ptr<BigDirectory> d(new BigDirectory);
    try {
        d->mFile = FileDescriptor(::open(filename.c_str(), O_RDONLY | O_CLOEXEC));
        // fstat on the opened descriptor gives the size of what was actually opened, and every
        // later bounds check uses that size.
        if (!d->mFile.valid() || ::fstat(d->mFile.get(), &st) != 0)
            raise(failure::FileAccess, source, "Cannot open \"" + filename + "\": " + std::strerror(errno) + ".");
        d->mFileSize = st.st_size;

        // A file shorter than the header reads as if zeros followed it.
        unsigned char header[big::kHeaderSize] = {};
        const std::int64_t headerBytes = std::min<std::int64_t>(d->mFileSize, big::kHeaderSize);
        if (headerBytes > 0)
            d->readAt(0, reinterpret_cast<char*>(header), headerBytes, "header", -1, source);
        // The signature is compared before the size check, so a short file without the signature
        // is refused by number rather than raised as past the end.
        if (std::memcmp(header, big::kSignature, big::kSignatureSize) != 0)
            return {nullptr, cError::NotABigFile};

        if (d->mFileSize < big::kHeaderSize)
            raise(failure::PastEndOfFile, source, "The header runs past the end of the file.");
        const std::int32_t count = readInt32(header + big::kHeaderFileCountOffset);
        d->mHeaderReserved = {
            header[big::kHeaderReservedByteOffset], readUInt32(header + big::kHeaderReservedWordOffset)};
        if (count < 0)
            raise(failure::BadRecord, source, entryText("The archive's entry count is negative (", count, ")."));
        // The count is known to be non-negative and the product is taken in 64 bits, so even
        // INT32_MAX records cannot overflow before the comparison with the file size. The vectors
        // are only sized after that comparison.
        const std::int64_t directoryBytes = static_cast<std::int64_t>(count) * big::kEntrySize;
        if (big::kHeaderSize + directoryBytes > d->mFileSize)
            raise(failure::PastEndOfFile, source, "Directory runs past the end of the file.");

        d->mEntries.resize(static_cast<std::size_t>(count));
        d->mIndex.resize(static_cast<std::size_t>(count));
        // Read in pieces and parsed as they come, so the stored records are
        // never held whole beside the parsed ones.
        constexpr std::int32_t kPieceRecords = 32768;
        // Sized to the smaller of the whole directory and 32768 records; with a count of 0 it is
        // empty and the loop below never runs.
        std::vector<char> piece(static_cast<std::size_t>(std::min<std::int64_t>(directoryBytes,
            std::int64_t{kPieceRecords} * big::kEntrySize)));
        const auto* records = reinterpret_cast<const unsigned char*>(piece.data());
        for (std::int32_t first = 0; first < count; first += kPieceRecords) {
            const std::int32_t n = std::min(kPieceRecords, count - first);
            d->readAt(big::kHeaderSize + std::int64_t{first} * big::kEntrySize, piece.data(),
                std::int64_t{n} * big::kEntrySize, "directory", -1, source);
            for (std::int32_t i = 0; i < n; ++i) {
                const auto at = static_cast<std::size_t>(first + i);
                d->mEntries[at] = parseEntry(records + static_cast<std::ptrdiff_t>(i) * big::kEntrySize);
                d->mIndex[at] = {d->mEntries[at].hash(), first + i};
            }
        }
        // Pairs compare hash first and ID second, so entries sharing a hash end up in ascending ID
        // order.
        std::sort(d->mIndex.begin(), d->mIndex.end());
    } catch (const std::bad_alloc&) {
        raise(failure::OutOfMemory, source, "Out of memory reading the directory of \"" + filename + "\".");
    }
    return {std::move(d), 0};
}

std::int32_t BigDirectory::FindNextFile(std::uint64_t hash, std::int32_t afterId) const
{
    // Finds the first pair above (hash, afterId). Example: IDs 4 and 9 share hash h; afterId 4
    // lands on (h, 9) and returns 9; afterId 9 lands on a larger hash or the end and gives -1.
    // FindFile passes -1, so it gets the lowest ID.
    const auto it = std::upper_bound(mIndex.begin(), mIndex.end(), std::make_pair(hash, afterId));
    if (it != mIndex.end() && it->first == hash)
        return it->second;
    return -1;
}

void BigDirectory::checkId(std::int32_t ID, const char* source) const
{
    if (ID < 0 || ID >= FileCount()) {
        // The description is cError's own text for IdOutOfBounds, so message and number agree.
        cError bounds;
        bounds.setNumber(cError::IdOutOfBounds);
        raise(cError::IdOutOfBounds, source, bounds.Description());
    }
}

// The effective name length of an entry whose area may be read: a negative
// length or offset is a broken record.
std::int32_t BigDirectory::nameLengthOf(std::int32_t ID, const char* source) const
{
    const BigEntry& e = Entry(ID);
    const std::int32_t length = big::EffectiveNameLength(e.nameLength);
    if (length < 0)
        raise(failure::BadRecord, source, entryText("Entry ", ID, " has a negative name length."));
    if (e.entryOffset < 0)
        raise(failure::BadRecord, source, entryText("Entry ", ID, " has a negative offset."));
    return length;
}

std::string BigDirectory::Name(std::int32_t ID, NameBlock* cache) const
{
    constexpr const char* source = "GetFileName";
    checkId(ID, source);
    const BigEntry& e = Entry(ID);
    const std::int32_t length = nameLengthOf(ID, source);
    const std::int64_t offset = e.entryOffset;
    // Checked before any read or allocation; the sum is 64-bit, so a large offset plus length
    // cannot wrap.
    if (offset + length > mFileSize)
        raise(failure::PastEndOfFile, source, entryText("The name of entry ", ID, " runs past the end of the file."));
    if (length == 0)
        return {};
    try {
        // Most names are short: unscrambled on the stack, then made text.
        char small[256];
        std::string large;
        char* bytes = small;
        if (length > std::int32_t(sizeof small)) {
            large.resize(static_cast<std::size_t>(length));
            bytes = large.data();
        }
        if (!cache || length > kNameBlockSize) {
            readAt(offset, bytes, length, "name", ID, source);
        } else {
            // Refills when the cache is empty or the name does not lie wholly inside the cached
            // block.
            if (cache->start < 0 || offset < cache->start
                || offset + length > cache->start + static_cast<std::int64_t>(cache->bytes.size())) {
                // Marked empty before reading, so a failed read leaves no stale start paired with
                // partial bytes.
                cache->start = -1;
                // Clamped to the file's end; the check above guarantees at least `length` bytes
                // remain there.
                cache->bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(kNameBlockSize,
                    mFileSize - offset)));
                readAt(offset, cache->bytes.data(), static_cast<std::int64_t>(cache->bytes.size()), "name", ID, source);
                cache->start = offset;
            }
            std::memcpy(bytes, cache->bytes.data() + (offset - cache->start), static_cast<std::size_t>(length));
        }
        // All but the last of the name's bytes are unscrambled; the last is kept as stored.
        UnscrambleName(reinterpret_cast<unsigned char*>(bytes), length - 1);
        return FromAnsi(std::string_view(bytes, static_cast<std::size_t>(length)));
    } catch (const std::bad_alloc&) {
        raise(failure::OutOfMemory, source, entryText("Out of memory reading the name of entry ", ID, "."));
    }
}

StoredRange BigDirectory::Stored(std::int32_t ID) const
{
    constexpr const char* source = "GetFileBlob";
    checkId(ID, source);
    const BigEntry& e = Entry(ID);
    const std::int32_t length = nameLengthOf(ID, source);
    if (e.compressedSize < 0)
        raise(failure::BadRecord, source, entryText("Entry ", ID, " has a negative packed size."));
    // A zero packed size returns an empty range with no check of its start, so such an entry is
    // never read.
    if (e.compressedSize == 0)
        return {};
    // Example: offset 100 and name length 12 put the data at 112 + kNameDataGap; the sum is
    // 64-bit, as is the end check.
    const std::int64_t start = static_cast<std::int64_t>(e.entryOffset) + length + big::kNameDataGap;
    if (start + e.compressedSize > mFileSize)
        raise(failure::PastEndOfFile, source, entryText("The data of entry ", ID, " runs past the end of the file."));
    return {start, e.compressedSize};
}

std::string BigDirectory::Blob(std::int32_t ID) const
{
    const StoredRange data = Stored(ID);
    // An empty entry returns without allocating or reading.
    if (data.size == 0)
        return {};
    try {
        std::string bytes(static_cast<std::size_t>(data.size), '\0');
        readAt(data.start, bytes.data(), data.size, "data", ID, "GetFileBlob");
        return bytes;
    } catch (const std::bad_alloc&) {
        raise(failure::OutOfMemory, "GetFileBlob", entryText("Out of memory reading the data of entry ", ID, "."));
    }
}

void BigDirectory::ReadData(std::int64_t offset, char* dst, std::int64_t size, std::int32_t ID) const
{
    // No range check here: the caller passes a part of Stored's range, and readAt still raises if
    // the read runs past the file's end.
    readAt(offset, dst, size, "data", ID, "GetFileBlob");
}

std::int64_t BigDirectory::DataOffset(std::int32_t ID) const
{
    constexpr const char* source = "data_offset";
    checkId(ID, source);
    // Same start as Stored computes, but the packed size and the file's end are not checked.
    return static_cast<std::int64_t>(Entry(ID).entryOffset) + nameLengthOf(ID, source) + big::kNameDataGap;
}

} // namespace pelkora
