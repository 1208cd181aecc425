#pragma once
// Replacing a named connection under the windows that hold it.

#include <QString>

namespace okv {

// Removes the named connection. Copies of it that windows still hold (Qt
// leaves them without driver or name) go on with the connection opened under
// that name afterwards.
void removeConnection(const QString &connectionName);

} // namespace okv
