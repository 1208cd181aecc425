#pragma once
// The lists of audited purchase orders and of purchase bills: one logic for
// both, configured by what differs (tables, captions, 换算比率, the print).
// The approved headers newest first with the 合计 row last, searched over a
// date range in four modes; the lines of one bill; the delete of a header;
// the export tables.

#include "BillList.h"
#include "PagedList.h"
#include "PurchaseOrderPrint.h"
#include "platform/db/Database.h"
#include "platform/sheets/WorkbookExport.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::purchasing {

// What one list is.
struct PurchaseListKind {
    QString windowCaption; // "采购订货单", "采购单"
    QString headerTable;   // list, 删除 and print
    QString lineTable;
    QString linesTab;      // caption of the lines tab
    bool hasRatio;         // 换算比率 in the lines grid and its export
    QString printCaption;  // empty: the print button shows a picture only
    PurchasePrint print;
    int menuFlag;
};
const PurchaseListKind &orderListKind(); // audited purchase orders
const PurchaseListKind &billListKind();  // purchase bills

// Master grid columns, in grid order; ID and 流水号 are hidden.
enum PurchaseListColumn { PlId, PlKey, PlBillNo, PlDate, PlManager, PlSupplier, PlTotal, PlRemark, PurchaseListColumnCount };
// Lines grid columns, in grid order; 流水号 and ID are hidden; 换算比率 only where the kind has it.
enum PurchaseLineColumn { PnKey, PnId, PnNo, PnName, PnSpec, PnUnit, PnQuantity, PnPrice, PnAmount, PnAuxQuantity,
                          PnAuxUnit, PnSupplier, PnBarcode, PnLocation, PnCategory, PnRatio };

// Items of ComboBox1, in this order.
enum class ListSearch { All, ByBillNo, BySupplier, ByManager };
QStringList listSearchCaptions();

// The date range with the mode's text condition; the range alone for 显示全部 or an empty text.
billlist::HeaderFilter listSearchFilter(ListSearch mode, const QString &text, const QDate &from, const QDate &to);

// The approved headers of the kind, newest first, then the 合计 row: 单据编号
// "合计:", 金额合计 the sum over the same condition (null without bills).
class PurchaseListModel : public billlist::HeaderListModel {
    Q_OBJECT
public:
    PurchaseListModel(const QSqlDatabase &db, const PurchaseListKind &kind, QObject *parent = nullptr);

    // Runs the filter (resets the model). On a DbError the list is left closed
    // and the error is passed on.
    void fill(const billlist::HeaderFilter &filter);

private:
    const PurchaseListKind &m_kind;
};

// The stored lines of one bill of the kind.
class PurchaseLinesModel : public billlist::StoredLinesModel {
    Q_OBJECT
public:
    PurchaseLinesModel(const QSqlDatabase &db, const PurchaseListKind &kind, QObject *parent = nullptr);
    void fill(const QString &billId);

private:
    const PurchaseListKind &m_kind;
};

// Deletes the header row (流水号 `key` with ID `billId`); its lines and the
// other table's row stay. Returns the rows deleted.
int deletePurchaseHeader(const QSqlDatabase &db, const PurchaseListKind &kind, qlonglong key, const QString &billId);

// 单据编号, 日期, 负责人, 供应商, 金额合计, 备注 of every bill and the 合计 row.
workbook::Table purchaseHeadersExport(const PurchaseListModel &list);
// 编号 … 类别 (and 换算比率) of every line, closed by the count row.
workbook::Table purchaseLinesExport(const PurchaseLinesModel &lines);

} // namespace okv::purchasing
