#pragma once
// The bill picker's logic: the source bills of each picker mode as a paged
// list with its searches, the stored lines of one bill read in one pass, and
// the supplier code behind a bill's supplier text.
//   mode 1: audited purchase bills (采购单, lines in 采购明细)
//   mode 2: goods receipts (采购入库单, lines in 采购入库明细)
//   mode 3: audited finished-goods receipts (成品入库单, lines in 成品入库明细)

#include "PagedList.h"
#include "platform/db/Database.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::purchasing {

// Items of the search kind box, in their order.
enum class BillSearch { All = 0, ByBillNo = 1, BySupplier = 2, ByManager = 3 };

// Columns of the bill list, in grid order; ID and 流水号 are hidden.
enum PickColumn { PcId, PcKey, PcBillNo, PcDate, PcManager, PcSupplier, PcRemark, PcTotal, PickColumnCount };

// True for the modes 1 to 3.
bool isPickerMode(int mode);

// The source bills of `mode` in the order they were entered; unless `kind` is
// All or `text` is empty, only those whose searched column contains `text`,
// taken literally. No totals row. Rows are read page by page.
class PickerBillList : public paged::PagedListModel {
    Q_OBJECT
public:
    explicit PickerBillList(const QSqlDatabase &db, QObject *parent = nullptr);

    // Runs the search (resets the model); a mode outside 1 to 3 leaves the
    // list closed. On a DbError the list is left closed and the error passed on.
    void search(int mode, BillSearch kind = BillSearch::All, const QString &text = QString());

    int billCount() const { return dataRowCount(); }
    QString billId(int row) const; // empty outside the rows
    QString supplierText(int row) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// A stored line as the picker shows and hands it over; numbers as text.
struct PickedLine {
    QString no, name, spec, unit, quantity, price, amount, location, auxUnit, auxQuantity, barcode, category,
        supplier, ratio;
};
// Every line of the bill of `mode` with this ID, in the order they were stored.
QList<PickedLine> pickerBillLines(const QSqlDatabase &db, int mode, const QString &billId);

// The supplier code (往来单位.ID) for a bill's supplier text: the name after
// its first "." (the whole text without one), matched exactly; empty when no
// supplier has that name.
QString supplierCodeForText(const QSqlDatabase &db, const QString &supplierText);

} // namespace okv::purchasing
