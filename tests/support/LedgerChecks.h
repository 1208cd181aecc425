#pragma once
// Whether the stock ledger explains every goods row unit by unit.

#include <QSqlDatabase>
#include <QStringList>

namespace okvtest {

// What the ledger fails to explain, one text per fault (empty: nothing):
// every goods row has ledger lines, the first starting from nothing; each
// line starts where the line before it of its goods row ended (the auxiliary
// columns too) and moves by its own 数量 and 辅助数量 (in by 入库, out
// otherwise; the 数量 of a stocktaking line, or of a stock change outside a
// bill, is after minus before); the last line holds the row's 库存 and
// 辅助库存. A stocktaking line's 辅助数量 holds the book's auxiliary
// quantity, as its bill line does, not a movement.
QStringList ledgerChainFaults(const QSqlDatabase &db);

} // namespace okvtest
