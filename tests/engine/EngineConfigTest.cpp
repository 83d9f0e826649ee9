// The media engine's configuration files, profiles, file names and the copy
// of an earlier installation's configuration: everything the front end does
// on disk before the engine runs.

#include "EngineTestSupport.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/ObsEngine.h"

#include <util/bmem.h>

#include <QSize>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace tavro::test::engine;
using tavro::test::EngineLogCapture;
using tavro::test::LogCapture;

namespace {

// The earlier installation's configuration folder, under XDG_CONFIG_HOME. If that variable is
// unset, qgetenv yields an empty string, so the result is the relative path "TAVRO-STUDIO".
fs::path legacyRoot()
{
    return fs::path(qgetenv("XDG_CONFIG_HOME").toStdString()) / "TAVRO-STUDIO";
}

// Each test gets a freshly constructed VXOBSApp and a disk that starts empty. The screen size and
// the engine log are the only state the fixture injects.
class EngineConfig : public ::testing::Test
{
protected:
    // Every test starts without configuration, as on a first start: no
    // engine folder and no earlier installation's folder.
    void SetUp() override
    {
        // Leftovers from an earlier run that stopped mid-test are removed before anything reads
        // the disk. Without this, a stale global.ini or profile would change which locations and
        // defaults the app picks.
        removeConfiguration();
        // A 1920 x 1080 screen is present by default. That is why the first-start test expects
        // BaseCX=1920. Tests that care about the screen replace it with presentScreen.
        presentScreen(QSize(1920, 1080));
    }
    void TearDown() override
    {
        // Replaces the provider installed by presentScreen with an empty one. This ensures the
        // lambda from this test is not consulted after the fixture ends.
        VXOBSApp::setPrimaryScreenSize({});
        removeConfiguration();
    }

    // Static, so SetUp and TearDown can share it. Both the engine root and the legacy root go,
    // because either one alone changes what the migrations and location lookups do.
    static void removeConfiguration()
    {
        fs::remove_all(configRoot());
        fs::remove_all(legacyRoot());
    }

    // The lambda captures the optional by value, so the provider stays valid after the caller's
    // argument is gone. std::nullopt stands for a machine with no monitor.
    static void presentScreen(std::optional<QSize> size)
    {
        VXOBSApp::setPrimaryScreenSize([size] { return size; });
    }

    // The same basic/profiles folder that EnsureProfileFolders creates under a root.
    fs::path profileRoot() const { return configRoot() / "basic" / "profiles"; }

    // A profile folder with the given basic.ini content.
    fs::path writeProfile(const std::string &folder, const std::string &basicIni)
    {
        // The folder name and the profile name are independent. The profile name comes only from
        // General/Name inside the file, as the "work-folder" profile named "Work" shows.
        const fs::path file = profileRoot() / folder / "basic.ini";
        writeFile(file, basicIni);
        return file;
    }

    // Activates the listed profile of that name.
    void switchTo(VXOBSApp &app, const std::string &name)
    {
        // Rescanning first lets profiles written after the app was constructed be found.
        // FindProfile looks up the listed name, not the folder name.
        app.ScanProfiles();
        const std::optional<ProfileInfo> profile = app.FindProfile(name);
        // A failed ASSERT inside a void helper returns only from the helper. The calling test
        // keeps running, so later expectations may also report failures.
        ASSERT_TRUE(profile) << name;
        app.SwitchToProfile(*profile);
    }

    // Collects the engine's own log lines with their levels, separately from Qt messages caught by
    // LogCapture. Tests clear it between table rows so counts stay per case.
    EngineLogCapture engineLog;
};

} // namespace

// --- configuration files ---------------------------------------------------------

TEST_F(EngineConfig, FirstStartKeepsDefaultsInMemoryAndEveryLocationAtTheRoot)
{
    VXOBSApp app;
    // Reads configuration without creating any profile. InitBasicConfig below is what writes
    // files.
    prepareConfiguration(app);
    EXPECT_EQ(app.userIniFolder(), configRoot());
    EXPECT_EQ(app.sceneCollectionsFolder(), configRoot());
    EXPECT_EQ(app.profilesFolder(), configRoot());
    // MaxLogs 10 and SnapDistance 10.0 are defaults available in memory even though no file exists
    // yet.
    EXPECT_EQ(config_get_uint(app.globalConfig(), "General", "MaxLogs"), 10u);
    EXPECT_EQ(config_get_double(app.userConfig(), "BasicWindow", "SnapDistance"), 10.0);

    ASSERT_TRUE(app.InitBasicConfig());
    // Defaults never reach the files; the profile choice does.
    const fs::path userIni = configRoot() / "user.ini";
    EXPECT_EQ(storedValue(userIni, "Basic", "Profile"), "Untitled");
    EXPECT_EQ(storedValue(userIni, "Basic", "ProfileDir"), "Untitled");
    // storedValue returns an empty string when a key is absent from the file. So this asserts that
    // ConfirmOnExit was not written, and the same holds for Output/Mode and MaxLogs below.
    EXPECT_EQ(storedValue(userIni, "General", "ConfirmOnExit"), "");
    const fs::path basicIni = profileRoot() / "Untitled" / "basic.ini";
    EXPECT_EQ(storedValue(basicIni, "General", "Name"), "Untitled");
    // The base size is written from the 1920 x 1080 screen set in SetUp. By contrast, Output/Mode
    // is only a default, readable in memory as "Simple" but absent on disk.
    EXPECT_EQ(storedValue(basicIni, "Video", "BaseCX"), "1920");
    EXPECT_EQ(storedValue(basicIni, "Output", "Mode"), "");
    EXPECT_STREQ(config_get_string(app.basicConfig(), "Output", "Mode"), "Simple");
    EXPECT_EQ(storedValue(configRoot() / "global.ini", "General", "MaxLogs"), "");
}

TEST_F(EngineConfig, FilesThatCannotBeOpenedAreReported)
{
    // No configuration root: global.ini cannot be made.
    LogCapture log;
    VXOBSApp app;
    // SetUp removed the configuration root, so global.ini cannot be opened. The load fails with
    // code -1 and leaves no config object.
    EXPECT_FALSE(app.loadGlobalIni());
    EXPECT_EQ(app.globalConfig(), nullptr);
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("[OBS] Failed to open global.ini: -1")), 1);

    // A folder that does not exist makes user.ini fail the same way, with a single critical
    // message.
    EXPECT_FALSE(app.loadUserIni(configRoot() / "missing"));
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("[OBS] Failed to open user.ini: -1")), 1);
}

TEST_F(EngineConfig, StoredLocationIsUsedOnlyWhenItExistsInsideTheConfigurationFolder)
{
    const fs::path inside = configRoot() / "elsewhere";
    const tavro::test::TempDir outsideFolder; // outside the program's folders
    const fs::path outside = outsideFolder.path().toStdString();
    fs::create_directories(inside);

    // stored is written to both Locations/Configuration and Locations/Profiles. expected is the
    // folder both must resolve to, and warned says whether a warning is logged.
    const struct
    {
        const char *name;
        fs::path stored;
        fs::path expected;
        bool warned;
    } cases[] = {
        {"missing folder", configRoot() / "gone", configRoot(), false},
        {"folder inside", inside, inside, false},
        {"folder outside", outside, configRoot(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        engineLog.clear();
        // The same stored path feeds both keys. The scene collections folder has no key here, so
        // it stays at the root in every row.
        writeFile(configRoot() / "global.ini", "[Locations]\nConfiguration=" + c.stored.string()
                                                   + "\nProfiles=" + c.stored.string() + "\n");
        // A new app per row reads the global.ini just written, so no row inherits the previous
        // row's locations.
        VXOBSApp app;
        ASSERT_TRUE(app.loadGlobalIni());
        EXPECT_EQ(app.userIniFolder(), c.expected);
        EXPECT_EQ(app.profilesFolder(), c.expected);
        EXPECT_EQ(app.sceneCollectionsFolder(), configRoot());
        // Only a folder outside the configuration root is reported. A missing folder falls back to
        // the root silently.
        EXPECT_EQ(engineLog.containing("Ignoring Locations/Configuration", LOG_WARNING).size(),
                  c.warned ? 1u : 0u);
    }
}

// --- basic.ini defaults and migrations ---------------------------------------------

TEST_F(EngineConfig, PrimaryScreenGivesTheProfileBaseAndOutputSize)
{
    // Each row gives a screen and Pre19Defaults, with the base and output sizes expected in
    // basic.ini. Without Pre19Defaults, a screen above 1920 x 1080 gets a 1920 x 1080 base, while
    // smaller screens keep their own size.
    const struct
    {
        QSize screen;
        bool pre19;
        const char *base[2];
        const char *output[2];
    } cases[] = {
        {{2560, 1440}, false, {"1920", "1080"}, {"1280", "720"}},
        {{2560, 1440}, true, {"2560", "1440"}, {"1280", "720"}},
        {{1366, 768}, false, {"1366", "768"}, {"1092", "614"}},
        {{1440, 900}, false, {"1440", "900"}, {"1152", "720"}},
        {{1280, 720}, false, {"1280", "720"}, {"1280", "720"}},
        // The divisors run out at 3.0, above 1280 x 720 pixels.
        {{7680, 4320}, true, {"7680", "4320"}, {"2560", "1440"}},
        {{7680, 4320}, false, {"1920", "1080"}, {"1280", "720"}},
    };
    int row = 0;
    for (const auto &c : cases) {
        // A distinct profile per row is needed because earlier rows' profiles remain on disk, and
        // FindProfile would otherwise match an older one.
        const std::string name = "screen" + std::to_string(row++);
        SCOPED_TRACE(name);
        presentScreen(c.screen);
        const fs::path file = writeProfile(name, "[General]\nName=" + name + "\n");
        VXOBSApp app;
        ASSERT_TRUE(app.loadGlobalIni());
        // The flag must be in the user config before the switch, because the defaults and stored
        // sizes are derived during SwitchToProfile.
        config_set_bool(app.userConfig(), "General", "Pre19Defaults", c.pre19);
        switchTo(app, name);
        EXPECT_EQ(storedValue(file, "Video", "BaseCX"), c.base[0]);
        EXPECT_EQ(storedValue(file, "Video", "BaseCY"), c.base[1]);
        EXPECT_EQ(storedValue(file, "Video", "OutputCX"), c.output[0]);
        EXPECT_EQ(storedValue(file, "Video", "OutputCY"), c.output[1]);
    }
}

TEST_F(EngineConfig, HalfStoredSizeIsReplacedByTheScreenSizeButAWholeOneStays)
{
    presentScreen(QSize(1440, 900));
    // Only BaseCX is stored, so the base size counts as incomplete. Both base values are replaced
    // with the 1440 x 900 screen size, discarding the stored 800.
    const fs::path half = writeProfile("half", "[General]\nName=half\n[Video]\nBaseCX=800\n");
    const fs::path whole = writeProfile(
        "whole", "[General]\nName=whole\n[Video]\nBaseCX=800\nBaseCY=600\nOutputCX=640\nOutputCY=480\n");
    VXOBSApp app;
    ASSERT_TRUE(app.loadGlobalIni());
    switchTo(app, "half");
    EXPECT_EQ(storedValue(half, "Video", "BaseCX"), "1440");
    EXPECT_EQ(storedValue(half, "Video", "BaseCY"), "900");
    switchTo(app, "whole");
    EXPECT_EQ(storedValue(whole, "Video", "BaseCX"), "800");
    EXPECT_EQ(storedValue(whole, "Video", "OutputCY"), "480");
    // The screen still gives the defaults.
    EXPECT_EQ(config_get_default_string(app.basicConfig(), "Video", "BaseCX"), std::string("1440"));
}

TEST_F(EngineConfig, NoScreenIsReportedAndTheProfileGetsNoDefaults)
{
    presentScreen(std::nullopt);
    const fs::path file = writeProfile("noscreen", "[General]\nName=noscreen\n");
    LogCapture log;
    VXOBSApp app;
    ASSERT_TRUE(app.loadGlobalIni());
    switchTo(app, "noscreen");
    // The missing screen is reported once, at critical level.
    EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("[OBS] There appears to be no monitors.  Er, "
                                                      "this technically shouldn't be possible.")),
              1);
    // Not even the Output/Mode default is set. In the first-start test it reads "Simple", so with
    // no screen none of the basic.ini defaults are applied.
    EXPECT_EQ(config_get_string(app.basicConfig(), "Output", "Mode"), nullptr);
    EXPECT_EQ(storedValue(file, "Video", "BaseCX"), "");
    // Asking again for defaults still fails while there is no screen.
    EXPECT_FALSE(app.applyBasicIniDefaults());
}

TEST_F(EngineConfig, OldProfileKeysAreMigrated)
{
    // Every profile carries its sizes, so only a migration saves the file.
    const std::string sizes = "[Video]\nBaseCX=1920\nBaseCY=1080\nOutputCX=1280\nOutputCY=720\n";
    const struct
    {
        const char *name;
        std::string content;
        bool pre24;
        const char *section;
        const char *key;
        const char *inMemory; // nullptr: not set
        const char *onDisk;   // nullptr: not in the file
        const char *goneKey;  // a key of `section` that must be gone, or nullptr
    } cases[] = {
        {"fftrack", "[AdvOut]\nFFAudioTrack=3\n", false, "AdvOut", "FFAudioMixes", "4", "4", nullptr},
        {"pre22", "[AdvOut]\nFFAudioTrack=3\nPre22.1Settings=true\n", false, "AdvOut",
         "FFAudioMixes", nullptr, nullptr, nullptr},
        {"rectrack", "[AdvOut]\nRecTrackIndex=2\n", false, "AdvOut", "RecTracks", "2", "2",
         "RecTrackIndex"},
        {"retry", "[Output]\nRetryDelay=0\n", false, "Output", "RetryDelay", "1", "1", nullptr},
        {"enforce", "[SimpleOutput]\nEnforceBitrate=false\n", false, "Stream1",
         "IgnoreRecommended", "true", "true", nullptr},
        {"addon", "", true, "Twitch", "AddonChoice", "3", "3", nullptr},
        {"ts", "[AdvOut]\nRecFormat=ts\n", false, "AdvOut", "RecFormat2", "mpegts", "mpegts",
         nullptr},
        {"mkv", "[SimpleOutput]\nRecFormat=mkv\n", false, "SimpleOutput", "RecFormat2", "mkv",
         "mkv", nullptr},
        {"m3u8", "[AdvOut]\nRecFormat2=m3u8\n", false, "AdvOut", "RecFormat2", "hls", "hls",
         nullptr},
        {"mp4", "[AdvOut]\nRecFormat2=mp4\n", false, "AdvOut", "RecFormat2", "mp4", "mp4", nullptr},
        // Completed in memory only.
        {"rescale", "[AdvOut]\nRescale=true\n", false, "AdvOut", "RescaleFilter", "3", nullptr,
         nullptr},
        {"recrescale", "[AdvOut]\nRecRescale=true\n", false, "AdvOut", "RecRescaleFilter", "3",
         nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            writeProfile(c.name, std::string("[General]\nName=") + c.name + "\n" + sizes + c.content);
        VXOBSApp app;
        ASSERT_TRUE(app.loadGlobalIni());
        // Set before the switch, for the same reason as Pre19Defaults above: migrations run during
        // SwitchToProfile.
        config_set_bool(app.userConfig(), "General", "Pre24.1Defaults", c.pre24);
        switchTo(app, c.name);

        config_t *basic = app.basicConfig();
        // A null inMemory means the key must not be set as a user value at all, as in the pre22
        // row.
        if (c.inMemory) {
            EXPECT_TRUE(config_has_user_value(basic, c.section, c.key));
            EXPECT_STREQ(config_get_string(basic, c.section, c.key), c.inMemory);
        } else {
            EXPECT_FALSE(config_has_user_value(basic, c.section, c.key));
        }
        // An empty expected string stands for "not in the file", matching storedValue's result for
        // an absent key.
        EXPECT_EQ(storedValue(file, c.section, c.key), c.onDisk ? c.onDisk : "");
        if (c.goneKey) {
            EXPECT_FALSE(config_has_user_value(basic, c.section, c.goneKey));
            EXPECT_EQ(storedValue(file, c.section, c.goneKey), "");
        }
    }
    // The old key stays beside the new one.
    EXPECT_EQ(storedValue(profileRoot() / "ts" / "basic.ini", "AdvOut", "RecFormat"), "ts");
}

// --- file names ------------------------------------------------------------------

TEST(EngineFileNames, MakeSafeFileName)
{
    // Spaces, tabs and the no-break space become underscores. Punctuation and emoji are dropped,
    // and letters and digits of any script stay. A name made only of punctuation becomes
    // "characters_only".
    const struct
    {
        std::string name;
        bool ok;
        std::string safe;
    } cases[] = {
        {"My Profile", true, "My_Profile"},
        {"a#b-c.d/e", true, "abcde"},
        {"#-./", true, "characters_only"},
        {"tab\there", true, "tab_here"},
        {"keep_under_score", true, "keep_under_score"},
        {"Ünïcödé 名前 ٣\u00a0x", true, "Ünïcödé_名前_٣_x"},
        {"emoji 😀!", true, "emoji_"},
        {"", false, "unchanged"},
        {"bad \xff\xfe utf-8", false, "unchanged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The sentinel shows whether the function wrote the output at all, which is how the
        // failing rows are told apart.
        std::string safe = "unchanged";
        EXPECT_EQ(MakeSafeFileName(c.name, safe), c.ok);
        EXPECT_EQ(safe, c.safe);
    }
}

TEST(EngineFileNames, NextFreeFileNameCountsFromTwo)
{
    const fs::path folder = configRoot() / "names";
    fs::create_directories(folder / "Taken");
    // "Taken" is a folder and "Taken2" a file, so numbered candidates are checked against any
    // existing entry, not just files.
    for (const char *file : {"Busy.json", "Busy2.json", "Taken2"})
        writeFile(folder / file, "x");

    const struct
    {
        const char *base;
        const char *extension;
        const char *expected;
    } cases[] = {
        {"Free", nullptr, "Free"},
        {"Free", "json", "Free.json"},
        {"Taken", nullptr, "Taken3"},
        {"Busy", "json", "Busy3.json"},
        {"Taken", "json", "Taken.json"},
    };
    for (const auto &c : cases) {
        // The path is passed in and replaced in place with the free name.
        std::string path = (folder / c.base).string();
        NextFreeFileName(path, c.extension);
        EXPECT_EQ(path, (folder / c.expected).string());
    }
}

TEST(EnginePaths, RootPlusNameCutToTheBuffer)
{
    const std::string root = configRoot().string();
    const std::string logRoot = engineLogRoot().toStdString();
    EXPECT_EQ(root.substr(root.size() - 16), "TAVRO STUDIO/obs");
    EXPECT_EQ(logRoot.substr(logRoot.size() - 21), "TAVRO STUDIO/Logs/obs");

    char buffer[512];
    // The result is the length of the full path, like snprintf. "/global.ini" adds 11 characters
    // to the root.
    EXPECT_EQ(engineConfigPath(buffer, sizeof buffer, "global.ini"), int(root.size() + 11));
    EXPECT_EQ(std::string(buffer), root + "/global.ini");
    // A null or empty name gives the root alone, with no trailing separator.
    for (const char *none : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(engineConfigPath(buffer, sizeof buffer, none), int(root.size()));
        EXPECT_EQ(std::string(buffer), root);
    }
    // "/crashes" adds 8 characters to the log root.
    EXPECT_EQ(engineLogPath(buffer, sizeof buffer, "crashes"), int(logRoot.size() + 8));
    EXPECT_EQ(std::string(buffer), logRoot + "/crashes");

    // A longer result is cut; the length says so.
    char small[8];
    // The return value still gives the full length, while the 8-byte buffer holds only the first 7
    // characters plus the terminator. A caller detects truncation by comparing the return value
    // with the buffer size.
    EXPECT_EQ(engineConfigPath(small, sizeof small, "global.ini"), int(root.size() + 11));
    EXPECT_EQ(std::string(small), root.substr(0, 7));
    // With no buffer and zero size, the return value is at most 0.
    EXPECT_LE(engineConfigPath(nullptr, 0, "x"), 0);

    // The copy is allocated on the engine's heap, so it is released with bfree.
    char *copy = engineLogPathDup("crashes");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy), logRoot + "/crashes");
    bfree(copy);
}

// --- profiles --------------------------------------------------------------------

TEST_F(EngineConfig, ProfileNamedInUserIniIsActivatedOrCreatedInAFreeFolder)
{
    // A stray file takes the folder name Untitled; the listed "Work" exists.
    writeFile(profileRoot() / "Untitled", "not a profile");
    const fs::path work = writeProfile("work-folder", "[General]\nName=Work\n");

    {
        VXOBSApp app;
        prepareConfiguration(app);
        ASSERT_TRUE(app.InitBasicConfig());
        EXPECT_EQ(storedValue(configRoot() / "user.ini", "Basic", "ProfileDir"), "Untitled2");
        EXPECT_EQ(storedValue(profileRoot() / "Untitled2" / "basic.ini", "General", "Name"),
                  "Untitled");
        // The list holds the new "Untitled" and the existing "Work"; the stray file is not a
        // profile.
        EXPECT_EQ(app.profileList().size(), 2u);
    }
    {
        VXOBSApp app;
        prepareConfiguration(app);
        // Naming an existing profile in user.ini makes InitBasicConfig activate it by name. Its
        // folder "work-folder" is recorded as ProfileDir.
        config_set_string(app.userConfig(), "Basic", "Profile", "Work");
        ASSERT_TRUE(app.InitBasicConfig());
        EXPECT_EQ(storedValue(configRoot() / "user.ini", "Basic", "ProfileDir"), "work-folder");
        EXPECT_EQ(app.profileList().size(), 2u); // nothing new made
        // Activating the profile writes the screen-derived base size into its existing file.
        EXPECT_EQ(storedValue(work, "Video", "BaseCX"), "1920");
    }
}

TEST_F(EngineConfig, ScanListsProfilesByNameOrFolderAndKeepsTheFirstOfADuplicate)
{
    writeProfile("first", "[General]\nName=Shared\n");
    writeProfile("second", "[General]\nName=Shared\n");
    writeProfile("Plain", "[Video]\nBaseCX=640\n");
    fs::create_directories(profileRoot() / "NoSettings");
    writeFile(profileRoot() / "loose.ini", "[General]\nName=Loose\n");

    VXOBSApp app;
    ASSERT_TRUE(app.loadGlobalIni());
    app.ScanProfiles();
    const auto &profiles = app.profileList();
    ASSERT_EQ(profiles.size(), 2u);
    ASSERT_TRUE(profiles.count("Shared"));
    ASSERT_TRUE(profiles.count("Plain"));

    // The first of the two in directory order keeps the name.
    std::string firstShared;
    // directory_iterator order is unspecified, so the expected winner is found by walking the
    // folder in the same order rather than assumed to be "first".
    for (const fs::directory_entry &entry : fs::directory_iterator(profileRoot())) {
        const std::string folder = entry.path().filename().string();
        if (folder == "first" || folder == "second") {
            firstShared = folder;
            break;
        }
    }
    const ProfileInfo &shared = profiles.at("Shared");
    EXPECT_EQ(shared.folderName, firstShared);
    EXPECT_EQ(shared.settingsFile, profileRoot() / firstShared / "basic.ini");
    EXPECT_EQ(profiles.at("Plain").folderName, "Plain");
}

TEST_F(EngineConfig, ProfileErrors)
{
    fs::create_directories(configRoot());
    VXOBSApp app;
    {
        // No user.ini yet.
        LogCapture log;
        EXPECT_FALSE(app.InitBasicConfig());
        // With no user.ini loaded, InitBasicConfig fails and emits one debug message.
        EXPECT_EQ(log.count(QtDebugMsg, QStringLiteral("nullptr;")), 1);
    }
    engineLog.clear();
    ASSERT_TRUE(app.loadGlobalIni());
    // No profile root yet: the folder cannot be made.
    try {
        // There is no profiles root yet, so creating the folder fails.
        app.AddProfile("Lost");
        FAIL() << "no error";
    } catch (const std::invalid_argument &) {
        FAIL() << "wrong error";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(std::string(error.what()),
                  "Failed to create directory for new profile: " + profileRoot().string() + "/Lost");
    }
    {
        LogCapture log;
        EXPECT_FALSE(app.InitBasicConfig());
        // The failure to get a profiles path appears in both logs: critical on the Qt side and as
        // a warning in the engine log.
        EXPECT_EQ(log.count(QtCriticalMsg, QStringLiteral("Failed to open basic.ini")), 1);
        EXPECT_EQ(app.basicConfig(), nullptr);
        EXPECT_EQ(engineLog.containing("Failed to get profiles config path", LOG_WARNING).size(), 1u);
    }

    fs::create_directories(profileRoot());
    // Once the root exists, adding and switching succeed. This makes "Taken" the active profile
    // for the checks below.
    app.SwitchToProfile(app.AddProfile("Taken"));
    config_t *active = app.basicConfig();
    ASSERT_NE(active, nullptr);
    // A profile whose folder has gone: nothing is switched.
    ProfileInfo gone{"Gone", "Gone", profileRoot() / "Gone", profileRoot() / "Gone" / "basic.ini"};
    try {
        app.SwitchToProfile(gone);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error &error) {
        EXPECT_EQ(std::string(error.what()), "failed to open configuration file of new profile: "
                                                 + gone.settingsFile.string());
    }
    // The failed switch leaves the previous config object active, and user.ini still names
    // "Taken".
    EXPECT_EQ(app.basicConfig(), active);
    EXPECT_EQ(storedValue(configRoot() / "user.ini", "Basic", "Profile"), "Taken");

    const struct
    {
        const char *name;
        const char *message;
    } refused[] = {
        {"Taken", "Profile already exists: Taken"},
        {"", "Failed to create safe directory for new profile: "},
    };
    for (const auto &r : refused) {
        try {
            app.AddProfile(r.name);
            ADD_FAILURE() << "no error for '" << r.name << "'";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), r.message);
        }
    }
}

TEST_F(EngineConfig, ProfileAndCollectionRootsAreCreatedOrReported)
{
    // Both basic/profiles and basic/scenes are created under the given roots.
    EXPECT_TRUE(EnsureProfileFolders(configRoot(), configRoot()));
    EXPECT_TRUE(fs::is_directory(profileRoot()));
    EXPECT_TRUE(fs::is_directory(configRoot() / "basic" / "scenes"));

    // A file where the other roots' parent folder should be.
    const fs::path other = configRoot() / "other";
    // A file named basic blocks the parent folder, so the profiles folder cannot be made. Failure
    // is reported once, at error level, with the full path.
    writeFile(other / "basic", "in the way");
    EXPECT_FALSE(EnsureProfileFolders(other, other));
    EXPECT_EQ(engineLog.containing("Failed to create user profile directory '" + other.string()
                                       + "/basic/profiles'\n",
                                   LOG_ERROR)
                  .size(),
              1u);
}

TEST_F(EngineConfig, OldSingleProfileLayoutIsCopiedOnce)
{
    const fs::path old = configRoot() / "basic";
    writeFile(old / "basic.ini", "[General]\nName=Old\n");
    writeFile(old / "streamEncoder.json", "{}");
    writeFile(old / "scenes.json", "{}");
    fs::create_directories(old / "folder");

    // The old single-profile layout in basic/ is copied into profiles/Untitled. Only basic.ini and
    // streamEncoder.json are copied; scenes.json and subfolders are not, and the source is kept.
    MigrateBasicProfile(configRoot());
    const fs::path untitled = profileRoot() / "Untitled";
    EXPECT_EQ(readFile(untitled / "basic.ini"), "[General]\nName=Old\n");
    EXPECT_EQ(readFile(untitled / "streamEncoder.json"), "{}");
    EXPECT_FALSE(fs::exists(untitled / "scenes.json"));
    EXPECT_FALSE(fs::exists(untitled / "folder"));
    EXPECT_TRUE(fs::exists(old / "basic.ini"));

    // Once the profile root exists nothing is copied again.
    writeFile(old / "basic.ini", "[General]\nName=Changed\n");
    // The profiles root now exists, so the changed old basic.ini is not copied over the earlier
    // copy.
    MigrateBasicProfile(configRoot());
    EXPECT_EQ(readFile(untitled / "basic.ini"), "[General]\nName=Old\n");
}

TEST_F(EngineConfig, OldScenesFileBecomesTheCollectionUntitledOnce)
{
    const fs::path old = configRoot() / "basic";
    writeFile(old / "scenes.json", "{\"name\":\"Old\"}");
    // The old scenes.json is moved, not copied, to scenes/Untitled.json.
    MigrateBasicSceneCollection(configRoot());
    const fs::path moved = configRoot() / "basic" / "scenes" / "Untitled.json";
    EXPECT_EQ(readFile(moved), "{\"name\":\"Old\"}");
    EXPECT_FALSE(fs::exists(old / "scenes.json"));

    writeFile(old / "scenes.json", "{\"name\":\"Again\"}");
    // On the second call the existing collection is kept, and no rename failure is logged for the
    // new scenes.json.
    MigrateBasicSceneCollection(configRoot());
    EXPECT_EQ(readFile(moved), "{\"name\":\"Old\"}");
    EXPECT_TRUE(engineLog.containing("Failed to rename").empty());

    // An old folder without the file, as on a first start: the root is
    // made and there is nothing to move, so nothing to report.
    const fs::path other = configRoot() / "other";
    fs::remove(old / "scenes.json");
    // The other root has no basic/scenes.json at all. The scenes folder is still created, and no
    // rename error is logged.
    MigrateBasicSceneCollection(other);
    EXPECT_TRUE(fs::is_directory(other / "basic" / "scenes"));
    EXPECT_TRUE(engineLog.containing("Failed to rename").empty());
}

// --- the earlier installation's configuration -----------------------------------------

TEST_F(EngineConfig, LegacyConfigIsCopiedWithoutLogsOrCrashesAtAnyDepth)
{
    const fs::path source = legacyRoot();
    writeFile(source / "global.ini", "[General]\nMaxLogs=3\n");
    writeFile(source / "basic" / "profiles" / "Untitled" / "basic.ini", "[General]\nName=Untitled\n");
    writeFile(source / "basic" / "scenes" / "Untitled.json", "{}");
    writeFile(source / "plugin_config" / "module" / "settings.json", "{\"a\":1}");
    writeFile(source / "plugin_config" / "module" / "logs" / "old.txt", "log");
    writeFile(source / "plugin_config" / "crashes" / "dump.txt", "crash");
    writeFile(source / "logs" / "2024.txt", "log");
    writeFile(source / "crashes" / "crash.txt", "crash");
    // Same name in the unused destination: overwritten.
    writeFile(configRoot() / "plugin_config" / "module" / "settings.json", "{\"a\":0}");

    // logs and crashes folders are skipped at every depth, including inside plugin_config.
    // Everything else is copied recursively.
    MigrateLegacyConfig();
    const fs::path destination = configRoot();
    EXPECT_EQ(readFile(destination / "global.ini"), "[General]\nMaxLogs=3\n");
    EXPECT_TRUE(fs::exists(destination / "basic" / "profiles" / "Untitled" / "basic.ini"));
    EXPECT_TRUE(fs::exists(destination / "basic" / "scenes" / "Untitled.json"));
    EXPECT_EQ(readFile(destination / "plugin_config" / "module" / "settings.json"), "{\"a\":1}");
    for (const fs::path &skipped :
         {destination / "logs", destination / "crashes", destination / "plugin_config" / "crashes",
          destination / "plugin_config" / "module" / "logs"})
        EXPECT_FALSE(fs::exists(skipped)) << skipped;
    // The start and end of the copy are each logged once, at info level, with the source and
    // destination paths.
    EXPECT_EQ(engineLog
                  .containing("Migrating legacy OBS config: " + source.string() + " -> "
                                  + destination.string(),
                              LOG_INFO)
                  .size(),
              1u);
    EXPECT_EQ(engineLog.containing("Legacy OBS config migration finished", LOG_INFO).size(), 1u);
    EXPECT_TRUE(fs::exists(source / "logs" / "2024.txt")); // the source is left alone
}

TEST_F(EngineConfig, LegacyConfigIsNotCopiedWithoutItsMarkerOrIntoAUsedRoot)
{
    const fs::path source = legacyRoot();
    const fs::path destination = configRoot();
    // A global.ini in the destination means it is in use, and a source without global.ini is not
    // taken as a configuration. Either case stops the copy.
    const struct
    {
        const char *name;
        bool sourceMarker;
        bool destinationMarker;
    } cases[] = {
        {"destination in use", true, true},
        {"source without global.ini", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both roots are reset per row so a copy from one row cannot satisfy the next.
        fs::remove_all(source);
        fs::remove_all(destination);
        engineLog.clear();
        writeFile(source / "basic" / "basic.ini", "[General]\nName=Old\n");
        if (c.sourceMarker)
            writeFile(source / "global.ini", "[General]\nMaxLogs=3\n");
        if (c.destinationMarker)
            writeFile(destination / "global.ini", "[General]\nMaxLogs=7\n");

        MigrateLegacyConfig();
        EXPECT_FALSE(fs::exists(destination / "basic"));
        // A refused copy logs nothing at all, not even the start line.
        EXPECT_TRUE(engineLog.lines().empty());
        if (c.destinationMarker) {
            EXPECT_EQ(readFile(destination / "global.ini"), "[General]\nMaxLogs=7\n");
        }
    }
}

TEST_F(EngineConfig, LegacyCopyFailureWarnsAndKeepsWhatWasCopied)
{
    const fs::path source = legacyRoot();
    writeFile(source / "global.ini", "[General]\n");
    fs::create_directories(source / "plugin_config");
    // A file that cannot be read: a link to nothing.
    fs::create_symlink(source / "missing", source / "plugin_config" / "unreadable.json");

    MigrateLegacyConfig();
    const auto warning = engineLog.containing("Legacy OBS config migration failed: ", LOG_WARNING);
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_NE(warning[0].text.find("unreadable.json"), std::string::npos);
    // After the failure the finished line is not logged. The one warning names the file that
    // failed.
    EXPECT_TRUE(engineLog.containing("migration finished").empty());
    // The copy stopped inside plugin_config, which it had made already.
    EXPECT_TRUE(fs::is_directory(configRoot() / "plugin_config"));
}
