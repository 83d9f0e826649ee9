#pragma once

// Wi-Fi networks of the cameras that can leave USB for a wireless link: one
// network as a camera or the computer sees it, and a camera's Wi-Fi set-up
// state with the networks it holds credentials for.

#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>

class WirelessNetworkInfo
{
public:
    QString getSsid() const { return ssid; }
    void setSsid(const QString &value) { ssid = value; }
    QString getMacAddress() const { return macAddress; }
    void setMacAddress(const QString &value) { macAddress = value; }
    int getSignalStrength() const { return signalStrength; }
    // Also derives the level and its icon.
    void setSignalStrength(int value);
    int getSignalStrengthLevel() const { return signalStrengthLevel; }
    QString getWifiLevelImg() const { return wifiLevelImg; }
    bool getIsConnected() const { return isConnected; }
    void setIsConnected(bool value) { isConnected = value; }
    bool getIsEncrypted() const { return isEncrypted; }
    void setIsEncrypted(bool value) { isEncrypted = value; }
    QString getBssid() const { return bssid; }
    void setBssid(const QString &value) { bssid = value; }
    std::uint8_t getSsidLen() const { return ssidLen; }
    void setSsidLen(std::uint8_t value) { ssidLen = value; }

    QJsonObject toJson() const;

    // 0 to 3. Zero and below are dBm; positive values are the raw 1 to 255
    // of the camera's HID scan.
    static int signalLevelForStrength(int strength);
    // "qrc" joined to the level's icon path; the grey icon outside 1 to 3.
    static QString wifiLevelImgForLevel(int level);

private:
    QString ssid;
    QString macAddress;
    int signalStrength = 0;
    // Stays 0 with no icon until a strength is set.
    int signalStrengthLevel = 0;
    QString wifiLevelImg;
    bool isConnected = false;
    bool isEncrypted = false;
    QString bssid;
    std::uint8_t ssidLen = 0;
};

// One network a camera knows. An SSID that is not in a camera's map reads as
// this default: not saved, encrypted, no key. `psk` is the user's Wi-Fi pass
// phrase: it is kept in memory only and has no JSON or debug text.
struct NetInfo
{
    bool isSaved = false;
    bool isEncrypted = true;
    QString psk;
};

// A camera's Wi-Fi set-up. Copies share the map until one changes it, so a
// change reaches the camera's record only when the copy is handed back to
// the registry.
struct ConfiguringNetInfo
{
    // True and `out` filled when the SSID is known; `out` untouched otherwise.
    bool findNetInfo(const QString &ssid, NetInfo &out) const;
    // Inserts or overwrites the entry; an empty SSID is ignored.
    void setNetInfoConfig(const QString &ssid, bool isSaved, bool isEncrypted, const QString &psk);
    // The set-up state and SSID stay.
    void clearNetInfo() { netInfoMap.clear(); }

    // 0 nothing in progress, 1 a set-up is in progress, 2 a set-up has ended.
    std::uint8_t configNetSta = 0;
    // Empty: the computer's current SSID is meant.
    QString configuringSsid;
    // By SSID, compared exactly.
    QMap<QString, NetInfo> netInfoMap;
};

// How a pass phrase may appear in a log line: whether there is one and its
// length, never the text.
QString pskForLog(const QString &psk);

Q_DECLARE_METATYPE(WirelessNetworkInfo)
Q_DECLARE_METATYPE(NetInfo)
Q_DECLARE_METATYPE(ConfiguringNetInfo)
