#pragma once

// The part of the device page's module tree that the controlled camera
// supports, as maps for QML: one map per tab (group), each with the modules
// it shows. Which modules a camera gets follows from its type alone.

#include "app/code/DeviceType.h"
#include "app/code/model/device/DeviceModuleConfig.h"
#include "app/code/model/device/VideoDeviceInfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

class DeviceModuleConfigVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(
        QList<QVariantMap> controlledDeviceModules READ controlledDeviceModules NOTIFY controlledDeviceModulesChanged)

public:
    explicit DeviceModuleConfigVM(QObject *parent = nullptr);

    QList<QVariantMap> controlledDeviceModules() const { return controlledDeviceModules_; }

    // The supported modules of the list, each as {"label", "value", "icon"
    // ("qrc" + path), "fixedBottom", "children"}, children filtered the same
    // way. The connection state is handed down but does not change the
    // result.
    Q_INVOKABLE QList<QVariantMap> getModulesByDeviceType(QList<DeviceModuleConfig> modules,
                                                          DeviceType currentDeviceType, ConnectedSta connectedSta);

signals:
    void controlledDeviceModulesChanged();

public slots:
    // An empty key is the controlled device; a key without a record keeps
    // the list published.
    void onControlledDeviceChanged(DeviceKeyIndexPair device, DeviceKeyIndexPair oldDevice = {QString(), 0});
    // Republishes when the controlled device's type or connection state
    // changed.
    void onDeviceUpdated(QString deviceKey, VideoDeviceInfo newDevice, VideoDeviceInfo oldDevice);
    void onDeviceConnectedStaChanged(QString deviceKey, ConnectedSta sta, ConnectedType connectedType,
                                     uint deviceIndex);

private:
    // Always announces, also an unchanged list.
    void setControlledDeviceModules(const QList<QVariantMap> &modules);

    QList<DeviceModuleConfig> modules_;
    QList<QVariantMap> controlledDeviceModules_;
};
