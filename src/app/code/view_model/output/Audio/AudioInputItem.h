#pragma once

// One microphone whose sound may enter the program's mix: a microphone of
// one of our maker's devices (USB or network) or another maker's USB
// microphone. A plain notifying record; the rules that tie its properties
// together are the audio view model's. Its properties are also the keys of
// its entry in Audio.json.

#include "app/code/view_model/output/Audio/MicPickupMode.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

class AudioInputItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint micIndex READ micIndex WRITE setMicIndex NOTIFY micIndexChanged)
    Q_PROPERTY(QString deviceKey READ deviceKey WRITE setDeviceKey NOTIFY deviceKeyChanged)
    Q_PROPERTY(QString productName READ productName WRITE setProductName NOTIFY productNameChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int muteStoreValue READ muteStoreValue WRITE setMuteStoreValue NOTIFY muteStoreValueChanged)
    Q_PROPERTY(int masterStoreValue READ masterStoreValue WRITE setMasterStoreValue NOTIFY masterStoreValueChanged)
    Q_PROPERTY(MicPickupMode masterStoreMode READ masterStoreMode WRITE setMasterStoreMode NOTIFY
                   masterStoreModeChanged)
    Q_PROPERTY(double delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(MicPickupMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool isMute READ isMute WRITE setIsMute NOTIFY isMuteChanged)
    Q_PROPERTY(bool is3rdDevice READ is3rdDevice WRITE setIs3rdDevice NOTIFY is3rdDeviceChanged)
    Q_PROPERTY(bool isShow READ isShow WRITE setIsShow NOTIFY isShowChanged)
    Q_PROPERTY(bool isUSB READ isUSB WRITE setIsUSB NOTIFY isUSBChanged)
    Q_PROPERTY(bool isOnline READ isOnline WRITE setIsOnline NOTIFY isOnlineChanged)

public:
    explicit AudioInputItem(QObject *parent = nullptr);

    uint micIndex() const { return micIndex_; }
    QString deviceKey() const { return deviceKey_; }
    QString productName() const { return productName_; }
    QString name() const { return name_; }
    int value() const { return value_; }
    int muteStoreValue() const { return muteStoreValue_; }
    int masterStoreValue() const { return masterStoreValue_; }
    MicPickupMode masterStoreMode() const { return masterStoreMode_; }
    double delay() const { return delay_; }
    MicPickupMode mode() const { return mode_; }
    bool isMute() const { return isMute_; }
    bool is3rdDevice() const { return is3rdDevice_; }
    bool isShow() const { return isShow_; }
    bool isUSB() const { return isUSB_; }
    bool isOnline() const { return isOnline_; }

    void setMicIndex(uint value);
    void setDeviceKey(const QString &value);
    void setProductName(const QString &value);
    void setName(const QString &value);
    void setValue(int value);
    void setMuteStoreValue(int value);
    void setMasterStoreValue(int value);
    void setMasterStoreMode(MicPickupMode value);
    void setDelay(double value);
    void setMode(MicPickupMode value);
    void setIsMute(bool value);
    void setIs3rdDevice(bool value);
    void setIsShow(bool value);
    void setIsUSB(bool value);
    void setIsOnline(bool value);

    // True while the input carries the master mute: its value and mode are
    // kept in the master store fields and replaced by 0 and Mute.
    bool masterApplied = false;

    // One line for the log.
    QString toString() const;

    // The entry of "inputArray": every property but the capture index, which
    // changes from run to run; the modes as decimal strings.
    QJsonObject toJson() const;
    // Takes the properties the entry names; a value of the wrong kind, or a
    // mode outside the known ones, leaves its property as it is.
    void fromJson(const QJsonObject &object);

signals:
    void micIndexChanged(uint value);
    void deviceKeyChanged(QString value);
    void productNameChanged(QString value);
    void nameChanged(QString value);
    void valueChanged(int value);
    void muteStoreValueChanged(int value);
    void masterStoreValueChanged(int value);
    void masterStoreModeChanged(MicPickupMode value);
    void delayChanged(double value);
    void modeChanged(MicPickupMode value);
    void isMuteChanged(bool value);
    void is3rdDeviceChanged(bool value);
    void isShowChanged(bool value);
    void isUSBChanged(bool value);
    void isOnlineChanged(bool value);

private:
    uint micIndex_ = 0;
    QString deviceKey_;
    QString productName_;
    QString name_;
    int value_ = 100;
    int muteStoreValue_ = 100;
    int masterStoreValue_ = 100;
    MicPickupMode masterStoreMode_ = MicPickupMode::PickupWithVideo;
    double delay_ = 0.0;
    MicPickupMode mode_ = MicPickupMode::PickupWithVideo;
    bool isMute_ = false;
    bool is3rdDevice_ = false;
    bool isShow_ = true;
    bool isUSB_ = true;
    bool isOnline_ = false;
};
