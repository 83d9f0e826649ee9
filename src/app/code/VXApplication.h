#pragma once

#include "app/code/tool/utils/VXNtpServer.h"

#include <QGuiApplication>
#include <QMap>
#include <QMetaType>
#include <QString>

// One edition's entry of the application-update description.
struct EditionVersionInfo
{
    bool forceUpdate = false;
    QString forceUpdateBelowVersion;
    QString version;
    QString url;
    QString md5;
    QMap<QString, QString> releaseNotes; // language key to text
};

struct PlatformVersionInfo
{
    EditionVersionInfo cn;   // domestic edition
    EditionVersionInfo intl; // international edition
};

// The application-update description as last fetched and judged.
struct ServerVersionInfo
{
    bool needUpgrade = false;
    PlatformVersionInfo mac;
    PlatformVersionInfo win;

    // One line for the log, release notes left out.
    QString logText() const;
};
Q_DECLARE_METATYPE(ServerVersionInfo)

// The program's application object. Holds the time server for network
// devices, watches how long every event takes, reads the shipped edition flag
// and checks once, at start, whether a newer version of the program is
// offered.
class VXApplication : public QGuiApplication
{
    Q_OBJECT
public:
    VXApplication(int &argc, char **argv);
    ~VXApplication() override;

    // Delivers the event; one that takes 50 ms or more is logged.
    bool notify(QObject *receiver, QEvent *event) override;

    static VXApplication *getInstance();

    // True for the domestic edition (also without the file or its key),
    // false for the international one.
    bool getInternal() const { return m_internal; }
    // The time server's port; 0 while it is not bound.
    quint16 ntpServerPort() const { return m_ntpServer.localPort(); }
    ServerVersionInfo &serverVersionInfo() { return m_serverVersionInfo; }

    // Reads the edition flag from "internal.json" in the shipped
    // configuration folder.
    void readInternal();
    void readInternalFile(const QString &filePath);
    // Fetches the update description; emits serverVersion when it offers a
    // version newer than this one.
    void checkAppVersion();
    // False, with a warning, when the reply is not JSON or lacks the
    // "platforms" or "mac" objects; the info is then unchanged.
    bool parseVersionJson(const QString &reply, ServerVersionInfo &info) const;
    // Dotted versions compared part by part, a part that is not a number
    // counting as 0.
    bool versionAppGreaterThan(const QString &versionA, const QString &versionB) const;
    // Beta versions: by their base, then by their beta number.
    bool versionSuffixAppGreaterThan(const QString &versionA, const QString &versionB) const;
    // This program counts as beta 16 of its version against a beta offer.
    bool isVersionNewerThanApp(const QString &version) const;

    // Where the update description is fetched: the maker's web server over
    // HTTPS in release mode, its test server on the local network (plain
    // HTTP, developer builds only) otherwise.
    static QString updateDescriptionUrl(bool releaseMode);
    // Points every later update check at another address for the rest of the
    // run (tests use a local server); empty restores the maker's servers.
    static void setUpdateDescriptionUrl(const QString &url);

    // The name the slow-event log gives an event type; "Other" when unnamed.
    static QString eventName(int type);

    // Tests only: the edition flag and the offered version go back to what
    // the object held when made.
    void resetForTests();

public slots:
    // Announces the quit, then from the event loop saves what is pending and
    // quits.
    void quitLater();

signals:
    void serverVersion(ServerVersionInfo info);
    void readyQuit();

private:
    void onUpdateDescription(const QString &reply);

    VXNtpServer m_ntpServer;
    bool m_internal = true;
    ServerVersionInfo m_serverVersionInfo;
};
