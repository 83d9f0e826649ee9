// A camera's area close-up straightened into the whole picture: frames with a
// white quadrilateral on black fed into a video-effect manager, read back from
// the pacer channel as the engine's graphics tick delivers them.

#include "AvDeviceTestSupport.h"

#include "app/code/controller/media/VXFrame.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "frameworks/qt/tool/WallClock.h"

#include <QPolygonF>
#include <QSignalSpy>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
}

#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

using namespace avdevice_test;

namespace {

constexpr uint kCam = 8;
constexpr std::uint8_t kBlack = 16;
constexpr std::uint8_t kWhite = 235;

using Corners = std::array<QPointF, 4>;
// Left top, right top, right bottom, left bottom.
const Corners kArea{QPointF(0.25, 0.2), QPointF(0.8, 0.3), QPointF(0.7, 0.85), QPointF(0.2, 0.75)};

QVariantList toVariant(const Corners &corners)
{
    return {corners[0], corners[1], corners[2], corners[3]};
}

// Black with the area white, in I420 of the given format; lines padded when
// asked, as a decoder may pad them.
vx::FramePtr areaFrame(int width, int height, const Corners &area, int format = AV_PIX_FMT_YUV420P, int align = 1)
{
    auto frame = std::make_shared<vx::Frame>(vx::FrameType::Video);
    frame->index = kCam;
    frame->frame = av_frame_alloc();
    frame->frame->width = width;
    frame->frame->height = height;
    frame->frame->format = format;
    // A frame of the graph owns its picture as one image allocation.
    EXPECT_GT(av_image_alloc(frame->frame->data, frame->frame->linesize, width, height, AVPixelFormat(format), align),
              0);
    QPolygonF polygon;
    for (const QPointF &corner : area)
        polygon << QPointF(corner.x() * (width - 1), corner.y() * (height - 1));
    AVFrame *picture = frame->frame;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            picture->data[0][y * picture->linesize[0] + x] =
                polygon.containsPoint(QPointF(x, y), Qt::OddEvenFill) ? kWhite : kBlack;
    }
    const int chromaPlanes = format == AV_PIX_FMT_NV12 ? 1 : 2;
    for (int plane = 1; plane <= chromaPlanes; ++plane) {
        for (int y = 0; y < height / 2; ++y)
            memset(picture->data[plane] + y * picture->linesize[plane], 128, size_t(picture->linesize[plane]));
    }
    frame->pts = vx::wallclock::nowMs();
    picture->pts = frame->pts;
    return frame;
}

// The luma of the frames the pacer delivers.
struct Delivered
{
    std::mutex mutex;
    int count = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> luma;

    void take(const AVFrame *frame)
    {
        std::lock_guard lock(mutex);
        ++count;
        width = frame->width;
        height = frame->height;
        luma.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            memcpy(luma.data() + size_t(y) * size_t(width), frame->data[0] + y * frame->linesize[0], size_t(width));
    }
    // The darkest luma inside a margin from the edges.
    int darkestInside(int margin)
    {
        std::lock_guard lock(mutex);
        int darkest = std::numeric_limits<int>::max();
        for (int y = margin; y < height - margin; ++y) {
            for (int x = margin; x < width - margin; ++x)
                darkest = std::min(darkest, int(luma[size_t(y) * size_t(width) + size_t(x)]));
        }
        return darkest;
    }
    int at(int x, int y)
    {
        std::lock_guard lock(mutex);
        return luma[size_t(y) * size_t(width) + size_t(x)];
    }
};

class AreaCorrection : public AvDeviceEngineTest
{
protected:
    void SetUp() override
    {
        AvDeviceEngineTest::SetUp();
        if (IsSkipped())
            return;
        startEngine();
        effect.emplace(kCam);
        effect->startWork();
        // The test's sink in place of the engine source's.
        ObsInjectPacer::getInstance().registerChannel(kCam, [this](AVFrame *frame) { delivered.take(frame); });
    }
    void TearDown() override
    {
        if (effect)
            effect->stopWork();
    }

    // Sends the frame again and again until the pacer has delivered one
    // handled after this call: it holds two older ones at most.
    bool deliver(const std::function<vx::FramePtr()> &make)
    {
        const vx::FramePtr frame = make();
        int before = 0;
        {
            std::lock_guard lock(delivered.mutex);
            before = delivered.count;
        }
        return eventually([&] {
            effect->getVideoReceiver().lock()->send(frame);
            std::lock_guard lock(delivered.mutex);
            return delivered.count >= before + 3;
        });
    }

    bool correctedAt(int width, int height)
    {
        return deliver([&] { return areaFrame(width, height, kArea); }) && delivered.width == width
               && delivered.height == height && delivered.darkestInside(3) >= kWhite - 12;
    }
    bool unchangedAt(int width, int height)
    {
        return deliver([&] { return areaFrame(width, height, kArea); }) && delivered.at(1, 1) == kBlack
               && delivered.at(width / 2, height / 2) == kWhite;
    }

    std::optional<VideoEffectManager> effect;
    Delivered delivered;
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
};

} // namespace

TEST_F(AreaCorrection, TheRecordsAreaClipStraightensTheAreaIntoTheWholeFrame)
{
    ASSERT_TRUE(unchangedAt(160, 120));

    // Another camera's area changes nothing here.
    emit bus->sigManualWhiteBoardChecked(kCam + 1, toVariant(kArea));
    EXPECT_FALSE(effect->isCorrectionOn());

    manager().AvDeviceInfoAdd(kCam, QStringLiteral("198_328F_W1"));
    const std::shared_ptr<AvDeviceInfo> record = manager().getAvDeviceInfo(kCam);
    QSignalSpy checked(bus, &VXGlobalSignalSlot::sigManualWhiteBoardChecked);
    QSignalSpy toggled(bus, &VXGlobalSignalSlot::sigWhiteBoardToggled);
    record->setAreaClipLT(kArea[0]);
    record->setAreaClipRT(kArea[1]);
    record->setAreaClipRB(kArea[2]);
    record->setAreaClipLB(kArea[3]);
    record->setAreaClip(true);
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked.at(0).at(0).toUInt(), kCam);
    EXPECT_EQ(checked.at(0).at(1).value<QVariant>().toList(), toVariant(kArea));
    EXPECT_TRUE(toggled.isEmpty());
    EXPECT_TRUE(correctedAt(160, 120));
    // Padded lines read as well, and a new size builds its own table.
    EXPECT_TRUE(deliver([] { return areaFrame(160, 120, kArea, AV_PIX_FMT_YUV420P, 64); }));
    EXPECT_GE(delivered.darkestInside(3), kWhite - 12);
    EXPECT_TRUE(correctedAt(320, 240));

    record->setAreaClip(false);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled.at(0), (QList<QVariant>{kCam, false}));
    EXPECT_EQ(checked.size(), 1);
    EXPECT_TRUE(unchangedAt(320, 240));

    // On again without a new area: the last one holds.
    emit bus->sigWhiteBoardToggled(kCam, true);
    EXPECT_TRUE(correctedAt(160, 120));
}

TEST_F(AreaCorrection, UnusableAreasAreRefusedAndLeaveTheCorrectionAsItWas)
{
    emit bus->sigWhiteBoardToggled(kCam, true);
    EXPECT_FALSE(effect->isCorrectionOn()) << "no area yet";

    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        QVariant points;
    };
    const Case cases[] = {
        {"crossing", QVariantList{kArea[0], kArea[2], kArea[1], kArea[3]}},
        {"concave", QVariantList{kArea[0], QPointF(0.5, 0.6), kArea[2], kArea[3]}},
        {"outside", QVariantList{kArea[0], QPointF(1.2, 0.3), kArea[2], kArea[3]}},
        {"not a number", QVariantList{kArea[0], QPointF(nan, 0.3), kArea[2], kArea[3]}},
        {"three points", QVariantList{kArea[0], kArea[1], kArea[2]}},
        {"on one line", QVariantList{QPointF(0.1, 0.1), QPointF(0.5, 0.1), QPointF(0.9, 0.1), QPointF(0.5, 0.9)}},
        {"no points", QVariant(QStringLiteral("area"))},
    };
    for (bool on : {false, true}) {
        if (on)
            emit bus->sigManualWhiteBoardChecked(kCam, toVariant(kArea));
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (on ? " while on" : " while off"));
            log.clear();
            emit bus->sigManualWhiteBoardChecked(kCam, c.points);
            EXPECT_EQ(log.count(QtWarningMsg, "VideoEffectManager: area refused"), 1);
            EXPECT_EQ(effect->isCorrectionOn(), on);
        }
    }
    // The earlier area still straightens the frames.
    EXPECT_TRUE(correctedAt(160, 120));
}

TEST_F(AreaCorrection, FramesWithoutATableGoOnUnchangedAndCorrectionGoesOff)
{
    emit bus->sigManualWhiteBoardChecked(kCam, toVariant(kArea));
    // Odd sizes and a two-plane format have no table.
    struct Case
    {
        int width;
        int height;
        int format;
    };
    for (const Case &c : {Case{161, 120, AV_PIX_FMT_YUV420P}, Case{160, 120, AV_PIX_FMT_NV12}}) {
        SCOPED_TRACE(c.width);
        emit bus->sigWhiteBoardToggled(kCam, true);
        log.clear();
        ASSERT_TRUE(deliver([&] { return areaFrame(c.width, c.height, kArea, c.format); }));
        EXPECT_EQ(delivered.at(1, 1), kBlack);
        EXPECT_EQ(delivered.at(c.width / 2, c.height / 2), kWhite);
        EXPECT_FALSE(effect->isCorrectionOn());
        EXPECT_EQ(log.count(QtWarningMsg, "VideoEffectManager: no correction table"), 1);
    }
}
