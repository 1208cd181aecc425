/*
 * Resolves a report name inside the reports folder beside the executable.
 */
#include "Reports.h"

#include "AppConfig.h"

#include <QDir>

namespace okv {

QString reportPath(const QString &name)
{
    return QDir(config::executableDir()).filePath(QStringLiteral("reports/") + name);
}

} // namespace okv
