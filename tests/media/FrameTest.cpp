#include "app/code/controller/media/VXFrame.h"

#include "MediaTestSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include <functional>
#include <memory>
#include <string>
#include <vector>

using tavro::test::media::LentPool;

namespace {

// A reference-counted block that counts its release: it shows whether the
// AVFrame holding it was freed.
struct Marker
{
    int released = 0;

    AVBufferRef *buffer()
    {
        auto *data = static_cast<std::uint8_t *>(av_mallocz(64));
        return av_buffer_create(data, 64, &Marker::release, this, 0);
    }
    static void release(void *opaque, std::uint8_t *data)
    {
        ++static_cast<Marker *>(opaque)->released;
        av_free(data);
    }
};

enum class Samples { Marker, OwnBlock, AudioBlock };

TEST(MediaFrame, DestructionFreesWhatTheFrameOwns)
{
    struct Row
    {
        std::string name;
        vx::FrameType type;
        bool pooled;
        bool ownsSamples;
        // Where data[0] points: into the marker (freed with the AVFrame) or
        // to a block of its own that the vx::Frame must free.
        Samples samples;
        int expectReleased;
    };
    const Row rows[] = {
        {"video, unpooled", vx::FrameType::Video, false, false, Samples::OwnBlock, 1},
        {"audio owning its samples", vx::FrameType::Audio, false, true, Samples::AudioBlock, 1},
        {"audio with borrowed samples", vx::FrameType::Audio, false, false, Samples::Marker, 1},
        {"audio, pooled, owning its samples", vx::FrameType::Audio, true, true, Samples::AudioBlock, 0},
        {"no type", vx::FrameType::None, false, false, Samples::Marker, 1},
        {"no type, pooled", vx::FrameType::None, true, false, Samples::Marker, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        Marker marker;
        AVFrame *av = av_frame_alloc();
        ASSERT_NE(av, nullptr);
        av->buf[0] = marker.buffer();
        switch (row.samples) {
        case Samples::Marker:
            av->data[0] = av->buf[0]->data;
            break;
        case Samples::OwnBlock:
            av->data[0] = static_cast<std::uint8_t *>(av_malloc(128));
            break;
        case Samples::AudioBlock:
            ASSERT_GE(av_samples_alloc(av->data, av->linesize, 2, 32, AV_SAMPLE_FMT_S16, 1), 0);
            break;
        }
        {
            auto frame = std::make_shared<vx::Frame>(row.type);
            frame->frame = av;
            frame->pooled = row.pooled;
            frame->ownsSamples = row.ownsSamples;
        }
        EXPECT_EQ(marker.released, row.expectReleased);
        if (row.expectReleased == 0) {
            // Left to its pool; samples the frame owned are gone already.
            if (row.ownsSamples) {
                EXPECT_EQ(av->data[0], nullptr);
            }
            av_frame_free(&av);
            EXPECT_EQ(marker.released, 1);
        }
    }

    // Without an AVFrame there is nothing to free.
    for (auto type : {vx::FrameType::Video, vx::FrameType::Audio, vx::FrameType::None}) {
        auto frame = std::make_shared<vx::Frame>(type);
        frame->pooled = true;
        frame->ownsSamples = true;
    }
}

TEST(MediaFrame, PooledVideoGoesBackToItsPool)
{
    constexpr unsigned kIndex = 5;
    std::vector<std::shared_ptr<vx::Frame>> frames;
    {
        LentPool lent(kIndex, 1280, 720);
        ASSERT_TRUE(lent.complete());
        for (int i = 0; i < FramePoolManager::kCapacity; ++i) {
            auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
            frame->index = kIndex;
            frame->frame = lent.take();
            frame->pooled = true;
            frames.push_back(frame);
        }
        EXPECT_FALSE(lent.lendsAgain());
    }
    frames.clear();
    EXPECT_TRUE(LentPool(kIndex, 1280, 720).complete()) << "the pool lends its whole capacity again";
}

} // namespace
