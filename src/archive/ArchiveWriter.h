#pragma once
// Writes a "Big file" archive (layout in FORMAT.md beside this file) to a
// temporary file beside its target, renamed into place only once complete:
// an archive is never half-written, and an existing target keeps its bytes
// on any failure (the temporary file is removed when the writer goes away
// uncommitted).
//
// Entry areas are written one after another as they are added, behind room
// left for the header and directory, which Commit writes last. Memory holds
// the directory and, for each file being packed, its content and stream
// (PrepareFile lets several threads pack files while one writes them); a
// file larger than kStreamedAbove is encoded by AddFile as it is written,
// holding a few MiB of it at a time.
//
// Failures are raised as BigRuntimeError with the source "Write" and a
// number from write_error (ArchiveNames.h). SIGINT, SIGTERM, SIGHUP and
// SIGPIPE wait while a writer lives: the entry being packed is given up
// within 64 KiB of its input, or the next Add raises Interrupted, and the
// signal ends the program once the temporary file is gone.

#include "archive/BigFormat.h"
#include "support/FileIdentity.h"
#include "support/Interruption.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace pelkora {

class BigDirectory;

class ArchiveWriter {
public:
    // Makes the temporary file beside `target` for an archive of
    // `entryCount` entries. A target that exists must be a regular file;
    // the new one takes over its mode, and its owner and group as far as
    // the process may give them. A symbolic link as `target` stays: the
    // file it leads to is written (beside it, then renamed over it); a link
    // to nothing is refused.
    // Paths and names are UTF-8.
    ArchiveWriter(const std::string& target, std::int32_t entryCount, ArchiveHeaderReserved reserved = {});
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Reads the open file `input` (from its start; `path` names it in
    // messages) and writes it as entry `slot` named `fullName`: as an LZSS
    // stream at `level` (1-9) when that is smaller than the content,
    // otherwise stored; level 0 stores. Refuses anything but a regular file,
    // and the target itself.
    void AddFile(std::int32_t slot, const std::string& fullName, int input, const std::string& path, int level);

    // Files larger than this are best left to AddFile: it encodes them as it
    // writes them, in bounded memory, where PrepareFile holds the whole
    // content and stream. Both give the same bytes.
    static constexpr std::int64_t kStreamedAbove = std::int64_t(8) << 20;

    // A file read and encoded, not yet placed: its whole area and record.
    struct PreparedFile {
        std::string name;             // as the archive stores it
        std::string stored;           // the stream, or the content when that is no larger
        std::int64_t statedSize = 0;  // the file's size when it was looked at
        std::int64_t contentSize = 0; // the bytes read
        std::int32_t timestamp = 0;
        bool compressed = false;
        std::string fullName; // for the hash and messages
    };

    // AddFile's reading and encoding (level 1-9) without the writing, so
    // that several threads may prepare files at once, any of them while the
    // writer adds others: the same checks and failures, and the same bytes
    // as AddFile would write. `abandon`, when set, gives the encoding up
    // (Interrupted) once it turns true.
    PreparedFile PrepareFile(const std::string& fullName, int input, const std::string& path, int level,
        const std::atomic<bool>* abandon = nullptr) const;

    // Writes a prepared file as entry `slot`, where AddFile would have.
    void AddPrepared(std::int32_t slot, const PreparedFile& file);

    // Copies `size` bytes at `start` of `source` as they lie, for the
    // entries whose areas (name bytes, the byte after them, stored data) lie
    // there: entries that share data keep sharing one copy. Only the byte
    // after an empty entry's name may lie past the source's end (the reader
    // never reads it); it is written as zero. Returns where the bytes start
    // in the new file. `what` names them in a failure.
    std::int64_t CopyArea(const BigDirectory& source, std::int64_t start, std::int64_t size, const std::string& what);

    // Entry ID's record of `source` (all but the offset) as entry `slot`,
    // whose area CopyArea put at `areaStart`.
    void AddCopiedRecord(std::int32_t slot, const BigDirectory& source, std::int32_t ID, std::int64_t areaStart);

    // Writes the header and directory and renames the file into place.
    // Every slot must have been filled.
    void Commit();

    const std::string& TemporaryPath() const { return mTemporaryPath; }

private:
    void writeArea(std::string_view bytes);
    void checkEnd(std::int64_t bytesToCome, const std::string& what) const;
    // Copies `size` bytes at `from` of `in` to the end of the file written so
    // far; the bytes copied, or -1 - copied when `in` ended early.
    std::int64_t copyFrom(int in, std::int64_t from, std::int64_t size, const std::string& what);
    char* record(std::int32_t slot);
    void checkInterruption() const;
    // AddFile for a file larger than kStreamedAbove at level 1-9.
    void addStreamed(std::int32_t slot, const std::string& fullName, int input, const std::string& path, int level,
        const struct stat& st);
    // The LZSS stream of `content` (empty for none); raises Interrupted when
    // a signal arrived or `abandon` turned true meanwhile.
    std::string encode(std::string_view content, int level, const std::atomic<bool>* abandon) const;
    // fstat of `input` with AddFile's refusals; its size and time.
    struct stat statInput(int input, const std::string& path) const;
    void putRecord(std::int32_t slot, const std::string& fullName, std::size_t nameSize, std::int64_t storedSize,
        std::int64_t contentSize, std::int64_t areaStart, std::int32_t timestamp, bool compressed);

    InterruptionDeferral mDeferral; // first made, last gone: the signal waits for the clean-up
    std::string mTarget;            // as given, for messages
    std::string mWrittenPath;       // the file replaced: the target, or where its links lead
    std::string mTemporaryPath;     // beside it
    int mFd = -1;
    bool mTargetExists = false;
    FileIdentity mTargetIdentity;
    std::int32_t mEntryCount = 0;
    ArchiveHeaderReserved mReserved;
    std::int64_t mPosition = 0;
    std::vector<char> mDirectory;
    std::vector<bool> mFilled;
    bool mCommitted = false;
};

} // namespace pelkora
