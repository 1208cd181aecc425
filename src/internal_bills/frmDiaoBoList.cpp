/*
 * Lists posted internal bills of one kind at a time, with the lines of the selected bill, and
 * offers deleting, reversing, printing and exporting them. The window is built once on top of
 * ListForm and then switched between kinds by applyKind, which sets the captions and m_kind. The
 * fill, search, delete and print methods all pass m_kind on, so it has to be set before any of
 * them runs. A kind is requested through the shared billKind, which openDiaoBoList sets before it
 * opens the window.
 */
#include "frmDiaoBoList.h"

#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "InternalBills.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>

using namespace okv::internal;

namespace {

// The bar's buttons are flat and never take the focus.
QPushButton *flatten(QPushButton *b)
{
    b->setFlat(true);
    // A click leaves the focus where it was, so the grid keeps it while a button works on its
    // current row.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    return flatten(okv::makeButton(caption, name, parent));
}

} // namespace

TfrmDiaoBoList::TfrmDiaoBoList(QWidget *parent) : ListForm("frmDiaoBoList", parent)
{
    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    flatten(SpeedButton4);
    SpeedButton6 = makeButton(Panel1, "SpeedButton6", QStringLiteral("导出主表"));
    SpeedButton1 = makeButton(Panel1, "SpeedButton1", QStringLiteral("删除"));
    SpeedButton5 = makeButton(Panel1, "SpeedButton5", QStringLiteral("红字反冲"));
    SpeedButton2 = makeButton(Panel1, "SpeedButton2", QStringLiteral("导出"));
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                           style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton3 = makeButton(Panel1, "SpeedButton3", QString());
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"),
                                           style()->standardIcon(QStyle::SP_FileIcon)));
    // Looked at once, while the window is built: an opener set later does not enable the button of
    // a window that already exists.
    SpeedButton5->setEnabled(bool(reversalDialogOpener));
    Panel3 = new QWidget(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    m_list = new BillListModel(okv::db(), this);
    m_lines = new BillLinesModel(okv::db(), this);

    Parts p; // the caption follows the kind
    p.searchCaptions = searchModeCaptions();
    p.list = m_list;
    p.lines = m_lines;
    p.linesTab = QStringLiteral("明细");
    p.buttons = {SpeedButton6, SpeedButton1, SpeedButton5, SpeedButton2, SpeedButton3};
    p.deleteButton = SpeedButton1;
    p.billNoColumn = LcBillNo;
    p.listWidths = {0, 0, 130, 80, 90, 160, 80, 80, 160, 80, 80, 80, 80, 80, 80, 80, 80, 0};
    p.lineWidths = okv::billlist::postedLineWidths();
    p.barPanel = Panel1;
    p.listPanel = Panel3;
    p.modeOnEveryChange = true;
    p.wheel = okv::WheelRows::WhileFocused;
    build(p);
    okv::billlist::showReversedRows(DBGrid1);
    // Must come after build: a view gets a new selection model when its model is set, and a
    // connection to the earlier one would no longer report anything.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &now) {
        // An invalid index, as when the list is emptied, keeps the last column, which
        // exportMasterToExcel checks later.
        if (now.isValid())
            m_selectedColumn = now.column();
    });

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmDiaoBoList::SpeedButton1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmDiaoBoList::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmDiaoBoList::SpeedButton3Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmDiaoBoList::SpeedButton2Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmDiaoBoList::SpeedButton6Click);
}

// Switches captions and kind without reading any bills; the caller refills. For a kind that
// listKind does not know, both captions become empty.
void TfrmDiaoBoList::applyKind(int kind)
{
    m_kind = kind;
    const ListKind *k = listKind(kind);
    reconfigure(k ? k->windowCaption : QString(), SpeedButton1);
    SpeedButton3->setText(k ? k->printCaption : QString());
}

void TfrmDiaoBoList::FormShow()
{
    // Set before the base class runs, so that whatever it fills through this window is of the
    // requested kind.
    m_kind = billKind;
    ListForm::FormShow();
    applyKind(billKind);
}

// Also serves a window that is already open on another kind. The order matters: the kind first,
// then the list read with it, and only then the first bill taken from the new rows.
void TfrmDiaoBoList::openKind(int kind)
{
    applyKind(kind);
    refreshMasterList();
    listMasterId = m_list->billId(0);
    window().selectFirstBill();
}

void TfrmDiaoBoList::fillList(const HeaderFilter &filter)
{
    m_list->fill(m_kind, filter);
}

void TfrmDiaoBoList::fillLines(const QString &billId)
{
    m_lines->fill(m_kind, billId);
}

HeaderFilter TfrmDiaoBoList::searchFilter(int mode, const QString &text, const QDate &from, const QDate &to) const
{
    // The qualified name is needed: inside the class, plain searchFilter finds this member, which
    // takes no kind.
    return okv::internal::searchFilter(m_kind, SearchMode(mode), text, from, to);
}

void TfrmDiaoBoList::SpeedButton1Click()
{
    // isHidden() is true only when the button itself was hidden, so the check also stops a call
    // from code for a kind without deleting.
    if (SpeedButton1->isHidden() || !m_list->isOpen() || selectedBillId.isEmpty())
        return;
    // The lambda reads the kind and the selected keys when it runs, not when the button is
    // clicked.
    okv::billlist::deleteBill(window(), [this] { deleteBillHeader(okv::db(), m_kind, selectedBillKey, selectedBillId); });
}

void TfrmDiaoBoList::SpeedButton5Click()
{
    if (!m_list->isOpen() || selectedBillId.isEmpty())
        return;
    handOverReversal(kindInfo(m_kind)->headerTable, QStringLiteral("摘要"), 3, m_kind);
}

void TfrmDiaoBoList::SpeedButton3Click()
{
    if (!m_list->isOpen() || selectedBillId.isEmpty())
        return;
    // A copy, so the whole print stays with one bill even if the selection changes meanwhile. The
    // lambda refers to this local variable and therefore has to run before the method returns.
    const QString printed = selectedBillId;
    okv::billlist::printBill(window(), printed, [this, &printed] {
        // Without a result nothing is previewed and detailLineCount keeps its value.
        if (std::optional<ListPrint> p = buildListPrint(okv::db(), m_kind, printed)) {
            detailLineCount = p->lineCount;
            p->report.preview(this);
        }
    });
}

void TfrmDiaoBoList::SpeedButton2Click()
{
    exportDetailToExcel();
}

void TfrmDiaoBoList::SpeedButton6Click()
{
    exportMasterToExcel();
}

void TfrmDiaoBoList::exportMasterToExcel()
{
    const int row = DBGrid1->currentIndex().row();
    // Requires a current row that belongs to a bill and a last visited column that has a field.
    // Both only permit the export: the table is built from the whole list.
    if (!m_list->isOpen() || m_list->billId(row).isEmpty() || !m_list->columnHasField(m_selectedColumn))
        return;
    okv::billlist::exportHeaders(this, headersExportTable(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void TfrmDiaoBoList::exportDetailToExcel()
{
    if (!m_list->isOpen() || m_lines->rowCount() == 0)
        return;
    okv::billlist::exportLines(this, DBGrid2, linesExportTable(*m_lines), LnNo);
}

void openDiaoBoList(int kind)
{
    // Set first, because showing the window can run FormShow, which reads it. openKind then covers
    // a window that was already open.
    billKind = kind;
    if (TfrmDiaoBoList *list = openMaximizedList(frmDiaoBoList))
        list->openKind(kind);
}
