/*
 * Tests vx::Stream<vx::FramePtr>: send() queues frames, and a consumer thread hands them to the
 * handler given to start(). Frames are numbered by pts through frameNo. Received collects what the
 * handler gets, and its waits give the consumer thread time to deliver. The tests cover queuing
 * before any start, clearing by stop, a handler that stays fixed across extra starts, and frames
 * sent while stopped reaching the next handler. They also cover the bounded queue dropping its
 * oldest frame, a notify callback that runs outside the queue lock, and queued frames being freed
 * with the stream.
 */
#include "app/code/tool/container/VXStream.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

using tavro::test::media::frameNo;
using tavro::test::media::ready;
using tavro::test::media::Received;

namespace {

using FrameStream = vx::Stream<vx::FramePtr>;

// Inclusive at both ends: range(3, 5) gives {3, 4, 5}.
std::vector<std::int64_t> range(std::int64_t first, std::int64_t last)
{
    std::vector<std::int64_t> values;
    for (std::int64_t v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

TEST(MediaStream, NeverStartedStreamOnlyQueuesAndStopClears)
{
    auto stream = std::make_shared<FrameStream>();
    // A new stream's tag is -1.
    EXPECT_EQ(stream->tag(), -1);
    for (int i = 1; i <= 3; ++i)
        stream->send(frameNo(i));
    EXPECT_EQ(stream->size(), 3u);
    EXPECT_EQ(stream->front()->pts, 1);
    EXPECT_EQ(stream->back()->pts, 3);

    // On a stream never started, stop discards the three queued frames.
    stream->stop();
    EXPECT_TRUE(stream->empty());

    // Still startable afterwards, and only what came later is delivered.
    Received received;
    stream->send(frameNo(4));
    // Frame 4 was queued before start and is delivered. Frames 1–3 were already gone.
    stream->start(received.handler());
    ASSERT_TRUE(received.waitForCount(1));
    stream->stop();
    EXPECT_EQ(received.pts(), std::vector<std::int64_t>{4});
}

TEST(MediaStream, SecondStartKeepsTheFirstHandler)
{
    auto stream = std::make_shared<FrameStream>();
    Received first;
    Received second;
    std::promise<std::string> threadName;
    bool named = false;
    // On the first frame, the handler records the consumer thread's name through the promise.
    stream->start([&](vx::FramePtr &&frame) {
        if (!named) {
            named = true;
            char name[16] = {};
            // The 16-byte buffer holds 15 characters plus the terminator.
            pthread_getname_np(pthread_self(), name, sizeof(name));
            threadName.set_value(name);
        }
        first.handler()(std::move(frame));
    });
    // Neither this start nor the empty one replaces the first handler.
    stream->start(second.handler());
    stream->start({});
    for (int i = 1; i <= 5; ++i)
        stream->send(frameNo(i));
    ASSERT_TRUE(first.waitForCount(5));
    stream->stop();
    EXPECT_EQ(first.pts(), range(1, 5));
    EXPECT_TRUE(second.pts().empty());
    auto name = threadName.get_future();
    ASSERT_TRUE(ready(name));
    // The system keeps 15 bytes of "[AV][VXStream recv]".
    EXPECT_EQ(name.get(), "[AV][VXStream r");
}

TEST(MediaStream, RestartHandsWhatWasSentAfterTheStopToTheNewHandler)
{
    auto stream = std::make_shared<FrameStream>();
    Received before;
    stream->start(before.handler());
    stream->send(frameNo(1));
    stream->send(frameNo(2));
    ASSERT_TRUE(before.waitForCount(2));
    // Stops the consumer. The frames sent next stay queued for the next start.
    stream->stop();

    for (int i = 3; i <= 6; ++i)
        stream->send(frameNo(i));
    Received after;
    stream->start(after.handler());
    for (int i = 7; i <= 9; ++i)
        stream->send(frameNo(i));
    // 7 frames: 3–6 from while stopped, then 7–9.
    ASSERT_TRUE(after.waitForCount(7));
    stream->stop();
    EXPECT_EQ(before.pts(), range(1, 2));
    EXPECT_EQ(after.pts(), range(3, 9));
}

TEST(MediaStream, StalledConsumerNeverHoldsUpTheSender)
{
    auto stream = std::make_shared<FrameStream>();
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    Received received;
    stream->start([&](vx::FramePtr &&frame) {
        // Frame 1 blocks the consumer until release is set. entered tells the test the handler is
        // busy.
        if (frame->pts == 1) {
            entered.set_value();
            released.wait();
        }
        received.handler()(std::move(frame));
    });
    stream->send(frameNo(1));
    auto inHandler = entered.get_future();
    ASSERT_TRUE(ready(inHandler));

    // 33 more while the handler is busy: the oldest of them is dropped.
    for (int i = 2; i <= 34; ++i)
        stream->send(frameNo(i));
    // Frame 1 is already out of the queue, so 33 sends leave 32 queued; frame 2, the oldest, was
    // dropped.
    EXPECT_EQ(stream->size(), 32u);
    release.set_value();
    // 33 deliveries: frame 1, then frames 3 through 34.
    ASSERT_TRUE(received.waitForCount(33));
    stream->stop();
    std::vector<std::int64_t> expected{1};
    for (std::int64_t v : range(3, 34))
        expected.push_back(v);
    EXPECT_EQ(received.pts(), expected);
}

TEST(MediaStream, NotifyFollowsEverySendOutsideTheQueueLock)
{
    auto stream = std::make_shared<FrameStream>();
    std::vector<std::size_t> sizes;
    // Reading the size takes the queue's lock: a notify called under it
    // would never return.
    stream->setNotify([&] { sizes.push_back(stream->size()); });
    auto sending = std::async(std::launch::async, [&] {
        for (int i = 1; i <= 3; ++i)
            stream->send(frameNo(i));
    });
    ASSERT_TRUE(ready(sending));
    // No consumer drains the stream, so each notify sees one more frame: 1, 2, 3.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 2, 3}));
}

TEST(MediaStream, QueuedFramesAreReleasedWithTheStream)
{
    std::weak_ptr<vx::Frame> waiting;
    std::weak_ptr<vx::Frame> queuedBehindBusyHandler;
    {
        auto idle = std::make_shared<FrameStream>();
        auto frame = frameNo(1);
        waiting = frame;
        // The never-started stream holds the only other reference. Leaving the scope destroys the
        // stream and frees the frame.
        idle->send(frame);
    }
    EXPECT_TRUE(waiting.expired());

    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto busy = std::make_shared<FrameStream>();
    busy->start([&](vx::FramePtr &&frame) {
        if (frame->pts == 1) {
            entered.set_value();
            released.wait();
        }
    });
    busy->send(frameNo(1));
    auto inHandler = entered.get_future();
    ASSERT_TRUE(ready(inHandler));
    {
        auto frame = frameNo(2);
        queuedBehindBusyHandler = frame;
        busy->send(frame);
    }
    // The destructor joins the consumer; let the handler return first.
    auto destroyed = std::async(std::launch::async, [&] { busy.reset(); });
    release.set_value();
    ASSERT_TRUE(ready(destroyed));
    // Frame 2, still queued at destruction, was freed along with the stream.
    EXPECT_TRUE(queuedBehindBusyHandler.expired());
}

} // namespace
