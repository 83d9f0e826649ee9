#pragma once

// The device page's information, module and upgrade view models over the
// real registry: records enter and change through the registry's own
// operations, so its real signals reach the view models.

#include "LoadedTranslation.h"
#include "UvcConfigVMSupport.h"

#include "support/FreshRegistry.h"

#include "app/code/model/device/VideoDeviceInfo.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <memory>
#include <optional>

namespace device_page_test {

using namespace uvc_vm_test;

// The registry without plugged cameras, fresh when an earlier test of the
// process used it: the view models read its controlled device at once.
inline void startFreshBareRegistry()
{
    tavro::test::resetRegistryIfStarted();
    startBareRegistry();
}

// A camera known to the registry, connected over USB, with firmware 1.0.3
// and an offered 1.2.0.
inline VideoDeviceInfo cameraRecord(const QString &key, int type, int index)
{
    VideoDeviceInfo device;
    device.setDeviceKey(key);
    device.setDeviceType(DeviceType(type));
    device.setDeviceName(QStringLiteral("Cam ") + key);
    device.setPackageSn(QStringLiteral("PKG-") + key);
    device.setConnectedType(ConnectedType::USB_CONNECTED);
    device.setConnectedSta(ConnectedSta::Connected);
    device.setDeviceIndex(index);
    FirmwareConfig firmware;
    firmware.setFirmwareVersion(QStringLiteral("1.0.3"));
    firmware.setVersion(FirmwareConfig::kNewestVersionIndex, QStringLiteral("1.2.0"));
    device.setFirmwareConfig(firmware);
    return device;
}

// The translator with English loaded, once its language change has been
// announced (which the manager does for a retranslated engine only).
class English
{
public:
    English()
    {
        QSignalSpy changed(LanguageManagerV2::getInstance(), &LanguageManagerV2::languageChanged);
        translation_.emplace(LanguageType::English, &engine_);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !changed.isEmpty(); }, kWaitMs));
    }

private:
    QQmlEngine engine_;
    std::optional<tavro::test::Translation> translation_;
};

// An object of the QML text made in the engine, with the view model
// published under its name; null, with the reason, when it cannot be made.
inline std::unique_ptr<QObject> createInQml(QQmlEngine &engine, const char *name, QObject *viewModel,
                                            const QByteArray &qml)
{
    engine.rootContext()->setContextProperty(QString::fromLatin1(name), viewModel);
    QQmlComponent component(&engine);
    component.setData(qml, QUrl());
    std::unique_ptr<QObject> object(component.create());
    EXPECT_TRUE(object) << component.errorString().toStdString();
    return object;
}

} // namespace device_page_test
