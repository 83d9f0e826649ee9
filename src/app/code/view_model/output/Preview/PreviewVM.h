#pragma once

// The view model of the camera preview on the device page: its tiles (one
// PreviewItem per camera tile), the layer actions of a tile's menu, the
// view-mode flags and the camera currently shown. It follows the device
// registry and the media controller, binds the tile to the camera's live
// AV record, asks the signal bus to open or close capture and retries
// failed or blocked opens on two timers. It also keeps the per-camera
// preview settings in Preview.json.
//
// One instance for the process, made on first use and never destroyed
// while the program runs. GUI thread only, its making included.

#include "app/code/controller/device/FilterParam.h"
#include "app/code/model/device/AvDeviceInfo.h"
#include "app/code/model/device/VideoDeviceInfo.h"
#include "app/code/model/setting/ComboxList.h"
#include "app/code/view_model/output/Preview/PreviewItem.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class Debouncer;
class FirewallPlatform;

// The number of preview tiles; tile indexes and preview z positions are
// valid in 0..PREVIEWITEMMAX-1.
inline constexpr int PREVIEWITEMMAX = 1;

// The layer actions of a tile's menu: action code (also the engine's
// scene-item movement) to menu text.
inline const QMap<int, QString> kLayerActionNames{
    {0, QStringLiteral("Bring forward")},
    {1, QStringLiteral("Send backward")},
    {2, QStringLiteral("Bring it front")},
    {3, QStringLiteral("Send it back")},
};

class PreviewVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<PreviewItem *> previewItemList READ getPreviewItemList WRITE setPreviewItemList NOTIFY
                   previewItemListChanged)
    Q_PROPERTY(ComboxList *layerList READ getLayerList WRITE setLayerList NOTIFY layerListChanged)
    Q_PROPERTY(bool singleViewModel READ getSingleViewModel WRITE setSingleViewModel NOTIFY singleViewModelChanged)
    Q_PROPERTY(bool landscapeMode READ getLandscapeMode WRITE setLandscapeMode NOTIFY landscapeModeChanged)
    Q_PROPERTY(uint currentCameraIndex READ getCurrentCameraIndex WRITE setCurrentCameraIndex NOTIFY
                   currentCameraIndexChanged)
    Q_PROPERTY(bool checkObsFPSCheck READ getCheckObsFPSCheck WRITE setCheckObsFPSCheck NOTIFY
                   checkObsFPSCheckChanged)

public:
    static constexpr int kRetryIntervalMs = 500;
    static constexpr int kOpenRetryLimit = 3;
    static constexpr int kUsedRetryLimit = 60;
    static constexpr int kSaveDelayMs = 500;

    static PreviewVM *getInstance();
    // The instance when one was made; never makes one.
    static PreviewVM *existingInstance();
    // Ends the instance with its tiles; the next getInstance makes a new one
    // that reads Preview.json again. For tests that share one process; no
    // one may hold the old instance.
    static void destroyForTests();
    ~PreviewVM() override;

    // Writes the per-camera settings still waiting for their delayed write
    // now; nothing when none waits. The program ends without destructors:
    // its quit calls this.
    void flushPendingSave();

    // Makes the tile and binds it to the controlled camera; once, after the
    // view model is published.
    void initPreviewItems();

    QList<PreviewItem *> getPreviewItemList() const { return previewItemList; }
    void setPreviewItemList(const QList<PreviewItem *> &value);
    ComboxList *getLayerList() const { return layerList; }
    void setLayerList(ComboxList *value);
    bool getSingleViewModel() const { return singleViewModel; }
    void setSingleViewModel(bool value);
    bool getLandscapeMode() const { return landscapeMode; }
    void setLandscapeMode(bool value);
    uint getCurrentCameraIndex() const { return currentCameraIndex_; }
    void setCurrentCameraIndex(uint value);
    bool getCheckObsFPSCheck() const { return checkObsFPSCheck; }
    void setCheckObsFPSCheck(bool value);

    // Whether the camera is the current one, connected, and its other link
    // is free.
    bool checkDeviceCanOuput(unsigned int camIndex);
    // A network camera carries at most 1080p at 30 fps.
    void checkCameraResFps(unsigned int camIndex);
    void updateDeviceUsed2PreviewUsed(PreviewItem *item, std::optional<VideoDeviceInfo> info);
    void itemLaterToZ(const int &index, const int &toZ);
    PreviewItem *getPreviewItemByCameraIndex(uint camIndex) const;

    Q_INVOKABLE void setPreviewIndexIns(int index, QQuickItem *Item);
    Q_INVOKABLE void removeItem(int index);
    Q_INVOKABLE void itemLayerChanged(int index, int selectIndex);
    Q_INVOKABLE bool isConvexQuadrilateral(QPointF p0, QPointF p1, QPointF p2, QPointF p3);
    Q_INVOKABLE void logCameraChainDiagnostics();

    // --- stored preview settings

    void readJson();
    void Value2Json(const QJsonObject &object);
    QJsonObject Value2Json() const;
    // Refreshes the stored copies from the live records and writes the file.
    void writeJson();
    // Gives every registered device a stored copy; the copies of devices
    // that are not there now are kept.
    void updateAvDeviceList();
    // Drops the stored copies of a device whose record is gone.
    void forgetStoredSettings(const QString &deviceKey);
    // Binds the camera's tile to its live record, then restores the stored
    // settings or gives a new camera its default resolution.
    void updateAvDeviceInfo(unsigned int camIndex);
    QList<std::shared_ptr<AvDeviceInfo>> storedAvDeviceInfoList() const { return jsonAvDeviceInfoList_; }

    // The firewall that decides whether a network camera's stream gets
    // through, for this view model and its tiles; the system's unless set.
    void setFirewallPlatform(FirewallPlatform *platform);
    // The pause between two retries of either queue.
    void setRetryIntervalMs(int ms) { retryIntervalMs_ = ms; }

signals:
    void previewItemListChanged(QList<PreviewItem *> value);
    void layerListChanged();
    void singleViewModelChanged(bool value);
    void landscapeModeChanged(bool value);
    void currentCameraIndexChanged(uint value);
    void checkObsFPSCheckChanged(bool value);
    void openMutilDeviceToManyDialog();
    void openFindSameCameraDialog();
    void sigDeviceZoomChanged(int max, int min, int val);
    void sigShowFirewallWarningDlg();

public slots:
    void on_dragReleaseGeometry(QPointF p, QString msg);
    void on_controlledDeviceChanged(std::pair<QString, quint32> device, std::pair<QString, quint32> oldDevice);
    void on_DeviceIsUsedChanged(QString deviceKey, bool isUsed);
    void on_DeviceConnectedTypeChanged(QString deviceKey, ConnectedType type, ConnectedSta connectedSta,
                                       uint deviceIndex);
    void on_DeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                      uint deviceIndex);
    void onUvcParamChanged(QString deviceKey, FilterParamKey filterParamKey, FilterParam filterParam);
    void onAvDeviceInfoChanged();

private slots:
    void on_startMediaCapturerDone(bool success, uint index);
    void cameraOpenRetryTimeout();
    void cameraUsedRetryTimeout();

private:
    PreviewVM();

    // Asks the media side to move capture; 0 is none on either side.
    static void selectCamera(uint newCamIndex, uint oldCamIndex);
    // Whether the firewall keeps the network camera's stream out.
    bool isFirewallBlocking(uint deviceIndex) const;
    // Gives a camera without stored settings its default capture format.
    void applyDefaultResolution(PreviewItem *item, AvDeviceInfo &live);

    QList<PreviewItem *> previewItemList;
    ComboxList *layerList = nullptr;
    bool singleViewModel = true;
    bool landscapeMode = true;
    uint currentCameraIndex_ = uint(-1);
    bool checkObsFPSCheck = false;
    QMap<uint, int> cameraOpenRetryCount_;
    QTimer cameraOpenRetryTimer_;
    QList<uint> cameraOpenRetryQueue_;
    QMap<uint, int> cameraUsedRetryCount_;
    QTimer cameraUsedRetryTimer_;
    QStringList cameraUsedRetryQueue_;
    // Shared and never copied: a record's copy takes only its value
    // properties, so the tile placement would be lost on the way.
    QList<std::shared_ptr<AvDeviceInfo>> jsonAvDeviceInfoList_;
    Debouncer *saveDebouncer_ = nullptr;
    QString jsonFilePath_;

    FirewallPlatform *firewall_ = nullptr;
    int retryIntervalMs_ = kRetryIntervalMs;
};
