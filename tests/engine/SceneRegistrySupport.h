#pragma once

// The scene registry with the engine running as the program runs it: the
// build's modules loaded, a front end published under "VXOBSAppPtr" whose
// current scene the registry takes as its main scene, as the camera
// orchestration does when the front end reports that start-up finished.
// After each test the registry lets go of everything, as a process that has
// not used it has it, and the engine stops.

#include "app/code/obs_core/VXOBSManager.h"
#include "app/code/obs_frontend/VXOBSApp.h"

#include "support/LogCapture.h"
#include "support/ObsEngine.h"

#include <obs.hpp>

#include <QCoreApplication>
#include <QVariant>

#include <gtest/gtest.h>

#include <optional>
#include <string>

struct VXOBSManagerTestAccess
{
    static const BeautyParams &beautyParams(const VXOBSManager &manager) { return manager.beautyParams; }
    static int loadingOverlayHandle(const VXOBSManager &manager) { return manager.loadingOverlayHandle; }
    static int testPatternHandle(const VXOBSManager &manager) { return manager.testPatternHandle; }
};

namespace tavro::test::engine {

class SceneRegistryTest : public ::testing::Test
{
protected:
    void SetUp() override { TAVRO_SKIP_WITHOUT_ENGINE(); }

    void TearDown() override
    {
        if (qApp)
            qApp->setProperty("VXOBSAppPtr", QVariant());
        manager().resetForTests();
    }

    // The engine with the build's modules. `rendered`: the main scene is on
    // output channel 0 and reaches the canvas; otherwise it exists but is
    // never drawn.
    void startEngine(bool rendered = false)
    {
        ObsEngine::Options options;
        options.withScene = rendered;
        engine.emplace(options);
        std::string error;
        ASSERT_TRUE(engine->start(&error)) << error;
        ASSERT_TRUE(engine->loadModules(&error)) << error;
        mainScene = rendered ? OBSScene(engine->scene()) : OBSScene(OBSSceneAutoRelease(obs_scene_create("main-test")));
    }

    // Publishes the front end with the main scene as its current scene.
    void publishFrontEnd(bool withScene = true)
    {
        if (withScene)
            app.SetCurrentScene(OBSSource(obs_scene_get_source(mainScene)));
        qApp->setProperty("VXOBSAppPtr", QVariant::fromValue<void *>(&app));
    }

    // Engine, front end and a ready registry; the main scene's handle.
    int startRegistry(bool rendered = false)
    {
        startEngine(rendered);
        if (HasFatalFailure())
            return -1;
        publishFrontEnd();
        manager().onObsInitialized();
        return manager().activeScene().handle();
    }

    static VXOBSManager &manager() { return *VXOBSManager::getInstance(); }

    static int itemCount(obs_scene_t *scene)
    {
        int count = 0;
        obs_scene_enum_items(
            scene,
            [](obs_scene_t *, obs_sceneitem_t *, void *param) {
                ++*static_cast<int *>(param);
                return true;
            },
            &count);
        return count;
    }

    // True when the item is the topmost of its scene.
    static bool isOnTop(obs_scene_t *scene, obs_sceneitem_t *item)
    {
        return item && obs_sceneitem_get_order_position(item) == itemCount(scene) - 1;
    }

    // Stops after everything below has let go of the engine's objects.
    std::optional<ObsEngine> engine;
    OBSScene mainScene;
    VXOBSApp app;
    LogCapture log;
};

} // namespace tavro::test::engine
