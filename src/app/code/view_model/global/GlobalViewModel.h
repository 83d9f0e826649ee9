#pragma once

#include "ListItemConfig.h"
#include "app/code/model/setting/GlobalSettingInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

// The application-wide view model, published as "cppGlobalViewModel". It
// mirrors the user's global settings into properties, offers the recording,
// live and language choices as option lists, hands the user's choices back
// to the settings (holding back 4K at 60 FPS until confirmed), exposes the
// configuration's build switches and keeps the state of the main menu, the
// settings menu and the shutdown. Lives on the GUI thread.
//
// Its id properties change only when the settings report a change; the
// change methods never write them.
class GlobalViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tavroStudio_ READ tavroStudio CONSTANT)
    Q_PROPERTY(bool isDebug_ READ isDebug CONSTANT)
    Q_PROPERTY(bool isInternal READ isInternal CONSTANT)
    Q_PROPERTY(bool isReleaseModeFromFile MEMBER m_isReleaseModeFromFile NOTIFY isReleaseModeFromFileChanged)
    Q_PROPERTY(bool isAccountOpen MEMBER m_isAccountOpen NOTIFY isAccountOpenChanged)
    Q_PROPERTY(bool isTestLive MEMBER m_isTestLive NOTIFY isTestLiveChanged)
    Q_PROPERTY(bool showPaletteGuideRings MEMBER m_showPaletteGuideRings NOTIFY showPaletteGuideRingsChanged)
    Q_PROPERTY(QString activeMenu READ activeMenu NOTIFY activeMenuChanged)
    Q_PROPERTY(QString appVersion READ appVersion CONSTANT)
    Q_PROPERTY(bool isLandscape MEMBER m_isLandscape NOTIFY isLandscapeChanged)
    Q_PROPERTY(bool isPortrait MEMBER m_isPortrait NOTIFY isPortraitChanged)
    Q_PROPERTY(QList<ListItemConfig *> recordResolutions READ recordResolutions WRITE setRecordResolutions NOTIFY recordResolutionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> recordFpsOptions READ recordFpsOptions WRITE setRecordFpsOptions NOTIFY recordFpsOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> recordBitOptions READ recordBitOptions WRITE setRecordBitOptions NOTIFY recordBitOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> recordSegDurationOptions READ recordSegDurationOptions WRITE setRecordSegDurationOptions NOTIFY recordSegDurationOptionsChanged)
    Q_PROPERTY(int recordResolutionId MEMBER m_recordResolutionId NOTIFY recordResolutionIdChanged)
    Q_PROPERTY(int recordFpsId MEMBER m_recordFpsId NOTIFY recordFpsIdChanged)
    Q_PROPERTY(int recordBitrateId MEMBER m_recordBitrateId NOTIFY recordBitrateIdChanged)
    Q_PROPERTY(int recordSegDurationId MEMBER m_recordSegDurationId NOTIFY recordSegDurationIdChanged)
    Q_PROPERTY(QString recordFilePath MEMBER m_recordFilePath NOTIFY recordFilePathChanged)
    Q_PROPERTY(QList<ListItemConfig *> liveResolutions READ liveResolutions WRITE setLiveResolutions NOTIFY liveResolutionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> liveFpsOptions READ liveFpsOptions WRITE setLiveFpsOptions NOTIFY liveFpsOptionsChanged)
    Q_PROPERTY(QList<ListItemConfig *> liveBitOptions READ liveBitOptions WRITE setLiveBitOptions NOTIFY liveBitOptionsChanged)
    Q_PROPERTY(int liveResolutionId MEMBER m_liveResolutionId NOTIFY liveResolutionIdChanged)
    Q_PROPERTY(int liveFpsId MEMBER m_liveFpsId NOTIFY liveFpsIdChanged)
    Q_PROPERTY(int liveBitrateId MEMBER m_liveBitrateId NOTIFY liveBitrateIdChanged)
    Q_PROPERTY(QList<ListItemConfig *> languageOptions READ languageOptions WRITE setLanguageOptions NOTIFY languageOptionsChanged)
    Q_PROPERTY(int languageId MEMBER m_languageId NOTIFY languageIdChanged)
    Q_PROPERTY(bool landscapeModeTips MEMBER m_landscapeModeTips NOTIFY landscapeModeTipsChanged)
    Q_PROPERTY(int themeModeId MEMBER m_themeModeId NOTIFY themeModeIdChanged)
    Q_PROPERTY(bool appQuitting MEMBER m_appQuitting NOTIFY appQuittingChanged)
    Q_PROPERTY(QString activeSettingMenu MEMBER m_activeSettingMenu NOTIFY activeSettingMenuChanged)
    Q_PROPERTY(bool isDownloadingLog MEMBER m_isDownloadingLog NOTIFY isDownloadingLogChanged)
    Q_PROPERTY(QString logZipTempPath MEMBER m_logZipTempPath NOTIFY logZipTempPathChanged)
    Q_PROPERTY(bool isSubmittingFeedback MEMBER m_isSubmittingFeedback NOTIFY isSubmittingFeedbackChanged)
    Q_PROPERTY(QString privacyPolicyUrl READ privacyPolicyUrl CONSTANT)
    Q_PROPERTY(QString termsOfUseUrl READ termsOfUseUrl CONSTANT)

public:
    using OptionList = QList<ListItemConfig *>;

    // How the services console is started: a detached process, and the
    // desktop's handler for the snap-in when that fails. Tests record here.
    struct ServicesConsoleLauncher
    {
        std::function<bool(const QString &program, const QStringList &arguments)> startDetached;
        std::function<bool(const QUrl &url)> openUrl;
    };

    explicit GlobalViewModel(QObject *parent = nullptr);
    ~GlobalViewModel() override;

    QString tavroStudio() const;
    bool isDebug() const { return false; }
    // The application object's edition flag, read on each access.
    bool isInternal() const;
    QString activeMenu() const { return m_activeMenu; }
    QString appVersion() const;

    OptionList recordResolutions() const { return m_recordResolutions; }
    void setRecordResolutions(const OptionList &list);
    OptionList recordFpsOptions() const { return m_recordFpsOptions; }
    void setRecordFpsOptions(const OptionList &list);
    OptionList recordBitOptions() const { return m_recordBitOptions; }
    void setRecordBitOptions(const OptionList &list);
    OptionList recordSegDurationOptions() const { return m_recordSegDurationOptions; }
    void setRecordSegDurationOptions(const OptionList &list);
    OptionList liveResolutions() const { return m_liveResolutions; }
    void setLiveResolutions(const OptionList &list);
    OptionList liveFpsOptions() const { return m_liveFpsOptions; }
    void setLiveFpsOptions(const OptionList &list);
    OptionList liveBitOptions() const { return m_liveBitOptions; }
    void setLiveBitOptions(const OptionList &list);
    OptionList languageOptions() const { return m_languageOptions; }
    void setLanguageOptions(const OptionList &list);

    // False, and nothing happens, for the key already active.
    Q_INVOKABLE bool changeActiveMenu(const QString &menuKey);
    Q_INVOKABLE bool changeActiveSettingMenu(const QString &menuKey);
    Q_INVOKABLE void changeAspectRatio(int aspectRatioType);
    // 4K at 60 FPS waits for confirmPendingRecordChange or
    // cancelPendingRecordChange; other choices are stored at once.
    Q_INVOKABLE void changeRecordResolution(int id);
    Q_INVOKABLE void changeRecordFps(int id);
    Q_INVOKABLE void confirmPendingRecordChange();
    Q_INVOKABLE void cancelPendingRecordChange();
    Q_INVOKABLE void changeRecordBitrate(int id);
    Q_INVOKABLE void changeRecordSegDuration(int id);
    // Asks the view for a folder (sigRequestSelectDirectory).
    Q_INVOKABLE void changeRecordFilePath();
    // The view's answer, a URL text; one that names no local path is ignored.
    Q_INVOKABLE void applyRecordFilePath(const QString &path);
    Q_INVOKABLE void changeLiveResolution(int id);
    Q_INVOKABLE void changeLiveFps(int id);
    Q_INVOKABLE void changeLiveBitrate(int id);
    // Stores the language, then switches the translation to it.
    Q_INVOKABLE void changeLanguage(int id);
    Q_INVOKABLE void changeLandscapeModeTips(bool val);
    Q_INVOKABLE void changeThemeMode(int id);
    // The camera-access help: starts the system's services console where
    // there is one. The outcome is only logged.
    Q_INVOKABLE void openWindowsServicesConsole();
    Q_INVOKABLE GlobalSettingInfo settingInfo() const;
    // The size of the local file a URL names; -1 when it names none or the
    // file is missing.
    Q_INVOKABLE qint64 getFileSize(const QString &urlString) const;
    // A resource ("qrc:/...") or local text file, as UTF-8; empty (and
    // logged) when it cannot be opened.
    Q_INVOKABLE QString readTextFile(const QString &fileUrl) const;

    // Logs and feedback. Packing and picture shrinking run on the global
    // thread pool; the properties change and the signals are emitted on the
    // GUI thread only.
    Q_INVOKABLE void openLogFolder();
    Q_INVOKABLE void downloadLogZip();
    // destPath: a file URL text. The destination is replaced only once the
    // whole bundle has been copied.
    Q_INVOKABLE void saveLogZipTo(const QString &destPath);
    Q_INVOKABLE QString collectSystemInfo() const;
    Q_INVOKABLE QString collectDeviceInfo() const;
    Q_INVOKABLE QString filterSpecialCharacters(const QString &text) const;
    Q_INVOKABLE void submitFeedback(const QString &description, const QString &contact, const QStringList &images,
                                    bool sendDeviceDetails, bool sendLogs, bool sendCrashedLogs);

    // The legal pages of the program's edition.
    QString privacyPolicyUrl() const;
    QString termsOfUseUrl() const;

    // An empty member restores the default.
    static void setServicesConsoleLauncher(ServicesConsoleLauncher launcher);

    // Where the diagnostics meet the system. Tests record here; an empty
    // member restores the default.
    struct DiagnosticsSystem
    {
        // Bytes available to the user on the volume of a folder; -1 when
        // the volume cannot be read (default: QStorageInfo).
        std::function<qint64(const QString &folder)> bytesAvailable;
        // Opens a folder in the desktop's file browser.
        std::function<bool(const QUrl &url)> openUrl;
    };
    static void setDiagnosticsSystem(DiagnosticsSystem system);

    // The bundles' names for the given time stamp.
    static QString logZipName(const QString &timeStamp);
    static QString crashLogZipName(const QString &timeStamp);
    // The files a log bundle packs, in order.
    static QStringList collectLogFiles(const QString &logFolder);
    // The common application-data folder ("ProgramData", else "/var/lib").
    static QString commonAppDataFolder();
    static constexpr qint64 kMinFreeBytesForLogZip = 104857600;  // 100 MiB
    static constexpr qint64 kFeedbackImageLimitBytes = 2097152; // 2 MiB
    static constexpr int kFeedbackUploadTimeoutMs = 30000;

public slots:
    // Rebuilds the lists whose labels are translated.
    void retranslateOptions();
    void onSettingInfoChanged(const GlobalSettingInfo &info, const GlobalSettingInfo &oldInfo);
    void onAspectRatioChanged(const AspectRatioType &val, const AspectRatioType &oldVal);
    void onRecordResolutionChanged(const VideoResolution &val, const VideoResolution &oldVal);
    void onRecordFpsChanged(const VideoFps &val, const VideoFps &oldVal);
    void onRecordBitrateChanged(const VideoBitrate &val, const VideoBitrate &oldVal);
    void onRecordSegDurationChanged(const TimeType &val, const TimeType &oldVal);
    void onRecordFilePathChanged(const QString &val, const QString &oldVal);
    void onLiveResolutionChanged(const VideoResolution &val, const VideoResolution &oldVal);
    void onLiveFpsChanged(const VideoFps &val, const VideoFps &oldVal);
    void onLiveBitrateChanged(const VideoBitrate &val, const VideoBitrate &oldVal);
    void onLanguageChanged(const LanguageType &val, const LanguageType &oldVal);
    void onLandscapeModeTipsChanged(bool val, bool oldVal);
    void onThemeModeChanged(ThemeMode val, ThemeMode oldVal);

signals:
    void isReleaseModeFromFileChanged(bool value);
    void isAccountOpenChanged(bool value);
    void isTestLiveChanged(bool value);
    void showPaletteGuideRingsChanged(bool value);
    void activeMenuChanged(const QString &value);
    void isLandscapeChanged(bool value);
    void isPortraitChanged(bool value);
    void recordResolutionsChanged();
    void recordFpsOptionsChanged();
    void recordBitOptionsChanged();
    void recordSegDurationOptionsChanged();
    void recordResolutionIdChanged(int value);
    void recordFpsIdChanged(int value);
    void recordBitrateIdChanged(int value);
    void recordSegDurationIdChanged(int value);
    void recordFilePathChanged(const QString &value);
    void liveResolutionsChanged();
    void liveFpsOptionsChanged();
    void liveBitOptionsChanged();
    void liveResolutionIdChanged(int value);
    void liveFpsIdChanged(int value);
    void liveBitrateIdChanged(int value);
    void languageOptionsChanged();
    void languageIdChanged(int value);
    void landscapeModeTipsChanged(bool value);
    void themeModeIdChanged(int value);
    void appQuittingChanged(bool value);
    void activeSettingMenuChanged(const QString &value);
    void isDownloadingLogChanged(bool value);
    void logZipTempPathChanged(const QString &value);
    void isSubmittingFeedbackChanged(bool value);

    // Views ask for the settings dialog.
    void globalSettingOpen();
    // A recording choice of 4K at 60 FPS waits for confirmation.
    void sigRecord4K60ConfirmRequired();
    // The view lets the user choose the recording folder, starting here.
    void sigRequestSelectDirectory(const QString &currentPath);
    void sigLogZipReady(const QString &zipPath);
    // "LogFolderNotFound", "PermissionDenied" or "NotEnoughDiskSpace".
    void sigLogZipFailed(const QString &errorType);
    // message: empty on success, the cloud's or the transport's text else.
    void sigFeedbackSubmitted(bool success, const QString &message);

private:
    struct UploadState;
    // Packs the files under their bare names; the zip path, or empty (and
    // no zip left behind) when nothing could be packed.
    static QString zipFiles(const QStringList &files, const QString &zipPath);
    static QString createLogZipForFeedback();
    static QString createCrashLogZipForFeedback();
    void finishLogDownload(const QString &zipPath, const QString &error);
    void doFeedbackUploadAndSubmit(const QString &description, const QString &contact, const QStringList &images,
                                   const QString &runtimeLogZip, const QString &crashLogZip,
                                   const QStringList &tempFiles, bool sendDeviceDetails);
    void finishFeedbackSubmission(const std::shared_ptr<UploadState> &state);
    void endFeedbackSubmission(const std::shared_ptr<UploadState> &state, bool success, const QString &message);

    template<typename T, typename Signal>
    void assign(T &member, const T &value, Signal signal);
    void replaceList(OptionList &held, const OptionList &list, void (GlobalViewModel::*signal)());
    // Language 0 shows as the system's language.
    static int shownLanguage(LanguageType language);

    void buildRecordResolutions();
    void buildRecordFpsOptions();
    void buildRecordBitOptions();
    void buildRecordSegDurationOptions();
    void buildLiveResolutions();
    void buildLiveFpsOptions();
    void buildLiveBitOptions();
    void buildLanguageOptions();

    bool m_isReleaseModeFromFile = false;
    bool m_isAccountOpen = true;
    bool m_isTestLive = false;
    bool m_showPaletteGuideRings = false;
    QString m_activeMenu;
    bool m_isLandscape = false;
    bool m_isPortrait = false;
    OptionList m_recordResolutions;
    OptionList m_recordFpsOptions;
    OptionList m_recordBitOptions;
    OptionList m_recordSegDurationOptions;
    int m_recordResolutionId = 0;
    int m_recordFpsId = 60;
    int m_recordBitrateId = 2;
    int m_recordSegDurationId = 3600;
    QString m_recordFilePath;
    OptionList m_liveResolutions;
    OptionList m_liveFpsOptions;
    OptionList m_liveBitOptions;
    int m_liveResolutionId = 2;
    int m_liveFpsId = 30;
    int m_liveBitrateId = 0;
    OptionList m_languageOptions;
    int m_languageId = 1;
    bool m_landscapeModeTips = false;
    int m_themeModeId = 0;
    bool m_appQuitting = false;
    QString m_activeSettingMenu = QStringLiteral("AspectRatio");
    bool m_isDownloadingLog = false;
    QString m_logZipTempPath;
    bool m_isSubmittingFeedback = false;

    // Running thread-pool work, waited for on destruction.
    QFuture<void> m_downloadTask;
    QFuture<void> m_submitTask;

    // The recording choice that waits for the 4K-at-60 confirmation.
    std::optional<VideoResolution> m_pendingRecordResolution;
    std::optional<VideoFps> m_pendingRecordFps;
};

template<typename T, typename Signal>
void GlobalViewModel::assign(T &member, const T &value, Signal signal)
{
    if (member == value)
        return;
    member = value;
    emit(this->*signal)(member);
}
