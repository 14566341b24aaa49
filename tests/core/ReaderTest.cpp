/*
 * Runs the archive reader end to end. Each test builds an archive image in memory, either with
 * BuildBigArchive or by patching bytes of a valid image, and writes it into a per-test temporary
 * directory. It then loads the file through cBig and checks both the returned values and the
 * reader's error record. Failures come in two kinds: numbered codes 1001 to 1005, left in Error()
 * beside an empty, zero, false or -1 result, and BigRuntimeError exceptions whose number and
 * description the record mirrors. A parameterised table of malformed images sorts each one by the
 * stage that must fail: the signature check, Load, the name read or the blob read.
 */
#include "BigWriter.h"
#include "LzssEncoder.h"
#include "OpenDescriptors.h"
#include "app/QtText.h"
#include "archive/BigFormat.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"
#include "support/Crc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace pelkora;
using pelkora::testsupport::BuildBigArchive;
using pelkora::testsupport::TestEntry;
using pelkora::testsupport::WriterOptions;

namespace {

// Writes v little-endian, low byte first: 0x01020304 at 10 puts 0x04 at 10 and 0x01 at 13. The
// array is never grown, so at through at + 3 must already lie inside it.
void putInt32(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
}

// Byte position of a field in the ID-th directory record, where fixed-size records follow the
// header back to back: ID 0 gives kHeaderSize + fieldOffset, and ID 2 adds 2 * kEntrySize.
qsizetype recordField(int ID, int fieldOffset)
{
    return big::kHeaderSize + static_cast<qsizetype>(ID) * big::kEntrySize + fieldOffset;
}

// Three entries: a plain one, a compressed one of 300 'z' bytes at ID 1, and a nested backslash
// path. Their timestamps 0, 1 and -1 are what the timestamp text test prints.
std::vector<TestEntry> sampleEntries()
{
    return {TestEntry{.name = "data\\x.txt", .data = "hello", .timestamp = 0},
        TestEntry{.name = "y.bin", .data = QByteArray(300, 'z'), .compress = true, .timestamp = 1},
        TestEntry{.name = "art\\sub\\tree.tga", .data = "TGA", .timestamp = -1}};
}

// Expects `call` to raise the reader's run-time failure with `source`, and
// the reader's record to hold the same number and description.
void expectRuntimeFailure(cBig& reader, const char* source, const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no failure raised from " << source;
    } catch (const BigRuntimeError& e) {
        EXPECT_EQ(e.source(), source);
        EXPECT_NE(e.number(), 0);
        // Numbers from FileNotFound to IdOutOfBounds belong to the reader's own numbered errors,
        // so a run-time failure must carry a number outside that range.
        EXPECT_FALSE(e.number() >= cError::FileNotFound && e.number() <= cError::IdOutOfBounds) << e.number();
        EXPECT_FALSE(ToQString(e.description()).isEmpty());
        // what() must give the same text as description(), read as UTF-8.
        EXPECT_EQ(QString::fromUtf8(e.what()), ToQString(e.description()));
        // The record mirrors the exception, so a caller that only checks Error() still sees the
        // failure.
        EXPECT_EQ(reader.Error().Number(), e.number());
        EXPECT_EQ(ToQString(reader.Error().Description()), ToQString(e.description()));
    }
}

// Each test gets a fresh temporary directory, and the archives written there go away with the
// fixture.
class Reader : public ::testing::Test {
protected:
    // The default name means two writes without a name land on the same path, so tests that need
    // two archives pass a second name.
    QString write(const QByteArray& bytes, const char* name = "a.big")
    {
        const QString path = mDir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(testsupport::WriteFile(path, bytes));
        return path;
    }

    // Builds the image with the given writer options and stores it under the default name.
    QString write(const std::vector<TestEntry>& entries, const WriterOptions& options = {})
    {
        return write(BuildBigArchive(entries, options));
    }

    // A clear record is number 0 together with an empty description.
    void expectClear(const cBig& reader)
    {
        EXPECT_EQ(reader.Error().Number(), 0);
        EXPECT_EQ(ToQString(reader.Error().Description()), "");
    }

    void expectError(const cBig& reader, int number, const char* text)
    {
        EXPECT_EQ(reader.Error().Number(), number);
        EXPECT_EQ(ToQString(reader.Error().Description()), QString::fromLatin1(text));
    }

    QTemporaryDir mDir;
};

} // namespace

TEST_F(Reader, LoadsAndReadsEntries)
{
    const QString path = write(sampleEntries());
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(path)));
    expectClear(reader);
    EXPECT_TRUE(reader.Loaded());
    EXPECT_EQ(ToQString(reader.Name()), path);
    EXPECT_EQ(reader.FileCount(), 3);
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "data\\x.txt");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "hello");
    EXPECT_EQ(ToQString(reader.GetFileName(2)), "art\\sub\\tree.tga");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(2)), "TGA");
    EXPECT_FALSE(reader.data_compressed_flag(0));
    EXPECT_TRUE(reader.data_compressed_flag(1));
    // GetFileBlob returns the stored bytes, not decoded ones. For the compressed entry the
    // compressed size is the encoder's output length, while the uncompressed size stays 300.
    EXPECT_EQ(reader.data_compressed_size(1), testsupport::LzssEncode(QByteArray(300, 'z')).size());
    EXPECT_EQ(reader.data_uncompressed_size(1), 300);
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(1)), testsupport::LzssEncode(QByteArray(300, 'z')));
    // Lookups take a 64-bit key. A key built from a differently cased name still finds the entry,
    // so NameKey ignores letter case.
    EXPECT_EQ(reader.FindFile(NameKey("Y.BIN")), 1);
    EXPECT_EQ(reader.FindFile(NameKey("ART\\Sub\\Tree.tga")), 2);
    expectClear(reader);
}

TEST_F(Reader, ALongDirectoryIsReadWholeAcrossItsReadPieces)
{
    // The directory is read in pieces of many records; every record on
    // either side of a piece's end must land at its own ID.
    constexpr int count = 2 * 32768 + 5;
    // count is 65541, so the directory spans three pieces of 32768 records, with the last piece
    // holding 5.
    std::vector<TestEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.push_back(TestEntry{.name = QStringLiteral("d\\%1.bin").arg(i),
            .data = QByteArray(i % 7, static_cast<char>('a' + i % 26)),
            .timestamp = i});
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(entries))));
    ASSERT_EQ(reader.FileCount(), count);
    // The first and last IDs, plus the IDs on each side of the piece ends at 32768 and 65536.
    for (const int id : {0, 1, 32767, 32768, 32769, 65535, 65536, count - 1}) {
        SCOPED_TRACE(id);
        const QString name = QStringLiteral("d\\%1.bin").arg(id);
        EXPECT_EQ(ToQString(reader.GetFileName(id)), name);
        EXPECT_EQ(ToQByteArray(reader.GetFileBlob(id)), entries[static_cast<std::size_t>(id)].data);
        EXPECT_EQ(reader.timestamp_seconds(id), id);
        EXPECT_EQ(reader.FindFile(NameKey(name)), id);
    }
}

// ---- The reader's own numbered errors ----

TEST_F(Reader, MissingPathOrDirectoryIsFileNotFound)
{
    // A missing file, a directory and an empty path all give 1001, and the reader stays unloaded.
    for (const QString& path : {mDir.filePath("absent.big"), mDir.path(), QString()}) {
        cBig reader;
        EXPECT_FALSE(reader.Load(ToUtf8(path))) << path.toStdString();
        expectError(reader, 1001, "File not found.");
        EXPECT_FALSE(reader.Loaded());
        EXPECT_EQ(reader.Name(), "");
    }
}

TEST_F(Reader, WrongSignatureIsNotABigFileAndLeavesTheReaderEmpty)
{
    // The signature differs from "RBF1.23" only in its last byte.
    const QString path = write(sampleEntries(), WriterOptions{.signature = QByteArray("RBF1.24")});
    cBig reader;
    EXPECT_FALSE(reader.Load(ToUtf8(path)));
    expectError(reader, 1002, "File is not a Big file.");
    EXPECT_FALSE(reader.Loaded());
    EXPECT_EQ(reader.Name(), "");
    // A rejected file must not stay open.
    EXPECT_EQ(testsupport::OpenDescriptorsOn(path), 0);
    // The same reader may load again.
    const QString good = write(BuildBigArchive(sampleEntries()), "good.big");
    EXPECT_TRUE(reader.Load(ToUtf8(good)));
    EXPECT_EQ(ToQString(reader.Name()), good);
}

TEST_F(Reader, EveryMemberBeforeLoadIsNotLoaded)
{
    // Before any Load, every accessor gives its empty value (-1, "", empty bytes, 0 or false) and
    // sets 1003 each time.
    cBig reader;
    EXPECT_EQ(reader.FindFile(NameKey("x")), -1);
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "");
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), QByteArray());
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_EQ(reader.data_compressed_size(0), 0);
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_EQ(reader.data_uncompressed_size(0), 0);
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_EQ(ToQString(reader.timestamp(0)), "");
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_FALSE(reader.data_compressed_flag(0));
    expectError(reader, 1003, "No Big file has been loaded.");
    EXPECT_FALSE(reader.Loaded());
    EXPECT_EQ(reader.Name(), "");
}

TEST_F(Reader, UnknownHashIsNotFoundInArchive)
{
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(sampleEntries()))));
    EXPECT_EQ(reader.FindFile(NameKey("nothing.here")), -1);
    expectError(reader, 1004, "File not found in archive.");
    // A hash with only one matching half is no match either.
    const std::uint64_t real = NameKey("y.bin");
    EXPECT_EQ(reader.FindFile(real ^ 1u), -1);
    EXPECT_EQ(reader.FindFile(real ^ (std::uint64_t{1} << 40)), -1);
    expectError(reader, 1004, "File not found in archive.");
    // A successful lookup wipes the 1004 left by the failed ones.
    EXPECT_EQ(reader.FindFile(real), 1);
    expectClear(reader);
}

TEST_F(Reader, IdsOutsideTheDirectoryAreOutOfBoundsForEveryMember)
{
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(sampleEntries()))));
    // Both ends of the int32 range and the first IDs past the end (3 is FileCount) all give 1005
    // for every accessor, negative IDs included.
    for (std::int32_t id : {-1, -2147483647 - 1, 3, 4, 2147483647}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(ToQString(reader.GetFileName(id)), "");
        expectError(reader, 1005, "ID out of bounds.");
        EXPECT_EQ(ToQByteArray(reader.GetFileBlob(id)), QByteArray());
        expectError(reader, 1005, "ID out of bounds.");
        EXPECT_EQ(reader.data_compressed_size(id), 0);
        expectError(reader, 1005, "ID out of bounds.");
        EXPECT_EQ(reader.data_uncompressed_size(id), 0);
        expectError(reader, 1005, "ID out of bounds.");
        EXPECT_EQ(ToQString(reader.timestamp(id)), "");
        expectError(reader, 1005, "ID out of bounds.");
        EXPECT_FALSE(reader.data_compressed_flag(id));
        expectError(reader, 1005, "ID out of bounds.");
    }
}

TEST_F(Reader, SuccessfulMembersClearTheRecord)
{
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(sampleEntries()))));
    const std::vector<std::function<void()>> members = {
        [&] { EXPECT_EQ(reader.FindFile(NameKey("y.bin")), 1); },
        [&] { EXPECT_EQ(ToQString(reader.GetFileName(0)), "data\\x.txt"); },
        [&] { EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "hello"); },
        [&] { EXPECT_EQ(reader.data_compressed_size(0), 5); },
        [&] { EXPECT_EQ(reader.data_uncompressed_size(0), 5); },
        [&] { EXPECT_FALSE(ToQString(reader.timestamp(0)).isEmpty()); },
        [&] { EXPECT_TRUE(reader.data_compressed_flag(1)); },
    };
    // Each member runs right after a 1005 has been left in the record, which proves that success
    // in that member alone resets the record.
    for (std::size_t i = 0; i < members.size(); ++i) {
        SCOPED_TRACE(i);
        ToQString(reader.GetFileName(99)); // leaves 1005 behind
        ASSERT_EQ(reader.Error().Number(), 1005);
        members[i]();
        expectClear(reader);
    }
}

TEST_F(Reader, SecondLoadIsRefusedWithoutAnError)
{
    const QString first = write(sampleEntries());
    const QString second = write(BuildBigArchive({TestEntry{.name = "other", .data = "o"}}), "b.big");
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(first)));
    // Leaves 1005, which the refused Load below must still clear.
    ToQString(reader.GetFileName(99));
    EXPECT_FALSE(reader.Load(ToUtf8(second)));
    expectClear(reader);
    EXPECT_TRUE(reader.Loaded());
    EXPECT_EQ(ToQString(reader.Name()), first);
    EXPECT_EQ(reader.FileCount(), 3);
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "data\\x.txt");
    // Even a path that does not exist gets no error now.
    EXPECT_FALSE(reader.Load(ToUtf8(mDir.filePath("absent.big"))));
    expectClear(reader);
}

TEST_F(Reader, ArchiveStaysOpenWhileLoadedAndClosesWithTheReader)
{
    const QString path = write(sampleEntries());
    {
        cBig reader;
        ASSERT_TRUE(reader.Load(ToUtf8(path)));
        // The loaded reader holds exactly one descriptor on its file, and its destructor at the
        // end of the scope releases it.
        EXPECT_EQ(testsupport::OpenDescriptorsOn(path), 1);
    }
    EXPECT_EQ(testsupport::OpenDescriptorsOn(path), 0);
}

// ---- Format oddities ----

TEST_F(Reader, EmptyArchiveLoads)
{
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(std::vector<TestEntry>{}))));
    expectClear(reader);
    EXPECT_EQ(reader.FileCount(), 0);
    // With nothing to search, the miss is 1004, not 1003: an empty archive still counts as loaded,
    // and ID 0 is out of bounds.
    EXPECT_EQ(reader.FindFile(NameKey("x")), -1);
    EXPECT_EQ(reader.Error().Number(), 1004);
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "");
    EXPECT_EQ(reader.Error().Number(), 1005);
}

TEST_F(Reader, ZeroNameLengthAndZeroPackedSizeAreEmptyNotErrors)
{
    cBig reader;
    // The first entry has an empty name and empty data, and the second has a name but packed size
    // 0. Both read back empty with a clear record.
    ASSERT_TRUE(reader.Load(ToUtf8(write({TestEntry{.name = "", .data = ""},
        TestEntry{.name = "n", .data = "", .compress = false}}))));
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "");
    expectClear(reader);
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), QByteArray());
    expectClear(reader);
    EXPECT_EQ(ToQString(reader.GetFileName(1)), "n");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(1)), QByteArray());
    expectClear(reader);
    EXPECT_EQ(reader.data_compressed_size(1), 0);
}

TEST_F(Reader, MaskedNameLengthBitsAreNotPartOfTheLength)
{
    // Together these bits make 0x00670000, which is 0x01 | 0x02 | 0x04 | 0x20 | 0x40 in the third
    // byte. The reader strips them before using the name length.
    for (std::uint32_t bits : {0x00010000u, 0x00020000u, 0x00040000u, 0x00200000u, 0x00400000u, 0x00670000u}) {
        SCOPED_TRACE(bits);
        const QByteArray bytes = BuildBigArchive({TestEntry{.name = "abcde", .data = "DATA", .maskedBits = bits},
            TestEntry{.name = "second", .data = "2"}});
        cBig reader;
        ASSERT_TRUE(reader.Load(ToUtf8(write(bytes))));
        EXPECT_EQ(ToQString(reader.GetFileName(0)), "abcde");
        EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "DATA");
        EXPECT_EQ(ToQString(reader.GetFileName(1)), "second");
    }
    // Bits outside the mask count: 5 | 0x00080000 is no 5-byte name.
    const QByteArray counted =
        BuildBigArchive({TestEntry{.name = "abcde", .data = "DATA", .nameLength = 5 | 0x00080000}});
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(counted))));
    expectRuntimeFailure(reader, "GetFileName", [&] { ToQString(reader.GetFileName(0)); });
}

TEST_F(Reader, DataStartsOneByteAfterTheName)
{
    // Field 5 with all masked bits set, data at entry_offset + 6.
    QByteArray bytes = BuildBigArchive({TestEntry{.name = "abcde", .data = "xyz", .maskedBits = 0x00670000}});
    // The first entry's area starts right after its one directory record. The five name bytes sit
    // at area to area + 4, one gap byte follows, and the data starts at area + 6.
    const qsizetype area = big::kHeaderSize + big::kEntrySize;
    EXPECT_EQ(bytes.mid(area + 6, 3), "xyz");
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(bytes))));
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "xyz");
}

TEST_F(Reader, TheByteBetweenNameAndDataIsIgnored)
{
    // Gap values cover zero, one, the top of the signed range and 0xFF.
    for (std::uint8_t gap : {0x00, 0x01, 0x7F, 0xFF}) {
        cBig reader;
        ASSERT_TRUE(reader.Load(ToUtf8(write({TestEntry{.name = "n.txt", .data = "payload", .gapByte = gap}}))));
        EXPECT_EQ(ToQString(reader.GetFileName(0)), "n.txt") << int(gap);
        EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "payload") << int(gap);
    }
}

TEST_F(Reader, ReservedBytesAreIgnored)
{
    // Fills byte 7 (right after the seven-byte signature), the header's reserved field and each
    // record's reserved bytes with junk values.
    const WriterOptions junk{.headerByte7 = 0xEE, .headerReserved = -123456, .entryReserved = 0xA5};
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(sampleEntries(), junk))));
    EXPECT_EQ(reader.FileCount(), 3);
    EXPECT_EQ(ToQString(reader.GetFileName(2)), "art\\sub\\tree.tga");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "hello");
    EXPECT_FALSE(reader.data_compressed_flag(0));
    EXPECT_TRUE(reader.data_compressed_flag(1));
}

TEST_F(Reader, EntryAreasInAnyOrderAndWithGaps)
{
    cBig reader;
    // Areas are written in reverse ID order with 13 bytes between them, so the reader must follow
    // each record's offset rather than read the areas one after another.
    ASSERT_TRUE(reader.Load(ToUtf8(write(sampleEntries(),
        WriterOptions{.reverseAreas = true, .gapBetweenAreas = 13}))));
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "data\\x.txt");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(0)), "hello");
    EXPECT_EQ(ToQString(reader.GetFileName(1)), "y.bin");
    EXPECT_EQ(ToQString(reader.GetFileName(2)), "art\\sub\\tree.tga");
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(2)), "TGA");
}

TEST_F(Reader, AnyNonZeroFlagByteMeansCompressed)
{
    std::vector<TestEntry> entries;
    // The flags are 0x00, 0x01, 0x80 and 0xFF, one for each entry ID 0 to 3; only 0 means
    // uncompressed.
    for (std::uint8_t flag : {0x00, 0x01, 0x80, 0xFF})
        entries.push_back(TestEntry{.name = QStringLiteral("f%1").arg(flag), .data = "d", .flagByte = flag});
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(entries))));
    EXPECT_FALSE(reader.data_compressed_flag(0));
    EXPECT_TRUE(reader.data_compressed_flag(1));
    EXPECT_TRUE(reader.data_compressed_flag(2));
    EXPECT_TRUE(reader.data_compressed_flag(3));
    // The stored bytes come back as they are, whatever the flag.
    EXPECT_EQ(ToQByteArray(reader.GetFileBlob(3)), "d");
}

TEST_F(Reader, EqualHashesFindTheLowestId)
{
    const std::uint64_t shared = 0x0123456789ABCDEFull;
    std::vector<TestEntry> entries;
    for (int i = 0; i < 9; ++i) {
        // Entries 3 and 7 get a forced hash that matches neither name.
        TestEntry e{.name = QStringLiteral("e%1").arg(i), .data = "d"};
        if (i == 3 || i == 7)
            e.hash = shared;
        entries.push_back(e);
    }
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(entries))));
    EXPECT_EQ(reader.FindFile(shared), 3);
    expectClear(reader);
    // FindNextFile returns the next higher ID with the same hash, or -1 once the last one is
    // passed.
    EXPECT_EQ(reader.FindNextFile(shared, 3), 7);
    EXPECT_EQ(reader.FindNextFile(shared, 7), -1);
    // Entries with hashes that do not match their names are still listed.
    EXPECT_EQ(ToQString(reader.GetFileName(7)), "e7");
    // e3's own key finds nothing, because its record stores the forced hash in place of its name's
    // hash.
    EXPECT_EQ(reader.FindFile(NameKey("e3")), -1);
    EXPECT_EQ(reader.FindFile(NameKey("e8")), 8);
}

// Names of odd length that differ only in their last character share a
// hash; far more twins than the reader walks one by one still resolve to the
// right (lowest) ID, by any letter case, and an unreadable name never matches.
TEST_F(Reader, FullNamesResolveThroughManyHashTwins)
{
    std::vector<TestEntry> entries;
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    // The 36 names tw + character take IDs 0 to 35. "TWA" is 36, "broken" is 37 (its offset points
    // past the end), and "other.txt" is 38.
    for (const QChar c : alphabet)
        entries.push_back({.name = QStringLiteral("tw") + c, .data = "d"});
    entries.push_back({.name = "TWA", .data = "later twin of twa"});
    entries.push_back({.name = "broken", .data = "d", .offset = 1 << 30});
    entries.push_back({.name = "other.txt", .data = "d"});
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(entries))));
    for (const QChar c : alphabet)
        ASSERT_EQ(NameKey(QStringLiteral("tw") + c), NameKey("twa")) << "the twins must share a hash";

    struct Case {
        QString query;
        std::int32_t id;
    };
    // "twa" and "TWA" both give 0 and not 36, because a full-name match ignores case and the
    // lowest ID wins. "tw!" shares the twins' hash but matches no name. "broken" cannot be read
    // and gives -1 without raising.
    const std::vector<Case> cases = {
        {"twa", 0},
        {"TWA", 0},
        {"tw9", 35},
        {"Tw5", 31},
        {"twz", 25},
        {"other.txt", 38},
        {"OTHER.TXT", 38},
        {"tw!", -1},
        {"broken", -1},
        {"missing", -1},
        {"tw", -1},
    };
    // Every query runs twice, so the answers are checked again after the reader has handled the
    // whole set once.
    for (const bool afterIndex : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.query.toStdString() + (afterIndex ? " (indexed)" : ""));
            EXPECT_EQ(reader.FindFullName(ToUtf8(c.query)), c.id);
            expectClear(reader);
        }
    }
}

TEST_F(Reader, Windows1252NamesRoundTripAndHashAsStored)
{
    // The euro sign, ½ and the accented letters all exist in Windows-1252, so these names can be
    // stored one byte per character and decoded back.
    const QString name = QStringLiteral("Ünïcödé€.txt");
    const QString nested = QStringLiteral("Grüße\\Straße ½.txt");
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write({TestEntry{.name = name, .data = "x"},
        TestEntry{.name = nested, .data = "y"}}))));
    EXPECT_EQ(ToQString(reader.GetFileName(0)), name);
    EXPECT_EQ(ToQString(reader.GetFileName(1)), nested);
    EXPECT_EQ(reader.FindFile(NameKey(nested)), 1);
    // The stored hash equals NameKey of the decoded name.
    EXPECT_EQ(reader.name_hash(0), NameKey(name));
    EXPECT_EQ(reader.FindFile(NameKey(name.toUpper())), 0);
    // A CRC-64 taken directly over the lower-cased UTF-8 text finds the same entry as NameKey
    // does.
    EXPECT_EQ(reader.FindFile(GetCrc64(ToUtf8(name.toLower()))), 0);
}

TEST_F(Reader, EveryByteValueOfANameDecodes)
{
    QByteArray raw;
    // Bytes 1 to 255, so character b - 1 of the decoded name comes from byte b.
    for (int b = 1; b < 256; ++b)
        raw.append(static_cast<char>(b));
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write({TestEntry{.data = "x", .rawName = raw}}))));
    const QString name = ToQString(reader.GetFileName(0));
    expectClear(reader);
    // Each stored byte decodes to exactly one character.
    EXPECT_EQ(name.size(), raw.size());
    EXPECT_EQ(name[0x41 - 1], u'A');
    EXPECT_EQ(name[0x80 - 1], QChar(0x20AC)); // euro sign
}

TEST_F(Reader, TimestampTextOfTheEpochAndOneSecondAfter)
{
    const QLocale saved;
    // The C locale makes the date text predictable; the saved locale is restored at the end.
    QLocale::setDefault(QLocale::c());
    cBig reader;
    ASSERT_TRUE(reader.Load(ToUtf8(write(sampleEntries()))));
    // Time 0 prints as a date alone, while 1 and -1 add the time of day; -1 falls one second
    // before the epoch.
    EXPECT_EQ(ToQString(reader.timestamp(0)), "1 Jan 1970");
    EXPECT_EQ(ToQString(reader.timestamp(1)), "1 Jan 1970 00:00:01");
    EXPECT_EQ(ToQString(reader.timestamp(2)), "31 Dec 1969 23:59:59");
    EXPECT_EQ(reader.timestamp_seconds(2), -1);
    QLocale::setDefault(saved);
}

// ---- Malformed archives: each ends in a clear error ----

namespace {

// The stage at which a malformed image must fail.
enum class Outcome {
    NotABigFile,     // Load false with 1002
    LoadFails,       // Load raises
    NameFails,       // entry 0's GetFileName raises
    BlobFails,       // entry 0's GetFileBlob raises (its name reads)
    NameAndBlobFail, // both raise
};

// name becomes the test name through the instantiation lambda and PrintTo. build makes the bytes
// only when the test runs.
struct Malformed {
    std::string name;
    std::function<QByteArray()> build;
    Outcome outcome;

    friend void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }
};

QByteArray validArchive()
{
    // Two entries, the second compressed. The malformed cases patch fields of entry 0 in this
    // image.
    return BuildBigArchive({TestEntry{.name = "dir\\first.txt", .data = "first data"},
        TestEntry{.name = "second.txt", .data = "second data", .compress = true}});
}

// value is an int64 so that negative numbers and numbers above INT32_MAX can both be given. The
// cast keeps the low 32 bits, so -1 is stored as four 0xFF bytes.
QByteArray withInt32(QByteArray bytes, qsizetype at, std::int64_t value)
{
    putInt32(bytes, at, static_cast<std::uint32_t>(value));
    return bytes;
}

std::vector<Malformed> malformedArchives()
{
    std::vector<Malformed> cases;
    const QByteArray valid = validArchive();
    const std::int64_t size = valid.size();
    // The first seven bytes are the signature. A prefix shorter than seven bytes fails the
    // signature check, while one of 7 to 15 bytes keeps the signature but not the rest of the
    // header, so Load raises. A zero-filled file of any of these lengths never matches.
    for (int n = 0; n < 16; ++n) {
        // A good signature followed by too little header is cut short.
        cases.push_back({"ShortFile" + std::to_string(n) + "Bytes", [valid, n] { return valid.left(n); },
            n < 7 ? Outcome::NotABigFile : Outcome::LoadFails});
        cases.push_back({"ShortZeros" + std::to_string(n) + "Bytes", [n] { return QByteArray(n, '\0'); },
            Outcome::NotABigFile});
    }
    cases.push_back({"LowerCaseSignature", [valid] { return QByteArray("rbf1.23") + valid.mid(7); },
        Outcome::NotABigFile});
    cases.push_back({"MixedCaseSignature", [valid] { return QByteArray("Rbf1.23") + valid.mid(7); },
        Outcome::NotABigFile});
    for (int i = 0; i < 7; ++i) {
        // 0x20 is the bit that separates upper and lower case in ASCII letters. With 0x01 and 0x80
        // it gives three flips for each of the seven signature bytes, 21 cases in all.
        for (std::uint8_t flip : {0x01, 0x20, 0x80}) {
            cases.push_back({"SignatureByte" + std::to_string(i) + "Xor" + std::to_string(flip),
                [valid, i, flip] {
                    QByteArray b = valid;
                    b[i] = static_cast<char>(b[i] ^ flip);
                    return b;
                },
                Outcome::NotABigFile});
        }
    }
    cases.push_back({"NulInsideSignature", [valid] { return QByteArray("RBF1.2\0", 7) + valid.mid(7); },
        Outcome::NotABigFile});
    const qsizetype count = big::kHeaderFileCountOffset;
    // Negative counts, and counts larger than the two records the file holds, must each make Load
    // raise.
    for (std::int64_t n : {-1LL, -2147483648LL, 1000LL, 0x07FFFFFFLL, 0x7FFFFFFFLL})
        cases.push_back({"FileCount" + (n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n)),
            [valid, n] { return withInt32(valid, count, n); }, Outcome::LoadFails});
    // Cuts the file 31 bytes after the first record, which this case expects to leave the
    // two-record directory incomplete.
    cases.push_back({"DirectoryCutShort", [valid] { return valid.left(big::kHeaderSize + big::kEntrySize + 31); },
        Outcome::LoadFails});

    const qsizetype offset0 = recordField(0, big::kEntryOffsetOffset);
    const qsizetype nameLength0 = recordField(0, big::kEntryNameLengthOffset);
    const qsizetype packed0 = recordField(0, big::kEntryPackedSizeOffset);
    // An offset equal to the file size starts the name read at the very end of the file.
    cases.push_back({"OffsetAtEnd", [=] { return withInt32(valid, offset0, size); }, Outcome::NameAndBlobFail});
    cases.push_back({"OffsetPastEnd", [=] { return withInt32(valid, offset0, size + 1000); },
        Outcome::NameAndBlobFail});
    cases.push_back({"OffsetNegative", [=] { return withInt32(valid, offset0, -5); }, Outcome::NameAndBlobFail});
    cases.push_back({"OffsetMostNegative", [=] { return withInt32(valid, offset0, -2147483648LL); },
        Outcome::NameAndBlobFail});
    cases.push_back({"OffsetMaximal", [=] { return withInt32(valid, offset0, 0x7FFFFFFF); }, Outcome::NameAndBlobFail});
    cases.push_back({"NameLengthPastEnd", [=] { return withInt32(valid, nameLength0, size); },
        Outcome::NameAndBlobFail});
    // 0x7F98FFFF has none of the 0x00670000 bits set, so masking leaves the whole length in place.
    cases.push_back({"NameLengthMaximal", [=] { return withInt32(valid, nameLength0, 0x7F98FFFF); },
        Outcome::NameAndBlobFail});
    cases.push_back({"NameLengthNegative", [=] { return withInt32(valid, nameLength0, -1); },
        Outcome::NameAndBlobFail});
    // Only the data size is wrong, so the name still reads and only the blob raises.
    cases.push_back({"PackedSizePastEnd", [=] { return withInt32(valid, packed0, size); }, Outcome::BlobFails});
    cases.push_back({"PackedSizeOneTooMany",
        [=] {
            // Entry 0's area last in the file: one more data byte runs past its end.
            const QByteArray reversed =
                BuildBigArchive({TestEntry{.name = "dir\\first.txt", .data = "first data"},
                                    TestEntry{.name = "second.txt", .data = "second data", .compress = true}},
                    WriterOptions{.reverseAreas = true});
            // "first data" is 10 bytes, so a packed size of 11 runs one byte past the end of the
            // file.
            return withInt32(reversed, packed0, 11);
        },
        Outcome::BlobFails});
    cases.push_back({"PackedSizeMaximal", [=] { return withInt32(valid, packed0, 0x7FFFFFFF); }, Outcome::BlobFails});
    cases.push_back({"PackedSizeNegative", [=] { return withInt32(valid, packed0, -1); }, Outcome::BlobFails});
    cases.push_back({"PackedSizeMostNegative", [=] { return withInt32(valid, packed0, -2147483648LL); },
        Outcome::BlobFails});
    cases.push_back({"OffsetPlusLengthOverflows",
        [=] { return withInt32(withInt32(valid, offset0, 0x7FFFFFF0), nameLength0, 0x100); },
        Outcome::NameAndBlobFail});
    return cases;
}

} // namespace

class MalformedArchive : public ::testing::TestWithParam<Malformed> {
protected:
    QTemporaryDir mDir;
};

TEST_P(MalformedArchive, EndsInAClearError)
{
    const QString path = mDir.filePath("bad.big");
    ASSERT_TRUE(testsupport::WriteFile(path, GetParam().build()));
    cBig reader;
    switch (GetParam().outcome) {
    case Outcome::NotABigFile:
        EXPECT_FALSE(reader.Load(ToUtf8(path)));
        EXPECT_EQ(reader.Error().Number(), 1002);
        EXPECT_EQ(ToQString(reader.Error().Description()), "File is not a Big file.");
        break;
    case Outcome::LoadFails:
        expectRuntimeFailure(reader, "Load", [&] { reader.Load(ToUtf8(path)); });
        break;
    case Outcome::NameFails:
    case Outcome::BlobFails:
    case Outcome::NameAndBlobFail: {
        ASSERT_TRUE(reader.Load(ToUtf8(path)));
        // NameAndBlobFail sets both flags, BlobFails only the blob one, and NameFails only the
        // name one.
        const bool nameFails = GetParam().outcome != Outcome::BlobFails;
        const bool blobFails = GetParam().outcome != Outcome::NameFails;
        if (nameFails)
            expectRuntimeFailure(reader, "GetFileName", [&] { ToQString(reader.GetFileName(0)); });
        else
            EXPECT_EQ(ToQString(reader.GetFileName(0)), "dir\\first.txt");
        if (blobFails)
            expectRuntimeFailure(reader, "GetFileBlob", [&] { ToQByteArray(reader.GetFileBlob(0)); });
        // The reader stays loaded and the other entry still reads.
        EXPECT_TRUE(reader.Loaded());
        EXPECT_EQ(ToQString(reader.GetFileName(1)), "second.txt");
        EXPECT_EQ(reader.Error().Number(), 0);
        break;
    }
    }
    // Whenever a case leaves the reader unloaded, it must also have no name and no open file.
    if (!reader.Loaded()) {
        EXPECT_EQ(reader.Name(), "");
        EXPECT_EQ(testsupport::OpenDescriptorsOn(path), 0);
    }
}

// Test names come from Malformed::name, so each must be unique and made only of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Table, MalformedArchive, ::testing::ValuesIn(malformedArchives()),
    [](const ::testing::TestParamInfo<Malformed>& p) { return p.param.name; });

TEST_F(Reader, FailedLoadLeavesTheReaderEmptyAndReusable)
{
    // A count of 50 claims far more records than the two the file holds, so Load raises.
    const QString bad = write(withInt32(validArchive(), big::kHeaderFileCountOffset, 50), "bad.big");
    const QString good = write(validArchive(), "good.big");
    cBig reader;
    expectRuntimeFailure(reader, "Load", [&] { reader.Load(ToUtf8(bad)); });
    EXPECT_FALSE(reader.Loaded());
    EXPECT_EQ(reader.Name(), "");
    EXPECT_EQ(testsupport::OpenDescriptorsOn(bad), 0);
    // After a failed Load the reader behaves as if nothing was ever loaded (1003), and it can
    // still load a good file.
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "");
    EXPECT_EQ(reader.Error().Number(), 1003);
    ASSERT_TRUE(reader.Load(ToUtf8(good)));
    EXPECT_EQ(reader.FileCount(), 2);
    EXPECT_EQ(ToQString(reader.GetFileName(0)), "dir\\first.txt");
}

TEST_F(Reader, RuntimeDescriptionsNameTheEntryAndTheProblem)
{
    const qsizetype offset0 = recordField(0, big::kEntryOffsetOffset);
    cBig reader;
    // Offset 1000000 lies beyond the small file, so the blob read for entry 0 must mention both
    // the ID and "past the end".
    ASSERT_TRUE(reader.Load(ToUtf8(write(withInt32(validArchive(), offset0, 1000000)))));
    try {
        ToQByteArray(reader.GetFileBlob(0));
        FAIL() << "no failure";
    } catch (const BigRuntimeError& e) {
        EXPECT_TRUE(ToQString(e.description()).contains(u'0')) << ToQString(e.description()).toStdString();
        EXPECT_TRUE(ToQString(e.description()).contains(QLatin1String("past the end")))
            << ToQString(e.description()).toStdString();
    }
    cBig other;
    try {
        other.Load(ToUtf8(write(withInt32(validArchive(), big::kHeaderFileCountOffset, -3), "neg.big")));
        FAIL() << "no failure";
    } catch (const BigRuntimeError& e) {
        EXPECT_TRUE(ToQString(e.description()).contains(QLatin1String("negative")))
            << ToQString(e.description()).toStdString();
    }
}
