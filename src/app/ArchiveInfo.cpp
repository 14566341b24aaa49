/*
 * Sums up a loaded archive for display. ArchiveInfoText reads every entry's name, and
 * GatherArchiveInfo then adds sizes, compression counts, dates and hash mismatches over the
 * entries whose names could be read. FindSharedData sweeps those entries' data areas for overlaps.
 * ForEachArchiveInfoLine turns the sums into text lines one at a time, and ArchiveInfoLines and
 * ArchiveInfoText collect them. ModifiedChars formats a 32-bit timestamp by arithmetic into a
 * fixed 19-byte buffer, and ModifiedText wraps that buffer as a QString.
 */
#include "app/ArchiveInfo.h"

#include "app/QtText.h"

#include "app/TimestampText.h"
#include "archive/BigRuntimeError.h"
#include "support/AnsiText.h"
#include "support/Crc.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace pelkora {

std::vector<SharedData> FindSharedData(cBig& big, const std::vector<NamedEntry>& entries)
{
    // One entry's data as a half-open byte range [start, end) in the file, with its ID kept to
    // name the pair and to break ties.
    struct Area {
        qint64 start;
        qint64 end;
        std::int32_t id;
    };
    std::vector<Area> areas;
    areas.reserve(entries.size());
    for (const NamedEntry& e : entries) {
        try {
            const qint64 size = big.data_compressed_size(e.id);
            // Entries with no stored bytes take no room, so they are never reported as sharing.
            if (size > 0) {
                const qint64 start = big.data_offset(e.id);
                areas.push_back({start, start + size, e.id});
            }
        } catch (const BigRuntimeError&) {
            // A broken record is reported where its data is read.
        }
    }
    // Sorting by start lets one sweep find every overlap, and the ID tie-break gives the same
    // pairs on each run.
    std::sort(areas.begin(), areas.end(),
        [](const Area& a, const Area& b) { return a.start != b.start ? a.start < b.start : a.id < b.id; });
    std::vector<SharedData> shared;
    const Area* reach = nullptr; // the area that ends furthest so far
    for (const Area& area : areas) {
        // An area that starts before the furthest end so far overlaps it. Example: A=[0,100) ID 3,
        // B=[50,80) ID 1 and C=[90,120) ID 2 give the pair (1,3) at 50 and the pair (2,3) at 90;
        // reach stays on A after B and moves to C last.
        if (reach && area.start < reach->end)
            shared.push_back({std::min(reach->id, area.id), std::max(reach->id, area.id), area.start});
        // The pointer into areas stays valid because the vector is not changed during the sweep.
        if (!reach || area.end > reach->end)
            reach = &area;
    }
    return shared;
}

void ModifiedChars(std::int32_t seconds, char (&out)[kModifiedTextSize])
{
    // Days to civil date (proleptic Gregorian, March-based years), rather
    // than QDateTime: formatting one per entry dominated a large listing.
    // Every 32-bit moment falls in 1901..2038, so the year has four digits.
    std::int64_t days = seconds / 86400;
    std::int64_t secondOfDay = seconds % 86400;
    // Division truncates toward zero, so a moment before 1970 leaves a negative remainder, and
    // stepping back one day makes it positive. Example: -1 gives days 0 and remainder -1, then day
    // -1 at second 86399, printed 1969-12-31 23:59:59.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    // Traced for 0 seconds: z=719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
    // monthIndex 10, so the day is 1, the month is 1 and the year is 369+1600+1 = 1970.
    const std::int64_t z = days + 719468;
    // Rounds down rather than toward zero when z is negative.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // Month index 0 is March, so indices 10 and 11 are January and February of the following year,
    // which is why the year gets 1 added below.
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const int year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    const auto two = [&](std::size_t at, int value) {
        out[at] = static_cast<char>('0' + value / 10);
        out[at + 1] = static_cast<char>('0' + value % 10);
    };
    // Each field is written as two digits with no terminator, which fills exactly
    // kModifiedTextSize bytes.
    two(0, year / 100);
    two(2, year % 100);
    out[4] = '-';
    two(5, month);
    out[7] = '-';
    two(8, day);
    out[10] = ' ';
    two(11, static_cast<int>(secondOfDay / 3600));
    out[13] = ':';
    two(14, static_cast<int>(secondOfDay / 60 % 60));
    out[16] = ':';
    two(17, static_cast<int>(secondOfDay % 60));
}

QString ModifiedText(std::int32_t seconds)
{
    char text[kModifiedTextSize];
    ModifiedChars(seconds, text);
    // The length is passed because the buffer holds no terminating zero.
    return QString::fromLatin1(text, kModifiedTextSize);
}

ArchiveInfo GatherArchiveInfo(cBig& big, const QString& path, const std::vector<NamedEntry>& entries)
{
    ArchiveInfo info;
    info.path = path;
    // The size on disk now, taken from the file system rather than from the directory.
    info.fileSize = QFileInfo(path).size();
    // Counts every directory entry, while the sums below cover only the named entries passed in.
    info.entries = big.FileCount();
    // Starting at the extremes lets the first entry set both values; with no entries they stay
    // inverted.
    info.earliest = std::numeric_limits<std::int32_t>::max();
    info.latest = std::numeric_limits<std::int32_t>::min();
    for (const NamedEntry& e : entries) {
        // A negative stored size counts as zero.
        info.unpacked += std::max(0, big.data_uncompressed_size(e.id));
        info.packed += std::max(0, big.data_compressed_size(e.id));
        info.compressed += big.data_compressed_flag(e.id) ? 1 : 0;
        info.earliest = std::min(info.earliest, big.timestamp_seconds(e.id));
        info.latest = std::max(info.latest, big.timestamp_seconds(e.id));
        // The entry is listed when its stored hash differs from the key computed from its name.
        if (big.name_hash(e.id) != NameKey(e.name))
            info.mismatched.push_back(e);
    }
    info.shared = FindSharedData(big, entries);
    info.any = !entries.empty();
    return info;
}

void ForEachArchiveInfoLine(const ArchiveInfo& info, const std::function<void(const QString&)>& line)
{
    const QLocale locale;
    // Numbers use the default locale's grouping, and names have control characters escaped so that
    // each stays on its one line.
    line(QStringLiteral("path:             %1").arg(EscapeControls(info.path)));
    line(QStringLiteral("size:             %1 bytes").arg(locale.toString(info.fileSize)));
    line(QStringLiteral("entries:          %1").arg(locale.toString(info.entries)));
    line(QStringLiteral("unpacked:         %1 bytes").arg(locale.toString(info.unpacked)));
    line(QStringLiteral("packed:           %1 bytes").arg(locale.toString(info.packed)));
    line(QStringLiteral("compressed:       %1 entries").arg(locale.toString(info.compressed)));
    // Left out when no entry was named, because earliest and latest then still hold their start
    // values.
    if (info.any)
        line(QStringLiteral("dates:            %1 to %2").arg(ModifiedText(info.earliest), ModifiedText(info.latest)));
    line(QStringLiteral("hash mismatches:  %1").arg(info.mismatched.size()));
    for (const NamedEntry& e : info.mismatched)
        line(QStringLiteral("  entry %1 \"%2\"").arg(e.id).arg(EscapeControls(e.name)));
    line(QStringLiteral("shared data:      %1").arg(info.shared.size()));
    for (const SharedData& s : info.shared)
        line(QStringLiteral("  entries %1 and %2 share data at offset %3").arg(s.first).arg(s.second).arg(s.offset));
}

QStringList ArchiveInfoLines(const ArchiveInfo& info)
{
    QStringList lines;
    ForEachArchiveInfoLine(info, [&](const QString& text) { lines << text; });
    return lines;
}

QString ArchiveInfoText(cBig& big, const QString& path)
{
    std::vector<NamedEntry> entries;
    // Clamped at zero because a negative count cannot become a size; the loop below then runs no
    // times.
    entries.reserve(static_cast<std::size_t>(std::max(big.FileCount(), 0)));
    for (std::int32_t id = 0; id < big.FileCount(); ++id) {
        try {
            entries.push_back({id, ToQString(big.GetFileName(id))});
        } catch (const BigRuntimeError&) {
            // Left out of the sums, as the tool leaves out what it reports.
        }
    }
    // The lines are joined with a newline between each pair and none after the last.
    return ArchiveInfoLines(GatherArchiveInfo(big, path, entries)).join(u'\n');
}

} // namespace pelkora
