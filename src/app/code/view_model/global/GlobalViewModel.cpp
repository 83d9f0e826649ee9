/*
 * Implements the application-wide view model that stands between the views and the global
 * settings. Each setting is mirrored into a member through assign, which emits the matching change
 * signal only when the value really changes. The settings signals are connected first, then the
 * current snapshot is copied in, and only then are the option lists built. Option lists are lists
 * of ListItemConfig items owned by this object; replaceList swaps them and deletes the old items
 * later. The user's choices go straight to GlobalSettingManage, except 4K at 60 FPS, which is held
 * until confirmed. The services console is started through a launcher that can be replaced
 * process-wide.
 */
#include "GlobalViewModel.h"

#include "ListItemConfig.h"
#include "app/code/VXApplication.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/language/LanguageManagerV2.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "app/code/tool/utils/VersionUtils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <array>
#include <mutex>
#include <utility>

namespace {

// The translation context for every lookup here. It must match the literal used in each
// QT_TRANSLATE_NOOP marker below, or translate finds no entry and returns the key unchanged;
// tavroStudio() also hands it to the views.
constexpr const char *kTranslationContext = "TAVROSTUDIO";

// Guards s_launcher, which setServicesConsoleLauncher writes and currentLauncher reads; each
// access takes this lock.
std::mutex s_launcherMutex;
// The process-wide launcher; an empty member stands for the default, filled in only at the moment
// of use.
GlobalViewModel::ServicesConsoleLauncher s_launcher;

// Looks the key up at call time, so the result follows whichever translation is installed now;
// lists built earlier keep their old labels until retranslateOptions rebuilds them.
QString translated(const char *key)
{
    return QCoreApplication::translate(kTranslationContext, key);
}

// The label keys of the option lists; marked so that the key table's scan
// finds them.
const char *const kFpsKey = QT_TRANSLATE_NOOP("TAVROSTUDIO", "FPS");

// Each pair is the item's value and its label key; the value is what changeRecordBitrate and
// changeLiveBitrate cast back. Value 0 is skipped for recording.
const std::array<std::pair<int, const char *>, 4> kBitrateKeys{{
    {0, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Auto")},
    {1, QT_TRANSLATE_NOOP("TAVROSTUDIO", "High")},
    {2, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Middle")},
    {3, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Low")},
}};

// The values count seconds, matching the label keys: 7200 / 60 = 120 for "Min120", 900 / 60 = 15
// for "Min15".
const std::array<std::pair<int, const char *>, 4> kSegDurationKeys{{
    {7200, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min120")},
    {3600, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min60")},
    {1800, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min30")},
    {900, QT_TRANSLATE_NOOP("TAVROSTUDIO", "Min15")},
}};

// Any language not listed, including None, falls to the default key; its spelling "EngLish" must
// be kept, as translations are found by the exact key.
const char *languageNameKey(LanguageType language)
{
    switch (language) {
    case LanguageType::SimplifiedChinese:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "SimplifiedChinese");
    case LanguageType::TraditionalChinese:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "TraditionalChinese");
    case LanguageType::Japanese:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Japanese");
    case LanguageType::German:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "German");
    case LanguageType::French:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "French");
    case LanguageType::Spanish:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Spanish");
    case LanguageType::Italian:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Italian");
    case LanguageType::Portuguese:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Portuguese");
    case LanguageType::Thai:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Thai");
    case LanguageType::Vietnamese:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Vietnamese");
    case LanguageType::Indonesian:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Indonesian");
    case LanguageType::Malay:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Malay");
    case LanguageType::Filipino:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "Filipino");
    default:
        return QT_TRANSLATE_NOOP("TAVROSTUDIO", "EngLish");
    }
}

// An empty working directory is passed to startDetached, so the child starts in the caller's
// current directory.
GlobalViewModel::ServicesConsoleLauncher defaultLauncher()
{
    return {
        [](const QString &program, const QStringList &arguments) {
            return QProcess::startDetached(program, arguments, QString());
        },
        [](const QUrl &url) { return QDesktopServices::openUrl(url); },
    };
}

// Copies the launcher under the lock, so callers run the callbacks without holding the mutex.
// Empty members are then filled from the default: a test that sets only startDetached still gets
// QDesktopServices for openUrl.
GlobalViewModel::ServicesConsoleLauncher currentLauncher()
{
    std::lock_guard<std::mutex> locker(s_launcherMutex);
    GlobalViewModel::ServicesConsoleLauncher launcher = s_launcher;
    const GlobalViewModel::ServicesConsoleLauncher fallback = defaultLauncher();
    if (!launcher.startDetached)
        launcher.startDetached = fallback.startDetached;
    if (!launcher.openUrl)
        launcher.openUrl = fallback.openUrl;
    return launcher;
}

// Text for the diagnostic log lines.
const char *yesNo(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// Set-up order matters: build switches, then connections, then the snapshot, then the lists.
GlobalViewModel::GlobalViewModel(QObject *parent)
    : QObject(parent)
{
    // The configuration's switches are read once; nothing here refreshes them later. assign emits
    // only where the value differs from the member's initial value.
    const AppConfig *config = AppConfig::getInstance();
    assign(m_isReleaseModeFromFile, config->ReleaseMode(), &GlobalViewModel::isReleaseModeFromFileChanged);
    assign(m_isAccountOpen, config->isAccountOpen(), &GlobalViewModel::isAccountOpenChanged);
    assign(m_isTestLive, config->isTestLive(), &GlobalViewModel::isTestLiveChanged);
    assign(m_showPaletteGuideRings, config->showPaletteGuideRings(), &GlobalViewModel::showPaletteGuideRingsChanged);

    GlobalSettingManage *settings = GlobalSettingManage::getInstance();
    // The settings are connected before the snapshot is read, so a change made after the read
    // still arrives by signal.
    connect(settings, &GlobalSettingManage::sigAspectRatioChanged, this, &GlobalViewModel::onAspectRatioChanged);
    connect(settings, &GlobalSettingManage::sigRecordResolutionChanged, this,
            &GlobalViewModel::onRecordResolutionChanged);
    connect(settings, &GlobalSettingManage::sigRecordFpsChanged, this, &GlobalViewModel::onRecordFpsChanged);
    connect(settings, &GlobalSettingManage::sigRecordBitrateChanged, this, &GlobalViewModel::onRecordBitrateChanged);
    connect(settings, &GlobalSettingManage::sigRecordSegDurationChanged, this,
            &GlobalViewModel::onRecordSegDurationChanged);
    connect(settings, &GlobalSettingManage::sigRecordFilePathChanged, this,
            &GlobalViewModel::onRecordFilePathChanged);
    connect(settings, &GlobalSettingManage::sigLiveResolutionChanged, this,
            &GlobalViewModel::onLiveResolutionChanged);
    connect(settings, &GlobalSettingManage::sigLiveFpsChanged, this, &GlobalViewModel::onLiveFpsChanged);
    connect(settings, &GlobalSettingManage::sigLiveBitrateChanged, this, &GlobalViewModel::onLiveBitrateChanged);
    connect(settings, &GlobalSettingManage::sigLanguageChanged, this, &GlobalViewModel::onLanguageChanged);
    connect(settings, &GlobalSettingManage::sigLandscapeModeTipsChanged, this,
            &GlobalViewModel::onLandscapeModeTipsChanged);
    connect(settings, &GlobalSettingManage::sigThemeModeChanged, this, &GlobalViewModel::onThemeModeChanged);
    // A language switch rebuilds the lists with translated labels.
    connect(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged, this,
            &GlobalViewModel::retranslateOptions);

    const GlobalSettingInfo info = settings->getGlobalSettingInfo();
    // The same info is passed as new and old; onSettingInfoChanged ignores the old one.
    onSettingInfoChanged(info, info);

    // Each build allocates fresh items parented to this and replaces the empty list.
    buildRecordResolutions();
    buildRecordFpsOptions();
    buildRecordBitOptions();
    buildRecordSegDurationOptions();
    buildLiveResolutions();
    buildLiveFpsOptions();
    buildLiveBitOptions();
    buildLanguageOptions();
}

QString GlobalViewModel::tavroStudio() const
{
    return QString::fromLatin1(kTranslationContext);
}

// False when no application object exists yet.
bool GlobalViewModel::isInternal() const
{
    const VXApplication *app = VXApplication::getInstance();
    return app && app->getInternal();
}

QString GlobalViewModel::appVersion() const
{
    return appVersionWithSuffix();
}

// Swaps a list and emits its change signal only when the pointer lists differ. A rebuild always
// makes new items, so it always emits. The old list is copied first so its items can still be
// reached after the overwrite.
void GlobalViewModel::replaceList(OptionList &held, const OptionList &list, void (GlobalViewModel::*signal)())
{
    if (held == list)
        return;
    const OptionList replaced = held;
    held = list;
    emit(this->*signal)();
    // Views let go of the old items while the change signal is handled;
    // they go once control is back in the event loop.
    for (ListItemConfig *item : replaced) {
        // Only items this object owns and that are absent from the new list are deleted; items
        // with another parent, or that were carried over, stay alive.
        if (item && item->parent() == this && !held.contains(item))
            item->deleteLater();
    }
}

// The setters also serve as the properties' WRITE, so a view may hand in a list; its items are not
// owned here and are never deleted here.
void GlobalViewModel::setRecordResolutions(const OptionList &list)
{
    replaceList(m_recordResolutions, list, &GlobalViewModel::recordResolutionsChanged);
}

void GlobalViewModel::setRecordFpsOptions(const OptionList &list)
{
    replaceList(m_recordFpsOptions, list, &GlobalViewModel::recordFpsOptionsChanged);
}

void GlobalViewModel::setRecordBitOptions(const OptionList &list)
{
    replaceList(m_recordBitOptions, list, &GlobalViewModel::recordBitOptionsChanged);
}

void GlobalViewModel::setRecordSegDurationOptions(const OptionList &list)
{
    replaceList(m_recordSegDurationOptions, list, &GlobalViewModel::recordSegDurationOptionsChanged);
}

void GlobalViewModel::setLiveResolutions(const OptionList &list)
{
    replaceList(m_liveResolutions, list, &GlobalViewModel::liveResolutionsChanged);
}

void GlobalViewModel::setLiveFpsOptions(const OptionList &list)
{
    replaceList(m_liveFpsOptions, list, &GlobalViewModel::liveFpsOptionsChanged);
}

void GlobalViewModel::setLiveBitOptions(const OptionList &list)
{
    replaceList(m_liveBitOptions, list, &GlobalViewModel::liveBitOptionsChanged);
}

void GlobalViewModel::setLanguageOptions(const OptionList &list)
{
    replaceList(m_languageOptions, list, &GlobalViewModel::languageOptionsChanged);
}

// --- option lists

void GlobalViewModel::buildRecordResolutions()
{
    // The labels are fixed text and are not translated, so retranslateOptions leaves this list
    // alone. changeRecordResolution casts the ids back to VideoResolution.
    setRecordResolutions({
        new ListItemConfig(0, QStringLiteral("4K"), this),
        new ListItemConfig(1, QStringLiteral("2K"), this),
        new ListItemConfig(2, QStringLiteral("1080P"), this),
        new ListItemConfig(3, QStringLiteral("720P"), this),
    });
}

void GlobalViewModel::buildRecordFpsOptions()
{
    // Labels join a fixed number to the translated key, e.g. "60 " + the translation of "FPS".
    setRecordFpsOptions({
        new ListItemConfig(60, QStringLiteral("60 ") + translated(kFpsKey), this),
        new ListItemConfig(30, QStringLiteral("30 ") + translated(kFpsKey), this),
    });
}

void GlobalViewModel::buildRecordBitOptions()
{
    OptionList list;
    // The recording offers no automatic bit rate.
    for (const auto &[value, key] : kBitrateKeys) {
        if (value != 0)
            list.append(new ListItemConfig(value, translated(key), this));
    }
    setRecordBitOptions(list);
}

void GlobalViewModel::buildRecordSegDurationOptions()
{
    OptionList list;
    // All four durations, longest first.
    for (const auto &[value, key] : kSegDurationKeys)
        list.append(new ListItemConfig(value, translated(key), this));
    setRecordSegDurationOptions(list);
}

void GlobalViewModel::buildLiveResolutions()
{
    // Live offers two of the recording resolutions, with the same ids and labels.
    setLiveResolutions({
        new ListItemConfig(2, QStringLiteral("1080P"), this),
        new ListItemConfig(3, QStringLiteral("720P"), this),
    });
}

void GlobalViewModel::buildLiveFpsOptions()
{
    // Live has a single frame rate, 30.
    setLiveFpsOptions({new ListItemConfig(30, QStringLiteral("30 ") + translated(kFpsKey), this)});
}

void GlobalViewModel::buildLiveBitOptions()
{
    OptionList list;
    // Unlike recording, live includes Auto (value 0), which is also the initial m_liveBitrateId.
    for (const auto &[value, key] : kBitrateKeys)
        list.append(new ListItemConfig(value, translated(key), this));
    setLiveBitOptions(list);
}

void GlobalViewModel::buildLanguageOptions()
{
    OptionList list;
    // Ids are the LanguageType values as int, in the order supportedLanguages returns them;
    // changeLanguage casts them back.
    for (LanguageType language : LanguageManagerV2::supportedLanguages())
        list.append(new ListItemConfig(int(language), translated(languageNameKey(language)), this));
    setLanguageOptions(list);
}

void GlobalViewModel::retranslateOptions()
{
    // The resolutions are plain text and each language keeps its own name.
    buildRecordFpsOptions();
    // Each rebuild replaces its list, emits its change signal and deletes the old items later.
    buildRecordBitOptions();
    buildRecordSegDurationOptions();
    buildLiveFpsOptions();
    buildLiveBitOptions();
}

// --- from the settings

int GlobalViewModel::shownLanguage(LanguageType language)
{
    // None stands for "follow the system": the system's language is shown in its place, so the
    // views can mark a concrete entry.
    if (language != LanguageType::None)
        return int(language);
    const int system = int(LanguageManagerV2::systemLanguage());
    qInfo() << "Language is Local, converting to system language:" << system;
    return system;
}

// The old info is ignored. Every field is assigned, but only the changed ones emit. Landscape and
// portrait are derived separately, so an aspect ratio that is neither leaves both false.
void GlobalViewModel::onSettingInfoChanged(const GlobalSettingInfo &info, const GlobalSettingInfo &)
{
    assign(m_isLandscape, info.aspectRatio() == AspectRatioType::Landscape, &GlobalViewModel::isLandscapeChanged);
    assign(m_isPortrait, info.aspectRatio() == AspectRatioType::Portrait, &GlobalViewModel::isPortraitChanged);
    assign(m_recordResolutionId, int(info.recordResolution()), &GlobalViewModel::recordResolutionIdChanged);
    assign(m_recordFpsId, int(info.recordFps()), &GlobalViewModel::recordFpsIdChanged);
    assign(m_recordBitrateId, int(info.recordBitrate()), &GlobalViewModel::recordBitrateIdChanged);
    assign(m_recordSegDurationId, int(info.recordSegDuration()), &GlobalViewModel::recordSegDurationIdChanged);
    assign(m_recordFilePath, info.recordFilePath(), &GlobalViewModel::recordFilePathChanged);
    assign(m_liveResolutionId, int(info.liveResolution()), &GlobalViewModel::liveResolutionIdChanged);
    assign(m_liveFpsId, int(info.liveFps()), &GlobalViewModel::liveFpsIdChanged);
    assign(m_liveBitrateId, int(info.liveBitrate()), &GlobalViewModel::liveBitrateIdChanged);
    assign(m_languageId, shownLanguage(info.language()), &GlobalViewModel::languageIdChanged);
    assign(m_landscapeModeTips, info.landscapeModeTips(), &GlobalViewModel::landscapeModeTipsChanged);
    assign(m_themeModeId, int(info.themeMode()), &GlobalViewModel::themeModeIdChanged);
}

void GlobalViewModel::onAspectRatioChanged(const AspectRatioType &val, const AspectRatioType &)
{
    // The same derivation as in onSettingInfoChanged.
    assign(m_isLandscape, val == AspectRatioType::Landscape, &GlobalViewModel::isLandscapeChanged);
    assign(m_isPortrait, val == AspectRatioType::Portrait, &GlobalViewModel::isPortraitChanged);
}

void GlobalViewModel::onRecordResolutionChanged(const VideoResolution &val, const VideoResolution &)
{
    assign(m_recordResolutionId, int(val), &GlobalViewModel::recordResolutionIdChanged);
}

void GlobalViewModel::onRecordFpsChanged(const VideoFps &val, const VideoFps &)
{
    assign(m_recordFpsId, int(val), &GlobalViewModel::recordFpsIdChanged);
}

void GlobalViewModel::onRecordBitrateChanged(const VideoBitrate &val, const VideoBitrate &)
{
    assign(m_recordBitrateId, int(val), &GlobalViewModel::recordBitrateIdChanged);
}

void GlobalViewModel::onRecordSegDurationChanged(const TimeType &val, const TimeType &)
{
    assign(m_recordSegDurationId, int(val), &GlobalViewModel::recordSegDurationIdChanged);
}

void GlobalViewModel::onRecordFilePathChanged(const QString &val, const QString &)
{
    assign(m_recordFilePath, val, &GlobalViewModel::recordFilePathChanged);
}

void GlobalViewModel::onLiveResolutionChanged(const VideoResolution &val, const VideoResolution &)
{
    assign(m_liveResolutionId, int(val), &GlobalViewModel::liveResolutionIdChanged);
}

void GlobalViewModel::onLiveFpsChanged(const VideoFps &val, const VideoFps &)
{
    assign(m_liveFpsId, int(val), &GlobalViewModel::liveFpsIdChanged);
}

void GlobalViewModel::onLiveBitrateChanged(const VideoBitrate &val, const VideoBitrate &)
{
    assign(m_liveBitrateId, int(val), &GlobalViewModel::liveBitrateIdChanged);
}

void GlobalViewModel::onLanguageChanged(const LanguageType &val, const LanguageType &)
{
    // Same conversion as the snapshot path, so None shows as the system language here too.
    assign(m_languageId, shownLanguage(val), &GlobalViewModel::languageIdChanged);
}

void GlobalViewModel::onLandscapeModeTipsChanged(bool val, bool)
{
    assign(m_landscapeModeTips, val, &GlobalViewModel::landscapeModeTipsChanged);
}

void GlobalViewModel::onThemeModeChanged(ThemeMode val, ThemeMode)
{
    assign(m_themeModeId, int(val), &GlobalViewModel::themeModeIdChanged);
}

// --- the user's choices

bool GlobalViewModel::changeActiveMenu(const QString &menuKey)
{
    // The comparison keeps the global hub from hearing a repeat of the active key.
    if (menuKey == m_activeMenu)
        return false;
    m_activeMenu = menuKey;
    emit activeMenuChanged(m_activeMenu);
    // The local signal goes first, then the application-wide hub is told of the same key.
    VXGlobalSignalSlot::getInstance()->changeActiveMenu(menuKey);
    return true;
}

bool GlobalViewModel::changeActiveSettingMenu(const QString &menuKey)
{
    // Returns true even when the key was already active, in which case assign emits nothing.
    assign(m_activeSettingMenu, menuKey, &GlobalViewModel::activeSettingMenuChanged);
    return true;
}

void GlobalViewModel::changeAspectRatio(int aspectRatioType)
{
    // The int is cast without a range check; an unknown value goes to the settings as it is.
    GlobalSettingManage::getInstance()->updateAspectRatio(static_cast<AspectRatioType>(aspectRatioType), true);
}

void GlobalViewModel::changeRecordResolution(int id)
{
    // Choosing 4K while the stored FPS is 60 parks the resolution, clears any parked FPS so one
    // choice at most waits, and asks the view to confirm. Example: recordFpsId 60, user picks 4K,
    // so nothing is stored and recordResolutionId stays unchanged until confirmation.
    if (id == int(VideoResolution::Res4K) && m_recordFpsId == int(VideoFps::Fps60)) {
        m_pendingRecordResolution = VideoResolution::Res4K;
        m_pendingRecordFps.reset();
        emit sigRecord4K60ConfirmRequired();
        return;
    }
    // Other choices are stored at once; the id property updates only when the settings report
    // back.
    GlobalSettingManage::getInstance()->updateRecordResolution(static_cast<VideoResolution>(id), true);
}

void GlobalViewModel::changeRecordFps(int id)
{
    // The mirror case: 60 FPS chosen while 4K is stored waits in the same way.
    if (id == int(VideoFps::Fps60) && m_recordResolutionId == int(VideoResolution::Res4K)) {
        m_pendingRecordFps = VideoFps::Fps60;
        m_pendingRecordResolution.reset();
        emit sigRecord4K60ConfirmRequired();
        return;
    }
    GlobalSettingManage::getInstance()->updateRecordFps(static_cast<VideoFps>(id), true);
}

// Applies whichever choice is parked; with nothing parked it stores nothing.
void GlobalViewModel::confirmPendingRecordChange()
{
    GlobalSettingManage *settings = GlobalSettingManage::getInstance();
    if (m_pendingRecordResolution)
        settings->updateRecordResolution(*m_pendingRecordResolution, true);
    if (m_pendingRecordFps)
        settings->updateRecordFps(*m_pendingRecordFps, true);
    // Clearing afterwards keeps a second confirmation from storing the choice again.
    cancelPendingRecordChange();
}

void GlobalViewModel::cancelPendingRecordChange()
{
    m_pendingRecordResolution.reset();
    m_pendingRecordFps.reset();
}

void GlobalViewModel::changeRecordBitrate(int id)
{
    GlobalSettingManage::getInstance()->updateRecordBitrate(static_cast<VideoBitrate>(id), true);
}

void GlobalViewModel::changeRecordSegDuration(int id)
{
    GlobalSettingManage::getInstance()->updateRecordSegDuration(static_cast<TimeType>(id), true);
}

void GlobalViewModel::changeRecordFilePath()
{
    // The current folder goes to the view as a file URL text, the same form applyRecordFilePath
    // expects back.
    emit sigRequestSelectDirectory(QUrl::fromLocalFile(m_recordFilePath).toString());
}

void GlobalViewModel::applyRecordFilePath(const QString &path)
{
    const QString localPath = QUrl(path).toLocalFile();
    if (localPath.isEmpty())
        return;
    GlobalSettingManage::getInstance()->updateRecordFilePath(localPath, true);
}

void GlobalViewModel::changeLiveResolution(int id)
{
    GlobalSettingManage::getInstance()->updateLiveResolution(static_cast<VideoResolution>(id), true);
}

void GlobalViewModel::changeLiveFps(int id)
{
    GlobalSettingManage::getInstance()->updateLiveFps(static_cast<VideoFps>(id), true);
}

void GlobalViewModel::changeLiveBitrate(int id)
{
    GlobalSettingManage::getInstance()->updateLiveBitrate(static_cast<VideoBitrate>(id), true);
}

void GlobalViewModel::changeLanguage(int id)
{
    // The setting is stored first, then the translation switched; languageId itself follows the
    // settings' change signal.
    const auto language = static_cast<LanguageType>(id);
    GlobalSettingManage::getInstance()->updateLanguage(language, true);
    LanguageManagerV2::getInstance()->setCurrentLanguage(language);
}

void GlobalViewModel::changeLandscapeModeTips(bool val)
{
    GlobalSettingManage::getInstance()->updateLandscapeModeTips(val, true);
}

void GlobalViewModel::changeThemeMode(int id)
{
    GlobalSettingManage::getInstance()->updateThemeMode(static_cast<ThemeMode>(id), true);
}

GlobalSettingInfo GlobalViewModel::settingInfo() const
{
    // A fresh snapshot on each call; nothing is cached here.
    return GlobalSettingManage::getInstance()->getGlobalSettingInfo();
}

// --- files

qint64 GlobalViewModel::getFileSize(const QString &urlString) const
{
    // Only file URLs are measured; a bare path gives an empty local path and so -1.
    const QString path = QUrl(urlString).toLocalFile();
    if (path.isEmpty())
        return -1;
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

QString GlobalViewModel::readTextFile(const QString &fileUrl) const
{
    const QUrl url(fileUrl);
    QString path;
    // The qrc scheme maps to Qt's resource prefix: "qrc:/docs/a.txt" becomes ":/docs/a.txt". A
    // file URL becomes its local path.
    if (url.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + url.path();
    else if (url.isLocalFile())
        path = url.toLocalFile();
    else if (fileUrl.startsWith(QLatin1String("qrc:")))
        path = QLatin1Char(':') + fileUrl.mid(4);
    else
        path = fileUrl;

    QFile file(path);
    // Text mode converts line endings on reading. On failure the empty result looks the same as an
    // empty file.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "[Demo] readTextFile failed:" << fileUrl << "->" << path << file.errorString();
        return QString();
    }
    // The whole file is read at once and decoded as UTF-8.
    return QString::fromUtf8(file.readAll());
}

// --- camera-access help

void GlobalViewModel::setServicesConsoleLauncher(ServicesConsoleLauncher launcher)
{
    std::lock_guard<std::mutex> locker(s_launcherMutex);
    // The launcher is stored as given, empty members included; they are filled from the default
    // only when currentLauncher runs.
    s_launcher = std::move(launcher);
}

void GlobalViewModel::openWindowsServicesConsole()
{
    // The environment is used only for the PATH line of the diagnostic log.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An unset SystemRoot falls back to the usual Windows folder.
    QString systemRoot = QString::fromLocal8Bit(qgetenv("SystemRoot"));
    if (systemRoot.isEmpty())
        systemRoot = QStringLiteral("C:/Windows");
    const QDir systemDir(systemRoot);
    // Native separators, e.g. "C:\Windows\System32\mmc.exe" on Windows.
    const QString console = QDir::toNativeSeparators(systemDir.filePath(QStringLiteral("System32/mmc.exe")));
    const QString snapIn = QDir::toNativeSeparators(systemDir.filePath(QStringLiteral("System32/services.msc")));
    const bool consoleExists = QFileInfo::exists(console);
    const bool snapInExists = QFileInfo::exists(snapIn);
    // A case-insensitive substring test, logged only; it does not affect the launch.
    const bool pathHasSystem32 =
        environment.value(QStringLiteral("PATH")).contains(QLatin1String("System32"), Qt::CaseInsensitive);
    qInfo().noquote() << "[CamDiag] services.msc launch | mmc exists:" << yesNo(consoleExists)
                      << "msc exists:" << yesNo(snapInExists) << "| PATH has System32:" << yesNo(pathHasSystem32);

    // Where the console is missing (every system but Windows) nothing is
    // started, and handing a Windows path to the desktop would only show
    // an error.
    const ServicesConsoleLauncher launcher = currentLauncher();
    if (!consoleExists) {
        qInfo().noquote() << "[CamDiag] launch via QProcess(abs path): false (no console at" << console + ")";
        qInfo().noquote() << "[CamDiag] fallback QDesktopServices::openUrl: not tried";
        return;
    }
    // The console is started with the snap-in as its only argument.
    const bool started = launcher.startDetached(console, {snapIn});
    qInfo().noquote() << "[CamDiag] launch via QProcess(abs path):" << yesNo(started);
    if (started)
        return;
    // The desktop handler is tried only when the detached start failed; its result is logged, and
    // the method returns nothing either way.
    const bool opened = launcher.openUrl(QUrl::fromLocalFile(snapIn));
    qInfo().noquote() << "[CamDiag] fallback QDesktopServices::openUrl:" << yesNo(opened);
}
