// The virtual camera and microphone switched through the media controller,
// as the signal bus switches them: the engine's canvas reaches a host of the
// filter library while they are on, the camera is opened at each switch-on
// with the canvas's output size, and the microphone starts once per run.
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/setting/GlobalSettingManage.h"

#include "FilterHost.h"
#include "VcamTestSupport.h"
#include "dllmain.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <obs.hpp>

#include "dshow/combaseapi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using namespace tavro::test;

constexpr auto kSlowMachine = 60s;

class vcamSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips the test when no engine is available; each later assert ends SetUp early, which is
        // why every step in TearDown is guarded.
        TAVRO_SKIP_WITHOUT_ENGINE();
        std::string error;
        ASSERT_TRUE(engine.start(&error)) << error;
        ASSERT_TRUE(engine.loadModules(&error)) << error;
        // comStarted is set only after CoInitialize succeeds, so TearDown calls CoUninitialize
        // only when a matching initialise happened.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        comStarted = true;
        library = std::make_unique<FilterLibrary>(TAVRO_VCAM_LIBRARY);
        ASSERT_TRUE(library->loaded());
        // Registration makes vx::CLSID_VirtualCamera creatable through CoCreateInstance, which
        // openHost depends on.
        ASSERT_EQ(library->DllRegisterServer(), S_OK);
        // Made on the main thread, as start-up makes them.
        GlobalSettingManage::getInstance();
        // The canvas size as the engine front end announces it.
        UIToAVConverter::getInstance();
        // The size is emitted after the converter exists, so the converter is there to receive it;
        // 320 x 180 is the size the first switch-on is expected to announce.
        emit VXGlobalSignalSlot::getInstance()->OBSCanvasResolutionChanged({320, 180});
        // The controller is made last, once settings, converter and canvas size are in place.
        controller = std::make_unique<VXMediaController>();
    }

    // Teardown runs in reverse: the graph is stopped and cleared before its filters are released,
    // the controller is shut down before the library is unregistered, and COM is uninitialised
    // last. The interface pointers stay null when openHost never ran, so their guards skip them.
    void TearDown() override
    {
        if (graph) {
            graph->stop();
            graph->clear();
            graph->Release();
        }
        if (cameraPin)
            cameraPin->Release();
        if (filter)
            filter->Release();
        if (sink)
            sink->Release();
        if (controller)
            controller->shutdown();
        controller.reset();
        if (library && library->loaded())
            library->DllUnregisterServer();
        library.reset();
        if (comStarted)
            CoUninitialize();
    }

    // The wait counts log lines over the whole run, so callers pass how many switches in that
    // direction have happened so far: 1, 2 and 3 for the three switch-ons in the test.
    void switchTo(bool on, int opened)
    {
        emit VXGlobalSignalSlot::getInstance()->enableVirtualDevice(on);
        const char *line = on ? "openVirtualCamera 2" : "closeVirtualCamera 2";
        ASSERT_TRUE(log.waitFor(line, opened, 30000)) << line;
    }

    // The announced size of the open block; 0 x 0 when none is open.
    static std::pair<int, int> announced()
    {
        // An invalid view and a cleared alive flag both read as no open camera.
        BlockView block;
        if (!block.valid() || !vx::LoadFlag(block->alive))
            return {0, 0};
        return {int(block->inputWidth), int(block->inputHeight)};
    }

    void showColour(std::array<uint8_t, 3> colour)
    {
        // Creates an async input, adds it to the engine's scene and pushes one solid 320 x 180
        // frame. Unbuffered output shows that single frame at once. The method returns only after
        // the whole rendered picture has the colour.
        source = obs_source_create("vx_video_input", "vxcam-canvas", nullptr, nullptr);
        ASSERT_TRUE(source);
        obs_source_set_async_unbuffered(source, true);
        obs_scene_add(engine.scene(), source);
        SolidFrame frame(VIDEO_FORMAT_I420, 320, 180, colour[0], colour[1], colour[2]);
        obs_source_output_video2(source, frame.frame());
        ASSERT_TRUE(engine.waitForPicture([&](const ObsEngine::Picture &picture) {
            return regionHasColour(picture, 0, 0, picture.width, picture.height, colour, 3);
        }));
    }

    void openHost()
    {
        // Acts as a host: creates the registered camera filter and connects its first pin directly
        // to a test sink. The media type is 1280 x 720 I420 at 12 bits per pixel, with a frame
        // duration of 333333 in 100 ns units (30 fps). It is deliberately larger than the 320 x
        // 180 canvas.
        ASSERT_EQ(CoCreateInstance(vx::CLSID_VirtualCamera, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void **>(&filter)),
                  S_OK);
        cameraPin = FirstPin(filter);
        ASSERT_NE(cameraPin, nullptr);
        sink = SinkFilter::create();
        graph = TestGraph::create();
        graph->AddFilter(filter, u"Camera");
        graph->AddFilter(sink, u"Sink");
        const CMediaType i420 = VideoType(MEDIASUBTYPE_I420, 1280, 720, 333333, 12);
        ASSERT_EQ(graph->ConnectDirect(cameraPin, sink->pin(), &i420), S_OK);
        ASSERT_EQ(graph->run(), S_OK);
    }

    // Declared first, so it is destroyed after every other member.
    ScopedBlockName blockName;
    ObsEngine engine;
    LogCapture log;
    bool comStarted = false;
    std::unique_ptr<FilterLibrary> library;
    std::unique_ptr<VXMediaController> controller;
    OBSSourceAutoRelease source;
    TestGraph *graph = nullptr;
    IBaseFilter *filter = nullptr;
    IPin *cameraPin = nullptr;
    SinkFilter *sink = nullptr;
};

TEST_F(vcamSwitch, OnOffOnOpensTheCameraEachTimeAndStartsTheMicrophoneOnce)
{
    ASSERT_NO_FATAL_FAILURE(showColour({40, 200, 90}));
    switchTo(true, 1);
    EXPECT_EQ(announced(), std::make_pair(320, 180));
    EXPECT_TRUE(controller->isCanvasWork());

    // The canvas as the block holds it: its luma is the one the host shows.
    int canvasLuma = -1;
    // Polls up to 5000 times with 2 ms sleeps for a readable 320-wide frame. It reads the luma at
    // the canvas centre: 90 * 320 + 160 is row 90, column 160. If it stays at -1, no frame arrived
    // and the next assert fails.
    for (int i = 0; i < 5000 && canvasLuma < 0; ++i) {
        BlockView block;
        if (block.valid() && vx::LoadFlag(block->readable) && block->frame.width == 320)
            canvasLuma = block->frame.data[90 * 320 + 160];
        else
            std::this_thread::sleep_for(2ms);
    }
    ASSERT_GT(canvasLuma, 40) << "a canvas frame reached the block";
    ASSERT_NO_FATAL_FAILURE(openHost());
    // A sample counts as the canvas when it holds at least a full 1280 x 720 luma plane and its
    // centre pixel (row 360, column 640) is within 3 of the canvas luma. The host thus sees the
    // canvas scaled to its own size.
    auto isCanvas = [&](const ReceivedSample &s) {
        return s.data.size() >= 1280 * 720 && std::abs(int(s.data[360 * 1280 + 640]) - canvasLuma) <= 3;
    };
    ASSERT_TRUE(sink->pin()->waitForSample(isCanvas, kSlowMachine, nullptr));

    // After switch-off, the host's pin should still get samples whose first luma byte is 16,
    // limited-range black, rather than canvas frames.
    switchTo(false, 1);
    EXPECT_EQ(log.count(QtInfoMsg, "closeVirtualCamera 1"), 1);
    ASSERT_TRUE(log.waitFor("updateCanvasCaptureState: stopped canvas capture", 1, 10000));
    EXPECT_FALSE(controller->isCanvasWork());
    ASSERT_TRUE(sink->pin()->waitForSample([](const ReceivedSample &s) { return s.data.at(0) == 16; }, kSlowMachine,
                                           nullptr));

    // The graph keeps running across the switch, so canvas frames should resume on the same sink
    // pin.
    switchTo(true, 2);
    EXPECT_EQ(announced(), std::make_pair(320, 180));
    ASSERT_TRUE(sink->pin()->waitForSample(isCanvas, kSlowMachine, nullptr));

    // A portrait canvas opens the camera with width and height swapped.
    switchTo(false, 2);
    // The camera is off while the aspect ratio changes, because its size is taken at each
    // switch-on.
    GlobalSettingManage::getInstance()->updateAspectRatio(AspectRatioType::Portrait, false);
    switchTo(true, 3);
    EXPECT_EQ(announced(), std::make_pair(180, 320));
    // The counts cover the whole run: three camera opens, but the microphone started only once.
    EXPECT_EQ(log.count(QtInfoMsg, "openVirtualCamera 1"), 3);
    EXPECT_EQ(log.count(QtInfoMsg, "winVMic_->startWork"), 1);
    // Stopped here so the result can be asserted while the camera is still on; TearDown stops the
    // graph again.
    ASSERT_EQ(graph->stop(), S_OK);
}

} // namespace
