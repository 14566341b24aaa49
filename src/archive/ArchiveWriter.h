#pragma once
// Writes a "Big file" archive (layout in FORMAT.md beside this file) to a
// temporary file beside its target, renamed into place only once complete:
// an archive is never half-written, and an existing target keeps its bytes
// on any failure (the temporary file is removed when the writer goes away
// uncommitted).
//
// Entry areas are written one after another as they are added, behind room
// left for the header and directory, which Commit writes last. Memory holds
// the directory and one entry's content and stream at a time.
//
// Failures are raised as BigRuntimeError with the source "Write" and a
// number from write_error (ArchiveNames.h). SIGINT, SIGTERM, SIGHUP and
// SIGPIPE wait while a writer lives: the entry being packed is given up
// within 64 KiB of its input, or the next Add raises Interrupted, and the
// signal ends the program once the temporary file is gone.

#include "archive/BigFormat.h"
#include "support/Interruption.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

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
    ArchiveWriter(const QString& target, std::int32_t entryCount, ArchiveHeaderReserved reserved = {});
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // Reads the open file `input` (from its start; `path` names it in
    // messages) and writes it as entry `slot` named `fullName`: as an LZSS
    // stream at `level` (1-9) when that is smaller than the content,
    // otherwise stored; level 0 stores. Refuses anything but a regular file,
    // and the target itself.
    void AddFile(std::int32_t slot, const QString& fullName, int input, const QString& path, int level);

    // Copies `size` bytes at `start` of `source` as they lie, for the
    // entries whose areas (name bytes, the byte after them, stored data) lie
    // there: entries that share data keep sharing one copy. Only the byte
    // after an empty entry's name may lie past the source's end (the reader
    // never reads it); it is written as zero. Returns where the bytes start
    // in the new file. `what` names them in a failure.
    qint64 CopyArea(const BigDirectory& source, qint64 start, qint64 size, const QString& what);

    // Entry ID's record of `source` (all but the offset) as entry `slot`,
    // whose area CopyArea put at `areaStart`.
    void AddCopiedRecord(std::int32_t slot, const BigDirectory& source, std::int32_t ID, qint64 areaStart);

    // Writes the header and directory and renames the file into place.
    // Every slot must have been filled.
    void Commit();

    const QString& TemporaryPath() const { return mTemporaryPath; }

private:
    void writeArea(const QByteArray& bytes);
    void checkEnd(qint64 bytesToCome, const QString& what) const;
    // Copies `size` bytes at `from` of `in` to the end of the file written so
    // far; the bytes copied, or -1 - copied when `in` ended early.
    qint64 copyFrom(int in, qint64 from, qint64 size, const QString& what);
    char* record(std::int32_t slot);
    void checkInterruption() const;
    // The LZSS stream of `content` (empty for none); raises Interrupted when
    // a signal arrived meanwhile.
    std::string encode(const QByteArray& content, int level) const;

    InterruptionDeferral mDeferral; // first made, last gone: the signal waits for the clean-up
    QString mTarget;                // as given, for messages
    QByteArray mWrittenPath;        // the file replaced: the target, or where its links lead
    QByteArray mTemporaryName;      // beside it
    QString mTemporaryPath;         // the same, for messages
    int mFd = -1;
    bool mTargetExists = false;
    dev_t mTargetDevice = 0;
    ino_t mTargetInode = 0;
    std::int32_t mEntryCount = 0;
    ArchiveHeaderReserved mReserved;
    qint64 mPosition = 0;
    std::vector<char> mDirectory;
    std::vector<bool> mFilled;
    bool mCommitted = false;
};

} // namespace pelkora
