#pragma once
// How a reversal's own ledger headers are told from those of the posting they
// undo: both carry 是否红冲 = 1, and only the reversal's have this 引用类别
// (and 原因).

#include <QString>

namespace okv {

inline const QString reversalLedgerWord = QStringLiteral("红字反冲");

} // namespace okv
