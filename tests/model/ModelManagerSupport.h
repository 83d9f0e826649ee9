#pragma once

// The model manager over the real USB device manager, which sees cameras and
// receivers through the fake sysfs tree, video nodes and HID interfaces; its
// files in the test process's own configuration folder; and a record of every
// signal the model manager emits, its construction included.

#include "app/code/FileStore/FileStoreManager.h"
#include "app/code/SupportDeviceConfig.h"
#include "app/code/model/AppConfig.h"
#include "app/code/model/VXModelManager.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"
#include "support/FakeV4l2Device.h"
#include "support/LogCapture.h"
#include "support/PluggedUsbDevices.h"
#include "support/SysfsTree.h"
#include "support/fake_hidapi/FakeHid.h"

#include <QtCore/private/qmetaobject_p.h>
#include <QtCore/private/qobject_p.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>
#include <QThread>
#include <QVariant>

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QVariant &value, std::ostream *os)
{
    QString text;
    QDebug(&text) << value;
    *os << text.toStdString();
}

inline void PrintTo(const QJsonObject &object, std::ostream *os)
{
    *os << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

namespace model_test {

using tavro::test::FakeHidBus;
using tavro::test::FakeV4l2Device;
using tavro::test::LogCapture;
using tavro::test::SysfsTree;

constexpr std::uint16_t kVendor = tavro::test::kMakerVendorId;
constexpr std::uint16_t kOrbi = 0x00C0;    // 192, three firmware parts
constexpr std::uint16_t kZeff = 0x00C8;    // 200
constexpr std::uint16_t kZ27tDual = 0x00E1; // 225
constexpr std::uint16_t kW310 = 0x00E6;    // 230, HID protocol version 1
constexpr std::uint16_t kZ27t = 0x00A5;    // 165, excluded by the shipped table
constexpr std::uint16_t kRemote = tavro::test::kReceiverProductId;

// What the devices of the tests look like to the USB layer. Lives until the
// process ends, as the USB device manager does.
struct Bus
{
    SysfsTree tree;
    FakeV4l2Device v4l2;
    int next = 0;

    std::vector<std::string> ports;

    void plugCamera(const std::string &port, std::uint16_t pid, const std::string &serial,
                    std::uint16_t usagePage = 0x83)
    {
        tavro::test::plugMakerCamera(tree, v4l2, port, next++, pid, serial, usagePage);
        ports.push_back(port);
    }

    // Returns the key of the receiver's HID path, which stands in its serial
    // number.
    QString plugReceiver(const std::string &port)
    {
        ports.push_back(port);
        return QString::fromStdString(tavro::test::plugMakerReceiver(tree, port, next++));
    }

    // Takes every device off the tree; false when none was plugged.
    bool unplugAll()
    {
        for (const std::string &port : ports)
            tree.removeUsbDevice(port);
        const bool any = !ports.empty();
        ports.clear();
        return any;
    }
};

inline Bus &bus()
{
    static Bus instance;
    return instance;
}

// Every signal emitted by the model manager, with its arguments, from the
// moment the recorder exists; so also those of the construction, which no
// connection can see.
class EmittedSignals
{
public:
    EmittedSignals()
    {
        current() = this;
        static QSignalSpyCallbackSet callbacks{&onSignal, nullptr, nullptr, nullptr};
        qt_register_signal_spy_callbacks(&callbacks);
    }
    ~EmittedSignals()
    {
        qt_register_signal_spy_callbacks(nullptr);
        current() = nullptr;
    }
    EmittedSignals(const EmittedSignals &) = delete;
    EmittedSignals &operator=(const EmittedSignals &) = delete;

    // The argument lists of every emission of the signal, in order.
    QList<QVariantList> of(const QByteArray &name) const
    {
        QMutexLocker locker(&mutex_);
        QList<QVariantList> found;
        for (const auto &[signal, arguments] : emitted_) {
            if (signal == name)
                found.append(arguments);
        }
        return found;
    }
    QList<QByteArray> names() const
    {
        QMutexLocker locker(&mutex_);
        QList<QByteArray> list;
        for (const auto &entry : emitted_)
            list.append(entry.first);
        return list;
    }
    void clear()
    {
        QMutexLocker locker(&mutex_);
        emitted_.clear();
    }

private:
    static EmittedSignals *&current()
    {
        static EmittedSignals *recorder = nullptr;
        return recorder;
    }

    static void onSignal(QObject *caller, int signalIndex, void **argv)
    {
        EmittedSignals *recorder = current();
        if (!recorder || caller->metaObject() != &VXModelManager::staticMetaObject)
            return;
        const QMetaMethod method = QMetaObjectPrivate::signal(caller->metaObject(), signalIndex);
        QVariantList arguments;
        for (int i = 0; i < method.parameterCount(); ++i)
            arguments.append(QVariant(method.parameterMetaType(i), argv[i + 1]));
        QMutexLocker locker(&recorder->mutex_);
        recorder->emitted_.append({method.name(), arguments});
    }

    mutable QMutex mutex_;
    QList<QPair<QByteArray, QVariantList>> emitted_;
};

inline QStringList keysOf(const QList<VXDeviceSetting> &records)
{
    QStringList keys;
    for (const VXDeviceSetting &record : records)
        keys.append(record.serialNumber);
    return keys;
}

constexpr int kWaitMs = 20000;

class ModelManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        AppConfig::reloadForTests();
        SupportDeviceConfig::initSupportDeviceConfig();
        FakeHidBus::instance().reset();
    }

    // The next test starts as a fresh process does: no model manager, and
    // the USB device manager lists nothing of what this one plugged.
    void TearDown() override
    {
        VXModelManager::resetForTests();
        // A test's link reaches into its own locals.
        VXModelManager::setFirmwareUpgradeLink({});
        UsbDeviceManager *usb = UsbDeviceManager::getInstance();
        if (bus().unplugAll()) {
            FakeHidBus::instance().reset();
            EXPECT_TRUE(usb->reqRefreshDevices());
            EXPECT_TRUE(QTest::qWaitFor(
                [usb] { return usb->getVxUsbDevices().isEmpty() && usb->getVxRemoteDevices().isEmpty(); }, kWaitMs))
                << "devices still listed";
            drain();
        }
        usb->forgetSupportDevicesForTests();
    }

    static QString configFile(const QString &name) { return FileStoreManager::getConfigPath() + name; }

    // The application configuration is read again at once, as a process
    // started on the file would.
    static void writeConfig(const QString &name, const QByteArray &content)
    {
        QFile file(configFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(content), content.size());
        file.close();
        if (name == QLatin1String("appConfig.json"))
            AppConfig::reloadForTests();
    }
    static void writeConfig(const QString &name, const QJsonObject &content)
    {
        writeConfig(name, QJsonDocument(content).toJson());
    }
    static QByteArray readConfigBytes(const QString &name)
    {
        QFile file(configFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonObject readConfig(const QString &name)
    {
        return QJsonDocument::fromJson(readConfigBytes(name)).object();
    }
    static bool configExists(const QString &name) { return QFile::exists(configFile(name)); }

    // Starts the USB device manager on what is plugged and waits, without
    // running the event loop, for a pass that began after this call: its
    // announcements stay queued until the next drain(). A pass asked for
    // before (by the last test's unplugging, or by this test's plugging)
    // may still be running, and it has not seen everything plugged.
    void startUsb(const QList<UsbSupportDevice> &table = SupportDeviceConfig::getSupportDeviceList())
    {
        // Requests are stamped in milliseconds: one stamped from here on was
        // made after every plug before this call.
        const qint64 from = QDateTime::currentMSecsSinceEpoch() + 1;
        while (QDateTime::currentMSecsSinceEpoch() < from)
            QThread::usleep(100);
        ASSERT_TRUE(UsbDeviceManager::getInstance()->initialize(table));
        ASSERT_TRUE(waitForPassServing(from)) << "no pass served the start's request";
    }

    // Waits, without running the event loop, until a finished pass served a
    // refresh request stamped at or after `from`.
    bool waitForPassServing(qint64 from) const
    {
        const QDeadlineTimer deadline(kWaitMs);
        do {
            for (const QString &served : log.matching(QtDebugMsg, "msReq:")) {
                if (served.section(' ', 1).toLongLong() >= from)
                    return true;
            }
            QThread::msleep(5);
        } while (!deadline.hasExpired());
        return false;
    }

    // Two cameras, k1 and k2, found by the USB device manager.
    void startWithTwoCameras()
    {
        bus().plugCamera("1-1", kOrbi, "K1");
        bus().plugCamera("1-2", kOrbi, "K2");
        startUsb();
    }

    // Runs whatever the USB device manager has queued.
    static void drain()
    {
        bool done = false;
        UsbDeviceManager::getInstance()->addTask([&done] { done = true; });
        for (int round = 0; round < 1000 && !done; ++round)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(done);
    }

    static VXModelManager &model() { return *VXModelManager::getInstance(); }

    // The record of the settings map with this key; a default one when no
    // slot holds it.
    static VXDeviceSetting slotRecord(const QString &deviceKey)
    {
        for (const VXDeviceSetting &record : model().getDeviceSettingMap()) {
            if (record.serialNumber == deviceKey)
                return record;
        }
        return {};
    }

    static QString key(std::uint16_t pid, const QString &serial)
    {
        return VXModelManager::makeDeviceKey(kVendor, pid, serial);
    }

    const QString k1 = key(kOrbi, "K1");
    const QString k2 = key(kOrbi, "K2");
    LogCapture log;
    EmittedSignals emitted;
};

} // namespace model_test
