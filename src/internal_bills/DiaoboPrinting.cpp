/*
 * Collects what the entry form shows into a PrintHeader, pairs it with line bands and hands both
 * to buildInternalBillReport for preview. The header comes from the form's widgets in either print
 * mode; only the source of the lines changes. The form reaches this code through the diaoboPrinter
 * pointer, so registerDiaoboPrinter must have run before that pointer is used.
 */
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

using namespace okv::internal;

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
    // Keyed by objectName because the signature table looks people up by control name; a box left
    // out here would print an empty name.
    for (QComboBox *box : {f->ComboBox2, f->ComboBox4, f->ComboBox5, f->ComboBox6, f->ComboBox7, f->ComboBox8,
                           f->ComboBox9, f->ComboBox10, f->ComboBox11})
        h.people.insert(box->objectName(), box->currentText());
    try {
        const QList<PrintLine> lines = printSource == 2 ? storedPrintLines(okv::db(), billKind, savedBillId)
                                                        : okv::billprint::gridPrintLines(f->StringGrid1);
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
