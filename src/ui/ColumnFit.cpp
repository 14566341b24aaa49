#include "ui/ColumnFit.h"

#include "app/ListRow.h"
#include "app/TimestampText.h"
#include "archive/BigDirectory.h"

#include <QDateTime>

#include <algorithm>
#include <limits>
#include <vector>

namespace pelkora {

void ListedSpan::add(std::int32_t seconds, std::int32_t unpacked, std::int32_t packed)
{
    if (!any) {
        any = true;
        minUnpacked = maxUnpacked = unpacked;
        minPacked = maxPacked = packed;
        minSeconds = maxSeconds = seconds;
    } else {
        minUnpacked = std::min(minUnpacked, unpacked);
        maxUnpacked = std::max(maxUnpacked, unpacked);
        minPacked = std::min(minPacked, packed);
        maxPacked = std::max(maxPacked, packed);
        minSeconds = std::min(minSeconds, seconds);
        maxSeconds = std::max(maxSeconds, seconds);
    }
    constexpr std::int64_t kDay = 86400;
    std::int64_t day = seconds / kDay;
    if (seconds % kDay != 0) {
        anyTimeOfDay = true;
        if (seconds < 0)
            --day; // floor: a moment before 1970 belongs to the day before
    }
    if (!manyDays && (lastDay != day || days.empty())) {
        lastDay = day;
        days.insert(day);
        if (days.size() > kDaysKept) {
            manyDays = true;
            days.clear();
        }
    }
    if (unpacked < 1) {
        anyEmpty = true;
        return;
    }
    const double ratio = RatioValue(unpacked, packed);
    if (!anyRatio) {
        anyRatio = true;
        minRatio = maxRatio = ratio;
    } else {
        minRatio = std::min(minRatio, ratio);
        maxRatio = std::max(maxRatio, ratio);
    }
}

ListedSpan SpanOfEntries(const BigDirectory& directory, std::int32_t count)
{
    ListedSpan span;
    count = std::min(count, directory.FileCount());
    for (std::int32_t id = 0; id < count; ++id) {
        const BigEntry& entry = directory.Entry(id);
        span.add(entry.timestamp, entry.uncompressedSize, entry.compressedSize);
    }
    return span;
}

ColumnSamples SamplesOf(const ListedSpan& span, const QLocale& locale)
{
    ColumnSamples samples;
    if (!span.any)
        return samples;
    // A count's text grows with its digits (and a sign), so the extremes
    // are the longest of their signs.
    samples.size << FormatCount(span.minUnpacked, locale) << FormatCount(span.maxUnpacked, locale);
    samples.packed << FormatCount(span.minPacked, locale) << FormatCount(span.maxPacked, locale);
    if (span.anyRatio)
        samples.ratio << FormatPercent(span.minRatio, locale) << FormatPercent(span.maxRatio, locale);
    if (span.anyEmpty)
        samples.ratio << RatioCell(0, 0, locale);
    // A date and time varies in width by its day's text (names of month and
    // weekday, a day of one digit or two) and the time's hour (one digit or
    // two, the part of day); at midnight the text is the date alone. Each
    // day listed is taken when they are few, else a week of the 22nd to the
    // 28th in every month, which meets every name and both day widths; the
    // times are a morning and an evening hour of two digits.
    samples.modified << TimestampText(span.minSeconds, locale) << TimestampText(span.maxSeconds, locale);
    std::vector<std::int64_t> days(span.days.begin(), span.days.end());
    if (span.manyDays) {
        days.clear();
        const QDate epoch(1970, 1, 1);
        for (int month = 1; month <= 12; ++month)
            for (int day = 22; day <= 28; ++day)
                days.push_back(epoch.daysTo(QDate(2000, month, day)));
    }
    std::vector<std::int64_t> times{0};
    if (span.anyTimeOfDay)
        times = {10 * 3600 + 610, 22 * 3600 + 610};
    for (const std::int64_t day : days)
        for (const std::int64_t time : times)
            // The last day that 32 bits reach ends early.
            samples.modified << TimestampText(static_cast<std::int32_t>(std::clamp<std::int64_t>(day * 86400 + time,
                                                  std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max())),
                locale);
    return samples;
}

int WidestAdvance(const QFontMetrics& metrics, const QStringList& texts)
{
    QChar widestDigit = u'0';
    int digitAdvance = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d) {
        const int advance = metrics.horizontalAdvance(QChar(d));
        if (advance > digitAdvance) {
            digitAdvance = advance;
            widestDigit = QChar(d);
        }
    }
    int widest = 0;
    for (QString text : texts) {
        for (QChar& c : text)
            if (c >= u'0' && c <= u'9')
                c = widestDigit;
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    return widest;
}

} // namespace pelkora
