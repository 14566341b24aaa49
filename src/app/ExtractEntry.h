#pragma once
// Writing one archive entry to disk, without any user interface: decode,
// make folders, write atomically, stamp the time. The window's ExtractFile
// and the command-line tool both use it.

#include "app/DataWindow.h"
#include "app/EntryStream.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"
#include "support/ConfinedWrite.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

// What to do with an entry whose data gives another length than its record
// states: refuse it (nothing is written), or write what the data gives and
// answer failure::KeptBroken for it.
enum class BrokenEntries { Refuse, Keep };

// Numbers of the failures ExtractEntry reports itself. A failure to read the
// entry keeps the reader's number and has the reader's operation as its source
// ("GetFileBlob"); a decoder that runs out of memory has the source "UnLZSS";
// everything the file system refuses has the source "ExtractEntry".
// Texts and paths are UTF-8.
// Writes entry ID of `big` under `destination` (a folder path, with or
// without a trailing separator) as destination + fullName, where the
// archive's "\" becomes the native separator. `fullName` is the name the
// entry is written under (the caller's listed name, normally GetFileName(ID)).
// Refuses unsafe names and writing through symbolic links; replaces an
// existing file only after a complete write; sets the modification time from
// the entry's moment. Never throws. The result's subject is the path
// written (or that would have been), also when nothing failed.
Failure ExtractEntry(cBig& big, std::int32_t ID, const std::string& destination, const std::string& fullName);

// The same through a writer for the destination that is kept from entry to
// entry, so that a run over many entries opens each folder once.
Failure ExtractEntry(cBig& big, std::int32_t ID, ConfinedWriter& writer, const std::string& fullName);

// An entry's decoded bytes: its own, or a view of bytes that live elsewhere
// (a DataWindow's) for as long as the view is used.
class EntryContent {
public:
    EntryContent() = default;
    static EntryContent Owned(std::string bytes)
    {
        EntryContent c;
        c.mOwned = std::move(bytes);
        return c;
    }
    static EntryContent View(std::string_view bytes)
    {
        EntryContent c;
        c.mView = bytes;
        c.mIsView = true;
        return c;
    }
    std::string_view bytes() const { return mIsView ? mView : std::string_view(mOwned); }
    std::size_t size() const { return bytes().size(); }
    bool empty() const { return size() == 0; }
    void clear() { *this = EntryContent(); }

private:
    std::string mOwned;
    std::string_view mView;
    bool mIsView = false;
};

// ExtractEntry in its two steps, so that entries can be read and decoded on
// one thread while the ones before them are written on another.
// Entries up to a few MB are read and decoded whole, ahead of writing; a
// larger one is left in the archive and written from it in pieces.
struct PreparedEntry {
    std::string fullName;
    std::vector<std::string> components;           // the name split at "\"; empty when the name was refused
    EntryContent content;                          // the decoded bytes (empty when streamed)
    std::optional<EntrySource> streamed;           // set for an entry written from the archive in pieces
    std::shared_ptr<const BigDirectory> directory; // what to stream it from
    std::int64_t modifiedUtc = 0;                  // the file time, seconds since 1970 UTC
    Failure failure;                               // ok unless the name was refused or the entry could not be read
    BrokenEntries broken = BrokenEntries::Refuse;  // for a streamed entry, found out while writing it
    Failure keptBroken;                            // set for a held entry kept whole though damaged
};

// Checks the name, finds the entry's data, reads and decodes it when small
// enough to hold, and works out its file time. Reads the shared directory
// only, so any thread may prepare entries while others use it or the reader
// it came from; a null directory fails the entry as not loaded. Touches no
// file. Never throws.
PreparedEntry PrepareEntry(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const std::string& fullName);
// The same reading stored bytes through `window` (see DataWindow.h). A
// stored entry's content is a view into the window when `storedAsView`: it
// is then valid only until the window's next read.
PreparedEntry PrepareEntry(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const std::string& fullName, DataWindow& window, bool storedAsView, BrokenEntries broken = BrokenEntries::Refuse);
// The same through the reader's directory; leaves the reader unchanged.
PreparedEntry PrepareEntry(const cBig& big, std::int32_t ID, const std::string& fullName);

// Writes a prepared entry (or gives its failure, with the target path). An
// entry kept broken is written and answers failure::KeptBroken.
// Uses the file system, and for a streamed entry only positioned reads of
// the directory, which any thread may make.
Failure WritePreparedEntry(const PreparedEntry& entry, ConfinedWriter& writer);

// The message for a damaged entry written anyway: its name, what its data
// gave and what its record states.
Failure KeptBrokenEntry(std::string_view fullName, std::int64_t decoded, std::int64_t promised);

// The folder ExtractEntry writes below for `destination` (with or without a
// trailing separator): ending in "/".
std::string ExtractRoot(std::string_view destination);

// The decoded content of entry ID of a shared directory (UnLZSS when its flag
// is set), changing nothing. Throws BigRuntimeError from the reader (source
// "GetFileBlob") and std::bad_alloc from the decoder.
std::string ReadEntryContent(const BigDirectory& directory, std::int32_t ID);

} // namespace pelkora
