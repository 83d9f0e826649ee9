// The engine's three INI files: global.ini, user.ini and the active profile's
// basic.ini, with their defaults and the migrations of old profile keys.

#include "VXOBSApp.h"

#include "DefaultTransitions.h"

#include "EnginePaths.h"
#include "app/code/FileStore/FileStoreManager.h"

#include <util/base.h>

#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Opens global.ini and user.ini with their defaults and settles the three storage locations. It
// then prepares the active profile's basic.ini: one-time migrations of older keys, then defaults,
// with the base and output video sizes derived from the primary screen. loadGlobalIni ends by
// calling loadUserIni for the Configuration folder it chose, and InitBasicConfig needs that
// user.ini open because it reads the profile name from it; applyBasicIniDefaults also reads
// user.ini flags. The screen query can be replaced through setPrimaryScreenSize. A last part
// creates one private source for each non-configurable transition type and keeps a reference to
// each; kTempSuffix is the suffix given to every safe save of basic.ini here.
constexpr const char *kTempSuffix = "tmp";

// One reference to each default transition, kept for the whole process.
struct RetainedTransitions
{
    // Each entry holds the one reference that createDefaultTransitions took for it.
    std::vector<obs_source_t *> sources;

    // Runs at static destruction and drops whatever releaseDefaultTransitions has not already
    // dropped and cleared.
    ~RetainedTransitions()
    {
        for (obs_source_t *source : sources)
            obs_source_release(source);
    }
};

// A function-local static, so the list is built on first use and destroyed once, at process exit.
RetainedTransitions &retainedTransitions()
{
    static RetainedTransitions retained;
    return retained;
}

// Returns nothing when there is no application object or it is only a QCoreApplication, since
// screens exist only for a GUI application. It also returns nothing when Qt reports no screens or
// no primary screen.
std::optional<QSize> qtPrimaryScreenSize()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::nullopt;
    if (QGuiApplication::screens().isEmpty() || !QGuiApplication::primaryScreen())
        return std::nullopt;
    return QGuiApplication::primaryScreen()->size();
}

// The query that applyBasicIniDefaults calls; it starts as the Qt query and can be replaced
// through setPrimaryScreenSize.
VXOBSApp::PrimaryScreenSize &primaryScreenSize()
{
    static VXOBSApp::PrimaryScreenSize probe = qtPrimaryScreenSize;
    return probe;
}

// A stored location is honoured only inside the program's configuration
// folder: global.ini may come from elsewhere (an earlier installation's copy)
// and must not point the front end's writes at arbitrary folders.
bool insideConfigurationFolder(const fs::path &location)
{
    // Both sides go through canonical, so symlinks and '..' cannot make an outside folder look
    // like a subfolder. A path that does not exist, or a configuration folder that cannot be
    // resolved, fails the test.
    std::error_code error;
    const fs::path folder =
        fs::canonical(FileStoreManager::getConfigPath().toStdString(), error);
    if (error)
        return false;
    const fs::path target = fs::canonical(location, error);
    if (error)
        return false;
    // Compares whole path components, not characters: with folder /cfg/app, both /cfg/app/profiles
    // and /cfg/app itself pass, while /cfg/apps fails because the component apps differs from app.
    return std::mismatch(folder.begin(), folder.end(), target.begin(), target.end()).first
           == folder.end();
}

// Only defaults are set here, so any value stored in global.ini keeps priority.
void registerGlobalDefaults(config_t *ini)
{
    config_set_default_uint(ini, "General", "MaxLogs", 10);
    config_set_default_int(ini, "General", "InfoIncrement", -1);
    config_set_default_string(ini, "General", "ProcessPriority", "Normal");
    config_set_default_bool(ini, "General", "EnableAutoUpdates", true);
    config_set_default_string(ini, "Video", "Renderer", "Direct3D 11");
    config_set_default_bool(ini, "Audio", "DisableAudioDucking", true);
    config_set_default_bool(ini, "General", "BrowserHWAccel", true);
}

void registerUserDefaults(config_t *ini)
{
    config_set_default_bool(ini, "General", "ConfirmOnExit", true);
    config_set_default_string(ini, "General", "HotkeyFocusType", "NeverDisableHotkeys");
    // Each row becomes a BasicWindow default, so adding a row is enough to give a new flag its
    // default.
    const struct
    {
        const char *key;
        bool value;
    } windowFlags[] = {
        {"PreviewEnabled", true},
        {"PreviewProgramMode", false},
        {"SceneDuplicationMode", true},
        {"SwapScenesMode", true},
        {"SnappingEnabled", true},
        {"ScreenSnapping", true},
        {"SourceSnapping", true},
        {"CenterSnapping", false},
        {"SpacingHelpersEnabled", true},
        {"RecordWhenStreaming", false},
        {"KeepRecordingWhenStreamStops", false},
        {"SysTrayEnabled", true},
        {"SysTrayWhenStarted", false},
        {"SaveProjectors", false},
        {"ShowTransitions", true},
        {"ShowListboxToolbars", true},
        {"ShowStatusBar", true},
        {"ShowSourceIcons", true},
        {"ShowContextToolbars", true},
        {"StudioModeLabels", true},
        {"VerticalVolControl", false},
        {"MultiviewMouseSwitch", true},
        {"MultiviewDrawNames", true},
        {"MultiviewDrawAreas", true},
        {"MediaControlsCountdownTimer", true},
    };
    for (const auto &flag : windowFlags)
        config_set_default_bool(ini, "BasicWindow", flag.key, flag.value);
    config_set_default_double(ini, "BasicWindow", "SnapDistance", 10.0);
    config_set_default_int(ini, "Appearance", "FontScale", 10);
    config_set_default_int(ini, "Appearance", "Density", 1);
}

// 1 << (index - 1) for a track index of 1 to 64; nothing for others, whose
// shift would be undefined.
std::optional<int64_t> trackMask(int64_t index)
{
    // Example: index 1 gives 1, index 3 gives 4, and index 64 sets the top bit. Index 0, negative
    // indexes and 65 upward give nothing, and the callers then leave the old key as it is.
    if (index < 1 || index > 64)
        return std::nullopt;
    return int64_t(uint64_t(1) << (index - 1));
}

// The output size for a base size: the base divided by the first of the
// usual scale factors that brings it to 1280 x 720 pixels or less, or by the
// last one.
std::pair<uint32_t, uint32_t> derivedOutputSize(uint32_t cx, uint32_t cy)
{
    // The trailing 0.0 is a sentinel that ends the loop. Once the 3.0 step has been applied, the
    // size is kept as that step left it, even if it is still above the limit.
    static const double divisors[] = {1.0,  1.25, 4.0 / 3.0, 1.5, 5.0 / 3.0, 1.75,
                                      2.0,  2.25, 2.5,       2.75, 3.0,     0.0};
    uint32_t ox = cx;
    uint32_t oy = cy;
    // 921600 is 1280 x 720, and the test runs before each step, so a base already within the limit
    // comes back unchanged. For 1920 x 1080 the steps give 1920 x 1080, 1536 x 864, 1440 x 810 and
    // then 1280 x 720, which passes and is returned. Each division truncates toward zero, and the
    // product is taken in 32 bits.
    for (size_t i = 0; uint32_t(ox * oy) > 921600u && divisors[i] > 0.0; ++i) {
        ox = uint32_t(double(cx) / divisors[i]);
        oy = uint32_t(double(cy) / divisors[i]);
    }
    return {ox, oy};
}

} // namespace

// An empty probe puts back the Qt query, so the stored probe can always be called.
void VXOBSApp::setPrimaryScreenSize(PrimaryScreenSize probe)
{
    primaryScreenSize() = probe ? std::move(probe) : PrimaryScreenSize(qtPrimaryScreenSize);
}

bool VXOBSApp::loadGlobalIni()
{
    char path[512];
    // Returns false without touching the open global.ini when the engine cannot build the path.
    if (engineConfigPath(path, sizeof path, "global.ini") <= 0)
        return false;

    // The previous file is closed before reopening, so a second call reloads global.ini;
    // CONFIG_OPEN_ALWAYS creates the file when it does not exist.
    config_close(globalIni);
    globalIni = nullptr;
    const int opened = config_open(&globalIni, path, CONFIG_OPEN_ALWAYS);
    if (opened != CONFIG_SUCCESS) {
        OBSErrorBox("Failed to open global.ini: %d", opened);
        return false;
    }

    registerGlobalDefaults(globalIni);
    const std::string root = engineConfigRootPath().string();
    // All three keys default to the configuration root. Their order must match targets below,
    // because the two arrays are indexed in step.
    static const char *const locationKeys[] = {"Configuration", "SceneCollections", "Profiles"};
    for (const char *key : locationKeys)
        config_set_default_string(globalIni, "Locations", key, root.c_str());

    fs::path *const targets[] = {&userIniDir, &sceneCollectionsDir, &profilesDir};
    for (size_t i = 0; i < 3; ++i) {
        const char *key = locationKeys[i];
        const fs::path fallback(config_get_default_string(globalIni, "Locations", key));
        const char *stored = config_get_string(globalIni, "Locations", key);
        const fs::path current(stored ? stored : "");
        fs::path chosen = fallback;
        // A stored path is taken only if it exists and is either the default root or inside the
        // configuration folder. An unset key gives an empty path, which does not exist, so the
        // root is used. A rejected path is logged and replaced by the root but is not written
        // back.
        if (fs::exists(current)) {
            if (current == fallback || insideConfigurationFolder(current)) {
                chosen = current;
            } else {
                blog(LOG_WARNING,
                     "Ignoring Locations/%s '%s': it lies outside the program's configuration "
                     "folder",
                     key, current.c_str());
            }
        }
        *targets[i] = chosen;
    }
    // user.ini is opened from the Configuration location just chosen, so this call's result is the
    // result of loadUserIni.
    return loadUserIni(userIniDir);
}

bool VXOBSApp::loadUserIni(const fs::path &directory)
{
    const std::string path = directory.string() + "/user.ini";
    // Any open user.ini is closed and the pointer cleared before the new file is opened.
    config_close(userIni);
    userIni = nullptr;
    const int opened = config_open(&userIni, path.c_str(), CONFIG_OPEN_ALWAYS);
    if (opened != CONFIG_SUCCESS) {
        OBSErrorBox("Failed to open user.ini: %d", opened);
        return false;
    }
    registerUserDefaults(userIni);
    return true;
}

bool VXOBSApp::InitBasicConfig()
{
    // Profiles are scanned before the lookup, so FindProfile sees the current profile list.
    ScanProfiles();
    if (!userIni) {
        qDebug("nullptr;");
        return false;
    }
    // An unset Profile key becomes the empty name, which is looked up and, if not found, added
    // like any other name.
    const char *name = config_get_string(userIni, "Basic", "Profile");
    // A std::logic_error from finding, adding or switching turns into a false return; other
    // exceptions propagate.
    try {
        if (const std::optional<ProfileInfo> found = FindProfile(name ? name : ""))
            SwitchToProfile(*found);
        else
            SwitchToProfile(AddProfile(name ? name : ""));
    } catch (const std::logic_error &) {
        qCritical("Failed to open basic.ini");
        return false;
    }
    return true;
}

void VXOBSApp::migrateRecordingFormat(const char *section, bool &changed)
{
    // Only values stored by the user count here; defaults are ignored.
    const bool hasFormat = config_has_user_value(basicIni, section, "RecFormat");
    const bool hasFormat2 = config_has_user_value(basicIni, section, "RecFormat2");
    if (!hasFormat && !hasFormat2)
        return;

    // RecFormat2 wins when both keys exist. RecFormat is read only when RecFormat2 is absent, and
    // RecFormat is never removed.
    const char *stored = config_get_string(basicIni, section, hasFormat2 ? "RecFormat2" : "RecFormat");
    const std::string old = stored ? stored : "";
    static const std::pair<const char *, const char *> renamed[] = {
        {"ts", "mpegts"},
        {"m3u8", "hls"},
        {"fmp4", "fragmented_mp4"},
        {"fmov", "fragmented_mov"},
    };
    // Example: RecFormat=ts with no RecFormat2 writes RecFormat2=mpegts, and RecFormat=mkv with no
    // RecFormat2 copies mkv across. A stored RecFormat2=mkv matches no rename, so nothing is
    // written.
    std::string updated = old;
    for (const auto &[from, to] : renamed) {
        if (old == from)
            updated = to;
    }
    if (updated != old || !hasFormat2) {
        config_set_string(basicIni, section, "RecFormat2", updated.c_str());
        changed = true;
    }
}

bool VXOBSApp::applyBasicIniDefaults()
{
    // Queried first, so a missing monitor is reported even when basicIni is not open.
    const std::optional<QSize> screen = primaryScreenSize()();
    if (!screen) {
        OBSErrorBox("There appears to be no monitors.  Er, this technically shouldn't be "
                    "possible.");
        return false;
    }
    if (!basicIni)
        return false;
    config_t *ini = basicIni;

    uint32_t cx = uint32_t(screen->width());
    uint32_t cy = uint32_t(screen->height());
    // The default base size is the screen size, capped at 1920 x 1080 when its area is larger,
    // unless user.ini has Pre19Defaults set. A 2560 x 1440 screen (3686400 pixels) therefore gives
    // 1920 x 1080, while 1600 x 900 stays as it is.
    if (!config_get_bool(userIni, "General", "Pre19Defaults") && uint32_t(cx * cy) > 2073600u) {
        cx = 1920;
        cy = 1080;
    }

    // Set by each migration that writes a key, so all of them share the one save below.
    bool changed = false;
    // Pre22.1Settings marks this conversion as done so it runs only once; FFAudioTrack itself is
    // kept.
    if (config_has_user_value(ini, "AdvOut", "FFAudioTrack")
        && !config_has_user_value(ini, "AdvOut", "Pre22.1Settings")) {
        if (const auto mask = trackMask(config_get_int(ini, "AdvOut", "FFAudioTrack"))) {
            config_set_int(ini, "AdvOut", "FFAudioMixes", *mask);
            config_set_bool(ini, "AdvOut", "Pre22.1Settings", true);
            changed = true;
        }
    }
    // Converts the single index into a one-bit mask and removes the old key. A stored RecTracks
    // means the conversion was already done.
    if (config_has_user_value(ini, "AdvOut", "RecTrackIndex")
        && !config_has_user_value(ini, "AdvOut", "RecTracks")) {
        if (const auto mask = trackMask(config_get_int(ini, "AdvOut", "RecTrackIndex"))) {
            config_set_int(ini, "AdvOut", "RecTracks", *mask);
            config_remove_value(ini, "AdvOut", "RecTrackIndex");
            changed = true;
        }
    }
    // When user.ini has Pre24.1Defaults set and the profile stores no AddonChoice, the choice is
    // set to 3; a stored choice is never overwritten.
    if (config_get_bool(userIni, "General", "Pre24.1Defaults")
        && !config_has_user_value(ini, "Twitch", "AddonChoice")) {
        config_set_int(ini, "Twitch", "AddonChoice", 3);
        changed = true;
    }
    // IgnoreRecommended becomes the inverse of the old EnforceBitrate. MovedOldEnforce stops the
    // move from repeating after the user changes either key.
    if (config_has_user_value(ini, "SimpleOutput", "EnforceBitrate")
        && !config_has_user_value(ini, "Stream1", "IgnoreRecommended")
        && !config_has_user_value(ini, "Stream1", "MovedOldEnforce")) {
        const bool enforce = config_get_bool(ini, "SimpleOutput", "EnforceBitrate");
        config_set_bool(ini, "Stream1", "IgnoreRecommended", !enforce);
        config_set_bool(ini, "Stream1", "MovedOldEnforce", true);
        changed = true;
    }
    // A stored delay below 1, including 0 and negative values, is raised to 1. The value is
    // narrowed to 32 bits before the test.
    if (config_has_user_value(ini, "Output", "RetryDelay")
        && int32_t(config_get_int(ini, "Output", "RetryDelay")) < 1) {
        config_set_uint(ini, "Output", "RetryDelay", 1);
        changed = true;
    }
    // Each section is migrated on its own and sets changed only when it writes.
    migrateRecordingFormat("AdvOut", changed);
    migrateRecordingFormat("SimpleOutput", changed);
    // Filled in without a save of their own: the keys only complete what is
    // already there.
    if (config_get_bool(ini, "AdvOut", "Rescale")
        && !config_has_user_value(ini, "AdvOut", "RescaleFilter"))
        config_set_int(ini, "AdvOut", "RescaleFilter", OBS_SCALE_BILINEAR);
    if (config_get_bool(ini, "AdvOut", "RecRescale")
        && !config_has_user_value(ini, "AdvOut", "RecRescaleFilter"))
        config_set_int(ini, "AdvOut", "RecRescaleFilter", OBS_SCALE_BILINEAR);

    // One safe save covers all the migrations; it writes through a temporary file with
    // kTempSuffix, and the null backup suffix asks for no backup file.
    if (changed)
        config_save_safe(ini, kTempSuffix, nullptr);

    // Defaults in the order of the profile's vocabulary.
    config_set_default_string(ini, "Output", "Mode", "Simple");
    config_set_default_bool(ini, "Stream1", "IgnoreRecommended", false);
    config_set_default_bool(ini, "Stream1", "EnableMultitrackVideo", false);
    config_set_default_bool(ini, "Stream1", "MultitrackVideoMaximumAggregateBitrateAuto", true);
    config_set_default_bool(ini, "Stream1", "MultitrackVideoMaximumVideoTracksAuto", true);
    config_set_default_uint(ini, "SimpleOutput", "VBitrate", 2500);
    config_set_default_uint(ini, "SimpleOutput", "ABitrate", 160);
    config_set_default_bool(ini, "SimpleOutput", "UseAdvanced", false);
    config_set_default_string(ini, "SimpleOutput", "Preset", "veryfast");
    config_set_default_string(ini, "SimpleOutput", "NVENCPreset2", "p5");
    config_set_default_string(ini, "SimpleOutput", "RecQuality", "Stream");
    config_set_default_bool(ini, "SimpleOutput", "RecRB", false);
    config_set_default_int(ini, "SimpleOutput", "RecRBTime", 20);
    config_set_default_int(ini, "SimpleOutput", "RecRBSize", 512);
    config_set_default_string(ini, "SimpleOutput", "RecRBPrefix", "Replay");
    config_set_default_string(ini, "SimpleOutput", "StreamAudioEncoder", "aac");
    config_set_default_string(ini, "SimpleOutput", "RecAudioEncoder", "aac");
    config_set_default_uint(ini, "SimpleOutput", "RecTracks", 1);
    config_set_default_bool(ini, "AdvOut", "ApplyServiceSettings", true);
    config_set_default_bool(ini, "AdvOut", "UseRescale", false);
    config_set_default_uint(ini, "AdvOut", "TrackIndex", 1);
    config_set_default_uint(ini, "AdvOut", "VodTrackIndex", 2);
    config_set_default_string(ini, "AdvOut", "Encoder", "obs_x264");
    config_set_default_string(ini, "AdvOut", "RecType", "Standard");
    config_set_default_bool(ini, "AdvOut", "RecUseRescale", false);
    config_set_default_uint(ini, "AdvOut", "RecTracks", 1);
    config_set_default_string(ini, "AdvOut", "RecEncoder", "none");
    config_set_default_uint(ini, "AdvOut", "FLVTrack", 1);
    config_set_default_uint(ini, "AdvOut", "StreamMultiTrackAudioMixes", 1);
    config_set_default_bool(ini, "AdvOut", "FFOutputToFile", true);
    config_set_default_string(ini, "AdvOut", "FFExtension", "mp4");
    config_set_default_uint(ini, "AdvOut", "FFVBitrate", 2500);
    config_set_default_uint(ini, "AdvOut", "FFVGOPSize", 250);
    config_set_default_bool(ini, "AdvOut", "FFUseRescale", false);
    config_set_default_bool(ini, "AdvOut", "FFIgnoreCompat", false);
    config_set_default_uint(ini, "AdvOut", "FFABitrate", 160);
    config_set_default_uint(ini, "AdvOut", "FFAudioMixes", 1);
    for (const char *key : {"Track1Bitrate", "Track2Bitrate", "Track3Bitrate", "Track4Bitrate",
                            "Track5Bitrate", "Track6Bitrate"})
        config_set_default_uint(ini, "AdvOut", key, 160);
    config_set_default_uint(ini, "AdvOut", "RecSplitFileTime", 15);
    config_set_default_uint(ini, "AdvOut", "RecSplitFileSize", 2048);
    config_set_default_bool(ini, "AdvOut", "RecRB", false);
    config_set_default_uint(ini, "AdvOut", "RecRBTime", 20);
    config_set_default_int(ini, "AdvOut", "RecRBSize", 512);

    // The screen-derived size becomes the default. It is also written, with its own save, when
    // either dimension is missing, so a new profile stores a concrete base size.
    config_set_default_uint(ini, "Video", "BaseCX", cx);
    config_set_default_uint(ini, "Video", "BaseCY", cy);
    if (!config_has_user_value(ini, "Video", "BaseCX")
        || !config_has_user_value(ini, "Video", "BaseCY")) {
        config_set_uint(ini, "Video", "BaseCX", cx);
        config_set_uint(ini, "Video", "BaseCY", cy);
        config_save_safe(ini, kTempSuffix, nullptr);
    }

    config_set_default_string(ini, "Output", "FilenameFormatting", "%CCYY-%MM-%DD %hh-%mm-%ss");
    config_set_default_bool(ini, "Output", "DelayEnable", false);
    config_set_default_uint(ini, "Output", "DelaySec", 20);
    config_set_default_bool(ini, "Output", "DelayPreserve", true);
    config_set_default_bool(ini, "Output", "Reconnect", true);
    config_set_default_uint(ini, "Output", "RetryDelay", 2);
    config_set_default_uint(ini, "Output", "MaxRetries", 25);
    config_set_default_string(ini, "Output", "BindIP", "default");
    config_set_default_string(ini, "Output", "IPFamily", "IPv4+IPv6");
    config_set_default_bool(ini, "Output", "NewSocketLoopEnable", false);
    config_set_default_bool(ini, "Output", "LowLatencyEnable", false);

    // The default output size is derived from the screen-based cx and cy, not from a stored
    // BaseCX. Like the base size, it is written and saved when either dimension is unset.
    const auto [ox, oy] = derivedOutputSize(cx, cy);
    config_set_default_uint(ini, "Video", "OutputCX", ox);
    config_set_default_uint(ini, "Video", "OutputCY", oy);
    if (!config_has_user_value(ini, "Video", "OutputCX")
        || !config_has_user_value(ini, "Video", "OutputCY")) {
        config_set_uint(ini, "Video", "OutputCX", ox);
        config_set_uint(ini, "Video", "OutputCY", oy);
        config_save_safe(ini, kTempSuffix, nullptr);
    }

    config_set_default_uint(ini, "Video", "FPSType", 0);
    config_set_default_string(ini, "Video", "FPSCommon", "30");
    config_set_default_uint(ini, "Video", "FPSInt", 30);
    config_set_default_uint(ini, "Video", "FPSNum", 30);
    config_set_default_uint(ini, "Video", "FPSDen", 1);
    config_set_default_string(ini, "Video", "ScaleType", "bicubic");
    config_set_default_string(ini, "Video", "ColorFormat", "NV12");
    config_set_default_string(ini, "Video", "ColorSpace", "709");
    config_set_default_string(ini, "Video", "ColorRange", "Partial");
    config_set_default_uint(ini, "Video", "SdrWhiteLevel", 300);
    config_set_default_uint(ini, "Video", "HdrNominalPeakLevel", 1000);
    config_set_default_string(ini, "Audio", "MonitoringDeviceId", "default");
    config_set_default_string(ini, "Audio", "MonitoringDeviceName",
                              "Basic.Settings.Advanced.Audio.MonitoringDevice.Default");
    config_set_default_uint(ini, "Audio", "SampleRate", 48000);
    config_set_default_string(ini, "Audio", "ChannelSetup", "Stereo");
    config_set_default_uint(ini, "Audio", "PeakMeterType", 0);
    return true;
}

// Drops every retained reference and empties the list, so the destructor at exit does not release
// them again. It does not touch fadeTransition or cutTransition.
void releaseDefaultTransitions()
{
    RetainedTransitions &retained = retainedTransitions();
    for (obs_source_t *source : retained.sources)
        obs_source_release(source);
    retained.sources.clear();
}

void VXOBSApp::createDefaultTransitions()
{
    // Starts over, so a second call leaves one set of transitions, not two.
    releaseDefaultTransitions();
    RetainedTransitions &retained = retainedTransitions();
    // Not references: they may go with the list above.
    fadeTransition = nullptr;
    cutTransition = nullptr;

    const char *id = nullptr;
    // obs_enum_transition_types fills id for each index until it returns false.
    for (size_t i = 0; obs_enum_transition_types(i, &id); ++i) {
        // Configurable transition types are skipped, so only types without settings get a default
        // instance.
        if (obs_is_source_configurable(id))
            continue;
        obs_source_t *transition =
            obs_source_create_private(id, obs_source_get_display_name(id), nullptr);
        if (!transition)
            continue;
        // The extra reference goes to the list, and the creation reference is dropped at the end
        // of the iteration. The list's reference is therefore the only one this code keeps.
        retained.sources.push_back(obs_source_get_ref(transition));
        // fadeTransition and cutTransition borrow from the list; other types are only retained.
        if (std::strcmp(id, "fade_transition") == 0)
            fadeTransition = transition;
        else if (std::strcmp(id, "cut_transition") == 0)
            cutTransition = transition;
        obs_source_release(transition);
    }
}
