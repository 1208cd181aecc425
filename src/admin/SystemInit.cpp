/*
 * Clears chosen groups of business tables and stores the company's own row in the same run. The
 * group list is fixed, and a group is known by its position in it, so a selection is a list of
 * indexes into that list. The clearing and the company row go through one transact call, after the
 * privilege check. Goods rows take a separate path when the ledger group is not selected, because
 * their stock must then be written off in the ledger.
 */
#include "SystemInit.h"

#include "core/StockLedger.h"
#include "core/gUnitVemtrix.h"
#include "platform/db/Database.h"

#include <QDate>

namespace okv::admin {

namespace {

const QString goodsTable = QStringLiteral("货品目录");

// The goods rows cleared while the ledger stays: the stock each held goes
// down to 0 in the ledger, so that the ledger still explains every unit.
void clearGoodsKeepingLedger(const QSqlDatabase &db)
{
    // Deleting and reading in one statement means the amounts written to the ledger come from
    // exactly the rows removed. The returned columns are the ones stockHeld reads.
    Sql q(db, QStringLiteral("delete from 货品目录 returning ") + adjustmentColumns());
    q.exec();
    QList<StockAdjustment> gone;
    while (q.next()) {
        gone << stockHeld(q);
        gone.last().after = gone.last().auxAfter = 0.0;
    }
    StockAdjustmentWriter ledger(db, QStringLiteral("初始化货品库存"));
    for (const StockAdjustment &a : std::as_const(gone))
        ledger.add(a);
    ledger.flush();
}

// Gives the position that a selection uses for this group, found by exact caption: "出入库信息" gives
// 16. An unknown caption gives -1, so renaming a caption in the list without changing its lookup
// makes initialise treat the ledger as kept.
int groupIndex(const char *caption)
{
    const QList<ClearGroup> &groups = clearGroups();
    for (int g = 0; g < groups.size(); ++g)
        if (groups.at(g).caption == QString::fromUtf8(caption))
            return g;
    return -1;
}

} // namespace

// Takes the row with the lowest 流水号. With an empty table the key stays empty, which later makes
// initialise insert a row instead of updating one.
CompanyRow readCompanyRow(const QSqlDatabase &db)
{
    CompanyRow c;
    Sql q(db, QStringLiteral("select 流水号, 公司名称, 公司电话, 公司传真, 公司地址, 公司邮编, 用户数, 公司简称, 主营业务, 打印签单 "
                             "from 基本信息 order by 流水号"));
    q.exec();
    if (!q.next())
        return c;
    c.key = q.text(0);
    c.name = q.text(1);
    c.phone = q.text(2);
    c.fax = q.text(3);
    c.address = q.text(4);
    c.postcode = q.text(5);
    c.users = q.text(6);
    c.shortName = q.text(7);
    c.mainBusiness = q.text(8);
    // A null or non-numeric value converts to 0 and so reads as false.
    c.printSignature = q.value(9).toInt() != 0;
    return c;
}

// Built once on the first call, so the returned reference stays valid between calls. Order
// matters: inserting or moving a group changes what an index in a selection clears.
const QList<ClearGroup> &clearGroups()
{
    auto group = [](const char *caption, bool shown, std::initializer_list<const char *> tables) {
        ClearGroup g{QString::fromUtf8(caption), shown, {}};
        for (const char *t : tables)
            g.tables << QString::fromUtf8(t);
        return g;
    };
    static const QList<ClearGroup> groups = {
        group("车间调拨业务", false, {"调拨单", "调拨明细"}),
        group("初始化采购业务", true,
              {"采购单", "采购入库单", "采购入库明细", "采购明细", "采购退货单", "采购退货明细", "采购订单", "采购订单明细"}),
        group("初始化销售业务", true,
              {"销售单", "销售明细", "销售退货单", "销售退货明细", "销售订单", "销售订单明细", "赠送单", "赠送明细"}),
        group("初始化成品入库", false, {"成品入库单", "成品入库明细"}),
        group("初始化货品库存", true, {"货品目录", "盘点单", "盘点明细"}),
        group("初始化货品类别", true, {"类别目录"}),
        group("初始化客户信息", true, {"客户目录"}),
        group("初始化客户地域", true, {"客户地域"}),
        group("初始化车间领用", false, {"车间领用", "车间领用明细"}),
        group("初始化借出归还", true, {"借出单", "借出单明细", "归还单", "归还单明细"}),
        group("初始化仓位目录", true, {"仓位目录"}),
        group("初始化常用单位", true, {"单位"}),
        group("初始化员工信息", true, {"员工目录"}),
        group("初始化部门信息", true, {"部门资料"}),
        group("次品返工业务", false, {"次品返工单", "次品返工明细"}),
        group("货品报损业务", false, {"货品报损单", "货品报损明细"}),
        group("出入库信息", true, {"出入库单", "出入库明细"}),
        group("初始化供应商", true, {"往来单位"}),
        group("初始化系统日志", true, {"日志"}),
        group("仓库调拨业务", true, {"货品调拨单", "货品调拨明细"}),
    };
    return groups;
}

InitResult initialise(const QSqlDatabase &db, const CompanyRow &row, const QList<int> &selected)
{
    InitResult result;
    if (!hasPrivilege(1)) {
        result.message = QStringLiteral("此用户没有权限初始化数据!");
        return result;
    }
    const QList<ClearGroup> &groups = clearGroups();
    // Selecting only 4 (goods stock) keeps the ledger, so the goods are written off there.
    // Selecting 4 and 16 clears both, and the goods get a plain delete.
    const bool ledgerKept = !selected.contains(groupIndex("出入库信息"));
    transact(db, [&] {
        // Walking the groups rather than the selection clears a repeated index once and ignores
        // one outside the list.
        for (int g = 0; g < groups.size(); ++g)
            if (selected.contains(g))
                for (const QString &table : groups.at(g).tables) {
                    if (table == goodsTable && ledgerKept)
                        clearGoodsKeepingLedger(db);
                    else
                        execute(db, QStringLiteral("delete from %1").arg(table));
                }
        const Binds values = {{"name", row.name},           {"phone", row.phone},
                              {"address", row.address},     {"fax", row.fax},
                              {"postcode", row.postcode},   {"users", row.users},
                              {"shortName", row.shortName}, {"business", row.mainBusiness},
                              {"signature", row.printSignature ? 1 : 0}};
        if (row.key.isEmpty()) {
            Sql insert(db, QStringLiteral("insert into 基本信息 (公司名称, 公司电话, 公司地址, 公司传真, 公司邮编, 用户数, 初始化日期, "
                                          "公司简称, 主营业务, 打印签单) values (:name, :phone, :address, :fax, :postcode, "
                                          ":users, :today, :shortName, :business, :signature)"));
            // 初始化日期 is set only on insert; the update below leaves the stored date alone.
            insert.bind(values).bind("today", QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))).exec();
            result.key = QString::number(lastInsertKey(insert));
        } else {
            Sql update(db, QStringLiteral("update 基本信息 set 公司名称 = :name, 公司电话 = :phone, 公司地址 = :address, "
                                          "公司传真 = :fax, 公司邮编 = :postcode, 用户数 = :users, 公司简称 = :shortName, "
                                          "主营业务 = :business, 打印签单 = :signature where 流水号 = :key"));
            update.bind(values).bind("key", row.key.toLongLong()).exec();
            result.key = row.key;
        }
    });
    // Reached only if transact did not throw. An empty selection also ends here, with just the
    // company row saved.
    result.done = true;
    result.message = QStringLiteral("初始化完毕");
    return result;
}

} // namespace okv::admin
