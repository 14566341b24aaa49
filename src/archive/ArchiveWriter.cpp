/*
 * Builds an archive in a temporary file beside the target and renames it over the target only in
 * Commit. The constructor seeks past the header and the directory, whose size is known from the
 * entry count. AddFile, AddPrepared and CopyArea then append entry areas at mPosition, the running
 * end of the file, while putRecord and AddCopiedRecord fill the in-memory directory one slot at a
 * time. Commit needs every slot filled exactly once; it writes the header and the directory at the
 * front, syncs, and renames. Until then the destructor deletes the temporary file, so a failure or
 * interruption leaves the target as it was.
 */
#include "archive/ArchiveWriter.h"

#include "archive/ArchiveNames.h"
#include "archive/BigDirectory.h"
#include "archive/BigFormat.h"
#include "archive/BigRuntimeError.h"
#include "archive/UnscrambleName.h"
#include "lzss/LzssEncoder.h"
#include "support/ConfinedWrite.h"
#include "support/Crc.h"
#include "support/FileCopy.h"
#include "support/InputWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelkora {
namespace {

[[noreturn]] void fail(int number, const std::string& text)
{
    throw BigRuntimeError(number, "Write", text);
}

// The error number is passed in rather than read here, so callers hand over errno as the failing
// call left it.
std::string systemReason(int error)
{
    return std::strerror(error);
}

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

// Little-endian: 0x01020304 is stored as the bytes 04 03 02 01.
void putInt32(char* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Reads up to `size` bytes at the current position; fewer only at the end
// or when a signal asks the program to end (the caller looks at that).
std::int64_t readUpTo(int fd, char* dst, std::int64_t size)
{
    // In pieces, so that a signal waits for one piece rather than the file.
    constexpr std::int64_t kPiece = std::int64_t(16) << 20;
    std::int64_t done = 0;
    while (done < size && !InterruptionRequested()) {
        const ssize_t n = ::read(fd, dst + done, static_cast<std::size_t>(std::min(kPiece, size - done)));
        // A read cut short by a signal handler is retried; whether the program should end is
        // decided by the loop condition instead.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        // End of file: the count so far is returned, which is smaller than `size` when the file
        // shrank after it was measured.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

// mPosition starts after the header and the entryCount records, so the first area lands right
// after the directory.
ArchiveWriter::ArchiveWriter(const std::string& target, std::int32_t entryCount, ArchiveHeaderReserved reserved)
    : mTarget(target)
    , mEntryCount(entryCount)
    , mReserved(reserved)
    , mPosition(ArchiveSize(entryCount, 0))
    , mDirectory(static_cast<std::size_t>(entryCount) * big::kEntrySize, '\0')
    , mFilled(static_cast<std::size_t>(entryCount), false)
{
    // Refused before any file is made when the directory alone would pass the format's limit.
    CheckArchiveSize(mPosition);
    // A link given as the target stays a link: its target is written.
    std::string written = target;
    struct stat st { };
    // lstat sees the link itself, and realpath follows the whole chain. Later the resolved file is
    // replaced, and the link keeps pointing at it.
    if (::lstat(written.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* resolved = ::realpath(written.c_str(), nullptr);
        if (!resolved)
            fail(failure::FileAccess,
                target + ": a symbolic link to nothing (" + systemReason(errno) + "), refused as the output.");
        written = resolved;
        std::free(resolved);
    }
    mWrittenPath = written;
    mode_t mode = 0;
    // An existing target must be a regular file. Its device and inode are kept so that statInput
    // can refuse it as an input, and its permission bits carry over to the new file.
    if (::stat(written.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            fail(failure::FileAccess, target + ": not a regular file, refused as the output.");
        mTargetExists = true;
        mTargetIdentity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        mode = st.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and put back at once; a mask of
        // 022 gives mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    // The temporary file sits in the written file's folder, so the final rename stays within one
    // file system. A bare name uses the current folder.
    const std::size_t slash = written.rfind('/');
    std::string pattern =
        (slash == std::string::npos ? std::string("./") : written.substr(0, slash + 1)) + ".pelkora-XXXXXX.tmp";
    // The suffix length 4 covers ".tmp", so only the XXXXXX part is replaced. O_CLOEXEC keeps the
    // descriptor out of programs started later.
    mFd = ::mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (mFd < 0)
        fail(failure::FileAccess, target + ": the temporary file cannot be created: " + systemReason(errno));
    // mkostemps rewrote the pattern to the real name, which the destructor unlinks if Commit never
    // finishes.
    mTemporaryPath = pattern;
    // The old archive's owner and group where the process may give them
    // (a group of its own at least), then its mode, which a change of owner
    // may have cut.
    if (mTargetExists && ::fchown(mFd, st.st_uid, st.st_gid) != 0) {
        // Refused too, the file keeps the process's group.
        [[maybe_unused]] const int groupOnly = ::fchown(mFd, static_cast<uid_t>(-1), st.st_gid);
    }
    // The mode is set after the owner change because that change may have cleared some bits.
    // Seeking to mPosition leaves the header and directory as a gap for Commit to fill.
    if (::fchmod(mFd, mode) != 0 || ::lseek(mFd, mPosition, SEEK_SET) != mPosition)
        fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
}

ArchiveWriter::~ArchiveWriter()
{
    if (mFd >= 0)
        ::close(mFd);
    // After Commit the temporary name no longer exists, because it was renamed; mCommitted also
    // stops this unlink.
    if (!mCommitted && !mTemporaryPath.empty())
        ::unlink(mTemporaryPath.c_str());
}

void ArchiveWriter::checkInterruption() const
{
    if (InterruptionRequested())
        fail(failure::Interrupted, mTarget + ": interrupted, nothing written.");
}

std::string ArchiveWriter::encode(std::string_view content, int level, const std::atomic<bool>* abandon) const
{
    // Empty content gives an empty stream; PrepareFile then stores the entry uncompressed, because
    // its contentSize is 0.
    if (content.empty())
        return {};
    // Asked every 64 KiB of input, so that a signal ends a large entry's
    // packing (seconds at the higher levels) almost at once.
    std::optional<std::string> stream = EncodeLZSS(content.data(), content.size(), level,
        [abandon] { return InterruptionRequested() || (abandon && abandon->load(std::memory_order_relaxed)); });
    // A signal is checked first so it is reported as such. A missing stream without a signal can
    // only come from `abandon`, and is also reported as an interruption.
    checkInterruption();
    if (!stream)
        fail(failure::Interrupted, mTarget + ": interrupted, nothing written.");
    return std::move(*stream);
}

char* ArchiveWriter::record(std::int32_t slot)
{
    // Marking the slot here lets Commit find any slot that was never given.
    if (slot < 0 || slot >= mEntryCount || mFilled[static_cast<std::size_t>(slot)])
        fail(failure::FileAccess, mTarget + ": entry " + std::to_string(slot) + " given twice or out of range.");
    mFilled[static_cast<std::size_t>(slot)] = true;
    return mDirectory.data() + static_cast<std::size_t>(slot) * big::kEntrySize;
}

void ArchiveWriter::checkEnd(std::int64_t bytesToCome, const std::string& what) const
{
    // The check is done before writing; a piece that ends exactly at the limit passes.
    if (mPosition + bytesToCome > kLargestArchive)
        fail(failure::TooLarge,
            mTarget + ": refused, with " + what + " the archive would pass the format's limit of "
                + std::to_string(kLargestArchive) + " bytes.");
}

void ArchiveWriter::writeArea(std::string_view bytes)
{
    // mPosition moves only after the whole write, so it stays equal to the file offset that the
    // next area starts at.
    if (!WriteAll(mFd, bytes.data(), bytes.size()))
        fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
    mPosition += static_cast<std::int64_t>(bytes.size());
}

struct stat ArchiveWriter::statInput(int input, const std::string& path) const
{
    struct stat st { };
    if (::fstat(input, &st) != 0)
        fail(failure::DeviceIo, path + ": " + systemReason(errno));
    // Pipes and devices are refused, since the size from fstat is what the entry and the limit
    // checks rely on.
    if (!S_ISREG(st.st_mode))
        fail(failure::NoInput, path + ": not a regular file.");
    struct stat own { };
    const FileIdentity identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    const bool isOwn = ::fstat(mFd, &own) == 0
        && FileIdentity{static_cast<std::uint64_t>(own.st_dev), static_cast<std::uint64_t>(own.st_ino)} == identity;
    // The input is compared both with the temporary file, through the open descriptor, and with
    // the archive being replaced, through the identity kept at construction.
    if (isOwn || (mTargetExists && identity == mTargetIdentity))
        fail(failure::FileAccess, path + ": refused, it is the output archive itself.");
    return st;
}

void ArchiveWriter::putRecord(std::int32_t slot, const std::string& fullName, std::size_t nameSize,
    std::int64_t storedSize, std::int64_t contentSize, std::int64_t areaStart, std::int32_t timestamp, bool compressed)
{
    // The 64-bit NameKey of the full name is split across two fields. All values are cut to 32
    // bits, which checkEnd keeps within range for offsets and sizes.
    char* r = record(slot);
    const std::uint64_t hash = NameKey(fullName);
    putInt32(r + big::kEntryHashLowOffset, static_cast<std::uint32_t>(hash));
    putInt32(r + big::kEntryHashHighOffset, static_cast<std::uint32_t>(hash >> 32));
    putInt32(r + big::kEntryNameLengthOffset, static_cast<std::uint32_t>(nameSize));
    putInt32(r + big::kEntryPackedSizeOffset, static_cast<std::uint32_t>(storedSize));
    putInt32(r + big::kEntryUnpackedSizeOffset, static_cast<std::uint32_t>(contentSize));
    putInt32(r + big::kEntryOffsetOffset, static_cast<std::uint32_t>(areaStart));
    putInt32(r + big::kEntryTimestampOffset, static_cast<std::uint32_t>(timestamp));
    r[big::kEntryFlagOffset] = compressed ? 1 : 0;
}

namespace {

// The name and the byte after it, as an area begins.
std::string areaHead(const std::string& name)
{
    std::string head = name;
    // The name is scrambled in place and then followed by a zero byte; AreaSize counts that byte
    // as the +1.
    ScrambleName(reinterpret_cast<unsigned char*>(head.data()), static_cast<long long>(head.size()) - 1);
    head += '\0';
    return head;
}

} // namespace

void ArchiveWriter::AddFile(std::int32_t slot, const std::string& fullName, int input, const std::string& path,
    int level)
{
    checkInterruption();
    const struct stat st = statInput(input, path);
    // With a level above 0, large files are encoded as they are read and smaller ones are read
    // whole through PrepareFile. Level 0 copies the file as it is.
    if (level > 0 && st.st_size > kStreamedAbove) {
        addStreamed(slot, fullName, input, path, level, st);
        return;
    }
    if (level > 0) {
        AddPrepared(slot, PrepareFile(fullName, input, path, level));
        return;
    }
    // Stored as it is: copied in pieces, never held.
    const std::string name = ArchiveNameBytes(fullName);
    // The limit is checked against the stated size before anything of the entry is written.
    checkEnd(AreaSize(static_cast<std::int64_t>(name.size()), st.st_size), quoted(fullName));
    const std::int32_t timestamp = EntryTimestampOf(st.st_mtim.tv_sec, fullName);
    const std::int64_t areaStart = mPosition;
    writeArea(areaHead(name));
    // A file that shrank meanwhile is taken as it now is.
    const std::int64_t copied = copyFrom(input, 0, st.st_size, path);
    // copyFrom returns -1 - copied when the source ran short. For a file stated at 100 bytes that
    // now holds 60, it returns -61, so contentSize is 60.
    const std::int64_t contentSize = copied < 0 ? -1 - copied : copied;
    putRecord(slot, fullName, name.size(), contentSize, contentSize, areaStart, timestamp, false);
}

void ArchiveWriter::addStreamed(std::int32_t slot, const std::string& fullName, int input, const std::string& path,
    int level, const struct stat& st)
{
    const std::string name = ArchiveNameBytes(fullName);
    // The stated size bounds the area. Any stored form written is either a stream smaller than the
    // content or the content itself, which is at most that size.
    checkEnd(AreaSize(static_cast<std::int64_t>(name.size()), st.st_size), quoted(fullName));
    const std::int32_t timestamp = EntryTimestampOf(st.st_mtim.tv_sec, fullName);
    const std::int64_t areaStart = mPosition;
    writeArea(areaHead(name));
    const std::int64_t dataStart = mPosition;
    const auto size = static_cast<std::size_t>(st.st_size);

    // The stream goes into the file as the encoder makes it, the content is
    // read just ahead of it; the same bytes PrepareFile would give.
    std::optional<InputWindow> content;
    try {
        // The window may fail to allocate, which is reported as OutOfMemory rather than passed on
        // as bad_alloc.
        content.emplace(input, size);
    } catch (const std::bad_alloc&) {
        fail(failure::OutOfMemory, path + ": out of memory while packing it.");
    }
    // The reader returns false both for a signal and for a file that ended early.
    // checkInterruption tells the two apart afterwards, and a short file falls through to the
    // stored copy below.
    const LzssStreaming streaming{[&](std::size_t position) {
                                      if (InterruptionRequested())
                                          return false;
                                      switch (content->reach(position + kLzssReadAhead)) {
                                      case InputWindow::Reach::Failed:
                                          fail(failure::DeviceIo, path + ": " + systemReason(errno));
                                      case InputWindow::Reach::FileEnded:
                                          return false;
                                      case InputWindow::Reach::Done:
                                          break;
                                      }
                                      // Bytes more than 4096 behind the encoder's position are
                                      // handed back to the window.
                                      content->release(position > 4096 ? position - 4096 : 0);
                                      return true;
                                  },
        [&](const char* bytes, std::size_t n) {
            // Each piece of the stream goes straight into the temporary file, advancing mPosition.
            writeArea(std::string_view(bytes, n));
            return true;
        }};
    const std::optional<std::size_t> stream = EncodeLZSS(content->data(), size, level, streaming);
    // The window is freed before the possible copy below, which reads the file afresh.
    content.reset();
    checkInterruption();
    // The stream is kept only when it is strictly smaller. A 1000-byte file that encodes to 1000
    // bytes is stored as it is.
    if (stream && *stream < size) {
        putRecord(slot, fullName, name.size(), static_cast<std::int64_t>(*stream), st.st_size, areaStart, timestamp,
            true);
        return;
    }
    // No smaller than the content, or the file shrank meanwhile: stored as
    // it now is, in place of the stream.
    if (::ftruncate(mFd, dataStart) != 0 || ::lseek(mFd, dataStart, SEEK_SET) != dataStart)
        fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
    mPosition = dataStart;
    const std::int64_t copied = copyFrom(input, 0, st.st_size, path);
    const std::int64_t contentSize = copied < 0 ? -1 - copied : copied;
    putRecord(slot, fullName, name.size(), contentSize, contentSize, areaStart, timestamp, false);
}

// Nothing is written to the archive here, which is why this is const. `abandon` lets a caller stop
// the encoding, and the result goes to AddPrepared later.
ArchiveWriter::PreparedFile ArchiveWriter::PrepareFile(const std::string& fullName, int input, const std::string& path,
    int level, const std::atomic<bool>* abandon) const
{
    checkInterruption();
    PreparedFile file;
    file.fullName = fullName;
    file.name = ArchiveNameBytes(fullName);
    const struct stat st = statInput(input, path);
    file.statedSize = st.st_size;
    file.timestamp = EntryTimestampOf(st.st_mtim.tv_sec, fullName);
    try {
        std::string content(static_cast<std::size_t>(st.st_size), '\0');
        // The buffer has the stated size; a file that shrank reads fewer bytes, and the resize
        // below trims the buffer to what was read.
        file.contentSize = readUpTo(input, content.data(), static_cast<std::int64_t>(content.size()));
        if (file.contentSize < 0)
            fail(failure::DeviceIo, path + ": " + systemReason(errno));
        checkInterruption(); // the read stops early when one arrived
        content.resize(static_cast<std::size_t>(file.contentSize));
        std::string stream = encode(content, level, abandon);
        // An empty or unshrunk content is stored as read, and the entry is marked uncompressed.
        file.compressed = file.contentSize > 0 && stream.size() < content.size();
        file.stored = file.compressed ? std::move(stream) : std::move(content);
    } catch (const std::bad_alloc&) {
        fail(failure::OutOfMemory, path + ": out of memory while packing it.");
    }
    return file;
}

void ArchiveWriter::AddPrepared(std::int32_t slot, const PreparedFile& file)
{
    checkInterruption();
    // The stated size is checked rather than the stored size. contentSize never exceeds the stated
    // size, so this is an upper bound on what follows.
    checkEnd(AreaSize(static_cast<std::int64_t>(file.name.size()), file.statedSize), quoted(file.fullName));
    const std::int64_t areaStart = mPosition;
    writeArea(areaHead(file.name));
    writeArea(file.stored);
    putRecord(slot, file.fullName, file.name.size(), static_cast<std::int64_t>(file.stored.size()), file.contentSize,
        areaStart, file.timestamp, file.compressed);
}

std::int64_t ArchiveWriter::copyFrom(int in, std::int64_t from, std::int64_t size, const std::string& what)
{
    std::int64_t copied = 0;
    // The range is copied in one call first. When that is unsupported, the loop below continues
    // from `copied` with pread and plain writes in pieces of up to 1 MiB.
    CopyEnd end = CopyRange(in, from, size, mFd, copied);
    if (end == CopyEnd::Unsupported) {
        constexpr std::int64_t kPiece = 1 << 20;
        std::vector<char> buffer(static_cast<std::size_t>(std::min(kPiece, size - copied)));
        end = CopyEnd::Done;
        while (copied < size) {
            const std::int64_t piece = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size - copied);
            const ssize_t n = ::pread(in, buffer.data(), static_cast<std::size_t>(piece), from + copied);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                fail(failure::DeviceIo, what + ": " + systemReason(errno));
            if (n == 0) {
                end = CopyEnd::SourceShort;
                break;
            }
            if (!WriteAll(mFd, buffer.data(), static_cast<std::size_t>(n)))
                fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
            copied += n;
        }
    }
    if (end == CopyEnd::Failed)
        fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
    mPosition += copied;
    // Encoding a short source as -1 - copied keeps "nothing copied, source short" (-1) apart from
    // a full copy of 0 bytes.
    return end == CopyEnd::SourceShort ? -1 - copied : copied;
}

std::int64_t ArchiveWriter::CopyArea(const BigDirectory& source, std::int64_t start, std::int64_t size,
    const std::string& what)
{
    checkInterruption();
    checkEnd(size, what);
    // A span may end one byte past the archive's end, where an empty entry's zero byte after its
    // name would lie. More than one missing byte is refused, and the single missing byte is
    // written as zero.
    const std::int64_t present = std::min(size, source.FileSize() - start);
    const std::int64_t areaStart = mPosition;
    if (present < size - 1 || copyFrom(source.Handle(), start, present, what) != present)
        fail(failure::DeviceIo, what + ": the archive ended before its data did.");
    if (present < size)
        writeArea(std::string(static_cast<std::size_t>(size - present), '\0'));
    // The span's new start; each copied entry's offset is this plus its distance from the span's
    // old start.
    return areaStart;
}

void ArchiveWriter::AddCopiedRecord(std::int32_t slot, const BigDirectory& source, std::int32_t ID,
    std::int64_t areaStart)
{
    char* r = record(slot);
    const std::int64_t recordAt = big::kHeaderSize + static_cast<std::int64_t>(ID) * big::kEntrySize;
    // The old record is copied as it is, keeping hash, sizes, time and flag; only the data offset
    // is rewritten below.
    if (::pread(source.Handle(), r, big::kEntrySize, recordAt) != big::kEntrySize)
        fail(failure::DeviceIo, "entry " + std::to_string(ID) + "'s record cannot be read: " + systemReason(errno));
    putInt32(r + big::kEntryOffsetOffset, static_cast<std::uint32_t>(areaStart));
}

void ArchiveWriter::Commit()
{
    checkInterruption();
    // Every slot must have been filled, or the directory would hold an all-zero record.
    for (std::int32_t slot = 0; slot < mEntryCount; ++slot)
        if (!mFilled[static_cast<std::size_t>(slot)])
            fail(failure::FileAccess, mTarget + ": entry " + std::to_string(slot) + " was never written.");
    char header[big::kHeaderSize] = {};
    std::memcpy(header, big::kSignature, big::kSignatureSize);
    // The reserved header byte and word come from the constructor's `reserved`, so an updated
    // archive can carry the old ones over.
    header[big::kHeaderReservedByteOffset] = static_cast<char>(mReserved.byte7);
    putInt32(header + big::kHeaderFileCountOffset, static_cast<std::uint32_t>(mEntryCount));
    putInt32(header + big::kHeaderReservedWordOffset, mReserved.word12);
    const auto writeAt = [&](const char* data, std::size_t size, off_t at) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(mFd, data + done, size - done, at + static_cast<off_t>(done));
            if (n < 0 && errno == EINTR)
                continue;
            // A write that returns 0 is treated as EIO, so the loop cannot spin without progress.
            if (n <= 0)
                fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(n < 0 ? errno : EIO));
            done += static_cast<std::size_t>(n);
        }
    };
    writeAt(header, sizeof header, 0);
    writeAt(mDirectory.data(), mDirectory.size(), big::kHeaderSize);
    // The data reaches the disk before the rename makes it the target.
    if (::fsync(mFd) != 0)
        fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
    const int fd = mFd;
    // The descriptor is cleared before close so the destructor does not close it a second time,
    // even when close fails.
    mFd = -1;
    if (::close(fd) != 0)
        fail(failure::DeviceIo, mTemporaryPath + ": " + systemReason(errno));
    // This is the last point at which a signal leaves the target untouched; after the rename, the
    // target is the new archive.
    checkInterruption();
    if (::rename(mTemporaryPath.c_str(), mWrittenPath.c_str()) != 0)
        fail(failure::FileAccess, mTarget + ": cannot be replaced: " + systemReason(errno));
    mCommitted = true;
}

} // namespace pelkora
