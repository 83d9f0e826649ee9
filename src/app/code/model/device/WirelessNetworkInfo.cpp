/*
 * Fills in one Wi-Fi network's fields, turning each strength it is given into a 0 to 3 level and
 * an icon path, and writes the fields out as JSON. Alongside, a camera's set-up state keeps
 * per-SSID credentials, and pskForLog reduces a pass phrase to whether it is set and its length.
 */
#include "WirelessNetworkInfo.h"

#include <array>

namespace {

// Indexed by level: 0 is the grey icon, 1 to 3 the bar icons.
constexpr std::array<const char *, 4> kWifiLevelIcons{
    ":res2/data/image/icon/wifi/gray.svg",
    ":res2/data/image/icon/wifi/wifi_1.svg",
    ":res2/data/image/icon/wifi/wifi_2.svg",
    ":res2/data/image/icon/wifi/wifi_3.svg",
};

} // namespace

void WirelessNetworkInfo::setSignalStrength(int value)
{
    signalStrength = value;
    // Level and icon are recomputed on every set, so they always follow the latest strength.
    signalStrengthLevel = signalLevelForStrength(value);
    wifiLevelImg = wifiLevelImgForLevel(signalStrengthLevel);
}

// Worked: -60 dBm gives 2 and -80 gives 0; raw 190 gives 2 and raw 100 gives 0. A value of 0 takes
// the dBm branch and gives 3.
int WirelessNetworkInfo::signalLevelForStrength(int strength)
{
    if (strength <= 0) {
        if (strength >= -50)
            return 3;
        if (strength >= -65)
            return 2;
        if (strength >= -75)
            return 1;
        return 0;
    }
    if (strength >= 207)
        return 3;
    if (strength >= 187)
        return 2;
    if (strength >= 172)
        return 1;
    return 0;
}

QString WirelessNetworkInfo::wifiLevelImgForLevel(int level)
{
    const std::size_t index = (level >= 1 && level <= 3) ? std::size_t(level) : 0;
    // Level 2 gives "qrc:res2/data/image/icon/wifi/wifi_2.svg"; 0, negatives and values above 3
    // give the grey icon.
    return QLatin1String("qrc") + QLatin1String(kWifiLevelIcons[index]);
}

// Keys are the member names; this type holds no pass phrase to be written.
QJsonObject WirelessNetworkInfo::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("ssid"), ssid);
    object.insert(QLatin1String("macAddress"), macAddress);
    object.insert(QLatin1String("signalStrength"), signalStrength);
    object.insert(QLatin1String("signalStrengthLevel"), signalStrengthLevel);
    object.insert(QLatin1String("wifiLevelImg"), wifiLevelImg);
    object.insert(QLatin1String("isConnected"), isConnected);
    object.insert(QLatin1String("isEncrypted"), isEncrypted);
    object.insert(QLatin1String("bssid"), bssid);
    object.insert(QLatin1String("ssidLen"), ssidLen);
    return object;
}

bool ConfiguringNetInfo::findNetInfo(const QString &ssid, NetInfo &out) const
{
    const auto it = netInfoMap.constFind(ssid);
    if (it == netInfoMap.constEnd())
        return false;
    out = *it;
    return true;
}

void ConfiguringNetInfo::setNetInfoConfig(const QString &ssid, bool isSaved, bool isEncrypted,
                                          const QString &psk)
{
    if (ssid.isEmpty())
        return;
    // insert replaces any entry already held for the same SSID.
    netInfoMap.insert(ssid, NetInfo{isSaved, isEncrypted, psk});
}

QString pskForLog(const QString &psk)
{
    // QString::size counts UTF-16 units, so "abcdefgh" gives "set, length 8".
    return psk.isEmpty() ? QStringLiteral("empty") : QStringLiteral("set, length %1").arg(psk.size());
}
