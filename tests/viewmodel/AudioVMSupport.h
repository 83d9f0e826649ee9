#pragma once

// The audio view model's bed: the real registry, USB device manager (other
// makers' microphones through the fake sysfs tree and ALSA mixer), AV device
// manager and media controller.

#include "RegistryArrivalSupport.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/controller/media/AudioCapturer.h"
#include "app/code/controller/media/VXMediaController.h"
#include "app/code/view_model/output/Audio/AudioVM.h"
#include "support/PulseServer.h"
#include "support/ThreadGate.h"
#include "VXFFmpegHelper.h"

#include <QAudioDevice>
#include <QDir>
#include <QJsonArray>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include <pthread.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace registry_test;
using tavro::test::ThreadGate;

namespace {

constexpr int kWaitMs = 20000;
constexpr std::uint16_t kCameraType = 0x00C0;
constexpr std::uint16_t kOtherVendor = 0x046D;
constexpr std::uint16_t kHeadset = 0x0A44;

QString audioFile()
{
    return QDir::cleanPath(FileStoreManager::getConfigPath() + QStringLiteral("/Audio.json"));
}

QJsonObject storedObject()
{
    return QJsonDocument::fromJson(readFile(audioFile())).object();
}

void writeAudioFile(const QByteArray &content)
{
    QFile file(audioFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

QStringList names(const QList<AudioInputItem *> &inputs)
{
    QStringList list;
    for (const AudioInputItem *input : inputs)
        list.append(input->name());
    return list;
}

class AudioVMTest : public ArrivalTest
{
protected:
    void SetUp() override
    {
        ArrivalTest::SetUp();
        if (!withSoundServer_)
            tavro::test::audio::withoutSoundServer();
    }

    void TearDown() override
    {
        vm.reset();
        AudioVM::setOutputDeviceQuery({});
        // The next test of the process finds the controller as a process that
        // has not used it has it (a shut-down one would run nothing queued).
        if (VXMediaController::exists())
            VXMediaController::recreateForTests();
    }

    void make()
    {
        vm = std::make_unique<AudioVM>();
        // The queued start-up steps.
        QCoreApplication::sendPostedEvents();
    }

    int writes() const { return log.count(QtInfoMsg, QStringLiteral("write to json file.")); }

    // Waits for the file's writes to reach `count`, then for a quiet period
    // in which a further one would have come.
    void expectWrites(int count)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return writes() >= count; }, kWaitMs)) << writes();
        QTest::qWait(AudioVM::kSaveDelayMs * 2);
        EXPECT_EQ(writes(), count);
    }

    // Waits until the saves asked for so far are written; their number.
    int settledWrites()
    {
        QTest::qWait(AudioVM::kSaveDelayMs * 2);
        EXPECT_TRUE(QTest::qWaitFor([&] { return writes() > 0; }, kWaitMs));
        int count = writes();
        do {
            count = writes();
            QTest::qWait(AudioVM::kSaveDelayMs * 2);
        } while (writes() != count);
        return count;
    }

    // A camera of our maker that the registry lists as connected by `type`
    // with this capture index.
    QString connectDevice(const std::string &serial, uint index,
                          ConnectedType type = ConnectedType::USB_CONNECTED)
    {
        const QString key = usbKey(kCameraType, serial);
        if (!registry().getVideoDeviceByKey(key))
            registry().addVideoDevice(record(key, DeviceType(kCameraType), ConnectedType::NOT_CONNECTED));
        registry().updateDeviceConnectedType(key, type, index);
        return key;
    }

    AudioInputItem *input(uint micIndex)
    {
        for (AudioInputItem *item : vm->inputDeviceList()) {
            if (item->micIndex() == micIndex)
                return item;
        }
        return nullptr;
    }

    // Another maker's USB headset whose microphone's sound card is `card`.
    void plugHeadset(const std::string &port, int card, const std::string &cardName)
    {
        const std::string id = "Headset" + std::to_string(card);
        bus().tree.addUsbDevice(port, kOtherVendor, kHeadset, "HS" + std::to_string(card), "Headset");
        bus().tree.addSoundCard(bus().tree.addInterface(port, 0, 0x01, 0x01), card, id);
        bus().mixer.addCard(card, id, cardName);
    }

    AvDeviceManager *avDevices() { return AvDeviceManager::getInstance(); }

    bool withSoundServer_ = false;
    std::unique_ptr<AudioVM> vm;
};

} // namespace
