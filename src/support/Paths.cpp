/*
 * Helpers for path and name text: cutting a text at its last separator, making a folder chain by
 * recursing on the parent first, finding an argument that is not UTF-8, and wording the name
 * encoding for messages.
 */
#include "support/Paths.h"

#include "support/Utf8.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace pelkora {
namespace {

// Compares byte by byte and folds only ASCII A to Z to lower case, so "utf8" matches "UTF8"; texts
// of different lengths never match.
bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; };
        return lower(x) == lower(y);
    });
}

} // namespace

std::string SplitAtLast(std::string_view text, bool right, char separator)
{
    const std::size_t k = text.rfind(separator);
    if (k == std::string_view::npos)
        return right ? std::string(text) : std::string();
    return std::string(right ? text.substr(k + 1) : text.substr(0, k));
}

void MakeDirs(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::exists(path, error))
        return;
    const std::string parent = SplitAtLast(path, false, '/');
    // Ends the recursion: "a/b" leads to "a", then to "", whose parent is "" itself.
    if (parent == path)
        return;
    MakeDirs(parent);
    // A failure (already there, a file in the way, no permission) is ignored.
    std::filesystem::create_directory(path, error);
}

int UndecodableArgument(int argc, const char* const* argv)
{
    // Starts at 1 to skip the program name in argv[0].
    for (int i = 1; i < argc; ++i)
        if (!IsValidUtf8(argv[i]))
            return i;
    return 0;
}

std::string NameEncodingText()
{
    const std::string locale = LocaleEncodingName();
    if (equalIgnoringCase(locale, "UTF-8") || equalIgnoringCase(locale, "utf8"))
        return "the locale's encoding (UTF-8)";
    return "UTF-8 (the locale's encoding is " + locale + ")";
}

} // namespace pelkora
