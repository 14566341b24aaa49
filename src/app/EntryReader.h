#pragma once
// An entry's content pulled in pieces, as a file object reads it: each read
// decodes only as much of the stored data as it needs, so reading an entry of
// any size holds a few hundred KB. EntryStream.h pushes the same content to
// a sink in one go.

#include "app/EntryStream.h"
#include "archive/BigDirectory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pelkora {

class LzssDecoder;

class EntryReader {
public:
    // Positioned reads of `directory` only: the reader that gave `source`
    // may go on being used, and the directory is kept open while this lives.
    EntryReader(std::shared_ptr<const BigDirectory> directory, const EntrySource& source);
    ~EntryReader();
    EntryReader(const EntryReader&) = delete;
    EntryReader& operator=(const EntryReader&) = delete;

    // The next bytes of the content, `size` of them unless the content ends
    // first (empty at its end). Throws BigRuntimeError when the archive
    // cannot be read, and std::bad_alloc.
    std::string read(std::size_t size);
    // As read, into `out`: answers how many bytes it wrote there, `size`
    // unless the content ends first. A null `out` skips the bytes.
    std::size_t readInto(char* out, std::size_t size);
    // Moves to `position` of the content, or to its end when it ends
    // before; answers the position reached. A stored entry reads on from
    // there; a compressed one decodes up to there, from its start again when
    // going back.
    std::int64_t seek(std::int64_t position);
    // Bytes handed out by read so far.
    std::int64_t position() const { return mPosition; }
    // Whether read has handed out all of the content.
    bool atEnd() const { return mEnded && mPendingAt == mPending.size(); }
    const EntrySource& source() const { return mSource; }

private:
    // Reads and decodes the next piece of the stored data.
    void fill();
    // Back to the start of the content, with a new decoder.
    void restart();

    std::shared_ptr<const BigDirectory> mDirectory;
    EntrySource mSource;
    std::unique_ptr<LzssDecoder> mDecoder; // for a compressed entry
    std::string mPiece;                    // stored bytes of one read
    std::string mPending;                  // decoded, from mPendingAt not yet handed out
    std::size_t mPendingAt = 0;
    std::int64_t mStoredAt = 0; // stored bytes read so far
    std::int64_t mPosition = 0;
    bool mEnded = false; // every stored byte read and decoded
};

} // namespace pelkora
