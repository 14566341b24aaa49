/*
 * Gives library callers read-only access to an archive: open loads it with cBig and keeps only its
 * path and its shared directory in a State that copies of Archive share. Lookups, listings, name
 * searches and both read calls return a Result holding either the value or a Failure with an error
 * number, the failing source, a message naming the entry and a subject. Both reads go through
 * readEntry, which checks the ID, refuses a stored entry whose size differs from its record, and
 * decodes a compressed one in pieces through decodeInto, never writing more than the record
 * promises.
 */
#include "pelkora/Archive.h"

#include "archive/BigDirectory.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"
#include "lzss/UnLZSS.h"
#include "support/Crc.h"
#include "support/EntryKey.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>

namespace pelkora {

// Shared, not copied, between Archive objects; the directory stays alive after the cBig that
// loaded it is gone.
struct Archive::State {
    std::string path;
    std::shared_ptr<const BigDirectory> directory;
};

namespace {

// Stored bytes read at a time while decoding.
constexpr std::int64_t kPiece = std::int64_t{1} << 20;
// The decoder's output piece at most.
constexpr std::int64_t kOutputPiece = std::int64_t{512} << 10;

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

// Turns an error number into the reader's own wording by setting it on a cError.
std::string readerText(int number)
{
    cError error;
    error.setNumber(number);
    return error.Description();
}

// Whatever escapes the reader as something else than BigRuntimeError.
Failure unexpected(const std::string& source, const std::string& label, const std::string& subject)
{
    // Must be called from inside a catch handler: the bare throw rethrows the exception being
    // handled so it can be sorted by type.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return {failure::OutOfMemory, source, label + ": out of memory.", subject};
    } catch (const std::length_error&) {
        // A length_error, as from sizing a buffer past the container's maximum, is reported as out
        // of memory as well.
        return {failure::OutOfMemory, source, label + ": out of memory.", subject};
    } catch (const std::exception& e) {
        return {failure::DeviceIo, source, label + ": " + e.what(), subject};
    } catch (...) {
        return {failure::DeviceIo, source, label + ": an unknown failure.", subject};
    }
}

// How a failure names entry `id`: by its name when it can be read.
struct EntryLabel {
    std::string label;   // "\"name\"" or "entry 3"
    std::string subject; // the name, or the ID
};

EntryLabel labelOf(const BigDirectory& directory, std::uint32_t id)
{
    // Reading the name can itself fail, so any exception falls back to the ID: entry 3 becomes
    // "entry 3" with subject "3".
    try {
        std::string name = directory.Name(static_cast<std::int32_t>(id));
        return {quoted(name), std::move(name)};
    } catch (...) {
        return {"entry " + std::to_string(id), std::to_string(id)};
    }
}

Failure damaged(const EntryLabel& entry, bool compressed, std::int64_t decoded, std::int64_t promised)
{
    // decodeInto answers promised + 1 on overflow, so decoded > promised picks the wording without
    // a length: promised 100 and decoded 101 gives "decodes to more than its stored unpacked size
    // 100."
    const std::string reason = decoded > promised
        ? "damaged, it decodes to more than its stored unpacked size " + std::to_string(promised) + "."
        : "damaged, its decoded length " + std::to_string(decoded) + " differs from its stored unpacked size "
            + std::to_string(promised) + ".";
    return {failure::DamagedEntry, compressed ? "UnLZSS" : "GetFileBlob", entry.label + ": " + reason, entry.subject};
}

// What an LZSS stream of `packed` bytes decodes to at most: every flag byte
// followed by eight two-byte matches of 18 bytes each.
std::int64_t mostDecoded(std::int64_t packed)
{
    // For 1000 packed bytes this allows at most 9064 decoded bytes.
    return packed * 9 + 64;
}

// Decodes entry `id` (its stored range `stored`) into `out`, which holds
// `capacity` bytes, at most `promised`; answers the bytes the data gives, or
// more than `promised` when it gives more (decoding then stops).
std::int64_t decodeInto(const BigDirectory& directory, std::uint32_t id, const StoredRange& stored, char* out,
    std::int64_t capacity, std::int64_t promised)
{
    const auto ID = static_cast<std::int32_t>(id);
    std::int64_t produced = 0;
    // The decoder's sink: a chunk that would pass promised marks the overflow as promised + 1 and
    // stops the decoder; otherwise only what fits in capacity is copied, while every byte is
    // counted.
    const auto handOn = [&](const char* data, std::size_t size) {
        const auto n = static_cast<std::int64_t>(size);
        if (produced + n > promised) {
            produced = promised + 1;
            return false;
        }
        if (produced < capacity)
            std::memcpy(out + produced, data, static_cast<std::size_t>(std::min(n, capacity - produced)));
        produced += n;
        return true;
    };
    // Output pieces are at most 512 KiB and never larger than the promised size.
    LzssDecoder decoder(handOn, static_cast<std::size_t>(std::clamp<std::int64_t>(promised, 0, kOutputPiece)));
    const auto piece =
        std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(std::clamp<std::int64_t>(stored.size, 1,
            kPiece)));
    bool more = true;
    // Reads the stored range in 1 MiB pieces, so 2.5 MiB is fed as 1 MiB, 1 MiB and 0.5 MiB,
    // stopping early once the sink refuses more.
    for (std::int64_t at = 0; more && at < stored.size; at += kPiece) {
        const std::int64_t n = std::min(kPiece, stored.size - at);
        directory.ReadData(stored.start + at, piece.get(), n, ID);
        more = decoder.feed(piece.get(), static_cast<std::size_t>(n));
    }
    // finish lets the decoder hand on what it still holds; it is skipped after an overflow, when
    // the result is already known to be too long.
    if (produced <= promised)
        decoder.finish();
    return produced;
}

// The checks before reading entry `id`: an open archive, an ID inside it.
std::optional<Failure> unusable(const std::shared_ptr<const BigDirectory>& directory, std::uint32_t id,
    const char* source)
{
    // A moved-from Archive passes a null directory and gets NotLoaded.
    if (!directory)
        return Failure{failure::NotLoaded, source, readerText(failure::NotLoaded), {}};
    if (id >= static_cast<std::uint32_t>(directory->FileCount()))
        return Failure{failure::IdOutOfBounds, source,
            "entry " + std::to_string(id) + ": " + readerText(failure::IdOutOfBounds), std::to_string(id)};
    return std::nullopt;
}

Entry entryOf(const BigDirectory& directory, std::uint32_t id, BigDirectory::NameBlock* names)
{
    const BigEntry& record = directory.Entry(static_cast<std::int32_t>(id));
    Entry entry;
    entry.id = id;
    entry.name = directory.Name(static_cast<std::int32_t>(id), names);
    // A negative size in a record reads as 0.
    entry.size = static_cast<std::uint64_t>(std::max(0, record.uncompressedSize));
    entry.packed = static_cast<std::uint64_t>(std::max(0, record.compressedSize));
    entry.compressed = record.compressedFlag != 0;
    entry.modifiedSeconds = record.timestamp;
    return entry;
}

Failure entryFailure(const BigRuntimeError& error, const EntryLabel& entry)
{
    return {error.number(), error.source(), entry.label + ": cannot be read: " + error.description(), entry.subject};
}

// Reads entry `id` into what `buffer` gives: the one path of both read
// calls. `Buffer` answers a place for `size` bytes (the record's size, or
// less when the stored data cannot decode to that much and the entry is
// damaged anyway), or a failure.
template <typename Buffer>
Result<std::int64_t> readEntry(const std::shared_ptr<const BigDirectory>& directory, std::uint32_t id, Buffer buffer)
{
    // Checked before the record is touched, so an out-of-range ID never indexes the directory.
    if (auto refused = unusable(directory, id, "GetFileBlob"))
        return *std::move(refused);
    const BigDirectory& d = *directory;
    const auto ID = static_cast<std::int32_t>(id);
    const BigEntry& record = d.Entry(ID);
    const std::int64_t promised = std::max(0, record.uncompressedSize);
    const bool compressed = record.compressedFlag != 0;
    try {
        const StoredRange stored = d.Stored(ID);
        // A stored entry whose data is not its size is known damaged before
        // any of it is read.
        if (!compressed && stored.size != promised)
            return damaged(labelOf(d, id), false, stored.size, promised);
        // A forged record may promise far more than its data can give; the
        // place is never larger than that.
        const std::int64_t capacity = compressed ? std::min(promised, mostDecoded(stored.size)) : promised;
        // The buffer gets the capacity, the promised size and a label for its own message; any
        // failure it answers is passed on unchanged.
        Result<char*> place = buffer(capacity, promised, labelOf(d, id));
        if (!place)
            return place.failure();
        if (!compressed) {
            d.ReadData(stored.start, *place, stored.size, ID);
            // A stored entry's length was checked against its record above, so stored.size is the
            // whole content.
            return stored.size;
        }
        const std::int64_t produced = decodeInto(d, id, stored, *place, capacity, promised);
        // Both a shortfall and an overflow end here as damage.
        if (produced != promised)
            return damaged(labelOf(d, id), true, produced, promised);
        return produced;
    } catch (const BigRuntimeError& error) {
        return entryFailure(error, labelOf(d, id));
    } catch (...) {
        // The source names the step that was running: the decoder for a compressed entry, the
        // plain read otherwise.
        const EntryLabel entry = labelOf(d, id);
        return unexpected(compressed ? "UnLZSS" : "GetFileBlob", entry.label, entry.subject);
    }
}

} // namespace

// Copies and moves share or hand over the same State; a moved-from Archive holds none, which is
// why each member checks mState.
Archive::Archive(std::shared_ptr<const State> state)
    : mState(std::move(state))
{
}

Archive::Archive(const Archive&) = default;
Archive::Archive(Archive&&) noexcept = default;
Archive& Archive::operator=(const Archive&) = default;
Archive& Archive::operator=(Archive&&) noexcept = default;
Archive::~Archive() = default;

Result<Archive> Archive::open(std::string_view path)
{
    // Declared outside try so the handlers can name the path; the copy is made inside, so running
    // out of memory there is reported too.
    std::string name;
    try {
        name = std::string(path);
        cBig reader;
        if (!reader.Load(name))
            return Failure{reader.Error().Number(), "Load", quoted(name) + ": " + reader.Error().Description(), name};
        auto state = std::make_shared<State>();
        state->path = name;
        // Only the directory is kept; the cBig reader is destroyed when open returns.
        state->directory = reader.Directory();
        return Archive(std::move(state));
    } catch (const BigRuntimeError& error) {
        return Failure{error.number(), error.source(), quoted(name) + ": " + error.description(), name};
    } catch (...) {
        return unexpected("Load", quoted(name), name);
    }
}

const std::string& Archive::path() const noexcept
{
    // A static empty string lets an Archive without state still return a reference.
    static const std::string none;
    return mState ? mState->path : none;
}

std::uint32_t Archive::entryCount() const noexcept
{
    return mState ? static_cast<std::uint32_t>(mState->directory->FileCount()) : 0;
}

Result<Entry> Archive::entry(std::uint32_t id) const
{
    const std::shared_ptr<const BigDirectory> directory = mState ? mState->directory : nullptr;
    if (auto refused = unusable(directory, id, "GetFileName"))
        return *std::move(refused);
    // Labelled by ID only, since reading the name is part of what may fail.
    const EntryLabel label{"entry " + std::to_string(id), std::to_string(id)};
    try {
        return entryOf(*directory, id, nullptr);
    } catch (const BigRuntimeError& error) {
        return entryFailure(error, label);
    } catch (...) {
        return unexpected("GetFileName", label.label, label.subject);
    }
}

Result<std::vector<Entry>> Archive::entries() const
{
    if (!mState)
        return Failure{failure::NotLoaded, "GetFileName", readerText(failure::NotLoaded), {}};
    const BigDirectory& directory = *mState->directory;
    // Declared outside try so a failure names the entry the listing stopped at; the first failure
    // fails the whole listing.
    std::uint32_t id = 0;
    try {
        std::vector<Entry> all;
        const auto count = static_cast<std::uint32_t>(directory.FileCount());
        all.reserve(count);
        // One block of the file serves the names that lie inside it.
        BigDirectory::NameBlock names;
        for (; id < count; ++id)
            all.push_back(entryOf(directory, id, &names));
        return all;
    } catch (const BigRuntimeError& error) {
        return entryFailure(error, {"entry " + std::to_string(id), std::to_string(id)});
    } catch (...) {
        return unexpected("GetFileName", "entry " + std::to_string(id), std::to_string(id));
    }
}

Result<std::uint32_t> Archive::find(std::string_view name) const
{
    std::string wanted;
    try {
        wanted = std::string(name);
        // Names are stored with backslashes between folders, so "data/old.map" is looked up as
        // "data\old.map".
        std::replace(wanted.begin(), wanted.end(), '/', '\\');
        if (!mState)
            return Failure{failure::NotLoaded, "FindFullName", readerText(failure::NotLoaded), wanted};
        const BigDirectory& directory = *mState->directory;
        const std::string key = EntryKey(wanted);
        const std::uint64_t hash = GetCrc64(key);
        // Entries of one stored hash in ID order; a name that cannot be read
        // matches nothing.
        for (std::int32_t id = directory.FindFile(hash); id >= 0; id = directory.FindNextFile(hash, id)) {
            try {
                // Entries sharing a hash are told apart by comparing the full name keys.
                if (EntryKey(directory.Name(id)) == key)
                    return static_cast<std::uint32_t>(id);
            } catch (const BigRuntimeError&) {
            }
        }
        // The subject is the name as looked up, with its slashes already turned to backslashes.
        return Failure{failure::NotInArchive, "FindFullName", quoted(wanted) + ": not in the archive.", wanted};
    } catch (...) {
        return unexpected("FindFullName", quoted(wanted), wanted);
    }
}

Result<std::vector<std::byte>> Archive::read(std::uint32_t id) const
{
    std::vector<std::byte> content;
    const Result<std::int64_t> read = readEntry(mState ? mState->directory : nullptr, id,
        [&](std::int64_t size, std::int64_t, const EntryLabel&) -> Result<char*> {
            // Sized to the capacity, which on success equals the promised size.
            content.resize(static_cast<std::size_t>(size));
            return reinterpret_cast<char*>(content.data());
        });
    if (!read)
        return read.failure();
    return content;
}

Result<std::size_t> Archive::read(std::uint32_t id, std::span<std::byte> buffer) const
{
    const Result<std::int64_t> read = readEntry(mState ? mState->directory : nullptr, id,
        [&](std::int64_t, std::int64_t size, const EntryLabel& entry) -> Result<char*> {
            // Compares the promised size, not the capacity, so a buffer too small for the full
            // content is refused before any data is read: 5000 promised bytes and a 4096-byte
            // buffer give TooLarge.
            if (static_cast<std::uint64_t>(size) > buffer.size())
                return Failure{failure::TooLarge, "read",
                    entry.label + ": decodes to " + std::to_string(size) + " bytes, more than the buffer's "
                        + std::to_string(buffer.size()) + ".",
                    entry.subject};
            return reinterpret_cast<char*>(buffer.data());
        });
    if (!read)
        return read.failure();
    // The count is the entry's full size, since any shortfall has already been answered as damage.
    return static_cast<std::size_t>(*read);
}

} // namespace pelkora
