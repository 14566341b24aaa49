// Reading a mounted archive's files without the kernel: bytes at any offset
// for stored entries, compressed ones kept in the cache and ones larger than
// the cache decoded as they are read; damaged entries fail with EIO and are
// reported once.

#include "BigWriter.h"
#include "LzssEncoder.h"
#include "app/MountedArchive.h"
#include "archive/BigRuntimeError.h"
#include "archive/cBig.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <random>
#include <thread>

using namespace pelkora;
using pelkora::testsupport::TestEntry;

namespace {

QByteArray noise(int size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    // Runs of few letters, so that the LZSS stream has matches to decode.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random() % 7 == 0 ? 'a' + random() % 26 : 'a' + (i / 13) % 3);
    return bytes;
}

class MountedArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mTmp.isValid()); }

    // The archive of `entries`, mounted with a cache of `cacheBytes`.
    MountedArchive& open(const std::vector<TestEntry>& entries, std::uint64_t cacheBytes)
    {
        mArchive.reset();
        const QString path = mTmp.filePath("a.big");
        EXPECT_TRUE(testsupport::WriteBigArchive(path, entries));
        cBig big;
        EXPECT_TRUE(big.Load(path.toStdString()));
        mArchive = std::make_unique<MountedArchive>(big.Directory(), cacheBytes, 5, [this](const std::string& line) {
            const std::lock_guard lock(mLogLock);
            mLog.push_back(line);
        });
        return *mArchive;
    }

    const ArchiveTree::Node& file(std::int32_t id)
    {
        const ArchiveTree::Node* node = mArchive->Tree().Find(ArchiveTree::FileInode(id));
        EXPECT_NE(node, nullptr) << "entry " << id;
        return *node;
    }

    // Reads [offset, offset + size) through a handle as a file system would.
    QByteArray read(std::int32_t id, MountedArchive::OpenFile* handle, std::uint64_t offset, std::size_t size,
        std::int64_t* result = nullptr)
    {
        QByteArray buffer(static_cast<qsizetype>(size), '\0');
        const std::int64_t got = mArchive->Read(file(id), handle, offset, buffer.data(), size);
        if (result)
            *result = got;
        buffer.resize(std::max<std::int64_t>(got, 0));
        return buffer;
    }

    // Reads at random offsets and lengths through one handle, each compared
    // with the content's bytes there (none past the end).
    void expectRandomReads(std::int32_t id, const QByteArray& content, unsigned seed)
    {
        const auto handle = mArchive->Open(file(id));
        std::mt19937 random(seed);
        for (int i = 0; i < 200; ++i) {
            const auto offset = static_cast<std::uint64_t>(random() % (content.size() + 10));
            const std::size_t size = 1 + random() % 70000;
            const QByteArray expected =
                content.mid(static_cast<qsizetype>(std::min<std::uint64_t>(offset, content.size())),
                    static_cast<qsizetype>(size));
            ASSERT_EQ(read(id, handle.get(), offset, size), expected) << "at " << offset << " for " << size;
        }
    }

    QTemporaryDir mTmp;
    std::unique_ptr<MountedArchive> mArchive;
    std::mutex mLogLock;
    std::vector<std::string> mLog;
};

TEST_F(MountedArchiveTest, ReadsAtAnyOffsetStoredCachedAndStreamed)
{
    const QByteArray stored = noise(300000, 1);
    const QByteArray small = noise(200000, 2);
    const QByteArray large = noise(1500000, 3);
    MountedArchive& archive =
        open({{.name = "s.bin", .data = stored}, {.name = "c.bin", .data = small, .compress = true},
                 {.name = "big\\l.bin", .data = large, .compress = true},
                 {.name = "empty", .data = {}, .compress = true}},
            1 << 20);
    // Only the entry larger than the cache needs a handle's own state.
    EXPECT_EQ(archive.Open(file(0)), nullptr);
    EXPECT_EQ(archive.Open(file(1)), nullptr);
    EXPECT_NE(archive.Open(file(2)), nullptr);

    expectRandomReads(0, stored, 10);
    expectRandomReads(1, small, 11);
    expectRandomReads(2, large, 12);
    EXPECT_EQ(read(3, nullptr, 0, 100), QByteArray());
    // The small compressed entry was decoded once for all its reads; the
    // large one never went into the cache, and the empty one has nothing to
    // decode.
    EXPECT_EQ(archive.Cache().Decodes(), 1u);
    EXPECT_GE(archive.Cache().Held(), static_cast<std::uint64_t>(small.size()));
    EXPECT_LE(archive.Cache().Held(), static_cast<std::uint64_t>(small.size()) + 64);

    // Going forward in order, a handle decodes the large entry once through.
    const auto handle = archive.Open(file(2));
    QByteArray whole;
    for (std::uint64_t at = 0; at < static_cast<std::uint64_t>(large.size()); at += 131072)
        whole += read(2, handle.get(), at, 131072);
    EXPECT_EQ(whole, large);
    EXPECT_TRUE(mLog.empty());
}

// A handle decoding an entry larger than the cache holds a few MiB however
// far it reads: the last bytes first (as `tail` reads), then a jump back and
// forward again, then on to the end in order.
TEST_F(MountedArchiveTest, StreamedHandleHoldsBoundedBytesWhereverItReads)
{
    // 32 MiB of bytes that differ from MiB to MiB, made quickly.
    QByteArray content(32 << 20, '\0');
    std::uint32_t x = 6;
    for (char& c : content) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    // What a handle keeps behind its read, doubled for the string's growth.
    constexpr std::uint64_t kBound = 20 << 20;
    MountedArchive& archive = open({{.name = "huge.bin",
                                       .data = content,
                                       .flagByte = 1,
                                       .storedData = testsupport::LzssEncode(content, {.maxChain = 0})}},
        1 << 20);
    const auto handle = archive.Open(file(0));
    ASSERT_NE(handle, nullptr);
    const auto size = static_cast<std::uint64_t>(content.size());
    for (const std::uint64_t at : {size - 4096, std::uint64_t(3) << 20, size / 2, size - (8 << 20)}) {
        ASSERT_EQ(read(0, handle.get(), at, 4096), content.mid(static_cast<qsizetype>(at), 4096)) << at;
        EXPECT_LE(MountedArchive::Holding(*handle), kBound) << "after reading at " << at;
    }
    QByteArray rest;
    for (std::uint64_t at = size - (8 << 20); at < size; at += 131072)
        rest += read(0, handle.get(), at, 131072);
    EXPECT_EQ(rest, content.right(8 << 20));
    EXPECT_LE(MountedArchive::Holding(*handle), kBound);
    EXPECT_TRUE(mLog.empty());
}

TEST_F(MountedArchiveTest, WithoutCacheEveryCompressedEntryIsStreamed)
{
    const QByteArray content = noise(100000, 4);
    MountedArchive& archive = open({{.name = "c.bin", .data = content, .compress = true}}, 0);
    ASSERT_NE(archive.Open(file(0)), nullptr);
    expectRandomReads(0, content, 13);
    EXPECT_EQ(archive.Cache().Decodes(), 0u);
}

TEST_F(MountedArchiveTest, DamagedEntriesFailWithEioAndAreReportedOnce)
{
    const QByteArray content = noise(5000, 5);
    std::vector<TestEntry> entries = {
        {.name = "short.bin", .data = content, .compress = true, .uncompressedSize = 6000},
        {.name = "long.bin", .data = content, .compress = true, .uncompressedSize = 4000},
        {.name = "stored.bin", .data = content, .uncompressedSize = 4999},
        {.name = "outside.bin", .data = content, .packedSize = 1 << 30},
        {.name = "fine.bin", .data = content, .compress = true},
    };
    for (const std::uint64_t cache : {std::uint64_t(1) << 20, std::uint64_t(0)}) {
        SCOPED_TRACE(cache == 0 ? "streamed" : "cached");
        mLog.clear();
        open(entries, cache);
        // The record tells of the last two at once.
        ASSERT_EQ(mLog.size(), 2u);
        EXPECT_NE(mLog[0].find("\"stored.bin\" (entry 2): damaged"), std::string::npos) << mLog[0];
        EXPECT_NE(mLog[1].find("\"outside.bin\" (entry 3): cannot be read"), std::string::npos) << mLog[1];
        for (std::int32_t id = 0; id < 4; ++id) {
            for (int again = 0; again < 2; ++again) {
                const auto handle = mArchive->Open(file(id));
                std::int64_t result = 0;
                // The whole file, as a reader copying it asks: the length
                // is found wrong at the latest at its end.
                for (std::uint64_t at = 0; at < file(id).size && result >= 0; at += 4096)
                    read(id, handle.get(), at, 4096, &result);
                EXPECT_EQ(result, -EIO) << "entry " << id;
            }
        }
        EXPECT_EQ(read(4, nullptr, 0, 10000), content);
        ASSERT_EQ(mLog.size(), 4u);
        EXPECT_NE(mLog[2].find("\"short.bin\" (entry 0): damaged, its data decodes to 5000 bytes, its record "
                               "states 6000; reading it fails."),
            std::string::npos)
            << mLog[2];
        EXPECT_NE(mLog[3].find("\"long.bin\" (entry 1): damaged"), std::string::npos) << mLog[3];
    }
}

// Archives with bytes changed anywhere (header, records, names, streams) or
// cut short: whatever the reader accepts mounts without a crash, shows only
// names a folder can hold (no separator, ".", ".." or empty name), and every
// file reads to its size or fails with EIO, cached and streamed alike.
TEST_F(MountedArchiveTest, DamagedArchiveBytesNeverCrashNorShowUnsafeNames)
{
    std::vector<TestEntry> entries;
    for (int i = 0; i < 8; ++i) {
        entries.push_back({.name = QStringLiteral("dir%1\\sub\\f%2.bin").arg(i % 3).arg(i),
            .data = noise(3000 + i * 1500, 40 + i),
            .compress = i % 2 == 0});
    }
    const QString goodPath = mTmp.filePath("good.big");
    ASSERT_TRUE(testsupport::WriteBigArchive(goodPath, entries));
    QFile good(goodPath);
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray original = good.readAll();
    std::mt19937 random(99);
    int mounted = 0;
    for (int variant = 0; variant < 400; ++variant) {
        QByteArray bytes = original;
        if (variant % 5 == 4) {
            bytes.truncate(static_cast<qsizetype>(random() % bytes.size()));
        } else {
            // Most changes land in the header and the records, where the
            // reader must doubt every number.
            const qsizetype span = variant % 2 == 0 ? std::min<qsizetype>(bytes.size(), 600) : bytes.size();
            for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
                bytes[static_cast<qsizetype>(random() % span)] = static_cast<char>(random());
        }
        const QString path = mTmp.filePath("damaged.big");
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        cBig big;
        try {
            if (!big.Load(path.toStdString()))
                continue;
        } catch (const BigRuntimeError&) {
            continue;
        }
        ++mounted;
        for (const std::uint64_t cache : {std::uint64_t(1) << 20, std::uint64_t(0)}) {
            SCOPED_TRACE("variant " + std::to_string(variant) + ", cache " + std::to_string(cache));
            MountedArchive archive(big.Directory(), cache, 5, [](const std::string&) {});
            const ArchiveTree& tree = archive.Tree();
            std::vector<std::uint64_t> folders{ArchiveTree::kRootInode};
            while (!folders.empty()) {
                const std::uint64_t folderInode = folders.back();
                const ArchiveTree::Node& folder = *tree.Find(folderInode);
                folders.pop_back();
                for (std::size_t i = 0; i < folder.childCount; ++i) {
                    const std::uint64_t inode = tree.Child(folder, i);
                    const ArchiveTree::Node& node = *tree.Find(inode);
                    const std::string_view name = tree.NameOf(node);
                    ASSERT_TRUE(!name.empty() && name != "." && name != ".." && name.find('/') == name.npos
                        && name.find('\0') == name.npos)
                        << std::string(name);
                    ASSERT_EQ(node.parent, folderInode);
                    ASSERT_EQ(tree.Lookup(folderInode, name), inode);
                    if (node.folder) {
                        folders.push_back(inode);
                        continue;
                    }
                    const auto handle = archive.Open(node);
                    std::string buffer(8192, '\0');
                    for (std::uint64_t at = 0; at <= node.size; at += 8192) {
                        const std::int64_t got = archive.Read(node, handle.get(), at, buffer.data(), buffer.size());
                        if (got == -EIO)
                            break;
                        ASSERT_EQ(got, static_cast<std::int64_t>(std::min<std::uint64_t>(8192, node.size - at)));
                    }
                }
            }
        }
    }
    // Enough of them load for the walk above to mean something.
    EXPECT_GT(mounted, 100);
}

// The entries shown are those extraction writes: of names that want one
// place in any letter case the lowest ID keeps it, while folders whose names
// differ in letter case are two folders, as extraction makes them.
TEST_F(MountedArchiveTest, LeftOutEntriesAreThoseExtractionSkips)
{
    MountedArchive& archive =
        open({{.name = "..\\evil", .data = "x"}, {.name = "a", .data = "x"}, {.name = "A", .data = "y"},
                 {.name = "a\\b", .data = "z"}, {.name = "A\\c", .data = "z"}, {.name = "Data\\x", .data = "1"},
                 {.name = "data\\y", .data = "2"}, {.name = "DATA", .data = "3"}},
            1 << 20);
    EXPECT_EQ(mLog,
        (std::vector<std::string>{"\"..\\evil\" (entry 0): left out, the name has a \"..\" component.",
            "\"A\" (entry 2): left out, entry 1 has the same name.",
            "\"a\\b\" (entry 3): left out, entry 1 has its folder \"a\" as a file.",
            "\"A\\c\" (entry 4): left out, entry 1 has its folder \"a\" as a file.",
            "\"DATA\" (entry 7): left out, entry 5 (\"Data\\x\") has it as a folder."}));
    const ArchiveTree& tree = archive.Tree();
    const std::uint64_t upper = tree.Lookup(ArchiveTree::kRootInode, "Data");
    const std::uint64_t lower = tree.Lookup(ArchiveTree::kRootInode, "data");
    ASSERT_NE(upper, 0u);
    ASSERT_NE(lower, 0u);
    EXPECT_EQ(tree.Lookup(upper, "x"), ArchiveTree::FileInode(5));
    EXPECT_EQ(tree.Lookup(lower, "y"), ArchiveTree::FileInode(6));
    EXPECT_EQ(tree.Find(ArchiveTree::kRootInode)->childCount, 3u); // a, Data, data
}

// Many threads reading the same entries at once get their bytes, and a
// compressed entry is decoded once whoever asks first.
TEST_F(MountedArchiveTest, ConcurrentReadersShareOneDecode)
{
    std::vector<TestEntry> entries;
    std::vector<QByteArray> contents;
    for (int i = 0; i < 6; ++i) {
        contents.push_back(noise(150000 + i * 1000, 20 + i));
        entries.push_back({.name = QStringLiteral("f%1").arg(i), .data = contents.back(), .compress = i % 2 == 0});
    }
    MountedArchive& archive = open(entries, 8 << 20);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 300; ++i) {
                const int id = static_cast<int>(random() % entries.size());
                const std::uint64_t offset = random() % contents[id].size();
                QByteArray buffer(4096, '\0');
                const std::int64_t got = archive.Read(*archive.Tree().Find(ArchiveTree::FileInode(id)), nullptr, offset,
                    buffer.data(), 4096);
                if (got < 0 || buffer.left(got) != contents[id].mid(static_cast<qsizetype>(offset), 4096))
                    ++wrong;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(archive.Cache().Decodes(), 3u);
}

} // namespace
