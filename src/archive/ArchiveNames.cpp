/*
 * Each function either returns what the format stores or throws through refuse, which tags the
 * error with the source "Write" and quotes the full name where one is given. Names become
 * Windows-1252 bytes within the name-length field, file times become int32 entry seconds, and
 * sizes are summed and checked against kLargestArchive.
 */
#include "archive/ArchiveNames.h"

#include "archive/BigFormat.h"
#include "archive/BigRuntimeError.h"
#include "archive/SafeName.h"
#include "support/AnsiText.h"
#include "support/FileTime.h"

#include <limits>
#include <optional>

namespace pelkora {
namespace {

[[noreturn]] void refuse(int number, const std::string& text)
{
    throw BigRuntimeError(number, "Write", text);
}

// The name-length field's ignored bits start at bit 16.
constexpr std::size_t kLongestName = 0xFFFF;

std::string quoted(std::string_view text)
{
    return '"' + std::string(text) + '"';
}

} // namespace

std::string ArchiveNameBytes(std::string_view fullName)
{
    // Safety is checked before the code-page conversion, so a name that is both unsafe and
    // unspellable is reported as unsafe.
    const std::string unsafe = UnsafeNameReason(fullName);
    if (!unsafe.empty())
        refuse(failure::BadName, quoted(fullName) + ": refused, " + unsafe + ".");
    std::optional<std::string> bytes = ToAnsi(fullName);
    if (!bytes)
        refuse(failure::BadName,
            quoted(fullName) + ": refused, the name has characters that Windows-1252 cannot spell.");
    // The limit applies to the converted bytes: a name of exactly 65535 bytes passes, and one of
    // 65536 is refused.
    if (bytes->size() > kLongestName)
        refuse(failure::BadName,
            quoted(fullName) + ": refused, the name is longer than " + std::to_string(kLongestName) + " bytes.");
    return std::move(*bytes);
}

std::int32_t EntryTimestampOf(std::int64_t utcSeconds, std::string_view fullName)
{
    const std::int64_t seconds = EntrySecondsFromFileTime(utcSeconds);
    // The range is checked while the value is still int64, so the narrowing cast below cannot
    // wrap.
    if (seconds < std::numeric_limits<std::int32_t>::min() || seconds > std::numeric_limits<std::int32_t>::max())
        refuse(failure::TooLarge,
            quoted(fullName) + ": refused, its modification time lies outside 1901-12-13 to 2038-01-19.");
    return static_cast<std::int32_t>(seconds);
}

std::int64_t ArchiveSize(std::int64_t entryCount, std::int64_t areaBytes)
{
    // With no entries and no areas this is just the header size; ArchiveWriter starts writing
    // areas at ArchiveSize(entryCount, 0).
    return big::kHeaderSize + entryCount * big::kEntrySize + areaBytes;
}

void CheckArchiveSize(std::int64_t totalBytes)
{
    // Only sizes strictly above the limit are refused, so an archive of exactly kLargestArchive
    // bytes is accepted.
    if (totalBytes > kLargestArchive)
        refuse(failure::TooLarge,
            "refused, the archive would take " + std::to_string(totalBytes) + " bytes and the format holds at most "
                + std::to_string(kLargestArchive) + ".");
}

} // namespace pelkora
