/*
 * Serves entries' stored bytes from one reusable buffer. read answers from the window when the
 * range lies inside it. Otherwise fill refills the window, reading ahead up to kWindow when
 * requests continue in file order.
 */
#include "app/DataWindow.h"

#include "archive/BigRuntimeError.h"

#include <algorithm>

namespace pelkora {

std::string_view DataWindow::read(const BigDirectory& directory, const StoredRange& range, std::int32_t ID)
{
    if (range.size == 0)
        return {};
    const std::int64_t end = mStart + mSize;
    // In-order example: with a window of [0, 1048576), an entry at 1050000 lies 1424 bytes past
    // the end, within kGap, so up to kWindow bytes are read from 1050000.
    if (range.start < mStart || range.start + range.size > end) {
        const bool inOrder = mSize == 0 || (range.start >= end && range.start - end <= kGap);
        const std::int64_t ahead = std::min(kWindow, directory.FileSize() - range.start);
        try {
            fill(directory, range.start, inOrder ? std::max(range.size, ahead) : range.size, ID);
        } catch (const BigRuntimeError&) {
            // The file may have shrunk since it was opened: the entry's own
            // bytes decide whether that matters.
            fill(directory, range.start, range.size, ID);
        }
    }
    return {mBuffer.get() + (range.start - mStart), static_cast<std::size_t>(range.size)};
}

void DataWindow::fill(const BigDirectory& directory, std::int64_t start, std::int64_t size, std::int32_t ID)
{
    // Cleared first so that a failed read leaves an empty window rather than old bytes under a new
    // start.
    mSize = 0;
    if (size > mCapacity) {
        mBuffer.reset();
        mCapacity = 0;
        mBuffer = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(size));
        mCapacity = size;
    }
    directory.ReadData(start, mBuffer.get(), size, ID);
    mStart = start;
    mSize = size;
}

} // namespace pelkora
