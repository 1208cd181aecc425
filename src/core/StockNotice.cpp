/*
 * Keeps one process-wide list of callbacks and runs them in registration order after a commit.
 */
#include "StockNotice.h"

#include "platform/db/Database.h"

#include <QList>

namespace okv {

namespace {

QList<std::function<void()>> &receivers()
{
    static QList<std::function<void()>> list;
    return list;
}

void tellReceivers()
{
    for (const auto &r : std::as_const(receivers()))
        r();
}

} // namespace

void noteStockMoved(const QSqlDatabase &db)
{
    // Only its address matters: every call hands afterCommit the same tag.
    static const char tag = 0;
    afterCommit(db, tellReceivers, &tag);
}

void registerStockMovedReceiver(std::function<void()> receiver)
{
    receivers() << std::move(receiver);
}

} // namespace okv
