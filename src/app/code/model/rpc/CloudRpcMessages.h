#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Messages of the cloud methods beside the account service: the analytics
// report ("log_report.logReport"), the feedback ("feedback.create") and the
// scene assistant ("aidrama.refreshScenes", "aidrama.generateCommonScript",
// "aidrama.generateCustomScript"). Records keep their members in field
// order; 0 and empty members are not sent.

// The reply of "log_report.logReport" and "feedback.create": code 0 is
// success. An empty or damaged reply reads as code 0.
struct StatusResponse
{
    qint32 code = 0;
    QString message;
};

// One analytics event as it travels.
struct LogReportItem
{
    qint64 timestamp = 0; // seconds since 1970
    QString eventName;    // without its status suffix
    QString machineId;
    QString productName;
    QString appVersion;
    QString osVersion;
    QString platform;
    QString properties;   // compact JSON
    QString reserved9;    // never filled
    QString reserved10;   // never filled
    QString reserved11;   // never filled
    QString status;       // "success", "fail", "attempt" or empty
};

struct LogReportRequest
{
    qint32 userId = 0; // 0 when nobody is signed in
    QList<LogReportItem> items;
};

struct FeedbackCreateRequest
{
    QString description;
    QStringList imageUrls;
    QString contact;
    QString runtimeLogUrl;
    QString crashLogUrl;
    QString deviceReport; // compact JSON; empty when the user sends no device details
};

// One scene card of the scene assistant.
struct SceneRefreshResult
{
    QString themePackName;
    QString platform;
    QString duration;
    QString dynamicThemeLabel;
    QString storySeed;
};

// A script for one scene card.
struct GenerateCommonScriptRequest
{
    QString languageCode;
    QString themePackName;
    QString dynamicThemeLabel;
    QString storySeed;
    QString platform;
    QString duration;
};

// The custom script form. The options travel as their option keys.
struct CustomScriptRequest
{
    QString theme;
    QString contentType;
    QString platform;
    QString duration;
    QStringList genres;
    QStringList styles;
    QStringList shootingRestrictions;
    QString extraDescription;
};

// A generated script.
struct GeneratedScript
{
    QString summary;
    QString story;
    QString structure;
    QString scene;
    QString full;
    QString storyboard;
};

QByteArray encodeLogReportItem(const LogReportItem &item);
QByteArray encodeLogReportRequest(const LogReportRequest &request);
StatusResponse decodeLogReportResponse(const QByteArray &bytes);

QByteArray encodeFeedbackCreateRequest(const FeedbackCreateRequest &request);
StatusResponse decodeFeedbackCreateResponse(const QByteArray &bytes);

QByteArray encodeRefreshScenesRequest(const QString &languageCode);
// Every field-1 occurrence is one card, in reply order; one that is not a
// nested message gives an empty card.
QList<SceneRefreshResult> decodeSceneRefreshResults(const QByteArray &bytes);
SceneRefreshResult decodeSceneRefreshResult(const QByteArray &bytes);

QByteArray encodeGenerateCommonScriptRequest(const GenerateCommonScriptRequest &request);
QByteArray encodeGenerateCustomScriptRequest(const QString &languageCode, const CustomScriptRequest &request);
GeneratedScript decodeAiScriptResult(const QByteArray &bytes);

// The analytics event names, shared by every component that records events.
namespace AnalyticsEventNames {
inline const QString AppLaunch = QStringLiteral("app_launch");
inline const QString AppExit = QStringLiteral("app_exit");
inline const QString AppBackground = QStringLiteral("app_background");
inline const QString AppForeground = QStringLiteral("app_foreground");
inline const QString LoginPageView = QStringLiteral("login_page_view");
inline const QString LoginAttempt = QStringLiteral("login_attempt");
inline const QString LoginSuccess = QStringLiteral("login_success");
inline const QString LoginFailure = QStringLiteral("login_failure");
inline const QString RegisterPageView = QStringLiteral("register_page_view");
inline const QString RegisterAttempt = QStringLiteral("register_attempt");
inline const QString RegisterSuccess = QStringLiteral("register_success");
inline const QString RegisterFailure = QStringLiteral("register_failure");
inline const QString Logout = QStringLiteral("logout");
inline const QString SmsCodeSent = QStringLiteral("sms_code_sent");
inline const QString EmailCodeSent = QStringLiteral("email_code_sent");
inline const QString OauthStarted = QStringLiteral("oauth_started");
inline const QString OauthSuccess = QStringLiteral("oauth_success");
inline const QString OauthFailure = QStringLiteral("oauth_failure");
inline const QString DeviceConnected = QStringLiteral("device_connected");
inline const QString DeviceDisconnected = QStringLiteral("device_disconnected");
inline const QString LiveStreamStart = QStringLiteral("live_stream_start");
inline const QString LiveStreamStop = QStringLiteral("live_stream_stop");
inline const QString RecordStart = QStringLiteral("record_start");
inline const QString RecordStop = QStringLiteral("record_stop");
} // namespace AnalyticsEventNames

// Where unsent events wait: the caches folder, then these two pieces.
namespace AnalyticsPendingFile {
inline const QString FolderSuffix = QStringLiteral("/analytics");
inline const QString FileSuffix = QStringLiteral("/analytics_pending.json");
} // namespace AnalyticsPendingFile
