#pragma once
// Operator passwords are kept as Argon2id hashes only.

#include <QString>

namespace okv::password {

QString hash(const QString &password);                 // throws std::runtime_error when out of memory
bool isHash(const QString &stored);
// True when `typed` matches `stored`. A stored value that is not a hash is an
// old plain-text password and compares exactly; the caller then replaces it.
bool verify(const QString &stored, const QString &typed);

} // namespace okv::password
