/*
 * Reads and writes the settings that a Sonix chip in a USB camera keeps: the three lock bits, the
 * power-line frequency, and the serial number, PCBA code and version text. Every public call
 * starts the same way: getSonixCtrl turns the device index into the chip control through
 * UsbDeviceManager, and the call fails if no control comes back. It then makes one chip call and,
 * on success, decodes the result or emits the matching change signal. The lock setters share
 * setLock, and the text reads share readText, so logging and error handling are the same for each.
 * Nothing is kept between calls except the singleton itself.
 */
#include "UvcExtConfigManage.h"

#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "frameworks/qt/device/usb_device/platform/SonixCameraCtrl.h"

#include <QDebug>

#include <string>

namespace {

// Both log helpers switch off quoting and spacing, so QString values print bare and each message
// supplies its own separators.
QDebug info()
{
    return qInfo().noquote().nospace();
}

QDebug warning()
{
    return qWarning().noquote().nospace();
}

// Builds the log name for the shared helpers; for example, "setFocusLock" gives
// "UvcExtConfigManage::setFocusLock".
QString prefixed(const char *operation)
{
    return QStringLiteral("UvcExtConfigManage::") + QLatin1String(operation);
}

} // namespace

UvcExtConfigManage *UvcExtConfigManage::getInstance()
{
    // A function-local static is built on the first call, and its initialisation is thread-safe;
    // the private constructor keeps this the only instance.
    static UvcExtConfigManage instance;
    return &instance;
}

std::shared_ptr<SonixCameraCtrl> UvcExtConfigManage::getSonixCtrl(unsigned int deviceIndex)
{
    UsbDeviceManager *usb = UsbDeviceManager::getInstance();
    VXUsbDevice device;
    // Any nonzero return means the index is not resolved; both failure paths log and return an
    // empty pointer.
    if (usb->getDeviceByIndex(deviceIndex, device) != 0) {
        warning() << "UvcExtConfigManage::getSonixCtrl failed to get device by index:" << deviceIndex;
        return {};
    }
    std::shared_ptr<SonixCameraCtrl> ctrl = usb->getSonixCameraCtrl(device);
    if (!ctrl) {
        warning() << "UvcExtConfigManage::getSonixCtrl failed to get SonixCameraCtrl for device:" << deviceIndex;
        return {};
    }
    return ctrl;
}

bool UvcExtConfigManage::hasSonixCtrl(unsigned int deviceIndex)
{
    // Runs the full lookup, including its warnings on failure, and releases the control at once.
    return getSonixCtrl(deviceIndex) != nullptr;
}

bool UvcExtConfigManage::getAllLockStatus(unsigned int deviceIndex, bool &exposureLock, bool &whiteBalanceLock,
                                          bool &focusLock)
{
    const std::shared_ptr<SonixCameraCtrl> ctrl = getSonixCtrl(deviceIndex);
    if (!ctrl) {
        warning() << "UvcExtConfigManage::getAllLockStatus getSonixCtrl failed for device:" << deviceIndex;
        return false;
    }
    std::uint8_t value = 0;
    if (ctrl->getAllLockStatus(value) != 0) {
        warning() << "UvcExtConfigManage::getAllLockStatus readRegister failed for device:" << deviceIndex;
        return false;
    }
    // All three flags come from one status byte. A byte with only the exposure bit set gives
    // exposureLock true and the other two false.
    exposureLock = (value & vx::sonix::kExposureLockBit) != 0;
    focusLock = (value & vx::sonix::kFocusLockBit) != 0;
    whiteBalanceLock = (value & vx::sonix::kWhiteBalanceLockBit) != 0;
    info() << "UvcExtConfigManage::getAllLockStatus deviceIndex:" << deviceIndex
           << ", wholeLockVal=0x" << QString::number(value, 16) << ", exposureLock:" << exposureLock
           << ", whiteBalanceLock:" << whiteBalanceLock << ", focusLock:" << focusLock;
    return true;
}

// The chip write and the change signal are passed as member pointers. A return of 0 is success; -2
// is logged as a failed verification and any other nonzero value as a write error. The signal is
// emitted only after a successful write.
bool UvcExtConfigManage::setLock(const char *operation, unsigned int deviceIndex, bool locked,
                                 int (SonixCameraCtrl::*write)(bool),
                                 void (UvcExtConfigManage::*changed)(unsigned int, bool))
{
    const QString name = prefixed(operation);
    const std::shared_ptr<SonixCameraCtrl> ctrl = getSonixCtrl(deviceIndex);
    if (!ctrl) {
        warning() << name << " getSonixCtrl failed for device:" << deviceIndex;
        return false;
    }
    const int ret = ((*ctrl).*write)(locked);
    if (ret != 0) {
        warning() << name << " failed for device:" << deviceIndex << ", lock:" << locked << ", ret:" << ret
                  << (ret == -2 ? " (verification failed)" : " (write error)");
        return false;
    }
    info() << name << " SUCCESS deviceIndex:" << deviceIndex << ", lock:" << locked;
    // A signal is an ordinary member function, so calling it through the member pointer emits it
    // as usual.
    emit(this->*changed)(deviceIndex, locked);
    return true;
}

bool UvcExtConfigManage::setExposureLock(unsigned int deviceIndex, bool locked)
{
    return setLock("setExposureLock", deviceIndex, locked, &SonixCameraCtrl::setExposureLock,
                   &UvcExtConfigManage::exposureLockChanged);
}

bool UvcExtConfigManage::setWhiteBalanceLock(unsigned int deviceIndex, bool locked)
{
    return setLock("setWhiteBalanceLock", deviceIndex, locked, &SonixCameraCtrl::setWhiteBalanceLock,
                   &UvcExtConfigManage::whiteBalanceLockChanged);
}

bool UvcExtConfigManage::setFocusLock(unsigned int deviceIndex, bool locked)
{
    return setLock("setFocusLock", deviceIndex, locked, &SonixCameraCtrl::setFocusLock,
                   &UvcExtConfigManage::focusLockChanged);
}

bool UvcExtConfigManage::getPowerLineFrequency(unsigned int deviceIndex, bool &is60Hz)
{
    const std::shared_ptr<SonixCameraCtrl> ctrl = getSonixCtrl(deviceIndex);
    // getSonixCtrl has already logged the failed lookup, so this return adds no warning of its
    // own.
    if (!ctrl)
        return false;
    std::uint8_t value = 0;
    if (ctrl->getPowerLineFrequency(value) != 0) {
        warning() << "UvcExtConfigManage::getPowerLineFrequency failed for device:" << deviceIndex;
        return false;
    }
    // Only a byte equal to kPowerLine60Hz gives true; any other value reads as false.
    is60Hz = value == vx::sonix::kPowerLine60Hz;
    info() << "UvcExtConfigManage::getPowerLineFrequency deviceIndex:" << deviceIndex << ", is60Hz:" << is60Hz;
    return true;
}

bool UvcExtConfigManage::setPowerLineFrequency(unsigned int deviceIndex, bool is60Hz)
{
    const std::shared_ptr<SonixCameraCtrl> ctrl = getSonixCtrl(deviceIndex);
    if (!ctrl)
        return false;
    // The chip control checks the frequency the chip then runs at: a
    // request that did not take (-2) is a failure like a transfer error.
    if (ctrl->setPowerLineFrequency(is60Hz) != 0) {
        warning() << "UvcExtConfigManage::setPowerLineFrequency failed for device:" << deviceIndex;
        return false;
    }
    info() << "UvcExtConfigManage::setPowerLineFrequency deviceIndex:" << deviceIndex << ", is60Hz:" << is60Hz;
    emit powerLineFrequencyChanged(deviceIndex, is60Hz);
    return true;
}

// The out-parameter is assigned only after the chip read returns 0. On any failure the caller's
// string keeps its old contents.
bool UvcExtConfigManage::readText(const char *operation, unsigned int deviceIndex, QString &out,
                                  int (SonixCameraCtrl::*read)(std::string &))
{
    const std::shared_ptr<SonixCameraCtrl> ctrl = getSonixCtrl(deviceIndex);
    if (!ctrl)
        return false;
    const QString name = prefixed(operation);
    std::string bytes;
    if (((*ctrl).*read)(bytes) != 0) {
        warning() << name << " failed for device:" << deviceIndex;
        return false;
    }
    // Decodes exactly the bytes the read returned as UTF-8.
    out = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    return true;
}

bool UvcExtConfigManage::getDeviceSn(unsigned int deviceIndex, QString &sn)
{
    // The serial number comes from the chip's flash through readSnFromFlash; the value is logged
    // only when the read succeeds.
    if (!readText("getDeviceSn", deviceIndex, sn, &SonixCameraCtrl::readSnFromFlash))
        return false;
    info() << "UvcExtConfigManage::getDeviceSn deviceIndex:" << deviceIndex << ", sn:" << sn;
    return true;
}

bool UvcExtConfigManage::getPcbaCode(unsigned int deviceIndex, QString &pcba)
{
    if (!readText("getPcbaCode", deviceIndex, pcba, &SonixCameraCtrl::getPcbaSerialNumber))
        return false;
    info() << "UvcExtConfigManage::getPcbaCode deviceIndex:" << deviceIndex << ", pcba:" << pcba;
    return true;
}

bool UvcExtConfigManage::getDeviceVersion(unsigned int deviceIndex, QString &version)
{
    if (!readText("getDeviceVersion", deviceIndex, version, &SonixCameraCtrl::getVersion))
        return false;
    info() << "UvcExtConfigManage::getDeviceVersion deviceIndex:" << deviceIndex << ", version:" << version;
    return true;
}
