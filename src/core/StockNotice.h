#pragma once
// Open windows that show stock hear once after each committed change of it.

#include <QSqlDatabase>
#include <functional>

namespace okv {

// Called by whatever changes a goods row's stock inside a transaction: the
// receivers are told once after that transaction commits, never after a
// rollback.
void noteStockMoved(const QSqlDatabase &db);

// A window that shows stock (the stock view) registers here once.
void registerStockMovedReceiver(std::function<void()> receiver);

} // namespace okv
