/*
 * Builds the window around the two list models and connects its buttons to deleting, reversing,
 * printing and exporting. What the window lists comes from m_kind and what it says and offers from
 * m_texts; configure swaps both, together with the kind held by the models, so that they stay in
 * step. ListForm calls back through fillList, fillLines and searchFilter, and the button handlers
 * work on the bill it keeps in selectedBillId.
 */
#include "PostedListForm.h"

#include "FormHelpers.h"
#include "Reversal.h"
#include "formDataModule.h"

#include <QPushButton>
#include <QStyle>
#include <QTableView>

namespace okv::billlist {

PostedListForm::PostedListForm(const PostedListKind &kind, const PostedWindow &texts, const char *objectName,
                               QWidget *parent, QLayout *linesBar)
    : ListForm(objectName, parent), m_kind(&kind), m_texts(&texts)
{
    SpeedButton6 = okv::makeButton(QStringLiteral("导出主表"), "SpeedButton6", this);
    SpeedButton5 = okv::makeButton(QStringLiteral("红字反冲"), "SpeedButton5", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("删除"), "SpeedButton1", this);
    SpeedButton2 = okv::makeButton(texts.linesExportCaption, "SpeedButton2", this);
    SpeedButton2->setIcon(QIcon::fromTheme(QStringLiteral("x-office-spreadsheet"),
                                           style()->standardIcon(QStyle::SP_FileDialogDetailedView)));
    SpeedButton2->setToolTip(texts.linesExportTip);
    SpeedButton3 = okv::makeButton(texts.printCaption, "SpeedButton3", this);
    SpeedButton3->setIcon(QIcon::fromTheme(QStringLiteral("document-print"), style()->standardIcon(QStyle::SP_FileIcon)));
    // Both openers may be given later than this window is built, so showEvent sets these two
    // states again.
    SpeedButton5->setEnabled(bool(reversalDialogOpener));
    SpeedButton3->setEnabled(bool(printout()));
    // The models are made before build, which takes them in Parts; the line widths are also worked
    // out from the fields of m_lines.
    m_list = new PostedListModel(okv::db(), kind, this);
    m_lines = new PostedLinesModel(okv::db(), kind, this);

    Parts p;
    p.caption = texts.caption;
    p.dateLabel = texts.dateLabel;
    p.dated = kind.dated;
    p.searchCaptions = kind.searchCaptions;
    p.list = m_list;
    p.lines = m_lines;
    p.linesTab = texts.linesTab;
    p.linesBar = linesBar;
    // 删除 has a place of its own beside 红字反冲.
    p.buttons = {SpeedButton6, SpeedButton5, SpeedButton1, SpeedButton2, SpeedButton3};
    p.deleteButton = SpeedButton1;
    p.billNoColumn = kind.billNoColumn;
    p.listWidths = texts.listWidths;
    p.lineWidths = lineWidths(m_lines->fields());
    build(p);
    showReversedRows(DBGrid1);
    // Comes after build and applies the visibility rules, so a new window and a reconfigured one
    // follow the same code.
    configure(kind, texts);

    connect(SpeedButton1, &QPushButton::clicked, this, &PostedListForm::SpeedButton1Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &PostedListForm::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &PostedListForm::SpeedButton3Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &PostedListForm::SpeedButton6Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &PostedListForm::SpeedButton2Click);
}

// The list is not refilled here; rows of the former kind stay until the next reload.
void PostedListForm::configure(const PostedListKind &kind, const PostedWindow &texts, bool deletable)
{
    m_kind = &kind;
    m_texts = &texts;
    m_list->setKind(kind);
    m_lines->setKind(kind);
    for (QPushButton *b : {SpeedButton6, SpeedButton2})
        b->setVisible(texts.postedActions);
    // A reversalKind of 0 hides this button even when the other posted actions show.
    SpeedButton5->setVisible(texts.postedActions && texts.reversalKind != 0);
    SpeedButton3->setEnabled(bool(printout()));
    // A null button tells the base window that this list has no delete.
    reconfigure(texts.caption, texts.postedActions && deletable ? SpeedButton1 : nullptr);
}

void PostedListForm::showEvent(QShowEvent *event)
{
    SpeedButton5->setEnabled(bool(reversalDialogOpener));
    SpeedButton3->setEnabled(bool(printout()));
    ListForm::showEvent(event);
}

const PostedPrint &PostedListForm::printout() const
{
    // The window's own print wins. The shared printer is used only when print is empty and a
    // printer is set; with neither, the empty print is returned, so callers must test the result
    // before calling it.
    return m_texts->print || !m_texts->printer ? m_texts->print : *m_texts->printer;
}

void PostedListForm::fillList(const HeaderFilter &filter)
{
    m_list->fill(filter);
}

void PostedListForm::fillLines(const QString &billId)
{
    m_lines->fill(billId);
}

HeaderFilter PostedListForm::searchFilter(int mode, const QString &text, const QDate &from, const QDate &to) const
{
    return postedSearchFilter(*m_kind, mode, text, from, to);
}

void PostedListForm::SpeedButton1Click()
{
    // isHidden is true only for a button hidden on purpose, not for one whose window is not shown
    // yet, so the handler can also be called directly and still respects configure.
    if (SpeedButton1->isHidden() || selectedBillId.isEmpty())
        return;
    deleteBill(
        window(), [this] { deletePostedHeader(okv::db(), *m_kind, selectedBillKey, selectedBillId); },
        m_texts->deleteQuestion, m_texts->deletedNotice);
}

void PostedListForm::SpeedButton5Click()
{
    // Also stops when no reversal dialog was given, since the button is then disabled.
    if (SpeedButton5->isHidden() || !SpeedButton5->isEnabled() || selectedBillId.isEmpty())
        return;
    handOverReversal(m_kind->headerTable, m_kind->remarkColumn, m_texts->reversalKind, 0);
}

void PostedListForm::SpeedButton3Click()
{
    const PostedPrint &print = printout();
    if (!print || selectedBillId.isEmpty())
        return;
    // Copied so that the report, showOnly and printBill all mean the same bill, even if the
    // selection changes while the list is narrowed.
    const QString printed = selectedBillId;
    const bool alone = m_texts->printAlone;
    printBill(
        window(), printed,
        [this, &print, &printed, alone] {
            // A bill that is gone gives no report; the list is then not narrowed and no preview
            // opens. Otherwise the list is narrowed first, so it already shows the one bill while
            // the preview is open.
            if (std::optional<report::Report> r = print(okv::db(), printed)) {
                if (alone)
                    showOnly(printed);
                r->preview(this);
            }
        },
        alone);
}

void PostedListForm::SpeedButton6Click()
{
    // Needs an open list and a highlighted bill; a list left closed by a failed fill exports
    // nothing.
    if (SpeedButton6->isHidden() || !m_list->isOpen() || highlightedBillId().isEmpty())
        return;
    // The callback moves the highlight to the 合计 row, looked up when it runs.
    exportHeaders(this, postedHeadersExport(*m_list), [this] { highlight(m_list->totalsRow()); });
}

void PostedListForm::SpeedButton2Click()
{
    if (SpeedButton2->isHidden() || m_lines->rowCount() == 0)
        return;
    // FirstLineColumn is also where postedLinesExport starts, so the grid and the exported table
    // agree on the first column.
    exportLines(this, DBGrid2, postedLinesExport(*m_lines), FirstLineColumn);
}

} // namespace okv::billlist
