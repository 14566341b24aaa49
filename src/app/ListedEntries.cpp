/*
 * Entries are appended in order, and each records where its name starts in the shared text, its
 * length and its last separator, so path() and name() come back as views without searching again.
 * cell() formats numbers, types and sort keys only when a column is asked for, with the helpers
 * that MakeListRow uses.
 */
#include "app/ListedEntries.h"

#include "app/QtText.h"

#include "app/TimestampText.h"

#include <algorithm>

namespace pelkora {

ListedEntries::ListedEntries(const QLocale& locale)
    : mLocale(locale)
{
}

void ListedEntries::reserve(std::size_t entries, qsizetype characters)
{
    mEntries.reserve(entries);
    mNames.reserve(characters);
}

void ListedEntries::add(QStringView fullName, std::int32_t seconds, std::int32_t unpacked, std::int32_t packed)
{
    // The start is taken before appending, so it marks this name's first character.
    const auto start = static_cast<std::uint32_t>(mNames.size());
    mNames.append(fullName);
    // lastIndexOf gives -1 for a name at the top, and path() and name() rely on that value.
    mEntries.push_back({start, static_cast<std::int32_t>(fullName.size()),
        static_cast<std::int32_t>(fullName.lastIndexOf(u'\\')), seconds, unpacked, packed});
}

void ListedEntries::add(std::string_view fullName, std::int32_t seconds, std::int32_t unpacked, std::int32_t packed)
{
    const auto start = static_cast<std::uint32_t>(mNames.size());
    // Nearly every name is ASCII, which appends as Latin-1 without a
    // decoded copy in between.
    const bool ascii = std::all_of(fullName.begin(), fullName.end(), [](char c) { return (c & 0x80) == 0; });
    if (ascii)
        mNames.append(QLatin1String(fullName.data(), static_cast<qsizetype>(fullName.size())));
    else
        mNames.append(ToQString(fullName));
    // The length is measured on the appended UTF-16 text, not on the bytes: a two-byte "é" becomes
    // one character.
    const QStringView name = QStringView(mNames).sliced(start);
    mEntries.push_back({start, static_cast<std::int32_t>(name.size()),
        static_cast<std::int32_t>(name.lastIndexOf(u'\\')), seconds, unpacked, packed});
}

QStringView ListedEntries::fullName(std::size_t i) const
{
    const Entry& e = mEntries[i];
    return QStringView(mNames).sliced(e.start, e.length);
}

QStringView ListedEntries::path(std::size_t i) const
{
    // slash+1 keeps the separator in the path and gives an empty view when slash is -1.
    return fullName(i).first(mEntries[i].slash + 1);
}

QStringView ListedEntries::name(std::size_t i) const
{
    return fullName(i).sliced(mEntries[i].slash + 1);
}

QString ListedEntries::cell(std::size_t i, int col) const
{
    const Entry& e = mEntries[i];
    switch (col) {
    case ColName:
        return name(i).toString();
    case ColType: {
        const QStringView file = name(i);
        // A name without a dot gives -1+1 = 0, so the whole name, upper-cased, becomes the type.
        return file.sliced(file.lastIndexOf(u'.') + 1).toString().toUpper() + QStringLiteral(" File");
    }
    case ColModified:
        return TimestampText(e.seconds, mLocale);
    case ColSize:
        return FormatCount(e.unpacked, mLocale);
    case ColPacked:
        return FormatCount(e.packed, mLocale);
    case ColRatio:
        return RatioCell(e.unpacked, e.packed, mLocale);
    case ColPath:
        return path(i).toString();
    // Built from the full name each time, not from the Path, Type and Name cells.
    case ColSort: {
        QString key;
        AppendSortCellOf(key, fullName(i));
        return key;
    }
    default:
        return {};
    }
}

ListRow ListedEntries::row(std::size_t i) const
{
    ListRow cells;
    for (int col = 0; col < ColumnCount; ++col)
        cells[static_cast<std::size_t>(col)] = cell(i, col);
    return cells;
}

} // namespace pelkora
