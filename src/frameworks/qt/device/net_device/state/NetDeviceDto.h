/*
 * Plain value records for what network devices report and what the program asks of them. Q_GADGET
 * gives each struct a static meta-object without deriving from QObject. Each Q_PROPERTY with
 * MEMBER ties a property name straight to its field, so code can read and write the fields by name
 * through that meta-object. Every field defaults to zero, false or empty text, and each struct's
 * defaulted operator== compares all fields in declaration order.
 */
#pragma once

// Response and request records of network devices. A device's reply travels
// through the program as the JSON text of one of these records; the property
// names are the JSON keys (band_ included), so they must not change.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The smallest record: a status flag that is false until set.
struct ResStatusDto
{
    Q_GADGET
    Q_PROPERTY(bool status MEMBER status)
public:
    bool status = false;
    // Defaulted in C++20, this compares the one field; every struct below declares the same
    // operator.
    bool operator==(const ResStatusDto &) const = default;
};

// Holds only an integer code, zero until set.
struct ResCodeDto
{
    Q_GADGET
    Q_PROPERTY(int code MEMBER code)
public:
    int code = 0;
    bool operator==(const ResCodeDto &) const = default;
};

// Code and status together; equality needs both to match.
struct ResCodeWithStatusDto
{
    Q_GADGET
    Q_PROPERTY(int code MEMBER code)
    Q_PROPERTY(bool status MEMBER status)
public:
    int code = 0;
    bool status = false;
    bool operator==(const ResCodeWithStatusDto &) const = default;
};

// A code beside one integer value.
struct ResCodeWithValDto
{
    Q_GADGET
    Q_PROPERTY(int code MEMBER code)
    Q_PROPERTY(int val MEMBER val)
public:
    int code = 0;
    int val = 0;
    bool operator==(const ResCodeWithValDto &) const = default;
};

// As ResCodeWithValDto, but val is text. The property keeps the name val, so the key is the same
// in both records.
struct ResCodeWithStrDto
{
    Q_GADGET
    Q_PROPERTY(int code MEMBER code)
    Q_PROPERTY(QString val MEMBER val)
public:
    int code = 0;
    QString val;
    bool operator==(const ResCodeWithStrDto &) const = default;
};

// All five fields are text, including the ones named deviceId and sn.
struct ResBasicInfoDto
{
    Q_GADGET
    Q_PROPERTY(QString deviceName MEMBER deviceName)
    Q_PROPERTY(QString deviceAliasName MEMBER deviceAliasName)
    Q_PROPERTY(QString deviceModel MEMBER deviceModel)
    Q_PROPERTY(QString deviceId MEMBER deviceId)
    Q_PROPERTY(QString sn MEMBER sn)
public:
    QString deviceName;
    QString deviceAliasName;
    QString deviceModel;
    QString deviceId;
    QString sn;
    bool operator==(const ResBasicInfoDto &) const = default;
};

// Six integer fields, one per function, each zero until set.
struct ResFuncStaDto
{
    Q_GADGET
    Q_PROPERTY(int uvc MEMBER uvc)
    Q_PROPERTY(int record MEMBER record)
    Q_PROPERTY(int rtmpStreamPush MEMBER rtmpStreamPush)
    Q_PROPERTY(int ristStreamPush MEMBER ristStreamPush)
    Q_PROPERTY(int rtspStreamPush MEMBER rtspStreamPush)
    Q_PROPERTY(int networkCmdTransfer MEMBER networkCmdTransfer)
public:
    int uvc = 0;
    int record = 0;
    int rtmpStreamPush = 0;
    int ristStreamPush = 0;
    int rtspStreamPush = 0;
    int networkCmdTransfer = 0;
    bool operator==(const ResFuncStaDto &) const = default;
};

// icCount is stored apart from the two lists; nothing in this struct keeps it equal to their
// lengths.
struct ResVersionInfoDto
{
    Q_GADGET
    Q_PROPERTY(int icCount MEMBER icCount)
    Q_PROPERTY(QStringList icNameList MEMBER icNameList)
    Q_PROPERTY(QStringList versionList MEMBER versionList)
public:
    int icCount = 0;
    QStringList icNameList;
    QStringList versionList;
    bool operator==(const ResVersionInfoDto &) const = default;
};

// One gain type with its current, default and limit values. The struct does not check that
// minValue ≤ curValue ≤ maxValue.
struct ResAudioGainInfoDto
{
    Q_GADGET
    Q_PROPERTY(int type MEMBER type)
    Q_PROPERTY(int defaultValue MEMBER defaultValue)
    Q_PROPERTY(int curValue MEMBER curValue)
    Q_PROPERTY(int maxValue MEMBER maxValue)
    Q_PROPERTY(int minValue MEMBER minValue)
public:
    int type = 0;
    int defaultValue = 0;
    int curValue = 0;
    int maxValue = 0;
    int minValue = 0;
    bool operator==(const ResAudioGainInfoDto &) const = default;
};

// Same shape as ResAudioGainInfoDto with shorter names; kind plays the part that type plays there.
struct ResImageParamDto
{
    Q_GADGET
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(int curVal MEMBER curVal)
    Q_PROPERTY(int defVal MEMBER defVal)
    Q_PROPERTY(int maxVal MEMBER maxVal)
    Q_PROPERTY(int minVal MEMBER minVal)
public:
    int kind = 0;
    int curVal = 0;
    int defVal = 0;
    int maxVal = 0;
    int minVal = 0;
    bool operator==(const ResImageParamDto &) const = default;
};

// Flip states as ints, matching ReqImageFlipSwitchDto field for field. Because the two are
// distinct types, one cannot be passed where the other is expected.
struct ResImageFlipSwitchDto
{
    Q_GADGET
    Q_PROPERTY(int isHorizontalFlipOpen MEMBER isHorizontalFlipOpen)
    Q_PROPERTY(int isVerticalFlipOpen MEMBER isVerticalFlipOpen)
    Q_PROPERTY(int isAutoFlipOpen MEMBER isAutoFlipOpen)
public:
    int isHorizontalFlipOpen = 0;
    int isVerticalFlipOpen = 0;
    int isAutoFlipOpen = 0;
    bool operator==(const ResImageFlipSwitchDto &) const = default;
};

// Mode and metering window. The names here are w and h, while the request side fills fields named
// width and height.
struct ResImageMeterModeDto
{
    Q_GADGET
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(int x MEMBER x)
    Q_PROPERTY(int y MEMBER y)
    Q_PROPERTY(int w MEMBER w)
    Q_PROPERTY(int h MEMBER h)
public:
    int mode = 0;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    bool operator==(const ResImageMeterModeDto &) const = default;
};

// Positions are float, like the values setMotorPosition sends; currentPosition and dstPosition are
// kept side by side.
struct ResMotorPositionDto
{
    Q_GADGET
    Q_PROPERTY(int motorType MEMBER motorType)
    Q_PROPERTY(float currentPosition MEMBER currentPosition)
    Q_PROPERTY(float dstPosition MEMBER dstPosition)
public:
    int motorType = 0;
    float currentPosition = 0;
    float dstPosition = 0;
    bool operator==(const ResMotorPositionDto &) const = default;
};

// The mode with one float per axis, in yaw, pitch, roll order.
struct ResDefaultPosModeDto
{
    Q_GADGET
    Q_PROPERTY(int mode MEMBER mode)
    Q_PROPERTY(float yawPos MEMBER yawPos)
    Q_PROPERTY(float pitchPos MEMBER pitchPos)
    Q_PROPERTY(float rollPos MEMBER rollPos)
public:
    int mode = 0;
    float yawPos = 0;
    float pitchPos = 0;
    float rollPos = 0;
    bool operator==(const ResDefaultPosModeDto &) const = default;
};

// Access-point details. The property is declared as band_, trailing underscore included, so that
// spelling is its name.
struct ResNetApInfoDto
{
    Q_GADGET
    Q_PROPERTY(QString ssid MEMBER ssid)
    Q_PROPERTY(int band_ MEMBER band_)
    Q_PROPERTY(int channel MEMBER channel)
    Q_PROPERTY(QString gatewayIpv4 MEMBER gatewayIpv4)
    Q_PROPERTY(QString localIpv4 MEMBER localIpv4)
    Q_PROPERTY(QString localIpv6 MEMBER localIpv6)
    Q_PROPERTY(QString subnetMask MEMBER subnetMask)
    Q_PROPERTY(QString dns1 MEMBER dns1)
    Q_PROPERTY(QString dns2 MEMBER dns2)
    Q_PROPERTY(QString macAddress MEMBER macAddress)
public:
    QString ssid;
    int band_ = 0;
    int channel = 0;
    QString gatewayIpv4;
    QString localIpv4;
    QString localIpv6;
    QString subnetMask;
    QString dns1;
    QString dns2;
    QString macAddress;
    bool operator==(const ResNetApInfoDto &) const = default;
};

// The same fields as ResNetApInfoDto plus connectionStatus and rssi; the shared ones keep the same
// names and types.
struct ResNetStaInfoDto
{
    Q_GADGET
    Q_PROPERTY(QString ssid MEMBER ssid)
    Q_PROPERTY(int connectionStatus MEMBER connectionStatus)
    Q_PROPERTY(int band_ MEMBER band_)
    Q_PROPERTY(int channel MEMBER channel)
    Q_PROPERTY(QString gatewayIpv4 MEMBER gatewayIpv4)
    Q_PROPERTY(QString localIpv4 MEMBER localIpv4)
    Q_PROPERTY(QString localIpv6 MEMBER localIpv6)
    Q_PROPERTY(QString subnetMask MEMBER subnetMask)
    Q_PROPERTY(QString dns1 MEMBER dns1)
    Q_PROPERTY(QString dns2 MEMBER dns2)
    Q_PROPERTY(int rssi MEMBER rssi)
    Q_PROPERTY(QString macAddress MEMBER macAddress)
public:
    QString ssid;
    int connectionStatus = 0;
    int band_ = 0;
    int channel = 0;
    QString gatewayIpv4;
    QString localIpv4;
    QString localIpv6;
    QString subnetMask;
    QString dns1;
    QString dns2;
    // rssi is a plain int with no unit attached here.
    int rssi = 0;
    QString macAddress;
    bool operator==(const ResNetStaInfoDto &) const = default;
};

// A code with the stream's id and the address it is pushed to.
struct ResStartStreamPushDto
{
    Q_GADGET
    Q_PROPERTY(int code MEMBER code)
    Q_PROPERTY(int streamId MEMBER streamId)
    Q_PROPERTY(QString pushUrl MEMBER pushUrl)
public:
    int code = 0;
    int streamId = 0;
    QString pushUrl;
    bool operator==(const ResStartStreamPushDto &) const = default;
};

// The stream's settings with a statusCode. ReqStartStreamPushDto has the same media fields, with
// ristUrl in place of statusCode.
struct ResStreamPushAvInfoDto
{
    Q_GADGET
    Q_PROPERTY(int statusCode MEMBER statusCode)
    Q_PROPERTY(int lensId MEMBER lensId)
    Q_PROPERTY(int videoFormat MEMBER videoFormat)
    Q_PROPERTY(int videoBitrate MEMBER videoBitrate)
    Q_PROPERTY(int videoWidth MEMBER videoWidth)
    Q_PROPERTY(int videoHeight MEMBER videoHeight)
    Q_PROPERTY(int videoFps MEMBER videoFps)
    Q_PROPERTY(int audioFormat MEMBER audioFormat)
    Q_PROPERTY(int audioBitrate MEMBER audioBitrate)
    Q_PROPERTY(int audioChannel MEMBER audioChannel)
    Q_PROPERTY(int audioSampleRate MEMBER audioSampleRate)
public:
    int statusCode = 0;
    int lensId = 0;
    int videoFormat = 0;
    int videoBitrate = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    int videoFps = 0;
    int audioFormat = 0;
    int audioBitrate = 0;
    int audioChannel = 0;
    int audioSampleRate = 0;
    bool operator==(const ResStreamPushAvInfoDto &) const = default;
};

// Every list holds numbers as text, in a QStringList; count is kept apart from the list lengths.
struct ResStreamPushSupportParamDto
{
    Q_GADGET
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QStringList widthList MEMBER widthList)
    Q_PROPERTY(QStringList heightList MEMBER heightList)
    Q_PROPERTY(QStringList fpsList MEMBER fpsList)
    Q_PROPERTY(QStringList maxBitrateList MEMBER maxBitrateList)
    Q_PROPERTY(QStringList defaultBitrateList MEMBER defaultBitrateList)
    Q_PROPERTY(QStringList minBitrateList MEMBER minBitrateList)
public:
    int count = 0;
    QStringList widthList;
    QStringList heightList;
    QStringList fpsList;
    QStringList maxBitrateList;
    QStringList defaultBitrateList;
    QStringList minBitrateList;
    bool operator==(const ResStreamPushSupportParamDto &) const = default;
};

// totalSpace and usedSpace are qint64, so sizes beyond 2^31 − 1 fit; isMount and fileSystem are
// plain ints.
struct ResSdcardInfoDto
{
    Q_GADGET
    Q_PROPERTY(int isMount MEMBER isMount)
    Q_PROPERTY(int fileSystem MEMBER fileSystem)
    Q_PROPERTY(qint64 totalSpace MEMBER totalSpace)
    Q_PROPERTY(qint64 usedSpace MEMBER usedSpace)
public:
    int isMount = 0;
    int fileSystem = 0;
    qint64 totalSpace = 0;
    qint64 usedSpace = 0;
    bool operator==(const ResSdcardInfoDto &) const = default;
};

// The same eight fields, in the same order, as the parameters of setSdcardRecordParam.
struct ResSdcardRecordParamDto
{
    Q_GADGET
    Q_PROPERTY(int videoFormat MEMBER videoFormat)
    Q_PROPERTY(int videoBitrate MEMBER videoBitrate)
    Q_PROPERTY(int videoWidth MEMBER videoWidth)
    Q_PROPERTY(int videoHeight MEMBER videoHeight)
    Q_PROPERTY(int videoFps MEMBER videoFps)
    Q_PROPERTY(int audioFormat MEMBER audioFormat)
    Q_PROPERTY(int audioBitrate MEMBER audioBitrate)
    Q_PROPERTY(int audioChannel MEMBER audioChannel)
public:
    int videoFormat = 0;
    int videoBitrate = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    int videoFps = 0;
    int audioFormat = 0;
    int audioBitrate = 0;
    int audioChannel = 0;
    bool operator==(const ResSdcardRecordParamDto &) const = default;
};

// Like ResStreamPushSupportParamDto without the maximum and minimum bitrate lists.
struct ResSdcardRecordSupportParamDto
{
    Q_GADGET
    Q_PROPERTY(int count MEMBER count)
    Q_PROPERTY(QStringList widthList MEMBER widthList)
    Q_PROPERTY(QStringList heightList MEMBER heightList)
    Q_PROPERTY(QStringList fpsList MEMBER fpsList)
    Q_PROPERTY(QStringList defaultBitrateList MEMBER defaultBitrateList)
public:
    int count = 0;
    QStringList widthList;
    QStringList heightList;
    QStringList fpsList;
    QStringList defaultBitrateList;
    bool operator==(const ResSdcardRecordSupportParamDto &) const = default;
};

// The one request record here with text beside numbers: ristUrl sits second, after lensId.
struct ReqStartStreamPushDto
{
    Q_GADGET
    Q_PROPERTY(int lensId MEMBER lensId)
    Q_PROPERTY(QString ristUrl MEMBER ristUrl)
    Q_PROPERTY(int videoFormat MEMBER videoFormat)
    Q_PROPERTY(int videoBitrate MEMBER videoBitrate)
    Q_PROPERTY(int videoWidth MEMBER videoWidth)
    Q_PROPERTY(int videoHeight MEMBER videoHeight)
    Q_PROPERTY(int videoFps MEMBER videoFps)
    Q_PROPERTY(int audioFormat MEMBER audioFormat)
    Q_PROPERTY(int audioBitrate MEMBER audioBitrate)
    Q_PROPERTY(int audioChannel MEMBER audioChannel)
    Q_PROPERTY(int audioSampleRate MEMBER audioSampleRate)
public:
    int lensId = 0;
    QString ristUrl;
    int videoFormat = 0;
    int videoBitrate = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    int videoFps = 0;
    int audioFormat = 0;
    int audioBitrate = 0;
    int audioChannel = 0;
    int audioSampleRate = 0;
    bool operator==(const ReqStartStreamPushDto &) const = default;
};

// The caller's flip choice. setImageFlipSwitch copies it into its task and converts it only when
// the task runs.
struct ReqImageFlipSwitchDto
{
    Q_GADGET
    Q_PROPERTY(int isHorizontalFlipOpen MEMBER isHorizontalFlipOpen)
    Q_PROPERTY(int isVerticalFlipOpen MEMBER isVerticalFlipOpen)
    Q_PROPERTY(int isAutoFlipOpen MEMBER isAutoFlipOpen)
public:
    int isHorizontalFlipOpen = 0;
    int isVerticalFlipOpen = 0;
    int isAutoFlipOpen = 0;
    bool operator==(const ReqImageFlipSwitchDto &) const = default;
};
