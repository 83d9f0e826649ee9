/*
 * Holds one microphone's reported state as Qt properties whose setters signal on change, and
 * writes that state to JSON. Copying and assignment both go through the setters. So an assignment
 * onto a connected object signals each changed property in a fixed order: type, gain, gain
 * minimum, gain maximum, volume, automatic gain, mute.
 */
#include "DeviceMicInfo.h"

#include "ChangeNotify.h"

DeviceMicInfo::DeviceMicInfo(QObject *parent)
    : QObject(parent)
{
}

// The copy starts with no parent and the default values, then takes the other's values through
// assignment; nothing is connected to it yet, so those signals reach nobody.
DeviceMicInfo::DeviceMicInfo(const DeviceMicInfo &other)
    : QObject(nullptr)
{
    *this = other;
}

DeviceMicInfo &DeviceMicInfo::operator=(const DeviceMicInfo &other)
{
    // Self-assignment returns at once and emits nothing.
    if (this == &other)
        return *this;
    setDeviceMicType(other.m_deviceMicType);
    setDeviceMicGain(other.m_deviceMicGain);
    setDeviceMicGainMin(other.m_deviceMicGainMin);
    setDeviceMicGainMax(other.m_deviceMicGainMax);
    setDeviceVolume(other.m_deviceVolume);
    setIsAutoGain(other.m_isAutoGain);
    setIsMute(other.m_isMute);
    return *this;
}

void DeviceMicInfo::setDeviceMicType(const std::optional<DeviceMicType> &value)
{
    assignAndNotify(this, m_deviceMicType, value, &DeviceMicInfo::deviceMicTypeChanged);
}

void DeviceMicInfo::setDeviceMicGain(float value)
{
    assignAndNotify(this, m_deviceMicGain, value, &DeviceMicInfo::deviceMicGainChanged);
}

void DeviceMicInfo::setDeviceMicGainMin(float value)
{
    assignAndNotify(this, m_deviceMicGainMin, value, &DeviceMicInfo::deviceMicGainMinChanged);
}

void DeviceMicInfo::setDeviceMicGainMax(float value)
{
    assignAndNotify(this, m_deviceMicGainMax, value, &DeviceMicInfo::deviceMicGainMaxChanged);
}

void DeviceMicInfo::setDeviceVolume(float value)
{
    assignAndNotify(this, m_deviceVolume, value, &DeviceMicInfo::deviceVolumeChanged);
}

void DeviceMicInfo::setIsAutoGain(bool value)
{
    assignAndNotify(this, m_isAutoGain, value, &DeviceMicInfo::isAutoGainChanged);
}

void DeviceMicInfo::setIsMute(bool value)
{
    assignAndNotify(this, m_isMute, value, &DeviceMicInfo::isMuteChanged);
}

QJsonObject DeviceMicInfo::toJson() const
{
    QJsonObject object;
    // An unset type leaves the key out; a set one is written as its number, such as 2 for
    // ExternalMic.
    if (m_deviceMicType)
        object.insert(QLatin1String("deviceMicType"), static_cast<int>(*m_deviceMicType));
    // The float members are written as JSON doubles.
    object.insert(QLatin1String("deviceMicGain"), m_deviceMicGain);
    object.insert(QLatin1String("deviceMicGainMin"), m_deviceMicGainMin);
    object.insert(QLatin1String("deviceMicGainMax"), m_deviceMicGainMax);
    object.insert(QLatin1String("deviceVolume"), m_deviceVolume);
    object.insert(QLatin1String("isAutoGain"), m_isAutoGain);
    object.insert(QLatin1String("isMute"), m_isMute);
    return object;
}
