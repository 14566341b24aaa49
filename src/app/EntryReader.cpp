#include "app/EntryReader.h"

#include "lzss/UnLZSS.h"

#include <algorithm>
#include <cstring>

namespace pelkora {
namespace {

// Stored bytes read at a time: an LZSS piece of this size decodes to at
// most about nine times as much.
constexpr std::int64_t kPiece = 64 << 10;

} // namespace

EntryReader::EntryReader(std::shared_ptr<const BigDirectory> directory, const EntrySource& source)
    : mDirectory(std::move(directory))
    , mSource(source)
{
    restart();
}

EntryReader::~EntryReader() = default;

void EntryReader::restart()
{
    if (mSource.compressed) {
        mDecoder = std::make_unique<LzssDecoder>(
            [this](const char* data, std::size_t size) {
                mPending.append(data, size);
                return true;
            },
            std::size_t(64) << 10);
    }
    mPending.clear();
    mPendingAt = 0;
    mStoredAt = 0;
    mPosition = 0;
    mEnded = false;
}

void EntryReader::fill()
{
    if (mEnded)
        return;
    // What was handed out goes before more is decoded behind it.
    mPending.erase(0, mPendingAt);
    mPendingAt = 0;
    const std::int64_t piece = std::min<std::int64_t>(kPiece, mSource.data.size - mStoredAt);
    if (piece <= 0) {
        if (mDecoder)
            mDecoder->finish();
        mEnded = true;
        return;
    }
    mPiece.resize(static_cast<std::size_t>(piece));
    mDirectory->ReadData(mSource.data.start + mStoredAt, mPiece.data(), piece, mSource.id);
    mStoredAt += piece;
    if (!mDecoder) {
        mPending += mPiece;
    } else if (!mDecoder->feed(mPiece.data(), mPiece.size())) {
        // The stream's end token: the rest of the stored bytes give nothing,
        // and what the decoder holds back comes out now.
        mDecoder->finish();
        mEnded = true;
    }
}

std::string EntryReader::read(std::size_t size)
{
    while (mPending.size() - mPendingAt < size && !mEnded)
        fill();
    const std::size_t taken = std::min(size, mPending.size() - mPendingAt);
    std::string out = mPending.substr(mPendingAt, taken);
    mPendingAt += taken;
    mPosition += static_cast<std::int64_t>(taken);
    return out;
}

std::size_t EntryReader::readInto(char* out, std::size_t size)
{
    // Piece by piece, so that no more than one piece's decoded bytes wait
    // here however much is asked for.
    std::size_t done = 0;
    for (;;) {
        const std::size_t taken = std::min(size - done, mPending.size() - mPendingAt);
        if (out && taken > 0)
            std::memcpy(out + done, mPending.data() + mPendingAt, taken);
        mPendingAt += taken;
        done += taken;
        if (done == size || mEnded)
            break;
        fill();
    }
    mPosition += static_cast<std::int64_t>(done);
    return done;
}

std::int64_t EntryReader::seek(std::int64_t position)
{
    position = std::max<std::int64_t>(position, 0);
    if (!mDecoder) {
        // The content is the stored data itself.
        restart();
        mStoredAt = std::min(position, mSource.data.size);
        mPosition = mStoredAt;
        return mPosition;
    }
    if (position < mPosition)
        restart();
    while (mPosition < position) {
        const auto step = static_cast<std::size_t>(std::min<std::int64_t>(position - mPosition, std::int64_t(1) << 20));
        if (readInto(nullptr, step) < step)
            break;
    }
    return mPosition;
}

} // namespace pelkora
