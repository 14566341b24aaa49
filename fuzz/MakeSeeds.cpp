// Writes the fuzz targets' seed inputs with the test-support writer and
// encoder: small archives for the reader and extraction targets, streams for
// the decoder, contents for the round trip, trees and updates for the
// writer. Usage: pelkora-fuzz-seeds DIR (creates DIR/reader, DIR/extract,
// DIR/decoder, DIR/roundtrip, DIR/writer).

#include "BigWriter.h"
#include "FuzzTree.h"
#include "LzssEncoder.h"
#include "ToolArguments.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <vector>

using namespace pelkora::testsupport;

namespace {

QByteArray text(int lines)
{
    QByteArray out;
    for (int i = 0; i < lines; ++i)
        out += "line " + QByteArray::number(i) + " of the seed text\n";
    return out;
}

QByteArray binary(int size)
{
    QByteArray out(size, '\0');
    unsigned x = 12345;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(i % 64 < 40 ? (i * 3) & 0xFF : (x >> 16) & 0xFF);
    }
    return out;
}

struct Seed {
    const char* name;
    QByteArray bytes;
};

std::vector<Seed> archives()
{
    const std::int32_t t = 1104580800;
    std::vector<Seed> seeds;
    seeds.push_back({"plain",
        BuildBigArchive({
            {.name = "readme.txt", .data = text(3), .timestamp = t},
            {.name = "data\\maps\\a.map", .data = binary(200), .timestamp = t + 1},
        })});
    seeds.push_back({"plain-planted",
        BuildBigArchive({
            {.name = "data\\x.txt", .data = text(3), .timestamp = t},
            {.name = "keep\\b.bin", .data = binary(200), .compress = true, .timestamp = t + 1},
            {.name = "c.txt", .data = "c", .timestamp = t + 2},
        }) + QByteArray(1, '\x07')});
    seeds.push_back({"compressed",
        BuildBigArchive({
            {.name = "a\\text.txt", .data = text(20), .compress = true, .timestamp = 0},
            {.name = "a\\b\\bin.dat", .data = binary(300), .compress = true, .timestamp = -1},
            {.name = "c", .data = "x", .compress = true, .timestamp = 2147483647},
        })});
    seeds.push_back({"empty", BuildBigArchive({})});
    // A name of thousands of nested folders, past what a path may hold, and
    // one just within it; the last byte asks for the kept writer, the second
    // thread and planted links and files.
    QString deep;
    for (int level = 0; level < 3000; ++level)
        deep += QStringLiteral("a\\");
    seeds.push_back({"deep",
        BuildBigArchive({
            {.name = deep + "f", .data = "deep"},
            {.name = deep.left(600) + "g", .data = text(2), .compress = true},
            {.name = "a\\h", .data = "h"},
        }) + QByteArray(1, '\x07')});
    seeds.push_back({"odd-fields",
        BuildBigArchive(
            {
                {.name = "same", .data = "one", .hash = 42},
                {.name = "Same", .data = "two", .hash = 42, .maskedBits = 0x00670000},
                {.name = "flag", .data = text(2), .compress = true, .flagByte = 0x80, .uncompressedSize = 7},
                {.name = "", .data = "", .timestamp = static_cast<std::int32_t>(0x80000000u)},
                {.name = "caf\u00e9\\na\u00efve.txt", .data = "cp1252", .gapByte = 0x7F},
            },
            {.headerByte7 = 1, .entryReserved = 0xEE, .reverseAreas = true, .gapBetweenAreas = 3})});
    seeds.push_back({"unsafe-names",
        BuildBigArchive({
            {.name = "..\\escape.txt", .data = "up"},
            {.name = "\\rooted.txt", .data = "root"},
            {.name = "dir\\..\\..\\x", .data = "deep"},
            {.name = "dir", .data = "file in the way"},
            {.name = "dir\\inner.txt", .data = "inner"},
            {.name = "a:b\\c.txt", .data = "colon"},
        })});
    seeds.push_back({"bad-record",
        BuildBigArchive({
            {.name = "past-end", .data = "abc", .packedSize = 100000},
            {.name = "negative", .data = "abc", .offset = -5},
            {.name = "long-name", .data = "abc", .nameLength = 5000},
        })});
    seeds.push_back({"count-too-big", BuildBigArchive({{.name = "x", .data = "y"}}, {.fileCount = 1000})});
    return seeds;
}

std::vector<Seed> streams()
{
    std::vector<Seed> seeds = {
        {"literal", QByteArray::fromHex("A08000")},
        {"overlap", QByteArray::fromHex("A08004C000")},
        {"abc", QByteArray::fromHex("B0D8AC6001400000")},
        {"zero-window", QByteArray::fromHex("00100000")},
        {"cut-literal", QByteArray::fromHex("A0FF")},
        {"no-output", QByteArray::fromHex("0000")},
        {"text", LzssEncode(text(30))},
        {"binary", LzssEncode(binary(600))},
        {"no-end", LzssEncode(text(5), {.maxChain = 32, .endToken = false})},
        {"literals", LzssEncode(binary(100), {.maxChain = 0})},
    };
    // A stream that reaches back across the window's wrap.
    BitWriter w;
    for (int i = 0; i < 4200; i += 17) {
        w.put(0, 1);
        w.put(static_cast<unsigned>((i * 37) % 4095 + 1), 12);
        w.put(15, 4);
    }
    seeds.push_back({"wrap", w.finish()});
    return seeds;
}

std::vector<Seed> contents()
{
    return {
        {"text", QByteArray(1, '\0') + text(10)},
        {"text-literals", QByteArray(1, '\1') + text(4)},
        {"binary", QByteArray(1, '\3') + binary(400)},
        {"runs", QByteArray(1, '\6') + QByteArray(300, 'a') + QByteArray(40, 'b')},
    };
}

// The writer target's input, in the order FuzzWriter.cpp reads it.
struct WriterInput {
    QByteArray bytes;

    WriterInput& byte(int v)
    {
        bytes += static_cast<char>(v);
        return *this;
    }
    WriterInput& word(int v) { return byte(v & 0xFF).byte((v >> 8) & 0xFF); }
    // A name part's letters.
    WriterInput& text(const QString& letters)
    {
        byte(static_cast<int>(letters.size()) - 1);
        for (const QChar c : letters)
            byte(NameByte(c));
        return *this;
    }
    // One part of a name, made anew rather than taken again.
    WriterInput& part(const QString& letters) { return byte(0).text(letters); }
    // A name of one to four parts, or of 62 to 69.
    WriterInput& name(const QString& full)
    {
        const QStringList parts = full.split(u'\\');
        byte(parts.size() <= 4 ? 0x40 + static_cast<int>(parts.size()) - 1
                               : 0xF8 + static_cast<int>(parts.size()) - 62);
        for (const QString& p : parts)
            part(p);
        return *this;
    }
    // Content of a kind MakeContent knows (0 empty, 1 a unit repeated, 2
    // noise, 3 words, 4 these bytes, 5 copies, 6 two letters, 7 one byte).
    WriterInput& content(int kind, int size, int seed = 7, const QByteArray& own = {})
    {
        byte(kind).word(size < 2048 ? size : 0xF000 | size / 64).word(seed).word(seed >> 16);
        if (kind == 1)
            byte(static_cast<int>(own.size()) - 1);
        bytes += own;
        return *this;
    }
};

std::vector<Seed> trees()
{
    std::vector<Seed> seeds;
    // Level 6; odd names, shared folders, every kind of content. The update
    // (level 9, a folder of files) replaces one in other letters, adds two and
    // removes an entry and a folder.
    WriterInput mixed;
    mixed.byte(6).byte(7);
    mixed.name("readme.txt").content(3, 300);
    mixed.name("data\\maps\\level1.map").content(5, 5000);
    mixed.name("data\\maps\\level2.map").content(1, 3000, 1, "ab\n");
    mixed.name("data\\empty.bin").content(0, 0);
    mixed.name("data\\[x] *?.txt").content(2, 700);
    mixed.name("Caf\u00e9 \u20ac\\\u00dcber.txt").content(3, 900, 3);
    mixed.name(".hidden\\trailing. ").content(4, 5, 0, QByteArray::fromHex("61626300ff"));
    mixed.byte(9).byte(0).byte(3);
    mixed.byte(1).byte(2).byte(0xFF).content(6, 2000);
    mixed.byte(0).name("data\\maps\\level3.map").content(5, 4200, 9);
    mixed.byte(0).name("new.txt").content(0, 0);
    mixed.byte(2).byte(0).byte(0).byte(0).byte(2 | 0x10 | 0x20).byte(1).byte(0).byte(3);
    seeds.push_back({"mixed", mixed.bytes});

    // Stored; the window's way: two files into one entry's folder, in place.
    WriterInput window;
    window.byte(0).byte(3);
    window.name("sounds\\a.wav").content(2, 1000);
    window.name("sounds\\B.wav").content(7, 1500);
    window.name("x").content(1, 100, 1, "x");
    window.byte(1).byte(1 | 2).byte(1).byte(0).byte(0);
    window.byte(2).byte(1).byte(0).byte(0xAA).content(2, 100);
    window.byte(0).text("added.txt").content(3, 50);
    window.byte(0);
    seeds.push_back({"window", window.bytes});

    // Level 9 on some hundred kilobytes; level 7 for the update.
    WriterInput large;
    large.byte(9).byte(3);
    large.name("big\\ab.bin").content(6, 40000);
    large.name("big\\noise.bin").content(2, 100000);
    large.name("big\\runs.bin").content(7, 60000);
    large.byte(7).byte(0).byte(1).byte(1).byte(0).byte(0).content(5, 50000);
    large.byte(1).byte(0).byte(2).byte(0);
    seeds.push_back({"large", large.bytes});

    // Deeper than the folders an opener holds; a file beside the deepest one.
    QString deep = QStringLiteral("d");
    for (int level = 1; level < 65; ++level)
        deep += QStringLiteral("\\d");
    WriterInput deepInput;
    deepInput.byte(4).byte(3);
    deepInput.name(deep + QStringLiteral("\\f")).content(3, 100);
    deepInput.byte(0).part("g").content(2, 10);
    deepInput.name("d\\y").content(0, 0);
    deepInput.byte(2).byte(2).byte(0).byte(1).byte(2).byte(0).byte(30).byte(0);
    seeds.push_back({"deep", deepInput.bytes});

    // Refused: names in two letter cases; a name that is another's folder;
    // a remove that also is given and one of nothing; a file added below an
    // entry.
    WriterInput cases;
    cases.byte(1).byte(2).name("a.txt").content(3, 10).name("A.TXT").content(3, 10);
    seeds.push_back({"clash", cases.bytes});
    WriterInput folder;
    folder.byte(1).byte(2).name("data").content(3, 10).name("DATA\\x").content(3, 10);
    seeds.push_back({"clash-folder", folder.bytes});
    WriterInput removeGiven;
    removeGiven.byte(1).byte(2).name("a").content(3, 10).name("b\\c").content(3, 10);
    removeGiven.byte(1).byte(0).byte(1).byte(0).name("A").content(2, 5);
    removeGiven.byte(2).byte(0).byte(0).byte(0).byte(3).byte(9);
    seeds.push_back({"remove-given", removeGiven.bytes});
    WriterInput below;
    below.byte(1).byte(2).name("maps").content(3, 10).name("x\\y").content(3, 10);
    below.byte(1).byte(1).byte(2).name("MAPS").byte(1).byte(0).text("level.map").content(2, 5).byte(0);
    seeds.push_back({"add-below-file", below.bytes});
    return seeds;
}

bool writeAll(const QString& folder, const std::vector<Seed>& seeds)
{
    if (!QDir().mkpath(folder))
        return false;
    for (const Seed& s : seeds)
        if (!WriteFile(folder + u'/' + QLatin1String(s.name), s.bytes))
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (const int code = pelkora::testsupport::CheckToolArguments(argc, argv, 1, 1, "pelkora-fuzz-seeds DIR");
        code >= 0)
        return code;
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const bool ok = writeAll(dir + QStringLiteral("/reader"), archives())
        && writeAll(dir + QStringLiteral("/extract"), archives())
        && writeAll(dir + QStringLiteral("/decoder"), streams())
        && writeAll(dir + QStringLiteral("/roundtrip"), contents())
        && writeAll(dir + QStringLiteral("/writer"), trees());
    if (!ok) {
        std::fprintf(stderr, "pelkora-fuzz-seeds: cannot write under %s\n", argv[1]);
        return 1;
    }
    return 0;
}
