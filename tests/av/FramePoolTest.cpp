/*
 * Tests FramePoolManager, the process-wide lender of YUV420P frames kept per index. Each index's
 * pool holds sixteen buffers, each sized for a 3840 x 3840 template whatever size is requested.
 * Freeing the last reference to a lent frame hands its buffer back to the pool, which lends the
 * most recently returned buffer first. Requests are checked for a valid index and size, and
 * topUpPool replaces a pool's buffers. Pools idle past a threshold are dropped by discardIdlePools
 * and rebuilt on the next request. The fixture records the manager's log messages, which the tests
 * count to tell when a pool was built.
 */
#include "FramePoolManager.h"
#include "ffmpeg_compat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Shares the single FramePoolManager instance across tests, so each test uses an index of its own.
class AvFramePool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pool_ = FramePoolManager::getInstance();
        // Frames may be returned from other threads, so the message vector is guarded by mutex_
        // and read as a copy.
        pool_->setLogger([this](const std::string &message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(message);
        });
    }
    void TearDown() override { pool_->setLogger({}); }

    std::vector<std::string> messages()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    int count(const std::string &text)
    {
        int n = 0;
        for (const auto &m : messages())
            n += m == text;
        return n;
    }
    std::vector<AVFrame *> lendAll(unsigned index, int count, int width = 640, int height = 480)
    {
        std::vector<AVFrame *> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(pool_->getFrame(index, width, height));
        return frames;
    }
    static void freeAll(std::vector<AVFrame *> &frames)
    {
        for (AVFrame *&frame : frames)
            av_frame_free(&frame);
        frames.clear();
    }

    FramePoolManager *pool_ = nullptr;
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

TEST_F(AvFramePool, RefusesInvalidAndOversizeRequestsWithoutAPool)
{
    // Index 0, a zero or negative side, and a side above 3840 are each refused, up to and
    // including 7680 x 4320.
    const std::tuple<unsigned, int, int> rows[] = {{0, 640, 480}, {1, 0, 480},    {1, 640, -1},
                                                   {1, 3841, 16}, {1, 16, 3841}, {1, 7680, 4320}};
    for (const auto &[index, width, height] : rows)
        EXPECT_EQ(pool_->getFrame(index, width, height), nullptr) << index << " " << width << "x" << height;
    EXPECT_TRUE(messages().empty()) << "no pool was created";

    // 3840 on both sides is the largest accepted size, and the first frame for an index builds its
    // pool and logs once.
    AVFrame *largest = pool_->getFrame(1, 3840, 3840);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(count("[FramePool] Allocated frame for <unique-index> 1"), 1);
    // Writing the whole picture stays inside the buffer.
    std::memset(largest->data[0], 1, 3840 * 3840);
    // The V plane holds 1920 x 1920 bytes, half the luma size in each direction.
    std::memset(largest->data[2], 2, 1920 * 1920);
    av_frame_free(&largest);
}

TEST_F(AvFramePool, LentFrameLayout)
{
    AVFrame *frame = pool_->getFrame(7, 1280, 720);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 1280);
    EXPECT_EQ(frame->height, 720);
    EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(frame->linesize[0], 1280);
    EXPECT_EQ(frame->linesize[1], 640);
    EXPECT_EQ(frame->linesize[2], 640);
    ASSERT_NE(frame->buf[0], nullptr);
    EXPECT_EQ(frame->buf[0]->data, frame->data[0]);
    // 22118400 = 3840*3840 + 2*1920*1920, so the buffer size follows the template while linesize
    // follows the requested width.
    EXPECT_EQ(frame->buf[0]->size, 22118400u);
    // The template's planes: chroma after 3840 x 3840 luma bytes, then 1920 x 1920.
    EXPECT_EQ(frame->data[1], frame->data[0] + 3840 * 3840);
    EXPECT_EQ(frame->data[2], frame->data[1] + 1920 * 1920);
    EXPECT_EQ(frame->data[3], nullptr);
    av_frame_free(&frame);
}

TEST_F(AvFramePool, SixteenBuffersReusedLastInFirstOut)
{
    std::vector<AVFrame *> frames = lendAll(3, 16);
    for (AVFrame *frame : frames)
        ASSERT_NE(frame, nullptr);
    // With all sixteen buffers lent, the next request returns null rather than allocating.
    EXPECT_EQ(pool_->getFrame(3, 640, 480), nullptr) << "the 17th lend";

    std::uint8_t *const fifth = frames[4]->data[0];
    std::uint8_t *const second = frames[1]->data[0];
    // A reference keeps the buffer out until its last holder lets go.
    AVFrame *extra = av_frame_clone(frames[4]);
    // Freeing frames[4] drops one of its two references, so its buffer stays out and the pool is
    // still empty.
    av_frame_free(&frames[4]);
    EXPECT_EQ(pool_->getFrame(3, 640, 480), nullptr);
    av_frame_free(&extra);
    av_frame_free(&frames[1]);

    // fifth went back first and second last. Requests for a smaller size reuse the same buffers.
    AVFrame *a = pool_->getFrame(3, 320, 240);
    AVFrame *b = pool_->getFrame(3, 320, 240);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The buffer freed last is the one still in the cache.
    EXPECT_EQ(a->data[0], second) << "freed last, lent first";
    EXPECT_EQ(b->data[0], fifth);
    av_frame_free(&a);
    av_frame_free(&b);
    freeAll(frames);
}

TEST_F(AvFramePool, ReturnFrameChecksItsArguments)
{
    AVFrame *frame = pool_->getFrame(5, 64, 64);
    ASSERT_NE(frame, nullptr);
    // With index 0 the frame is neither changed nor freed, so the caller keeps it.
    pool_->returnFrame(0, frame);
    EXPECT_EQ(count("[FramePool] index < 1 0"), 1);
    EXPECT_EQ(frame->width, 64) << "left with the caller";

    pool_->returnFrame(5, nullptr);
    EXPECT_EQ(count("[FramePool] !frame || frame->width <= 0 || frame->height <= 0 5"), 1);
    EXPECT_EQ(count("FramePoolManager::returnFrame frame nullptr"), 1);

    frame->width = 0;
    // A zero width is rejected and logged with the width and height, and the frame stays with the
    // caller.
    pool_->returnFrame(5, frame);
    EXPECT_EQ(count("FramePoolManager::returnFrame w,h:0 64"), 1);
    frame->width = 64;

    // A valid frame given back under an index without a pool is still freed.
    pool_->returnFrame(6, frame);
    EXPECT_EQ(count("[FramePool] pool for index not found, freeing frame directly 6"), 1);
    // Index 6 has no pool, so topping it up only logs, and the frame was freed on the previous
    // line.
    pool_->topUpPool(6);
    EXPECT_EQ(count("[FramePool] indexFramePoolMap_.find(index) failed 6"), 1);
}

TEST_F(AvFramePool, TopUpAbandonsTheBuffersStillLentOut)
{
    std::vector<AVFrame *> old = lendAll(9, 4);
    // Topping up gives index 9 sixteen fresh buffers even though four old ones are still lent.
    pool_->topUpPool(9);
    std::vector<AVFrame *> fresh = lendAll(9, 16);
    for (AVFrame *frame : fresh)
        ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pool_->getFrame(9, 640, 480), nullptr);
    freeAll(old);
    EXPECT_EQ(pool_->getFrame(9, 640, 480), nullptr) << "the old buffers were freed, not kept";
    freeAll(fresh);
    std::vector<AVFrame *> again = lendAll(9, 16);
    // Once the fresh frames come back, all sixteen can be lent again.
    EXPECT_NE(again.back(), nullptr);
    EXPECT_EQ(pool_->getFrame(9, 640, 480), nullptr);
    freeAll(again);
}

TEST_F(AvFramePool, IdlePoolsAreDiscardedAndRebuiltOnDemand)
{
    const auto start = std::chrono::steady_clock::now();
    AVFrame *kept = pool_->getFrame(11, 640, 480);
    ASSERT_NE(kept, nullptr);
    std::memset(kept->data[0], 3, 640 * 480);
    EXPECT_EQ(count("[FramePool] Allocated frame for <unique-index> 11"), 1);

    // discardIdlePools takes the time as an argument, so the test moves the clock instead of
    // sleeping. About 5 s after its last use the pool survives, and no second allocation is
    // logged.
    pool_->discardIdlePools(start + std::chrono::seconds(5));
    AVFrame *recent = pool_->getFrame(11, 640, 480);
    EXPECT_EQ(count("[FramePool] Allocated frame for <unique-index> 11"), 1) << "used 5 s ago: kept";
    av_frame_free(&recent);

    // Judged 25 s from now the pool is idle and discarded, and the next request builds a new one.
    pool_->discardIdlePools(std::chrono::steady_clock::now() + std::chrono::seconds(25));
    AVFrame *rebuilt = pool_->getFrame(11, 640, 480);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(count("[FramePool] Allocated frame for <unique-index> 11"), 2);
    // A frame that outlived its pool is released without its pool.
    EXPECT_EQ(kept->data[0][1000], 3);
    av_frame_free(&kept);
    av_frame_free(&rebuilt);
}

TEST_F(AvFramePool, FramesComeBackFromOtherThreads)
{
    std::vector<AVFrame *> frames = lendAll(12, 16);
    std::vector<std::thread> threads;
    for (AVFrame *frame : frames)
        threads.emplace_back([frame]() mutable { av_frame_free(&frame); });
    for (auto &thread : threads)
        thread.join();
    frames = lendAll(12, 16);
    for (AVFrame *frame : frames)
        EXPECT_NE(frame, nullptr);
    freeAll(frames);
}

} // namespace
