#pragma once

// A camera's built-in or attached microphone as the camera reports it.

#include <QJsonObject>
#include <QMetaType>
#include <QObject>

#include <cstdint>
#include <optional>

// Which microphone is active. The HID layer maps the camera's microphone
// index onto these: 0 to BuildInMic, 2 to ExternalMic, anything else to Other.
enum class DeviceMicType : std::uint8_t {
    BuildInMic = 1,
    ExternalMic = 2,
    Other = 3,
};
Q_DECLARE_METATYPE(DeviceMicType)
Q_DECLARE_METATYPE(std::optional<DeviceMicType>)

// Held by value in the device record: copies have no parent, and their
// change signals reach nobody. Listeners follow the registry's signal.
class DeviceMicInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<DeviceMicType> deviceMicType READ getDeviceMicType
                   WRITE setDeviceMicType NOTIFY deviceMicTypeChanged)
    Q_PROPERTY(float deviceMicGain READ getDeviceMicGain WRITE setDeviceMicGain
                   NOTIFY deviceMicGainChanged)
    Q_PROPERTY(float deviceMicGainMin READ getDeviceMicGainMin WRITE setDeviceMicGainMin
                   NOTIFY deviceMicGainMinChanged)
    Q_PROPERTY(float deviceMicGainMax READ getDeviceMicGainMax WRITE setDeviceMicGainMax
                   NOTIFY deviceMicGainMaxChanged)
    Q_PROPERTY(float deviceVolume READ getDeviceVolume WRITE setDeviceVolume
                   NOTIFY deviceVolumeChanged)
    Q_PROPERTY(bool isAutoGain READ getIsAutoGain WRITE setIsAutoGain NOTIFY isAutoGainChanged)
    Q_PROPERTY(bool isMute READ getIsMute WRITE setIsMute NOTIFY isMuteChanged)

public:
    explicit DeviceMicInfo(QObject *parent = nullptr);
    DeviceMicInfo(const DeviceMicInfo &other);
    // Takes the other's values one property at a time and signals each one
    // that changed; a float that is NaN always counts as changed.
    DeviceMicInfo &operator=(const DeviceMicInfo &other);

    std::optional<DeviceMicType> getDeviceMicType() const { return m_deviceMicType; }
    float getDeviceMicGain() const { return m_deviceMicGain; }
    float getDeviceMicGainMin() const { return m_deviceMicGainMin; }
    float getDeviceMicGainMax() const { return m_deviceMicGainMax; }
    // A fraction from 0 to 1.
    float getDeviceVolume() const { return m_deviceVolume; }
    bool getIsAutoGain() const { return m_isAutoGain; }
    bool getIsMute() const { return m_isMute; }

    // Each stores and signals only a different value.
    void setDeviceMicType(const std::optional<DeviceMicType> &value);
    void setDeviceMicGain(float value);
    void setDeviceMicGainMin(float value);
    void setDeviceMicGainMax(float value);
    void setDeviceVolume(float value);
    void setIsAutoGain(bool value);
    void setIsMute(bool value);

    // "deviceMicType" only when a type is set.
    QJsonObject toJson() const;

signals:
    void deviceMicTypeChanged(std::optional<DeviceMicType> value);
    void deviceMicGainChanged(float value);
    void deviceMicGainMinChanged(float value);
    void deviceMicGainMaxChanged(float value);
    void deviceVolumeChanged(float value);
    void isAutoGainChanged(bool value);
    void isMuteChanged(bool value);

private:
    std::optional<DeviceMicType> m_deviceMicType;
    float m_deviceMicGain = 0.0f;
    float m_deviceMicGainMin = -3.0f;
    float m_deviceMicGainMax = 3.0f;
    float m_deviceVolume = 0.0f;
    bool m_isAutoGain = true;
    bool m_isMute = false;
};

Q_DECLARE_METATYPE(DeviceMicInfo)
Q_DECLARE_METATYPE(std::optional<DeviceMicInfo>)
