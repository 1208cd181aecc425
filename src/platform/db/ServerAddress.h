#pragma once
// Where a PostgreSQL server setting points.

#include <QString>

namespace okv {

// The host and port that a server setting ("host" or "host:port") names.
struct ServerAddress {
    QString host;
    int port = 5432;
};
ServerAddress serverAddress(const QString &server);

} // namespace okv
