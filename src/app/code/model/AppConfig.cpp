/*
 * Loads the developer switches from appConfig.json in the configuration folder into the
 * singleton's fields, and writes single keys back. Each reader takes a default for an absent key,
 * so a file holding only a few keys keeps the class defaults for the rest. A missing file, or one
 * that is not an object, keeps every default. The setters update the field first and then call
 * saveValue, which merges the key into the file's current contents.
 */
#include "AppConfig.h"

#include "app/code/FileStore/FileStoreManager.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>

namespace {

const QString kFileName = QStringLiteral("appConfig.json");

// An absent key gives absentValue, but a present key of another type gives false; for example,
// "isTestUseWan": 1 reads as false.
bool readBool(const QJsonObject &object, const QString &key, bool absentValue)
{
    const auto it = object.constFind(key);
    return it == object.constEnd() ? absentValue : it->toBool(false);
}

// Same rule as readBool: a present value that is not an integer, such as the string "5", reads as
// 0.
int readInt(const QJsonObject &object, const QString &key, int absentValue)
{
    const auto it = object.constFind(key);
    return it == object.constEnd() ? absentValue : it->toInt(0);
}

// An absent or non-numeric value gives 1.5. Numbers are clamped, so 8 becomes 4.0 and 0.1 becomes
// 0.5.
double readWindowScale(const QJsonObject &object, const QString &key)
{
    constexpr double kDefault = 1.5;
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return kDefault;
    const double scale = it->isDouble() ? it->toDouble() : kDefault;
    return std::clamp(scale, 0.5, 4.0);
}

// The level is the name's position in the list, matched case-insensitively: "Warn" gives 5 and
// "none" gives 0. Any other name, or a value that is not a string, gives no level.
std::optional<int> readBeautyLogLevel(const QJsonObject &object, const QString &key)
{
    static const std::array<const char *, 9> kLevelNames = {
        "none", "default", "verbose", "debug", "info", "warn", "error", "fatal", "silent"};
    const QJsonValue value = object.value(key);
    if (!value.isString())
        return std::nullopt;
    const QString name = value.toString().toLower();
    for (size_t level = 0; level < kLevelNames.size(); ++level) {
        if (name == QLatin1String(kLevelNames[level]))
            return int(level);
    }
    return std::nullopt;
}

} // namespace

AppConfig *AppConfig::getInstance()
{
    // Constructed on the first call, which is when the file is read; later calls reuse that
    // result.
    static AppConfig instance;
    return &instance;
}

// Move-assigns a newly built instance, whose constructor reads the file again. Keys absent from
// the new file therefore fall back to defaults instead of keeping earlier values.
void AppConfig::reloadForTests()
{
    *getInstance() = AppConfig();
}

AppConfig::AppConfig()
{
    load();
}

QString AppConfig::filePath()
{
    return FileStoreManager::getConfigPath() + kFileName;
}

void AppConfig::load()
{
    const QString path = filePath();
    qInfo() << "AppConfig path:" << path;

    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(path);
    // Every field other than m_isTestUseWan keeps its class default here.
    if (document.isNull() || !document.isObject()) {
        m_isTestUseWan = true;
        qWarning() << "[AppConfig] failed to load" << "appConfig.json" << "— using defaults";
        return;
    }
    const QJsonObject object = document.object();

    m_isTestUseWan = readBool(object, QStringLiteral("isTestUseWan"), true);
    m_isAccountOpen = readBool(object, QStringLiteral("isAccountOpen"), true);
    // Only an explicit false leaves release mode: a stray value must not
    // switch a user's program to the test servers.
    m_releaseMode = object.value(QStringLiteral("ReleaseMode")) != QJsonValue(false);
    // Test-only switches are read only outside release mode; in release mode they keep their false
    // defaults whatever the file says.
    if (!m_releaseMode)
        m_isUpdateRoot = readBool(object, QStringLiteral("isUpdateRoot"), false);
    m_obsFPSCheck = readBool(object, QStringLiteral("obsFPSCheck"), false);
    m_isTestLive = readBool(object, QStringLiteral("isTestLive"), false);
    if (!m_releaseMode)
        m_isForceOpenPowerOnPos = readBool(object, QStringLiteral("isForceOpenPowerOnPos"), false);
    m_enableLatencyStatusWindow = readBool(object, QStringLiteral("enableLatencyStatusWindow"), false);
    m_latencyStatusWindowScale = readWindowScale(object, QStringLiteral("latencyStatusWindowScale"));
    m_enableNetworkStatusWindow = readBool(object, QStringLiteral("enableNetworkStatusWindow"), false);
    m_networkStatusWindowScale = readWindowScale(object, QStringLiteral("networkStatusWindowScale"));
    if (!m_releaseMode)
        m_showPaletteGuideRings = readBool(object, QStringLiteral("showPaletteGuideRings"), false);
    m_ffmpegLogLevel = readInt(object, QStringLiteral("ffmpegLogLevel"), -1);
    {
        // Stays at 3.0 when the key is absent, but a present value that is not a number reads as
        // 0.0.
        const auto it = object.constFind(QStringLiteral("macVideoOpenTimeout"));
        if (it != object.constEnd())
            m_macVideoOpenTimeout = it->toDouble(0.0);
    }
    m_beautyLog = readBeautyLogLevel(object, QStringLiteral("beautyLog"));
    // A raw integer, -1 when absent; nothing here checks that it names a language.
    m_languageType = readInt(object, QStringLiteral("LanguageType"), -1);
    // An absent key means true, while the field's own default is false. A file without the key and
    // no file at all therefore give different values.
    m_guideFlag = readBool(object, QStringLiteral("GuideFlag"), true);
    // toString yields an empty string for a value that is absent or not a string.
    m_firmwareApiHost = object.value(QStringLiteral("firmwareApiHost")).toString();
    m_firmwareWebHost = object.value(QStringLiteral("firmwareWebHost")).toString();
    m_firmwareTestHost = object.value(QStringLiteral("firmwareTestHost")).toString();
    m_firmwareQueryKey = object.value(QStringLiteral("firmwareQueryKey")).toString();

    qInfo() << "[AppConfig] loaded"
            << "isTestUseWan:" << m_isTestUseWan
            << "isAccountOpen:" << m_isAccountOpen
            << "isReleaseMode:" << m_releaseMode
            << "isUpdateAlways:" << m_isUpdateRoot
            << "obsFPSCheck:" << m_obsFPSCheck
            << "isTestLive:" << m_isTestLive
            << "isForceOpenPowerOnPos:" << m_isForceOpenPowerOnPos
            << "ffmpegLogLevel:" << m_ffmpegLogLevel
            << "enableNetworkStatusWindow:" << m_enableNetworkStatusWindow
            << "networkStatusWindowScale:" << m_networkStatusWindowScale
            << "enableLatencyStatusWindow:" << m_enableLatencyStatusWindow
            << "latencyStatusWindowScale:" << m_latencyStatusWindowScale
            << "showPaletteGuideRings:" << m_showPaletteGuideRings
            << "beautySdkLogLevel:" << m_beautyLog.value_or(-1)
            << "lastLanguageType:" << m_languageType
            << "isFirstUse:" << m_guideFlag;
}

void AppConfig::setGuideFlag(bool guideFlag)
{
    // The field changes even when saveValue declines to write, so in that case the new value lasts
    // only until the next start.
    m_guideFlag = guideFlag;
    saveValue(QStringLiteral("GuideFlag"), guideFlag);
}

void AppConfig::setLanguageType(int languageType)
{
    m_languageType = languageType;
    saveValue(QStringLiteral("LanguageType"), languageType);
}

void AppConfig::saveValue(const QString &key, const QJsonValue &value)
{
    const QString path = filePath();
    // The file is read again rather than rebuilt from the fields, so unknown keys and edits made
    // while the program runs survive the write.
    const QJsonDocument document = FileStoreManager::readJsonDocumentFromFile(path);
    QJsonObject object;
    // A missing file starts from an empty object, and the new file holds just this key.
    if (document.isObject()) {
        object = document.object();
    } else if (QFileInfo::exists(path)) {
        // Someone's hand-written switches that failed to parse: losing them
        // to a rewrite would be worse than not remembering this value.
        qWarning() << "[AppConfig] not saving" << key << "— keeping the unreadable file" << path;
        return;
    }
    object.insert(key, value);
    // The whole object is written back. For example, setLanguageType(3) on {"isTestLive": true}
    // gives {"isTestLive": true, "LanguageType": 3}.
    FileStoreManager::writeJsonDocumentToFile(path, QJsonDocument(object));
}
