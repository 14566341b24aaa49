/*
 * Holds every listed entry's folder and name, lower-cased, back to back in one string, with mEnds
 * marking where each entry ends, so matching scans them without an allocation per entry. matching
 * turns the filter text into a lower-cased substring search, and for glob text also a NamePattern.
 * It returns the indices of the entries that match either.
 */
#include "app/EntryFilter.h"

#include "app/NamePattern.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace pelkora {

void EntryFilter::clear()
{
    mNames.clear();
    mEnds.clear();
}

void EntryFilter::reserve(std::size_t entries, std::size_t bytes)
{
    mEnds.reserve(entries);
    mNames.reserve(bytes);
}

void EntryFilter::addEntry(std::string_view folder, std::string_view name)
{
    // Folder and name are appended with nothing between them; only the entry's end is recorded.
    for (const std::string_view part : {folder, name}) {
        // ASCII by hand: listing a million names lower-cases every one.
        const bool ascii =
            std::all_of(part.begin(), part.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (!ascii) {
            mNames += LowerText(part);
            continue;
        }
        const std::size_t start = mNames.size();
        mNames.resize(start + part.size());
        // The ASCII path changes only A-Z; parts with other bytes go through LowerText.
        std::transform(part.begin(), part.end(), mNames.begin() + static_cast<std::ptrdiff_t>(start),
            [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 0x20) : c; });
    }
    mEnds.push_back(mNames.size());
}

std::string_view EntryFilter::lowerName(std::size_t index) const
{
    // Entry i runs from the previous entry's end to its own, and entry 0 starts at 0.
    const std::size_t begin = index == 0 ? 0 : mEnds[index - 1];
    return std::string_view(mNames).substr(begin, mEnds[index] - begin);
}

std::vector<int> EntryFilter::matching(std::string_view text) const
{
    std::vector<int> kept;
    const std::size_t count = mEnds.size();
    // When the text does not filter, every index is kept, in order.
    if (!filters(text)) {
        kept.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            kept[i] = static_cast<int>(i);
        return kept;
    }
    std::string needle = LowerText(text);
    // Slashes typed in the filter become backslashes, the separator of stored names.
    std::replace(needle.begin(), needle.end(), '/', '\\');
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    std::optional<NamePattern> pattern;
    if (isGlob(text))
        pattern.emplace(std::string(text));
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view name = lowerName(i);
        // Indices are pushed in entry order, so the result stays ascending.
        if (std::search(name.begin(), name.end(), searcher) != name.end() || (pattern && pattern->matches(name)))
            kept.push_back(static_cast<int>(i));
    }
    return kept;
}

} // namespace pelkora
