#pragma once

// The device page's tabs (groups) and their setting modules, with the
// capability each needs. The module view model keeps the nodes the
// controlled device supports; the effect reset reads the effects group.

#include "app/code/DeviceType.h"
#include "app/code/model/device/DeviceCapabilityConfig.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>

// One group or module of the tree.
class DeviceModuleConfig
{
public:
    QString getLabel() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    QString getValue() const { return m_value; }
    void setValue(const QString &value) { m_value = value; }
    QString getIcon() const { return m_icon; }
    void setIcon(const QString &icon) { m_icon = icon; }
    QList<DeviceModuleConfig> getChildren() const { return m_children; }
    void setChildren(const QList<DeviceModuleConfig> &children) { m_children = children; }
    QList<DeviceType> getDeviceTypes() const { return m_deviceTypes; }
    void setDeviceTypes(const QList<DeviceType> &deviceTypes) { m_deviceTypes = deviceTypes; }
    bool isFixedBottom() const { return m_fixedBottom; }
    void setFixedBottom(bool fixedBottom) { m_fixedBottom = fixedBottom; }
    std::uint64_t getCapabilityMask() const { return m_capabilityMask; }
    CapabilityMatch getMatchMode() const { return m_matchMode; }
    void setCapability(std::uint64_t mask, CapabilityMatch mode)
    {
        m_capabilityMask = mask;
        m_matchMode = mode;
    }

    // A node with children: one of them is supported (its own mask and
    // types are not consulted). A leaf with a mask: the capability table
    // matches it. A leaf without one: its type list is empty or holds type.
    bool isSupported(DeviceType type) const;

private:
    QString m_label;
    QString m_value;
    QString m_icon;
    QList<DeviceModuleConfig> m_children;
    QList<DeviceType> m_deviceTypes;
    bool m_fixedBottom = false;
    std::uint64_t m_capabilityMask = 0;
    CapabilityMatch m_matchMode = CapabilityMatch::All;
};

Q_DECLARE_METATYPE(DeviceModuleConfig)

// Registers "DeviceModuleConfig" and "QList<DeviceModuleConfig>" by name.
void registerDeviceModuleConfigMetaTypes();

class DeviceModuleManage : public QObject
{
    Q_OBJECT

public:
    // The one instance, built on first use; the tree never changes after.
    static DeviceModuleManage *getInstance();

    // A copy of the five groups with their modules, in display order.
    QList<DeviceModuleConfig> getModules() const { return m_modules; }

    static DeviceModuleConfig addModule(const QString &value, std::uint64_t capabilityMask, CapabilityMatch matchMode,
                                        const QString &label, const QString &icon);

private:
    DeviceModuleManage();

    QList<DeviceModuleConfig> m_modules;
};
