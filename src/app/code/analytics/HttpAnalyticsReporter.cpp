/*
 * Turns usage events into log report items and sends up to kMaxItemsPerCall of them in one RPC to
 * the region's API host, signed with the account's user id and access token. A suffix on the event
 * name becomes a status word, and success items get default error fields. Either the reply's code
 * or an RPC failure becomes the single delivered flag passed to done.
 */
#include "HttpAnalyticsReporter.h"

#include "app/code/model/account/auth/AuthManager.h"
#include "app/code/model/account/region/RegionManager.h"
#include "app/code/model/rpc/RpcClient.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QSysInfo>

namespace {

// The RPC method every batch is sent to.
const QString kMethod = QStringLiteral("log_report.logReport");
const QString kProductName = QStringLiteral("TAVRO STUDIO");
// What the cloud files this program's events under.
const QString kPlatform = QStringLiteral("windows");
const QString kSuccessWord = QStringLiteral("success");

// One known name ending and the status word it stands for.
struct ResultSuffix
{
    QLatin1String suffix;
    QLatin1String word;
};

// Tried in this order; the first one the name ends with wins.
constexpr ResultSuffix kSuffixes[] = {
    {QLatin1String("_success"), QLatin1String("success")},
    {QLatin1String("_failure"), QLatin1String("fail")},
    {QLatin1String("_attempt"), QLatin1String("attempt")},
};

// Compact text, with no whitespace between members, as the item's properties field.
QString compactJson(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

HttpAnalyticsReporter::HttpAnalyticsReporter(QObject *parent)
    : QObject(parent)
{
}

QString HttpAnalyticsReporter::name() const
{
    return QStringLiteral("HttpAnalyticsReporter");
}

// Time goes from milliseconds to whole seconds, truncated: 12345 ms gives 12. "login_success"
// becomes eventName "login" with status "success"; a name with none of the suffixes keeps its full
// name and an empty status.
LogReportItem HttpAnalyticsReporter::toLogReportItem(const AnalyticsEvent &event)
{
    LogReportItem item;
    item.timestamp = event.timestamp / 1000;
    item.eventName = event.event;
    for (const ResultSuffix &entry : kSuffixes) {
        if (event.event.endsWith(entry.suffix, Qt::CaseSensitive)) {
            item.eventName.chop(entry.suffix.size());
            item.status = entry.word;
            break;
        }
    }
    // Machine id, product, version, OS and platform are filled in at send time, not taken from the
    // event.
    item.machineId = QString::fromLatin1(QSysInfo::machineUniqueId());
    item.productName = kProductName;
    item.appVersion = QCoreApplication::applicationVersion();
    item.osVersion = QSysInfo::productVersion();
    item.platform = kPlatform;

    QJsonObject properties = event.properties;
    // Only success items get error_code 0 and an empty error_msg where those are absent; the
    // caller's own values are kept.
    if (item.status == kSuccessWord) {
        if (!properties.contains(QLatin1String("error_code")))
            properties.insert(QStringLiteral("error_code"), 0);
        if (!properties.contains(QLatin1String("error_msg")))
            properties.insert(QStringLiteral("error_msg"), QString());
    }
    item.properties = compactJson(properties);
    return item;
}

// One call per invocation; events beyond the first 100 are not sent, while done still reports for
// the whole list.
void HttpAnalyticsReporter::reportEvents(const QList<AnalyticsEvent> &events, Done done)
{
    if (events.isEmpty()) {
        if (done)
            done(true);
        return;
    }

    AuthManager *auth = AuthManager::getInstance();
    LogReportRequest request;
    // The signed-in user id at send time, not the one stored in each event; it is also passed as
    // text in the call's user argument.
    request.userId = auth->currentUserId();
    const qsizetype count = qMin<qsizetype>(events.size(), kMaxItemsPerCall);
    request.items.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        request.items.append(toLogReportItem(events.at(i)));

    RpcClient::call(
        RegionManager::getInstance()->apiHost(), kMethod, QString::number(request.userId), auth->accessToken(),
        encodeLogReportRequest(request),
        [done](const QByteArray &reply) {
            // Code 0 means delivered; any other code is logged and reported as false, which makes
            // the manager persist the batch.
            const StatusResponse response = decodeLogReportResponse(reply);
            if (response.code != 0)
                qWarning().noquote() << "[HttpAnalyticsReporter] backend error_code:" << response.code
                                     << ", error_msg:" << response.message;
            if (done)
                done(response.code == 0);
        },
        [done](int code, const QString &message) {
            // A transport or RPC failure also reports false, so the batch goes to the pending
            // file.
            qWarning().noquote() << "[HttpAnalyticsReporter] rpc failed:" << code << message;
            if (done)
                done(false);
        });
}
