// The detector task: its size, the one-frame hand-over between a feeding
// and a running thread, the wake-up for shutdown, the frame formats and the
// scaling of the detections back to the fed frame.
#include "WhiteboardTestSupport.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>

using cnn_test::expectErrors;
using cnn_test::StdoutCapture;
using namespace std::chrono_literals;

namespace {

// Every wait below is bounded by this deadline, so a hand-over that never happens fails the test
// instead of hanging it.
constexpr auto kDeadline = 10s;

// A fed frame and its planes.
struct Frame
{
    // planes points into bytes and is set only once bytes is complete.
    int width = 0;
    int height = 0;
    int format = 0;
    std::vector<uint8_t> bytes;
    ImagePlanes planes{};
};

// BT.601 limited range, as the converters read it.
void toYuv(int r, int g, int b, uint8_t &y, uint8_t &u, uint8_t &v)
{
    // White (255, 255, 255) gives y = 16 + 219 = 235, and both chroma sums cancel to 0, so u = v =
    // 128.
    y = uint8_t(std::lround(16.0 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0));
    u = uint8_t(std::lround(128.0 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0));
    v = uint8_t(std::lround(128.0 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0));
}

// A frame of one colour in the given format.
Frame uniformFrame(int width, int height, int format, int r, int g, int b)
{
    Frame f{width, height, format, {}, {}};
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    uint8_t y, u, v;
    toYuv(r, g, b, y, u, v);
    switch (format) {
    case WHITEBOARD_FORMAT_BGR24:
    case WHITEBOARD_FORMAT_RGB24:
        for (std::size_t i = 0; i < pixels; ++i) {
            const uint8_t rgb[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
            const bool bgr = format == WHITEBOARD_FORMAT_BGR24;
            f.bytes.insert(f.bytes.end(), {rgb[bgr ? 2 : 0], rgb[1], rgb[bgr ? 0 : 2]});
        }
        break;
    case WHITEBOARD_FORMAT_YUYV:
        for (std::size_t i = 0; i < pixels / 2; ++i)
            f.bytes.insert(f.bytes.end(), {y, u, y, v});
        break;
    case WHITEBOARD_FORMAT_I420:
        f.bytes.assign(pixels, y);
        f.bytes.insert(f.bytes.end(), pixels / 4, u);
        f.bytes.insert(f.bytes.end(), pixels / 4, v);
        break;
    case WHITEBOARD_FORMAT_NV12:
        f.bytes.assign(pixels, y);
        for (std::size_t i = 0; i < pixels / 4; ++i)
            f.bytes.insert(f.bytes.end(), {u, v});
        break;
    default:
        f.bytes.assign(pixels * 3, uint8_t(r));
    }
    f.planes.plane[0] = f.bytes.data();
    // Only I420 gets separate U and V plane pointers; every other layout is reached through
    // plane[0] alone.
    if (format == WHITEBOARD_FORMAT_I420) {
        f.planes.plane[1] = f.bytes.data() + pixels;
        // For 160 x 90, Y takes 14400 bytes and U 3600, so V starts at 14400 * 5 / 4 = 18000.
        f.planes.plane[2] = f.bytes.data() + pixels * 5 / 4;
    }
    return f;
}

// An I420 picture of the board scene (grey: luma only).
Frame sceneI420(int width, int height)
{
    const std::vector<uint8_t> rgb = whiteboard_test::boardScene(width, height);
    Frame f{width, height, WHITEBOARD_FORMAT_I420, {}, {}};
    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    for (std::size_t i = 0; i < pixels; ++i)
        f.bytes.push_back(uint8_t(16 + (rgb[3 * i] * 219 + 127) / 255));
    // Neutral chroma of 128 fills both quarter planes, pixels / 2 bytes in all, which keeps the
    // picture grey.
    f.bytes.insert(f.bytes.end(), pixels / 2, 128);
    f.planes.plane[0] = f.bytes.data();
    f.planes.plane[1] = f.bytes.data() + pixels;
    f.planes.plane[2] = f.bytes.data() + pixels * 5 / 4;
    return f;
}

struct TaskDeleter
{
    // The C API takes the address of the task pointer, so the deleter passes its own copy.
    void operator()(WhiteboardDetectTask *t) const { whiteboard_detect_yolov8_task_destory(&t); }
};
using TaskPtr = std::unique_ptr<WhiteboardDetectTask, TaskDeleter>;

TaskPtr createTask(int width, int height)
{
    WhiteboardDetectTask *t = nullptr;
    // If creation fails, the expectation is recorded and the returned pointer owns null.
    EXPECT_EQ(whiteboard_detect_yolov8_task_create(&t, width, height), 0);
    return TaskPtr(t);
}

// True once a run waits for a frame.
bool waitForWaitingRun(WhiteboardDetectTask *task)
{
    // Polls the waiting flag under the task's mutex every millisecond until the deadline. A feed
    // sent before the flag is set would be dropped.
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end) {
        {
            std::lock_guard<std::mutex> lock(task->mutex);
            if (task->waiting)
                return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// One run on its own thread, fed `frame` once it waits.
int runOn(WhiteboardDetectTask *task, const Frame &frame, WhiteboardDetectResult &result)
{
    // The run blocks until a frame arrives, so it must run on another thread while this one feeds.
    std::future<int> run = std::async(std::launch::async, [&] { return whiteboard_detect_yolov8_task_run(task, &result); });
    EXPECT_TRUE(waitForWaitingRun(task));
    EXPECT_EQ(whiteboard_detect_yolov8_task_feed(task, &frame.planes, frame.width, frame.height, frame.format), 0);
    EXPECT_EQ(run.wait_for(kDeadline), std::future_status::ready);
    return run.get();
}

std::vector<uint8_t> networkPixels(const WhiteboardDetectTask *task)
{
    // Reads task->width * task->height * 3 bytes from the network picture.
    return std::vector<uint8_t>(task->network.data,
                                task->network.data + std::size_t(task->width) * std::size_t(task->height) * 3);
}

TEST(WhiteboardTask, CreateFloorsTheSizeToMultiplesOf32AndRefusesBadArguments)
{
    // 520 x 300 is floored to multiples of 32, giving 512 x 288, which is 16 x 9 blocks.
    const TaskPtr task = createTask(520, 300);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->width, 512);
    EXPECT_EQ(task->height, 288);
    ASSERT_NE(task->slot, nullptr);
    EXPECT_EQ(task->ready, 0);
    EXPECT_EQ(task->waiting, 0);
    EXPECT_EQ(task->head.level_grids.size(), 3u);
    EXPECT_EQ(task->head.distance_layer, wbdetect::model_layers() + 53);

    StdoutCapture capture;
    EXPECT_EQ(whiteboard_detect_yolov8_task_create(nullptr, 512, 288), -1);
    // A non-null marker shows that a refused create clears the caller's pointer.
    WhiteboardDetectTask *small = reinterpret_cast<WhiteboardDetectTask *>(0x1);
    EXPECT_EQ(whiteboard_detect_yolov8_task_create(&small, 31, 288), -1);
    EXPECT_EQ(small, nullptr);
    WhiteboardDetectTask *none = nullptr;
    EXPECT_EQ(whiteboard_detect_yolov8_task_destory(nullptr), -1);
    EXPECT_EQ(whiteboard_detect_yolov8_task_destory(&none), -1);
    expectErrors(capture, {{"whiteboard_detect_yolov8_task_create", "null pointer"},
                           {"whiteboard_detect_yolov8_task_create", "network size 31 x 288 is below 32 x 32"},
                           {"whiteboard_detect_yolov8_task_destory", "null pointer"},
                           {"whiteboard_detect_yolov8_task_destory", "null pointer"}});

    // The calls on a null task give -1 at once.
    WhiteboardDetectResult result{};
    const Frame frame = uniformFrame(64, 32, WHITEBOARD_FORMAT_RGB24, 1, 2, 3);
    EXPECT_EQ(whiteboard_detect_yolov8_task_run(nullptr, &result), -1);
    EXPECT_EQ(whiteboard_detect_yolov8_task_feed(nullptr, &frame.planes, 64, 32, WHITEBOARD_FORMAT_RGB24), -1);
    EXPECT_EQ(whiteboard_detect_yolov8_task_feed(task.get(), nullptr, 64, 32, WHITEBOARD_FORMAT_RGB24), -1);
    EXPECT_EQ(whiteboard_detect_yolov8_task_wakeup(nullptr), -1);

    WhiteboardDetectTask *destroyed = nullptr;
    ASSERT_EQ(whiteboard_detect_yolov8_task_create(&destroyed, 64, 64), 0);
    EXPECT_EQ(whiteboard_detect_yolov8_task_destory(&destroyed), 0);
    EXPECT_EQ(destroyed, nullptr);
}

// A feed with no waiting run leaves ready at 0 and the slot untouched. Only the frame fed while a
// run waits is converted into network.
TEST(WhiteboardTask, AFeedWithoutAWaitingRunIsDroppedAndTheNextRunTakesTheNextFeed)
{
    const TaskPtr task = createTask(64, 32);
    const Frame early = uniformFrame(128, 64, WHITEBOARD_FORMAT_RGB24, 9, 9, 9);
    EXPECT_EQ(whiteboard_detect_yolov8_task_feed(task.get(), &early.planes, 128, 64, WHITEBOARD_FORMAT_RGB24), 0);
    EXPECT_EQ(task->ready, 0);
    EXPECT_EQ(task->slot->width, 0u);
    EXPECT_EQ(task->slot->data[0], 0);

    const Frame next = uniformFrame(96, 48, WHITEBOARD_FORMAT_RGB24, 40, 50, 60);
    WhiteboardDetectResult result{};
    result.count = 9;
    EXPECT_EQ(runOn(task.get(), next, result), 0);
    EXPECT_EQ(result.count, 0); // no model in this process
    // network records the fed frame's own size, 96 x 48, and not the task's 64 x 32.
    EXPECT_EQ(task->network.width, 96u);
    EXPECT_EQ(task->network.height, 48u);
    EXPECT_EQ(task->network.format, WHITEBOARD_FORMAT_RGB24);
    EXPECT_EQ(task->network.data[0], 40);
    EXPECT_EQ(task->ready, 0);
}

// A wakeup makes the waiting run return -1 without touching the result, and it releases the slot.
// From then on feed still returns 0 but stores nothing, and both run calls return -1 and leave
// their outputs as they were.
TEST(WhiteboardTask, WakeupEndsAWaitingRunAndEveryLaterOne)
{
    const TaskPtr task = createTask(64, 32);
    WhiteboardDetectResult result{};
    result.count = 5;
    result.scores[0] = 0.5f;
    std::future<int> run = std::async(std::launch::async, [&] { return whiteboard_detect_yolov8_task_run(task.get(), &result); });
    ASSERT_TRUE(waitForWaitingRun(task.get()));
    EXPECT_EQ(whiteboard_detect_yolov8_task_wakeup(task.get()), 0);
    ASSERT_EQ(run.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(run.get(), -1);
    EXPECT_EQ(result.count, 5);
    EXPECT_EQ(result.scores[0], 0.5f);
    EXPECT_EQ(task->slot, nullptr);

    // A second wakeup, a feed and a run change nothing more.
    EXPECT_EQ(whiteboard_detect_yolov8_task_wakeup(task.get()), 0);
    const Frame frame = uniformFrame(64, 32, WHITEBOARD_FORMAT_RGB24, 1, 2, 3);
    EXPECT_EQ(whiteboard_detect_yolov8_task_feed(task.get(), &frame.planes, 64, 32, WHITEBOARD_FORMAT_RGB24), 0);
    EXPECT_EQ(task->ready, 0);
    EXPECT_EQ(whiteboard_detect_yolov8_task_run(task.get(), &result), -1);
    OptimalQuad quad{};
    quad.found = 3;
    EXPECT_EQ(whiteboard_detect_yolov8_task_run_optimal(task.get(), &quad), -1);
    EXPECT_EQ(quad.found, 3);
    EXPECT_EQ(result.count, 5);
}

TEST(WhiteboardTask, EveryFormatReachesTheNetworkAsRgb)
{
    const TaskPtr task = createTask(64, 32);
    const int formats[] = {WHITEBOARD_FORMAT_BGR24, WHITEBOARD_FORMAT_RGB24, WHITEBOARD_FORMAT_YUYV,
                           WHITEBOARD_FORMAT_I420, WHITEBOARD_FORMAT_NV12};
    int shade = 0;
    for (int format : formats) {
        SCOPED_TRACE(format);
        // A different colour each time, so that every frame shows.
        const int r = 200 - shade;
        const int g = 100 + shade;
        const int b = 50;
        shade += 10;
        // The colour steps by 10 per format, so a picture left from the previous format would miss
        // the tolerance.
        const Frame frame = uniformFrame(160, 90, format, r, g, b);
        WhiteboardDetectResult result{};
        StdoutCapture capture;
        EXPECT_EQ(runOn(task.get(), frame, result), 0);
        EXPECT_EQ(capture.text(), "");
        EXPECT_EQ(task->slot->format, format);
        EXPECT_EQ(task->network.format, WHITEBOARD_FORMAT_RGB24);
        EXPECT_EQ(task->network.width, 160u);
        EXPECT_EQ(task->network.height, 90u);
        const std::vector<uint8_t> pixels = networkPixels(task.get());
        int worst = 0;
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            worst = std::max({worst, std::abs(pixels[i] - r), std::abs(pixels[i + 1] - g), std::abs(pixels[i + 2] - b)});
        // Three levels per channel leave room for the rounding of the limited-range YUV values.
        EXPECT_LE(worst, 3);
    }
}

// With the synthetic model loaded, the first run finds detections. A frame in format 999 then
// makes both put_frame and get_frame report it, yet the run returns 0 using the picture left in
// network.
TEST(WhiteboardTask, AnUnsupportedFormatIsReportedTwiceAndTheRunSeesThePreviousPicture)
{
    whiteboard_test::initSyntheticModel(4);
    const TaskPtr task = createTask(128, 64);
    const Frame first = sceneI420(256, 128);
    WhiteboardDetectResult before{};
    ASSERT_EQ(runOn(task.get(), first, before), 0);
    ASSERT_GT(before.count, 0);
    const std::vector<uint8_t> picture = networkPixels(task.get());

    Frame odd = uniformFrame(300, 200, 999, 255, 255, 255);
    WhiteboardDetectResult after{};
    StdoutCapture capture;
    ASSERT_EQ(runOn(task.get(), odd, after), 0);
    expectErrors(capture, {{"put_frame", "image format not support"}, {"get_frame", "image format not support"}});
    EXPECT_EQ(task->slot->format, 999);
    EXPECT_EQ(networkPixels(task.get()), picture);

    // The same detections, now scaled to the 300 x 200 frame the slot recorded.
    ASSERT_EQ(after.count, before.count);
    const float sx = 300.0f / 128.0f;
    const float sy = 200.0f / 64.0f;
    for (int i = 0; i < after.count; ++i) {
        EXPECT_EQ(after.scores[i], before.scores[i]);
        // The earlier result was scaled from the 128 x 64 network to the 256 x 128 frame, a factor
        // of 2. Halving it recovers network coordinates, which are then scaled to 300 x 200.
        EXPECT_EQ(after.boxes[i][0], before.boxes[i][0] / 2.0f * sx);
        EXPECT_EQ(after.boxes[i][3], before.boxes[i][3] / 2.0f * sy);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(after.keypoints[i][j][0], before.keypoints[i][j][0] / 2.0f * sx);
            EXPECT_EQ(after.keypoints[i][j][1], before.keypoints[i][j][1] / 2.0f * sy);
        }
    }
}

// 1920 / 512 and 1080 / 288 are both 3.75, so each coordinate of the run equals the raw network
// output times 3.75, while scores stay unchanged.
TEST(WhiteboardTask, DetectionsOfA1080pFrameAreScaledBy3_75)
{
    whiteboard_test::initSyntheticModel(4);
    const TaskPtr task = createTask(512, 288);
    const Frame frame = sceneI420(1920, 1080);
    WhiteboardDetectResult result{};
    ASSERT_EQ(runOn(task.get(), frame, result), 0);

    // The network's own detections on the picture the run took.
    wbdetect::DetectHeadState state(1, {4, 3}, {64, 128, 256}, wbdetect::model_layers() + wbdetect::kDistanceLayer);
    WhiteboardDetectResult raw{};
    wbdetect::whiteboard_detect_yolov8_inference(task->network.data, state, &raw, 512, 288, 512 * 3);
    ASSERT_GT(raw.count, 0);
    ASSERT_EQ(result.count, raw.count);
    for (int i = 0; i < raw.count; ++i) {
        EXPECT_EQ(result.scores[i], raw.scores[i]);
        for (int v = 0; v < 4; ++v)
            EXPECT_EQ(result.boxes[i][v], raw.boxes[i][v] * 3.75f);
        for (int j = 0; j < 4; ++j) {
            EXPECT_EQ(result.keypoints[i][j][0], raw.keypoints[i][j][0] * 3.75f);
            EXPECT_EQ(result.keypoints[i][j][1], raw.keypoints[i][j][1] * 3.75f);
            EXPECT_EQ(result.keypoint_scores[i][j], raw.keypoint_scores[i][j]);
        }
    }

    // The same picture as a ready image gives the same detections; the
    // optimal quadrilateral is one of them, in the frame's pixels.
    WhiteboardDetectResult direct{};
    // Given the frame size 1920 x 1080, detect_image applies the same 3.75 scale, so its boxes
    // match the run's.
    EXPECT_EQ(whiteboard_detect_yolov8_task_detect_image(task.get(), &direct, task->network.data, 1920, 1080), 0);
    ASSERT_EQ(direct.count, result.count);
    EXPECT_EQ(direct.boxes[0][2], result.boxes[0][2]);
    OptimalQuad expected{};
    EXPECT_EQ(whiteboard_detect_get_optimal_result(&result, &expected, 1920, 1080), 0);
    OptimalQuad quad{};
    // run_optimal waits for a feed as run does. It must give the same quadrilateral that
    // whiteboard_detect_get_optimal_result derives from the run's detections at the frame's size.
    std::future<int> optimal =
        std::async(std::launch::async, [&] { return whiteboard_detect_yolov8_task_run_optimal(task.get(), &quad); });
    ASSERT_TRUE(waitForWaitingRun(task.get()));
    whiteboard_detect_yolov8_task_feed(task.get(), &frame.planes, frame.width, frame.height, frame.format);
    ASSERT_EQ(optimal.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(optimal.get(), 0);
    EXPECT_EQ(quad.found, expected.found);
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(quad.points[j].x, expected.points[j].x);
        EXPECT_EQ(quad.points[j].y, expected.points[j].y);
    }
}

// Records every frame put into a slot, in order; the put runs under the
// task's mutex.
std::vector<uint32_t> g_puts;
// The task's own put function, which the recorder forwards to so that frames are still stored as
// usual.
PutFrameFn g_put = nullptr;

int recordingPut(FrameHolder *slot, const ImagePlanes *planes, int width, int height, int format, int net_width,
                 int net_height)
{
    // The width is recorded before forwarding, so g_puts lists every put in call order.
    g_puts.push_back(uint32_t(width));
    return g_put(slot, planes, width, height, format, net_width, net_height);
}

// A runner thread races a feeding loop that cycles through widths 32 to 130 until 150 puts are
// recorded. The widths the runner takes must equal the recorded puts in order, so no put frame is
// lost or taken twice.
TEST(WhiteboardTask, FeedingAndRunningThreadsHandOverEveryFrameExactlyOnce)
{
    constexpr int kHandOvers = 150;
    const TaskPtr task = createTask(64, 32);
    g_put = task->put_frame;
    task->put_frame = recordingPut;

    // Frames told apart by their width.
    std::vector<Frame> frames;
    for (int i = 0; i < 50; ++i)
        frames.push_back(uniformFrame(32 + 2 * i, 32, WHITEBOARD_FORMAT_RGB24, i, i, i));

    std::vector<uint32_t> taken;
    std::atomic<int> runs{0};
    std::thread runner([&] {
        WhiteboardDetectResult result{};
        while (whiteboard_detect_yolov8_task_run(task.get(), &result) == 0) {
            taken.push_back(task->network.width);
            ++runs;
        }
    });

    // g_puts is read under the same mutex that the put runs under.
    auto putCount = [&] {
        std::lock_guard<std::mutex> lock(task->mutex);
        return int(g_puts.size());
    };
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    for (std::size_t i = 0; putCount() < kHandOvers && std::chrono::steady_clock::now() < end; ++i) {
        const Frame &f = frames[i % frames.size()];
        whiteboard_detect_yolov8_task_feed(task.get(), &f.planes, f.width, f.height, f.format);
        // Yielding every third feed gives the runner time to get back to waiting, so that
        // hand-overs keep happening.
        if (i % 3 == 0)
            std::this_thread::yield();
    }
    // Every frame put is taken before the shutdown.
    while (runs < putCount() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(1ms);
    // The runner's pending run returns -1, which ends its loop and lets the join finish.
    whiteboard_detect_yolov8_task_wakeup(task.get());
    runner.join();

    EXPECT_GE(int(g_puts.size()), kHandOvers);
    EXPECT_EQ(taken, g_puts);
}

} // namespace
