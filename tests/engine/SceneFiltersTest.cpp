// Filters through the registry and the beauty filter of the real beauty
// module on the main scene, which is never drawn here.

#include "SceneRegistrySupport.h"

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/model/AppConfig.h"

#include <util/bmem.h>

#include <QFile>

#include <cstdlib>

using namespace tavro::test::engine;

namespace {

// The name under which addBeautyFilter places its filter on the main scene; beautyFilter looks the
// filter up by this name.
constexpr const char *kBeautyName = "tavro_volcengine_beauty";

// The beauty keys checked in the filter's settings: none is a user value while the filter is off,
// and all of them are once one feature is on.
constexpr const char *kBeautyKeys[] = {
    "smooth_enable",  "smooth_value",     "whiten_enable",   "whiten_type",     "whiten_value",
    "sharpen_enable", "sharpen_value",    "clarity_enable",  "clarity_value",   "slim_face_enable",
    "slim_face_type", "slim_face_value",  "big_eye_enable",  "big_eye_value",
};

// Counts the filters on the scene's own source, where the registry attaches them.
size_t filterCount(obs_scene_t *scene)
{
    return obs_source_filter_count(obs_scene_get_source(scene));
}

class SceneFilters : public SceneRegistryTest
{
protected:
    // The base skips the test when no engine is available; returning early then leaves the
    // environment untouched.
    void SetUp() override
    {
        SceneRegistryTest::SetUp();
        if (IsSkipped())
            return;
        // The effect SDK's log goes below the program's log folder.
        setenv("TAVRO_OBS_LOG_DIR", FileStoreManager::getLogPath().toUtf8().constData(), 1);
    }

    // Looks the filter up by name and stores the new reference in beautyRef, which releases the
    // previous one. Callers may use the returned pointer or beautyRef alike, and both are null
    // when the scene has no such filter.
    obs_source_t *beautyFilter()
    {
        beautyRef = obs_source_get_filter_by_name(obs_scene_get_source(mainScene), kBeautyName);
        return beautyRef;
    }

    // Owns the reference that beautyFilter last obtained, until the next lookup or the end of the
    // fixture.
    OBSSourceAutoRelease beautyRef;
};

} // namespace

// The name decides identity: a second add under an existing name returns the first filter, even
// with a type no module provides.
TEST_F(SceneFilters, AddingAnExistingNameReturnsThatFilterWhateverItsType)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    const VXOBSScene scene = manager().activeScene();
    const VXOBSFilter first = scene.addFilter({"volcengine_beauty_filter", "look"});
    ASSERT_TRUE(first.isValid());
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addFilter: filter added, name: \"look\""), 1);

    // This type has no module behind it. The call still returns a valid filter because the name
    // matches the one added above, and the engine keeps one filter of the first type.
    const VXOBSFilter second = manager().addFilter(main, -1, {"no_such_filter_type", "look"});
    EXPECT_TRUE(second.isValid());
    EXPECT_EQ(second.name(), "look");
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addFilter: filter already exists, name: \"look\""), 1);
    EXPECT_EQ(filterCount(mainScene), 1u);
    OBSSourceAutoRelease engineFilter = obs_source_get_filter_by_name(obs_scene_get_source(mainScene), "look");
    EXPECT_STREQ(obs_source_get_id(engineFilter), "volcengine_beauty_filter");

    // Both handles act on the same engine filter, so disabling through the first one shows on
    // engineFilter.
    first.setEnabled(false);
    EXPECT_FALSE(obs_source_enabled(engineFilter));
    scene.removeFilter("look");
    EXPECT_EQ(filterCount(mainScene), 0u);
    // Removing by name also invalidates the handle returned earlier.
    EXPECT_FALSE(first.isValid());
    // A second removal finds nothing and only logs that it found nothing.
    scene.removeFilter("look");
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] removeFilter: not found, nothing to remove, name: \"look\""), 1);
}

// Settings handed over are released on every path, found or not: many
// rounds leave no allocation behind.
TEST_F(SceneFilters, SettingsOfAMissingFilterAreReleased)
{
    const int main = startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    // Each round makes five calls. A leak of one allocation per call would add 1500 over 300
    // rounds, far above the tolerance of 300.
    constexpr int kRounds = 300;
    // Each call gets fresh settings. The string value needs an allocation of its own, so a leaked
    // object shows in the count more than once.
    auto settings = [] {
        obs_data_t *data = obs_data_create();
        obs_data_set_int(data, "smooth_value", 5);
        obs_data_set_string(data, "text", "a value that takes an allocation of its own");
        return data;
    };
    // bnum_allocs counts the engine allocator's live allocations, so the difference after the loop
    // is what the calls left behind.
    const long before = bnum_allocs();
    for (int i = 0; i < kRounds; ++i) {
        // The five paths are: a missing name on the manager, a default filter handle, a handle
        // naming a missing filter, a default source handle, and a second argument of 99.
        manager().updateFilter(main, -1, "missing", settings());
        VXOBSFilter().update(settings());
        VXOBSFilter(&manager(), main, -1, "missing").update(settings());
        VXOBSSource().setSettings(settings());
        manager().updateFilter(main, 99, "missing", settings());
    }
    // Other engine threads allocate and free meanwhile; a leak of even one
    // object per call would be thousands.
    EXPECT_LT(std::labs(bnum_allocs() - before), long(kRounds));
    // The expected count of 300 means one matching warning per round; the other four calls of each
    // round log nothing with this text.
    EXPECT_EQ(log.count(QtWarningMsg, "[VXOBSManager] updateFilter: not found, name: \"missing\""), kRounds);
}

// The engine and front end are set up by hand, so a filter can sit on the scene before the
// registry is ready.
TEST_F(SceneFilters, NothingIsFoundBeforeReady)
{
    startEngine();
    ASSERT_FALSE(HasFatalFailure());
    publishFrontEnd();
    // The filter is created and attached directly in the engine, outside the registry.
    OBSSourceAutoRelease filter = obs_source_create("volcengine_beauty_filter", "early", nullptr, nullptr);
    obs_source_filter_add(obs_scene_get_source(mainScene), filter);
    // Registering before onObsInitialized still yields handle 0, but lookups through that handle
    // fail until the registry is ready.
    const int handle = manager().registerRawScene(mainScene, "raw", VXSceneType::Main);
    ASSERT_EQ(handle, 0);

    EXPECT_FALSE(manager().filterExists(handle, -1, "early"));
    EXPECT_FALSE(manager().findFilter(handle, -1, "early").isValid());
    // Once the registry is ready, both lookups find the filter that was already on the scene.
    manager().onObsInitialized();
    EXPECT_TRUE(manager().filterExists(handle, -1, "early"));
    EXPECT_TRUE(manager().findFilter(handle, -1, "early").isValid());
}

TEST_F(SceneFilters, BeautyFilterIsAddedOnceAndTakesItsParametersFromAnExistingOne)
{
    // This call runs before startRegistry, when there is no active scene, so it only logs a
    // critical line.
    manager().addBeautyFilter();
    EXPECT_EQ(log.count(QtCriticalMsg, "[VXOBSManager] addBeautyFilter: no active scene"), 1);

    startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    manager().addBeautyFilter();
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addBeautyFilter: filter added"), 1);
    ASSERT_EQ(filterCount(mainScene), 1u);
    ASSERT_TRUE(beautyFilter());
    EXPECT_STREQ(obs_source_get_id(beautyRef), "volcengine_beauty_filter");

    // The user's earlier choice, as a loaded scene collection holds it.
    OBSDataAutoRelease chosen = obs_data_create();
    obs_data_set_int(chosen, "smooth_value", 77);
    obs_data_set_bool(chosen, "whiten_enable", true);
    obs_data_set_int(chosen, "slim_face_type", 2);
    // Writing straight to the engine filter stands in for settings restored with a scene
    // collection.
    obs_source_update(beautyRef, chosen);

    // The second call adds nothing: it finds the filter by name and reads the filter's settings
    // back into the manager's parameters.
    manager().addBeautyFilter();
    EXPECT_EQ(filterCount(mainScene), 1u);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addFilter: filter already exists, name: \"tavro_volcengine_beauty\""),
              1);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] addBeautyFilter: filter already existed, params synced"), 1);
    // The parameters are read through the test access struct, since the manager keeps them
    // private.
    const BeautyParams &params = VXOBSManagerTestAccess::beautyParams(manager());
    EXPECT_EQ(params.smoothValue, 77);
    EXPECT_TRUE(params.whitenEnable);
    EXPECT_EQ(params.slimFaceType, 2);
    // Keys never set read as the module's defaults.
    EXPECT_EQ(params.sharpenValue, 40);
    EXPECT_FALSE(params.smoothEnable);

    // Removal goes through the general removeFilter path, as its log line shows.
    manager().removeBeautyFilter();
    EXPECT_EQ(filterCount(mainScene), 0u);
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] removeFilter: removed, name: \"tavro_volcengine_beauty\""), 1);
}

TEST_F(SceneFilters, BeautyParametersSwitchTheFilterAndAreSentWhole)
{
    startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    manager().addBeautyFilter();
    ASSERT_TRUE(beautyFilter());

    // Default parameters with only smoothValue changed leave every feature switch off, so the
    // filter is disabled and none of the keys is written.
    BeautyParams off;
    off.smoothValue = 55;
    manager().setBeautyParams(off);
    EXPECT_FALSE(obs_source_enabled(beautyRef));
    EXPECT_EQ(log.count(QtInfoMsg, "[VXOBSManager] applyBeautyFilter active = false"), 1);
    {
        OBSDataAutoRelease sent = obs_source_get_settings(beautyRef);
        for (const char *key : kBeautyKeys)
            EXPECT_FALSE(obs_data_has_user_value(sent, key)) << key;
    }

    BeautyParams whitening = off;
    whitening.whitenEnable = true;
    whitening.whitenType = 3;
    whitening.whitenValue = 64;
    // Turning one feature on enables the filter and writes every key. That includes values not
    // touched here, such as smooth_value 55 and the default big_eye_value of 30.
    manager().setBeautyParams(whitening);
    EXPECT_TRUE(obs_source_enabled(beautyRef));
    OBSDataAutoRelease sent = obs_source_get_settings(beautyRef);
    for (const char *key : kBeautyKeys)
        EXPECT_TRUE(obs_data_has_user_value(sent, key)) << key;
    EXPECT_TRUE(obs_data_get_bool(sent, "whiten_enable"));
    EXPECT_EQ(obs_data_get_int(sent, "whiten_type"), 3);
    EXPECT_EQ(obs_data_get_int(sent, "whiten_value"), 64);
    EXPECT_FALSE(obs_data_get_bool(sent, "smooth_enable"));
    EXPECT_EQ(obs_data_get_int(sent, "smooth_value"), 55);
    EXPECT_EQ(obs_data_get_int(sent, "big_eye_value"), 30);

    // Switched off again: disabled, the last settings kept.
    manager().setBeautyParams(off);
    EXPECT_FALSE(obs_source_enabled(beautyRef));
    OBSDataAutoRelease kept = obs_source_get_settings(beautyRef);
    EXPECT_TRUE(obs_data_get_bool(kept, "whiten_enable"));
}

namespace {

// One configuration case: the appConfig.json content, and the sdk_log_enable and sdk_log_level
// values the filter's settings must then hold.
struct SdkLogCase
{
    // The name also becomes the test's name.
    const char *name;
    // Written verbatim as the file's content and reloaded before the registry starts.
    const char *appConfig; // null: no file
    // The expected sdk_log_enable.
    bool enable;
    int level; // -1: not sent
};

// The application configuration is read once per process: each case reads
// its own file, and the next one reads none again.
class BeautySdkLog : public SceneFilters, public ::testing::WithParamInterface<SdkLogCase>
{
protected:
    // Removes this case's file and reloads the configuration, so the next case reads no file
    // unless it writes one; only then does the base reset the registry.
    void TearDown() override
    {
        QFile::remove(appConfigFile());
        AppConfig::reloadForTests();
        SceneFilters::TearDown();
    }

    // The file sits in the program's configuration folder, where AppConfig reads it.
    static QString appConfigFile() { return FileStoreManager::getConfigPath() + "appConfig.json"; }
};

} // namespace

TEST_P(BeautySdkLog, FollowsTheApplicationConfiguration)
{
    const SdkLogCase &c = GetParam();
    // The file is written and reloaded before startRegistry, so addBeautyFilter sees this case's
    // configuration.
    if (c.appConfig) {
        QFile file(appConfigFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.appConfig);
        file.close();
        AppConfig::reloadForTests();
    }
    startRegistry();
    ASSERT_FALSE(HasFatalFailure());
    manager().addBeautyFilter();
    ASSERT_TRUE(beautyFilter());
    OBSDataAutoRelease sent = obs_source_get_settings(beautyRef);
    // sdk_log_enable is written in every case, including None, where it is false.
    EXPECT_TRUE(obs_data_has_user_value(sent, "sdk_log_enable"));
    EXPECT_EQ(obs_data_get_bool(sent, "sdk_log_enable"), c.enable);
    // With logging off, no level is sent. Otherwise the configured level is sent: 6 with no file,
    // and 2 for "Verbose".
    if (c.level < 0) {
        EXPECT_FALSE(obs_data_has_user_value(sent, "sdk_log_level"));
    } else {
        EXPECT_TRUE(obs_data_has_user_value(sent, "sdk_log_level"));
        EXPECT_EQ(obs_data_get_int(sent, "sdk_log_level"), c.level);
    }

    // Set on its own later, the level replaces what was sent.
    manager().setBeautySdkLogLevel(4);
    OBSDataAutoRelease later = obs_source_get_settings(beautyRef);
    // Setting a level also switches logging on, even after a "none" configuration.
    EXPECT_TRUE(obs_data_get_bool(later, "sdk_log_enable"));
    EXPECT_EQ(obs_data_get_int(later, "sdk_log_level"), 4);
}

// The three cases are: no file, logging switched off, and a verbose level.
INSTANTIATE_TEST_SUITE_P(Levels, BeautySdkLog,
                         ::testing::Values(SdkLogCase{"Unset", nullptr, true, 6},
                                           SdkLogCase{"None", R"({"beautyLog":"none"})", false, -1},
                                           SdkLogCase{"Verbose", R"({"beautyLog":"Verbose"})", true, 2}),
                         [](const auto &info) { return std::string(info.param.name); });
