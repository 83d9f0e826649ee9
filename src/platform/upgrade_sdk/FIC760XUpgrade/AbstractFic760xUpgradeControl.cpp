#include "platform/upgrade_sdk/FIC760XUpgrade/AbstractFic760xUpgradeControl.h"

#include "platform/upgrade_sdk/FIC760XUpgrade/Fic760xUpgradeControl.h"
#include "platform/usbupgrader/usbupgrader.h"

#include <QDebug>
#include <QRegularExpression>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

namespace {

constexpr unsigned kCustomerMemoryAddress = 0x55000;
constexpr unsigned kCustomerMemoryBackupAddress = 0x75000;
constexpr int kCustomerMemorySize = 4096;
constexpr int kSignOffset = 8;
constexpr unsigned kFlashSerialLength = 16;
// UTF-16 units of the serial read from a descriptor block.
constexpr int kSerialCapacity = 64;
constexpr auto kProgressPoll = std::chrono::milliseconds(30);

struct FileCloser
{
    void operator()(std::FILE *file) const { std::fclose(file); }
};

// The whole file with two zero bytes after it, for the library to edit in
// place; `length` leaves the two bytes out. 0, -1 (no path, not readable,
// empty or too large) or -3 (no memory).
int readFileToMemory(const QString &path, std::vector<unsigned char> &buffer, int &length)
{
    if (path.isEmpty())
        return -1;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.toUtf8().constData(), "rb"));
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0)
        return -1;
    const long size = std::ftell(file.get());
    if (size <= 0 || size > INT_MAX - 2 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return -1;
    try {
        buffer.assign(std::size_t(size) + 2, 0);
    } catch (const std::bad_alloc &) {
        return -3;
    }
    if (std::fread(buffer.data(), 1, std::size_t(size), file.get()) != std::size_t(size)) {
        buffer.clear();
        return -1;
    }
    length = int(size);
    return 0;
}

QString versionLine(const char *format, unsigned version)
{
    return QString::fromLatin1(format).arg(version, 3, 16, QChar(u'0')).toUpper();
}

} // namespace

AbstractFic760xUpgradeControl::AbstractFic760xUpgradeControl(QObject *parent, int snFlashOffset)
    : QObject(parent)
    , m_snFlashOffset(snFlashOffset)
{
}

AbstractFic760xUpgradeControl::~AbstractFic760xUpgradeControl() = default;

int AbstractFic760xUpgradeControl::startUpgrade()
{
    std::vector<unsigned char> image;
    int length = 0;
    if (readFileToMemory(m_firmwarePath, image, length) != 0) {
        qWarning().noquote() << QStringLiteral("get firmware to memory failed. %1").arg(m_firmwarePath);
        return fail(image);
    }

    unsigned version = 0;
    if (FIC760x_FW_Version_Get(image.data(), length, &version) == 0)
        qDebug().noquote() << versionLine("Firmware Version: V%1.", version);

    if (prepareFic760xDevice() != 0) {
        qWarning() << "Can't find Fic760x Camera.";
        return fail(image);
    }
    // Only logged: whether this version may be flashed was decided before.
    if (getDeviceVersion(&version) == 0)
        qDebug().noquote() << versionLine("Device Version: V%1.", version);

    if (checkFic760xDevice() != 0) {
        qWarning() << "checkFic760xDevice fail.";
        return fail(image);
    }

    carrySerialNumbers(image.data(), length);

    const int started = startUpgradeThread(image.data(), length);
    if (started != 0) {
        qWarning().noquote() << QStringLiteral("Failed to start upgrade thread(%1).").arg(started);
        return fail(image);
    }
    monitorProgress();

    if (!isUpgradeSucceed()) {
        qWarning() << "UsbCamera upgrade failed";
        return fail(image);
    }
    qInfo() << "UsbCamera upgrade success. ";
    image.clear();
    emit sigUpgradeComplete(true);
    return 0;
}

int AbstractFic760xUpgradeControl::fail(std::vector<unsigned char> &image)
{
    image.clear();
    emit sigUpgradeComplete(false);
    return -1;
}

// The camera's USB serial number goes into the image's descriptor blocks, so
// that the camera keeps it: first the one in the camera's own block, else
// the copy kept elsewhere in its flash. Without either the image's own stays.
void AbstractFic760xUpgradeControl::carrySerialNumbers(unsigned char *image, int length)
{
    for (unsigned index = 0; index < 2; ++index) {
        void *imageDescriptor = nullptr;
        if (Fic_Firmware_ToFlashUsbDesc(image, length, &imageDescriptor, index) != 0) {
            qInfo().noquote() << QStringLiteral("Failed to Get Usb Descriptor(%1) from firmware.\n").arg(index);
            break;
        }

        QString serial;
        bool carry = false;
        unsigned char *deviceDescriptor = nullptr;
        int descriptorLength = 0;
        unsigned address = 0;
        const bool deviceBlockRead =
            getUsbDescFromFlash(&deviceDescriptor, descriptorLength, &address, index) == 0;
        if (deviceBlockRead) {
            qDebug().noquote() << QStringLiteral("Success to Get Usb Descriptor(%1) from device.\n").arg(index);
            wchar_t buffer[kSerialCapacity] = {};
            Fic_UsbDescFlash_GetUsbSnStr(deviceDescriptor, buffer, kSerialCapacity);
            buffer[kSerialCapacity - 1] = L'\0';
            void *block = deviceDescriptor;
            Fic_Memory_Release(&block);
            serial = QString::fromWCharArray(buffer);
            if (isSnValid(serial)) {
                qDebug().noquote() << "fic760x sn from Usb Descriptor:" << serial;
                carry = true;
            } else {
                qCritical().noquote() << "fic760x sn format invalid:" << serial;
            }
        } else {
            qInfo().noquote() << QStringLiteral("Failed to Get Usb Descriptor(%1) from device.\n").arg(index);
        }

        if (!carry && m_snFlashOffset != -1) {
            QString flashSerial;
            if (getRealSnFromFlash(unsigned(m_snFlashOffset), flashSerial) >= 0 && isSnValid(flashSerial)) {
                qDebug().noquote() << "getRealSnFromFlash offset:" << m_snFlashOffset << ", realSn:" << flashSerial;
                if (!flashSerial.isEmpty() && flashSerial.size() < kSerialCapacity) {
                    serial = flashSerial;
                    carry = true;
                }
            }
        }

        if (carry) {
            Fic_UsbDescFlash_SetUsbSnStr(imageDescriptor, serial.toStdWString().c_str());
            Fic_UsbDescFlash_CheckSet(imageDescriptor);
            Fic_Firmware_CheckSet(image, length);
        } else if (!deviceBlockRead) {
            break;
        }
    }
}

// The library counts the write pass from 0 to 1 and then, verifying, the
// read-back pass from 0 again: only the write pass is shown, and 100 once
// the run has ended with the fraction at 1.
void AbstractFic760xUpgradeControl::monitorProgress()
{
    float last = 0.0f;
    bool passed = false;
    while (isUpgrading()) {
        const bool passedBefore = passed;
        const float progress = getUpgradeProgress();
        if (progress < last) {
            passed = true;
            qDebug() << "Upgrade progress = 100%";
            last = progress;
        } else if (progress > last) {
            last = progress;
            const int percent = int(progress * 100);
            if (!passedBefore && percent < 100)
                emitProgress(percent);
        }
        std::this_thread::sleep_for(kProgressPoll);
    }
    emitProgress(int(getUpgradeProgress() * 100));
}

void AbstractFic760xUpgradeControl::emitProgress(int progress)
{
    if (progress <= m_maxProgress)
        return;
    m_maxProgress = progress;
    emit sigFic760xProgress(progress);
}

int AbstractFic760xUpgradeControl::getRealPidFromFlash(const void *device)
{
    const auto *camera = static_cast<const DShow_UsbCamera_Device_t *>(device);
    if (!camera) {
        qCritical() << "get memory error!";
        return -1;
    }
    // One byte more than the block, so that the sign always ends.
    unsigned char block[kCustomerMemorySize + 1] = {};
    const int node = int(camera->nodeId);
    if (Fic760x_CustomerMemory_Get(camera->filter, node, block, kCustomerMemoryAddress) != 0
        && Fic760x_CustomerMemory_Get(camera->filter, node, block, kCustomerMemoryBackupAddress) != 0) {
        qCritical() << "get memory error!";
        return -1;
    }
    if (((block[2] << 8) | block[3]) != 1)
        return -1;

    const char *text = reinterpret_cast<const char *>(block + kSignOffset);
    const QString sign = QString::fromUtf8(text, qsizetype(std::strlen(text)));
    qDebug().noquote() << "fic760x device sign:" << sign;
    QString typeText = sign.toLower();
    if (!typeText.contains(QLatin1String("328f")))
        return -1;
    typeText.remove(QLatin1String("328f"));
    qCritical().noquote() << "fic760x device typeStr:" << typeText;
    bool ok = false;
    const ushort pid = typeText.toUShort(&ok, 16);
    if (!ok) {
        qCritical() << "unknow fic760x device type!";
        return -1;
    }
    return pid;
}

int AbstractFic760xUpgradeControl::getRealSnFromFlash(unsigned offset, QString &serial)
{
    unsigned char buffer[kFlashSerialLength] = {};
    if (getOpaqueDataFromFlash(offset, buffer, kFlashSerialLength) != 0) {
        qCritical() << "get memory error!";
        return -1;
    }
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(buffer), kFlashSerialLength);
    if (!isSnValid(text)) {
        qCritical().noquote() << "fic760x sn format invalid:" << text;
        return -1;
    }
    qDebug().noquote() << "fic760x real sn:" << text;
    serial = text;
    return 0;
}

bool AbstractFic760xUpgradeControl::isSnValid(const QString &serial)
{
    if (serial.isEmpty())
        return false;
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z]\\d{15}$"));
    if (!pattern.match(serial).hasMatch() || serial.contains(QLatin1String("0101000100001"))) {
        qCritical().noquote() << "isSnValid invalid:" << serial;
        return false;
    }
    return true;
}
