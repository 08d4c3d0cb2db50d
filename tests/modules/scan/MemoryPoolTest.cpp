#include "MemoryPool.h"
#include "ScanFrameData.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(MemoryPool, SizeClassesGiveTheirCapacity)
{
    struct Case
    {
        std::size_t request;
        std::uint64_t capacity;
        int sizeClass;
    };
    const Case cases[] = {
        {0, 0x80000, 0},        {1, 0x80000, 0},          {0x80000, 0x80000, 0},      {0x80001, 0x400000, 1},
        {0x400000, 0x400000, 1}, {0x400001, 0x800000, 2}, {0x800000, 0x800000, 2},    {0x800001, 0x800001, -1},
    };
    nl::MemoryPool pool;
    for (const Case& c : cases) {
        nl::ScanFrameData* buffer = pool.acquire(c.request);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->capacity, c.capacity) << c.request;
        EXPECT_EQ(buffer->pool, &pool);
        EXPECT_EQ(buffer->length, 0u);
        EXPECT_EQ(nl::MemoryPool::sizeClassOf(c.request), c.sizeClass);
        buffer->data[buffer->capacity - 1] = 1; // the whole capacity is usable
        pool.release(buffer);
        if (c.sizeClass >= 0) {
            EXPECT_EQ(pool.idleCount(c.sizeClass), 1u) << c.request;
        }
    }
    // The unpooled buffer was freed on return, not kept.
    EXPECT_EQ(pool.idleCount(0) + pool.idleCount(1) + pool.idleCount(2), 3u);
}

TEST(MemoryPool, ReusesOldestFirstKeepsElevenAndClearsTheLength)
{
    nl::MemoryPool pool;
    std::vector<nl::ScanFrameData*> taken;
    for (int i = 0; i < 13; ++i)
        taken.push_back(pool.acquire(1000));
    for (nl::ScanFrameData* b : taken) {
        b->length = 777;
        pool.release(b);
    }
    EXPECT_EQ(pool.idleCount(0), 11u); // the twelfth and thirteenth were freed

    // Handed out again in the order they came back, with length 0.
    for (int i = 0; i < 11; ++i) {
        nl::ScanFrameData* b = pool.acquire(10);
        EXPECT_EQ(b, taken[i]);
        EXPECT_EQ(b->length, 0u);
        taken[i] = b;
    }
    EXPECT_EQ(pool.idleCount(0), 0u);
    for (int i = 0; i < 11; ++i)
        pool.release(taken[i]);
}

TEST(MemoryPool, RefusesASecondReturnAndForeignBuffers)
{
    nl::MemoryPool pool, other;
    nltest::LogCapture& log = nltest::LogCapture::instance();
    log.clear();
    nl::ScanFrameData* buffer = pool.acquire(100);
    pool.release(buffer);
    pool.release(buffer); // must not put it into the list twice
    EXPECT_EQ(pool.idleCount(0), 1u);
    EXPECT_TRUE(log.contains("returned twice"));
    nl::ScanFrameData* a = pool.acquire(100);
    nl::ScanFrameData* b = pool.acquire(100);
    EXPECT_NE(a, b);

    // A buffer of another pool goes home; one of no pool stays with its
    // holder; one of an odd size is freed rather than handed out as a class
    // buffer it cannot hold.
    nl::ScanFrameData* foreign = other.acquire(100);
    pool.release(foreign);
    EXPECT_EQ(other.idleCount(0), 1u);
    nl::ScanFrameData loose(64, nullptr);
    pool.release(&loose);
    pool.release(new nl::ScanFrameData(64, &pool));
    pool.release(nullptr);
    EXPECT_EQ(pool.idleCount(0), 0u);
    pool.release(a);
    pool.release(b);
}

TEST(MemoryPool, ThreadsTakeAndReturnConcurrently)
{
    nl::MemoryPool pool;
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                nl::ScanFrameData* b = pool.acquire(static_cast<std::size_t>((i % 3) * 0x300000 + 16));
                // A buffer handed to two threads at once would show the
                // other thread's mark.
                b->data[0] = static_cast<std::uint8_t>(t);
                b->width = t;
                std::this_thread::yield();
                if (b->data[0] != t || b->width != t)
                    ++clashes;
                pool.release(b);
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(clashes.load(), 0);
    for (int c = 0; c < 3; ++c)
        EXPECT_LE(pool.idleCount(c), 11u);
}

} // namespace
