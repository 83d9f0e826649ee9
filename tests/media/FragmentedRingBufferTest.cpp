#include "app/code/controller/media/AudioMix/FragmentedRingBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kFailed = static_cast<std::uint32_t>(-1);

std::vector<std::uint8_t> bytes(std::size_t count, std::uint8_t first = 0)
{
    std::vector<std::uint8_t> data(count);
    std::iota(data.begin(), data.end(), first);
    return data;
}

TEST(FragmentedRingBuffer, WriteBeyondTheCapacityFailsWhole)
{
    FragmentedRingBuffer ring(8, 4);
    ASSERT_EQ(ring.getCapacity(), 32u);
    const auto data = bytes(32);
    EXPECT_EQ(ring.write(data.data(), 20), 20u);
    EXPECT_EQ(ring.write(data.data(), 13), kFailed);
    EXPECT_EQ(ring.getUsedSize(), 20u);
    EXPECT_EQ(ring.getFragmentedSize(), 20u);
    EXPECT_EQ(ring.write(data.data(), 12), 12u);
    EXPECT_EQ(ring.write(nullptr, 1), kFailed);
    EXPECT_EQ(ring.write(data.data(), 0), 0u);
}

TEST(FragmentedRingBuffer, CutsWrittenBytesIntoWholeFrames)
{
    FragmentedRingBuffer ring(7680, 100);
    const auto data = bytes(8192 + 7168);
    ASSERT_EQ(ring.write(data.data(), 8192), 8192u);
    const std::uint8_t *first = ring.getNextFragmentedPtr();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ring.getFragmentedSize(), 512u);
    EXPECT_EQ(ring.getNextFragmentedPtr(), nullptr);

    ASSERT_EQ(ring.write(data.data() + 8192, 7168), 7168u);
    const std::uint8_t *second = ring.getNextFragmentedPtr();
    ASSERT_EQ(second, first + 7680);
    // The second frame continues the byte stream across the two writes.
    EXPECT_TRUE(std::equal(second, second + 7680, data.begin() + 7680));
    EXPECT_TRUE(std::equal(first, first + 7680, data.begin()));
    EXPECT_EQ(ring.getFragmentedSize(), 0u);
    EXPECT_EQ(ring.getUsedSize(), 15360u);
}

TEST(FragmentedRingBuffer, DiscardsOnlyHandedOutFrames)
{
    FragmentedRingBuffer ring(8, 4);
    const auto data = bytes(32);
    // Nothing handed out yet: nothing can go, however much is held.
    EXPECT_EQ(ring.discard(8), kFailed);
    ASSERT_EQ(ring.write(data.data(), 24), 24u);
    EXPECT_EQ(ring.discard(1), kFailed);
    ASSERT_NE(ring.getNextFragmentedPtr(), nullptr);
    EXPECT_EQ(ring.discard(9), kFailed);
    EXPECT_EQ(ring.getUsedSize(), 24u);
    EXPECT_EQ(ring.discard(0), 0u);
    EXPECT_EQ(ring.discard(8), 8u);
    EXPECT_EQ(ring.getUsedSize(), 16u);
    EXPECT_EQ(ring.discard(8), kFailed);
}

TEST(FragmentedRingBuffer, AWholeCapacityHandedOutCanBeDiscardedAndTheRingWraps)
{
    FragmentedRingBuffer ring(8, 4);
    const auto data = bytes(48);
    ASSERT_EQ(ring.write(data.data(), 32), 32u);
    std::vector<std::uint8_t *> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(ring.getNextFragmentedPtr());
    ASSERT_EQ(ring.getNextFragmentedPtr(), nullptr);
    EXPECT_EQ(ring.peekDiscardPtr(8), frames[0]);
    EXPECT_EQ(ring.discard(32), 32u);
    EXPECT_EQ(ring.getUsedSize(), 0u);

    // Written data wraps at the end of the capacity; a frame never does.
    ASSERT_EQ(ring.write(data.data(), 24), 24u);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(ring.getNextFragmentedPtr(), nullptr);
    ASSERT_EQ(ring.discard(24), 24u);
    ASSERT_EQ(ring.write(data.data() + 24, 4), 4u);
    EXPECT_EQ(ring.getNextFragmentedPtr(), nullptr);
    ASSERT_EQ(ring.write(data.data() + 28, 12), 12u);
    std::uint8_t *last = ring.getNextFragmentedPtr();
    std::uint8_t *wrapped = ring.getNextFragmentedPtr();
    ASSERT_EQ(last, frames[3]);
    ASSERT_EQ(wrapped, frames[0]);
    EXPECT_TRUE(std::equal(last, last + 8, data.begin() + 24));
    EXPECT_TRUE(std::equal(wrapped, wrapped + 8, data.begin() + 32));
    std::vector<std::uint8_t> copy(16);
    EXPECT_EQ(ring.read(copy.data(), 64), 16u);
    EXPECT_TRUE(std::equal(copy.begin(), copy.end(), data.begin() + 24));
    EXPECT_EQ(ring.getUsedSize(), 16u);
}

TEST(FragmentedRingBuffer, ABufferWithoutFramesAcceptsNothing)
{
    const auto data = bytes(16);
    for (const auto &[frameSize, frameCount] : {std::pair{0u, 10u}, std::pair{10u, 0u}}) {
        FragmentedRingBuffer ring(frameSize, frameCount);
        EXPECT_EQ(ring.getCapacity(), 0u);
        EXPECT_EQ(ring.write(data.data(), 1), kFailed);
        EXPECT_EQ(ring.getNextFragmentedPtr(), nullptr);
        EXPECT_EQ(ring.peekDiscardPtr(0), nullptr);
    }
}

TEST(BoundedPointerQueue, AFullQueueDropsItsOldestForTheCallerAndAbortReleasesWaiters)
{
    std::vector<int> items(10);
    BoundedPointerQueue<int> queue;
    queue.init(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(queue.pushDropping(&items[i]).empty());
    EXPECT_TRUE(queue.full());
    const std::vector<int *> dropped = queue.pushDropping(&items[3]);
    // All three old entries made room (at most five go at once), and the
    // caller gets every one of them back to release.
    EXPECT_EQ(dropped, (std::vector<int *>{&items[0], &items[1], &items[2]}));
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue.pop(), &items[3]);

    std::atomic<int *> popped{&items[9]};
    std::thread waiter([&] { popped = queue.pop(); });
    queue.abort();
    waiter.join();
    EXPECT_EQ(popped.load(), nullptr);

    queue.clear();
    EXPECT_TRUE(queue.push(&items[4]));
    EXPECT_EQ(queue.pop(), &items[4]);
}

} // namespace
