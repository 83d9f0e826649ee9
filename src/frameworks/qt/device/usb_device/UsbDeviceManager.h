#pragma once

// The one object of the process that knows which supported USB devices are
// attached: cameras and other devices of the supported-device table, the
// excluded products, microphones and remote-control receivers. Hot-plug
// events and changes of the system's camera and microphone lists request
// refresh passes; a thread of the manager's own folds the requests into
// passes that enumerate the devices and compare them with the lists. Every
// change and every device event is announced by a signal emitted from a task
// of the manager's queue, on the thread the manager lives in, in the order
// the tasks were queued.

#include "app/code/SupportDeviceConfig.h"
#include "frameworks/qt/device/LineTaskObjet.h"
#include "frameworks/qt/device/usb_device/UsbCallbackGate.h"
#include "frameworks/qt/device/usb_device/UsbSupportLookup.h"
#include "frameworks/qt/device/usb_device/UsbUvcMsgHandler.h"
#include "frameworks/qt/device/usb_device/UvcKind.h"
#include "frameworks/qt/device/usb_device/VXUsbDevice.h"
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrl.h"
#include "frameworks/qt/device/usb_device/platform/UsbPrint.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCameraFormat>
#include <QList>
#include <QMap>
#include <QMediaDevices>
#include <QPair>
#include <QRecursiveMutex>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>

class QSocketNotifier;
class UsbDeviceEventSource;
class UsbUvcAsyncCtrl;
class UsbUvcCtrl;
class VXHidCmdRecvFsm;

// The USB access layer's log hook: its lines at debug (0), info (1),
// warning (2) or critical (3) level, anything else at debug level.
void usbPrintFunc(LogLevel level, const std::string &text);

class UsbDeviceManager : public LineTaskObjet, public QAbstractNativeEventFilter, public UsbUvcDeviceLookup
{
    Q_OBJECT
public:
    static constexpr std::size_t kMaxPendingRefreshRequests = 100;
    // A Sonix camera missing from the table lists the cameras again at most
    // this often.
    static constexpr qint64 kSonixRefreshIntervalMs = 500;
    // Immediate attempts of getUsbHidCtrl to open a camera's HID interface.
    static constexpr int kHidOpenAttempts = 5;

    // The system's cameras as (device id, offered formats); the id of a V4L2
    // camera is its node path, which is a listed camera's uvcPath.
    using VideoInputList = QList<QPair<QString, QList<QCameraFormat>>>;
    using VideoInputSource = std::function<VideoInputList()>;

    // The program's manager, built on the first call (from the main thread
    // at start-up) and torn down at exit.
    static UsbDeviceManager *getInstance();

    // The program uses getInstance; tests build their own. Lives on, and must
    // be destroyed on, the constructing thread.
    UsbDeviceManager();
    ~UsbDeviceManager() override;

    // Takes the supported-device table (the first of two rows with the same
    // ids counts), starts the USB environment and requests the first pass.
    bool initialize(const QList<UsbSupportDevice> &devices);
    // Tests: forgets the rows earlier initialize() calls gave, so that the
    // next one's table decides as a first start's does (a row once given
    // is never replaced).
    void forgetSupportDevicesForTests();
    // Whether a firmware upgrade runs, and whether an upgraded device waits
    // for its restart; an empty query counts as false.
    void setUpgradeStateQueries(std::function<bool()> upgradeMode, std::function<bool()> waitingRestart);
    // Starts watching device events (the window handle is not needed here);
    // a second call keeps the one watch.
    void registerUsbDeviceNotification(quint64 hwnd);
    // No native event carries USB changes on this platform: lets every event
    // through untouched.
    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

    // Handlers of the system's camera and microphone list changes.
    void onVideoInputsChanged();
    void onAudioInputsChanged();

    // Queues a refresh request, from any thread; false when 100 wait already.
    bool reqRefreshDevices();

    // Manual marks: a device or receiver taken out of use, or back into use,
    // while it stays attached. An index nobody has changes nothing.
    void addDeviceByIndex(std::uint32_t index);
    void removeDeviceByIndex(std::uint32_t index);
    void addRemoteByIndex(std::uint32_t index);
    void removeRemoteByIndex(std::uint32_t index);

    // Lookups, from any thread. The lists are copies, sorted by index where
    // the manager keeps them so; a lookup fills `out` and returns 0, or
    // returns -1 and leaves `out` alone.
    QList<VXUsbDevice> getVxUsbDevices();
    QList<VXMicDevice> getVxMicDevices();
    QList<VXRemoteDevice> getVxRemoteDevices();
    // The microphones of products outside the supported-device table.
    QList<VXMicDevice> getCommonMicDevices();
    int getDeviceByIndex(std::uint32_t index, VXUsbDevice &out) override;
    int getMicDeviceByIndex(std::uint32_t index, VXMicDevice &out);
    int getRemoteDeviceByIndex(std::uint32_t index, VXRemoteDevice &out);
    // By vendor id, product id and serial number.
    int getMicDeviceByUsb(const VXUsbDevice &device, VXMicDevice &out);
    int getUsbDeviceByMic(const VXMicDevice &mic, VXUsbDevice &out);
    // 1 or 2; 0 for a product without HID control or not in the table.
    ushort getHidProtocolVer(ushort vid, ushort pid);

    // Per-device controls, from any thread; empty when none can be had. A
    // control is made outside the lock and cached while its device stays
    // listed; a caller's pointer keeps it alive after the device left.
    std::shared_ptr<UsbHidCtrl> getRemoteHidCtrl(const VXRemoteDevice &remote);
    std::shared_ptr<UsbHidCtrl> getUsbHidCtrl(const VXUsbDevice &device);
    // `hr`, when given, receives 0 or the failure code of the creation.
    std::shared_ptr<UsbUvcCtrl> getUsbUvcCtrl(const VXUsbDevice &device, long *hr = nullptr) override;
    std::shared_ptr<UsbMicCtrl> getUsbMicCtrl(const VXMicDevice &mic);
    // A new control on every call, never cached.
    std::shared_ptr<SonixCameraCtrl> getSonixCameraCtrl(const VXUsbDevice &device);
    // Tests: forgets the Sonix listing, so the next control asked for lists
    // the cameras again at once.
    void resetSonixListingForTests();
    // The formats the listed camera with this index offers; cached per index
    // once found.
    QList<QCameraFormat> getSupportVideoParam(uint index);
    // The part of the camera control's link between its first and last '#'.
    QString getCorePath(const VXUsbDevice &device);
    // A new asynchronous control on every call; its values arrive as
    // uvcParamRecvSig.
    std::shared_ptr<UsbUvcAsyncCtrl> getUvcAsyncCtrl(const VXUsbDevice &device);

    // Whether a listed receiver has these ids and this HID path and is not
    // taken out of use.
    bool isRemoteOnline(ushort vid, ushort pid, QString sn);
    // The reassembly machine of a HID protocol version; empty for a version
    // other than 1 or 2.
    static std::shared_ptr<VXHidCmdRecvFsm> createRecvFsm(ushort hidProtocolVersion);

signals:
    void deviceListChanged();
    void deviceAddedSig(ushort vid, ushort pid, QString sn, uint index, QString product, ushort realProductId);
    void deviceRemovedSig(ushort vid, ushort pid, QString sn, uint index, ushort realProductId);
    void excludedDeviceAddedSig(ushort vid, ushort pid, QString sn);
    void excludedDeviceRemovedSig(ushort vid, ushort pid, QString sn);
    void micDeviceListChanged();
    void firstMicEnumDone();
    void micAddedSig(ushort vid, ushort pid, QString sn, uint index, uint flag);
    void micRemovedSig(ushort vid, ushort pid, QString sn, uint index, uint flag);
    void remoteAddedSig(ushort vid, ushort pid, QString sn, uint index);
    void remoteRemovedSig(ushort vid, ushort pid, QString sn, uint index);
    void remoteAddedManuallySig(ushort vid, ushort pid, QString sn, uint index);
    void remoteRemovedManuallySig(ushort vid, ushort pid, QString sn, uint index);
    void deviceAddedManuallySig(ushort vid, ushort pid, QString sn, uint index);
    void deviceRemovedManuallySig(ushort vid, ushort pid, QString sn, uint index, ushort realProductId);
    void remoteEventSig(ushort vid, ushort pid, QString sn, int key, int val);
    void remoteLongSig(ushort vid, ushort pid, QString sn, int key);
    void remoteRepeatSig(ushort vid, ushort pid, QString sn, int key);
    void micStaChanged(uint index, bool muted, float volScalar, float volDb);
    void uvcParamRecvSig(uint index, UvcKind kind, UVCParameter param, UvcParamSource source);
    void hidDataRecvSig(ushort vid, ushort pid, QString sn, QByteArray data, size_t length);
    void videoInputsRefreshed();
    void sigCameraAccessDisabled();

public slots:
    // One refresh pass; the refresh thread calls it.
    void onRefreshDevices();
    void onRemoteLong(ushort vid, ushort pid, QString sn, int key);
    void onRemoteRepeat(ushort vid, ushort pid, QString sn, int key);

private:
    // Tests reach the callbacks the manager hands out and the steps of a pass.
    friend struct UsbDeviceManagerProbe;

    void refreshThreadFunc();
    void refreshUsbDevices();
    void enumerateUsbDevices(QList<VXUsbDevice> &normal, QList<VXUsbDevice> &excluded);
    // The per-device steps of the enumeration, over the devices it found.
    void sortEnumeratedDevices(const std::unordered_set<VXUsbDevice> &found, const UsbSupportSet &support,
                               QList<VXUsbDevice> &normal, QList<VXUsbDevice> &excluded);
    void maintainExcludedUsbDevices(QList<VXUsbDevice> &excluded);
    void maintainNormalUsbDevices(QList<VXUsbDevice> &normal);
    void refreshMicDevices();
    void refreshRemoteDevices();
    void refreshSonixDevices();

    void onHidDataRecv(std::uint16_t vid, std::uint16_t pid, std::string sn, const std::uint8_t *data,
                       std::uint64_t length);
    void onUvcParamRecv(const VXUsbDevice &device, UvcKind kind, UVCParameter param, UvcParamSource source);
    void onMicStaChanged(uint index, bool muted, float volScalar, float volDb);
    // The volume callback of a microphone control.
    MicStateCallback micStateCallback();
    // The platform's control of a microphone's volume, reporting through
    // micStateCallback; the caller checks isReady.
    std::unique_ptr<UsbMicCtrl> createMicCtrl(const VXMicDevice &mic);

    // The cached control of a key, or empty.
    template <typename Key, typename Ctrl>
    std::shared_ptr<Ctrl> cachedCtrl(const QMap<Key, std::shared_ptr<Ctrl>> &cache, const Key &key,
                                     const char *site);
    // Publishes a control made outside the lock: the one another caller
    // cached meanwhile wins; a key no longer listed gets its control uncached
    // after `warnUncached`. A control not kept is released after the lock.
    template <typename Key, typename Ctrl, typename Warn>
    std::shared_ptr<Ctrl> publishCtrl(QMap<Key, std::shared_ptr<Ctrl>> &cache, const QList<Key> &listed,
                                      const Key &key, std::shared_ptr<Ctrl> made, const char *site,
                                      Warn warnUncached);

    // Sets or clears the manual mark of the listed record with this index
    // and queues its announcement; nothing when no record has the index.
    template <typename Record, typename Announce>
    void setManualMark(QList<Record> &list, std::uint32_t index, bool removed, const char *what,
                       Announce announce);

    void onDeviceEvents();
    // Drops the task once teardown has begun.
    void queueTask(std::function<void()> task);
    UsbSupportSet supportSnapshot();
    bool isUpgradeMode();
    bool isWaitingRestart();

    QRecursiveMutex mutex_;
    std::uint32_t nextIndex_ = 1;
    std::atomic<bool> firstMicEnumDone_{false};
    QList<VXUsbDevice> usbDevices_;
    QList<VXUsbDevice> excludedUsbDevices_;
    QMap<uint, QList<QCameraFormat>> videoParamCache_;
    QMediaDevices videoDevices_;
    QMediaDevices audioDevices_;
    QList<VXMicDevice> micDevices_;
    QList<VXRemoteDevice> remoteDevices_;
    UsbSupportSet supportDevices_;
    HidDataCallback hidDataCallback_;
    std::function<bool()> upgradeModeQuery_;
    std::function<bool()> waitingRestartQuery_;
    QMap<VXUsbDevice, std::shared_ptr<UsbHidCtrl>> hidCtrls_;
    QMap<VXUsbDevice, std::shared_ptr<UsbUvcCtrl>> uvcCtrls_;
    QMap<VXMicDevice, std::shared_ptr<UsbMicCtrl>> micCtrls_;
    QMap<VXRemoteDevice, std::shared_ptr<UsbHidCtrl>> remoteHidCtrls_;
    // The device-event watch, read on this object's thread.
    std::unique_ptr<UsbDeviceEventSource> deviceEvents_;
    std::unique_ptr<QSocketNotifier> deviceEventNotifier_;
    std::deque<qint64> refreshRequests_;
    std::thread refreshThread_;
    bool refreshRunning_ = true;
    std::mutex refreshMutex_;
    std::condition_variable refreshCond_;
    QMap<std::string, SonixCamInfo> sonixItems_;
    // On the program's monotonic clock; empty until the first on-demand
    // listing.
    std::optional<qint64> lastSonixEnumMs_;
    VideoInputSource videoInputSource_;

    // Set first thing in teardown: nothing is queued from then on.
    std::atomic<bool> tearingDown_{false};
    // Every callback handed out passes here.
    std::shared_ptr<UsbCallbackGate> callbackGate_ = std::make_shared<UsbCallbackGate>();
};
