// Factory reset and the Wi-Fi history query of the HID configuration
// manager: both leave the common send path, the reset because its outcome
// must reach the reset dialog even when the device does not answer, the
// history query because the device takes long enough that it runs on a pool
// thread.

#include "HidConfigManage.h"

#include "app/code/model/device/DeviceControlManage.h"
#include "app/code/model/device/VideoDeviceManage.h"
#include "app/code/model/device/WirelessNetworkInfo.h"
#include "app/code/tool/thread/BlockingTaskPool.h"
#include "app/code/tool/thread/ThreadUtils.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdSystem.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdV1System.h"
#include "frameworks/qt/device/usb_device/hid_cmd_class/VXHidCmdWifi.h"
#include "frameworks/qt/device/usb_device/platform/UsbHidCtrl.h"

#include <QDebug>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <array>

namespace {

QDebug info()
{
    return qInfo().noquote();
}

QDebug warning()
{
    return qWarning().noquote();
}

// The wireless cameras restart after a reset.
bool restartsOnReset(const std::optional<VideoDeviceInfo> &device)
{
    return device && VideoDeviceManage::isWirelessDevice(device->getDeviceType());
}

struct SsidPassword
{
    bool valid = false;
    QString psk;
};

// Decides whether the pass phrase of a history reply can be used. `length`
// is what the device reported; `psk` holds that many bytes when `copied`.
SsidPassword validateSsidPassword(bool stored, int length, const std::uint8_t *psk, bool copied)
{
    SsidPassword result{stored, {}};
    const auto reject = [&result] {
        result.valid = false;
        result.psk.clear();
        return result;
    };
    if ((length >= 1 && length <= 7) || length >= 64 || (stored && !copied)) {
        warning() << "VXHidCmdHelper::CMD_GET_SSID_HISTORY, invalid password length:" << length;
        result.valid = false;
    } else if (stored && length > 0) {
        int nullCount = 0;
        int controlCount = 0;
        for (int i = 0; i < length; ++i) {
            const std::uint8_t byte = psk[i];
            if (byte == 0)
                ++nullCount;
            else if (byte < 32 && byte != 9 && byte != 10 && byte != 13)
                ++controlCount;
        }
        if (nullCount > length / 3 || controlCount > length / 3) {
            warning() << "VXHidCmdHelper::CMD_GET_SSID_HISTORY, too many null/control chars, nullCount:"
                      << nullCount << "| controlCharCount:" << controlCount << "| pskLen:" << length;
            result.valid = false;
        } else {
            const QString text = QString::fromUtf8(reinterpret_cast<const char *>(psk), length);
            if (text.contains(QChar::ReplacementCharacter)) {
                warning() << "VXHidCmdHelper::CMD_GET_SSID_HISTORY, detected invalid UTF-8 data (replacement char "
                             "found)";
                result.valid = false;
            } else {
                result.psk = text;
                return result;
            }
        }
    } else if (stored) {
        // An open network: nothing to check.
        return result;
    }
    warning() << "VXHidCmdHelper::CMD_GET_SSID_HISTORY, clearing password due to invalid data";
    return reject();
}

// Records one history reply in the device's Wi-Fi set-up state. Runs on the
// pool thread: it touches the registry only, which has its own lock.
void storeSsidHistoryReply(const QString &deviceKey, const QString &ssid, RetType result, const std::uint8_t *data,
                           std::uint16_t length)
{
    if (result != RetType::Success) {
        warning() << "VXHidCmdHelper::hidCmdSendGetSsidHistory failed, result:" << int(result) << "| ssid:" << ssid;
        return;
    }
    std::uint8_t stored = 0;
    std::uint8_t pskLen = HidConfigManage::kSsidHistoryPskCapacity;
    std::array<std::uint8_t, HidConfigManage::kSsidHistoryPskCapacity> psk{};
    const int ret = VXHidCmdHelper::hidCmdParseGetSsidHistory(data, std::uint8_t(length), stored, pskLen, psk.data());
    // A pass phrase too long for the buffer was not copied; the reply still
    // carries its length, which the parser has checked is there.
    const bool copied = ret == 0;
    const int reportedLen = copied ? pskLen : data[9];
    info() << "VXHidCmdHelper::CMD_GET_SSID_HISTORY (sync callback), ssid:" << ssid << "| isConnected:" << stored
           << "| pskLen:" << reportedLen << "| ret:" << ret;
    if (ret == -1)
        return;

    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    ConfiguringNetInfo netInfo = device->getConfiguringNetInfo();

    const bool isStored = stored != 0;
    const SsidPassword password = validateSsidPassword(isStored, reportedLen, psk.data(), copied);
    const bool isEncrypted = isStored && password.valid ? !password.psk.isEmpty() : true;
    netInfo.setNetInfoConfig(ssid, isStored, isEncrypted, password.psk);
    info() << "setNetInfoConfig, ssid:" << ssid << " | isConfigured:" << isStored << " | isEncrypted:"
           << isEncrypted;
    qDebug().noquote() << "setNetInfoConfig, psk:" << pskForLog(password.psk);
    VideoDeviceManage::getInstance()->updateDeviceConfiguringNetInfo(deviceKey, netInfo);
}

} // namespace

// --- factory reset -------------------------------------------------------------

void HidConfigManage::reportResetFailed(const QString &deviceKey)
{
    DeviceControlManage::getInstance()->onResetFactoryResult(deviceKey, false, false);
}

void HidConfigManage::sendResetFactory(const QString &deviceKey)
{
    info() << "[HidConfigManage] sendResetFactory: deviceKey=" << deviceKey;
    const std::shared_ptr<UsbHidCtrl> hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl) {
        warning() << "[HidConfigManage] sendResetFactory: no hidCtrl, skip. deviceKey=" << deviceKey;
        // The reset dialog waits for an outcome; nothing was sent, so say so.
        reportResetFailed(deviceKey);
        return;
    }
    const std::optional<VideoDeviceInfo> device = VideoDeviceManage::getInstance()->getVideoDeviceByKey(deviceKey);

    if (restartsOnReset(device)) {
        info() << "[HidConfigManage] sendResetFactory: v2 with reboot, deviceKey=" << deviceKey;
        // No answer is not reported: the device may restart before it
        // answers. A write that failed never reached it.
        const HidCmdCallback common = getCallback(deviceKey, {});
        VXHidCmdHelper::hidCmdSendSetFactoryReset(
            hidCtrl.get(), 1, true,
            [this, deviceKey, common](RetType result, const std::uint8_t *data, std::uint8_t length) {
                common(result, data, length);
                if (result == RetType::SendFail)
                    reportResetFailed(deviceKey);
            },
            kPollCount);
        return;
    }

    if (getHidProtocolVersion(deviceKey) == 1) {
        info() << "VXHidCmdV1Helper::hidCmdSendSetFactoryReset:" << deviceKey;
        if (VXHidCmdV1Helper::hidCmdSendSetFactoryReset(hidCtrl.get(), false, getByteCallback(deviceKey, {}),
                                                        kPollCount)
            < 0) {
            warning() << "[HidConfigManage] sendResetFactory: v1 send refused, deviceKey=" << deviceKey;
            reportResetFailed(deviceKey);
        }
        return;
    }

    info() << "[HidConfigManage] sendResetFactory: v2, deviceKey=" << deviceKey;
    resetPendingKeys_.insert(deviceKey);
    VXHidCmdHelper::hidCmdSendSetFactoryReset(
        hidCtrl.get(), 0, true,
        [this, deviceKey](RetType result, const std::uint8_t *data, std::uint8_t length) {
            if (result == RetType::Success) {
                handleHidResponse(deviceKey, {}, result, data, length);
                return;
            }
            // The acknowledgement may still come as unsolicited input; only
            // its absence after the grace window counts as failure. Every
            // failed call starts its own timer and the set lets one report.
            QTimer::singleShot(resetGraceMs_, this, [this, deviceKey] {
                if (!resetPendingKeys_.remove(deviceKey))
                    return;
                warning() << "[HidConfigManage] sendResetFactory: no ack within grace window, report failure."
                          << "deviceKey=" << deviceKey;
                reportResetFailed(deviceKey);
            });
        },
        kPollCount);
}

void HidConfigManage::onResetFactoryResult(const QString &deviceKey, bool isSuccess, bool isRestart)
{
    if (!isSuccess || isRestart || deviceKey.isEmpty())
        return;
    if (VideoDeviceManage::getInstance()->getConnectedType(deviceKey) != ConnectedType::USB_CONNECTED)
        return;
    info() << "[HidConfigManage] onResetFactoryResult: refresh hid config, device:" << deviceKey;
    queryDeviceStatus(deviceKey);
}

// --- Wi-Fi history ---------------------------------------------------------------

void HidConfigManage::sendGetSsidHistory(const QString &deviceKey, QString ssid)
{
    blockingTaskPool().start(
        withThreadSignalStack([this, deviceKey, ssid] { runGetSsidHistory(deviceKey, ssid); }));
}

void HidConfigManage::runGetSsidHistory(const QString &deviceKey, QString ssid)
{
    info() << "Running sendGetSsidHistory in background thread, deviceKey:" << deviceKey << ", ssid:" << ssid;
    if (ssid.isEmpty()) {
        const std::optional<VideoDeviceInfo> controlled = VideoDeviceManage::getInstance()->getVideoDeviceByKey({});
        if (!controlled)
            return;
        const std::optional<WirelessNetworkInfo> wifi = controlled->getConnWifiInfo();
        if (!wifi)
            return;
        ssid = wifi->getSsid();
    }
    const std::shared_ptr<UsbHidCtrl> hidCtrl = getUsbHidCtrlByDeviceKey(deviceKey);
    if (!hidCtrl || ssid.isEmpty())
        return;
    const QByteArray name = ssid.toUtf8();
    info() << "VXHidCmdHelper::hidCmdSendGetSsidHistory.length:" << name.size() << "| ssidName:" << ssid;
    VXHidCmdHelper::hidCmdSendGetSsidHistory(
        hidCtrl.get(), std::uint8_t(name.size()), name.constData(), true,
        [deviceKey, ssid](RetType result, const std::uint8_t *data, std::uint16_t length) {
            storeSsidHistoryReply(deviceKey, ssid, result, data, length);
        },
        kSsidHistoryPollCount);
}
