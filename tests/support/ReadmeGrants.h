#pragma once
// The commands that README gives an office for the workstations' role.

#include <QString>
#include <QStringList>

namespace okvtest {

// README's step 3 of "Several workstations" as psql runs it in the
// database: its owner "oskavel" and role "oskavel_clerk" replaced by `owner`
// and `clerk`. Empty when README gives none.
QStringList readmeGrants(const QString &owner, const QString &clerk);

} // namespace okvtest
