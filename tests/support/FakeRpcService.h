#pragma once

#include "LocalHttpServer.h"
#include "app/code/model/rpc/PbCodec.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QQueue>
#include <QString>

namespace tavro::test {

// The maker's cloud RPC service on loopback: takes the program's JSON
// envelopes at "/api/v1", decodes their protobuf bodies with the program's
// codec, records every call and answers with scripted envelopes per method.
// Point the region manager's test host (or a call's API host) at host().
class FakeRpcService
{
public:
    // One call as the service received it.
    struct Call
    {
        QString method;    // rpc_method of the address
        QString userId;    // userid of the address
        QString userToken; // from the envelope
        QByteArray body;   // req_body, decoded from Base64
        PbRepeatedFieldMap fields; // body, parsed
        QJsonObject envelope;
        HttpRequest request;
    };

    // How the service answers a call.
    struct Reply
    {
        int errorCode = 0;
        QString errorMsg;
        QByteArray data;          // protobuf reply, sent in Base64; none when empty
        bool withErrorCode = true; // false leaves "error_code" out
        int httpStatus = 200;
        QByteArray rawBody;       // sent as it is in place of an envelope when not empty
        bool silent = false;      // never answers
        int delayMs = 0;          // waits this long before answering

        static Reply ok(const QByteArray &data = QByteArray());
        static Reply error(int code, const QString &message);
        static Reply http(int status);
        static Reply raw(const QByteArray &body);
        static Reply silence();
    };

    FakeRpcService();

    // "http://127.0.0.1:<port>": the API host to use.
    QString host() const;
    LocalHttpServer &server() { return m_server; }

    // The standing answer for the method; without one a call gets
    // Reply::ok() with no data.
    void reply(const QString &method, const Reply &reply);
    // Answers the method's next call with this, ahead of the standing
    // answer; several queue up in order.
    void replyOnce(const QString &method, const Reply &reply);

    QList<Call> calls() const { return m_calls; }
    QList<Call> calls(const QString &method) const;
    Call lastCall() const { return m_calls.isEmpty() ? Call() : m_calls.last(); }
    // Runs the event loop until count calls have arrived in all.
    bool waitForCalls(int count, int timeoutMs = 5000) const;

private:
    HttpResponse answer(const HttpRequest &request);

    LocalHttpServer m_server;
    QList<Call> m_calls;
    QHash<QString, Reply> m_standing;
    QHash<QString, QQueue<Reply>> m_once;
};

} // namespace tavro::test
