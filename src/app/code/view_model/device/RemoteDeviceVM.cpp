/*
 * Exposes the remote-device registry singleton to QML. Counts and per-remote JSON records are read
 * straight from the registry on each call, while the selected serial number and the key-mapping
 * open flag are held here. The registry's added, removed and count signals are re-emitted as this
 * object's change signals. Removing the selected remote also clears the selection and closes the
 * key mapping.
 */
#include "RemoteDeviceVM.h"

#include <QDebug>

RemoteDeviceVM::RemoteDeviceVM(QObject *parent)
    : QObject(parent)
    , registry_(RemoteDeviceManage::getInstance())
{
    // The three connections are made once for this object's lifetime. Nothing is cached here, so
    // each forwarded signal only tells QML to read the registry again.
    connect(registry_, &RemoteDeviceManage::deviceAdded, this, &RemoteDeviceVM::onDeviceAdded);
    connect(registry_, &RemoteDeviceManage::deviceRemoved, this, &RemoteDeviceVM::onDeviceRemoved);
    connect(registry_, &RemoteDeviceManage::deviceCountChanged, this, &RemoteDeviceVM::onDeviceCountChanged);
}

int RemoteDeviceVM::deviceCount() const
{
    return registry_->getDeviceCount();
}

bool RemoteDeviceVM::hasDevice() const
{
    return registry_->hasDevice();
}

void RemoteDeviceVM::setSelectedDeviceSn(const QString &sn)
{
    // An equal value returns before emitting, so reopening the key mapping for the remote already
    // selected emits nothing for the selection.
    if (selectedDeviceSn_ == sn)
        return;
    selectedDeviceSn_ = sn;
    emit selectedDeviceChanged();
}

void RemoteDeviceVM::setShowKeyMapping(bool show)
{
    if (showKeyMapping_ == show)
        return;
    showKeyMapping_ = show;
    emit showKeyMappingChanged();
}

QJsonObject RemoteDeviceVM::record(const RemoteDeviceInfo &device)
{
    // The index is widened to qint64 before it goes into the JSON value; these five keys are the
    // field names every record carries.
    return {
        {"index", qint64(device.index)},
        {"serialNumber", device.serialNumber},
        {"displayName", device.displayName},
        {"version", device.version},
        {"isConnected", device.isConnected},
    };
}

QList<QJsonObject> RemoteDeviceVM::getDeviceList() const
{
    QList<QJsonObject> records;
    for (const RemoteDeviceInfo &device : registry_->getDeviceList())
        records.append(record(device));
    return records;
}

QJsonObject RemoteDeviceVM::getDeviceInfo(const QString &sn) const
{
    const std::optional<RemoteDeviceInfo> device = registry_->getDeviceInfo(sn);
    // A serial number the registry does not know yields an empty object, not a record with blank
    // fields.
    return device ? record(*device) : QJsonObject();
}

void RemoteDeviceVM::openKeyMapping(const QString &sn)
{
    // The selection is set before the view is shown, so a handler of showKeyMappingChanged already
    // reads the new serial number.
    setSelectedDeviceSn(sn);
    setShowKeyMapping(true);
    qDebug().noquote() << "[RemoteDeviceVM] Opening key mapping for device:" << sn;
}

void RemoteDeviceVM::closeKeyMapping()
{
    setShowKeyMapping(false);
    qDebug().noquote() << "[RemoteDeviceVM] Closing key mapping";
}

void RemoteDeviceVM::openRemoteControlSetting()
{
    emit openSettingRequested();
    qDebug().noquote() << "[RemoteDeviceVM] Opening remote control setting";
}

void RemoteDeviceVM::onDeviceAdded(RemoteDeviceInfo device)
{
    qDebug().noquote() << "[RemoteDeviceVM] Device added:" << device.serialNumber;
    emit deviceListChanged();
}

void RemoteDeviceVM::onDeviceRemoved(QString serialNumber)
{
    qDebug().noquote() << "[RemoteDeviceVM] Device removed:" << serialNumber;
    // An open key mapping closes with its remote.
    if (serialNumber == selectedDeviceSn_) {
        // The selection is cleared as well, so it does not keep naming the removed remote.
        setSelectedDeviceSn(QString());
        setShowKeyMapping(false);
    }
    emit deviceListChanged();
}

// The count argument is dropped: deviceCount and hasDevice share this notify and both re-read the
// registry.
void RemoteDeviceVM::onDeviceCountChanged(int)
{
    emit deviceCountChanged();
}
