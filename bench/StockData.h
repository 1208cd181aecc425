#pragma once
// Fills a database with a large goods catalogue for measuring the stock view:
// goods items stocked at every location, a category tree, suppliers.

#include <QSqlDatabase>

namespace okv::bench {

struct StockDataShape {
    int goodsRows = 100000; // rows of 货品目录: items × locations
    int locations = 20;
    int categories = 500;
    int suppliers = 50;
    unsigned seed = 20240301;
};

// Adds the rows of `shape` (the database must have the schema and no goods
// yet), then refreshes the planner's statistics. Throws okv::DbError.
void generateStockData(const QSqlDatabase &db, const StockDataShape &shape);

} // namespace okv::bench
