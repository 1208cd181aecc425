#pragma once
// Report templates belong to the installation: reports/ beside the executable.

#include <QString>

namespace okv {

// <executable dir>/reports/<name>, e.g. reportPath("tongyong.json").
QString reportPath(const QString &name);

} // namespace okv
