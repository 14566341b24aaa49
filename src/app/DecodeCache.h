#pragma once
// Decoded entries kept for reading again, up to a number of bytes: the least
// recently used go first when a new one needs room. A content counts with the
// block it takes (its capacity), not only its length: thousands of small
// contents with a little slack each would otherwise hold several times the
// bound. One as long as the cache is kept, alone, whatever its slack. An entry is decoded once
// however many threads ask for it at the same moment: the first decodes, the
// others wait for its result. A content larger than the whole cache is handed
// out but not kept. Failures are not kept; the caller decides what to do with
// an entry that failed.
//
// A decode states what it will hold while it runs (its content and the bytes
// it decodes from): running decodes share the bound with the kept contents,
// kept ones making room for them and a decode that does not fit waiting for
// others to end, so that many threads decoding large entries at once cannot
// hold several times the bound. One decode always runs, whatever it holds.
// Contents handed out stay alive while their holders keep them.
//
// The C++ standard library only; every method may be called from any thread.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace pelkora {

class DecodeCache {
public:
    using Content = std::shared_ptr<const std::string>;
    // Decodes entry `id`; may throw, which the callers waiting for it get.
    using Decoder = std::function<Content(std::int32_t id)>;

    explicit DecodeCache(std::uint64_t capacity);
    DecodeCache(const DecodeCache&) = delete;
    DecodeCache& operator=(const DecodeCache&) = delete;

    // Entry `id`'s content: kept, being decoded by another caller (waited
    // for), or decoded now by `decode`.
    Content Get(std::int32_t id, const Decoder& decode) { return Get(id, 0, decode); }
    // As above, for a decode that holds about `cost` bytes while it runs.
    Content Get(std::int32_t id, std::uint64_t cost, const Decoder& decode);

    std::uint64_t Capacity() const { return mCapacity; }
    // Bytes of the blocks of the contents kept now.
    std::uint64_t Held() const;
    // How many times a decoder was run (a measure of the cache's use).
    std::uint64_t Decodes() const;

private:
    struct Kept {
        Content content;
        std::list<std::int32_t>::iterator age;
    };
    void keep(std::int32_t id, const Content& content);
    void dropOldestWhileOver(std::uint64_t wanted);

    const std::uint64_t mCapacity;
    mutable std::mutex mMutex;
    std::unordered_map<std::int32_t, Kept> mKept;
    std::list<std::int32_t> mAges; // most recently used first
    std::unordered_map<std::int32_t, std::shared_future<Content>> mDecoding;
    std::condition_variable mRoomMade;
    std::uint64_t mHeld = 0;
    std::uint64_t mRunning = 0; // bytes the running decodes hold
    std::uint64_t mDecodes = 0;
};

} // namespace pelkora
