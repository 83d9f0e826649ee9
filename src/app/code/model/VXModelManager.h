#pragma once

#include "app/code/DeviceType.h"
#include "app/code/controller/device/VXDeviceViewSceneConfig.h"
#include "app/code/model/VXDeviceScene.h"
#include "app/code/model/VXDeviceSetting.h"
#include "app/code/model/VXItemListModel.h"
#include "frameworks/upgrade/base/VXDeviceUpgradeTypes.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstddef>
#include <cstdint>
#include <functional>

class HotkeyManager;
struct VXRemoteDevice;
struct VXUsbDevice;

// The application's device model as the device view controller, the remote
// control and the output pages consume it: the USB cameras found at start
// with their four setting slots, the remote-control receivers, the scenes
// with their files, the per-device view settings and the output settings
// kept in "settingViewConfig.json", and the firmware version of every
// listed device.
//
// Lives on the GUI thread and is used there only, with one exception: the
// UI-to-AV converter reads the output settings from any thread, so those
// sit under a mutex of their own.
class VXModelManager : public QObject
{
    Q_OBJECT
public:
    // What the model manager needs of the firmware-upgrade manager. Installed
    // at start-up by the upgrade manager, before the model manager is first
    // made; until then no device is reported as having newer firmware on the
    // server (the placeholder and "isUpdateRoot" rules still apply).
    struct FirmwareUpgradeLink
    {
        // Whether the servers offer newer firmware to a device of this type
        // with this combined version and device key; the installer describes
        // the device with makeLocalInfo.
        std::function<bool(DeviceType type, const QString &version, const QString &deviceKey)> isNeedUpgrade;
        // Every firmware query from now on goes to the test servers.
        std::function<void()> useTestServer;
        // Runs `onUpdated` in `context`'s thread each time fresh server
        // information was stored, for as long as `context` lives.
        std::function<void(QObject *context, std::function<void()> onUpdated)> subscribeJsonInfoUpdated;
    };

    static VXModelManager *getInstance();
    // The instance when it was made and still lives, else null; makes none.
    static VXModelManager *existingInstance();
    // Drops the instance; the next getInstance() makes a new one, which
    // reads its files and the USB device list as at start-up.
    static void resetForTests();
    ~VXModelManager() override;

    static void setFirmwareUpgradeLink(FirmwareUpgradeLink link);
    // How a listed device is described to the firmware servers: both
    // version texts are the combined version, the serial-number text is the
    // device key.
    static VXDeviceLocalInfo makeLocalInfo(const QString &version, const QString &deviceKey);

    // Installed by the device view controller: whether a scene other than
    // the normal one is active. Until then no scene is.
    void setSceneActiveQuery(std::function<bool()> query);

    // The application is about to quit; nothing needs doing.
    void onApplicationQuit();
    // The hotkey manager, made on first use.
    HotkeyManager *getHotkeyManager();

    // --- device keys, types and names

    // Decimal product id, "_", decimal vendor id, "_", serial number (a
    // receiver's HID path in its place).
    static QString makeDeviceKey(ushort vid, ushort pid, const QString &sn);
    // The number before the first "_"; 0 when it is none.
    static quint16 productIdFromKey(const QString &key);
    // The known models by their reported product id; 0xFFFF for the rest.
    static DeviceType knownDeviceType(quint16 realProductId);
    static QString getProductName(int type);
    // By the record in the device list, else the current scene's; 0xFFFF
    // for a key found in neither.
    DeviceType getDeviceType(const QString &key) const;
    // A camera of the USB list as the construction lists it; `order` is
    // position + 1.
    static void fillDeviceSetting(const VXUsbDevice &device, int position, VXDeviceSetting &out);
    static void fillRemoteSetting(const VXRemoteDevice &remote, int order, VXDeviceSetting &out);

    // --- devices

    QMap<int, VXDeviceSetting> getDeviceSettingMap() const { return deviceSettingMap_; }
    const QList<VXDeviceSetting> &getDeviceList() const { return deviceList_; }
    const QMap<int, VXDeviceScene> &getScenesMap() const { return scenesMap_; }
    // In the device list, else in the remote list; null when in neither.
    // Valid until the next change of the model.
    VXDeviceSetting *findDeviceSetting(const QString &key);
    // Whether the USB device manager lists a camera with this key now.
    bool isDeviceConnected(const QString &key) const;
    // Refills the setting slots in the order given: an empty key takes no
    // slot, a key without a listed device leaves its slot empty.
    void updateDeviceSettingOrder(const QList<QString> &keys);
    // Brings the scene devices up to date with the USB device manager's list.
    void updateDeviceStatus();
    VXItemListModel *getItemListModel() const { return itemListModel_; }

    // --- remote-control receivers

    void removeAllRemoteDevices();
    int getRemoteDeviceCount() const { return remoteList_.size(); }

    // --- output settings; each change is saved unless said otherwise

    // Announces the index at once; stores it only while no scene is active.
    void setOutputCapabilIndex(int index);
    // Announces the index; stores nothing.
    void updateCapabilToSetting(int index);
    // Non-zero is vertical output.
    void updateMode(int mode);
    void setOutputChannelIndex(int index);
    void setOutputRateIndex(int index);
    void setOutputFormIndex(int index);
    void setOutputPath(const QString &path);
    // Kept in memory only.
    void setRecordTime(int index, int minute);
    int getOutputCapabilIndex() const;
    int getOutputModeIndex() const;
    int getOutputChannelIndex() const;
    int getOutputRateIndex() const;
    int getOutputFormIndex() const;
    QString getOutputPath() const;
    // The segment length of recordings, in minutes.
    int getRecordTime() const;
    QString getAgreeText() const { return agreeText_; }

    // Reads "settingViewConfig.json" and announces the loaded output
    // settings; run by the construction.
    void loadSettingData();
    // Sets one key of the file, keeping the others, and writes the devices
    // map under "devicesMap".
    void saveOutputSettingToFile(const QString &key, const QVariant &value);

    // --- per-device view settings, by device key; unchanged while a scene
    // is active

    void updateHorizontalFlip(const QString &key, bool flag);
    void updateVerticalFlip(const QString &key, bool flag);
    void updateRotationType(const QString &key, int value);
    void updateScalingFactor(const QString &key, double factor);
    bool getHorizontalFlip(const QString &key) const;
    bool getVerticalFlip(const QString &key) const;
    int getRotationType(const QString &key) const;
    double getScalingFactor(const QString &key) const;

    // --- the application configuration's switches

    bool isReleaseMode() const;
    bool isUpdateRoot() const;
    bool isObsFpsCheck() const;
    int getFfmpegLogLevel() const;
    int getLanguageType() const;
    bool getGuideFlag() const;
    void setGuideFlag(bool flag);
    void setLanguageType(int type);
    // Outside release mode, firmware queries go to the test servers.
    void checkAlphaUpgrade();

    // --- scenes, stored in "scene_1.json" to "scene_4.json"

    void loadScene(int n);
    void reloadScenes();
    // Writes the files of scenes 1 to 4; a scene missing from the map is
    // written as an empty object.
    void saveScenes();
    QJsonObject sceneToJson(int n) const;
    void addScene(int order, const QString &name);
    void removeScene(const int &order);
    void renameScene(const int &order, const QString &name);
    // Only a lock the scene already has.
    void setSceneLock(int order, int lockIndex, bool locked);
    void setCurrentScene(int order);
    int getCurrentScene() const { return currentScene_; }
    // Only a device that holds one of the setting slots joins the scene.
    void addDeviceToScene(const int &btnIndex, const QString &key);
    // The device whose key the item list model holds under `itemKey`.
    void addItemToScene(int itemKey, int btnIndex);
    void removeSceneDevice(const int &order, const QString &key);
    // Gives the scene's devices the buttons of their keys' positions (from
    // 1, empty keys counted).
    void updateSceneDeviceOrder(const int &order, const QList<QString> &keys);
    bool isDeviceInCurrentScene(const QString &key) const;
    // Whether another scene (by its stored number) already has this name.
    bool isSceneNameUsed(int order, const QString &name) const;
    // Whether every device key of the item list model is in the current
    // scene; true without scenes or without a current scene.
    bool areItemsInCurrentScene() const;

    // --- firmware versions

    // One HID reply as raw bytes; at most `length` of them are read.
    void parseHidVersionReply(const char *data, std::uint8_t length, const QString &sn, ushort pid, ushort vid);
    void updateShowSn(ushort pid, ushort vid, const QString &sn, const QString &showSn);
    // A protocol-version-1 device's whole version.
    void updateVersionV1(const QString &version, const QString &sn, ushort pid, ushort vid);
    void updateVersionPart(int part, std::uint16_t rawVersion, const QString &sn, ushort pid, ushort vid);
    // Marks part 1 or 2 absent.
    void zeroVersionPart(ushort pid, ushort vid, const QString &sn, int part);
    // Compares every listed device with the servers again.
    void refreshVersions();
    static QString composeVersion(const VXDeviceSetting &setting, ushort productId);
    static QString getDefaultVersion(int type);
    // False while a listed device has a version part not read yet.
    bool areAllVersionsRead() const;

public slots:
    void onWhiteBoardScanComplete(int devIndex, bool isSucceed);
    void onRemoteAdded(ushort vid, ushort pid, QString sn, uint index);
    void onRemoteRemoved(ushort vid, ushort pid, QString sn, uint index);

signals:
    void sigWhiteBoardScanComplete(uint deviceIndex, bool isSucceed);
    void sigManualWhiteBoardChecked(QVariant pointData);
    void sigDeviceSettingMapChanged(QMap<int, VXDeviceSetting> deviceSettingMap);
    void sigDeviceSettingListChanged(QString sn, bool isAppend, ushort pid, qint64 vid, QString showSN,
                                     QString product, ushort realPid);
    void sigDeviceOffline(QString sn);
    void sigWidgetSceneRemove(int order);
    void sigInsertSceneMap(int order, VXDeviceScene scene);
    void sigUpdateSceneName(int order, QString sceneName);
    void sigUpdateVersion(QString sn, QString version, bool needUpgrade);
    void sigSceneDeviceAddedForUpdateView(int sceneIndex, int btnIndex, QString sn, QString product, bool isOnline,
                                          QString showSn);
    void sigSceneDeviceListChanged(int sceneOrder, QList<VXDeviceSetting> deviceList);
    void sigSaveDataToFile();
    void sigUpdateStatus(QString sn, bool isOnline);
    void sigUpdateCapabilToView(int index);
    void sigUpdateCapabilToSetting(int index);
    void sigOutputModeChange(bool isVertical);
    void sigUpdateShowSn(QString sn, QString showSn);
    void sigUpdateSceneButton(int size);
    void sigRefreshItemView();
    void sigUpdateRecordPath(QString path);
    void sigRecordTimeChanged(int minute);
    void sigAgreeFlag();
    void sigAlphaUpgrade();
    void sigUpdateHorizontalFlip(bool flag);
    void sigUpdateVerticalFlip(bool flag);
    void sigUpdateRotateValue(int value);
    void sigUpdateScaleValue(double value);
    void sigRemoteDeviceAdded(QString uniqueID, QString version, QString showSn, QString product, DeviceType type);
    void sigRemoteDeviceRemoved(QString uniqueID, DeviceType type);
    void sigRemoteDevicesChanged(int remoteDeviceListsize);

private slots:
    void checkDevicesConnect();
    void getVersionByHid(ushort vid, ushort pid, QString sn, QByteArray data, size_t length);

private:
    VXModelManager();

    static FirmwareUpgradeLink &firmwareUpgradeLink();
    void initDeviceList();
    bool isSceneActive() const;
    QString sceneFilePath(int n) const;
    // Changes one view setting of a device, creating its entry, and saves.
    void updateViewConfig(const QString &key, const std::function<void(VXDeviceViewConfig &)> &change);
    // A copy of one output field, taken under the output mutex.
    template <typename T>
    T lockedOutput(const T &field) const
    {
        QMutexLocker locker(&outputMutex_);
        return field;
    }
    // Sets one output field under the output mutex, then saves it.
    void setOutputField(int &field, int value, const QString &key);
    // Calls `change` on every scene device and settings-map record with
    // this key.
    void forEachSceneAndSlotRecord(const QString &key, const std::function<void(VXDeviceSetting &)> &change);
    // needUpgrade of a record with combined version `version` as device
    // type `type`; `pid225Rule` keeps the server's answer for a type-225
    // device whose second part is not read.
    bool checkNeedUpgrade(const VXDeviceSetting &record, const QString &version, int type, bool pid225Rule) const;

    QMap<int, VXDeviceSetting> deviceSettingMap_;
    QList<VXDeviceSetting> deviceList_;
    QMap<int, VXDeviceScene> scenesMap_;
    QPointer<VXItemListModel> itemListModel_;
    int currentScene_ = 1;

    // Read by the UI-to-AV converter from other threads.
    mutable QMutex outputMutex_;
    int outputCapabilIndex_ = 3;
    int outputModeIndex_ = 0;
    int outputChannelIndex_ = 0;
    int outputRateIndex_ = 0;
    int outputFormIndex_ = 0;
    int recordTimeIndex_ = 3;
    int recordTimeMinutes_ = 120;
    QString outputPath_;

    QString settingFilePath_;
    QString agreeText_ = QStringLiteral("notAgree");
    const QStringList placeholderVersions_{QStringLiteral("0.0.0"), QStringLiteral("255.255.255")};
    double defaultScalingFactor_ = 1.0;
    QList<QPair<int, VXDeviceSetting>> remoteList_;
    QMap<QString, VXDeviceViewConfig> devicesMap_;
    std::function<bool()> sceneActiveQuery_;
};
