#pragma once

#include "GlobalSettingTypes.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

// The user's global settings: canvas aspect ratio, recording and live-push
// values, the landscape reminder, the interface language and the theme.
// Unlike other QObjects it is copyable: a copy is a parentless record whose
// fields were assigned one by one, so each differing field announces itself.
class GlobalSettingInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(AspectRatioType aspectRatio READ aspectRatio WRITE setAspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(VideoResolution recordResolution READ recordResolution WRITE setRecordResolution NOTIFY recordResolutionChanged)
    Q_PROPERTY(VideoFps recordFps READ recordFps WRITE setRecordFps NOTIFY recordFpsChanged)
    Q_PROPERTY(VideoBitrate recordBitrate READ recordBitrate WRITE setRecordBitrate NOTIFY recordBitrateChanged)
    Q_PROPERTY(TimeType recordSegDuration READ recordSegDuration WRITE setRecordSegDuration NOTIFY recordSegDurationChanged)
    Q_PROPERTY(QString recordFilePath READ recordFilePath WRITE setRecordFilePath NOTIFY recordFilePathChanged)
    Q_PROPERTY(VideoResolution liveResolution READ liveResolution WRITE setLiveResolution NOTIFY liveResolutionChanged)
    Q_PROPERTY(VideoFps liveFps READ liveFps WRITE setLiveFps NOTIFY liveFpsChanged)
    Q_PROPERTY(VideoBitrate liveBitrate READ liveBitrate WRITE setLiveBitrate NOTIFY liveBitrateChanged)
    Q_PROPERTY(bool landscapeModeTips READ landscapeModeTips WRITE setLandscapeModeTips NOTIFY landscapeModeTipsChanged)
    Q_PROPERTY(LanguageType language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(ThemeMode themeMode READ themeMode WRITE setThemeMode NOTIFY themeModeChanged)

public:
    explicit GlobalSettingInfo(QObject *parent = nullptr);
    GlobalSettingInfo(const GlobalSettingInfo &other);
    GlobalSettingInfo &operator=(const GlobalSettingInfo &other);

    AspectRatioType aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(AspectRatioType value);
    VideoResolution recordResolution() const { return m_recordResolution; }
    void setRecordResolution(VideoResolution value);
    VideoFps recordFps() const { return m_recordFps; }
    void setRecordFps(VideoFps value);
    VideoBitrate recordBitrate() const { return m_recordBitrate; }
    void setRecordBitrate(VideoBitrate value);
    TimeType recordSegDuration() const { return m_recordSegDuration; }
    void setRecordSegDuration(TimeType value);
    QString recordFilePath() const { return m_recordFilePath; }
    void setRecordFilePath(const QString &value);
    VideoResolution liveResolution() const { return m_liveResolution; }
    void setLiveResolution(VideoResolution value);
    VideoFps liveFps() const { return m_liveFps; }
    void setLiveFps(VideoFps value);
    VideoBitrate liveBitrate() const { return m_liveBitrate; }
    void setLiveBitrate(VideoBitrate value);
    bool landscapeModeTips() const { return m_landscapeModeTips; }
    void setLandscapeModeTips(bool value);
    LanguageType language() const { return m_language; }
    void setLanguage(LanguageType value);
    ThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(ThemeMode value);

    // Applies each key that is present with the expected JSON type; numbers
    // are narrowed to the field's width, a theme other than 0 or 1 reads as
    // light. Other keys are skipped.
    void fromJson(const QJsonObject &object);
    // The eleven keys of the settings file: every field but the language.
    QJsonObject toJson() const;

signals:
    void aspectRatioChanged(AspectRatioType value);
    void recordResolutionChanged(VideoResolution value);
    void recordFpsChanged(VideoFps value);
    void recordBitrateChanged(VideoBitrate value);
    void recordSegDurationChanged(TimeType value);
    void recordFilePathChanged(const QString &value);
    void liveResolutionChanged(VideoResolution value);
    void liveFpsChanged(VideoFps value);
    void liveBitrateChanged(VideoBitrate value);
    void landscapeModeTipsChanged(bool value);
    void languageChanged(LanguageType value);
    void themeModeChanged(ThemeMode value);

private:
    AspectRatioType m_aspectRatio = AspectRatioType::Landscape;
    VideoResolution m_recordResolution = VideoResolution::Res1080P;
    VideoFps m_recordFps = VideoFps::Fps30;
    VideoBitrate m_recordBitrate = VideoBitrate::Middle;
    TimeType m_recordSegDuration = TimeType{3600};
    QString m_recordFilePath;
    VideoResolution m_liveResolution = VideoResolution::Res1080P;
    VideoFps m_liveFps = VideoFps::Fps30;
    VideoBitrate m_liveBitrate = VideoBitrate::Auto;
    // True once the user asked not to be reminded of the landscape canvas.
    bool m_landscapeModeTips = false;
    LanguageType m_language = LanguageType::None;
    ThemeMode m_themeMode = ThemeMode::Light;
};

Q_DECLARE_METATYPE(GlobalSettingInfo)
