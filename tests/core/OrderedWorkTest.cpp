// Work done on several threads and taken back in order: the order holds
// whatever order the threads finish in, what is held stays within its
// bounds, a failure comes with its own item, and a stop ends the work.

#include "support/OrderedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace pelkora;

namespace {

// Records the most started and not yet taken back at any moment.
struct Held {
    std::atomic<int> items{0};
    std::atomic<std::int64_t> weight{0};
    std::atomic<int> mostItems{0};
    std::atomic<std::int64_t> mostWeight{0};

    void start(std::int64_t w)
    {
        const int n = ++items;
        const std::int64_t total = weight += w;
        int seen = mostItems;
        while (n > seen && !mostItems.compare_exchange_weak(seen, n)) { }
        std::int64_t seenWeight = mostWeight;
        while (total > seenWeight && !mostWeight.compare_exchange_weak(seenWeight, total)) { }
    }
    void release(std::int64_t w)
    {
        --items;
        weight -= w;
    }
};

} // namespace

TEST(OrderedWork, ResultsComeInOrderWithinTheBounds)
{
    struct Case {
        const char* label;
        int workers;
        std::size_t maxAhead;
        std::int64_t budget;
        std::vector<std::int64_t> weights;
    };
    const std::vector<Case> cases = {
        {"one worker", 1, 3, 100, std::vector<std::int64_t>(40, 10)},
        {"more workers than items", 8, 4, 1000, std::vector<std::int64_t>(3, 10)},
        {"limited by count", 4, 3, 1000, std::vector<std::int64_t>(60, 1)},
        {"limited by weight", 4, 16, 25, std::vector<std::int64_t>(60, 10)},
        {"heavy items alone", 3, 8, 25, {10, 60, 10, 10, 60, 60, 5, 10, 70, 1, 1, 1}},
        {"nothing to do", 2, 2, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Held held;
        std::atomic<bool> heavyWithOthers{false};
        {
            OrderedWork<std::size_t> work(
                c.weights.size(), c.workers, c.maxAhead, c.budget, [&](std::size_t i) { return c.weights[i]; },
                [&](std::size_t i, int worker, const std::atomic<bool>&) {
                    EXPECT_GE(worker, 0);
                    EXPECT_LT(worker, c.workers);
                    held.start(c.weights[i]);
                    if (c.weights[i] > c.budget && held.items > 1)
                        heavyWithOthers = true;
                    // Later items finish first now and then.
                    std::this_thread::sleep_for(std::chrono::microseconds((c.weights.size() - i) % 5 * 300));
                    return i * 7;
                });
            for (std::size_t i = 0; i < c.weights.size(); ++i) {
                EXPECT_EQ(work.next(), i * 7);
                std::this_thread::sleep_for(std::chrono::microseconds(i % 3 * 200)); // the caller's own work
                held.release(c.weights[i]);
            }
        }
        EXPECT_LE(held.mostItems.load(), static_cast<int>(c.maxAhead));
        EXPECT_FALSE(heavyWithOthers.load());
        std::int64_t heaviest = 0;
        for (const std::int64_t w : c.weights)
            heaviest = std::max(heaviest, w);
        EXPECT_LE(held.mostWeight.load(), std::max(c.budget, heaviest));
    }
}

TEST(OrderedWork, AFailureIsRaisedInItsTurn)
{
    OrderedWork<int> work(10, 3, 4, 100, {}, [](std::size_t i, int, const std::atomic<bool>&) {
        if (i == 4 || i == 6)
            throw std::runtime_error("item " + std::to_string(i));
        return static_cast<int>(i);
    });
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(work.next(), i);
    try {
        work.next();
        ADD_FAILURE() << "item 4 gave a result";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 4");
    }
    EXPECT_EQ(work.next(), 5);
}

// Stopped (or dropped) midway, the work starts nothing more, tells the
// item being prepared, and returns once the workers are done.
TEST(OrderedWork, AStopEndsTheWork)
{
    std::atomic<int> started{0};
    std::atomic<int> gaveUp{0};
    {
        OrderedWork<int> work(1000, 2, 4, 100, {}, [&](std::size_t i, int, const std::atomic<bool>& stopping) {
            ++started;
            if (i == 2) {
                // A long preparation that looks at `stopping`.
                while (!stopping)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++gaveUp;
            }
            return static_cast<int>(i);
        });
        EXPECT_EQ(work.next(), 0);
        EXPECT_EQ(work.next(), 1);
        while (started < 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(gaveUp.load(), 1);
    EXPECT_LE(started.load(), 2 + 4);
}
