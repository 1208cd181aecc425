#pragma once
// A small stock ledger worked out by hand, for the ledgers' tests. The range
// is 2026-12-01 to 2026-12-14; the rows are written directly, so that each
// case shows as one row here.
//
//  header (流水号 order)  source     单据类别 date          reversed  lines (编号 仓位 类型 数量×单价=金额 before→after)
//  RK-261130-001         CGJH-000   入库     2026-11-30    -         G1 一号仓 入库 5×2=10 0→5          (before the range)
//  RK-261201-001         CGJH-001   入库     2026-12-01    -         G1 一号仓 入库 10×2=20 5→15; G2 一号仓 入库 8×1=8 0→8
//  CK-261205-001         XSCK-001   出库     2026-12-05    -         G1 一号仓 出库 4×3=12 15→11; G1 二号仓 出库 1×3=3 6→5
//  RK-261206-001         CGJH-002   入库     2026-12-06    yes       G2 一号仓 入库 7×1=7 8→15          (a reversed receipt)
//  CK-261207-001         CGJH-002   出库     2026-12-07    yes       G2 一号仓 出库 7×1=7 15→8          (its reversal)
//  PD-261210-001         PD-001     盘点     2026-12-10    -         G1 一号仓 入库 2×2=4 11→13; G2 一号仓 出库 -1×1=-1 8→7;
//                                                                    G1 二号仓 相同 0×3=0 5→5
//  RK-261214-001         CGJH-003   入库     "2026-12-14 " -         G1 一号仓 规格 M6长 入库 3×2=6 13→16 (last day, trailing blank)
//  RK-261215-001         CGJH-004   入库     2026-12-15    -         G3 一号仓 入库 9×1=9 0→9           (after the range)
//
// (PostgreSQL's varchar(10) drops the trailing blank of the last day; SQLite keeps it.)
// G1 螺丝 and G2 螺母 have 规格 M6, G3 垫片 M8, all 单位 个 and 类别 五金 (G3 杂项).

#include "platform/db/Database.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace okvtest {

inline const QDate fixtureFrom(2026, 12, 1);
inline const QDate fixtureTo(2026, 12, 14);

struct FixtureHeader {
    const char *ledgerNo, *sourceNo, *sourceKind, *direction, *date;
    int reversed;
    const char *maker, *reason, *party, *partyCode, *department; // nullptr: NULL
};

struct FixtureLine {
    int header; // index into the headers
    const char *goods, *name, *spec, *location, *category, *type;
    double quantity, price, amount, before, after;
};

inline const FixtureHeader fixtureHeaders[] = {
    {"RK-261130-001", "CGJH-000", "采购进货", "入库", "2026-11-30", 0, "张三", nullptr, "甲公司", "S01", "仓储部"},
    {"RK-261201-001", "CGJH-001", "采购进货", "入库", "2026-12-01", 0, "张三", "", "甲公司", "S01", "仓储部"},
    {"CK-261205-001", "XSCK-001", "货品销售", "出库", "2026-12-05", 0, "李四", nullptr, "O'Neil公司", "C01", nullptr},
    {"RK-261206-001", "CGJH-002", "采购进货", "入库", "2026-12-06", 1, "张三", "进货", "100%_公司", "S02", "采购部"},
    {"CK-261207-001", "CGJH-002", "红字反冲", "出库", "2026-12-07", 1, "赵六", "红字反冲", "100%_公司", "S02", "采购部"},
    {"PD-261210-001", "PD-001", "盘点", "盘点", "2026-12-10", 0, "王五", "盘点", nullptr, nullptr, "仓储部"},
    {"RK-261214-001", "CGJH-003", "采购进货", "入库", "2026-12-14 ", 0, "张三", "进货", "甲公司", "S01", "采购部"},
    {"RK-261215-001", "CGJH-004", "采购进货", "入库", "2026-12-15", 0, "张三", "进货", "甲公司", "S01", "采购部"},
};

inline const FixtureLine fixtureLines[] = {
    {0, "G1", "螺丝", "M6", "一号仓", "五金", "入库", 5, 2, 10, 0, 5},
    {1, "G1", "螺丝", "M6", "一号仓", "五金", "入库", 10, 2, 20, 5, 15},
    {1, "G2", "螺母", "M6", "一号仓", "五金", "入库", 8, 1, 8, 0, 8},
    {2, "G1", "螺丝", "M6", "一号仓", "五金", "出库", 4, 3, 12, 15, 11},
    {2, "G1", "螺丝", "M6", "二号仓", "五金", "出库", 1, 3, 3, 6, 5},
    {3, "G2", "螺母", "M6", "一号仓", "五金", "入库", 7, 1, 7, 8, 15},
    {4, "G2", "螺母", "M6", "一号仓", "五金", "出库", 7, 1, 7, 15, 8},
    {5, "G1", "螺丝", "M6", "一号仓", "五金", "入库", 2, 2, 4, 11, 13},
    {5, "G2", "螺母", "M6", "一号仓", "五金", "出库", -1, 1, -1, 8, 7},
    {5, "G1", "螺丝", "M6", "二号仓", "五金", "相同", 0, 3, 0, 5, 5},
    {6, "G1", "螺丝", "M6长", "一号仓", "五金", "入库", 3, 2, 6, 13, 16},
    {7, "G3", "垫片", "M8", "一号仓", "杂项", "入库", 9, 1, 9, 0, 9},
};

inline QVariant textOrNull(const char *text)
{
    return text ? QVariant(QString::fromUtf8(text)) : QVariant(QMetaType(QMetaType::QString));
}

// Writes ledger headers and their lines; the header of index i gets the ID
// "<idPrefix>-<i>".
template <size_t H, size_t L>
void insertLedger(const QSqlDatabase &db, const QString &idPrefix, const FixtureHeader (&headers)[H],
                  const FixtureLine (&lines)[L])
{
    okv::Transaction tx(db);
    okv::Sql h(db, QStringLiteral("insert into 出入库单 (ID, 单据编号, 引用单号, 引用ID, 引用类别, 单据类别, 制单日期, "
                                  "是否红冲, 制单人, 原因, 相关单位, 单位编号, 相关部门) values (:id, :no, :src, :srcid, "
                                  ":kind, :dir, :date, :rev, :maker, :reason, :party, :code, :dept)"));
    int i = 0;
    for (const FixtureHeader &f : headers) {
        h.exec({{"id", QStringLiteral("%1-%2").arg(idPrefix).arg(i++)},
                {"no", QString::fromUtf8(f.ledgerNo)},
                {"src", QString::fromUtf8(f.sourceNo)},
                {"srcid", QStringLiteral("BILL-") + QString::fromUtf8(f.sourceNo)},
                {"kind", QString::fromUtf8(f.sourceKind)},
                {"dir", QString::fromUtf8(f.direction)},
                {"date", QString::fromUtf8(f.date)},
                {"rev", f.reversed},
                {"maker", textOrNull(f.maker)},
                {"reason", textOrNull(f.reason)},
                {"party", textOrNull(f.party)},
                {"code", textOrNull(f.partyCode)},
                {"dept", textOrNull(f.department)}});
    }
    okv::Sql l(db, QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 规格, 单位, 仓位, 类别, 类型, 数量, 单价, 金额, "
                                  "原有库存数量, 结存) values (:id, :goods, :name, :spec, '个', :loc, :cat, :type, :q, :p, "
                                  ":a, :before, :after)"));
    for (const FixtureLine &f : lines)
        l.exec({{"id", QStringLiteral("%1-%2").arg(idPrefix).arg(f.header)},
                {"goods", QString::fromUtf8(f.goods)},
                {"name", QString::fromUtf8(f.name)},
                {"spec", QString::fromUtf8(f.spec)},
                {"loc", QString::fromUtf8(f.location)},
                {"cat", QString::fromUtf8(f.category)},
                {"type", QString::fromUtf8(f.type)},
                {"q", f.quantity},
                {"p", f.price},
                {"a", f.amount},
                {"before", f.before},
                {"after", f.after}});
    tx.commit();
}

// Writes the ledger above; the header of index i gets the ID "LEDGER-<i>".
inline void insertHandWorkedLedger(const QSqlDatabase &db)
{
    insertLedger(db, QStringLiteral("LEDGER"), fixtureHeaders, fixtureLines);
}

// A second ledger, a year earlier, where a receipt and its reversal fall in
// different months:
//
//  header         source    单据类别 date        reversed  lines (编号 仓位 类型 数量×单价=金额 before→after)
//  RK-251103-001  CGJH-103  入库     2025-11-03  -         G5 一号仓 入库 20×1.5=30 0→20
//  RK-251110-001  CGJH-101  入库     2025-11-10  -         G4 一号仓 入库 100×1=100 0→100
//  RK-251120-001  CGJH-102  入库     2025-11-20  yes       G4 一号仓 入库 10×1=10 100→110     (reversed in December)
//  CK-251125-001  XSCK-101  出库     2025-11-25  -         G4 一号仓 出库 5×2=10 110→105
//  CK-251205-001  CGJH-102  出库     2025-12-05  yes       G4 一号仓 出库 10×1=10 105→95      (the reversal)
//  CK-251208-001  XSCK-102  出库     2025-12-08  -         G4 一号仓 出库 30×2=60 95→65
//  PD-251216-001  PD-101    盘点     2025-12-16  -         G5 一号仓 出库 -2×1.5=-3 20→18     (a stocktaking loss)
inline const FixtureHeader redInkHeaders[] = {
    {"RK-251103-001", "CGJH-103", "采购进货", "入库", "2025-11-03", 0, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"RK-251110-001", "CGJH-101", "采购进货", "入库", "2025-11-10", 0, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"RK-251120-001", "CGJH-102", "采购进货", "入库", "2025-11-20", 1, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"CK-251125-001", "XSCK-101", "货品销售", "出库", "2025-11-25", 0, "李四", "销售", "乙公司", "C01", nullptr},
    {"CK-251205-001", "CGJH-102", "红字反冲", "出库", "2025-12-05", 1, "赵六", "红字反冲", "甲公司", "S01", "仓储部"},
    {"CK-251208-001", "XSCK-102", "货品销售", "出库", "2025-12-08", 0, "李四", "销售", "乙公司", "C01", nullptr},
    {"PD-251216-001", "PD-101", "盘点", "盘点", "2025-12-16", 0, "王五", "盘点", nullptr, nullptr, "仓储部"},
};

inline const FixtureLine redInkLines[] = {
    {0, "G5", "弹簧", "M4", "一号仓", "五金", "入库", 20, 1.5, 30, 0, 20},
    {1, "G4", "垫圈", "M6", "一号仓", "五金", "入库", 100, 1, 100, 0, 100},
    {2, "G4", "垫圈", "M6", "一号仓", "五金", "入库", 10, 1, 10, 100, 110},
    {3, "G4", "垫圈", "M6", "一号仓", "五金", "出库", 5, 2, 10, 110, 105},
    {4, "G4", "垫圈", "M6", "一号仓", "五金", "出库", 10, 1, 10, 105, 95},
    {5, "G4", "垫圈", "M6", "一号仓", "五金", "出库", 30, 2, 60, 95, 65},
    {6, "G5", "弹簧", "M4", "一号仓", "五金", "出库", -2, 1.5, -3, 20, 18},
};

// Writes the ledger above; the header of index i gets the ID "REDINK-<i>".
inline void insertRedInkLedger(const QSqlDatabase &db)
{
    insertLedger(db, QStringLiteral("REDINK"), redInkHeaders, redInkLines);
}

// A third ledger, in 2027, of bills entered out of date order: each goods
// row's lines are listed in the order they were posted (流水号 order).
//
//  header         source    单据类别 date        reversed  lines (编号 仓位 类型 数量×单价=金额 before→after)
//  RK-270110-001  CGJH-201  入库     2027-01-10  -         M2 一号仓 入库 20×1=20 0→20
//  RK-270112-001  CGJH-202  入库     2027-01-12  -         M3 一号仓 入库 10×1=10 0→10
//  CK-270305-001  XSCK-201  出库     2027-03-05  -         M2 一号仓 出库 5×2=10 20→15
//  CK-270306-001  XSCK-202  出库     2027-03-06  -         M3 一号仓 出库 4.5×2=9 10→5.5
//  RK-270220-001  CGJH-203  入库     2027-02-20  -         M2 一号仓 入库 8×1=8 15→23          (back-dated)
//  RK-270221-001  CGJH-204  入库     2027-02-21  yes       M3 一号仓 入库 15.5×1=15.5 5.5→21   (back-dated, reversed)
//  CK-270310-001  CGJH-204  出库     2027-03-10  yes       M3 一号仓 出库 15.5×1=15.5 21→5.5   (its reversal)
//  RK-270215-001  CGJH-205  入库     2027-02-15  -         M3 一号仓 入库 2×1=2 5.5→7.5        (back-dated)
inline const FixtureHeader backDatedHeaders[] = {
    {"RK-270110-001", "CGJH-201", "采购进货", "入库", "2027-01-10", 0, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"RK-270112-001", "CGJH-202", "采购进货", "入库", "2027-01-12", 0, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"CK-270305-001", "XSCK-201", "货品销售", "出库", "2027-03-05", 0, "李四", "销售", "乙公司", "C01", nullptr},
    {"CK-270306-001", "XSCK-202", "货品销售", "出库", "2027-03-06", 0, "李四", "销售", "乙公司", "C01", nullptr},
    {"RK-270220-001", "CGJH-203", "采购进货", "入库", "2027-02-20", 0, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"RK-270221-001", "CGJH-204", "采购进货", "入库", "2027-02-21", 1, "张三", "进货", "甲公司", "S01", "仓储部"},
    {"CK-270310-001", "CGJH-204", "红字反冲", "出库", "2027-03-10", 1, "赵六", "红字反冲", "甲公司", "S01", "仓储部"},
    {"RK-270215-001", "CGJH-205", "采购进货", "入库", "2027-02-15", 0, "张三", "进货", "甲公司", "S01", "仓储部"},
};

inline const FixtureLine backDatedLines[] = {
    {0, "M2", "螺栓", "M10", "一号仓", "五金", "入库", 20, 1, 20, 0, 20},
    {1, "M3", "螺杆", "M10", "一号仓", "五金", "入库", 10, 1, 10, 0, 10},
    {2, "M2", "螺栓", "M10", "一号仓", "五金", "出库", 5, 2, 10, 20, 15},
    {3, "M3", "螺杆", "M10", "一号仓", "五金", "出库", 4.5, 2, 9, 10, 5.5},
    {4, "M2", "螺栓", "M10", "一号仓", "五金", "入库", 8, 1, 8, 15, 23},
    {5, "M3", "螺杆", "M10", "一号仓", "五金", "入库", 15.5, 1, 15.5, 5.5, 21},
    {6, "M3", "螺杆", "M10", "一号仓", "五金", "出库", 15.5, 1, 15.5, 21, 5.5},
    {7, "M3", "螺杆", "M10", "一号仓", "五金", "入库", 2, 1, 2, 5.5, 7.5},
};

// Writes the ledger above; the header of index i gets the ID "BACKDATED-<i>".
inline void insertBackDatedLedger(const QSqlDatabase &db)
{
    insertLedger(db, QStringLiteral("BACKDATED"), backDatedHeaders, backDatedLines);
}

} // namespace okvtest
