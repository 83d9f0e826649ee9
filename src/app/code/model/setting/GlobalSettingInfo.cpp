/*
 * Turns the settings record to and from the JSON object of the settings file, and lets it be
 * copied field by field. Every setter hands its field and change signal to assignAndNotify; the
 * copy constructor and assignment reuse those setters, and fromJson calls them only for keys
 * present with the right JSON type, so absent keys keep their current values. Enumerations travel
 * as plain integers through readNumber and numberOf.
 */
#include "GlobalSettingInfo.h"

#include "app/code/model/device/ChangeNotify.h"

#include <QJsonValue>

#include <type_traits>

namespace {

// Key names shared by fromJson and toJson; kLanguage is only read, since toJson writes no
// language.
const QString kAspectRatio = QStringLiteral("aspectRatio");
const QString kRecordResolution = QStringLiteral("recordResolution");
const QString kRecordFps = QStringLiteral("recordFps");
const QString kRecordBitrate = QStringLiteral("recordBitrate");
const QString kRecordSegDuration = QStringLiteral("recordSegDuration");
const QString kRecordFilePath = QStringLiteral("recordFilePath");
const QString kLiveResolution = QStringLiteral("liveResolution");
const QString kLiveFps = QStringLiteral("liveFps");
const QString kLiveBitrate = QStringLiteral("liveBitrate");
const QString kLanguage = QStringLiteral("language");
const QString kLandscapeModeTips = QStringLiteral("landscapeModeTips");
const QString kThemeMode = QStringLiteral("themeMode");

// A JSON number as the enumeration: non-integral or beyond 32 bits reads as
// 0, then narrowed to the enumeration's width.
template<typename Enum>
bool readNumber(const QJsonObject &object, const QString &key, Enum &out)
{
    const QJsonValue value = object.value(key);
    // isDouble holds for every JSON number, integral or not; a string, bool, null or absent key
    // returns false and leaves out untouched.
    if (!value.isDouble())
        return false;
    // For example 3 becomes the enumerator with value 3, while 2.5 or 1e12 become 0 through
    // toInt's default.
    out = static_cast<Enum>(static_cast<std::underlying_type_t<Enum>>(value.toInt(0)));
    return true;
}

template<typename Enum>
QJsonValue numberOf(Enum value)
{
    // Widened to qint64 so the value is stored as a JSON number whatever the signedness of the
    // underlying type.
    return QJsonValue(qint64(static_cast<std::underlying_type_t<Enum>>(value)));
}

} // namespace

GlobalSettingInfo::GlobalSettingInfo(QObject *parent)
    : QObject(parent)
{
}

// QObject itself cannot be copied, so the base starts parentless and empty; only the fields come
// across, through the assignment operator.
GlobalSettingInfo::GlobalSettingInfo(const GlobalSettingInfo &other)
    : QObject(nullptr)
{
    *this = other;
}

GlobalSettingInfo &GlobalSettingInfo::operator=(const GlobalSettingInfo &other)
{
    // The parent and object name of this object are left as they are; only the twelve fields are
    // assigned.
    if (this == &other)
        return *this;
    setAspectRatio(other.m_aspectRatio);
    setRecordResolution(other.m_recordResolution);
    setRecordFps(other.m_recordFps);
    setRecordBitrate(other.m_recordBitrate);
    setRecordSegDuration(other.m_recordSegDuration);
    setRecordFilePath(other.m_recordFilePath);
    setLiveResolution(other.m_liveResolution);
    setLiveFps(other.m_liveFps);
    setLiveBitrate(other.m_liveBitrate);
    setLanguage(other.m_language);
    setLandscapeModeTips(other.m_landscapeModeTips);
    setThemeMode(other.m_themeMode);
    return *this;
}

void GlobalSettingInfo::setAspectRatio(AspectRatioType value)
{
    assignAndNotify(this, m_aspectRatio, value, &GlobalSettingInfo::aspectRatioChanged);
}

void GlobalSettingInfo::setRecordResolution(VideoResolution value)
{
    assignAndNotify(this, m_recordResolution, value, &GlobalSettingInfo::recordResolutionChanged);
}

void GlobalSettingInfo::setRecordFps(VideoFps value)
{
    assignAndNotify(this, m_recordFps, value, &GlobalSettingInfo::recordFpsChanged);
}

void GlobalSettingInfo::setRecordBitrate(VideoBitrate value)
{
    assignAndNotify(this, m_recordBitrate, value, &GlobalSettingInfo::recordBitrateChanged);
}

void GlobalSettingInfo::setRecordSegDuration(TimeType value)
{
    assignAndNotify(this, m_recordSegDuration, value, &GlobalSettingInfo::recordSegDurationChanged);
}

void GlobalSettingInfo::setRecordFilePath(const QString &value)
{
    assignAndNotify(this, m_recordFilePath, value, &GlobalSettingInfo::recordFilePathChanged);
}

void GlobalSettingInfo::setLiveResolution(VideoResolution value)
{
    assignAndNotify(this, m_liveResolution, value, &GlobalSettingInfo::liveResolutionChanged);
}

void GlobalSettingInfo::setLiveFps(VideoFps value)
{
    assignAndNotify(this, m_liveFps, value, &GlobalSettingInfo::liveFpsChanged);
}

void GlobalSettingInfo::setLiveBitrate(VideoBitrate value)
{
    assignAndNotify(this, m_liveBitrate, value, &GlobalSettingInfo::liveBitrateChanged);
}

void GlobalSettingInfo::setLandscapeModeTips(bool value)
{
    assignAndNotify(this, m_landscapeModeTips, value, &GlobalSettingInfo::landscapeModeTipsChanged);
}

void GlobalSettingInfo::setLanguage(LanguageType value)
{
    assignAndNotify(this, m_language, value, &GlobalSettingInfo::languageChanged);
}

void GlobalSettingInfo::setThemeMode(ThemeMode value)
{
    assignAndNotify(this, m_themeMode, value, &GlobalSettingInfo::themeModeChanged);
}

void GlobalSettingInfo::fromJson(const QJsonObject &object)
{
    AspectRatioType aspectRatio;
    if (readNumber(object, kAspectRatio, aspectRatio))
        setAspectRatio(aspectRatio);
    // One variable per type serves both the record and the live keys; each is passed on only right
    // after readNumber filled it.
    VideoResolution resolution;
    if (readNumber(object, kRecordResolution, resolution))
        setRecordResolution(resolution);
    VideoFps fps;
    if (readNumber(object, kRecordFps, fps))
        setRecordFps(fps);
    VideoBitrate bitrate;
    if (readNumber(object, kRecordBitrate, bitrate))
        setRecordBitrate(bitrate);
    TimeType duration;
    if (readNumber(object, kRecordSegDuration, duration))
        setRecordSegDuration(duration);
    // The path must be a JSON string; an empty string still counts and replaces the current path.
    if (const QJsonValue path = object.value(kRecordFilePath); path.isString())
        setRecordFilePath(path.toString());
    if (readNumber(object, kLiveResolution, resolution))
        setLiveResolution(resolution);
    if (readNumber(object, kLiveFps, fps))
        setLiveFps(fps);
    if (readNumber(object, kLiveBitrate, bitrate))
        setLiveBitrate(bitrate);
    LanguageType language;
    if (readNumber(object, kLanguage, language))
        setLanguage(language);
    if (const QJsonValue tips = object.value(kLandscapeModeTips); tips.isBool())
        setLandscapeModeTips(tips.toBool());
    // Mode 1 reads as dark and any other number as light: 0, 2 and 1.5 (toInt gives 0) all become
    // light; a non-number value leaves the theme alone.
    if (const QJsonValue theme = object.value(kThemeMode); theme.isDouble()) {
        const int mode = theme.toInt(0);
        setThemeMode(mode == 1 ? ThemeMode::Dark : ThemeMode::Light);
    }
}

QJsonObject GlobalSettingInfo::toJson() const
{
    // Written in full every time from the current fields; the language is kept in its own file and
    // left out here.
    return QJsonObject{
        {kAspectRatio, numberOf(m_aspectRatio)},
        {kRecordResolution, numberOf(m_recordResolution)},
        {kRecordFps, numberOf(m_recordFps)},
        {kRecordBitrate, numberOf(m_recordBitrate)},
        {kRecordSegDuration, numberOf(m_recordSegDuration)},
        {kRecordFilePath, m_recordFilePath},
        {kLiveResolution, numberOf(m_liveResolution)},
        {kLiveFps, numberOf(m_liveFps)},
        {kLiveBitrate, numberOf(m_liveBitrate)},
        {kLandscapeModeTips, m_landscapeModeTips},
        {kThemeMode, numberOf(m_themeMode)},
    };
}
