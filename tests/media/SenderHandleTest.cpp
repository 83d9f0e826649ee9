/*
 * Checks the weak handle through which media code reaches frame consumers. A FrameSenderHandle
 * refers to a stream without keeping it alive, and its equality and hash follow the referenced
 * object, so a FrameSenderSet keeps one entry per live stream. sendToLiveSenders pushes one frame
 * to every live stream in a set and returns how many received it. Dead entries stay in the set
 * until the owner erases them.
 */
#include "app/code/controller/media/VXMediaInterface.h"
#include "app/code/tool/container/VXStream.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using tavro::test::media::frameNo;

namespace {

using FrameStream = vx::Stream<vx::FramePtr>;

TEST(MediaSenderHandle, HandleOfAGoneStreamIsSkippedAndStaysUntilRemoved)
{
    auto stream = std::make_shared<FrameStream>();
    const vx::FrameSenderHandle handle(stream);
    vx::FrameSenderSet senders{handle};
    EXPECT_FALSE(handle.expired());
    EXPECT_EQ(handle.get(), stream.get());

    std::weak_ptr<FrameStream> watch = stream;
    stream.reset();
    EXPECT_TRUE(watch.expired()) << "the handle does not keep the stream alive";
    EXPECT_TRUE(handle.expired());
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(handle.lock(), nullptr);

    int beforeSend = 0;
    // With no live stream the count is 0 and the callback is never run.
    EXPECT_EQ(vx::sendToLiveSenders(senders, frameNo(1), [&] { ++beforeSend; }), 0u);
    EXPECT_EQ(beforeSend, 0);
    // The dead handle stays in the set; erasing it with the same handle removes it.
    EXPECT_EQ(senders.size(), 1u);
    senders.erase(handle);
    EXPECT_TRUE(senders.empty());

    EXPECT_TRUE(vx::FrameSenderHandle().expired());
    EXPECT_TRUE(vx::FrameSenderHandle(std::shared_ptr<FrameStream>()).expired());
}

TEST(MediaSenderHandle, SenderSetKeepsOneEntryPerStreamAndNeverTakesANewStreamForADeadOne)
{
    vx::FrameSenderSet senders;
    auto first = std::make_shared<FrameStream>();
    auto second = std::make_shared<FrameStream>();
    senders.insert(vx::FrameSenderHandle(first));
    senders.insert(vx::FrameSenderHandle(first));
    senders.insert(vx::FrameSenderHandle(second));
    EXPECT_EQ(senders.size(), 2u);

    first.reset();
    auto third = std::make_shared<FrameStream>();
    // The new stream gets its own entry instead of taking over the dead one's.
    EXPECT_TRUE(senders.insert(vx::FrameSenderHandle(third)).second);
    EXPECT_EQ(senders.size(), 3u);

    const auto frame = frameNo(9);
    // Of three entries, only the two live streams receive the frame.
    EXPECT_EQ(vx::sendToLiveSenders(senders, frame), 2u);
    // Every live consumer got the very same frame, once.
    for (const auto &stream : {second, third}) {
        EXPECT_EQ(stream->size(), 1u);
        EXPECT_EQ(stream->front(), frame);
    }

    // Removing with a fresh handle to the same stream.
    senders.erase(vx::FrameSenderHandle(third));
    EXPECT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders.count(vx::FrameSenderHandle(second)), 1u);
}

TEST(MediaSenderHandle, EqualityAndHashFollowTheObject)
{
    const std::hash<vx::FrameSenderHandle> hash;
    auto a = std::make_shared<FrameStream>();
    auto b = std::make_shared<FrameStream>();
    const vx::FrameSenderHandle a1(a);
    const vx::FrameSenderHandle a2(a);
    const vx::FrameSenderHandle b1(b);
    EXPECT_TRUE(a1 == a2);
    EXPECT_EQ(hash(a1), hash(a2));
    EXPECT_FALSE(a1 == b1);
    // While the streams are alive, handles to different streams hash differently here.
    EXPECT_NE(hash(a1), hash(b1));

    a.reset();
    b.reset();
    // Once their streams are gone all handles are alike, and like an empty one.
    EXPECT_TRUE(a1 == b1);
    EXPECT_TRUE(a1 == vx::FrameSenderHandle());
    EXPECT_EQ(hash(a1), hash(b1));
}

} // namespace
