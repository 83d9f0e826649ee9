#include "app/code/QmlPublication.h"
#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include "support/LogCapture.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

using tavro::test::LogCapture;

TEST(QmlPublication, EveryPublishedNameResolvesInQml)
{
    // Built first: its audio-device watch warns when no sound server runs.
    UsbDeviceManager::getInstance();
    // A first start warns of its missing settings files; not of interest here.
    GlobalSettingManage::getInstance();
    LogCapture log;
    auto engine = std::make_unique<QQmlEngine>();
    QPointer<QObject> translator;
    {
        QmlPublisher publisher(*engine, nullptr);
        publishToQml(publisher);

        EXPECT_EQ(publisher.publishedNames().join(QLatin1Char('|')).toStdString(), "translator|VXGlobalSignalSlot");
        // The engine keeps resource paths in their URL form.
        const QStringList importPaths = engine->importPathList();
        EXPECT_TRUE(importPaths.contains(QStringLiteral("qrc:/qml"))) << importPaths.join(' ').toStdString();
        EXPECT_TRUE(importPaths.contains(QStringLiteral("qrc:/qml/View")));

        QQmlComponent component(engine.get());
        component.setData(R"(
            import QtQuick
            QtObject {
                property bool resolved: translator !== null && VXGlobalSignalSlot !== null
                property rect windowRect: VXGlobalSignalSlot.mainWindowRect
            }
        )", QUrl(QStringLiteral("qrc:/test/Publication.qml")));
        std::unique_ptr<QObject> object(component.create());
        ASSERT_TRUE(object) << component.errorString().toStdString();
        EXPECT_TRUE(object->property("resolved").toBool());
        EXPECT_EQ(log.count(QtWarningMsg, QString()), 0);

        translator = engine->rootContext()->contextProperty(QStringLiteral("translator")).value<QObject *>();
        ASSERT_TRUE(qobject_cast<QTranslator *>(translator));
        engine.reset(); // as at quit: the engine goes first
        EXPECT_TRUE(translator);
    }
    // The objects held for the run go with the publisher; the singletons stay.
    EXPECT_FALSE(translator);
    EXPECT_NE(VXGlobalSignalSlot::getInstance(), nullptr);
}

TEST(QmlPublication, CameraAccessDisabledReachesTheBus)
{
    QSignalSpy bus(VXGlobalSignalSlot::getInstance(), &VXGlobalSignalSlot::sigCameraAccessDisabled);
    for (int round = 0; round < 2; ++round) {
        QQmlEngine engine;
        QmlPublisher publisher(engine, nullptr);
        publishToQml(publisher);
    }
    emit UsbDeviceManager::getInstance()->sigCameraAccessDisabled();
    EXPECT_EQ(bus.count(), 1) << "one relay, however often the bus is published";
}
