#pragma once
// The list's filter: which listed entries a typed text keeps. Plain text
// keeps the full names (folder and file) that contain it; text with "*" or
// "?" keeps those too, and also the names it matches as a glob, as
// pelkora-cli takes its NAMEs (NamePattern.h). So a name that holds "*" or
// "?" itself is kept when the text is that name, whatever else the glob
// matches. Letter case never counts, and "/" stands for the archive's "\".
//
// The names are held lower-cased, one after another in one text, so that a
// keystroke on 100,000 entries costs one pass over their characters and no
// allocation per entry.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelkora {

class EntryFilter {
public:
    void clear();
    // Room for `entries` names of `bytes` bytes in all.
    void reserve(std::size_t entries, std::size_t bytes);
    // Appends the next listed entry, its folder ("data\maps\", may be empty)
    // and its file name, both UTF-8.
    void addEntry(std::string_view folder, std::string_view name);
    std::size_t size() const { return mEnds.size(); }

    // Whether `text` filters at all (empty text keeps everything).
    static bool filters(std::string_view text) { return !text.empty(); }
    static bool isGlob(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

    // The indexes, ascending, of the entries `text` (UTF-8) keeps.
    std::vector<int> matching(std::string_view text) const;

private:
    std::string_view lowerName(std::size_t index) const;

    std::string mNames;             // every full name, lower-cased, back to back
    std::vector<std::size_t> mEnds; // where each name ends in mNames
};

} // namespace pelkora
