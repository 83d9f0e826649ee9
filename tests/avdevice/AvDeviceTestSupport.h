#pragma once

// The AV device manager over the media engine running as the program runs
// it (the build's modules, a front end published under "VXOBSAppPtr" with
// the harness's rendered scene as its current scene) and the media
// controller on its thread, whose cameras are generated sources of the
// size the converter holds for them.

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/model/UIToAVConverter.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/obs_core/ObsFrameTapFilter.h"
#include "app/code/obs_core/VXOBSManager.h"
#include "app/code/obs_frontend/VXOBSApp.h"
#include "VXFFmpegHelper.h"

#include "engine/InjectPacerTestAccess.h"
#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <obs.hpp>

#include <QCoreApplication>
#include <QSet>
#include <QVariant>

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

struct AvDeviceManagerTestAccess
{
    static void postOpen(AvDeviceManager &manager, const AvDeviceManager::CaptureContext &context)
    {
        manager.post(AvDeviceManager::CommandKind::Open, context);
    }
    static bool isOpening(AvDeviceManager &manager, uint camIndex) { return manager.isOpening(camIndex); }
    static std::size_t waitingCommands(AvDeviceManager &manager)
    {
        std::lock_guard lock(manager.commandMutex_);
        return manager.commands_.size();
    }
    // Whether the command thread has run to its end, joined or not.
    static bool commandThreadEnded(AvDeviceManager &manager)
    {
        std::lock_guard lock(manager.commandMutex_);
        return manager.commandThreadEnded_;
    }
};

namespace avdevice_test {

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Events for `duration`: what must not happen has had its chance.
inline void settle(std::chrono::milliseconds duration = std::chrono::milliseconds(300))
{
    eventually([] { return false; }, duration);
}

// The cameras of these indexes (of every index for none) are generated
// pictures of the size their input parameters hold when they open, paced
// as a camera delivers them (unpaced, the source makes frames as fast as the
// capture reads them, and takes a core of its own).
inline void generatedCameras(const QSet<uint> &indexes = {})
{
    VXFFmpegHelper::initEnvironment(AV_LOG_ERROR);
    VXMediaController::getInstance()->setCaptureDeviceLookup(
        [indexes](uint index, VXMediaController::CaptureKind kind) {
            if (kind != VXMediaController::CaptureKind::Camera || (!indexes.isEmpty() && !indexes.contains(index)))
                return QString();
            const auto [width, height] = UIToAVConverter::getInstance()->getInputResolution(index);
            return QStringLiteral("lavfi:testsrc2=size=%1x%2:rate=30,realtime").arg(width).arg(height);
        });
}

// Strongly coloured pixels of at least `colours` coarse colours cover a
// tenth of the region: a test pattern's bars, not a blank or a flat picture.
inline bool showsColourBars(const tavro::test::ObsEngine::Picture &picture, uint32_t x0, uint32_t y0, uint32_t width,
                            uint32_t height, int colours = 4)
{
    QSet<int> seen;
    uint32_t strong = 0;
    for (uint32_t y = y0; y < y0 + height; y += 2) {
        for (uint32_t x = x0; x < x0 + width; x += 2) {
            const auto p = picture.pixel(x, y);
            const int high = std::max({p[0], p[1], p[2]});
            const int low = std::min({p[0], p[1], p[2]});
            if (high - low < 100)
                continue;
            ++strong;
            seen.insert((p[0] >> 6) << 4 | (p[1] >> 6) << 2 | (p[2] >> 6));
        }
    }
    return seen.size() >= colours && strong * 40 >= width * height;
}

// The engine on a 320 x 180 canvas, which the signal bus announces, and the
// front end published with the engine's rendered scene as its current scene.
// When the bed goes, the AV device manager, the media controller and the
// scene registry let go of what they hold, as a process that has not used
// them has them, and then the engine stops: the next bed of the process
// starts from there.
class EngineBed
{
public:
    ~EngineBed()
    {
        if (qApp)
            qApp->setProperty("VXOBSAppPtr", QVariant());
        if (AvDeviceManager::exists())
            AvDeviceManager::recreateForTests();
        if (VXMediaController::exists())
            VXMediaController::recreateForTests();
        VXOBSManager::getInstance()->resetForTests();
        // The pacer's tick hook and the frame tap's filter type are the
        // running engine's; the next engine knows neither.
        ObsInjectPacerTestAccess::reset(ObsInjectPacer::getInstance());
        ObsFrameTap::resetForTests();
    }

    // Then the manager is made (again: it connects to the front end
    // published when it is made) and, unless told otherwise, told that the
    // engine has started.
    void start(bool initialised = true)
    {
        engine.emplace();
        std::string error;
        ASSERT_TRUE(engine->start(&error)) << error;
        ASSERT_TRUE(engine->loadModules(&error)) << error;
        app.SetCurrentScene(OBSSource(obs_scene_get_source(engine->scene())));
        qApp->setProperty("VXOBSAppPtr", QVariant::fromValue<void *>(&app));
        VXGlobalSignalSlot::getInstance()->setOBSCanvasResolution({320, 180});
        if (AvDeviceManager::exists())
            AvDeviceManager::recreateForTests();
        AvDeviceManager::getInstance();
        if (initialised)
            emit app.obsInitialized();
    }

    // The engine stops after the front end has gone.
    std::optional<tavro::test::ObsEngine> engine;
    VXOBSApp app;
};

inline AvDeviceManager &manager()
{
    return *AvDeviceManager::getInstance();
}

inline VXOBSManager &obs()
{
    return *VXOBSManager::getInstance();
}

// The camera's scene item, or null.
inline obs_sceneitem_t *itemOf(uint camIndex)
{
    if (!obs().hasCamIndex(camIndex))
        return nullptr;
    const VXOBSSource source = obs().getSourceByCamIndex(manager().activeSceneHandle(), camIndex);
    return obs().sceneItemPtr(source.sceneHandle(), source.sourceHandle());
}

class AvDeviceEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { TAVRO_SKIP_WITHOUT_ENGINE(); }

    void startEngine(bool initialised = true) { bed.start(initialised); }

    EngineBed bed;
    std::optional<tavro::test::ObsEngine> &engine = bed.engine;
    VXOBSApp &app = bed.app;
    tavro::test::LogCapture log;
};

} // namespace avdevice_test
