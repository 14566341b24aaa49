#include "app/DecodeCache.h"

#include <exception>

namespace pelkora {

DecodeCache::DecodeCache(std::uint64_t capacity)
    : mCapacity(capacity)
{
}

DecodeCache::Content DecodeCache::Get(std::int32_t id, const Decoder& decode)
{
    std::promise<Content> promise;
    {
        std::unique_lock lock(mMutex);
        if (const auto kept = mKept.find(id); kept != mKept.end()) {
            mAges.splice(mAges.begin(), mAges, kept->second.age);
            return kept->second.content;
        }
        if (const auto running = mDecoding.find(id); running != mDecoding.end()) {
            const std::shared_future<Content> result = running->second;
            lock.unlock();
            return result.get();
        }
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
        mDecoding.erase(id);
        if (!failure && content)
            keep(id, content);
    }
    if (failure) {
        promise.set_exception(failure);
        std::rethrow_exception(failure);
    }
    promise.set_value(content);
    return content;
}

void DecodeCache::keep(std::int32_t id, const Content& content)
{
    if (content->size() > mCapacity)
        return;
    const std::uint64_t size = content->capacity();
    while (mHeld + size > mCapacity && !mAges.empty()) {
        const auto oldest = mKept.find(mAges.back());
        mHeld -= oldest->second.content->capacity();
        mKept.erase(oldest);
        mAges.pop_back();
    }
    mAges.push_front(id);
    mKept.emplace(id, Kept{content, mAges.begin()});
    mHeld += size;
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
