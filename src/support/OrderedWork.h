#pragma once
// Work on many items done by several threads and taken back in the items'
// order: each worker takes the next item not started and prepares it
// (`prepare(index, worker)`), while the caller takes the results one after
// another with next(). `stopping` turns true once stop() began, so that a
// long preparation may give up (its result is not used then). The caller's work on a result (writing it) overlaps
// the workers' on later items, and whatever order the workers finish in,
// the caller sees the order of the items.
//
// What is held stays bounded: an item starts only while fewer than
// `maxAhead` items are held (started, and not yet handed back or still with
// the caller: the last one next() handed back), and while the
// weights (bytes, say) of those stay within `budget`; an item heavier than
// the whole budget starts only once nothing else is held, so that it is
// the only one.
//
// A failure of `prepare` (an exception) is kept with its item and raised by
// next() when that item's turn comes, as if the items were worked one after
// another. The destructor, or stop(), lets no new item start and waits for
// the workers.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace pelkora {

template <typename Result> class OrderedWork {
public:
    using Prepare = std::function<Result(std::size_t index, int worker, const std::atomic<bool>& stopping)>;
    using Weight = std::function<std::int64_t(std::size_t index)>;

    OrderedWork(std::size_t count, int workers, std::size_t maxAhead, std::int64_t budget, Weight weight,
        Prepare prepare)
        : mCount(count)
        , mMaxAhead(std::max<std::size_t>(maxAhead, 1))
        , mBudget(budget)
        , mWeight(std::move(weight))
        , mPrepare(std::move(prepare))
        , mHeld(mMaxAhead)
    {
        const int threads = std::max(workers, 1);
        mThreads.reserve(static_cast<std::size_t>(threads));
        try {
            for (int worker = 0; worker < threads; ++worker)
                mThreads.emplace_back([this, worker] { work(worker); });
        } catch (...) {
            stop();
            throw;
        }
    }

    ~OrderedWork() { stop(); }
    OrderedWork(const OrderedWork&) = delete;
    OrderedWork& operator=(const OrderedWork&) = delete;

    // The next item's result, once it is prepared (call it once per item);
    // raises what its preparation raised. The result handed back before counts as held
    // (its weight too) until this call.
    Result next()
    {
        std::unique_lock lock(mMutex);
        mWeightHeld -= std::exchange(mLastWeight, 0);
        mCallerHolds = false;
        mChanged.notify_all();
        const std::size_t index = mTaken;
        Held& held = mHeld[index % mMaxAhead];
        mChanged.wait(lock, [&] { return held.done && held.index == index; });
        ++mTaken;
        mLastWeight = held.weight;
        mCallerHolds = true;
        held.done = false;
        mChanged.notify_all(); // a place ahead is free
        std::exception_ptr failure = std::exchange(held.failure, nullptr);
        std::optional<Result> result = std::exchange(held.result, std::nullopt);
        lock.unlock();
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }

    // Lets no new item start, tells the items being prepared, and waits for
    // the workers.
    void stop()
    {
        {
            std::lock_guard lock(mMutex);
            mStopping = true;
            mStoppingFlag.store(true, std::memory_order_relaxed);
            mChanged.notify_all();
        }
        for (std::thread& thread : mThreads)
            if (thread.joinable())
                thread.join();
    }

private:
    struct Held {
        std::size_t index = 0;
        std::int64_t weight = 0;
        bool done = false;
        std::optional<Result> result;
        std::exception_ptr failure;
    };

    std::int64_t weightOf(std::size_t index) const { return mWeight ? std::max<std::int64_t>(mWeight(index), 0) : 0; }

    // Whether the next item may start now; under the lock.
    bool mayStart() const
    {
        if (mStarted - mTaken + (mCallerHolds ? 1 : 0) >= mMaxAhead)
            return false;
        return mWeightHeld == 0 || mWeightHeld + weightOf(mStarted) <= mBudget;
    }

    void work(int worker)
    {
        std::unique_lock lock(mMutex);
        for (;;) {
            mChanged.wait(lock, [&] { return mStopping || mStarted >= mCount || mayStart(); });
            if (mStopping || mStarted >= mCount)
                return;
            const std::size_t index = mStarted++;
            const std::int64_t weight = weightOf(index);
            mWeightHeld += weight;
            lock.unlock();

            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                result.emplace(mPrepare(index, worker, mStoppingFlag));
            } catch (...) {
                failure = std::current_exception();
            }

            lock.lock();
            Held& held = mHeld[index % mMaxAhead];
            held.index = index;
            held.weight = weight;
            held.result = std::move(result);
            held.failure = failure;
            held.done = true;
            mChanged.notify_all();
        }
    }

    const std::size_t mCount;
    const std::size_t mMaxAhead;
    const std::int64_t mBudget;
    const Weight mWeight;
    const Prepare mPrepare;

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Held> mHeld;      // by index mod mMaxAhead
    std::size_t mStarted = 0;     // items handed to a worker
    std::size_t mTaken = 0;       // items handed back by next()
    bool mCallerHolds = false;    // the item next() handed back last, until the next call
    std::int64_t mLastWeight = 0; // its weight
    std::int64_t mWeightHeld = 0; // of the items started and not yet released
    bool mStopping = false;
    std::atomic<bool> mStoppingFlag{false};
    std::vector<std::thread> mThreads;
};

} // namespace pelkora
