#pragma once
// Stored bytes of entries read a window at a time. Small entries usually lie
// one after another in the file; reading ahead when they are asked for in
// that order costs one read per window instead of one per entry. Entries
// asked for out of order are read alone. One thread at a time.

#include "archive/BigDirectory.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace pelkora {

class DataWindow {
public:
    // Entry ID's stored bytes, `range` being what the directory's Stored gave
    // for it: a view into the window, valid until the next call. Throws
    // BigRuntimeError ("GetFileBlob") as the directory's Blob does.
    std::string_view read(const BigDirectory& directory, const StoredRange& range, std::int32_t ID);

private:
    static constexpr std::int64_t kWindow = 1 << 20;
    // A gap this small between the window's end and the next entry still
    // counts as reading in order (the next entry's name and record lie there).
    static constexpr std::int64_t kGap = 64 << 10;

    void fill(const BigDirectory& directory, std::int64_t start, std::int64_t size, std::int32_t ID);

    std::unique_ptr<char[]> mBuffer;
    std::int64_t mCapacity = 0;
    std::int64_t mStart = 0;
    std::int64_t mSize = 0;
};

} // namespace pelkora
