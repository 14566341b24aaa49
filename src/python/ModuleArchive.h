#pragma once
// The archive as the Python module sees it: opened once, its readable
// entries listed in ID order, and every long piece of work (reading,
// decoding, extracting, testing) done with the interpreter's lock released.
// Such work touches only the shared directory (BigDirectory), never the
// reader, so other Python threads may go on using the archive meanwhile.

#include "app/ArchiveInfo.h"
#include "app/EntryReader.h"
#include "archive/cBig.h"
#include "python/ModuleSupport.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelkora::python {

// A file object's source: an entry's content read in pieces.
class ModuleEntryReader {
public:
    ModuleEntryReader(std::shared_ptr<const BigDirectory> directory, const EntrySource& source, QString name,
        bool keepBroken);
    // Up to `size` bytes (all that is left when negative); empty at the end.
    // A damaged entry raises EntryError once its content runs past, or ends
    // short of, its stored size, unless kept broken.
    py::bytes read(std::int64_t size);
    // As read, into the caller's writable buffer (a bytearray, a
    // memoryview, ...) rather than a new object: answers the bytes written.
    std::int64_t readinto(const py::object& buffer);
    // To `position` (EntryReader::seek); answers the position reached.
    std::int64_t seek(std::int64_t position);
    std::int64_t size() const { return mReader.source().unpacked; }
    std::int64_t position() const { return mReader.position(); }

private:
    // The failure of the content read so far: damage once it runs past, or
    // ends short of, its stored size (unless kept broken).
    Failure damage() const;

    EntryReader mReader;
    QString mName;
    bool mKeepBroken;
};

class ModuleArchive {
public:
    explicit ModuleArchive(const py::bytes& path);

    py::bytes path() const { return PathToPython(mPath); }
    std::int32_t fileCount() const { return mFileCount; }
    // ([(id, name, size, packed, compressed, timestamp, hash_matches)],
    //  [failure tuples of the entries whose names cannot be read]).
    py::tuple entries() const;
    // The lowest ID of a full name in any letter case ("/" for "\"), or -1.
    std::int32_t find(const std::string& name);
    // The IDs the NAMEs select less those the excludes select, as the
    // tool's NAME arguments do; a NAME that selects nothing raises
    // NotFoundError.
    std::vector<std::int32_t> select(const std::vector<std::string>& names, const std::vector<std::string>& excludes);
    py::bytes read(std::int32_t id, bool keepBroken);
    std::unique_ptr<ModuleEntryReader> open(std::int32_t id, bool keepBroken);
    // Writes the entries `ids` (every readable one when empty) below
    // `destination` by the tool's rules. Answers ([paths written], [failure
    // tuples]); raises ExtractError when nothing can be written at all.
    py::tuple extract(const py::bytes& destination, const std::optional<std::vector<std::int32_t>>& ids, bool overwrite,
        bool keepBroken, bool force);
    py::dict info();
    // [(id, name or None, description)] of every entry that does not
    // verify, and of entries that share data.
    py::list test();
    void close();

private:
    std::shared_ptr<cBig> big() const;
    std::shared_ptr<const BigDirectory> directory() const;
    const QString& nameOf(std::int32_t id) const;

    QString mPath;
    std::shared_ptr<cBig> mBig; // null once closed
    std::int32_t mFileCount = 0;
    std::vector<NamedEntry> mEntries; // the readable ones, in ID order
    std::vector<Failure> mUnreadable;
    std::vector<std::int32_t> mPlace; // per ID, its index in mEntries or -1
};

} // namespace pelkora::python
