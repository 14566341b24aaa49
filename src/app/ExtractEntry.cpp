#include "app/ExtractEntry.h"

#include "archive/BigRuntimeError.h"
#include "archive/SafeName.h"
#include "lzss/UnLZSS.h"
#include "support/ConfinedWrite.h"
#include "support/FileCopy.h"
#include "support/FileTime.h"
#include "support/Interruption.h"
#include "support/Paths.h"
#include "support/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <new>

namespace pelkora {
namespace {

constexpr char kArchiveSeparator = '\\';
// Entries larger than these are written from the archive in pieces: stored
// ones copied by the kernel, compressed ones decoded through a small window.
constexpr std::int64_t kLargestHeldStored = 64 * 1024;
constexpr std::int64_t kLargestHeldPacked = 1 << 20;
constexpr std::int64_t kLargestHeldUnpacked = 4 << 20;

std::string entryLabel(std::string_view fullName)
{
    // A name of thousands of folders would make a message nobody can read.
    // Its length was always counted in UTF-16 units, and still is.
    constexpr std::size_t kMost = 160;
    if (fullName.size() <= kMost)
        return '"' + std::string(fullName) + '"';
    std::vector<std::size_t> starts; // where each character starts, and the end
    std::vector<std::size_t> unitsBefore;
    std::size_t units = 0;
    for (std::size_t at = 0; at < fullName.size();) {
        starts.push_back(at);
        unitsBefore.push_back(units);
        units += Utf16Units(DecodeUtf8(fullName, at));
    }
    starts.push_back(fullName.size());
    unitsBefore.push_back(units);
    if (units <= kMost)
        return '"' + std::string(fullName) + '"';
    // The first and the last kMost / 2 units, cut between characters.
    std::size_t head = 0;
    while (unitsBefore[head + 1] <= kMost / 2)
        ++head;
    std::size_t tail = starts.size() - 1;
    while (units - unitsBefore[tail - 1] <= kMost / 2)
        --tail;
    return '"' + std::string(fullName.substr(0, starts[head])) + "..." + std::string(fullName.substr(starts[tail]))
        + '"';
}

bool heldWhole(const EntrySource& source)
{
    if (!source.compressed)
        return source.data.size <= kLargestHeldStored;
    return source.data.size <= kLargestHeldPacked && source.unpacked <= kLargestHeldUnpacked;
}

Failure entryFailure(std::string source, int number, std::string_view fullName, std::string_view reason,
    std::string target = {})
{
    std::string description = entryLabel(fullName);
    description += ": ";
    description += reason;
    return {number, std::move(source), std::move(description), std::move(target)};
}

Failure fileSystemFailure(int number, std::string_view fullName, std::string_view reason, std::string target)
{
    return entryFailure("ExtractEntry", number, fullName, reason, std::move(target));
}

Failure damaged(std::string_view fullName, bool compressed, std::int64_t decoded, std::int64_t promised)
{
    return entryFailure(compressed ? "UnLZSS" : "GetFileBlob", failure::DamagedEntry, fullName,
        decoded > promised
            ? "damaged, it decodes to more than its stored unpacked size " + std::to_string(promised) + "."
            : "damaged, its decoded length " + std::to_string(decoded) + " differs from its stored unpacked size "
                + std::to_string(promised) + ".");
}

} // namespace

Failure KeptBrokenEntry(std::string_view fullName, std::int64_t decoded, std::int64_t promised)
{
    return entryFailure("ExtractEntry", failure::KeptBroken, fullName,
        "kept broken, written as its data gives: " + std::to_string(decoded) + " bytes where its record states "
            + std::to_string(promised) + ".");
}

std::string ReadEntryContent(const BigDirectory& directory, std::int32_t ID)
{
    std::string stored = directory.Blob(ID);
    const BigEntry& e = directory.Entry(ID);
    if (e.compressedFlag != 0)
        return UnLZSS(stored, static_cast<std::size_t>(std::max(0, e.uncompressedSize)));
    return stored;
}

std::string ExtractRoot(std::string_view destination)
{
    // Paths take "/"; the archive's "\" is only a separator where the path
    // on disk is built.
    std::string root(destination);
    if (!root.empty() && !root.ends_with('/'))
        root += '/';
    return root;
}

Failure ExtractEntry(cBig& big, std::int32_t ID, const std::string& destination, const std::string& fullName)
{
    ConfinedWriter writer(ExtractRoot(destination));
    return ExtractEntry(big, ID, writer, fullName);
}

Failure ExtractEntry(cBig& big, std::int32_t ID, ConfinedWriter& writer, const std::string& fullName)
{
    return WritePreparedEntry(PrepareEntry(big, ID, fullName), writer);
}

PreparedEntry PrepareEntry(const cBig& big, std::int32_t ID, const std::string& fullName)
{
    return PrepareEntry(big.Directory(), ID, fullName);
}

namespace {

std::vector<std::string> splitName(std::string_view fullName)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = fullName.find(kArchiveSeparator, from);
        parts.emplace_back(fullName.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
        if (end == std::string_view::npos)
            return parts;
        from = end + 1;
    }
}

PreparedEntry prepare(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const std::string& fullName, DataWindow* window, bool storedAsView, BrokenEntries broken)
{
    PreparedEntry entry;
    entry.fullName = fullName;
    entry.broken = broken;
    // The name decides where bytes go, so it is checked before anything else.
    const std::string unsafe = UnsafeNameReason(fullName);
    if (!unsafe.empty()) {
        entry.failure = fileSystemFailure(failure::UnsafeName, fullName, "refused, " + unsafe + ".", {});
        return entry;
    }
    entry.components = splitName(fullName);
    try {
        if (!directory) {
            cError notLoaded;
            notLoaded.setNumber(cError::NotLoaded);
            throw BigRuntimeError(notLoaded.Number(), "GetFileBlob", notLoaded.Description());
        }
        const EntrySource source = EntrySourceOf(*directory, ID);
        entry.modifiedUtc = FileTimeFromEntrySeconds(directory->Entry(ID).timestamp);
        if (!heldWhole(source)) {
            if (!source.compressed && source.data.size != source.unpacked && broken == BrokenEntries::Refuse)
                entry.failure = damaged(fullName, false, source.data.size, source.unpacked);
            else
                entry.streamed = source;
            entry.directory = directory;
            return entry;
        }
        if (window) {
            // Compressed bytes are only decoded from, so a view will do.
            const std::string_view stored = window->read(*directory, source.data, ID);
            if (source.compressed)
                entry.content = EntryContent::Owned(UnLZSS(stored, static_cast<std::size_t>(source.unpacked)));
            else
                entry.content = storedAsView ? EntryContent::View(stored) : EntryContent::Owned(std::string(stored));
        } else {
            entry.content = EntryContent::Owned(ReadEntryContent(*directory, ID));
        }
        // A cut or damaged stream decodes to fewer (or more) bytes than the
        // record promises; writing it would report a wrong file as extracted.
        const auto size = static_cast<std::int64_t>(entry.content.size());
        if (size != source.unpacked && broken == BrokenEntries::Keep) {
            entry.keptBroken = KeptBrokenEntry(fullName, size, source.unpacked);
        } else if (size != source.unpacked) {
            entry.failure = damaged(fullName, source.compressed, size, source.unpacked);
            entry.content.clear();
            return entry;
        }
    } catch (const BigRuntimeError& e) {
        entry.failure = entryFailure(e.source(), e.number(), fullName, "cannot be read: " + e.description());
    } catch (const std::bad_alloc&) {
        entry.failure = entryFailure("UnLZSS", failure::OutOfMemory, fullName, "out of memory while decoding.");
    }
    return entry;
}

} // namespace

PreparedEntry PrepareEntry(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const std::string& fullName)
{
    return prepare(directory, ID, fullName, nullptr, false, BrokenEntries::Refuse);
}

PreparedEntry PrepareEntry(const std::shared_ptr<const BigDirectory>& directory, std::int32_t ID,
    const std::string& fullName, DataWindow& window, bool storedAsView, BrokenEntries broken)
{
    return prepare(directory, ID, fullName, &window, storedAsView, broken);
}

namespace {

// Writes a streamed entry to `fd`: a stored one copied by the kernel where it
// can, anything else read and decoded in pieces. Starts over when run again.
// An entry kept broken is complete, with `why` saying what it gave.
ContentStatus writeStreamed(const PreparedEntry& entry, int fd, Failure& why)
{
    const bool keep = entry.broken == BrokenEntries::Keep;
    const std::int64_t promised = entry.streamed->unpacked;
    const auto kept = [&](std::int64_t gave) {
        why = gave == promised ? Failure() : KeptBrokenEntry(entry.fullName, gave, promised);
        return ContentStatus::Complete;
    };
    why = {};
    EntrySource rest = *entry.streamed;
    std::int64_t copied = 0;
    if (!rest.compressed) {
        switch (CopyRange(entry.directory->Handle(), rest.data.start, rest.data.size, fd, copied)) {
        case CopyEnd::Done:
            return kept(rest.data.size); // sizes that differ were refused before, unless kept
        case CopyEnd::Failed:
            return ContentStatus::WriteFailed;
        case CopyEnd::SourceShort:
            why = entryFailure("GetFileBlob", failure::PastEndOfFile, entry.fullName,
                "cannot be read: its data runs past the end of the file.");
            return ContentStatus::Failed;
        case CopyEnd::Unsupported:
            break; // the rest by reading
        }
        rest.data.start += copied;
        rest.data.size -= copied;
        rest.unpacked -= copied;
    }
    int writeError = 0;
    const StreamResult streamed = StreamEntry(
        *entry.directory, rest,
        [&](const char* data, std::size_t size) {
            if (!WriteAll(fd, data, size)) {
                writeError = errno;
                return false;
            }
            return !InterruptionRequested();
        },
        !keep);
    switch (streamed.end) {
    case StreamEnd::Complete:
        if (keep)
            return kept(copied + streamed.produced);
        if (streamed.produced == rest.unpacked)
            return ContentStatus::Complete;
        why = damaged(entry.fullName, rest.compressed, copied + streamed.produced, promised);
        return ContentStatus::Failed;
    case StreamEnd::TooLong:
        why = damaged(entry.fullName, rest.compressed, promised + 1, promised);
        return ContentStatus::Failed;
    case StreamEnd::ReadFailed:
        why = entryFailure(streamed.readError->source(), streamed.readError->number(), entry.fullName,
            "cannot be read: " + streamed.readError->description());
        return ContentStatus::Failed;
    case StreamEnd::Stopped:
        break;
    }
    if (writeError != 0) {
        errno = writeError;
        return ContentStatus::WriteFailed;
    }
    why = entryFailure("ExtractEntry", failure::PathAccess, entry.fullName, "not written: interrupted.");
    return ContentStatus::Failed;
}

} // namespace

Failure WritePreparedEntry(const PreparedEntry& entry, ConfinedWriter& writer)
{
    if (entry.components.empty())
        return entry.failure; // the name was refused: no path to name

    std::string target = writer.root();
    if (!target.empty() && !target.ends_with('/'))
        target += '/';
    for (std::size_t i = 0; i < entry.components.size(); ++i) {
        if (i > 0)
            target += '/';
        target += entry.components[i];
    }
    if (!entry.failure.ok()) {
        Failure r = entry.failure;
        r.subject = std::move(target);
        return r;
    }

    // Folders are opened one by one with links refused, a new file is made
    // exclusively, and an existing one is only replaced by a rename after a
    // complete write (see support/ConfinedWrite.h).
    const std::vector<std::string> folders(entry.components.begin(), entry.components.end() - 1);
    const std::string& fileName = entry.components.back();
    Failure why;
    const ConfinedResult written = entry.streamed
        ? writer.write(
            folders, fileName, [&](int fd) { return writeStreamed(entry, fd, why); }, entry.modifiedUtc)
        : writer.write(folders, fileName, entry.content.bytes(), entry.modifiedUtc);
    if (written.error == ConfinedError::ContentFailed) {
        why.subject = std::move(target);
        return why;
    }
    if (!written.ok()) {
        const int number =
            written.error == ConfinedError::TargetReadOnly ? failure::ReadOnlyTarget : failure::PathAccess;
        return fileSystemFailure(number, entry.fullName, written.message(), std::move(target));
    }
    // Written; a damaged entry kept as its data gives still says so.
    Failure result = entry.streamed ? why : entry.keptBroken;
    result.subject = std::move(target);
    return result;
}

} // namespace pelkora
