#pragma once
// Asking a PostgreSQL server for a login on a connection of libpq's own,
// beside the program's connections: whether it lets the role in, and the
// SQLSTATE of each refusal it sends, whatever language the server speaks.
// The program and the set-up tool ask through this one way.

#include "DbConnections.h"

#include <QStringList>

#include <optional>

namespace okv {

struct LoginAnswer {
    bool in = false;            // the server let the role into the database
    bool needsPassword = false; // it asked for a password that the settings do not give
    QStringList refusals;       // the SQLSTATE of each refusal, in order; empty when libpq failed on its own
};

// Asks for a login with the address and role of `settings` to `database`,
// and lets go at once. A server that does not answer within
// `timeoutSeconds` (at least 2) counts as not letting in.
LoginAnswer askLogin(const ConnectionSettings &settings, const QString &database, int timeoutSeconds);

// The one value that the server's catalogue gives for `question` (SQL with
// the one text parameter $1), asked from the server's database "postgres"
// or, where the role is kept out of it, "template1"; nothing when neither
// lets the role in or the question fails.
std::optional<QString> askServerCatalogue(const ConnectionSettings &settings, const char *question,
                                          const QString &parameter, int timeoutSeconds);

// Why a connection with `settings` failed, in one Chinese sentence: the
// file, the host that has no address, the port that refuses, the server
// that does not answer, the login that is refused and why, asked of the
// network, of libpq and of the server's refusal (its SQLSTATE), never read
// from words that follow a language. Where none of them tells, the sentence
// leads to the server's own words, which the caller shows beneath it.
QString connectionFailureReason(const ConnectionSettings &settings);

} // namespace okv
