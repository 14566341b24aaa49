#pragma once
// Widths for the list's Modified, Size, Packed and Ratio columns worked out
// from the numbers of a listing rather than by measuring its cells: the
// widest text a column can hold follows from the extremes of its values (and,
// for Modified, from the date and time format), so a million entries cost one
// pass over their numbers and a few dozen measured texts.

#include <QFontMetrics>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <unordered_set>

namespace pelkora {

class BigDirectory;

// The extremes of a listing's numbers.
struct ListedSpan {
    bool any = false;
    std::int32_t minUnpacked = 0;
    std::int32_t maxUnpacked = 0;
    std::int32_t minPacked = 0;
    std::int32_t maxPacked = 0;
    double minRatio = 0.0; // RatioValue of entries with an unpacked size of 1 or more
    double maxRatio = 0.0;
    bool anyRatio = false;
    bool anyEmpty = false; // an entry whose Ratio cell is the fixed "00%"
    std::int32_t minSeconds = 0;
    std::int32_t maxSeconds = 0;
    bool anyTimeOfDay = false; // a moment past midnight (shown with its time)
    // The days the moments fall on, while there are few of them.
    static constexpr std::size_t kDaysKept = 1024;
    std::unordered_set<std::int64_t> days;
    bool manyDays = false;
    std::int64_t lastDay = 0;

    void add(std::int32_t seconds, std::int32_t unpacked, std::int32_t packed);
};

// The span of entries 0..count - 1 of a directory (the rows a listing made).
ListedSpan SpanOfEntries(const BigDirectory& directory, std::int32_t count);

// Of each column, texts among which the widest cell of the listing is found
// (digits aside: see WidestAdvance).
struct ColumnSamples {
    QStringList modified;
    QStringList size;
    QStringList packed;
    QStringList ratio;
};
ColumnSamples SamplesOf(const ListedSpan& span, const QLocale& locale = QLocale());

// The advance of the widest of `texts` with every ASCII digit drawn as the
// font's widest digit, which no text of the same picture exceeds.
int WidestAdvance(const QFontMetrics& metrics, const QStringList& texts);

} // namespace pelkora
