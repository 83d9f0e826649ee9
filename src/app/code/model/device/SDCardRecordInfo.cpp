/*
 * Holds a camera's memory-card recording parameters as Qt properties whose setters signal only on
 * a change, plus a seconds counter for the current recording. setSdRecordSta starts or clears the
 * counter, and updateRecordTime, while recording, adds the seconds since its previous call;
 * neither of them signals. toJson then reports the total as hh:mm:ss. Copies carry every field but
 * never the parent or any connections.
 */
#include "SDCardRecordInfo.h"

#include "ChangeNotify.h"
#include "app/code/tool/utils/TimeStrUtils.h"

#include <QDateTime>

namespace {

// The elapsed-time fields are 32-bit seconds since the epoch.
int nowSeconds()
{
    // Truncating to 32 bits matches the stored stamps; once the seconds pass the int range the
    // value turns negative, which the unsigned arithmetic in updateRecordTime absorbs.
    return static_cast<int>(static_cast<std::uint32_t>(QDateTime::currentSecsSinceEpoch()));
}

} // namespace

SDCardRecordInfo::SDCardRecordInfo(QObject *parent)
    : QObject(parent)
{
}

// A QObject cannot be copied, so the copy starts with no parent and no connections of its own.
SDCardRecordInfo::SDCardRecordInfo(const SDCardRecordInfo &other)
    : QObject(nullptr)
{
    copyFields(other);
}

SDCardRecordInfo &SDCardRecordInfo::operator=(const SDCardRecordInfo &other)
{
    // Self-assignment is skipped; the target keeps its own parent and connections, and only the
    // fields change.
    if (this != &other)
        copyFields(other);
    return *this;
}

void SDCardRecordInfo::copyFields(const SDCardRecordInfo &other)
{
    m_sdRecordResolution = other.m_sdRecordResolution;
    m_sdRecordFps = other.m_sdRecordFps;
    m_sdRecordVideoFormat = other.m_sdRecordVideoFormat;
    m_sdRecordVideoBitrate = other.m_sdRecordVideoBitrate;
    m_sdRecordAudioFormat = other.m_sdRecordAudioFormat;
    m_sdRecordAudioBitrate = other.m_sdRecordAudioBitrate;
    m_sdRecordAudioChannel = other.m_sdRecordAudioChannel;
    m_sdRecordSegDuration = other.m_sdRecordSegDuration;
    m_recordTime = other.m_recordTime;
    m_lastRecordTime = other.m_lastRecordTime;
    m_totalRecordTime = other.m_totalRecordTime;
    m_recordTimeStr = other.m_recordTimeStr;
    m_sdRecordSta = other.m_sdRecordSta;
}

void SDCardRecordInfo::setSdRecordResolution(const std::optional<VideoResolution> &value)
{
    assignAndNotify(this, m_sdRecordResolution, value, &SDCardRecordInfo::sdRecordResolutionChanged);
}

void SDCardRecordInfo::setSdRecordFps(const std::optional<VideoFps> &value)
{
    assignAndNotify(this, m_sdRecordFps, value, &SDCardRecordInfo::sdRecordFpsChanged);
}

void SDCardRecordInfo::setSdRecordVideoFormat(const std::optional<VideoFormat> &value)
{
    assignAndNotify(this, m_sdRecordVideoFormat, value, &SDCardRecordInfo::sdRecordVideoFormatChanged);
}

void SDCardRecordInfo::setSdRecordVideoBitrate(int value)
{
    assignAndNotify(this, m_sdRecordVideoBitrate, value, &SDCardRecordInfo::sdRecordVideoBitrateChanged);
}

void SDCardRecordInfo::setSdRecordAudioFormat(const std::optional<AudioFormat> &value)
{
    assignAndNotify(this, m_sdRecordAudioFormat, value, &SDCardRecordInfo::sdRecordAudioFormatChanged);
}

void SDCardRecordInfo::setSdRecordAudioBitrate(int value)
{
    assignAndNotify(this, m_sdRecordAudioBitrate, value, &SDCardRecordInfo::sdRecordAudioBitrateChanged);
}

void SDCardRecordInfo::setSdRecordAudioChannel(int value)
{
    assignAndNotify(this, m_sdRecordAudioChannel, value, &SDCardRecordInfo::sdRecordAudioChannelChanged);
}

void SDCardRecordInfo::setSdRecordSegDuration(quint16 value)
{
    assignAndNotify(this, m_sdRecordSegDuration, value, &SDCardRecordInfo::sdRecordSegDurationChanged);
}

void SDCardRecordInfo::setRecordTime(int value)
{
    assignAndNotify(this, m_recordTime, value, &SDCardRecordInfo::recordTimeChanged);
}

void SDCardRecordInfo::setLastRecordTime(int value)
{
    assignAndNotify(this, m_lastRecordTime, value, &SDCardRecordInfo::lastRecordTimeChanged);
}

void SDCardRecordInfo::setTotalRecordTime(int value)
{
    assignAndNotify(this, m_totalRecordTime, value, &SDCardRecordInfo::totalRecordTimeChanged);
}

void SDCardRecordInfo::setRecordTimeStr(const QString &value)
{
    assignAndNotify(this, m_recordTimeStr, value, &SDCardRecordInfo::recordTimeStrChanged);
}

void SDCardRecordInfo::setSdRecordSta(const RecordSta &value)
{
    if (m_sdRecordSta == value)
        return;
    m_sdRecordSta = value;
    // Both branches write the fields directly, so neither lastRecordTimeChanged nor
    // totalRecordTimeChanged fires, and listeners see the new values only by reading them.
    if (value == RecordSta::Recording)
        m_lastRecordTime = nowSeconds();
    else
        m_totalRecordTime = 0;
}

void SDCardRecordInfo::updateRecordTime()
{
    if (m_sdRecordSta != RecordSta::Recording)
        return;
    // Example: with last 1000, now 1003 and total 5, elapsed is 3, the total becomes 8 and last
    // becomes 1003; a second call in the same second adds 0.
    const int now = nowSeconds();
    // Modulo 2^32, like the clock readings themselves, so neither a wrapped
    // clock nor an odd stored value overflows.
    const auto elapsed = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(m_lastRecordTime);
    // If the stored stamp is -2 (0xFFFFFFFE) and now reads 1, elapsed is 3, so a total of 10
    // becomes 13.
    m_totalRecordTime = static_cast<int>(static_cast<std::uint32_t>(m_totalRecordTime) + elapsed);
    // Moving the stamp forward keeps each second from being counted twice on the next call.
    m_lastRecordTime = now;
}

QJsonObject SDCardRecordInfo::toJson() const
{
    QJsonObject object;
    // An unset resolution or fps is left out of the object rather than written as a number.
    if (m_sdRecordResolution)
        object.insert(QLatin1String("sdRecordResolution"), static_cast<int>(*m_sdRecordResolution));
    if (m_sdRecordFps)
        object.insert(QLatin1String("sdRecordFps"), static_cast<int>(*m_sdRecordFps));
    // Segment duration and status are always written; the format, bitrate and channel fields are
    // not part of the object.
    object.insert(QLatin1String("sdRecordSegDuration"), m_sdRecordSegDuration);
    object.insert(QLatin1String("sdRecordSta"), static_cast<int>(m_sdRecordSta));
    // Formatted from the counted total, not from m_recordTimeStr, so a value set through
    // setRecordTimeStr never appears here.
    object.insert(QLatin1String("recordTimeStr"),
                  TimeStrUtils::getInstance()->secondsToHms(m_totalRecordTime));
    return object;
}
