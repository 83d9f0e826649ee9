#pragma once

#include <QAudioDevice>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QThread>
#include <QVariant>

#include <functional>
#include <utility>

// The one process-wide object through which parts of the program that know
// nothing of each other exchange notifications, and where a few values about
// the main window, the display and the canvas are kept for everyone,
// QML included. It stores and compares values; it has no logic of its own.
//
// The bus lives on the GUI thread. A value written from any other thread is
// handed to the GUI thread as a queued call and compared and stored there,
// so readers never race with writers and every change is announced on the
// thread QML runs on.
class VXGlobalSignalSlot : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString VXAPPNAME READ VXAPPNAME WRITE setVXAPPNAME NOTIFY VXAPPNAMEChanged)
    Q_PROPERTY(bool mainWindowShow READ mainWindowShow WRITE setMainWindowShow NOTIFY mainWindowShowChanged)
    Q_PROPERTY(bool mainWindowMinimized READ mainWindowMinimized WRITE setMainWindowMinimized NOTIFY mainWindowMinimizedChanged)
    Q_PROPERTY(QRect mainWindowRect READ mainWindowRect WRITE setMainWindowRect NOTIFY mainWindowRectChanged)
    Q_PROPERTY(int mainWindowWidth READ mainWindowWidth WRITE setMainWindowWidth NOTIFY mainWindowWidthChanged)
    Q_PROPERTY(float previewScale READ previewScale WRITE setPreviewScale NOTIFY previewScaleChanged)
    Q_PROPERTY(double devicePixelRatio READ devicePixelRatio WRITE setDevicePixelRatio NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(int OBSCanvasFPS READ OBSCanvasFPS WRITE setOBSCanvasFPS NOTIFY OBSCanvasFPSChanged)
    Q_PROPERTY(double OBSRenderingMS READ OBSRenderingMS WRITE setOBSRenderingMS NOTIFY OBSRenderingMSChanged)
    Q_PROPERTY(double OBSFPSInterval READ OBSFPSInterval WRITE setOBSFPSInterval NOTIFY OBSFPSIntervalChanged)
    Q_PROPERTY(double OBSFPSStatistics READ OBSFPSStatistics WRITE setOBSFPSStatistics NOTIFY OBSFPSStatisticsChanged)
    Q_PROPERTY(bool sliderManualMode READ sliderManualMode WRITE setSliderManualMode NOTIFY sliderManualModeChanged)
    Q_PROPERTY(bool sliderManualExpanded READ sliderManualExpanded WRITE setSliderManualExpanded NOTIFY sliderManualExpandedChanged)
    Q_PROPERTY(QString deviceName READ deviceName WRITE setDeviceName NOTIFY deviceNameChanged)

public:
    // Shows an existing file selected in the desktop's file manager; answers
    // whether the request reached one.
    using FileRevealer = std::function<bool(const QString &nativePath)>;

    static VXGlobalSignalSlot *getInstance();
    ~VXGlobalSignalSlot() override;

    VXGlobalSignalSlot(const VXGlobalSignalSlot &) = delete;
    VXGlobalSignalSlot &operator=(const VXGlobalSignalSlot &) = delete;

    // Tests only: the stored values and the file revealer go back to what a
    // new bus holds, silently; connections stay.
    void resetForTests();

    QString VXAPPNAME() const { return m_stored.appName; }
    void setVXAPPNAME(const QString &value);

    bool mainWindowShow() const { return m_stored.mainWindowShow; }
    void setMainWindowShow(bool value);

    bool mainWindowMinimized() const { return m_stored.mainWindowMinimized; }
    void setMainWindowMinimized(bool value);

    QRect mainWindowRect() const { return m_stored.mainWindowRect; }
    void setMainWindowRect(const QRect &value);

    int mainWindowWidth() const { return m_stored.mainWindowWidth; }
    void setMainWindowWidth(int value);

    float previewScale() const { return m_stored.previewScale; }
    void setPreviewScale(float value);

    double devicePixelRatio() const { return m_stored.devicePixelRatio; }
    void setDevicePixelRatio(double value);

    int OBSCanvasFPS() const { return m_stored.obsCanvasFps; }
    void setOBSCanvasFPS(int value);

    double OBSRenderingMS() const { return m_stored.obsRenderingMs; }
    void setOBSRenderingMS(double value);

    double OBSFPSInterval() const { return m_stored.obsFpsInterval; }
    void setOBSFPSInterval(double value);

    double OBSFPSStatistics() const { return m_stored.obsFpsStatistics; }
    void setOBSFPSStatistics(double value);

    bool sliderManualMode() const { return m_stored.sliderManualMode; }
    void setSliderManualMode(bool value);

    bool sliderManualExpanded() const { return m_stored.sliderManualExpanded; }
    void setSliderManualExpanded(bool value);

    QString deviceName() const { return m_stored.deviceName; }
    void setDeviceName(const QString &value);

    // Announces the key on every call, also when it is unchanged: the menu
    // may have been switched back and forth in between.
    void setActiveMenu(const QString &activeKey);
    void changeActiveMenu(const QString &activeKey) { setActiveMenu(activeKey); }
    QString activeMenu() const { return m_stored.activeMenu; }

    void setOBSCanvasResolution(const std::pair<int, int> &resolution);
    std::pair<int, int> OBSCanvasResolution() const { return m_stored.obsCanvasResolution; }

    Q_INVOKABLE void openDesktopPath(const QString &path);
    Q_INVOKABLE void requestMainWindowWidthChange(int widthDelta);
    Q_INVOKABLE void setSliderManualState(bool isManual, bool isExpanded);
    Q_INVOKABLE void exitSliderManualMode();

    // Replaces how a file is shown selected in the file manager; an empty
    // function restores the desktop's own.
    void setFileRevealer(FileRevealer revealer);

signals:
    // Property notifications.
    void VXAPPNAMEChanged(const QString &value);
    void mainWindowShowChanged(bool value);
    void mainWindowMinimizedChanged(bool value);
    void mainWindowRectChanged(const QRect &value);
    void mainWindowWidthChanged(int value);
    void previewScaleChanged(float value);
    void devicePixelRatioChanged(double value);
    void OBSCanvasFPSChanged(int value);
    void OBSRenderingMSChanged(double value);
    void OBSFPSIntervalChanged(double value);
    void OBSFPSStatisticsChanged(double value);
    void sliderManualModeChanged(bool value);
    void sliderManualExpandedChanged(bool value);
    void deviceNameChanged(const QString &value);

    // Application and main window.
    void sigAppQuit();
    void sigCameraAccessDisabled();
    void sigMainWindowWidthChange(int widthDelta);
    void activeMenuChanged(const QString &activeKey);
    void sigToOutSetting();
    void sigToogleHotKeyOpen(bool open);
    void sigHotkeyRefreshActivedWin();
    void sigMainWindowsResize(bool isStart);
    void sigWindowMinimized(bool isMin);
    void sigWindowActivated(bool isMin);
    void sigRefreshActivedWin();
    void sigShowGuide();
    void sigToSceneSetting();
    void sigAIModelResp(bool isSuccessful, const QString &content = QString());

    // Devices and the network.
    void selectedCameraChanged(uint newCamIndex, uint oldCamIndex);
    void deviceCountChanged(int deviceCount);
    void sigDeviceConnected();
    void sigAllDeviceRemoved();
    void sigShowNotSupportDeviceNotice(const QString &deviceName);
    void sigShowBetaVersionNotice(const QString &deviceName);
    void sigUvcReset(int camIndex);
    void sigDeviceCaptureFpsChanged(const QString &deviceKey, float fps);
    void sigWirelessLinkDegraded(uint deviceIndex, double degradedRatio, double actualFps);
    void wifiNameReady(const QString &ssid);
    void wifiEncryptReady(bool encrypted);
    void cameraChanged(int camIndex);
    void cameraSelected(int camIndex);

    // Camera input, placement and canvas.
    void avInputParamsChanged(uint camIndex);
    void sigPresetResolutionFpsChanged(uint camIndex, int resWidth, int resHeight, float fps);
    void OBSCanvasResolutionChanged(std::pair<int, int> resolution);
    void inputResolutionChanged(uint camIndex, bool isPortrait);
    void directionChanged(uint camIndex, bool isVertical);
    void sigGeometryChanged(uint camIndex, const QPointF &Point, float Scale);
    void enableVirtualDevice(bool enabled);
    void resolutionChanged(const QString &resolution);
    void resolutionChangedToSetting(int resolution);
    void sigClockwiseBtn(uint camIndex, float degree);
    void sigVerticalFlipToggled(uint camIndex, bool isChecked);
    void sigHorizontalFlipToggled(uint camIndex, bool isChecked);
    void sigScalingFactorChanged(uint deviceIndex, double scale);
    void sigZoomRatioChanged(float ratio);

    // Whiteboard and desk mode.
    void sigManualWhiteBoardChecked(uint deviceIndex, const QVariant &pointData);
    void sigWhiteBoardToggled(uint deviceIndex, bool checked);
    void sigWhiteBoardEnabled(bool isEnabled);
    void sigDeskModeEnabled(bool isEnabled);
    void sigWhiteBoardStatus(bool isEnabled);
    void sigDeskModeStatus(bool isEnabled);
    void sigCompleteWhiteBoard();
    void sigDeskModeToSetting(bool isEnabled);
    void sigResetPoint();

    // Audio.
    void speakerChanged(const QAudioDevice &info);
    void sigVolumeChanged(uint micDeviceIndex, int leftVolume, int rightVolume);
    void systemDefaultSpeakerChanged(const QString &speaker);
    void sigOutputDeviceCountChanged();
    void sigFollowModeOpen();

    // Pan, tilt, zoom and remote control. The direction is the pan-tilt
    // direction code (up 0, down 1, left 2, right 3, centre 4).
    void sigShowRemoteControlTips(const QString &tipsKey);
    void sigRemoteAppliedPresetPos(const QString &deviceKey, const QString &presetPosKey);
    void sigSetPresetPos(const QString &objName);
    void sigResetPresetPos(const QString &objName);
    void sigUpdateRelativePos(int direct, float toPos);
    void sigUpdateJoystickPos(float yawPos, float pitchPos, float rollPos);

private:
    VXGlobalSignalSlot();

    // From a foreign thread, posts `call` to the bus's thread and answers
    // true; on the bus's thread answers false and leaves the work to the
    // caller.
    template <typename Call>
    bool deferToOwnerThread(Call &&call)
    {
        if (QThread::currentThread() == thread())
            return false;
        QMetaObject::invokeMethod(this, std::forward<Call>(call), Qt::QueuedConnection);
        return true;
    }

    // Stores a differing value and announces it once. Exact comparison: a
    // NaN never equals the stored value, so it is announced every time.
    template <typename T, typename... SignalArgs>
    void storeAndNotify(T &member, const T &value, void (VXGlobalSignalSlot::*notify)(SignalArgs...))
    {
        if (member == value)
            return;
        member = value;
        emit(this->*notify)(value);
    }

    static bool revealInDesktopShell(const QString &nativePath);

    // The stored values, with what a new bus holds.
    struct Stored
    {
        QString appName = QStringLiteral("TAVRO STUDIO");
        bool mainWindowShow = false;
        bool mainWindowMinimized = false;
        QRect mainWindowRect;
        int mainWindowWidth = 1440;
        float previewScale = 0.0f;
        double devicePixelRatio = 1.0;
        int obsCanvasFps = 30;
        double obsRenderingMs = 0.0;
        double obsFpsInterval = 0.0;
        double obsFpsStatistics = 0.0;
        bool sliderManualMode = false;
        bool sliderManualExpanded = true;
        QString deviceName;
        QString activeMenu;
        std::pair<int, int> obsCanvasResolution{1920, 1080};
    };
    Stored m_stored;

    FileRevealer m_fileRevealer;
};
