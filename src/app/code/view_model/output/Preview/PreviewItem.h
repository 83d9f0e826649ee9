#pragma once

// The view model of one camera tile of the preview: the camera's resolution,
// frame-rate and transport-buffer choices, the camera's own report of what
// it can deliver, and its optical zoom. Lives on the GUI thread; the
// preview view model creates, binds and deletes it.

#include "app/code/DeviceType.h"
#include "app/code/controller/media/PushPullParam.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/SDCardRecordInfo.h"
#include "app/code/model/device/UVCParamVM.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/setting/ComboxList.h"
#include "frameworks/qt/device/usb_device/UvcKind.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdVideo.h"

#include <QDebug>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class FirewallPlatform;
class UvcAsyncCtrl;

// One video format of a camera as the item reads it: its size and the range
// of frame rates it offers.
struct CameraFormatRange
{
    int width = 0;
    int height = 0;
    float minFps = 0.0f;
    float maxFps = 0.0f;
};

class PreviewItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *item READ getItem WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString deviceKey READ getDeviceKey WRITE setDeviceKey NOTIFY deviceKeyChanged)
    Q_PROPERTY(uint cameraIndex READ getCameraIndex WRITE setCameraIndex NOTIFY cameraIndexChanged)
    Q_PROPERTY(ComboxList *resolutionList READ getResolutionList WRITE setResolutionList NOTIFY resolutionListChanged)
    Q_PROPERTY(ComboxList *fpsList READ getFpsList WRITE setFpsList NOTIFY fpsListChanged)
    Q_PROPERTY(ComboxList *transportBufferList READ getTransportBufferList WRITE setTransportBufferList NOTIFY
                   transportBufferListChanged)
    Q_PROPERTY(bool transportBufferVisible READ getTransportBufferVisible WRITE setTransportBufferVisible NOTIFY
                   transportBufferVisibleChanged)
    Q_PROPERTY(UVCParamVM *zoom READ getZoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(AvDeviceInfo *avDeviceInfo READ getAvDeviceInfoObject NOTIFY avDeviceInfoChanged)
    Q_PROPERTY(bool multiVisible READ getMultiVisible WRITE setMultiVisible NOTIFY multiVisibleChanged)
    Q_PROPERTY(bool isDualDevice READ getIsDualDevice WRITE setIsDualDevice NOTIFY isDualDeviceChanged)
    Q_PROPERTY(int deviceZoomMode READ getDeviceZoomMode WRITE setDeviceZoomMode NOTIFY deviceZoomModeChanged)
    Q_PROPERTY(bool deviceZoomAvailable READ getDeviceZoomAvailable WRITE setDeviceZoomAvailable NOTIFY
                   deviceZoomAvailableChanged)
    Q_PROPERTY(bool deviceZoomLensSwitchOnly READ getDeviceZoomLensSwitchOnly WRITE setDeviceZoomLensSwitchOnly
                   NOTIFY deviceZoomLensSwitchOnlyChanged)

public:
    static constexpr int kRefreshIntervalMs = 30000;
    static constexpr int kDebounceMs = 50;
    static constexpr int kAspectRatioUpdateDelayMs = 100;
    static constexpr int kRecordingRefreshDelayMs = 500;
    static constexpr int kSharpnessThreshold = 160;
    static constexpr DeviceType kSharpnessWorkaroundType = DeviceType(0xDD);

    // The camera's video formats by capture index. The program reads them
    // from the USB device manager; tests put their own in, since a
    // QCameraFormat cannot be filled from outside the media backend.
    using CameraFormatSource = std::function<QList<CameraFormatRange>(uint index)>;
    static void setCameraFormatSource(CameraFormatSource source);
    static QList<CameraFormatRange> cameraFormats(uint index);

    PreviewItem();
    ~PreviewItem() override;

    QQuickItem *getItem() const { return m_item; }
    void setItem(QQuickItem *value);
    QString getDeviceKey() const { return m_deviceKey; }
    void setDeviceKey(const QString &value);
    uint getCameraIndex() const { return m_cameraIndex; }
    void setCameraIndex(uint value);
    ComboxList *getResolutionList() const { return m_resolutionList; }
    void setResolutionList(ComboxList *value);
    ComboxList *getFpsList() const { return m_fpsList; }
    void setFpsList(ComboxList *value);
    ComboxList *getTransportBufferList() const { return m_transportBufferList; }
    void setTransportBufferList(ComboxList *value);
    bool getTransportBufferVisible() const { return m_transportBufferVisible; }
    void setTransportBufferVisible(bool value);
    UVCParamVM *getZoom() const { return m_zoom; }
    void setZoom(UVCParamVM *value);
    std::shared_ptr<AvDeviceInfo> getAvDeviceInfo() const { return m_avDeviceInfo; }
    AvDeviceInfo *getAvDeviceInfoObject() const { return m_avDeviceInfo.get(); }
    // Null stands for the shared default record.
    void setAvDeviceInfo(std::shared_ptr<AvDeviceInfo> value);
    bool getMultiVisible() const { return m_multiVisible; }
    void setMultiVisible(bool value);
    bool getIsDualDevice() const { return m_isDualDevice; }
    void setIsDualDevice(bool value);
    int getDeviceZoomMode() const { return m_deviceZoomMode; }
    void setDeviceZoomMode(int value);
    bool getDeviceZoomAvailable() const { return m_deviceZoomAvailable; }
    void setDeviceZoomAvailable(bool value);
    bool getDeviceZoomLensSwitchOnly() const { return m_deviceZoomLensSwitchOnly; }
    void setDeviceZoomLensSwitchOnly(bool value);

    // Binds the item to the camera: capture index first, then key.
    bool reInitByVideoDeviceInfo(const std::optional<VideoDeviceInfo> &device);
    // Selects the resolution and frame rate and writes them into the
    // camera's record; the caller starts the re-open.
    void reInit(const std::pair<int, int> &resolution, int fps);
    Q_INVOKABLE void refreshClick();
    void initPushPullParam(DeviceType type);
    void updateResolutonFps();
    void tryResetSharpnessFor4K();
    // The bitrate of the selected resolution and frame rate.
    int selectedBitrate() const;

    // Device zoom.
    Q_INVOKABLE void deviceZoomChanged(float zoom);
    void updateDeviceZoomMode(DeviceType type);
    void updateDeviceZoomState();
    void syncLensZoom();

    // The firewall that decides whether a network camera's stream gets
    // through; the system's unless set.
    void setFirewallPlatform(FirewallPlatform *platform) { m_firewall = platform; }
    // How often the camera's report is refreshed while the item is bound.
    void setRefreshIntervalMs(int ms) { m_refreshIntervalMs = ms; }

    // --- tables (no state)

    static int ristBufferMsForIndex(int index);
    static int transportBufferIndexForMs(int ms);
    static int bitrateFor(const QString &resolutionName, int fps);
    static bool isDualDeviceType(DeviceType type);
    // Zoom mode of a type without its own zoom report.
    static int deviceZoomModeForType(DeviceType type);
    // (available, lens switch only) of a type without its own zoom report.
    static std::pair<bool, bool> deviceZoomStateForType(DeviceType type, const QString &resolutionName, int fps);
    // The stream qualities one camera format offers: a portrait size counts
    // as its landscape size; a range of rates gives each multiple of 10 in
    // it, a single rate itself; sizes without an offered name give none.
    static QList<PushPullParam> pullParamsOfFormat(int width, int height, float minFps, float maxFps);
    // All formats' qualities in format order, each once.
    static QList<PushPullParam> pullParamsOfFormats(const QList<CameraFormatRange> &formats);
    // The highest of a non-empty list (by height, then width, then fps);
    // the first of equals wins.
    static PushPullParam highestOf(const QList<PushPullParam> &list);
    // The entry of the list with the size and rate of the type's
    // configured default, if the type has one and the list offers it.
    static std::optional<PushPullParam> configuredDefaultOf(const QList<PushPullParam> &list, DeviceType type);
    // Whether the firewall keeps a connected network camera's stream out;
    // the system's firewall for a null platform.
    static bool isNetCameraBlocked(uint camIndex, FirewallPlatform *platform);

signals:
    void itemChanged();
    void deviceKeyChanged(QString value);
    void cameraIndexChanged(uint value);
    void resolutionListChanged();
    void fpsListChanged();
    void transportBufferListChanged();
    void transportBufferVisibleChanged(bool value);
    void zoomChanged();
    void avDeviceInfoChanged();
    void sigFirewallBlocking();
    void multiVisibleChanged(bool value);
    void isDualDeviceChanged(bool value);
    void deviceZoomModeChanged(int value);
    void deviceZoomAvailableChanged(bool value);
    void deviceZoomLensSwitchOnlyChanged(bool value);

public slots:
    void on_DevicePullParamChanged(QString deviceKey, QList<PushPullParam> list);
    void on_DeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta connectedSta,
                                       uint deviceIndex);
    void on_AvDeviceInfoChanged();
    void on_SdRecordSupportVideoParamChanged(QString deviceKey, QList<SupportVideoParam> list);
    void on_SdCardRecordInfoChanged(QString deviceKey, std::optional<SDCardRecordInfo> info);
    void on_UvcSupportZoomParamChanged(QString deviceKey, QList<SupportZoomParam> list);

private slots:
    void on_deviceKeyChanged();
    void on_timerOut();
    void on_cameraIndexChanged();
    void on_uvcParamRecvSigChanged(uint index, UvcKind kind, UVCParameter param, UvcParamSource source);
    void on_resolutionChanged();
    void on_fpsChanged();
    void on_transportBufferChanged();
    void on_presetResolutionFpsChanged(uint camIndex, int resWidth, int resHeight, float fps);

private:
    // Rule for a target among reported qualities: the configured default
    // when the list has it, else the highest.
    PushPullParam chooseTarget(const QList<PushPullParam> &list, const QString &logPrefix) const;
    // Whether one of the qualities is the record's resolution and rate.
    bool hasCurrentParams(const QList<PushPullParam> &list) const;
    bool ownsAvDeviceInfo() const;
    // Swaps a drop-down list for another, the handlers moving with it.
    void replaceChoiceList(ComboxList *&list, ComboxList *value, void (PreviewItem::*changed)());
    void connectListHandlers();
    void disconnectListHandlers();
    void buildTransportItems();
    void onLanguageChanged();
    void onDebounceTimeout();
    // Whether the firewall keeps a connected network camera's stream out.
    bool isFirewallBlocking();
    // After a resolution or rate change: the re-open, unless the firewall
    // would keep the camera's stream out, which is announced instead.
    void reopenUnlessBlocked();
    void applyStoredLens();
    void dropUvcCtrl();

    QQuickItem *m_item = nullptr;
    QString m_deviceKey;
    uint m_cameraIndex = uint(-1);
    ComboxList *m_resolutionList = nullptr;
    ComboxList *m_fpsList = nullptr;
    ComboxList *m_transportBufferList = nullptr;
    bool m_transportBufferVisible = false;
    UVCParamVM *m_zoom = nullptr;
    std::shared_ptr<AvDeviceInfo> m_avDeviceInfo;
    bool m_multiVisible = false;
    bool m_isDualDevice = false;
    int m_deviceZoomMode = 0;
    bool m_deviceZoomAvailable = true;
    bool m_deviceZoomLensSwitchOnly = false;

    QTimer refreshTimer;
    QTimer debounceTimer;
    int m_refreshIntervalMs = kRefreshIntervalMs;
    QList<PushPullParam> pullParam_;
    QList<PushPullParam> configPullParam_;
    bool isRecording_ = false;
    QList<SupportVideoParam> sdRecordParams_;
    int savedSharpness_ = -1;
    int minSharpness_ = 1;
    QMetaObject::Connection sharpnessRestoreConnection_;

    QList<SupportZoomParam> supportZoomParams_;
    std::shared_ptr<UvcAsyncCtrl> uvcCtrl_;
    int uvcCtrlCamIndex_ = -1;
    int zoomParamCamIndex_ = -1;
    bool pendingLensApply_ = false;

    FirewallPlatform *m_firewall = nullptr;
};

QDebug operator<<(QDebug debug, const PreviewItem *item);
