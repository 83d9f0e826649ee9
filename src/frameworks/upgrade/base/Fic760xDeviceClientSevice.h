#pragma once

#include "AbstractDeviceClientSevice.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One firmware part of a per-model document.
struct Fic760xPartInfo
{
    QString name;
    QString version;
    QString url;
    QString md5;
};

// A per-model firmware document: its parts in the fixed part order.
class Fic760xDeviceRemoteInfo : public VXDeviceRemoteInfo
{
public:
    QList<Fic760xPartInfo> parts;
    // Kept as the document says it; no decision reads it.
    bool allowAllVersionUpgradeOnly = false;

    // Appends, in the fixed part order, every part whose "<name>_url" key
    // the document holds.
    void parseParts(const QJsonObject &object);
};

// The client service of the camera families whose firmware server publishes
// one JSON document per model; the offered version is the camera chip's.
class Fic760xDeviceClientSevice : public AbstractDeviceClientSevice
{
public:
    Fic760xDeviceClientSevice(DeviceType type, bool useProductionServer,
                              QPointer<QNetworkAccessManager> manager);
    ~Fic760xDeviceClientSevice() override;

    // The record passed on is a Fic760xDeviceRemoteInfo.
    bool getRemoteInfo(RemoteInfoCallback callback) override;
    bool isNeedUpgrade(VXDeviceRemoteInfo *remoteInfo, const VXDeviceLocalInfo &localInfo) override;
    // One file per part the document lists.
    bool downloadNeedFiles(QString dir, VXDeviceRemoteInfo *remoteInfo, DownloadCallback callback) override;
    int countPackageFiles(VXDeviceRemoteInfo *remoteInfo) const override;
    // Sets the record's version from its parts' versions.
    virtual void applyRemoteVer(VXDeviceRemoteInfo *remoteInfo);

    // A new record, owned by the caller.
    static Fic760xDeviceRemoteInfo *fromJson(QJsonObject object);
};

// Per-model JSON with the camera chip and audio chip versions:
// "<fic760x>/<ap>".
class ZeffDeviceClientSevice : public Fic760xDeviceClientSevice
{
public:
    ZeffDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager);
    ~ZeffDeviceClientSevice() override;

    void applyRemoteVer(VXDeviceRemoteInfo *remoteInfo) override;
};

// Per-model JSON with the camera chip, audio chip and motor versions:
// "<fic760x>/<ap>/<mcu>".
class OrbiDeviceClientSevice : public Fic760xDeviceClientSevice
{
public:
    OrbiDeviceClientSevice(DeviceType type, bool useProductionServer,
                           QPointer<QNetworkAccessManager> manager);
    ~OrbiDeviceClientSevice() override;

    void applyRemoteVer(VXDeviceRemoteInfo *remoteInfo) override;
};

// The per-model documents set no application-version limits: always true.
bool checkByAppVerLimit(VXDeviceRemoteInfo *remoteInfo);
