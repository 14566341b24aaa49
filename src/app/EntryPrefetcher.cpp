/*
 * Prepares each item's entry for the caller in the order given, either ahead on a second thread or
 * on the caller's own thread when asked. In Ahead mode run() fills mReady under mMutex and waits
 * on mChanged while the queue holds too many bytes or entries. next() takes the front entry and
 * moves the previous one to mSpent, so run() frees it on its own thread. The destructor sets
 * mStopping, wakes both sides and joins the thread.
 */
#include "app/EntryPrefetcher.h"

#include <algorithm>
#include <new>

namespace pelkora {

EntryPrefetcher::EntryPrefetcher(const cBig& big, std::vector<Item> items, Mode mode, std::size_t maxBytes)
    : mDirectory(big.Directory())
    , mItems(std::move(items))
    , mMaxBytes(maxBytes)
    , mThread(mode == Mode::Ahead ? std::thread([this] { run(); }) : std::thread())
{
}

EntryPrefetcher::Mode EntryPrefetcher::ModeFor(cBig& big, const std::vector<Item>& items)
{
    // Below about a quarter of the bytes, handing every entry from thread to
    // thread costs more than decoding on the side saves (measured with
    // pelkora-cli extract on archives of many small files).
    std::int64_t all = 0;
    std::int64_t compressed = 0;
    for (const Item& item : items) {
        const bool packed = big.data_compressed_flag(item.id);
        const std::int64_t size =
            std::max(0, packed ? big.data_uncompressed_size(item.id) : big.data_compressed_size(item.id));
        all += size;
        if (packed)
            compressed += size;
    }
    // Example: 100 compressed bytes of 300 gives 400 >= 300, so Ahead; 70 of 300 gives 280 < 300,
    // so InTurn; with no compressed bytes at all it is always InTurn.
    return compressed > 0 && compressed * 4 >= all ? Mode::Ahead : Mode::InTurn;
}

EntryPrefetcher::~EntryPrefetcher()
{
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mChanged.notify_all();
    if (mThread.joinable())
        mThread.join();
}

void EntryPrefetcher::run()
{
    for (const Item& item : mItems) {
        std::vector<PreparedEntry> spent;
        {
            std::unique_lock lock(mMutex);
            // Bounded by bytes and by count: a run of tiny or streamed
            // entries would otherwise queue the whole archive.
            mChanged.wait(lock, [this] {
                // An empty queue always lets one more entry in, so an entry larger than mMaxBytes
                // is still prepared.
                return mStopping || mReady.empty() || (mReadyBytes < mMaxBytes && mReady.size() < kMaxReady);
            });
            if (mStopping)
                return;
            spent.swap(mSpent);
        }
        // Spent entries are freed here, outside the lock.
        spent.clear();
        PreparedEntry entry;
        try {
            entry = PrepareEntry(mDirectory, item.id, item.fullName, mWindow, false);
        } catch (const std::bad_alloc&) {
            entry.fullName = item.fullName;
            entry.failure = {failure::OutOfMemory, "PrepareEntry", "\"" + item.fullName + "\": out of memory.", {}};
        }
        const std::size_t bytes = static_cast<std::size_t>(entry.content.size());
        {
            std::lock_guard lock(mMutex);
            mReadyBytes += bytes;
            mReady.push_back(std::move(entry));
        }
        mChanged.notify_all();
    }
}

const PreparedEntry* EntryPrefetcher::next()
{
    std::unique_lock lock(mMutex);
    if (mCurrent) {
        mSpent.push_back(std::move(*mCurrent));
        mCurrent.reset();
    }
    if (mTaken == mItems.size())
        return nullptr;
    if (!mThread.joinable()) {
        // InTurn has no other thread to free spent entries, so they go here.
        mSpent.clear();
        const Item& item = mItems[mTaken++];
        // Stored entries become views into mWindow, valid until the next call resets mCurrent.
        mCurrent = PrepareEntry(mDirectory, item.id, item.fullName, mWindow, true);
        return &*mCurrent;
    }
    // run() pushes one entry for every item, so this wait ends while mTaken is below the item
    // count.
    mChanged.wait(lock, [this] { return !mReady.empty(); });
    mCurrent = std::move(mReady.front());
    mReady.pop_front();
    mReadyBytes -= static_cast<std::size_t>(mCurrent->content.size());
    ++mTaken;
    lock.unlock();
    // Wakes run() if it was waiting for room in the queue.
    mChanged.notify_all();
    return &*mCurrent;
}

} // namespace pelkora
