/*
 * Turns a ConfinedResult into one sentence naming the path and, when errno was kept, the system's
 * reason. Long paths are first shortened on character boundaries by `shown`. The sentence pattern
 * is then chosen by error kind and filled by `filled`.
 */
#include "support/ConfinedWrite.h"

#include "support/Utf8.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace pelkora {
namespace {

// A path of thousands of folders would make a message nobody can read: past
// 160 characters, its first and last 80 with "..." between.
std::string shown(const std::string& path)
{
    constexpr std::size_t kMost = 160;
    // Records at most 161 character starts, so a very long path is not scanned to its end just to
    // learn it is too long.
    std::vector<std::size_t> starts; // of each character
    for (std::size_t at = 0; at < path.size() && starts.size() <= kMost;) {
        starts.push_back(at);
        DecodeUtf8(path, at);
    }
    if (starts.size() <= kMost)
        return path;
    // Walks back 80 characters, skipping UTF-8 continuation bytes (10xxxxxx), so the cut never
    // splits a character.
    std::size_t tail = path.size();
    for (std::size_t n = 0; n < kMost / 2 && tail > 0; ++n) {
        do
            --tail;
        while (tail > 0 && (static_cast<unsigned char>(path[tail]) & 0xC0u) == 0x80u);
    }
    // starts[80] begins the 81st character. Example: a 200-character ASCII path shows its first
    // 80, "...", and its last 80.
    return path.substr(0, starts[kMost / 2]) + "..." + path.substr(tail);
}

// `pattern` with %1 and %2 replaced (in one pass: a path may hold "%2").
std::string filled(std::string_view pattern, std::string_view first, std::string_view second)
{
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A '%' not followed by 1 or 2 is copied as is, and substituted text is never rescanned.
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == '1' || pattern[i + 1] == '2')) {
            out += pattern[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

} // namespace

std::string ConfinedResult::message() const
{
    const std::string where = '"' + shown(path) + '"';
    // Zero means no system reason; `because` then stays empty, and patterns without %2 ignore the
    // reason entirely.
    const std::string why = systemError != 0 ? std::string(std::strerror(systemError)) : std::string();
    const std::string because = why.empty() ? std::string() : ": " + why;
    // %1 is the path, %2 the reason.
    const auto text = [&](std::string_view pattern) { return filled(pattern, where, because); };
    switch (error) {
    case ConfinedError::None:
        return {};
    case ConfinedError::RootUnusable:
        return text("the destination folder %1 cannot be used%2.");
    case ConfinedError::FolderIsLink:
        return text("refused, the folder %1 is a link.");
    case ConfinedError::FolderNotMade:
        return text("the folder %1 cannot be created%2.");
    case ConfinedError::TargetIsLink:
        return text("refused, %1 is a link.");
    case ConfinedError::TargetIsNotFile:
        return text("a folder or other non-file %1 is in the way.");
    case ConfinedError::TargetReadOnly:
        return text("the existing file %1 is read-only and was kept.");
    case ConfinedError::CannotCreate:
        return text("%1 cannot be created%2.");
    case ConfinedError::CannotWrite:
        return text("%1 cannot be written%2.");
    case ConfinedError::CannotReplace:
        return text("%1 cannot replace the existing file%2.");
    case ConfinedError::CannotStamp:
        return text("the modification time of %1 cannot be set%2.");
    case ConfinedError::PathTooLong:
        return text("%1 cannot be created: the path or a name in it is longer than the file system takes.");
    case ConfinedError::ReadOnlyFileSystem:
        return text("the existing file %1 is on a read-only file system and was kept.");
    case ConfinedError::ContentFailed:
        return text("%1 was not written.");
    case ConfinedError::Interrupted:
        return text("%1 was not written: interrupted.");
    }
    // Reached only for a value outside the enumerators; it answers an empty message, as None does.
    return {};
}

} // namespace pelkora
