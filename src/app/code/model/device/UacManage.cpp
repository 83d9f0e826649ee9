/*
 * Reads and writes a USB camera's microphone mute and level through the UsbMicCtrl that the USB
 * device manager hands out, and copies each result into DeviceControlManage under the camera's
 * device key. Each operation first maps the capture index to a microphone through findMicCtrl and
 * does nothing if no control comes back. initUac reads the full state or parks the camera in
 * pendingDevices_, which onMicAdded retries whenever a microphone appears. onMicStaChanged goes
 * the other way, turning an endpoint report into a device key and storing it.
 */
#include "app/code/model/device/UacManage.h"

#include "app/code/model/device/DeviceControlHooks.h"
#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/platform/UsbMicCtrl.h"
#include "frameworks/qt/tool/TwoPhaseInit.h"

#include <QDebug>

#include <cmath>
#include <cstdint>

namespace {

DeviceControlManage *store()
{
    return DeviceControlManage::getInstance();
}

} // namespace

UacManage *UacManage::getInstance()
{
    static UacManage instance;
    // The slot connections are made in initialize, which is handed to twoPhaseInit, rather than in
    // the constructor.
    return twoPhaseInit(instance, [] { instance.initialize(); });
}

void UacManage::initialize()
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    connect(usb, &UsbDeviceManager::micStaChanged, this, &UacManage::onMicStaChanged);
    connect(usb, &UsbDeviceManager::micAddedSig, this, &UacManage::onMicAdded);
}

std::shared_ptr<UsbMicCtrl> UacManage::findMicCtrl(uint deviceIndex)
{
    const auto &micIndexOf = deviceControlHooks().micIndexByDeviceIndex;
    // Without the hook, every capture index maps to microphone 0.
    const quint32 micIndex = micIndexOf ? micIndexOf(deviceIndex) : 0;
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    // An unknown index leaves the record empty, and an empty record has no
    // control.
    VXMicDevice mic;
    usb->getMicDeviceByIndex(micIndex, mic);
    // Nothing is cached, so each operation repeats the lookup from index to microphone.
    return usb->getUsbMicCtrl(mic);
}

void UacManage::readMicState(const char *site, const QString &deviceKey, uint deviceIndex, UsbMicCtrl &ctrl)
{
    // Each of these two does its own findMicCtrl lookup, apart from the control passed in, and
    // stores its value independently of the other.
    sendGetMicIsMute(deviceKey, deviceIndex);
    sendGetMicDecibelsLevel(deviceKey, deviceIndex);
    float minDb = 0;
    float maxDb = 0;
    float stepDb = 0;
    // A failed range read ends here with no log line and leaves the stored range as it was; mute
    // and level have already been stored by then.
    if (ctrl.getVolumeRange(minDb, maxDb, stepDb) != 0)
        return;
    qInfo().noquote() << QStringLiteral("UacManage::%1, gainRange: minDb:").arg(QLatin1String(site)) << minDb
                      << "| maxDb:" << maxDb << "| stepDb:" << stepDb;
    store()->setDeviceMicGainRangeConfig(deviceKey, minDb, maxDb);
}

void UacManage::initUac(const QString &deviceKey, uint deviceIndex)
{
    const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(deviceIndex);
    if (!ctrl) {
        qInfo().noquote() << "UacManage::initUac - micCtrl not ready, add to pending list:" << deviceKey
                          << "deviceIndex:" << deviceIndex;
        // Nothing is read now; the camera is only retried from tryInitPendingDevices, which
        // onMicAdded calls.
        pendingDevices_.append({deviceKey, deviceIndex});
        return;
    }
    readMicState("initUac", deviceKey, deviceIndex, *ctrl);
}

void UacManage::tryInitPendingDevices()
{
    // Ready entries are dropped and the rest are copied, in their original order, into a new list
    // that replaces pendingDevices_ only after the loop, so the loop never walks a list it is
    // changing.
    QList<PendingUacDevice> kept;
    for (const PendingUacDevice &device : std::as_const(pendingDevices_)) {
        const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(device.deviceIndex);
        if (!ctrl) {
            kept.append(device);
            continue;
        }
        qInfo().noquote() << "UacManage::tryInitPendingDevices - init device:" << device.deviceKey
                          << "deviceIndex:" << device.deviceIndex;
        readMicState("tryInitPendingDevices", device.deviceKey, device.deviceIndex, *ctrl);
    }
    pendingDevices_ = kept;
    if (!pendingDevices_.isEmpty())
        qInfo().noquote() << "UacManage::tryInitPendingDevices - still pending:" << pendingDevices_.size()
                          << "devices";
}

void UacManage::onMicAdded(ushort vid, ushort pid, QString sn, uint index, uint flag)
{
    Q_UNUSED(vid);
    Q_UNUSED(pid);
    Q_UNUSED(sn);
    Q_UNUSED(index);
    Q_UNUSED(flag);
    // Any new microphone triggers a retry of the whole list, because the arguments are not matched
    // against the pending cameras.
    if (pendingDevices_.isEmpty())
        return;
    qInfo().noquote() << "UacManage::onMicAdded - mic device ready, try init pending devices";
    tryInitPendingDevices();
}

void UacManage::sendGetMicIsMute(const QString &deviceKey, uint deviceIndex)
{
    const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(deviceIndex);
    if (!ctrl)
        return;
    std::int32_t muted = 0;
    // A failed read says nothing about the microphone: storing "not muted"
    // would show a muted microphone as live.
    if (ctrl->getMute(muted) != 0) {
        qWarning().noquote() << "UacManage::sendGetMicIsMute, read failed:" << deviceKey;
        return;
    }
    qInfo().noquote() << "UacManage::sendGetMicIsMute,isMute:" << muted;
    // Any nonzero reading counts as muted.
    store()->setDeviceMicIsMuteConfig(deviceKey, muted != 0);
}

void UacManage::sendGetMicDecibelsLevel(const QString &deviceKey, uint deviceIndex)
{
    const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(deviceIndex);
    if (!ctrl)
        return;
    float levelDb = 0;
    if (ctrl->getVolumeDb(levelDb) != 0) {
        qWarning().noquote() << "UacManage::getAudioDeviceVolumeDb, read failed:" << deviceKey;
        return;
    }
    qInfo().noquote() << "UacManage::getAudioDeviceVolumeDb, levelDb:" << levelDb;
    // Only the dB level is read here, so the scalar half of the gain is stored as 0.
    store()->setDeviceMicGainConfig(deviceKey, levelDb, 0);
}

void UacManage::sendSetMicIsMute(const QString &deviceKey, uint deviceIndex, bool isMute)
{
    const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(deviceIndex);
    if (!ctrl)
        return;
    qInfo().noquote() << "to UacManage::sendSetMicIsMute,isMute:" << isMute;
    // On success the requested value is stored without being read back.
    if (ctrl->setMute(isMute) == 0) {
        store()->setDeviceMicIsMuteConfig(deviceKey, isMute);
        return;
    }
    // The write did not take: store what the endpoint holds instead.
    qWarning().noquote() << "UacManage::sendSetMicIsMute, write failed:" << deviceKey;
    sendGetMicIsMute(deviceKey, deviceIndex);
}

void UacManage::sendSetMicDecibelsLevel(const QString &deviceKey, uint deviceIndex, float dB)
{
    const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(deviceIndex);
    if (!ctrl)
        return;
    qInfo().noquote() << "to UacManage::setAudioDeviceVolumeDb, dbVal:" << dB;
    // The write's result is not checked; reading the level back stores whatever the endpoint now
    // holds.
    ctrl->setVolumeDb(dB);
    sendGetMicDecibelsLevel(deviceKey, deviceIndex);
}

void UacManage::sendSetMicVolume(const QString &deviceKey, uint deviceIndex, float volume)
{
    const std::shared_ptr<UsbMicCtrl> ctrl = findMicCtrl(deviceIndex);
    if (!ctrl)
        return;
    // normalizeMicVolume turns the caller's value into the scalar that setVolumeScalar takes, and
    // the stored level is then read back in dB.
    volume = DeviceControlManage::normalizeMicVolume(volume);
    qInfo().noquote() << "to UacManage::sendSetMicVolume,volumeLevel:" << volume;
    ctrl->setVolumeScalar(volume);
    sendGetMicDecibelsLevel(deviceKey, deviceIndex);
}

void UacManage::onMicStaChanged(uint micIndex, bool muted, float volScalar, float volDb)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXMicDevice mic;
    // The report carries only a microphone index, so it is followed to its USB device and from
    // there to the device key the store uses.
    if (usb->getMicDeviceByIndex(micIndex, mic) != 0) {
        qWarning().noquote() << "UacManage::initialize - Failed to get mic device by index:" << micIndex;
        return;
    }
    VXUsbDevice device;
    if (usb->getUsbDeviceByMic(mic, device) != 0) {
        qWarning().noquote() << "UacManage::initialize - Failed to get usb device by mic:"
                             << QString::fromStdString(mic.name);
        return;
    }
    const QString deviceKey = VideoDeviceManage::generateDeviceKey(
        device.vendorId, device.productId, QString::fromStdString(device.serialNumber), device.realProductId);
    // Reports for a microphone whose USB device is not a known video device are dropped.
    if (!VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey)) {
        qWarning().noquote() << "UacManage::initialize - Device not found for key:" << deviceKey;
        return;
    }
    // Rounded to one decimal before storing: -12.34 dB becomes -123.4, rounds to -123 and is
    // stored as -12.3.
    const float roundedDb = std::round(volDb * 10.0f) / 10.0f;
    qInfo().noquote() << "UacManage::micStaChanged - deviceKey:" << deviceKey << "| muted:" << muted
                      << "| vol:" << volScalar << "| db:" << volDb << "| roundedDb:" << roundedDb;
    store()->setDeviceMicIsMuteConfig(deviceKey, muted);
    // Unlike the read in sendGetMicDecibelsLevel, this stores the endpoint's own scalar alongside
    // the dB value.
    store()->setDeviceMicGainConfig(deviceKey, roundedDb, volScalar);
}
