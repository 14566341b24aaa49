#pragma once
// libpelkora's reader: an archive in the "Big file" format opened once, its
// entries listed, an entry's decoded bytes read. Every call that can fail
// gives back a Result holding a Failure; no exception leaves the library.
//
// An open Archive never changes, and its const calls may be made from any
// number of threads at once (each read is a positioned read of the file,
// kept open while any copy of the Archive lives).
//
// Texts are UTF-8: the path, and the names, which the archive stores in its
// code page (Windows-1252) with "\" between folders.

#include "pelkora/Export.h"
#include "pelkora/Failure.h"
#include "pelkora/Result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// One entry of the directory, as its record states it.
struct Entry {
    std::uint32_t id = 0;     // its place in the directory, from 0
    std::string name;         // full name, "\" between folders
    std::uint64_t size = 0;   // bytes once decoded
    std::uint64_t packed = 0; // bytes stored in the archive
    bool compressed = false;  // stored as an LZSS stream
    // The stored moment: wall-clock seconds after 1970-01-01 00:00:00,
    // in no time zone.
    std::int64_t modifiedSeconds = 0;

    std::chrono::local_seconds modified() const noexcept
    {
        return std::chrono::local_seconds(std::chrono::seconds(modifiedSeconds));
    }
};

class PELKORA_API Archive {
public:
    // Opens the archive at `path` and reads its whole directory, every record
    // checked against the file's size. Failures: 1001 (no such file),
    // 1002 (not an archive of this format), 62/63 (a directory that does
    // not fit the file), 75 (cannot be opened), 57 (cannot be read), 7.
    static Result<Archive> open(std::string_view path);

    Archive(const Archive&);
    Archive(Archive&&) noexcept;
    Archive& operator=(const Archive&);
    Archive& operator=(Archive&&) noexcept;
    ~Archive();

    // The path it was opened from.
    const std::string& path() const noexcept;
    // How many records the directory holds (IDs are 0 to entryCount() - 1).
    std::uint32_t entryCount() const noexcept;

    // Entry `id`: 1005 past the directory, or the failure of reading its
    // name (62 when it runs past the end of the file).
    Result<Entry> entry(std::uint32_t id) const;
    // Every entry in ID order; the first entry whose name cannot be read
    // fails the whole list (entry() reads the others one at a time).
    Result<std::vector<Entry>> entries() const;
    // The lowest ID whose full name equals `name` in any letter case, with
    // "/" or "\" between folders; 1004 when none does.
    Result<std::uint32_t> find(std::string_view name) const;

    // Entry `id`'s decoded bytes. An entry whose data gives another length
    // than its record's size is damaged (63); nothing is given for it.
    Result<std::vector<std::byte>> read(std::uint32_t id) const;
    // The same, decoded into `buffer`, which must hold the record's size
    // (6 when it is smaller, before anything is read). Answers the bytes
    // written, the entry's size; on a failure the buffer's contents are
    // unspecified.
    Result<std::size_t> read(std::uint32_t id, std::span<std::byte> buffer) const;

private:
    struct State;
    explicit Archive(std::shared_ptr<const State> state);
    std::shared_ptr<const State> mState;
};

} // namespace pelkora
