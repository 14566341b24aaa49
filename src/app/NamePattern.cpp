#include "app/NamePattern.h"

#include "support/EntryKey.h"
#include "support/Utf8.h"

#include <algorithm>

namespace pelkora {
namespace {

constexpr char kSeparator = '\\';

std::size_t firstWildcard(std::string_view text)
{
    return text.find_first_of("*?[");
}

} // namespace

std::string LowerText(std::string_view text)
{
    // The capitals of the archive's code page, and the few other characters
    // whose small letter is one of its letters.
    std::string lower = EntryKey(text);
    if (std::all_of(lower.begin(), lower.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return lower;
    std::string out;
    out.reserve(lower.size());
    for (std::size_t at = 0; at < lower.size();) {
        const std::size_t start = at;
        const char32_t c = DecodeUtf8(lower, at);
        switch (c) {
        case 0x212A: // Kelvin sign
            out += 'k';
            break;
        case 0x212B: // Angstrom sign
            AppendUtf8(out, 0xE5);
            break;
        case 0x1E9E: // capital sharp s
            AppendUtf8(out, 0xDF);
            break;
        default:
            out.append(lower, start, at - start);
        }
    }
    return out;
}

NamePattern::NamePattern(std::string text)
    : mText(std::move(text))
    , mRawLower(LowerText(mText))
{
    mLower = mRawLower;
    std::replace(mLower.begin(), mLower.end(), '/', kSeparator);
    while (mLower.ends_with(kSeparator))
        mLower.pop_back();
    const std::size_t wildcard = firstWildcard(mLower);
    if (wildcard != std::string::npos) {
        mGlobLead = mLower.substr(0, wildcard);
        mGlob.emplace(mLower);
    }
}

bool NamePattern::namesAsWritten(std::string_view lowerName)
{
    if (!matchesAsWritten(lowerName))
        return false;
    mAsWritten = true;
    return true;
}

bool NamePattern::matchesAsWritten(std::string_view lowerName) const
{
    if (lowerName == mRawLower)
        return true;
    if (lowerName.size() == mLower.size())
        return lowerName == mLower;
    return lowerName.size() > mLower.size() && lowerName.starts_with(mLower) && lowerName[mLower.size()] == kSeparator
        && !mLower.empty();
}

bool NamePattern::matches(std::string_view lowerName) const
{
    if (!isGlob())
        return matchesAsWritten(lowerName);
    // Most names differ in their first characters already; that test is far
    // cheaper than a match.
    if (!lowerName.starts_with(mGlobLead))
        return false;
    // A glob that names a folder takes everything below it, as a plain
    // folder name does. A name that starts with a separator has no folder
    // before it.
    if (lowerName.starts_with(kSeparator))
        return mGlob->matches(lowerName);
    return mGlob->matchesNameOrFolder(lowerName);
}

} // namespace pelkora
