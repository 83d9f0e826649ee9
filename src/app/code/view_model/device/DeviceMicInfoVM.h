#pragma once

// The microphone section of the device page: the controlled device's
// microphone state, the microphone choices of wireless devices and the live
// input level. Metering runs exactly while at least one microphone panel is
// visible, because every captured audio frame costs a GUI-thread event while
// it runs.

#include "app/code/DeviceType.h"
#include "app/code/model/device/DeviceMicInfo.h"
#include "app/code/view_model/global/ListItemConfig.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

class DeviceMicInfoVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<ListItemConfig *> deviceMicOptions READ deviceMicOptions WRITE setDeviceMicOptions NOTIFY
                   deviceMicOptionsChanged)
    Q_PROPERTY(QJsonObject deviceMicInfo READ deviceMicInfo WRITE setDeviceMicInfo NOTIFY deviceMicInfoChanged)
    Q_PROPERTY(int micLevel READ micLevel WRITE setMicLevel NOTIFY micLevelChanged)

public:
    explicit DeviceMicInfoVM(QObject *parent = nullptr);
    ~DeviceMicInfoVM() override;

    QList<ListItemConfig *> deviceMicOptions() const { return deviceMicOptions_; }
    void setDeviceMicOptions(const QList<ListItemConfig *> &value);
    QJsonObject deviceMicInfo() const { return deviceMicInfo_; }
    void setDeviceMicInfo(const QJsonObject &value);
    int micLevel() const { return micLevel_; }
    void setMicLevel(int value);

    // A panel counts while it is visible and alive; identity, not a shared
    // flag, because a rebuilt panel announces itself before the old one's
    // destruction report arrives.
    Q_INVOKABLE void setAudioPanelVisible(QObject *panel, bool visible);
    // An empty key means the controlled device.
    Q_INVOKABLE void changeActiveDeviceMic(const QString &deviceKey, int type);
    Q_INVOKABLE void changeDeviceMicGain(const QString &deviceKey, float val);
    // val is the slider's 0 to 100.
    Q_INVOKABLE void changeDeviceVolume(const QString &deviceKey, int val);
    Q_INVOKABLE void changeIsAutoGain(const QString &deviceKey, bool isAgc);
    Q_INVOKABLE void toggleMicIsMute(const QString &deviceKey);

signals:
    void deviceMicOptionsChanged(QList<ListItemConfig *> value);
    void deviceMicInfoChanged(QJsonObject value);
    void micLevelChanged(int value);

private slots:
    void retranslateOptions();
    void onControlledDeviceChanged(std::pair<QString, quint32> controlledDevice,
                                   std::pair<QString, quint32> oldDevice = {QString(), 0});
    void onDeviceMicInfoChanged(QString deviceKey, std::optional<DeviceMicInfo> info);
    void onVolumeChanged(uint micDeviceIndex, int leftVolume, int rightVolume);
    void onAudioPanelDestroyed(QObject *panel);

private:
    void initOptions();
    void updateMicOptions(DeviceType type);
    void updateLevelMonitor(bool on);
    // Deletes the given choices unless the property still shows them.
    void releaseOptions(const QList<ListItemConfig *> &options);

    QList<ListItemConfig *> deviceMicOptions_;
    QJsonObject deviceMicInfo_;
    int micLevel_ = 0;
    QList<ListItemConfig *> allMicOptions_;
    quint32 deviceIndex_ = 0;
    QSet<QObject *> visiblePanels_;
};
