#pragma once

// Small services of the network device layer: the computer's network as the
// discovery sees it, the zero command header, the response records' JSON
// text, and the conversions from what the link library read out of a reply
// to that text.

#include "NetDeviceDto.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QNetworkInterface>
#include <QMetaObject>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lib_ulink.h"
#include "lib_ulink_cmd_info.h"

// What the discovery looks at of one network interface.
struct NetInterfaceDesc
{
    bool isUp = false;
    bool isRunning = false;
    bool canMulticast = false;
    bool isLoopback = false;
    QList<QHostAddress> addresses;

    static NetInterfaceDesc of(const QNetworkInterface &networkInterface);
};

class NetDeviceHelper
{
public:
    // True when the computer has an interface on which devices can be found.
    static bool isLocalNetOk();
    // The interfaces that pass isUsableInterface, in the system's order.
    static QList<QNetworkInterface> getUsableInterfaces();
    // Up, running, able to multicast, not loopback, with at least one
    // discovery address.
    static bool isUsableInterface(const NetInterfaceDesc &desc);
    // An IPv4 address that is not a loopback address.
    static bool isDiscoveryAddress(const QHostAddress &address);
    // A TCP port the system hands out for the local address, or 65535 when
    // binding fails.
    static quint16 getUsefulPort(const QString &localAddress);

    // The all-zero header every request of the program carries. One
    // constant for the whole process: callers only read it.
    static const lib_ulink_head_info *defaultHeadInfo();

    // Hands bytes read from a link to its instance, in pieces no larger than
    // one receive call takes. Inline, so that only its callers pull the
    // receive side of the link library into their link.
    static void receiveAll(lib_ulink *ulink, const QByteArray &bytes)
    {
        const auto *data = reinterpret_cast<const uint8_t *>(bytes.constData());
        qsizetype left = bytes.size();
        while (left > 0) {
            const auto piece = uint16_t(std::min<qsizetype>(left, LIB_ULINK_RECEIVE_MAX_LEN));
            (void)lib_ulink_receive_data(ulink, data, piece);
            data += piece;
            left -= piece;
        }
    }

    // One member per property of the record (bases included, "objectName"
    // left out): numbers as JSON numbers, bool as true or false, text as a
    // string, a list of texts as an array of strings.
    template <typename T>
    static QJsonObject objToJsonObject(const T &record)
    {
        return gadgetToJsonObject(T::staticMetaObject, &record);
    }

    // The same object as indented JSON text (UTF-8).
    template <typename T>
    static QByteArray objToJsonByteArray(const T &record)
    {
        return jsonObjectToByteArray(objToJsonObject(record));
    }

    // Fills record from the members of a JSON object whose names are
    // properties of the record; a member that does not convert leaves its
    // property at the default. 0 after filling; -1, record untouched, when
    // the text is not a JSON object or the object has no members.
    template <typename T>
    static int jsonByteArrayToObj(const QByteArray &json, T &record)
    {
        T fresh{};
        if (fillGadgetFromJson(T::staticMetaObject, &fresh, json) != 0)
            return -1;
        record = fresh;
        return 0;
    }

    // Conversions of reply values to the JSON text of their record. A status
    // value counts as success when it is 32.
    static QByteArray toResStatusJson(int32_t status);
    static QByteArray toResCodeJson(int32_t code);
    static QByteArray toResCodeWithStatusJson(int32_t code, int32_t status);
    static QByteArray toResCodeWithValJson(int32_t code, int32_t val);
    // text: a zero-terminated field of fieldSize bytes, or null (empty val).
    static QByteArray toResCodeWithStrJson(int32_t code, const char *text, size_t fieldSize);
    static QByteArray toResDeviceAliasJson(const lib_ulink_device_alias_info &alias);
    static QByteArray toResBasicInfoJson(const lib_ulink_device_basic_info &info);
    static QByteArray toResFuncStaJson(const lib_ulink_func_status_info &info);
    static QByteArray toResVersionInfoJson(const lib_ulink_chip_version_info &info);
    static QByteArray toResAudioGainInfoJson(const lib_ulink_audio_gain_range_info &info);
    static QByteArray toResImageParamJson(int32_t kind, int32_t current, int32_t defaultValue, int32_t maximum,
                                          int32_t minimum);
    static QByteArray toResImageFlipSwitchJson(int32_t horizontal, int32_t vertical, int32_t automatic);
    static QByteArray toResImageMeterModeJson(const lib_ulink_image_meter_mode_info &info);
    static QByteArray toResMotorPositionJson(int32_t motorType, float currentPosition, float dstPosition);
    static QByteArray toResDefaultPosModeJson(int32_t mode, float yaw, float pitch, float roll);
    static QByteArray toResNetApInfoJson(const lib_ulink_ap_net_info &info);
    static QByteArray toResNetStaInfoJson(const lib_ulink_sta_net_info &info);
    // url: a zero-terminated field of fieldSize bytes, or null (empty pushUrl).
    static QByteArray toResStartStreamPushJson(int32_t code, int32_t streamId, const char *url, size_t fieldSize);
    static QByteArray toResRtmpPushAvInfoJson(const lib_ulink_push_av_info &info);
    static QByteArray toResRistPushAvInfoJson(const lib_ulink_push_av_info &info);
    static QByteArray toResRtspPushAvInfoJson(const lib_ulink_push_av_info &info);
    static QByteArray toResStreamPushSupportParamJson(const lib_ulink_rist_push_support_param_info &info);
    static QByteArray toResSdcardInfoJson(int32_t isMount, int32_t fileSystem, uint64_t totalSpace,
                                          uint64_t usedSpace);
    static QByteArray toResSdcardRecordParamJson(const lib_ulink_sdcard_record_param_info &info);
    static QByteArray toResSdcardRecordSupportParamJson(const lib_ulink_sdcard_record_support_param_info &info);

    // A text field from a device: UTF-8 up to its first zero byte or the end
    // of the field, whichever comes first.
    static QString fieldText(const char *field, size_t fieldSize);
    // The other way: text as UTF-8 into a zero-filled field that always ends
    // in a zero byte. A longer text is cut after its last whole character
    // that fits, so the device never gets a broken one.
    static void setFieldText(char *field, size_t fieldSize, const QString &text);
    template <size_t N>
    static void setFieldText(char (&field)[N], const QString &text)
    {
        setFieldText(field, N, text);
    }

    // Request records of the push starts and the image flips, field by
    // field; the push address rides in ristUrl for every kind that has one.
    static lib_ulink_rist_push_start_info toRistPushStartInfo(ReqStartStreamPushDto dto);
    static lib_ulink_rtmp_push_start_info toRtmpPushStartInfo(ReqStartStreamPushDto dto);
    static lib_ulink_rtsp_push_start_info toRtspPushStartInfo(ReqStartStreamPushDto dto);
    static lib_ulink_image_flip_switch_info toImageFlipSwitchInfo(const ReqImageFlipSwitchDto &dto);

private:
    static QJsonObject gadgetToJsonObject(const QMetaObject &meta, const void *gadget);
    static QByteArray jsonObjectToByteArray(const QJsonObject &object);
    static int fillGadgetFromJson(const QMetaObject &meta, void *gadget, const QByteArray &json);
};

// The wall clock (vx::wallclock) in milliseconds since 1970.
quint64 currentMsSinceEpoch();
