/*
 * Declares the QML-facing object whose count and list properties read through registry_, while the
 * selection and the key-mapping flag are its own state, changed through setters that emit only on
 * a real change. deviceCount and hasDevice share one notify signal. openSettingRequested carries
 * no state and is only emitted for the view to act on.
 */
#pragma once

// The remote-control accessories for QML: how many there are, their records,
// and the state of the key-mapping view (which remote, open or not).

#include "app/code/model/device/RemoteDeviceManage.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

class RemoteDeviceVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int deviceCount READ deviceCount NOTIFY deviceCountChanged)
    Q_PROPERTY(bool hasDevice READ hasDevice NOTIFY deviceCountChanged)
    Q_PROPERTY(QList<QJsonObject> deviceList READ getDeviceList NOTIFY deviceListChanged)
    Q_PROPERTY(QString selectedDeviceSn READ selectedDeviceSn WRITE setSelectedDeviceSn NOTIFY selectedDeviceChanged)
    Q_PROPERTY(bool showKeyMapping READ showKeyMapping WRITE setShowKeyMapping NOTIFY showKeyMappingChanged)

public:
    explicit RemoteDeviceVM(QObject *parent = nullptr);

    int deviceCount() const;
    bool hasDevice() const;
    QString selectedDeviceSn() const { return selectedDeviceSn_; }
    void setSelectedDeviceSn(const QString &sn);
    bool showKeyMapping() const { return showKeyMapping_; }
    void setShowKeyMapping(bool show);

    // Builds a fresh list of records on every read; QML gets a new value after deviceListChanged.
    Q_INVOKABLE QList<QJsonObject> getDeviceList() const;
    // Empty when no remote has exactly this serial number.
    Q_INVOKABLE QJsonObject getDeviceInfo(const QString &sn) const;
    Q_INVOKABLE void openKeyMapping(const QString &sn);
    Q_INVOKABLE void closeKeyMapping();
    Q_INVOKABLE void openRemoteControlSetting();

signals:
    void deviceCountChanged();
    void deviceListChanged();
    void selectedDeviceChanged();
    void showKeyMappingChanged();
    void openSettingRequested();

private slots:
    void onDeviceAdded(RemoteDeviceInfo device);
    void onDeviceRemoved(QString serialNumber);
    void onDeviceCountChanged(int count);

private:
    // Static and shared by the list getter and the single-device getter, so both produce the same
    // five fields.
    static QJsonObject record(const RemoteDeviceInfo &device);

    // Set once in the constructor to the registry singleton; this object does not own it.
    RemoteDeviceManage *registry_;
    QString selectedDeviceSn_;
    // Starts closed; only the setter, openKeyMapping, closeKeyMapping and the removal of the
    // selected remote change it.
    bool showKeyMapping_ = false;
};
