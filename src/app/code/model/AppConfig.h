#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Developer and test switches, read once from "appConfig.json" in the
// configuration folder. Without the file every switch keeps the value of
// the released product.
class AppConfig
{
public:
    static AppConfig *getInstance();
    // Reads the file again, from the released product's values; for tests
    // that share one process and write their own file.
    static void reloadForTests();

    AppConfig(const AppConfig &) = delete;
    AppConfig &operator=(const AppConfig &) = delete;

    bool isTestUseWan() const { return m_isTestUseWan; }
    bool isAccountOpen() const { return m_isAccountOpen; }
    bool ReleaseMode() const { return m_releaseMode; }
    bool isUpdateRoot() const { return m_isUpdateRoot; }
    bool obsFPSCheck() const { return m_obsFPSCheck; }
    bool isTestLive() const { return m_isTestLive; }
    bool isForceOpenPowerOnPos() const { return m_isForceOpenPowerOnPos; }
    bool enableLatencyStatusWindow() const { return m_enableLatencyStatusWindow; }
    double latencyStatusWindowScale() const { return m_latencyStatusWindowScale; }
    bool enableNetworkStatusWindow() const { return m_enableNetworkStatusWindow; }
    double networkStatusWindowScale() const { return m_networkStatusWindowScale; }
    bool showPaletteGuideRings() const { return m_showPaletteGuideRings; }
    int ffmpegLogLevel() const { return m_ffmpegLogLevel; }
    double macVideoOpenTimeout() const { return m_macVideoOpenTimeout; }
    // The effect SDK's log level; none when the file names no known level.
    std::optional<int> beautyLog() const { return m_beautyLog; }
    int LanguageType() const { return m_languageType; }
    // Firmware and update server hosts in place of the build's; empty when
    // the file names none. Checked by their user.
    QString firmwareApiHost() const { return m_firmwareApiHost; }
    QString firmwareWebHost() const { return m_firmwareWebHost; }
    QString firmwareTestHost() const { return m_firmwareTestHost; }
    // The firmware query's service key in place of the build's; a secret,
    // so it is never logged. Checked by its user.
    QString firmwareQueryKey() const { return m_firmwareQueryKey; }
    bool GuideFlag() const { return m_guideFlag; }

    // Change the value and write it back to the file; meant for the GUI thread.
    void setGuideFlag(bool guideFlag);
    void setLanguageType(int languageType);

    // Sets one key of the file, keeping the others. A file that exists but
    // does not hold a JSON object is left as it is.
    void saveValue(const QString &key, const QJsonValue &value);

private:
    static QString filePath();
    AppConfig();
    AppConfig(AppConfig &&) = default;
    AppConfig &operator=(AppConfig &&) = default;
    void load();

    bool m_isTestUseWan = true;
    bool m_isAccountOpen = true;
    bool m_releaseMode = true;
    bool m_isUpdateRoot = false;
    bool m_obsFPSCheck = false;
    bool m_isTestLive = false;
    bool m_isForceOpenPowerOnPos = false;
    bool m_enableLatencyStatusWindow = false;
    double m_latencyStatusWindowScale = 1.5;
    bool m_enableNetworkStatusWindow = false;
    double m_networkStatusWindowScale = 1.5;
    bool m_showPaletteGuideRings = false;
    int m_ffmpegLogLevel = -1;
    double m_macVideoOpenTimeout = 3.0;
    std::optional<int> m_beautyLog;
    int m_languageType = -1;
    QString m_firmwareApiHost;
    QString m_firmwareWebHost;
    QString m_firmwareTestHost;
    QString m_firmwareQueryKey;
    bool m_guideFlag = false;
};
