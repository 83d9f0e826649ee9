#pragma once

#include "AbstractDeviceClientSevice.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One firmware file of a release.
struct CtrlItem
{
    QString name;
    QString url;
    QString md5;
};

// One firmware group (image) of a release and its files.
struct FirmwareItem
{
    quint8 group = 0;
    QString version;
    QList<CtrlItem> list;
};

// A release as the firmware server's model query describes it.
class PostDeviceRemoteInfo : public VXDeviceRemoteInfo
{
public:
    bool grayReleaseEnabled = false;
    // Serial numbers the gray release admits; empty admits every device.
    QStringList graySns;
    // Application-version ranges (min, max); an empty bound is open.
    QList<QPair<QString, QString>> allowRanges;
    QList<QPair<QString, QString>> denyRanges;
    QList<FirmwareItem> firmwares;
};

// The client service of the firmware server's model query: one signed JSON
// POST per device model, or the same release description from a local
// upgrade folder.
class PostDeviceClientSevice : public AbstractDeviceClientSevice
{
public:
    PostDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager, bool multiGroupVersion);
    ~PostDeviceClientSevice() override;

    // The record passed on is a PostDeviceRemoteInfo. A server answer with a
    // refusing "code" or without a release is passed on as (true, null).
    bool getRemoteInfo(RemoteInfoCallback callback) override;
    bool isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo) override;
    bool downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo, DownloadCallback callback) override;
    int countPackageFiles(VXDeviceRemoteInfo *remoteInfo) const override;

    // A new record (owned by the caller), or null when json carries no
    // usable release. isLocal: json is the release itself, not the server's
    // envelope around it.
    PostDeviceRemoteInfo *fromJson(QJsonObject json, bool isLocal);
    // The running application version may take this release.
    bool checkByAppVerLimit(const PostDeviceRemoteInfo *info);
    // The device passes the gray release.
    bool checkByGrayRelease(const PostDeviceRemoteInfo *info, const VXDeviceLocalInfo &localInfo);

    bool isMultiGroupVersion() const { return multiGroupVersion; }

private:
    // With several firmware groups in an answer, the offered version is the
    // groups' versions joined by "/".
    bool multiGroupVersion;
};
