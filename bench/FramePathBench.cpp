// A 1080p30 picture through the whole frame path, against a bare chain on
// the same libobs, each in a child process of its own in the same run:
//
// - program: the capture seam (a filter graph behind the camera's device
//   name) -> VideoCapturer -> VideoEffectManager -> the frame-injection
//   pacer -> the camera's vx_video_input source on the engine's 1080p30
//   canvas -> CanvasCapture -> the virtual camera output, writing into its
//   frame block and into a v4l2loopback node behind the V4L2 seam;
// - bare: the same filter graph read by the child itself, each picture
//   handed to one async source with obs_source_output_video, and the
//   canvas's raw video callback copying into the same kind of frame block.
//
// The pictures carry their number in ten black-or-white squares in the top
// left corner. The generator makes a ring of numbered pictures while the
// child settles and then replays it, so making pictures costs neither side
// anything in the measured window. Each child runs 3 s to settle and then
// 10 s measured. The parent watches the child's frame block from outside (so
// watching costs the child nothing) and sees each picture land in it: the
// frames delivered. Per frame delivered: the process's processor time, and
// that of each of its threads by name (where the program's time goes); the
// time from the frame's read (its latency key: the wall clock when the
// demuxer read the picture, the stamp it gives both sides alike) to its
// landing: p50 and p99 of each side. The program's child also reports the
// latency tracker's stages and where frames were lost on the way (capture
// seam, pacer, canvas capture, virtual camera).
//
// A round runs three children in an order that turns from round to round
// (three rounds unless --rounds says otherwise): the bare chain, the
// program, and the program with the pacer's and canvas capture's frame
// copies written the other way (through the caches where the program
// writes past them, and the reverse), printed beside: what the program's
// choice of copy gains. A round in which an engine rendered less than 90 %
// of its canvas's ticks measured the machine's load, not the path: it is
// reported as not valid and not judged, and a run without a valid round
// fails. The medians of the valid rounds are judged: the program delivers
// at least 98 % of the bare chain's frames, at most 1.3 times the bare
// chain's processor time per frame delivered outside the software
// renderer's threads (the canvas's drawing, the same work on both sides;
// also reported with the renderer in), and a p99 latency at most 33 ms
// above the bare chain's. A missed goal fails the run.
//
//   tavro_bench_frame_path [--rounds N]
#include "app/code/controller/media/MediaCaptureContext.h"
#include "app/code/controller/media/SharedMemoryWriter.h"
#include "app/code/controller/media/VideoCapturer.h"
#include "app/code/controller/media/WinVirtualCamera.h"
#include "app/code/effect/VideoEffectManager.h"
#include "app/code/obs_core/CanvasCapture.h"
#include "app/code/obs_core/ObsInjectPacer.h"
#include "app/code/obs_core/obs_compat.h"
#include "app/code/view_model/LatencyStatus/LatencyTracker.h"
#include "BareEngine.h"
#include "BenchGoals.h"
#include "CanvasCaptureBenchAccess.h"
#include "ObsInjectPacerBenchAccess.h"
#include "ThreadTimes.h"
#include "VXFFmpegHelper.h"

#include "support/FakeV4l2Device.h"
#include "support/SysfsTree.h"

#include <benchmark/benchmark.h>
#include <obs.h>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

struct WinVirtualCameraTestAccess
{
    static std::unique_ptr<WinVirtualCamera> create() { return std::unique_ptr<WinVirtualCamera>(new WinVirtualCamera); }
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFps = 30;
constexpr unsigned kCameraIndex = 1;
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kMeasured = std::chrono::seconds(10);
// Pictures made before the window, replayed in it: filled within the
// settling time, and a number's return far behind any latency.
constexpr int kRing = 32;
constexpr double kDeliveredFloor = 0.98;
constexpr double kGoalCpuRatio = 1.3;
constexpr double kGoalP99AboveBareMs = 33.0;
// A round counts when both engines rendered at least this share of their
// canvas's ticks in the window.
constexpr double kValidEngineShare = 0.9;

// The frame number in bits: square 0 always white, squares 1 to 10 white
// for the bits of n that are set, on a black bar.
constexpr int kSquare = 64;
constexpr int kBits = 10;

std::string generatorGraph()
{
    std::string graph = "testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight)
                      + ":rate=" + std::to_string(kFps) + ",format=yuv420p";
    graph += ",drawbox=x=0:y=0:w=" + std::to_string((kBits + 1) * kSquare) + ":h=" + std::to_string(kSquare)
           + ":color=black:t=fill";
    graph += ",drawbox=x=0:y=0:w=" + std::to_string(kSquare) + ":h=" + std::to_string(kSquare) + ":color=white:t=fill";
    for (int bit = 0; bit < kBits; ++bit)
        graph += ",drawbox=x=" + std::to_string((bit + 1) * kSquare) + ":y=0:w=" + std::to_string(kSquare)
               + ":h=" + std::to_string(kSquare) + ":color=white:t=fill:enable='bitand(n," + std::to_string(1 << bit)
               + ")'";
    // The ring, replayed without copying; pictures leave the graph at the
    // camera's pace, not as fast as read. In microseconds: the demuxer
    // stamps each picture with the wall clock at its read
    // (use_wallclock_as_timestamps, as the program's capture opens it), and
    // at the graph's own 1/30 s those stamps would be rounded to a frame.
    return graph + ",loop=loop=-1:size=" + std::to_string(kRing) + ":start=0,realtime,settb=expr=AVTB";
}

// The frame number the squares of a luma plane show; -1 without the white
// marker square.
int frameNumber(const std::uint8_t *luma, int stride)
{
    const auto at = [&](int square) { return luma[std::size_t(kSquare / 2) * std::size_t(stride) + std::size_t(square * kSquare + kSquare / 2)]; };
    if (at(0) < 128)
        return -1;
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit)
        if (at(bit + 1) >= 128)
            number |= 1 << bit;
    return number;
}

double nowWallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double processCpuMs()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// What one child measured over its window.
class WindowRecord
{
public:
    void captured(int number, double atMs)
    {
        if (number < 0)
            return;
        std::lock_guard lock(mutex_);
        if (measuring_) {
            ++frames_;
            // The ring's next number, or pictures lost before the capturer.
            if (last_ >= 0)
                seamLost_ += (number - last_ - 1 + kRing) % kRing;
        }
        last_ = number;
        keys_.emplace_back(number, atMs);
    }
    void begin()
    {
        std::lock_guard lock(mutex_);
        measuring_ = true;
        frames_ = 0;
        seamLost_ = 0;
    }
    void end()
    {
        std::lock_guard lock(mutex_);
        measuring_ = false;
    }
    // Lines for the parent: frames in the window and when each number
    // entered the path.
    void print() const
    {
        std::lock_guard lock(mutex_);
        std::printf("frames %d\n", frames_);
        std::printf("lost capture-seam %d\n", seamLost_);
        for (const auto &[number, at] : keys_)
            std::printf("key %d %.3f\n", number, at);
    }

private:
    mutable std::mutex mutex_;
    bool measuring_ = false;
    int frames_ = 0;
    int last_ = -1;
    int seamLost_ = 0;
    std::vector<std::pair<int, double>> keys_;
};

// The numbers a stage handed on during the window, in order.
class NumberTrail
{
public:
    void seen(int number)
    {
        if (number < 0 || !measuring_.load())
            return;
        std::lock_guard lock(mutex_);
        if (numbers_.empty() || numbers_.back() != number)
            numbers_.push_back(number);
    }
    void begin() { measuring_ = true; }
    void end() { measuring_ = false; }
    int count() const
    {
        std::lock_guard lock(mutex_);
        return int(numbers_.size());
    }

private:
    std::atomic<bool> measuring_{false};
    mutable std::mutex mutex_;
    std::vector<int> numbers_;
};

WindowRecord record;

bool startEngine(bool programModules)
{
    if (!startBareEngine(kWidth, kHeight, kFps, 1))
        return false;
    if (programModules) {
        obs_module_failure_info failures{};
        loadProgramModules(&failures);
        obs_module_failure_info_free(&failures);
    }
    return true;
}

obs_scene_t *canvasScene()
{
    obs_scene_t *scene = obs_scene_create("frame path");
    obs_set_output_source(0, obs_scene_get_source(scene));
    return scene;
}

// Settles, measures, and prints the process's time and each thread's.
void measureWindow(const std::function<void()> &atStart = {}, const std::function<void()> &atEnd = {})
{
    const auto pump = [](Clock::duration span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    pump(kSettle);
    const std::map<int, bench::ThreadTime> threadsBefore = bench::threadTimes();
    const double cpuBefore = processCpuMs();
    const double startMs = nowWallMs();
    // The engine's canvas ticks: those due and those it fell behind on.
    const std::uint32_t ticksBefore = obs_get_total_frames();
    const std::uint32_t laggedBefore = obs_get_lagged_frames();
    record.begin();
    if (atStart)
        atStart();
    pump(kMeasured);
    const double cpu = processCpuMs() - cpuBefore;
    record.end();
    const double endMs = nowWallMs();
    const std::uint32_t ticks = obs_get_total_frames() - ticksBefore;
    const std::uint32_t lagged = obs_get_lagged_frames() - laggedBefore;
    if (atEnd)
        atEnd();
    const std::map<int, bench::ThreadTime> threadsAfter = bench::threadTimes();
    std::printf("window %.3f %.3f\n", startMs, endMs);
    std::printf("cpu-ms %.3f\n", cpu);
    std::printf("engine-ticks %u %u\n", ticks, lagged);
    for (const auto &[tid, after] : threadsAfter) {
        const auto before = threadsBefore.find(tid);
        const double used = after.ms - (before == threadsBefore.end() ? 0.0 : before->second.ms);
        if (used > 0.0)
            std::printf("thread %.1f %d %s\n", used, tid, after.name.c_str());
    }
    record.print();
}

// -- the program's path ------------------------------------------------------

// Reads each picture's number (and its time stamp) as a stage hands it on;
// keeps nothing.
class NumberReader : public vx::FrameSender
{
public:
    explicit NumberReader(std::function<void(int, std::int64_t)> seen) : seen_(std::move(seen)) {}
    void send(const vx::FramePtr &frame) override
    {
        if (frame && frame->frame && frame->frame->data[0])
            seen_(frameNumber(frame->frame->data[0], frame->frame->linesize[0]), frame->pts);
    }
    vx::FramePtr front() const override { return {}; }
    vx::FramePtr back() const override { return {}; }
    bool empty() const override { return true; }
    std::size_t size() const override { return 0; }
    std::int64_t tag() const override { return -1; }

private:
    std::function<void(int, std::int64_t)> seen_;
};

// A v4l2loopback node whose writes cost what the driver's copy of the
// frame costs, into one buffer kept for the run.
class LoopbackNode : public tavro::test::FakeV4l2Device
{
public:
    long write(int, const void *data, unsigned long size) override
    {
        if (kept_.size() < size)
            kept_.resize(size);
        std::memcpy(kept_.data(), data, size);
        writes_.fetch_add(1);
        return static_cast<long>(size);
    }
    int writes() const { return writes_.load(); }

private:
    std::vector<std::uint8_t> kept_;
    std::atomic<int> writes_{0};
};

// flipCopies: the pacer and canvas capture each write their frame copy the
// other way than the program does (through the caches or past them).
int programChild(bool flipCopies)
{
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    tavro::test::SysfsTree sysfs;
    LoopbackNode loopback;
    sysfs.addVideoNode(sysfs.addPlatformDevice("v4l2loopback"), "video7", "TAVRO Virtual Camera");
    loopback.addLoopbackNode("/dev/video7");

    if (!startEngine(true))
        return 1;
    obs_scene_t *scene = canvasScene();
    obs_source_t *source = obs_source_create("vx_video_input", "camera", nullptr, nullptr);
    if (!source)
        return 1;
    obs_scene_add(scene, source);

    LatencyTracker &tracker = LatencyTracker::getInstance();
    tracker.installHooks();
    tracker.setEnabled(true);

    const std::unique_ptr<WinVirtualCamera> camera = WinVirtualCameraTestAccess::create();
    camera->setCurResolution({kWidth, kHeight});
    camera->setFps(kFps);
    camera->startWork();
    CanvasCapture capture;
    ObsInjectPacer &pacer = ObsInjectPacer::getInstance();
    if (flipCopies) {
        CanvasCaptureTestAccess::setStreamedCopies(capture, !CanvasCaptureTestAccess::streamedCopies(capture));
        ObsInjectPacerTestAccess::setStreamedCopies(pacer, !ObsInjectPacerTestAccess::streamedCopies(pacer));
    }
    std::printf("copies pacer %s canvas %s\n", ObsInjectPacerTestAccess::streamedCopies(pacer) ? "streamed" : "cached",
                CanvasCaptureTestAccess::streamedCopies(capture) ? "streamed" : "cached");
    NumberTrail canvasTrail;
    capture.insertVideoSender(camera->getVideoReceiver());
    // Held here: canvas capture keeps its receivers by weak reference.
    const auto canvasReader =
        std::make_shared<NumberReader>([&](int number, std::int64_t) { canvasTrail.seen(number); });
    capture.insertVideoSender(canvasReader);
    capture.startWork();

    VideoEffectManager effect(kCameraIndex, QString::fromUtf8(obs_source_get_uuid(source)));
    effect.startWork();
    auto context = std::make_shared<VideoCaptureInfo>();
    context->videoPath = QStringLiteral("lavfi:") + QString::fromStdString(generatorGraph());
    context->width = kWidth;
    context->height = kHeight;
    context->fps = kFps;
    context->uuid = QStringLiteral("frame-path-camera");
    VideoCapturer capturer(kCameraIndex, context);
    // The latency key: the picture's time stamp, the wall clock (ms) when
    // the capture read it, as the bare chain keys its own.
    auto reader = std::make_shared<NumberReader>(
        [](int number, std::int64_t readAtMs) { record.captured(number, double(readAtMs)); });
    capturer.insertVideoSender(effect.getVideoReceiver());
    capturer.insertVideoSender(reader);
    capturer.startWork();

    std::uint64_t overrunsBefore = 0;
    std::uint64_t poolEmptyBefore = 0;
    int loopbackBefore = 0;
    measureWindow([&] {
                      tracker.takeStageStats();
                      overrunsBefore = pacer.channelStats(kCameraIndex).overrunTotal;
                      poolEmptyBefore = CanvasCaptureTestAccess::poolEmpty(capture);
                      loopbackBefore = loopback.writes();
                      canvasTrail.begin();
                  },
                  [&] {
                      canvasTrail.end();
                      std::printf("lost pacer %llu\n",
                                  static_cast<unsigned long long>(pacer.channelStats(kCameraIndex).overrunTotal
                                                                  - overrunsBefore));
                      std::printf("lost canvas-capture %llu\n",
                                  static_cast<unsigned long long>(CanvasCaptureTestAccess::poolEmpty(capture)
                                                                  - poolEmptyBefore));
                      std::printf("canvas-out %d\n", canvasTrail.count());
                      std::printf("loopback-writes %d\n", loopback.writes() - loopbackBefore);
                      const auto stages = tracker.takeStageStats();
                      for (int index = 0; index < LatencyTracker::kStageCount; ++index) {
                          const LatencyStageStats &stage = stages[std::size_t(index)];
                          if (stage.active)
                              std::printf("stage %d %.2f %.2f %u\n", index, stage.latMs, stage.segMs, stage.frames);
                      }
                  });
    return 0;
}

// -- the bare chain ----------------------------------------------------------

void bareCanvas(void *param, video_data *frame)
{
    AVFrame picture{};
    picture.width = kWidth;
    picture.height = kHeight;
    picture.format = AV_PIX_FMT_YUV420P;
    for (int plane = 0; plane < 3; ++plane) {
        picture.data[plane] = frame->data[plane];
        picture.linesize[plane] = int(frame->linesize[plane]);
    }
    static_cast<vx::SharedMemoryWriter *>(param)->writeFrame(&picture);
}

int bareChild()
{
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    if (!startEngine(false))
        return 1;
    obs_source_t *source = addBareCameraSource(canvasScene(), "frame_path_bare_input");
    if (!source)
        return 1;

    vx::SharedMemoryWriter writer;
    if (!writer.open())
        return 1;
    writer.setInputResolution({kWidth, kHeight});
    writer.setFps(kFps);
    video_scale_info conversion{};
    conversion.format = VIDEO_FORMAT_I420;
    conversion.width = kWidth;
    conversion.height = kHeight;
    obs_add_raw_video_callback(&conversion, bareCanvas, &writer);

    AVFormatContext *input = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "use_wallclock_as_timestamps", "1", 0);
    const int opened = avformat_open_input(&input, generatorGraph().c_str(), av_find_input_format("lavfi"), &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams < 1
        || input->streams[0]->codecpar->codec_id != AV_CODEC_ID_RAWVIDEO)
        return 1;
    const AVRational timeBase = input->streams[0]->time_base;

    std::atomic<bool> stop{false};
    std::thread feeder([&] {
        AVPacket *packet = av_packet_alloc();
        obs_source_frame frame{};
        frame.width = kWidth;
        frame.height = kHeight;
        frame.format = VIDEO_FORMAT_I420;
        video_format_get_parameters_for_format(VIDEO_CS_709, VIDEO_RANGE_PARTIAL, VIDEO_FORMAT_I420,
                                               frame.color_matrix, frame.color_range_min, frame.color_range_max);
        while (!stop.load() && av_read_frame(input, packet) >= 0) {
            // The latency key: the wall clock at the read, as the demuxer
            // stamped it for both sides.
            const double at = double(packet->pts) * av_q2d(timeBase) * 1000.0;
            std::uint8_t *planes[4] = {};
            int strides[4] = {};
            av_image_fill_arrays(planes, strides, packet->data, AV_PIX_FMT_YUV420P, kWidth, kHeight, 1);
            record.captured(frameNumber(planes[0], strides[0]), at);
            for (int plane = 0; plane < 3; ++plane) {
                frame.data[plane] = planes[plane];
                frame.linesize[plane] = std::uint32_t(strides[plane]);
            }
            // As the program stamps its camera frames: the pts in ms, in ns.
            frame.timestamp = std::uint64_t(at) * 1000000ULL;
            obs_source_output_video(source, &frame);
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    });
    measureWindow();
    stop = true;
    feeder.join();
    return 0;
}

// -- the parent --------------------------------------------------------------

// Watches a child's frame block from this process: each picture landing in
// it, as its number and when (wall-clock ms).
class BlockWatcher
{
public:
    explicit BlockWatcher(std::string name) : name_(std::move(name))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~BlockWatcher() { stop(); }

    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::vector<std::pair<int, double>> arrivals() const
    {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }

private:
    void run()
    {
        const vx::VirtualCameraMemory *memory = nullptr;
        while (!stop_) {
            if (!memory) {
                const int fd = ::shm_open(name_.c_str(), O_RDONLY, 0);
                if (fd >= 0) {
                    void *view = ::mmap(nullptr, vx::kVirtualCameraMemorySize, PROT_READ, MAP_SHARED, fd, 0);
                    ::close(fd);
                    if (view != MAP_FAILED)
                        memory = static_cast<const vx::VirtualCameraMemory *>(view);
                }
            } else if (vx::LoadFlag(memory->readable)
                       && __atomic_load_n(&memory->frame.width, __ATOMIC_ACQUIRE) == std::uint32_t(kWidth)) {
                const int number = frameNumber(memory->frame.data, kWidth);
                if (number >= 0 && number != last_) {
                    last_ = number;
                    const double now = nowWallMs();
                    std::lock_guard lock(mutex_);
                    arrivals_.emplace_back(number, now);
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        if (memory)
            ::munmap(const_cast<vx::VirtualCameraMemory *>(memory), vx::kVirtualCameraMemorySize);
    }

    const std::string name_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    int last_ = -1;
    std::vector<std::pair<int, double>> arrivals_;
    std::thread thread_;
};

struct SideResult
{
    bool ok = false;
    double cpuMs = 0;
    // Pictures captured, and those that landed in the block.
    int frames = 0;
    int delivered = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    // Frames lost, by stage (the program's child only).
    std::map<std::string, long long> lost;
    int canvasOut = -1;
    int loopbackWrites = -1;
    // The engine's canvas ticks rendered in the window, and their share of
    // those due.
    long long engineTicks = 0;
    double engineHeld = 0;
    // The software renderer's threads: the canvas's drawing, the same work
    // on both sides, and most of the time without a GPU.
    double rendererMs = 0;
    // How the program's pacer and canvas capture wrote their copies.
    std::string copies;
    QStringList details;

    double usPerFrame() const { return cpuMs * 1000.0 / delivered; }
    double usPerFrameOutsideRenderer() const { return (cpuMs - rendererMs) * 1000.0 / delivered; }
};

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(fraction * double(values.size() - 1) + 0.5));
    return values[at];
}

SideResult runChild(const char *mode)
{
    SideResult result;
    QTemporaryDir home;
    const std::string block = "tavro-frame-path-" + std::string(mode) + "-" + std::to_string(::getpid());
    QProcessEnvironment environment = freshChildEnvironment(home);
    environment.insert(QString::fromLatin1(vx::kVirtualCameraMemoryNameVariable), QString::fromStdString(block));
    ::setenv(vx::kVirtualCameraMemoryNameVariable, block.c_str(), 1);
    const std::string shmName = vx::VirtualCameraMemoryName();
    ::unsetenv(vx::kVirtualCameraMemoryNameVariable);

    BlockWatcher watcher(shmName);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QString::fromLatin1(mode)});
    const bool finished = child.waitForFinished(60000);
    watcher.stop();
    ::shm_unlink(shmName.c_str());
    if (!finished) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    if (child.exitCode() != 0) {
        std::fprintf(stderr, "%s child failed:\n%s\n", mode, child.readAllStandardError().constData());
        return result;
    }

    double windowStart = 0;
    double windowEnd = 0;
    // Every capture of each number, in order: the ring brings them back.
    std::map<int, std::vector<double>> keys;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> words = line.trimmed().split(' ');
        if (words.size() >= 3 && words[0] == "window") {
            windowStart = words[1].toDouble();
            windowEnd = words[2].toDouble();
        } else if (words.size() >= 3 && words[0] == "engine-ticks") {
            const long long due = words[1].toLongLong();
            result.engineTicks = due - words[2].toLongLong();
            result.engineHeld = due > 0 ? double(result.engineTicks) / double(due) : 0.0;
        } else if (words.size() >= 2 && words[0] == "cpu-ms") {
            result.cpuMs = words[1].toDouble();
        } else if (words.size() >= 2 && words[0] == "frames") {
            result.frames = words[1].toInt();
        } else if (words.size() >= 3 && words[0] == "key") {
            keys[words[1].toInt()].push_back(words[2].toDouble());
        } else if (words.size() >= 3 && words[0] == "lost") {
            result.lost[words[1].toStdString()] = words[2].toLongLong();
        } else if (words.size() >= 2 && words[0] == "canvas-out") {
            result.canvasOut = words[1].toInt();
        } else if (words.size() >= 5 && words[0] == "copies") {
            result.copies = "pacer " + words[2].toStdString() + ", canvas capture " + words[4].toStdString();
        } else if (words.size() >= 2 && words[0] == "loopback-writes") {
            result.loopbackWrites = words[1].toInt();
        } else if (words[0] == "thread" || words[0] == "stage") {
            result.details << QString::fromUtf8(line.trimmed());
            if (words[0] == "thread" && words.size() >= 4 && bench::isRendererThread(words[3].toStdString()))
                result.rendererMs += words[1].toDouble();
        }
    }
    std::vector<double> latencies;
    for (const auto &[number, arrived] : watcher.arrivals()) {
        if (arrived < windowStart || arrived > windowEnd)
            continue;
        ++result.delivered;
        // The latest capture of the number before it landed.
        const auto key = keys.find(number);
        if (key == keys.end())
            continue;
        const auto after = std::upper_bound(key->second.begin(), key->second.end(), arrived);
        if (after != key->second.begin())
            latencies.push_back(arrived - *std::prev(after));
    }
    if (result.canvasOut >= 0)
        result.lost["virtual-camera"] = std::max(0, result.canvasOut - result.delivered);
    result.p50Ms = percentile(latencies, 0.50);
    result.p99Ms = percentile(latencies, 0.99);
    result.ok = result.frames > 0 && result.delivered > 0 && !latencies.empty();
    return result;
}

void printDetails(const char *side, const SideResult &result)
{
    std::printf("%s: %d frames captured, %d delivered to the block in the window; per frame delivered %.0f us of "
                "processor time, %.0f us of it outside the software renderer; latency p50 %.1f ms, p99 %.1f ms; "
                "engine %.0f %% of its rate\n",
                side, result.frames, result.delivered, result.usPerFrame(), result.usPerFrameOutsideRenderer(),
                result.p50Ms, result.p99Ms, result.engineHeld * 100.0);
    if (!result.lost.empty()) {
        std::printf("  frames lost by stage:");
        for (const char *stage : {"capture-seam", "pacer", "canvas-capture", "virtual-camera"}) {
            const auto found = result.lost.find(stage);
            std::printf(" %s %lld", stage, found == result.lost.end() ? 0LL : found->second);
        }
        std::printf(" (canvas capture handed on %d, the loopback node took %d)\n", result.canvasOut,
                    result.loopbackWrites);
    }
    for (const QString &line : result.details) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (words[0] == QLatin1String("stage")) {
            std::printf("  stage %-16s age %6s ms, %6s ms after the stage before (%s marks)\n",
                        qPrintable(LatencyTracker::stageName(words[1].toInt())), qPrintable(words[2]),
                        qPrintable(words[3]), qPrintable(words[4]));
            continue;
        }
        const double us = words[1].toDouble() * 1000.0 / result.delivered;
        if (us >= 20.0 && !bench::isRendererThread(words[3].toStdString()))
            std::printf("  thread %-7s %-18s %7.0f us per frame\n", qPrintable(words[2]),
                        qPrintable(words.mid(3).join(QLatin1Char(' '))), us);
    }
    std::printf("  software renderer threads together %.0f us per frame\n",
                result.rendererMs * 1000.0 / result.delivered);
}

// One round: the bare chain, the program, and the program with its frame
// copies written the other way, in an order that turns from round to round.
struct Round
{
    SideResult bare;
    SideResult program;
    SideResult flipped;
    bool valid = false;

    double deliveredShare() const { return double(program.delivered) / double(bare.delivered); }
    double ratioOutside(const SideResult &side) const
    {
        return side.usPerFrameOutsideRenderer() / bare.usPerFrameOutsideRenderer();
    }
    double ratioIn() const { return program.usPerFrame() / bare.usPerFrame(); }
    double p99Above() const { return program.p99Ms - bare.p99Ms; }
};

int runParent(int rounds)
{
    bench::Goals goals;
    std::vector<Round> valid;
    for (int index = 1; index <= rounds; ++index) {
        // In turns, so that a change in the machine's load meets every side.
        Round round;
        const std::pair<const char *, SideResult *> sides[] = {
            {"bare", &round.bare}, {"program", &round.program}, {"program-flipped", &round.flipped}};
        for (int i = 0; i < 3; ++i) {
            const auto &[mode, result] = sides[(index - 1 + i) % 3];
            *result = runChild(mode);
        }
        std::printf("== round %d of %d\n", index, rounds);
        if (!round.bare.ok || !round.program.ok || !round.flipped.ok) {
            goals.failed(std::string("round ") + std::to_string(index) + ": a child measured nothing");
            continue;
        }
        printDetails("bare", round.bare);
        printDetails(("program (copies: " + round.program.copies + ")").c_str(), round.program);
        printDetails(("program with its copies the other way (" + round.flipped.copies + ")").c_str(),
                     round.flipped);
        // An engine that fell behind its canvas rate measures the machine,
        // not the frame path.
        const double held =
            std::min({round.bare.engineHeld, round.program.engineHeld, round.flipped.engineHeld});
        round.valid = held >= kValidEngineShare;
        std::printf("round %d: program delivered %.1f %% of the bare chain's frames; processor time per frame "
                    "delivered %.2fx outside the software renderer (with its copies the other way %.2fx), %.2fx "
                    "with it; p99 latency %+.1f ms; %s\n",
                    index, round.deliveredShare() * 100.0, round.ratioOutside(round.program),
                    round.ratioOutside(round.flipped), round.ratioIn(), round.p99Above(),
                    round.valid ? "valid" : "not valid");
        std::fflush(stdout);
        if (round.valid)
            valid.push_back(round);
        else
            goals.notJudged("round " + std::to_string(index) + ": processor time per frame delivered, program / bare, "
                                "outside the software renderer",
                            round.ratioOutside(round.program), "x",
                            "not a valid round: an engine rendered " + std::to_string(int(held * 100.0))
                                + " % of its canvas's ticks, less than 90 %");
    }
    if (valid.empty()) {
        goals.failed("frame path: no valid round of " + std::to_string(rounds)
                     + ", every one had an engine behind its rate");
        return goals.finish();
    }
    std::vector<double> shares, outside, flippedOutside, flippedOverProgram, in, above, programP99, bareP99;
    for (const Round &round : valid) {
        shares.push_back(round.deliveredShare());
        outside.push_back(round.ratioOutside(round.program));
        flippedOutside.push_back(round.ratioOutside(round.flipped));
        flippedOverProgram.push_back(round.flipped.usPerFrameOutsideRenderer()
                                     / round.program.usPerFrameOutsideRenderer());
        in.push_back(round.ratioIn());
        above.push_back(round.p99Above());
        programP99.push_back(round.program.p99Ms);
        bareP99.push_back(round.bare.p99Ms);
    }
    std::printf("medians of %zu valid rounds of %d: p99 latency program %.1f ms, bare %.1f ms; processor time per "
                "frame delivered, renderer in: %.2fx; outside the renderer, the program with its copies the other "
                "way (%s): %.2fx of the bare chain's, %.2fx of the program's\n",
                valid.size(), rounds, bench::median(programP99), bench::median(bareP99), bench::median(in),
                valid.front().flipped.copies.c_str(), bench::median(flippedOutside),
                bench::median(flippedOverProgram));
    goals.atLeast("frames the program delivered, share of the bare chain's", bench::median(shares), kDeliveredFloor,
                  "");
    goals.atMost("processor time per frame delivered, program / bare, outside the software renderer",
                 bench::median(outside), kGoalCpuRatio);
    goals.atMost("p99 latency, program above bare", bench::median(above), kGoalP99AboveBareMs, " ms");
    return goals.finish();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        const int code = std::strcmp(argv[2], "bare") == 0
                           ? bareChild()
                           : programChild(std::strcmp(argv[2], "program-flipped") == 0);
        std::fflush(stdout);
        // The engine is never shut down: the process ends with it running.
        _exit(code);
    }
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }
    return runParent(rounds);
}
