/*
 * Converts what the link library reads out of device replies into indented JSON text of response
 * records, and converts request records into the library's fixed structs. It also reports which of
 * the computer's network interfaces discovery can use. Every toRes* method fills one record and
 * passes it to objToJsonByteArray, whose template walks the record's meta-object through
 * gadgetToJsonObject and jsonObjectToByteArray; jsonByteArrayToObj goes the other way through
 * fillGadgetFromJson. Device text fields are read through fieldText and written through
 * setFieldText, which bound every access by the field's size. getUsableInterfaces and isLocalNetOk
 * build a NetInterfaceDesc for each system interface and filter it with isUsableInterface.
 */
#include "NetDeviceHelper.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QMetaProperty>
#include <QTcpSocket>
#include <QVariant>

#include "frameworks/qt/tool/WallClock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// Reply status values are compared to 32 alone: 32 gives true, and any other value, 0 and
// negatives included, gives false in the records' status members.
bool isSuccess(int32_t status)
{
    return status == 32;
}

// How many rows of a table of capacity rows a count names.
int rowsOf(int32_t count, int capacity)
{
    // Negative counts become 0 and counts above the capacity become the capacity, so loops that
    // index a fixed array never read past it. With capacity 8, a count of -2 gives 0, 5 gives 5,
    // and 12 gives 8.
    return std::clamp<int32_t>(count, 0, capacity);
}

// Card sizes arrive unsigned; the record holds signed ones. A size beyond
// the signed range stays the largest size rather than turning negative.
qint64 toSignedSize(uint64_t size)
{
    constexpr uint64_t limit = uint64_t(std::numeric_limits<qint64>::max());
    // Example: 2^63 is above the limit of 2^63 - 1 and comes back as 2^63 - 1; any size up to the
    // limit passes unchanged.
    return size > limit ? std::numeric_limits<qint64>::max() : qint64(size);
}

} // namespace

// Copies the four flags that discovery tests and the IP of every address entry, so
// isUsableInterface works on plain values and can be tested without a live interface.
NetInterfaceDesc NetInterfaceDesc::of(const QNetworkInterface &networkInterface)
{
    const QNetworkInterface::InterfaceFlags flags = networkInterface.flags();
    NetInterfaceDesc desc;
    desc.isUp = flags.testFlag(QNetworkInterface::IsUp);
    desc.isRunning = flags.testFlag(QNetworkInterface::IsRunning);
    desc.canMulticast = flags.testFlag(QNetworkInterface::CanMulticast);
    desc.isLoopback = flags.testFlag(QNetworkInterface::IsLoopBack);
    for (const QNetworkAddressEntry &entry : networkInterface.addressEntries())
        desc.addresses.append(entry.ip());
    return desc;
}

// The interface list is rebuilt on every call, so the answer follows interfaces going up or down.
bool NetDeviceHelper::isLocalNetOk()
{
    return !getUsableInterfaces().isEmpty();
}

QList<QNetworkInterface> NetDeviceHelper::getUsableInterfaces()
{
    QList<QNetworkInterface> usable;
    for (const QNetworkInterface &networkInterface : QNetworkInterface::allInterfaces()) {
        if (isUsableInterface(NetInterfaceDesc::of(networkInterface)))
            usable.append(networkInterface);
    }
    return usable;
}

bool NetDeviceHelper::isUsableInterface(const NetInterfaceDesc &desc)
{
    // Any one failing flag rejects the interface before its addresses are examined. An interface
    // with no addresses at all fails the any_of below.
    if (!desc.isUp || !desc.isRunning || !desc.canMulticast || desc.isLoopback)
        return false;
    return std::any_of(desc.addresses.cbegin(), desc.addresses.cend(), isDiscoveryAddress);
}

bool NetDeviceHelper::isDiscoveryAddress(const QHostAddress &address)
{
    return address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback();
}

quint16 NetDeviceHelper::getUsefulPort(const QString &localAddress)
{
    QTcpSocket socket;
    // Port 0 asks the system to choose a free port on that address.
    if (!socket.bind(QHostAddress(localAddress), 0)) {
        qDebug().noquote() << "绑定失败：" << socket.errorString();
        // 65535 is the only sign of failure the caller gets.
        return 65535;
    }
    const quint16 port = socket.localPort();
    qDebug().noquote() << "随机可用端口：" << port;
    // The socket is closed before returning, so the port is released and only its number reaches
    // the caller.
    socket.close();
    return port;
}

const lib_ulink_head_info *NetDeviceHelper::defaultHeadInfo()
{
    // Value-initialized once on the first call, with thread-safe initialization guaranteed by the
    // language, and never written afterwards, so every caller gets the same address of an all-zero
    // header.
    static const lib_ulink_head_info zero{};
    return &zero;
}

QString NetDeviceHelper::fieldText(const char *field, size_t fieldSize)
{
    if (field == nullptr)
        return QString();
    // memchr scans at most fieldSize bytes. A field the device filled to the end without a zero
    // byte is therefore still read in bounds, and all of it becomes text.
    const void *end = std::memchr(field, '\0', fieldSize);
    const size_t length = end != nullptr ? size_t(static_cast<const char *>(end) - field) : fieldSize;
    // Invalid UTF-8 sequences are decoded with Qt's replacement character rather than causing
    // failure.
    return QString::fromUtf8(field, qsizetype(length));
}

void NetDeviceHelper::setFieldText(char *field, size_t fieldSize, const QString &text)
{
    // A zero-size field has no room even for the terminator, so nothing is written.
    if (field == nullptr || fieldSize == 0)
        return;
    // Clearing first leaves every byte after the text at zero, so the field ends in a zero byte
    // and holds nothing from earlier writes.
    std::memset(field, 0, fieldSize);
    const QByteArray utf8 = text.toUtf8();
    // fieldSize - 1 keeps the last byte for the terminator.
    auto length = std::min(size_t(utf8.size()), fieldSize - 1);
    // A continuation byte just past the cut means the cut splits a character:
    // leave that character out whole.
    if (length < size_t(utf8.size())) {
        // utf8[length] is the first byte left out. While it is a continuation byte (10xxxxxx), the
        // cut lies inside a character, so length steps back until it sits on that character's lead
        // byte, which is then excluded as well. Example: "é" is C3 A9; with fieldSize 2, length
        // starts at 1, utf8[1] is A9, length drops to 0, and the field stays empty.
        while (length > 0 && (uchar(utf8[qsizetype(length)]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(field, utf8.constData(), length);
}

namespace {

// lens_id and the nine numbers every push start carries, in the DTO's order.
template <typename Info>
Info pushStartInfo(const ReqStartStreamPushDto &dto)
{
    // Value-initialization zeroes every member the DTO does not set, URL fields included, before
    // lens_id and the nine numbers are copied.
    Info info{};
    info.lens_id = dto.lensId;
    info.video_format = dto.videoFormat;
    info.video_bitrate = dto.videoBitrate;
    info.video_width = dto.videoWidth;
    info.video_height = dto.videoHeight;
    info.video_fps = dto.videoFps;
    info.audio_format = dto.audioFormat;
    info.audio_bitrate = dto.audioBitrate;
    info.audio_channel = dto.audioChannel;
    info.audio_sample_rate = dto.audioSampleRate;
    return info;
}

} // namespace

lib_ulink_rist_push_start_info NetDeviceHelper::toRistPushStartInfo(ReqStartStreamPushDto dto)
{
    auto info = pushStartInfo<lib_ulink_rist_push_start_info>(dto);
    // The array overload of setFieldText takes the size from the array type, so the URL is cut to
    // fit and zero-terminated.
    setFieldText(info.rist_url, dto.ristUrl);
    return info;
}

lib_ulink_rtmp_push_start_info NetDeviceHelper::toRtmpPushStartInfo(ReqStartStreamPushDto dto)
{
    auto info = pushStartInfo<lib_ulink_rtmp_push_start_info>(dto);
    // The RTMP address is also taken from dto.ristUrl.
    setFieldText(info.rtmp_url, dto.ristUrl);
    return info;
}

lib_ulink_rtsp_push_start_info NetDeviceHelper::toRtspPushStartInfo(ReqStartStreamPushDto dto)
{
    // Only lens_id and the numbers are copied; no address goes into the RTSP start record.
    return pushStartInfo<lib_ulink_rtsp_push_start_info>(dto);
}

lib_ulink_image_flip_switch_info NetDeviceHelper::toImageFlipSwitchInfo(const ReqImageFlipSwitchDto &dto)
{
    lib_ulink_image_flip_switch_info info{};
    info.is_horizontal_flip_open = dto.isHorizontalFlipOpen;
    info.is_vertical_flip_open = dto.isVerticalFlipOpen;
    info.is_auto_flip_open = dto.isAutoFlipOpen;
    return info;
}

QJsonObject NetDeviceHelper::gadgetToJsonObject(const QMetaObject &meta, const void *gadget)
{
    QJsonObject object;
    // propertyCount includes inherited properties from index 0, so base-class members appear too.
    // If two properties share a name, insert lets the later one replace the earlier.
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        // objectName is skipped so it never appears in a record's JSON.
        if (qstrcmp(property.name(), "objectName") == 0)
            continue;
        // QJsonValue::fromVariant maps numbers to JSON numbers, bool to true or false, QString to
        // a string and QStringList to an array of strings.
        object.insert(QString::fromLatin1(property.name()), QJsonValue::fromVariant(property.readOnGadget(gadget)));
    }
    return object;
}

QByteArray NetDeviceHelper::jsonObjectToByteArray(const QJsonObject &object)
{
    // Indented output puts each member on its own line, and the text is UTF-8.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

int NetDeviceHelper::fillGadgetFromJson(const QMetaObject &meta, void *gadget, const QByteArray &json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Parse errors, arrays and scalars all return -1 before the gadget is touched.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return -1;
    const QJsonObject object = document.object();
    // An empty object returns -1, but an object whose members match no property still returns 0,
    // so jsonByteArrayToObj then replaces the record with a default one.
    if (object.isEmpty())
        return -1;
    for (int i = 0; i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        if (qstrcmp(property.name(), "objectName") == 0)
            continue;
        const QString name = QString::fromLatin1(property.name());
        // Members with no matching property are ignored. Properties missing from the object keep
        // their prior value, which through jsonByteArrayToObj is the default.
        if (!object.contains(name))
            continue;
        // A member that does not convert leaves the property as it was.
        (void)property.writeOnGadget(gadget, object.value(name).toVariant());
    }
    return 0;
}

QByteArray NetDeviceHelper::toResStatusJson(int32_t status)
{
    ResStatusDto record;
    // Example: status 32 gives "status": true, and status 0 gives false.
    record.status = isSuccess(status);
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResCodeJson(int32_t code)
{
    ResCodeDto record;
    record.code = code;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResCodeWithStatusJson(int32_t code, int32_t status)
{
    ResCodeWithStatusDto record;
    record.code = code;
    record.status = isSuccess(status);
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResCodeWithValJson(int32_t code, int32_t val)
{
    ResCodeWithValDto record;
    record.code = code;
    record.val = val;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResCodeWithStrJson(int32_t code, const char *text, size_t fieldSize)
{
    ResCodeWithStrDto record;
    record.code = code;
    // A null text gives an empty val; otherwise at most fieldSize bytes are read.
    record.val = fieldText(text, fieldSize);
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResDeviceAliasJson(const lib_ulink_device_alias_info &alias)
{
    // The code is always 0 here, and sizeof the array bounds the read.
    return toResCodeWithStrJson(0, alias.device_alias_name, sizeof alias.device_alias_name);
}

QByteArray NetDeviceHelper::toResBasicInfoJson(const lib_ulink_device_basic_info &info)
{
    ResBasicInfoDto record;
    record.deviceName = fieldText(info.device_name, sizeof info.device_name);
    record.deviceAliasName = fieldText(info.device_alias_name, sizeof info.device_alias_name);
    record.deviceModel = fieldText(info.device_model, sizeof info.device_model);
    record.deviceId = fieldText(info.device_id, sizeof info.device_id);
    record.sn = fieldText(info.sn, sizeof info.sn);
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResFuncStaJson(const lib_ulink_func_status_info &info)
{
    ResFuncStaDto record;
    record.uvc = info.uvc_is_using;
    record.record = info.record_is_using;
    record.rtmpStreamPush = info.rtmp_stream_push_is_using;
    record.ristStreamPush = info.rist_stream_push_is_using;
    record.rtspStreamPush = info.rtsp_stream_push_is_using;
    record.networkCmdTransfer = info.network_cmd_transfer_is_connected;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResVersionInfoJson(const lib_ulink_chip_version_info &info)
{
    ResVersionInfoDto record;
    // icCount keeps the reported count unclamped, while the lists stop at the capacity. A count
    // above LIB_ULINK_CHIP_VERSION_MAX therefore gives an icCount larger than the lists, and a
    // negative count gives empty lists with a negative icCount.
    record.icCount = info.chip_count;
    const int rows = rowsOf(info.chip_count, LIB_ULINK_CHIP_VERSION_MAX);
    for (int i = 0; i < rows; ++i) {
        const lib_ulink_chip_version_entry &entry = info.chip_version_info[i];
        record.icNameList.append(fieldText(entry.chip_name, sizeof entry.chip_name));
        // Versions are sent as decimal strings, so both lists are lists of texts.
        record.versionList.append(QString::number(entry.chip_version));
    }
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResAudioGainInfoJson(const lib_ulink_audio_gain_range_info &info)
{
    ResAudioGainInfoDto record;
    record.type = info.gain_type;
    record.defaultValue = info.gain_default_value;
    record.curValue = info.gain_cur_value;
    record.maxValue = info.gain_max_value;
    record.minValue = info.gain_min_value;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResImageParamJson(int32_t kind, int32_t current, int32_t defaultValue,
                                                int32_t maximum, int32_t minimum)
{
    ResImageParamDto record;
    record.kind = kind;
    record.curVal = current;
    record.defVal = defaultValue;
    record.maxVal = maximum;
    record.minVal = minimum;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResImageFlipSwitchJson(int32_t horizontal, int32_t vertical, int32_t automatic)
{
    ResImageFlipSwitchDto record;
    record.isHorizontalFlipOpen = horizontal;
    record.isVerticalFlipOpen = vertical;
    record.isAutoFlipOpen = automatic;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResImageMeterModeJson(const lib_ulink_image_meter_mode_info &info)
{
    ResImageMeterModeDto record;
    record.mode = info.metering_mode;
    record.x = info.x;
    record.y = info.y;
    record.w = info.width;
    record.h = info.height;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResMotorPositionJson(int32_t motorType, float currentPosition, float dstPosition)
{
    ResMotorPositionDto record;
    record.motorType = motorType;
    record.currentPosition = currentPosition;
    record.dstPosition = dstPosition;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResDefaultPosModeJson(int32_t mode, float yaw, float pitch, float roll)
{
    ResDefaultPosModeDto record;
    record.mode = mode;
    record.yawPos = yaw;
    record.pitchPos = pitch;
    record.rollPos = roll;
    return objToJsonByteArray(record);
}

namespace {

// The members the access point and the station records share.
template <typename Record, typename Info>
void fillNetCommon(Record &record, const Info &info)
{
    // Both record kinds must have these members under these names for the template to compile;
    // band_ is the record's name for band.
    record.ssid = NetDeviceHelper::fieldText(info.ssid, sizeof info.ssid);
    record.band_ = info.band;
    record.channel = info.channel;
    record.gatewayIpv4 = NetDeviceHelper::fieldText(info.gateway_ipv4, sizeof info.gateway_ipv4);
    record.localIpv4 = NetDeviceHelper::fieldText(info.local_ipv4, sizeof info.local_ipv4);
    record.localIpv6 = NetDeviceHelper::fieldText(info.local_ipv6, sizeof info.local_ipv6);
    record.subnetMask = NetDeviceHelper::fieldText(info.subnet_mask, sizeof info.subnet_mask);
    record.dns1 = NetDeviceHelper::fieldText(info.dns1, sizeof info.dns1);
    record.dns2 = NetDeviceHelper::fieldText(info.dns2, sizeof info.dns2);
    record.macAddress = NetDeviceHelper::fieldText(info.mac_address, sizeof info.mac_address);
}

} // namespace

QByteArray NetDeviceHelper::toResNetApInfoJson(const lib_ulink_ap_net_info &info)
{
    ResNetApInfoDto record;
    fillNetCommon(record, info);
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResNetStaInfoJson(const lib_ulink_sta_net_info &info)
{
    ResNetStaInfoDto record;
    fillNetCommon(record, info);
    // Only the station record adds connection_status and rssi on top of the shared members.
    record.connectionStatus = info.connection_status;
    record.rssi = info.rssi;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResStartStreamPushJson(int32_t code, int32_t streamId, const char *url,
                                                     size_t fieldSize)
{
    ResStartStreamPushDto record;
    record.code = code;
    record.streamId = streamId;
    record.pushUrl = fieldText(url, fieldSize);
    return objToJsonByteArray(record);
}

namespace {

// Shared by the three push kinds, so the RTMP, RIST and RTSP replies have identical JSON members.
ResStreamPushAvInfoDto avInfoRecord(const lib_ulink_push_av_info &info)
{
    ResStreamPushAvInfoDto record;
    record.statusCode = info.status_code;
    record.lensId = info.lens_id;
    record.videoFormat = info.video_format;
    record.videoBitrate = info.video_bitrate;
    record.videoWidth = info.video_width;
    record.videoHeight = info.video_height;
    record.videoFps = info.video_fps;
    record.audioFormat = info.audio_format;
    record.audioBitrate = info.audio_bitrate;
    record.audioChannel = info.audio_channel;
    record.audioSampleRate = info.audio_sample_rate;
    return record;
}

} // namespace

QByteArray NetDeviceHelper::toResRtmpPushAvInfoJson(const lib_ulink_push_av_info &info)
{
    return objToJsonByteArray(avInfoRecord(info));
}

QByteArray NetDeviceHelper::toResRistPushAvInfoJson(const lib_ulink_push_av_info &info)
{
    return objToJsonByteArray(avInfoRecord(info));
}

QByteArray NetDeviceHelper::toResRtspPushAvInfoJson(const lib_ulink_push_av_info &info)
{
    return objToJsonByteArray(avInfoRecord(info));
}

QByteArray NetDeviceHelper::toResStreamPushSupportParamJson(const lib_ulink_rist_push_support_param_info &info)
{
    ResStreamPushSupportParamDto record;
    // count is the reported count unchanged, while each list holds at most
    // LIB_ULINK_SUPPORT_PARAM_MAX entries.
    record.count = info.video_param_count;
    const int rows = rowsOf(info.video_param_count, LIB_ULINK_SUPPORT_PARAM_MAX);
    for (int i = 0; i < rows; ++i) {
        const lib_ulink_rist_support_param_entry &entry = info.video_param_list[i];
        // The six lists run in parallel: entry i of each describes the same table row.
        record.widthList.append(QString::number(entry.width));
        record.heightList.append(QString::number(entry.height));
        record.fpsList.append(QString::number(entry.fps));
        record.maxBitrateList.append(QString::number(entry.max_bitrate));
        record.defaultBitrateList.append(QString::number(entry.default_bitrate));
        record.minBitrateList.append(QString::number(entry.min_bitrate));
    }
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResSdcardInfoJson(int32_t isMount, int32_t fileSystem, uint64_t totalSpace,
                                                uint64_t usedSpace)
{
    ResSdcardInfoDto record;
    record.isMount = isMount;
    record.fileSystem = fileSystem;
    // Example: a total of 2^64 - 1 bytes becomes 2^63 - 1 instead of -1.
    record.totalSpace = toSignedSize(totalSpace);
    record.usedSpace = toSignedSize(usedSpace);
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResSdcardRecordParamJson(const lib_ulink_sdcard_record_param_info &info)
{
    ResSdcardRecordParamDto record;
    record.videoFormat = info.video_format;
    record.videoBitrate = info.video_bitrate;
    record.videoWidth = info.video_width;
    record.videoHeight = info.video_height;
    record.videoFps = info.video_fps;
    record.audioFormat = info.audio_format;
    record.audioBitrate = info.audio_bitrate;
    record.audioChannel = info.audio_channel;
    return objToJsonByteArray(record);
}

QByteArray NetDeviceHelper::toResSdcardRecordSupportParamJson(const lib_ulink_sdcard_record_support_param_info &info)
{
    ResSdcardRecordSupportParamDto record;
    const int rows = rowsOf(info.video_param_count, LIB_ULINK_SUPPORT_PARAM_MAX);
    for (int i = 0; i < rows; ++i) {
        const lib_ulink_sdcard_support_param_entry &entry = info.video_param_list[i];
        // Unsupported rows are dropped, so the lists hold only supported rows, in table order.
        if (entry.is_supported == 0)
            continue;
        record.widthList.append(QString::number(entry.width));
        record.heightList.append(QString::number(entry.height));
        record.fpsList.append(QString::number(entry.fps));
        record.defaultBitrateList.append(QString::number(entry.default_bitrate));
    }
    // count is the number of rows kept, not the reported count. With 5 reported rows of which 2
    // are unsupported, count is 3.
    record.count = int(record.widthList.size());
    return objToJsonByteArray(record);
}

quint64 currentMsSinceEpoch()
{
    // The clock's reading is narrowed to quint64 here, so callers always get an unsigned
    // millisecond count.
    return quint64(vx::wallclock::nowMs());
}
