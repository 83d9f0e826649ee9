/*
 * Builds a fixed tree of device page modules and answers, for a device type, whether a module or a
 * group applies. DeviceModuleManage's constructor fills five groups through group(), which makes
 * every leaf with addModule and an All match on its capability. isSupported walks the tree: groups
 * follow their children, and leaves follow their capability mask or device-type list. The manager
 * is a single instance made on first use.
 */
#include "DeviceModuleConfig.h"

#include <QMetaType>

#include <initializer_list>
#include <utility>

bool DeviceModuleConfig::isSupported(DeviceType type) const
{
    // A node with children is decided by them alone: it applies when any child applies, and its
    // own mask and device types are skipped.
    if (!m_children.isEmpty()) {
        for (const DeviceModuleConfig &child : m_children) {
            if (child.isSupported(type))
                return true;
        }
        return false;
    }
    // A nonzero mask hands the decision to the capability registry with the stored match mode, and
    // the device-type list is then not consulted.
    if (m_capabilityMask != 0)
        return DeviceCapabilityConfig::getInstance().matchCapabilities(type, m_capabilityMask, m_matchMode);
    // With no mask, an empty type list means every device type, so a leaf with mask 0 and no types
    // is supported everywhere.
    return m_deviceTypes.isEmpty() || m_deviceTypes.contains(type);
}

void registerDeviceModuleConfigMetaTypes()
{
    // The string names let these types be found by name, as queued signal arguments and QVariant
    // contents need.
    qRegisterMetaType<DeviceModuleConfig>("DeviceModuleConfig");
    qRegisterMetaType<QList<DeviceModuleConfig>>("QList<DeviceModuleConfig>");
}

DeviceModuleConfig DeviceModuleManage::addModule(const QString &value, std::uint64_t capabilityMask,
                                                 CapabilityMatch matchMode, const QString &label, const QString &icon)
{
    // Sets no children and no device-type list, so the result is a leaf that isSupported decides
    // by its mask, or accepts for every type when the mask is 0.
    DeviceModuleConfig module;
    module.setValue(value);
    module.setCapability(capabilityMask, matchMode);
    module.setLabel(label);
    module.setIcon(icon);
    return module;
}

namespace {

using Modules = std::initializer_list<std::pair<const char *, DeviceCapability>>;

DeviceModuleConfig group(const char *value, const char *label, Modules modules)
{
    DeviceModuleConfig node;
    node.setValue(QString::fromLatin1(value));
    node.setLabel(QString::fromLatin1(label));
    // The icon path comes from the group value, so "view" gives
    // ":res2/data/image/icon/device_page/device_opt/view.svg"; the leaves get no label and no
    // icon.
    node.setIcon(QStringLiteral(":res2/data/image/icon/device_page/device_opt/%1.svg").arg(QLatin1String(value)));
    QList<DeviceModuleConfig> children;
    for (const auto &[moduleValue, capability] : modules)
        children.append(DeviceModuleManage::addModule(QString::fromLatin1(moduleValue), capability,
                                                      CapabilityMatch::All, QString(), QString()));
    node.setChildren(children);
    return node;
}

} // namespace

DeviceModuleManage::DeviceModuleManage()
{
    // Groups are appended in this order, and each group's modules keep the order they are listed
    // in.
    m_modules.append(group("view", "View",
                           {{"deviceMode", CAP_DEVICE_MODE},
                            {"cloudControl", CAP_CLOUD_CONTROL},
                            {"presetPos", CAP_PRESET_POS}}));
    m_modules.append(group("effects", "Effects",
                           {{"meter", CAP_METER},
                            {"focusMode", CAP_FOCUS_MODE},
                            {"focus", CAP_FOCUS},
                            {"uvcParamExposure", CAP_UVC_PARAM},
                            {"uvcAdvanceAntiFlicker", CAP_ANTI_FLICKER},
                            {"uvcParamColor", CAP_UVC_PARAM},
                            {"uvcAdvanceTitle", CAP_UVC_ADVANCE_TITLE},
                            {"uvcAdvanceHDR", CAP_HDR},
                            {"uvcAdvanceLowLight", CAP_LOW_LIGHT},
                            {"effectsRestore", CAP_EFFECTS_RESTORE}}));
    // The group's own mask is never consulted: a group is decided by its
    // modules, which carry the same bit.
    DeviceModuleConfig advanced =
        group("advanced", "Advanced", {{"colorGradingSimple", CAP_ADVANCED}, {"detailEnhancement", CAP_ADVANCED}});
    advanced.setCapability(CAP_ADVANCED, CapabilityMatch::Any);
    m_modules.append(advanced);
    m_modules.append(group("assistance", "Assistance",
                           {{"microphoneWired", CAP_MICROPHONE_WIRED},
                            {"microphoneWireless", CAP_MICROPHONE_WIRELESS},
                            {"audioMode", CAP_AUDIO_MODE},
                            {"deviceLight", CAP_DEVICE_LIGHT},
                            {"autoPrivacy", CAP_AUTO_PRIVACY},
                            {"gestureControl", CAP_GESTURE_CONTROL},
                            {"autoRotate", CAP_AUTO_ROTATE},
                            {"unionRemote", CAP_UNION_REMOTE},
                            {"cameraDirection", CAP_CAMERA_DIRECTION},
                            {"hdmiOutput", CAP_HDMI_OUTPUT},
                            {"sdRecordingQty", CAP_SD_RECORDING_QTY},
                            {"powerOnWhenUsbConnect", CAP_POWER_ON_WHEN_USB_CONNECT},
                            {"autoPowerOff", CAP_AUTO_POWER_OFF},
                            {"ledIndicatorBrightness", CAP_LED_INDICATOR_BRIGHTNESS},
                            {"singleClickSetOfPower", CAP_SINGLE_CLICK_SET_OF_POWER}}));
    m_modules.append(group("status", "Status",
                           {{"wiredDeviceStatus", CAP_WIRED_DEVICE_STATUS},
                            {"deviceInfo", CAP_DEVICE_INFO},
                            {"wifiInfo", CAP_WIFI_INFO},
                            {"sdInfo", CAP_SD_INFO},
                            {"deviceRemove", CAP_DEVICE_REMOVE}}));
}

DeviceModuleManage *DeviceModuleManage::getInstance()
{
    // Constructed on the first call, once even if first calls race, as C++ guarantees for
    // function-local statics; the pointer stays valid until the program exits.
    static DeviceModuleManage instance;
    return &instance;
}
