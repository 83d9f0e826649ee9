/*
 * Serves the cloud RPC API over a LocalHttpServer whose handler is answer(). Each POST to /api/v1
 * is decoded into a Call (the address's rpc_method and userid, the JSON envelope, its user_token,
 * and req_body from Base64 parsed with the program's protobuf codec) and recorded. The reply is
 * the method's next one-shot Reply if one is queued, else its standing Reply, else Reply::ok(). It
 * is turned into an HTTP response, unless the Reply says to stay silent. The Reply factories each
 * set one field over the defaults.
 */
#include "FakeRpcService.h"

#include <QJsonDocument>
#include <QTest>

namespace tavro::test {

FakeRpcService::Reply FakeRpcService::Reply::ok(const QByteArray &data)
{
    Reply reply;
    reply.data = data;
    return reply;
}

FakeRpcService::Reply FakeRpcService::Reply::error(int code, const QString &message)
{
    Reply reply;
    reply.errorCode = code;
    reply.errorMsg = message;
    return reply;
}

FakeRpcService::Reply FakeRpcService::Reply::http(int status)
{
    Reply reply;
    reply.httpStatus = status;
    return reply;
}

FakeRpcService::Reply FakeRpcService::Reply::raw(const QByteArray &body)
{
    Reply reply;
    reply.rawBody = body;
    return reply;
}

FakeRpcService::Reply FakeRpcService::Reply::silence()
{
    Reply reply;
    reply.silent = true;
    return reply;
}

FakeRpcService::FakeRpcService()
{
    // The handler holds this; the server is a member, so it cannot outlive the service.
    m_server.setHandler([this](const HttpRequest &request) { return answer(request); });
}

QString FakeRpcService::host() const
{
    // An empty path gives just the scheme, host and port.
    return m_server.url(QString());
}

void FakeRpcService::reply(const QString &method, const Reply &reply)
{
    m_standing.insert(method, reply);
}

void FakeRpcService::replyOnce(const QString &method, const Reply &reply)
{
    m_once[method].enqueue(reply);
}

QList<FakeRpcService::Call> FakeRpcService::calls(const QString &method) const
{
    QList<Call> matching;
    for (const Call &call : m_calls) {
        if (call.method == method)
            matching.append(call);
    }
    return matching;
}

bool FakeRpcService::waitForCalls(int count, int timeoutMs) const
{
    // Runs the event loop, which is where the server on this thread accepts and records calls.
    return QTest::qWaitFor([&] { return m_calls.size() >= count; }, timeoutMs);
}

HttpResponse FakeRpcService::answer(const HttpRequest &request)
{
    // Such requests get 404 and are not recorded, so calls() and waitForCalls never count them.
    if (request.method != "POST" || request.path != QLatin1String("/api/v1"))
        return HttpResponse::withStatus(404);

    Call call;
    call.method = request.queryValue(QStringLiteral("rpc_method"));
    call.userId = request.queryValue(QStringLiteral("userid"));
    // A body that is not JSON gives an empty envelope, hence an empty token, body and fields.
    call.envelope = QJsonDocument::fromJson(request.body).object();
    call.userToken = call.envelope.value(QLatin1String("user_token")).toString();
    call.body = QByteArray::fromBase64(call.envelope.value(QLatin1String("req_body")).toString().toLatin1());
    call.fields = parsePbRepeatedFields(call.body);
    call.request = request;
    m_calls.append(call);

    Reply reply;
    // A queue that exists but is used up falls back to the standing answer.
    if (auto queued = m_once.find(call.method); queued != m_once.end() && !queued->isEmpty())
        reply = queued->dequeue();
    else
        reply = m_standing.value(call.method, Reply::ok());

    // A silent reply sends no response at all; its delay does not matter.
    if (reply.silent)
        return HttpResponse::silent();
    QByteArray body = reply.rawBody;
    // Without a raw body an envelope is built: error_msg always (empty for ok), error_code unless
    // withErrorCode is false, data only when set. Reply::error(5, "x") gives
    // {"error_code":5,"error_msg":"x"}. A raw body still gets the reply's status and delay.
    if (body.isEmpty()) {
        QJsonObject envelope{{QStringLiteral("error_msg"), reply.errorMsg}};
        if (reply.withErrorCode)
            envelope.insert(QStringLiteral("error_code"), reply.errorCode);
        if (!reply.data.isEmpty())
            envelope.insert(QStringLiteral("data"), QString::fromLatin1(reply.data.toBase64()));
        body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    }
    HttpResponse response = HttpResponse::json(body, reply.httpStatus);
    response.delayMs = reply.delayMs;
    return response;
}

} // namespace tavro::test
