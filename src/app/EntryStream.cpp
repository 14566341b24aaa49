/*
 * Describes where an entry's bytes lie and streams its decoded content to a sink in bounded
 * pieces. streamFrom reads the stored data up to 1 MB at a time and passes each piece either
 * straight to handOn or through an LZSS decoder that calls handOn with its output. handOn counts
 * the bytes produced, refuses any that would pass the stored unpacked size when stopPastSize is
 * set, and notes when the sink asks to stop. The result tells a complete stream from a stopped,
 * too long or unreadable one, along with how many bytes were handed on.
 */
#include "app/EntryStream.h"

#include "lzss/UnLZSS.h"

#include <algorithm>
#include <memory>

namespace pelkora {
namespace {

constexpr std::int64_t kPiece = 1 << 20;         // bytes of stored data read at a time
constexpr std::int64_t kOutputPiece = 512 << 10; // decoded bytes handed on at a time, at most

} // namespace

EntrySource EntrySourceOf(cBig& big, std::int32_t ID)
{
    EntrySource source;
    source.id = ID;
    source.data = big.GetFileData(ID);
    // Reached only when GetFileData did not throw, so an error it only recorded is still thrown
    // here.
    if (big.Error().Number() != 0)
        throw BigRuntimeError(big.Error().Number(), "GetFileBlob", big.Error().Description());
    source.compressed = big.data_compressed_flag(ID);
    // A negative stored unpacked size counts as zero.
    source.unpacked = std::max(0, big.data_uncompressed_size(ID));
    return source;
}

EntrySource EntrySourceOf(const BigDirectory& directory, std::int32_t ID)
{
    EntrySource source;
    source.id = ID;
    source.data = directory.Stored(ID);
    source.compressed = directory.Entry(ID).compressedFlag != 0;
    source.unpacked = std::max(0, directory.Entry(ID).uncompressedSize);
    return source;
}

namespace {

// Reader: anything with cBig's ReadData.
template <typename Reader>
StreamResult streamFrom(const Reader& reader, const EntrySource& source, const ByteSink& sink, bool stopPastSize)
{
    StreamResult result;
    bool tooLong = false;
    bool stopped = false;
    const auto handOn = [&](const char* data, std::size_t size) {
        // Example: unpacked 100, produced 90, next piece 20: 110 > 100, so TooLong, nothing of
        // that piece goes on and produced stays 90.
        if (stopPastSize && result.produced + static_cast<std::int64_t>(size) > source.unpacked) {
            tooLong = true;
            return false;
        }
        result.produced += static_cast<std::int64_t>(size);
        if (!sink(data, size)) {
            stopped = true;
            return false;
        }
        return true;
    };

    // One byte more than the largest piece, so even an empty entry gets a buffer.
    const auto buffer =
        std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(std::min(kPiece, source.data.size) + 1));
    // A small entry gets a small output, not the full piece size: `test`
    // streams every entry, most of them a few KB.
    std::optional<LzssDecoder> decoder;
    if (source.compressed)
        decoder.emplace(handOn, static_cast<std::size_t>(std::clamp<std::int64_t>(source.unpacked, 0, kOutputPiece)));
    try {
        bool more = true;
        // Stops at the first piece after which handOn or the decoder answers false.
        for (std::int64_t at = 0; more && at < source.data.size; at += kPiece) {
            const std::int64_t piece = std::min(kPiece, source.data.size - at);
            reader.ReadData(source.data.start + at, buffer.get(), piece, source.id);
            more = decoder ? decoder->feed(buffer.get(), static_cast<std::size_t>(piece))
                           : handOn(buffer.get(), static_cast<std::size_t>(piece));
        }
        // Flushes what the decoder holds back, but not once handOn has refused more.
        if (decoder && !tooLong && !stopped)
            decoder->finish();
    } catch (const BigRuntimeError& failure) {
        // produced still counts the bytes handed on before the failure.
        result.end = StreamEnd::ReadFailed;
        result.readError = failure;
        return result;
    }
    result.end = tooLong ? StreamEnd::TooLong : stopped ? StreamEnd::Stopped : StreamEnd::Complete;
    return result;
}

} // namespace

StreamResult StreamEntry(const BigDirectory& directory, const EntrySource& source, const ByteSink& sink,
    bool stopPastSize)
{
    return streamFrom(directory, source, sink, stopPastSize);
}

StreamResult StreamEntry(const cBig& big, const EntrySource& source, const ByteSink& sink, bool stopPastSize)
{
    return streamFrom(big, source, sink, stopPastSize);
}

} // namespace pelkora
