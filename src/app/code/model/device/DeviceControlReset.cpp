// The facade's resets (factory, gimbal, effects) and the bookkeeping of a
// device's Wi-Fi network.

#include "DeviceControlManage.h"

#include "app/code/model/device/DeviceCapabilityConfig.h"
#include "app/code/model/device/DeviceCtrlConfig.h"
#include "app/code/model/device/DeviceModuleConfig.h"
#include "app/code/model/device/HidConfigManage.h"
#include "app/code/model/device/ModelDefaultConfig.h"
#include "app/code/model/device/NetConfigManage.h"
#include "app/code/model/device/UvcFilterManage.h"
#include "app/code/model/device/WirelessNetworkInfo.h"

#include <QDebug>

namespace {

VideoDeviceManage *registry()
{
    return VideoDeviceManage::getInstance();
}

// Formats a capability mask as lower-case hexadecimal with no prefix, so 0x30 gives "30"; the log
// lines put "0x" in front themselves.
QString hex(std::uint64_t mask)
{
    return QString::number(mask, 16);
}

// Multi-spectral colour restoration is on from the factory. The stored flag
// starting false only means the device has not reported it yet.
void restoreMultiSpectral(DeviceControlManage &, const QString &deviceKey, DeviceType)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    // Switches colour restoration on when the record has no settings yet or its stored flag is
    // off; a device whose record already says on gets no command. The 1 sent is the on value.
    if (!config || !config->isMultiSpectralOpen)
        HidConfigManage::getInstance()->sendSetMultiSpectral(deviceKey, 1);
}

// One rule per capability of the effects page; the table is also what the
// reset checks the page against, so a module added there without a rule is
// reported.
const QList<EffectRestoreRule> &effectRestoreRules()
{
    using Phase = RestorePhase;
    // Built once on first use and walked in this order within each phase, so metering is sent
    // before focus mode. A rule with an empty action sends nothing and only marks its capability
    // as covered for the check in uncoveredEffectCapabilities; those parameters come back through
    // resetUvcParams.
    static const QList<EffectRestoreRule> rules = {
        {CAP_METER, Phase::BeforeUvcReset,
         [](DeviceControlManage &ctl, const QString &key, DeviceType type) {
             const ModelDefaultConfig &defaults = ModelDefaultConfig::getInstance();
             // A model without metering modes gets no metering send; the square is left empty, so
             // only the mode changes.
             if (defaults.hasMeterModes(type))
                 ctl.sendSetMeterMode(key, defaults.defaultMeterMode(type), SquareInfo{});
         },
         "测光方式 → 机型默认"},
        {CAP_FOCUS_MODE, Phase::BeforeUvcReset,
         [](DeviceControlManage &ctl, const QString &key, DeviceType type) {
             const ModelDefaultConfig &defaults = ModelDefaultConfig::getInstance();
             // As with metering: only a model that has focus modes gets its default, with an empty
             // square.
             if (defaults.hasFocusModes(type))
                 ctl.sendSetFocusMode(key, defaults.defaultFocusMode(type), SquareInfo{});
         },
         "对焦方式 → 机型默认（Focus.qml 改它时会连带下发 meterMode，故两者都要恢复，否则重置后分叉）"},
        {CAP_HDR, Phase::BeforeUvcReset,
         [](DeviceControlManage &ctl, const QString &key, DeviceType) { ctl.sendSetImageHdrSwitch(key, false); },
         "HDR → 关"},
        {CAP_LOW_LIGHT, Phase::BeforeUvcReset,
         [](DeviceControlManage &ctl, const QString &key, DeviceType) { ctl.sendSetLowLightSwitch(key, false); },
         "低光模式（夜景）→ 关"},
        {CAP_ADVANCED, Phase::AfterUvcReset, restoreMultiSpectral,
         "色彩还原（多光谱）→ 开。默认值依据《TAVRO STUDIO支持硬件功能差异表》效果区行 28：「获取设备状态，默认打开」。"
         "⚠️ 不要拿 DeviceCtrlConfig::isMultiSpectralOpen 的初值 false "
         "当默认值——那只是设备回读到达前的内存占位，与设备出厂默认无关（曾据此误把重置写成关闭，与规格相反）。"
         "另注意该行渲染在效果 tab 的 uvcParamColor 内，但门控能力挂在 advanced tab 上，故推导不出、需靠本表登记"},
        {CAP_ANTI_FLICKER_AUTO, Phase::AfterUvcReset,
         [](DeviceControlManage &ctl, const QString &key, DeviceType) { ctl.sendSetPowerLineMode(key, true); },
         "防闪烁自动/手动 → 自动。设备出厂默认为自动（已向产品确认；规格表效果区行 35 "
         "只写了「支持手动/自动设置电力线频率」、未写默认值，故此项不是从规格表读出来的）。⚠️ 同样不要拿 "
         "UvcConfigVM::antiFlickerAutoMode_ 的初值 true "
         "当依据——那是设备回读到达前的内存占位，与设备默认无关（色彩还原就曾这样推错）。必须排在 UVC 全量之后：那批 SET "
         "含把 PowerLineFrequency 打回具体 50/60Hz 值，而下发具体频率值在无 HID 模式能力的机型上等价于切手动（见 "
         "UvcConfigVM::setAntiFlickerAutoMode），放前面有被反向覆盖成手动的风险"},
        {CAP_FOCUS, Phase::BeforeUvcReset, {}, "对焦远近值，标准 UVC 参数"},
        {CAP_UVC_PARAM, Phase::BeforeUvcReset, {}, "EV/增益/白平衡/亮度等，标准 UVC 参数"},
        {CAP_ANTI_FLICKER, Phase::BeforeUvcReset, {}, "防闪烁频率值，标准 UVC 参数"},
        {CAP_UVC_ADVANCE_TITLE, Phase::BeforeUvcReset, {}, "高级设置标题行"},
        {CAP_EFFECTS_RESTORE, Phase::BeforeUvcReset, {}, "重置按钮自身"},
    };
    return rules;
}

} // namespace

// --- factory reset -------------------------------------------------------------

void DeviceControlManage::resetFactory(QString deviceKey)
{
    // getConnectedType gives an optional; an empty one equals neither type, so an unknown key
    // falls through both branches and nothing is sent.
    const std::optional<ConnectedType> type = registry()->getConnectedType(deviceKey);
    if (type == ConnectedType::USB_CONNECTED) {
        // USB order: UVC parameters first, then the factory-reset command, the commit, and a fresh
        // HDR query. The stored HDR flag changes only when the device answers that query, since
        // senders store nothing.
        UvcFilterManage::getInstance()->resetUvcParams(deviceKey);
        HidConfigManage::getInstance()->sendResetFactory(deviceKey);
        UvcFilterManage::getInstance()->commitSonixReset(deviceKey);
        HidConfigManage::getInstance()->sendGetHdrSta(deviceKey);
    } else if (type == ConnectedType::WIFI_CONNECTED) {
        // A network device gets the same reset in two calls over the network channel. Any other
        // connection type gets nothing.
        NetConfigManage::getInstance()->resetUvcParams(deviceKey);
        NetConfigManage::getInstance()->sendResetFactory(deviceKey);
    }
}

void DeviceControlManage::onResetFactoryResult(QString deviceKey, bool isSuccess, bool isRestart)
{
    // Only a successful reset clears the custom name, by storing an empty one. A failure leaves
    // the name as it was.
    if (isSuccess)
        registry()->updateCustomDeviceName(deviceKey, QString());
    // Each manager refreshes its own kind of device.
    HidConfigManage::getInstance()->onResetFactoryResult(deviceKey, isSuccess, isRestart);
    NetConfigManage::getInstance()->onResetFactoryResult(deviceKey, isSuccess, isRestart);
    // Two signals: one carries the key for listeners of a single device, the other carries only
    // the outcome for the dialog that shows it.
    emit sigResetFactoryResult(deviceKey, isSuccess, isRestart);
    emit sigShowResetFactoryResult(isSuccess, isRestart);
}

// --- gimbal reset ----------------------------------------------------------------

void DeviceControlManage::resetCloudPlatform(QString deviceKey)
{
    // An unknown key sends nothing.
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    // The sends use the key stored in the record, not the one passed in.
    const QString key = device->getDeviceKey();
    // The axes are zeroed first. The mode is then switched from 1 to 0, but only when the stored
    // mode is 1; any other stored mode, or a record without settings, keeps its mode.
    sendSetMotorZeroPos(key);
    const std::optional<DeviceCtrlConfig> config = device->getDeviceCtrlConfig();
    // The send itself skips a device that meanwhile reports mode 0.
    if (config && config->deviceMode == DeviceMode{1})
        sendSetDeviceMode(key, DeviceMode{0});
}

// --- the device's Wi-Fi network -----------------------------------------------------

bool DeviceControlManage::updateDeviceNetworkInfo(QString deviceKey, QString macAddress, QString ssid,
                                                  int signalStrength)
{
    // The MAC is written before the lookup, so the write is tried even when the lookup then fails
    // and false is returned.
    registry()->updateDeviceMacAddress(deviceKey, macAddress);
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device) {
        qWarning().noquote() << "updateDeviceNetworkInfo: device not found, deviceKey:" << deviceKey;
        return false;
    }
    // Starts from the stored Wi-Fi info, or a default one. SSID and MAC are always overwritten.
    WirelessNetworkInfo wifi = device->getConnWifiInfo().value_or(WirelessNetworkInfo());
    wifi.setSsid(ssid);
    // A strength of 0 keeps the strength stored before.
    if (signalStrength != 0)
        wifi.setSignalStrength(signalStrength);
    wifi.setMacAddress(macAddress);
    registry()->updateDeviceConnWifiInfo(deviceKey, wifi);
    // An empty SSID still stores the Wi-Fi info, but it returns false without touching the
    // saved-network map.
    if (ssid.isEmpty())
        return false;

    ConfiguringNetInfo netInfo = device->getConfiguringNetInfo();
    NetInfo known;
    // True only for an SSID already in the configuring-network map. It is then marked saved, and
    // its stored encryption flag and pass phrase are kept.
    if (netInfo.findNetInfo(ssid, known)) {
        netInfo.setNetInfoConfig(ssid, true, known.isEncrypted, known.psk);
        registry()->updateDeviceConfiguringNetInfo(deviceKey, netInfo);
        qInfo().noquote() << "updateDeviceNetworkInfo, ssid:" << ssid << " | isSaved:" << true << " | isEncrypted:"
                          << known.isEncrypted;
        // The pass phrase itself never reaches a log.
        qDebug().noquote() << "updateDeviceNetworkInfo, psk:" << pskForLog(known.psk);
        return true;
    }
    qInfo().noquote() << "updateDeviceNetworkInfo, ssid:" << ssid << " | not in map, querying history";
    // An SSID not in the map is recorded as saved and encrypted with an empty pass phrase. The
    // device is then asked for its SSID history, and the call returns false.
    netInfo.setNetInfoConfig(ssid, true, true, QString());
    registry()->updateDeviceConfiguringNetInfo(deviceKey, netInfo);
    qInfo().noquote()
        << "[调用追踪] DeviceControlManage::updateDeviceNetworkInfo() [SSID不在map] -> sendGetSsidHistory, deviceKey:"
        << deviceKey << ", ssid:" << ssid;
    HidConfigManage::getInstance()->sendGetSsidHistory(deviceKey, ssid);
    return false;
}

// --- effect reset ------------------------------------------------------------------

std::uint64_t DeviceControlManage::effectsCapabilityMask()
{
    // ORs the capability masks of the children of the first top-level group whose value is
    // "effects"; children with 0x1 and 0x4 give 0x5. It gives 0 when there is no such group.
    for (const DeviceModuleConfig &group : DeviceModuleManage::getInstance()->getModules()) {
        if (group.getValue() != QLatin1String("effects"))
            continue;
        std::uint64_t mask = 0;
        for (const DeviceModuleConfig &module : group.getChildren())
            mask |= module.getCapabilityMask();
        return mask;
    }
    return 0;
}

std::uint64_t DeviceControlManage::uncoveredEffectCapabilities(std::uint64_t effectsCaps, std::uint64_t covered)
{
    // Effect capabilities that no rule names. For effectsCaps 0x7 and covered 0x5 the result is
    // 0x2, which is logged as a warning and returned.
    const std::uint64_t missing = effectsCaps & ~covered;
    if (missing != 0) {
        qWarning().noquote()
            << "[DeviceControlManage] restoreEffectParams: "
               "效果能力未登记恢复规则，重置将漏掉它对应的参数，请在 effectRestoreRules() 补登记。caps: 0x"
                   + hex(missing);
    }
    return missing;
}

void DeviceControlManage::runRestoreRules(RestorePhase phase, const QString &deviceKey, DeviceType type,
                                          std::uint64_t caps)
{
    for (const EffectRestoreRule &rule : effectRestoreRules()) {
        // A rule runs only when its phase matches, it has an action, and its mask shares at least
        // one bit with the device's capabilities.
        if (rule.phase != phase || !rule.action || (rule.capabilityMask & caps) == 0)
            continue;
        qInfo().noquote() << "[DeviceControlManage] restoreEffectParams ->" << QString::fromUtf8(rule.description);
        rule.action(*this, deviceKey, type);
    }
}

void DeviceControlManage::restoreEffectParams(const QString &deviceKey)
{
    const std::optional<VideoDeviceInfo> device = registry()->getVideoDeviceByKey(deviceKey);
    if (!device)
        return;
    const QString key = device->getDeviceKey();
    const DeviceType type = device->getDeviceType();
    // Rules go by the whole mask: some effect settings are gated by
    // capabilities of other pages.
    const std::uint64_t caps = DeviceCapabilityConfig::getInstance().capabilities(type);
    // The effects-page subset decides only whether anything is reset and what the coverage check
    // looks at.
    const std::uint64_t effectsCaps = caps & effectsCapabilityMask();
    // A device without any effects capability gets no rule sends and no UVC reset.
    if (effectsCaps == 0) {
        qInfo().noquote() << "[DeviceControlManage] restoreEffectParams: no effects capability, skip."
                          << "deviceKey:" << key;
        return;
    }
    qInfo().noquote() << "[DeviceControlManage] restoreEffectParams: deviceKey:" << key
                      << "effectsCaps: 0x" + hex(effectsCaps);
    std::uint64_t covered = 0;
    // Every rule counts toward coverage, including those with an empty action.
    for (const EffectRestoreRule &rule : effectRestoreRules())
        covered |= rule.capabilityMask;
    uncoveredEffectCapabilities(effectsCaps, covered);

    // The before-phase rules run first, then the full UVC reset, then the after-phase rules. The
    // after-phase sends therefore come last and cannot be overwritten by values the UVC reset
    // writes.
    runRestoreRules(RestorePhase::BeforeUvcReset, key, type, caps);
    resetUvcParams(key);
    runRestoreRules(RestorePhase::AfterUvcReset, key, type, caps);
}
