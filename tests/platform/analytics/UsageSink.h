#pragma once

// The collecting service of the usage tests: the loopback HTTPS server of the
// update checks' tests, counting the connections it is offered.

#include "LoopbackHttpsServer.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace usagetest {

class UsageSink : public httptest::LoopbackHttpsServer
{
public:
    UsageSink() { httptest::trustServerCertificate(); }
    explicit UsageSink(const httptest::TestCertificate& certificate) : LoopbackHttpsServer(certificate) {}

    int connections = 0;

    // The records of the n-th request's body.
    QJsonArray records(int n) const { return QJsonDocument::fromJson(requests.value(n).body).array(); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        ++connections;
        LoopbackHttpsServer::incomingConnection(descriptor);
    }
};

} // namespace usagetest
