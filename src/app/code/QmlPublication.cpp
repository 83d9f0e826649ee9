#include "QmlPublication.h"

#include "app/code/VXGlobalSignalSlot.h"
#include "app/code/model/device/DeviceModuleConfig.h"
#include "app/code/model/setting/GlobalSettingManage.h"
#include "frameworks/qt/device/usb_device/UsbDeviceManager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTranslator>

#include <mutex>

QmlPublisher::QmlPublisher(QQmlEngine &engine, RunGuardBase *runGuard)
    : m_engine(engine)
    , m_runGuard(runGuard)
{
}

QmlPublisher::~QmlPublisher()
{
    while (!m_held.empty())
        m_held.pop_back();
}

void QmlPublisher::publish(const QString &name, QObject *object)
{
    // Whatever QML does with it, the object stays C++'s: the engine's
    // collector must never delete a singleton or an object held here.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    m_engine.rootContext()->setContextProperty(name, object);
    m_published.append(name);
}

namespace {

void registerDeviceModuleTypes(QmlPublisher &)
{
    registerDeviceModuleConfigMetaTypes();
}

void publishTranslator(QmlPublisher &publisher)
{
    QTranslator *translator = publisher.hold(std::make_unique<QTranslator>());
    QCoreApplication::installTranslator(translator);
    publisher.publish(QStringLiteral("translator"), translator);
}

// The QML sources' module folders live under both.
void addImportPaths(QmlPublisher &publisher)
{
    QQmlEngine &engine = publisher.engine();
    engine.addImportPath(QStringLiteral(":/qml"));
    engine.addImportPath(QStringLiteral(":/qml/View"));
    qDebug() << "QML引擎自动搜索路径:" << engine.importPathList();
}

const char *const kSettingsModule = "com.yourcompany.settings";

void registerGlobalSettingInfo(QmlPublisher &)
{
    static std::once_flag registered;
    std::call_once(registered, [] { qmlRegisterType<GlobalSettingInfo>(kSettingsModule, 1, 0, "GlobalSettingInfo"); });
}

void registerGlobalSettingManage(QmlPublisher &)
{
    // Made here, on the GUI thread, whose event loop runs its delayed writes.
    GlobalSettingManage::getInstance();
    static std::once_flag registered;
    std::call_once(registered, [] {
        qmlRegisterSingletonType<GlobalSettingManage>(
            kSettingsModule, 1, 0, "GlobalSettingManage", [](QQmlEngine *, QJSEngine *) -> QObject * {
                GlobalSettingManage *settings = GlobalSettingManage::getInstance();
                // Process-wide: no engine may delete it.
                QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
                return settings;
            });
    });
}

void publishSignalBus(QmlPublisher &publisher)
{
    VXGlobalSignalSlot *bus = VXGlobalSignalSlot::getInstance();
    publisher.publish(QStringLiteral("VXGlobalSignalSlot"), bus);
    // The camera-access dialog hangs off the bus.
    QObject::connect(UsbDeviceManager::getInstance(), &UsbDeviceManager::sigCameraAccessDisabled, bus,
                     &VXGlobalSignalSlot::sigCameraAccessDisabled, Qt::UniqueConnection);
}

const QmlPublication kPublications[] = {
    {"DeviceModuleConfig", registerDeviceModuleTypes},
    {"translator", publishTranslator},
    {"importPaths", addImportPaths},
    {"GlobalSettingInfo", registerGlobalSettingInfo},
    {"GlobalSettingManage", registerGlobalSettingManage},
    {"VXGlobalSignalSlot", publishSignalBus},
};

} // namespace

std::span<const QmlPublication> qmlPublications()
{
    return kPublications;
}

void publishToQml(QmlPublisher &publisher)
{
    for (const QmlPublication &publication : qmlPublications())
        publication.publish(publisher);
}
