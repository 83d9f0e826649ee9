#pragma once

// The preset and power-on position managers on the device-control test bed.
// Screenshots are asked of the real AV device manager; without a media
// engine nobody takes them, so the test answers in the AV layer's place: it
// writes a small JPEG where it was asked to and emits the manager's
// screenshot signal.

#include "DeviceControlTestSupport.h"

#include "app/code/av_support/AvDeviceManager.h"
#include "app/code/model/device/PowerOnPosManage.h"
#include "app/code/model/device/PresetPosManage.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

namespace position_test {

using namespace control_test;

inline constexpr int kControlledWaitMs = 20000;

class PositionTest : public ControlTest
{
protected:
    // The camera arrives at a registry started afresh (NetConfigTest resets
    // it first). As in a process of its own, it is the controlled camera
    // before the test goes on: the bed chooses only once per process.
    void beforeNetwork() override
    {
        ControlTest::beforeNetwork();
        // Arrivals still queued would choose again after this choice.
        drainEvents();
        registry().setControlledDevice({usb.key, usb.index});
        ASSERT_TRUE(QTest::qWaitFor([this] { return registry().getControlledDeviceKey() == usb.key; },
                                    kControlledWaitMs))
            << "the camera did not become the controlled one";
    }

    void SetUp() override
    {
        ControlTest::SetUp();
        presets().resetForTests();
        power();
        drainEvents();
        log.clear();
    }

    static PresetPosManage &presets() { return *PresetPosManage::getInstance(); }
    static PowerOnPosManage &power() { return *PowerOnPosManage::getInstance(); }
    static AvDeviceManager &av() { return *AvDeviceManager::getInstance(); }

    // The AV device manager's log line of a screenshot request.
    static QString request(unsigned index, const QString &folder, const QString &name)
    {
        return QStringLiteral("AvDeviceManager::captureScreenshot, cameraIndex:%1, saveDir:%2, fileName:%3, format:")
            .arg(index)
            .arg(folder, name);
    }

    static QString presetShot(const QString &deviceKey, const QString &presetKey)
    {
        return presets().folder() + '/' + PresetPosManage::screenshotFileName(deviceKey, presetKey) + ".jpeg";
    }
    static QString powerOnShot(const QString &deviceKey)
    {
        return power().folder() + '/' + PowerOnPosManage::screenshotFileName(deviceKey) + ".jpeg";
    }

    static void writeJpeg(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(QColor(40, 90, 160));
        ASSERT_TRUE(image.save(path, "JPEG")) << path.toStdString();
    }

    // The AV layer's answer: a JPEG at `path` (unless it failed) and the
    // manager's signal, delivered.
    void answerShot(unsigned index, const QString &path, bool success = true)
    {
        if (success)
            writeJpeg(path);
        emit av().sigScreenshotSaved(index, success, success ? path : QString());
        drainEvents();
    }

    QList<PresetPosConfig> presetsOf(const QString &key) { return stored(key).getPresetPosConfig(); }
    std::optional<PresetPosConfig> preset(const QString &key, const QString &presetKey)
    {
        return stored(key).getPresetPosByKey(presetKey);
    }
    void storePresets(const QString &key, const QList<PresetPosConfig> &list)
    {
        registry().updateDevicePresetPosConfig(key, list);
    }
    void setZoom(const QString &key, int value)
    {
        FilterParam zoom(FilterParamKey::Zoom);
        zoom.setValue(value);
        registry().updateDeviceUvcParams(key, {{FilterParamKey::Zoom, zoom}});
    }
    // The UVC zoom writes that went out since the log was last cleared.
    int zoomWrites(int value) const
    {
        return log.count(QtDebugMsg,
                         QStringLiteral("setUvcParamsByUsbAsyncCtrl,uvcKey 10 | value: %1 |").arg(value));
    }
};

} // namespace position_test
