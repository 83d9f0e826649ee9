/*
 * Publishes the module tree of the controlled camera as QVariantMaps for QML. The full tree is
 * read once from DeviceModuleManage in the constructor. Each publish filters it by the camera type
 * taken from the registry record. The list is republished when the controlled device changes, and
 * when that device's record changes its type or connection state.
 */
#include "DeviceModuleConfigVM.h"

#include "app/code/model/device/VideoDeviceManage.h"

#include <QDebug>
#include <QVariantList>

DeviceModuleConfigVM::DeviceModuleConfigVM(QObject *parent)
    : QObject(parent)
{
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    connect(registry, &VideoDeviceManage::deviceUpdated, this, &DeviceModuleConfigVM::onDeviceUpdated);
    connect(registry, &VideoDeviceManage::controlledDeviceChanged, this,
            &DeviceModuleConfigVM::onControlledDeviceChanged);
    // The connection state needs no slot of its own: the registry's record
    // update already announces it.
    modules_ = DeviceModuleManage::getInstance()->getModules();
    // Primes the list for the camera already controlled when the view model is created.
    onControlledDeviceChanged(registry->getControlledDevice());
}

QList<QVariantMap> DeviceModuleConfigVM::getModulesByDeviceType(QList<DeviceModuleConfig> modules,
                                                                DeviceType currentDeviceType,
                                                                ConnectedSta connectedSta)
{
    QList<QVariantMap> supported;
    for (const DeviceModuleConfig &module : modules) {
        // An unsupported module drops its whole subtree, even children that would be supported.
        if (!module.isSupported(currentDeviceType))
            continue;
        QVariantList children;
        // The recursion applies the same filter to each level. The children are packed into a
        // QVariantList so they fit into the map's QVariant value.
        for (const QVariantMap &child : getModulesByDeviceType(module.getChildren(), currentDeviceType, connectedSta))
            children.append(child);
        supported.append(QVariantMap{
            {QStringLiteral("label"), module.getLabel()},
            {QStringLiteral("value"), module.getValue()},
            {QStringLiteral("icon"), QStringLiteral("qrc") + module.getIcon()},
            {QStringLiteral("fixedBottom"), module.isFixedBottom()},
            {QStringLiteral("children"), children},
        });
    }
    return supported;
}

void DeviceModuleConfigVM::onControlledDeviceChanged(DeviceKeyIndexPair device, DeviceKeyIndexPair)
{
    const std::optional<VideoDeviceInfo> record = VideoDeviceManage::getInstance()->getVideoDeviceByKey(device.first);
    if (!record)
        return;
    qInfo().noquote() << "DeviceModuleConfigVM::onControlledDeviceChanged,connectedSta" << int(record->getConnectedSta());
    setControlledDeviceModules(getModulesByDeviceType(modules_, record->getDeviceType(), record->getConnectedSta()));
}

void DeviceModuleConfigVM::onDeviceUpdated(QString deviceKey, VideoDeviceInfo newDevice, VideoDeviceInfo oldDevice)
{
    if (deviceKey != VideoDeviceManage::getInstance()->getControlledDeviceKey())
        return;
    // Changes to other fields of the record do not rebuild the list.
    if (newDevice.getDeviceType() == oldDevice.getDeviceType()
        && newDevice.getConnectedSta() == oldDevice.getConnectedSta())
        return;
    setControlledDeviceModules(getModulesByDeviceType(modules_, newDevice.getDeviceType(), newDevice.getConnectedSta()));
}

void DeviceModuleConfigVM::onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType, uint)
{
    qDebug().noquote() << "onDeviceConnectedStaChanged" << deviceKey << int(sta);
    VideoDeviceManage *registry = VideoDeviceManage::getInstance();
    if (deviceKey != registry->getControlledDeviceKey())
        return;
    const std::optional<VideoDeviceInfo> record = registry->getVideoDeviceByKey(deviceKey);
    if (!record)
        return;
    // The state passed in is used rather than the record's, which may not reflect it yet.
    setControlledDeviceModules(getModulesByDeviceType(modules_, record->getDeviceType(), sta));
}

void DeviceModuleConfigVM::setControlledDeviceModules(const QList<QVariantMap> &modules)
{
    controlledDeviceModules_ = modules;
    emit controlledDeviceModulesChanged();
}
