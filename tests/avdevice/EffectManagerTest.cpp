// The video-effect manager's road into the engine: frames through its
// stream and the frame-injection pacer into a real vx_video_input source.

#include "AvDeviceTestSupport.h"

#include "app/code/controller/media/VXFrame.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/obs_core/obs_compat.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "frameworks/qt/tool/WallClock.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

using namespace avdevice_test;
using tavro::test::ObsEngine;
using tavro::test::regionHasColour;

namespace {

constexpr uint kEffectCam = 6;
constexpr uint kEffectNetCam = 0x80000006u;

// A 64 x 64 I420 frame of one grey level at the pts (ms).
vx::FramePtr greyFrame(uint index, std::uint8_t luma, std::int64_t pts)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = index;
    frame->frame = av_frame_alloc();
    frame->frame->width = 64;
    frame->frame->height = 64;
    frame->frame->format = AV_PIX_FMT_YUVJ420P;
    // A frame of the graph owns its picture as one image allocation.
    EXPECT_GT(av_image_alloc(frame->frame->data, frame->frame->linesize, 64, 64, AV_PIX_FMT_YUVJ420P, 32), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? 64 : 32;
        for (int row = 0; row < rows; ++row)
            memset(frame->frame->data[plane] + row * frame->frame->linesize[plane], plane == 0 ? luma : 128,
                   std::size_t(rows));
    }
    frame->frame->pts = pts;
    frame->pts = pts;
    return frame;
}

class EffectManager : public AvDeviceEngineTest
{
protected:
    void SetUp() override
    {
        AvDeviceEngineTest::SetUp();
        if (IsSkipped())
            return;
        // Marks of an earlier test of the process are not this test's; no
        // engine runs now, so nothing marks.
        LatencyTracker::getInstance().resetForTests();
        startEngine();
        LatencyTracker::getInstance().setEnabled(true);
    }

    // The camera's source on the canvas; its UUID.
    QString placeCamera(uint index, const QString &key)
    {
        manager().AvDeviceInfoAdd(index, key);
        return obs().sourceUuid(obs().getSourceByCamIndex(0, index).sourceHandle());
    }

    bool canvasShows(std::uint8_t grey)
    {
        return engine
            ->waitForPicture([&](const ObsEngine::Picture &picture) {
                return regionHasColour(picture, 8, 8, 48, 48, {grey, grey, grey}, 6);
            })
            .has_value();
    }
};

} // namespace

TEST_F(EffectManager, FramesReachTheSourceOncePerEngineFrameAndStopBlanksIt)
{
    const QString uuid = placeCamera(kEffectCam, QStringLiteral("198_328F_E1"));
    VideoEffectManager effect(kEffectCam, uuid);
    effect.startWork();
    EXPECT_TRUE(ObsInjectPacer::getInstance().channelIds().contains(kEffectCam));
    // A local camera gets no tap.
    OBSSourceAutoRelease source = obs_get_source_by_uuid(uuid.toUtf8().constData());
    EXPECT_EQ(obs_source_filter_count(source), 0u);

    const std::int64_t pts = vx::wallclock::nowMs();
    effect.getVideoReceiver().lock()->send(greyFrame(kEffectCam, 200, pts));
    ASSERT_TRUE(canvasShows(200));
    LatencyTracker &tracker = LatencyTracker::getInstance();
    for (int stage : {4, 5, 6})
        EXPECT_EQ(tracker.lastKey(stage), pts) << stage;

    // The newest of a burst is what the engine shows last.
    for (int i = 1; i <= 10; ++i)
        effect.getVideoReceiver().lock()->send(greyFrame(kEffectCam, std::uint8_t(40 + i * 5), pts + i));
    ASSERT_TRUE(canvasShows(90));

    effect.stopWork();
    EXPECT_FALSE(ObsInjectPacer::getInstance().channelIds().contains(kEffectCam));
    // The source is blank again: the canvas behind it shows.
    ASSERT_TRUE(engine
                    ->waitForPicture([](const ObsEngine::Picture &picture) {
                        return regionHasColour(picture, 8, 8, 48, 48, {0, 0, 0}, 6);
                    })
                    .has_value());
}

TEST_F(EffectManager, ANetworkCameraGetsTheTapAndItsPtsInNanoseconds)
{
    const QString uuid = placeCamera(kEffectNetCam, QStringLiteral("300_NET_E2"));
    VideoEffectManager effect(kEffectNetCam, uuid);
    OBSSourceAutoRelease source = obs_get_source_by_uuid(uuid.toUtf8().constData());
    EXPECT_EQ(obs_source_filter_count(source), 1u);
    effect.startWork();
    const std::int64_t pts = vx::wallclock::nowMs();
    effect.getVideoReceiver().lock()->send(greyFrame(kEffectNetCam, 180, pts));
    ASSERT_TRUE(canvasShows(180));
    // The tap saw the frame's pts again: the engine got it in ns.
    EXPECT_TRUE(eventually([&] { return obsFrameEntries[obsFrameEntryIndex.load()].ptsMs.load() == pts; }));
    effect.stopWork();
}

TEST_F(EffectManager, WithoutASourceOrWithABrokenFrameNothingReachesTheEngine)
{
    VideoEffectManager orphan(kEffectCam);
    const vx::FramePtr held = greyFrame(kEffectCam, 90, 1);
    for (int i = 0; i < 250; ++i)
        orphan.forwardFrameToObs(held->frame);
    EXPECT_EQ(log.count(QtWarningMsg, "obsSrc_ is nullptr, camIndex: 6"), 3);

    const QString uuid = placeCamera(kEffectCam, QStringLiteral("198_328F_E3"));
    VideoEffectManager effect(kEffectCam, uuid);
    AVFrame *empty = av_frame_alloc();
    empty->width = 64;
    empty->height = 64;
    effect.forwardFrameToObs(empty);
    av_frame_free(&empty);
    EXPECT_EQ(log.count(QtCriticalMsg, "Invalid frame for OBS: data="), 1);
    EXPECT_EQ(LatencyTracker::getInstance().markCount(6), 0u);
}
