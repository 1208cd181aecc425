#pragma once
// File permissions as a clerk meets them. The tests run as root, whom no mode
// stops, so the work is done in a child process that has given up root for an
// ordinary account.

#include <QString>

#include <functional>

#include <sys/types.h>

namespace okvtest {

// The account the work runs as (nobody).
constexpr uid_t ordinaryUid = 65534;
constexpr gid_t ordinaryGid = 65534;

// Runs `work` in a child process as the ordinary account and returns its
// result (0..125). -1 when this process may not change its account (not
// root); a child that could not change it or died gives 126 or more.
int asOrdinaryAccount(const std::function<int()> &work);

// Changes owner (root or the ordinary account) and mode of a file or folder.
bool setOwnerAndMode(const QString &path, bool ordinary, int mode);

} // namespace okvtest
