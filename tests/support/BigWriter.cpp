/*
 * Builds a BIG archive image in memory from test entries: a header, one fixed-size directory
 * record per entry, then for each entry an area holding its scrambled name, a gap byte and its
 * stored bytes. Each record is filled in after its area is appended, because the record's default
 * offset is that area's position in the growing buffer. Options and per-entry overrides can write
 * signatures, counts, sizes, offsets, hashes or flags that disagree with the data. WriteFile puts
 * bytes on disk, and WriteBigArchive chains the two.
 */
#include "BigWriter.h"

#include "LzssEncoder.h"
#include "archive/BigFormat.h"
#include "archive/UnscrambleName.h"
#include "support/AnsiText.h"
#include "support/Crc.h"

#include <QFile>

#include <cstring>

namespace pelkora::testsupport {
namespace {

// Writes little-endian over four existing bytes; 0x01020304 becomes 04 03 02 01. The bytes must
// already exist at `at`.
void putInt32(QByteArray& bytes, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
}

} // namespace

QByteArray BuildBigArchive(const std::vector<TestEntry>& entries, const WriterOptions& options)
{
    const auto count = static_cast<qsizetype>(entries.size());
    // The directory is reserved and zeroed up front so that records can be written by ID in any
    // order.
    QByteArray file(big::kHeaderSize + count * big::kEntrySize, '\0');
    const QByteArray signature = options.signature.value_or(QByteArray(big::kSignature, big::kSignatureSize));
    // At most seven signature bytes are copied, because byte 7 is set from headerByte7 next; a
    // shorter signature leaves the remaining bytes zero.
    std::memcpy(file.data(), signature.constData(), static_cast<std::size_t>(std::min<qsizetype>(signature.size(), 7)));
    file[7] = static_cast<char>(options.headerByte7);
    // A fileCount override lets the header's count disagree with the number of records actually
    // written.
    putInt32(file, big::kHeaderFileCountOffset,
        static_cast<std::uint32_t>(options.fileCount.value_or(static_cast<std::int32_t>(count))));
    putInt32(file, 12, static_cast<std::uint32_t>(options.headerReserved));

    // With reverseAreas and three entries, the order is 2, 1, 0: areas are laid out opposite to
    // record order, while each record stays in its ID's slot.
    std::vector<qsizetype> order(entries.size());
    for (qsizetype i = 0; i < count; ++i)
        order[static_cast<std::size_t>(i)] = options.reverseAreas ? count - 1 - i : i;

    for (qsizetype id : order) {
        const TestEntry& e = entries[static_cast<std::size_t>(id)];
        // A name the code page cannot spell is written as the program always
        // converted it (its hash bytes), for tests of such names.
        const QByteArray utf8 = e.name.toUtf8();
        const std::string_view nameText(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        const std::string ansi = ToAnsiForHash(nameText);
        QByteArray name = e.rawName.value_or(QByteArray(ansi.data(), static_cast<qsizetype>(ansi.size())));
        // The hash is taken from the text a reader would decode: rawName converted back from ANSI,
        // or the UTF-8 name otherwise.
        const std::string hashedName = e.rawName
            ? FromAnsi(std::string_view(e.rawName->constData(), static_cast<std::size_t>(e.rawName->size())))
            : std::string(nameText);
        // storedData replaces the stored bytes outright, so the stored bytes can differ from the
        // encoding of data.
        QByteArray stored = e.storedData.value_or(e.compress ? LzssEncode(e.data) : e.data);

        file.append(QByteArray(options.gapBetweenAreas, '\x5A'));
        const qsizetype areaOffset = file.size();
        QByteArray scrambled = name;
        // All name bytes except the last are scrambled.
        ScrambleName(reinterpret_cast<unsigned char*>(scrambled.data()), scrambled.size() - 1);
        file.append(scrambled);
        file.append(static_cast<char>(e.gapByte));
        file.append(stored);

        // The record's slot comes from the entry's ID, not from its position in the loop.
        const qsizetype record = big::kHeaderSize + id * big::kEntrySize;
        const std::uint64_t hash = e.hash.value_or(NameKey(hashedName));
        putInt32(file, record + big::kEntryHashLowOffset, static_cast<std::uint32_t>(hash));
        putInt32(file, record + big::kEntryHashHighOffset, static_cast<std::uint32_t>(hash >> 32));
        // An explicit nameLength is written verbatim; otherwise the real length is ORed with
        // maskedBits, limited to the bits a reader ignores.
        const std::uint32_t nameField = e.nameLength
            ? static_cast<std::uint32_t>(*e.nameLength)
            : (static_cast<std::uint32_t>(name.size()) | (e.maskedBits & big::kNameLengthIgnoredBits));
        putInt32(file, record + big::kEntryNameLengthOffset, nameField);
        // Sizes and offset default to the values actually written; overrides let a record point
        // past the data or misstate its size.
        putInt32(file, record + big::kEntryPackedSizeOffset,
            static_cast<std::uint32_t>(e.packedSize.value_or(static_cast<std::int32_t>(stored.size()))));
        putInt32(file, record + big::kEntryUnpackedSizeOffset,
            static_cast<std::uint32_t>(e.uncompressedSize.value_or(static_cast<std::int32_t>(e.data.size()))));
        putInt32(file, record + big::kEntryOffsetOffset,
            static_cast<std::uint32_t>(e.offset.value_or(static_cast<std::int32_t>(areaOffset))));
        putInt32(file, record + big::kEntryTimestampOffset, static_cast<std::uint32_t>(e.timestamp));
        file[record + big::kEntryFlagOffset] = static_cast<char>(e.flagByte.value_or(e.compress ? 1 : 0));
        for (int i = 29; i < 32; ++i)
            file[record + i] = static_cast<char>(options.entryReserved);
    }
    return file;
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate matters when a file is overwritten with fewer bytes, as the cut-archive sweep does.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Success requires every byte to have been written.
    return f.write(bytes) == bytes.size();
}

bool WriteBigArchive(const QString& path, const std::vector<TestEntry>& entries, const WriterOptions& options)
{
    return WriteFile(path, BuildBigArchive(entries, options));
}

} // namespace pelkora::testsupport
