/*
 * Get looks for a kept content, then for a running decode of the same ID, and only then reserves
 * its cost under the bound and decodes outside the lock. Each running decode has a shared_future
 * that later callers wait on. mRoomMade wakes callers waiting for room once a decode ends. keep
 * and dropOldestWhileOver maintain the recency list and the held byte count under the mutex.
 */
#include "app/DecodeCache.h"

#include <algorithm>
#include <exception>

namespace pelkora {

DecodeCache::DecodeCache(std::uint64_t capacity)
    : mCapacity(capacity)
{
}

DecodeCache::Content DecodeCache::Get(std::int32_t id, std::uint64_t cost, const Decoder& decode)
{
    // Clamped so that one decode never counts for more than the whole bound.
    cost = std::min(cost, mCapacity);
    std::promise<Content> promise;
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            if (const auto kept = mKept.find(id); kept != mKept.end()) {
                mAges.splice(mAges.begin(), mAges, kept->second.age);
                return kept->second.content;
            }
            if (const auto running = mDecoding.find(id); running != mDecoding.end()) {
                const std::shared_future<Content> result = running->second;
                lock.unlock();
                return result.get();
            }
            // With nothing running, a decode always starts. Otherwise it waits, and on waking it
            // checks again from the top, because the entry may have been kept or started elsewhere
            // meanwhile.
            if (mRunning == 0 || mRunning + cost <= mCapacity)
                break;
            mRoomMade.wait(lock);
        }
        mRunning += cost;
        dropOldestWhileOver(0);
        mDecoding.emplace(id, promise.get_future().share());
        ++mDecodes;
    }
    // Decoding runs outside the lock, so other entries are served meanwhile.
    Content content;
    std::exception_ptr failure;
    try {
        content = decode(id);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(mMutex);
        mRunning -= cost;
        mDecoding.erase(id);
        if (!failure && content)
            keep(id, content);
    }
    // Waiters for room are woken after the lock is released; waiters on the future receive the
    // exception or the content below.
    mRoomMade.notify_all();
    if (failure) {
        promise.set_exception(failure);
        std::rethrow_exception(failure);
    }
    promise.set_value(content);
    return content;
}

void DecodeCache::keep(std::int32_t id, const Content& content)
{
    // The check uses the content's length, but the count uses its capacity.
    if (content->size() > mCapacity)
        return;
    const std::uint64_t size = content->capacity();
    dropOldestWhileOver(size);
    mAges.push_front(id);
    mKept.emplace(id, Kept{content, mAges.begin()});
    mHeld += size;
}

// Drops the least recently used until `wanted` more bytes fit beside the
// kept contents and the running decodes.
void DecodeCache::dropOldestWhileOver(std::uint64_t wanted)
{
    while (mHeld + mRunning + wanted > mCapacity && !mAges.empty()) {
        const auto oldest = mKept.find(mAges.back());
        mHeld -= oldest->second.content->capacity();
        mKept.erase(oldest);
        mAges.pop_back();
    }
}

std::uint64_t DecodeCache::Held() const
{
    const std::lock_guard lock(mMutex);
    return mHeld;
}

std::uint64_t DecodeCache::Decodes() const
{
    const std::lock_guard lock(mMutex);
    return mDecodes;
}

} // namespace pelkora
