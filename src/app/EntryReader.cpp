#include "app/EntryReader.h"

#include "lzss/UnLZSS.h"

#include <algorithm>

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
    if (mSource.compressed) {
        mDecoder = std::make_unique<LzssDecoder>(
            [this](const char* data, std::size_t size) {
                mPending.append(data, size);
                return true;
            },
            std::size_t(64) << 10);
    }
}

EntryReader::~EntryReader() = default;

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

} // namespace pelkora
