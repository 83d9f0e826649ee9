// The stored beauty parameters reaching the engine's beauty filter once the
// engine has started, after the AV device manager made it ready.

#include "AvDeviceTestSupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/LifecycleSteps.h"
#include "app/code/view_model/output/BeautyFilter/BeautyFilterVM.h"

#include <QDir>
#include <QFile>

using namespace avdevice_test;

namespace {

// The filter's name on the engine's scene source, where settings() looks it up.
constexpr const char *kBeautyName = "tavro_volcengine_beauty";

// Before each test, a BeautyFilter.json in the config path holds the stored parameters that should
// reach the filter once the engine is ready.
class BeautyEngine : public AvDeviceEngineTest
{
protected:
    void SetUp() override
    {
        AvDeviceEngineTest::SetUp();
        // The base SetUp skips without an engine, and then nothing is written.
        if (IsSkipped())
            return;
        QDir().mkpath(FileStoreManager::getConfigPath());
        QFile file(FileStoreManager::getConfigPath() + QStringLiteral("/BeautyFilter.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These map to the filter settings checked below: smooth 70, whiten type 2 with value 15,
        // clarity 0 as clarity off, and eyelid size 45 as the big-eye value.
        file.write(R"({"beautyEnabled": true, "beautySmooth": 70, "beautyWhitenSelect": 2, "beautyWhitenRosy": 15,
                       "beautyClarity": 0, "delicateFeaturesEnabled": true, "delicateFeaturesEyelidSize": 45})");
    }

    // Looks the filter up on every call and sets enabled as a side effect; with no filter, enabled
    // is false and the settings are null.
    OBSDataAutoRelease settings()
    {
        OBSSourceAutoRelease filter =
            obs_source_get_filter_by_name(obs_scene_get_source(engine->scene()), kBeautyName);
        enabled = filter && obs_source_enabled(filter);
        return filter ? obs_source_get_settings(filter) : nullptr;
    }

    // Valid only right after a settings() call.
    bool enabled = false;
};

} // namespace

TEST_F(BeautyEngine, TheStoredParametersReachTheFilterAfterTheManagerMadeTheEngineReady)
{
    // Installed before the engine starts and before the manager is told that it has.
    lifecycle::installBeautyFilterBinding();
    // Started without the initialised signal, so the emit below is the one that adds the filter.
    startEngine(false);
    ASSERT_FALSE(HasFatalFailure());
    BeautyFilterVM *vm = BeautyFilterVM::getInstance();

    emit app.obsInitialized();
    // Exactly two matching lines are expected, in order: the manager's start line, then the filter
    // being added.
    const QStringList lines = [&] {
        QStringList found;
        for (const auto &entry : log.entries()) {
            if (entry.text.contains("AvDeviceManager: OBS initialized") || entry.text.contains("addBeautyFilter"))
                found.append(entry.text);
        }
        return found;
    }();
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.at(0).contains("AvDeviceManager: OBS initialized"));
    EXPECT_TRUE(lines.at(1).contains("[VXOBSManager] addBeautyFilter: filter added"));

    OBSDataAutoRelease sent = settings();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(obs_data_get_bool(sent, "smooth_enable"));
    EXPECT_EQ(obs_data_get_int(sent, "smooth_value"), 70);
    EXPECT_EQ(obs_data_get_int(sent, "whiten_type"), 2);
    EXPECT_EQ(obs_data_get_int(sent, "whiten_value"), 15);
    EXPECT_FALSE(obs_data_get_bool(sent, "clarity_enable"));
    EXPECT_TRUE(obs_data_get_bool(sent, "big_eye_enable"));
    EXPECT_EQ(obs_data_get_int(sent, "big_eye_value"), 45);

    // Beautification off while the other group stays on: still enabled, the
    // four beauty effects off with their values.
    vm->setBeautySelect(VMBeautyNone);
    sent = settings();
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(obs_data_get_bool(sent, "smooth_enable"));
    EXPECT_FALSE(obs_data_get_bool(sent, "whiten_enable"));
    EXPECT_EQ(obs_data_get_int(sent, "smooth_value"), 70);
    EXPECT_TRUE(obs_data_get_bool(sent, "big_eye_enable"));

    // Both off: disabled, the settings left as they were.
    vm->setDelicateFeaturesSelect(VMDelicateFeaturesNone);
    sent = settings();
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(obs_data_get_bool(sent, "big_eye_enable"));
    EXPECT_EQ(obs_data_get_int(sent, "big_eye_value"), 45);
}
