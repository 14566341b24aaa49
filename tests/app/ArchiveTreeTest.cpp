// The tree a mounted archive shows, and the cache of decoded entries: the
// standard-library parts of the mount, without an archive or the kernel.

#include "app/ArchiveTree.h"
#include "app/DecodeCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace pelkora;

namespace {

std::vector<TreeEntry> entriesNamed(const std::vector<std::string>& names)
{
    std::vector<TreeEntry> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        TreeEntry e;
        e.id = static_cast<std::int32_t>(i);
        e.name = names[i];
        e.size = 10 + i;
        e.modified = 1000 + static_cast<std::int64_t>(i);
        entries.push_back(e);
    }
    return entries;
}

struct Built {
    ArchiveTree tree;
    std::map<std::int32_t, std::string> leftOut; // ID -> reason
};

Built build(const std::vector<TreeEntry>& entries)
{
    Built b;
    b.tree = ArchiveTree::Build(entries, 77, [&](const LeftOutEntry& e) {
        EXPECT_TRUE(b.leftOut.emplace(e.id, e.reason).second) << "entry " << e.id << " reported twice";
    });
    return b;
}

// Every path below the root as "a/b" (folders end in "/"), by walking the
// listings, and the lookups of each answering the same inode.
std::vector<std::string> walk(const ArchiveTree& tree, std::uint64_t inode = ArchiveTree::kRootInode,
    const std::string& prefix = "")
{
    std::vector<std::string> paths;
    const ArchiveTree::Node* folder = tree.Find(inode);
    for (std::size_t i = 0; i < folder->childCount; ++i) {
        const std::uint64_t child = tree.Child(*folder, i);
        const ArchiveTree::Node* node = tree.Find(child);
        const std::string name(tree.NameOf(*node));
        EXPECT_EQ(tree.Lookup(inode, name), child) << name;
        EXPECT_EQ(node->parent, inode);
        if (node->folder) {
            paths.push_back(prefix + name + "/");
            for (const std::string& below : walk(tree, child, prefix + name + "/"))
                paths.push_back(below);
        } else {
            paths.push_back(prefix + name);
        }
    }
    return paths;
}

TEST(ArchiveTree, FoldersAndFilesAsNamedWithStableInodes)
{
    const Built b = build(entriesNamed({"readme.txt", "data\\maps\\one.map", "data\\b.bin", "Data\\x"}));
    EXPECT_TRUE(b.leftOut.empty());
    // Listed by name, bytes compared; folders told apart by letter case.
    EXPECT_EQ(walk(b.tree),
        (std::vector<std::string>{
            "Data/", "Data/x", "data/", "data/b.bin", "data/maps/", "data/maps/one.map", "readme.txt"}));
    const ArchiveTree::Node* file = b.tree.Find(ArchiveTree::FileInode(1));
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->folder);
    EXPECT_EQ(file->id, 1);
    EXPECT_EQ(file->size, 11u);
    EXPECT_EQ(file->modified, 1001);
    // Folders after the files, in the order entries first name them.
    EXPECT_EQ(b.tree.Lookup(ArchiveTree::kRootInode, "data"), 6u);
    EXPECT_EQ(b.tree.Lookup(6, "maps"), 7u);
    EXPECT_EQ(b.tree.Lookup(ArchiveTree::kRootInode, "Data"), 8u);
    const ArchiveTree::Node* root = b.tree.Find(ArchiveTree::kRootInode);
    EXPECT_TRUE(root->folder);
    EXPECT_EQ(root->subfolders, 2u);
    EXPECT_EQ(root->modified, 77);
    EXPECT_EQ(b.tree.Find(6)->subfolders, 1u);
    EXPECT_EQ(b.tree.FileCount(), 4u);
    EXPECT_EQ(b.tree.FolderCount(), 3u);
    // Nothing answers for names or inodes that are not there.
    EXPECT_EQ(b.tree.Lookup(ArchiveTree::kRootInode, "DATA"), 0u);
    EXPECT_EQ(b.tree.Lookup(ArchiveTree::FileInode(0), "x"), 0u);
    EXPECT_EQ(b.tree.Find(0), nullptr);
    EXPECT_EQ(b.tree.Find(9), nullptr);
}

// Of entries whose names clash as written, the lowest ID's use wins, as when
// the entries are extracted one after another in ID order; names that differ
// in letter case are told apart (the rule for those is the caller's).
TEST(ArchiveTree, ClashesLeaveOutTheHigherId)
{
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::vector<std::string> paths;
        std::map<std::int32_t, std::string> leftOut; // ID -> the reason
    };
    const std::string tooLong(256, 'n');
    const std::string longest(255, 'n');
    const Case cases[] = {
        {"the same name", {"dup", "dup"}, {"dup"}, {{1, "entry 0 has the same name"}}},
        {"names in another case", {"Dup", "dup", "D\\x", "d"}, {"D/", "D/x", "Dup", "d", "dup"}, {}},
        {"a file where a folder goes", {"a", "a\\b", "a\\c\\d"}, {"a"},
            {{1, "entry 0 has its folder \"a\" as a file"}, {2, "entry 0 has its folder \"a\" as a file"}}},
        {"a folder where a file goes", {"a\\b", "a"}, {"a/", "a/b"}, {{1, "entry 0 (\"a\\b\") has it as a folder"}}},
        {"a deeper file on the way", {"x\\y", "x\\y\\z"}, {"x/", "x/y"},
            {{1, "entry 0 has its folder \"x\\y\" as a file"}}},
        {"a name past 255 bytes", {tooLong, "d\\" + tooLong + "\\f", longest}, {longest},
            {{0, "a folder or file name is longer than 255 bytes"},
                {1, "a folder or file name is longer than 255 bytes"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Built b = build(entriesNamed(c.names));
        EXPECT_EQ(walk(b.tree), c.paths);
        EXPECT_EQ(b.leftOut, c.leftOut);
    }
}

TEST(ArchiveTree, RefusedNamesAreLeftOutWithTheirReasonAndHoldNoName)
{
    std::vector<TreeEntry> entries = entriesNamed({"..\\x", "ok", "..\\X"});
    entries[0].refusal = "the name has a \"..\" component";
    entries[2].refusal = "the name has a \"..\" component";
    const Built b = build(entries);
    EXPECT_EQ(walk(b.tree), std::vector<std::string>{"ok"});
    EXPECT_EQ(b.leftOut.at(0), "the name has a \"..\" component");
    EXPECT_EQ(b.leftOut.at(2), "the name has a \"..\" component");
    EXPECT_EQ(b.tree.Find(ArchiveTree::FileInode(0)), nullptr);
}

TEST(ArchiveTree, EmptyArchiveIsAnEmptyRoot)
{
    const Built b = build({});
    ASSERT_NE(b.tree.Find(ArchiveTree::kRootInode), nullptr);
    EXPECT_EQ(b.tree.Find(ArchiveTree::kRootInode)->childCount, 0u);
    EXPECT_EQ(b.tree.Find(2), nullptr);
}

DecodeCache::Content content(std::size_t size, char fill)
{
    return std::make_shared<const std::string>(size, fill);
}

TEST(DecodeCache, KeepsWithinItsBoundDroppingTheLeastRecentlyUsed)
{
    DecodeCache cache(300);
    std::vector<std::int32_t> decoded;
    const auto decode = [&](std::int32_t id) {
        decoded.push_back(id);
        return content(100, static_cast<char>('a' + id));
    };
    for (const std::int32_t id : {1, 2, 3, 1, 4, 2, 1})
        EXPECT_EQ(cache.Get(id, decode)->front(), 'a' + id);
    // 4 pushed out 2 (1 was used again after 2); 2 then pushed out 3.
    EXPECT_EQ(decoded, (std::vector<std::int32_t>{1, 2, 3, 4, 2}));
    EXPECT_EQ(cache.Held(), 300u);
    EXPECT_EQ(cache.Decodes(), 5u);

    // Larger than the whole cache: handed out, not kept, nothing dropped.
    EXPECT_EQ(cache.Get(9, [](std::int32_t) { return content(301, 'z'); })->size(), 301u);
    EXPECT_EQ(cache.Held(), 300u);
    cache.Get(1, decode);
    cache.Get(2, decode);
    cache.Get(4, decode);
    EXPECT_EQ(decoded.size(), 5u);
}

// The bound counts the block each content takes: contents of 100 bytes in
// blocks of 1,000 fill a cache of 2,500 with two, not 25. A content as long
// as the whole cache is still kept, alone, though its block is larger.
TEST(DecodeCache, CountsTheBlocksItsContentsTake)
{
    const auto padded = [](std::size_t size, std::size_t block) {
        auto text = std::make_shared<std::string>(size, 'p');
        text->reserve(block);
        return DecodeCache::Content(std::move(text));
    };
    DecodeCache cache(2500);
    const auto decode = [&](std::int32_t) { return padded(100, 1000); };
    for (std::int32_t id = 0; id < 10; ++id)
        cache.Get(id, decode);
    EXPECT_LE(cache.Held(), 2500u);
    EXPECT_GE(cache.Held(), 2000u);
    cache.Get(9, decode);
    cache.Get(8, decode);
    EXPECT_EQ(cache.Decodes(), 10u);
    cache.Get(7, decode);
    EXPECT_EQ(cache.Decodes(), 11u);

    DecodeCache whole(1000);
    const auto decodeWhole = [&](std::int32_t) { return padded(1000, 1064); };
    whole.Get(1, decodeWhole);
    whole.Get(1, decodeWhole);
    EXPECT_EQ(whole.Decodes(), 1u);
    EXPECT_GT(whole.Held(), 1000u);
}

// Running decodes share the bound with the kept contents: a decode that will
// hold 800 bytes makes kept ones make room first, eight threads decoding
// entries that hold 400 bytes each in a cache of 1,000 run at most two at a
// time, and one decode that holds more than the whole cache still runs.
TEST(DecodeCache, RunningDecodesShareTheBound)
{
    DecodeCache cache(1000);
    cache.Get(100, [](std::int32_t) { return content(500, 'k'); });
    std::uint64_t heldWhileRunning = 0;
    cache.Get(101, 800, [&](std::int32_t) {
        heldWhileRunning = cache.Held();
        return content(100, 'n');
    });
    EXPECT_EQ(heldWhileRunning, 0u);

    std::atomic<std::uint64_t> running{0};
    std::atomic<std::uint64_t> most{0};
    const auto decode = [&](std::int32_t) {
        const std::uint64_t now = running += 400;
        std::uint64_t seen = most;
        while (now > seen && !most.compare_exchange_weak(seen, now)) { }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        running -= 400;
        return content(300, 'r');
    };
    std::vector<std::thread> threads;
    for (std::int32_t id = 0; id < 8; ++id)
        threads.emplace_back([&, id] { EXPECT_EQ(cache.Get(id, 400, decode)->size(), 300u); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_LE(most, 800u);
    EXPECT_LE(cache.Held(), 1000u);

    EXPECT_EQ(cache.Get(50, 5000, [](std::int32_t) { return content(900, 'b'); })->size(), 900u);
}

TEST(DecodeCache, OneDecodeForManyThreadsAndFailuresAreNotKept)
{
    DecodeCache cache(1 << 20);
    std::atomic<int> runs{0};
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            const auto got = cache.Get(5, [&](std::int32_t) {
                ++runs;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return content(1000, 'q');
            });
            right += got->size() == 1000 && got->back() == 'q';
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(right, 8);

    // Every caller waiting for a failing decode gets its failure; the next
    // caller decodes again.
    int failures = 0;
    for (int i = 0; i < 2; ++i) {
        try {
            cache.Get(6, [](std::int32_t) -> DecodeCache::Content { throw std::runtime_error("damaged"); });
        } catch (const std::runtime_error&) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(cache.Held(), 1000u);
}

} // namespace
