#pragma once

// The front end's tests: each test is a first start of the engine by the
// front end, under a fresh engine configuration and log folder.

#include "EngineTestSupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/obs_core/VXOBSManager.h"
#include "app/code/obs_frontend/EngineLog.h"

#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QVariant>

#include <gtest/gtest.h>

#include <string>

namespace tavro::test::engine {

inline fs::path engineLogFolder()
{
    return fs::path((FileStoreManager::getLogPath() + QStringLiteral("obs")).toStdString());
}

// The engine log file of this run.
inline std::string engineLogText()
{
    std::string text;
    for (const auto &entry : fs::directory_iterator(engineLogFolder())) {
        if (entry.path().extension() == ".txt")
            text += readFile(entry.path());
    }
    return text;
}

inline obs_video_info videoInfo()
{
    obs_video_info ovi{};
    EXPECT_TRUE(obs_get_video_info(&ovi));
    return ovi;
}

// Each test is a first start: no engine running, no engine configuration
// or log files yet. What a test started stops as the program's quit stops
// it, once the front end has let go of the engine's objects.
class FirstStart
{
public:
    FirstStart() { removeEngineFiles(); }
    ~FirstStart()
    {
        VXOBSManager::getInstance()->resetForTests();
        lifecycle::shutdownMediaEngine();
        // The mark the quit leaves for the beauty module's unloading.
        qunsetenv("TAVRO_BEAUTY_EXIT_LEAK");
        removeEngineFiles();
    }

    FirstStart(const FirstStart &) = delete;
    FirstStart &operator=(const FirstStart &) = delete;

private:
    static void removeEngineFiles()
    {
        fs::remove_all(configRoot());
        fs::remove_all(engineLogFolder());
    }
};

// The second stage applies the canvas settings on the bus: each test leaves
// the ones it found, once the front end that follows them has gone.
class CanvasSettingsKept
{
public:
    ~CanvasSettingsKept()
    {
        VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
        bus->setOBSCanvasFPS(fps_);
        bus->setOBSCanvasResolution(resolution_);
    }

private:
    const int fps_ = VXGlobalSignalSlot::getInstance()->OBSCanvasFPS();
    const std::pair<int, int> resolution_ = VXGlobalSignalSlot::getInstance()->OBSCanvasResolution();
};

class EngineFrontEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TAVRO_SKIP_WITHOUT_ENGINE();
        resetEngineLogStateForTests();
        VXOBSApp::setPrimaryScreenSize([] { return QSize(1920, 1080); });
        VXOBSApp::setCanvasCaptureControl({});
        QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant::fromValue(static_cast<void *>(&app)));
    }

    void TearDown() override
    {
        // The handler writes to the front end's file, which goes with it.
        base_set_log_handler(nullptr, nullptr);
        QCoreApplication::instance()->setProperty("VXOBSAppPtr", QVariant());
        VXOBSApp::setPrimaryScreenSize({});
    }

    // The first stage and the profile, as the second stage begins.
    void startEngine()
    {
        ASSERT_TRUE(app.initBeforeUI());
        ASSERT_TRUE(app.InitBasicConfig());
    }

    int resetLines() const { return log.count(QtInfoMsg, QStringLiteral("ResetVideo 回读")); }

    // Go after the front end.
    CanvasSettingsKept canvasSettings;
    FirstStart firstStart;
    VXOBSApp app;
    tavro::test::LogCapture log;
};

} // namespace tavro::test::engine
