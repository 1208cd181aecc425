#include "DiaoboPrinting.h"

#include "InternalBillPrint.h"
#include "InternalPosting.h"
#include "formDataModule.h"
#include "frmDiaobo.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

using namespace okv::internal;

namespace {

QList<PrintLine> gridLines(const QTableWidget *grid)
{
    auto cell = [grid](int row, int col) {
        const QTableWidgetItem *it = grid->item(row, col);
        return it ? it->text() : QString();
    };
    QList<PrintLine> lines;
    for (int r = 0; r < grid->rowCount(); ++r) {
        if (cell(r, ColNo).isEmpty())
            continue;
        // The grid prints the auxiliary unit where the stored lines print the unit.
        lines.append({cell(r, ColName), cell(r, ColSpec), cell(r, ColAuxQuantity), cell(r, ColQuantity),
                      cell(r, ColAuxUnit), cell(r, ColPrice), cell(r, ColAmount)});
    }
    return lines;
}

} // namespace

void printDiaobo(TfrmDiaobo *f)
{
    PrintHeader h;
    h.billNo = f->EditStoreNo->text();
    h.date = f->Edit1Date->text();
    h.partner = f->ComboBox5->currentText();
    h.remark = f->Edit5->text();
    h.totalQuantity = f->Label9->text();
    h.totalAuxQuantity = f->Label10->text();
    h.totalAmount = f->Edit1->text();
    h.people.insert(QStringLiteral("Edit4"), f->Edit4->text());
    for (QComboBox *box : {f->ComboBox2, f->ComboBox4, f->ComboBox5, f->ComboBox6, f->ComboBox7, f->ComboBox8,
                           f->ComboBox9, f->ComboBox10, f->ComboBox11})
        h.people.insert(box->objectName(), box->currentText());
    try {
        const QList<PrintLine> lines = printSource == 2 ? storedPrintLines(okv::db(), billKind, savedBillId)
                                                        : gridLines(f->StringGrid1);
        buildInternalBillReport(billKind, h, lines).preview(f);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(f, appTitle, e.message());
    } catch (const okv::DbError &e) {
        okv::msg::warn(f, appTitle, e.message());
    }
}

void registerDiaoboPrinter()
{
    diaoboPrinter = &printDiaobo;
}
