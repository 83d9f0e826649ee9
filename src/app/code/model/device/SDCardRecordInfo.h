#pragma once

// A camera's own recording onto its memory card: the parameters the camera
// reports, whether it records, and the elapsed time the program counts.

#include "DeviceCtrlTypes.h" // VideoResolution, VideoFps

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

// Codes exactly as the camera reports them; stored and shown, never
// interpreted.
enum class VideoFormat : std::uint8_t {
};
enum class AudioFormat : std::uint8_t {
};

enum class RecordSta : std::uint8_t {
    NotRecording = 0,
    Recording = 1,
};

Q_DECLARE_METATYPE(VideoFormat)
Q_DECLARE_METATYPE(AudioFormat)
Q_DECLARE_METATYPE(RecordSta)
Q_DECLARE_METATYPE(std::optional<VideoResolution>)
Q_DECLARE_METATYPE(std::optional<VideoFps>)
Q_DECLARE_METATYPE(std::optional<VideoFormat>)
Q_DECLARE_METATYPE(std::optional<AudioFormat>)

// Held by value in the device record. Copying and assigning copy every field
// without a signal; the registry's own signal announces a stored copy.
class SDCardRecordInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(std::optional<VideoResolution> sdRecordResolution READ getSdRecordResolution
                   WRITE setSdRecordResolution NOTIFY sdRecordResolutionChanged)
    Q_PROPERTY(std::optional<VideoFps> sdRecordFps READ getSdRecordFps WRITE setSdRecordFps
                   NOTIFY sdRecordFpsChanged)
    Q_PROPERTY(std::optional<VideoFormat> sdRecordVideoFormat READ getSdRecordVideoFormat
                   WRITE setSdRecordVideoFormat NOTIFY sdRecordVideoFormatChanged)
    Q_PROPERTY(int sdRecordVideoBitrate READ getSdRecordVideoBitrate WRITE setSdRecordVideoBitrate
                   NOTIFY sdRecordVideoBitrateChanged)
    Q_PROPERTY(std::optional<AudioFormat> sdRecordAudioFormat READ getSdRecordAudioFormat
                   WRITE setSdRecordAudioFormat NOTIFY sdRecordAudioFormatChanged)
    Q_PROPERTY(int sdRecordAudioBitrate READ getSdRecordAudioBitrate WRITE setSdRecordAudioBitrate
                   NOTIFY sdRecordAudioBitrateChanged)
    Q_PROPERTY(int sdRecordAudioChannel READ getSdRecordAudioChannel WRITE setSdRecordAudioChannel
                   NOTIFY sdRecordAudioChannelChanged)
    Q_PROPERTY(quint16 sdRecordSegDuration READ getSdRecordSegDuration
                   WRITE setSdRecordSegDuration NOTIFY sdRecordSegDurationChanged)
    Q_PROPERTY(RecordSta sdRecordSta READ getSdRecordSta WRITE setSdRecordSta)
    Q_PROPERTY(int recordTime READ getRecordTime WRITE setRecordTime NOTIFY recordTimeChanged)
    Q_PROPERTY(int lastRecordTime READ getLastRecordTime WRITE setLastRecordTime
                   NOTIFY lastRecordTimeChanged)
    Q_PROPERTY(int totalRecordTime READ getTotalRecordTime WRITE setTotalRecordTime
                   NOTIFY totalRecordTimeChanged)
    Q_PROPERTY(QString recordTimeStr READ getRecordTimeStr WRITE setRecordTimeStr
                   NOTIFY recordTimeStrChanged)

public:
    explicit SDCardRecordInfo(QObject *parent = nullptr);
    SDCardRecordInfo(const SDCardRecordInfo &other);
    SDCardRecordInfo &operator=(const SDCardRecordInfo &other);

    std::optional<VideoResolution> getSdRecordResolution() const { return m_sdRecordResolution; }
    std::optional<VideoFps> getSdRecordFps() const { return m_sdRecordFps; }
    std::optional<VideoFormat> getSdRecordVideoFormat() const { return m_sdRecordVideoFormat; }
    int getSdRecordVideoBitrate() const { return m_sdRecordVideoBitrate; }
    std::optional<AudioFormat> getSdRecordAudioFormat() const { return m_sdRecordAudioFormat; }
    int getSdRecordAudioBitrate() const { return m_sdRecordAudioBitrate; }
    int getSdRecordAudioChannel() const { return m_sdRecordAudioChannel; }
    // Seconds per recorded file; 0 is no limit.
    quint16 getSdRecordSegDuration() const { return m_sdRecordSegDuration; }
    RecordSta getSdRecordSta() const { return m_sdRecordSta; }
    int getRecordTime() const { return m_recordTime; }
    // Seconds since the Unix epoch at the last count of the elapsed time.
    int getLastRecordTime() const { return m_lastRecordTime; }
    // Elapsed seconds of the current recording.
    int getTotalRecordTime() const { return m_totalRecordTime; }
    QString getRecordTimeStr() const { return m_recordTimeStr; }

    // Each stores and signals only a different value.
    void setSdRecordResolution(const std::optional<VideoResolution> &value);
    void setSdRecordFps(const std::optional<VideoFps> &value);
    void setSdRecordVideoFormat(const std::optional<VideoFormat> &value);
    void setSdRecordVideoBitrate(int value);
    void setSdRecordAudioFormat(const std::optional<AudioFormat> &value);
    void setSdRecordAudioBitrate(int value);
    void setSdRecordAudioChannel(int value);
    void setSdRecordSegDuration(quint16 value);
    void setRecordTime(int value);
    void setLastRecordTime(int value);
    void setTotalRecordTime(int value);
    void setRecordTimeStr(const QString &value);

    // Without a signal. Starting to record stamps the start time and keeps
    // the elapsed time; stopping clears the elapsed time.
    void setSdRecordSta(const RecordSta &value);
    // While recording, adds the whole seconds since the last count to the
    // elapsed time, without a signal; otherwise nothing.
    void updateRecordTime();

    // "recordTimeStr" is the elapsed time as "hh:mm:ss", hours unbounded.
    QJsonObject toJson() const;

signals:
    void sdRecordResolutionChanged(std::optional<VideoResolution> value);
    void sdRecordFpsChanged(std::optional<VideoFps> value);
    void sdRecordVideoFormatChanged(std::optional<VideoFormat> value);
    void sdRecordVideoBitrateChanged(int value);
    void sdRecordAudioFormatChanged(std::optional<AudioFormat> value);
    void sdRecordAudioBitrateChanged(int value);
    void sdRecordAudioChannelChanged(int value);
    void sdRecordSegDurationChanged(quint16 value);
    void recordTimeChanged(int value);
    void lastRecordTimeChanged(int value);
    void totalRecordTimeChanged(int value);
    void recordTimeStrChanged(QString value);

private:
    void copyFields(const SDCardRecordInfo &other);

    std::optional<VideoResolution> m_sdRecordResolution;
    std::optional<VideoFps> m_sdRecordFps;
    std::optional<VideoFormat> m_sdRecordVideoFormat;
    int m_sdRecordVideoBitrate = 0;
    std::optional<AudioFormat> m_sdRecordAudioFormat;
    int m_sdRecordAudioBitrate = 0;
    int m_sdRecordAudioChannel = 0;
    quint16 m_sdRecordSegDuration = 0;
    int m_recordTime = 0;
    int m_lastRecordTime = 0;
    int m_totalRecordTime = 0;
    QString m_recordTimeStr = QStringLiteral("00:00:00");
    RecordSta m_sdRecordSta = RecordSta::NotRecording;
};

Q_DECLARE_METATYPE(SDCardRecordInfo)
Q_DECLARE_METATYPE(std::optional<SDCardRecordInfo>)
