/*
 * Supplies the ordered list of privilege column names and its length as a constant. A column's
 * place in the list is its flag number less one, so reordering or inserting a name gives later
 * flags different columns.
 */
#pragma once
// The 55 privilege flag columns of 权限组, in flag order (flag 1 first).

#include <QStringList>

namespace okv {

inline const QStringList &privilegeFlagColumns()
{
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // until the program's statics are destroyed. Flag 44 is columns[43], 数据备份.
    static const QStringList columns = {
        QStringLiteral("系统初始化"), QStringLiteral("权限设置"), QStringLiteral("用户管理"),
        QStringLiteral("密码修改"), QStringLiteral("基础数据"), QStringLiteral("客户目录"),
        QStringLiteral("往来单位"), QStringLiteral("部门资料"), QStringLiteral("人员目录"),
        QStringLiteral("采购订货"), QStringLiteral("采购审核"), QStringLiteral("验收入库"),
        QStringLiteral("进货退货"), QStringLiteral("采购订单"), QStringLiteral("采购单"),
        QStringLiteral("采购入库单"), QStringLiteral("进货退货单"), QStringLiteral("商品库存"),
        QStringLiteral("车间领用"), QStringLiteral("成品入库"), QStringLiteral("车间调拨"),
        QStringLiteral("次品返工"), QStringLiteral("货品报损"), QStringLiteral("货品盘点"),
        QStringLiteral("内部领用单"), QStringLiteral("成品入库单"), QStringLiteral("货品调拨单"),
        QStringLiteral("次品返工单"), QStringLiteral("货品报损单"), QStringLiteral("货品盘点单"),
        QStringLiteral("销售订单"), QStringLiteral("销售审核"), QStringLiteral("销售退货"),
        QStringLiteral("退货审核"), QStringLiteral("货品赠送"), QStringLiteral("销售订单单据"),
        QStringLiteral("销售单"), QStringLiteral("销售退货单"), QStringLiteral("公司赠送单"),
        QStringLiteral("商品借出"), QStringLiteral("商品归还"), QStringLiteral("商品借出单"),
        QStringLiteral("商品归还单"), QStringLiteral("数据备份"), QStringLiteral("数据恢复"),
        QStringLiteral("数据导入"), QStringLiteral("进货退货审核"), QStringLiteral("货品报损审核"),
        QStringLiteral("类别目录"), QStringLiteral("系统日志"), QStringLiteral("删除单据"),
        QStringLiteral("出入库汇总"), QStringLiteral("出入库明细"), QStringLiteral("货品调拨"),
        QStringLiteral("货品调拨单据"),
    };
    return columns;
}

// Kept by hand beside the list: nothing here compares it with columns.size(), so adding a name
// means raising this too.
inline constexpr int privilegeFlagCount = 55;

} // namespace okv
