/*
 * Checks the conversion between UTC seconds and the seconds kept in archive entries, and setting a
 * file's modified time from them. Entry seconds are UTC plus the zone's standard offset, with
 * daylight saving time ignored. SetFileModifiedInZone takes that offset as an argument, and
 * SetFileModified reads it from the zone ZoneScope selects. Both set the modified time to the
 * given seconds minus the offset and leave the access time alone. Each zone test runs for five
 * zones east and west of UTC.
 */
#include "ZoneScope.h"
#include "support/FileTime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace pelkora;

namespace {

using testsupport::ZoneScope;

struct Times {
    struct timespec access;
    struct timespec modified;
};

// This helper returns a value, so only EXPECT can be used; gtest's ASSERT macros need a void
// function.
Times timesOf(const QString& path)
{
    struct stat st { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    return {st.st_atim, st.st_mtim};
}

void setTimes(const QString& path, time_t access, time_t modified)
{
    // Both times are whole seconds, and flag 0 follows a symbolic link.
    struct timespec t[2] = {{access, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), t, 0), 0);
}

QString makeFile(const QTemporaryDir& dir, const char* name)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    // The file always holds "content", which a later test reads back.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("content");
    return path;
}

qint64 asUtc(QDate date, QTime time)
{
    // Reads the date and time as UTC, so the result never depends on the zone under test.
    return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

constexpr time_t kOldAccess = 1000000000;   // 9 Sep 2001
constexpr time_t kOldModified = 1100000000; // 9 Nov 2004

struct ZoneCase {
    const char* zone;
    int standardOffsetSeconds; // east of UTC
};

} // namespace

class FileTimeInZone : public ::testing::TestWithParam<ZoneCase> { };

// Winter and summer dates alike use only the zone's base offset.
TEST_P(FileTimeInZone, ExplicitZoneShiftsByTheBaseOffsetOnly)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "f.txt");
    // January and July are winter and summer in the northern zones and the reverse in Sydney. Both
    // must shift by the same base offset.
    for (const QDate date : {QDate(2004, 1, 1), QDate(2004, 7, 1)}) {
        setTimes(path, kOldAccess, kOldModified);
        const QTime time(12, 34, 56);
        // In Berlin, 12:34:56 as given becomes 11:34:56 UTC in July as well, because only the
        // 3600-second standard offset is taken off.
        ASSERT_TRUE(SetFileModifiedInZone(path.toStdString(), asUtc(date, time), GetParam().standardOffsetSeconds));
        const Times after = timesOf(path);
        EXPECT_EQ(after.modified.tv_sec, asUtc(date, time) - GetParam().standardOffsetSeconds)
            << date.toString().toStdString();
        // Nanoseconds are cleared.
        EXPECT_EQ(after.modified.tv_nsec, 0);
        // The access time set just before stays as it was.
        EXPECT_EQ(after.access.tv_sec, kOldAccess);
    }
}

TEST_P(FileTimeInZone, SystemZoneFollowsTz)
{
    const ZoneScope tz(GetParam().zone);
    // The base offset comes from the zone ZoneScope selects.
    EXPECT_EQ(StandardOffsetSeconds(), GetParam().standardOffsetSeconds);
    QTemporaryDir dir;
    const QString path = makeFile(dir, "g.txt");
    for (const QDate date : {QDate(2004, 1, 1), QDate(2004, 7, 1)}) {
        setTimes(path, kOldAccess, kOldModified);
        ASSERT_TRUE(SetFileModified(path.toStdString(), asUtc(date, QTime(12, 0))));
        const Times after = timesOf(path);
        EXPECT_EQ(after.modified.tv_sec, asUtc(date, QTime(12, 0)) - GetParam().standardOffsetSeconds);
        EXPECT_EQ(after.access.tv_sec, kOldAccess);
    }
}

// A packed file's entry seconds are what extraction turns back into its
// time, in winter and summer and on a day the clocks change.
TEST_P(FileTimeInZone, EntrySecondsAreTheInverseOfExtraction)
{
    const ZoneScope tz(GetParam().zone);
    // The instants cover the epoch, 1980, the night of the 2021 spring clock change in Europe, a
    // summer noon and the last second of 2037.
    for (const qint64 utc : {qint64(0), asUtc(QDate(1980, 1, 1), QTime(0, 0)), asUtc(QDate(2021, 3, 28), QTime(1, 30)),
             asUtc(QDate(2004, 7, 1), QTime(12, 0)), asUtc(QDate(2037, 12, 31), QTime(23, 59, 59))}) {
        const std::int64_t entry = EntrySecondsFromFileTime(utc);
        // In Berlin, UTC 0 gives entry 3600, and FileTimeFromEntrySeconds takes the 3600 off
        // again.
        EXPECT_EQ(entry, utc + GetParam().standardOffsetSeconds) << utc;
        EXPECT_EQ(FileTimeFromEntrySeconds(entry), utc) << utc;
    }
}

// The base offset is the zone's standard time also while daylight saving
// time is in force now (Sydney's summer is the northern winter), and it is
// what Qt's zone data says.
TEST_P(FileTimeInZone, BaseOffsetIsTheZonesStandardTime)
{
    const ZoneScope tz(GetParam().zone);
    const QTimeZone zone(QByteArray(GetParam().zone));
    ASSERT_TRUE(zone.isValid());
    // The comparison uses the current moment, so Sydney is checked even while its daylight time
    // may be in force.
    EXPECT_EQ(StandardOffsetSeconds(), zone.standardTimeOffset(QDateTime::currentDateTimeUtc()));
}

INSTANTIATE_TEST_SUITE_P(Zones, FileTimeInZone,
    ::testing::Values(ZoneCase{"UTC", 0}, ZoneCase{"Europe/Berlin", 3600}, ZoneCase{"Asia/Tokyo", 9 * 3600},
        ZoneCase{"America/New_York", -5 * 3600}, ZoneCase{"Australia/Sydney", 10 * 3600}),
    [](const ::testing::TestParamInfo<ZoneCase>& p) {
        // gtest names allow no '/', so "Europe/Berlin" becomes "Europe_Berlin".
        std::string name = p.param.zone;
        for (char& c : name)
            if (c == '/')
                c = '_';
        return name;
    });

TEST(FileTime, BerlinNoonOnNewYearIsElevenUtc)
{
    const ZoneScope tz("Europe/Berlin");
    QTemporaryDir dir;
    const QString path = makeFile(dir, "b.txt");
    ASSERT_TRUE(SetFileModified(path.toStdString(), asUtc(QDate(2004, 1, 1), QTime(12, 0))));
    // Noon minus Berlin's 3600 seconds is 11:00 UTC.
    EXPECT_EQ(timesOf(path).modified.tv_sec, asUtc(QDate(2004, 1, 1), QTime(11, 0)));
}

TEST(FileTime, ReadOnlyFileKeepsItsTimes)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "ro.txt");
    setTimes(path, kOldAccess, kOldModified);
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // On a file without write permission, both setters report false and change neither time.
    EXPECT_FALSE(SetFileModifiedInZone(path.toStdString(), asUtc(QDate(2004, 1, 1), QTime(12, 0)), 0));
    EXPECT_FALSE(SetFileModified(path.toStdString(), asUtc(QDate(2004, 1, 1), QTime(12, 0))));
    const Times after = timesOf(path);
    EXPECT_EQ(after.modified.tv_sec, kOldModified);
    EXPECT_EQ(after.access.tv_sec, kOldAccess);
    // Write permission is given back to the owner before the temporary folder is cleaned up.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST(FileTime, MissingFileReturnsFalse)
{
    QTemporaryDir dir;
    EXPECT_FALSE(SetFileModified(dir.filePath("absent.txt").toStdString(), asUtc(QDate(2004, 1, 1), QTime(12, 0))));
    // A failed set does not create the file.
    EXPECT_FALSE(QFile::exists(dir.filePath("absent.txt")));
}

TEST(FileTime, ContentIsLeftAsItWas)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "c.txt");
    // Sets the time with Tokyo's nine-hour offset through the explicit-zone setter.
    ASSERT_TRUE(SetFileModifiedInZone(path.toStdString(), asUtc(QDate(1999, 12, 31), QTime(23, 59, 59)), 9 * 3600));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "content");
}

TEST(FileTime, DatesBeforeTheEpochAreSet)
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "old.txt");
    ASSERT_TRUE(SetFileModifiedInZone(path.toStdString(), asUtc(QDate(1901, 12, 13), QTime(20, 45, 52)), 0));
    // 1901-12-13 20:45:52 UTC is -2^31 seconds, the smallest 32-bit value. A time before the epoch
    // must still be set exactly.
    EXPECT_EQ(timesOf(path).modified.tv_sec, std::numeric_limits<std::int32_t>::min());
}

TEST(FileTime, WallClockTimesTheZoneSkipsAreShiftedByTheBaseOffset)
{
    // The hour Berlin skips in spring still gives its fields minus one hour.
    const ZoneScope tz("Europe/Berlin");
    QTemporaryDir dir;
    const QString path = makeFile(dir, "gap.txt");
    ASSERT_TRUE(SetFileModified(path.toStdString(), asUtc(QDate(2004, 3, 28), QTime(2, 30))));
    // 02:30 does not exist in Berlin on that day, yet it is still shifted by 3600 to 01:30 UTC.
    EXPECT_EQ(timesOf(path).modified.tv_sec, asUtc(QDate(2004, 3, 28), QTime(1, 30)));
}
