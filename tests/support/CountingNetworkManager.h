#pragma once

#include <QNetworkAccessManager>

namespace tavro::test {

// A network access manager that counts the requests reaching the network
// layer, so a test can show that something was refused before any traffic.
class CountingNetworkManager : public QNetworkAccessManager
{
public:
    int created = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override
    {
        ++created;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace tavro::test
