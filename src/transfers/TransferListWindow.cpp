/*
 * Presents the shared posted-list panel as a transfer window. The constructor creates the panel,
 * lets it fill the window and publishes its widgets under the window's own names; the button
 * methods and getters pass straight through to it. In the other direction, the panel reports a
 * newly taken bill through billTaken, which calls the virtual transferSelected. The selection and
 * both models stay in the panel, so the window has no second copy to keep in step.
 */
#include "TransferListWindow.h"

#include "TransferPosting.h"

#include "views/PostedListForm.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace okv::transfers {

// The list of posted bills inside the window.
class TransferListPanel : public billlist::PostedListForm {
public:
    TransferListPanel(TransferListWindow *window, const billlist::PostedListKind &kind,
                      const billlist::PostedWindow &texts)
        : PostedListForm(kind, texts, "Panel1", window), m_window(window)
    {
    }

    using ListForm::showError;

protected:
    // The row is dropped; an override of transferSelected asks selectedTransferId() for the bill.
    void billTaken(int) override { m_window->transferSelected(); }

private:
    TransferListWindow *m_window;
};

// The print function captures `kind` by value because it is called long after this function has
// returned.
billlist::PostedWindow transferListTexts(TransferKind kind, const QString &caption, const QList<int> &listWidths)
{
    // The stored transfer, or nothing when another workstation deleted it meanwhile.
    auto print = [kind](const QSqlDatabase &db, const QString &billId) -> std::optional<report::Report> {
        const QString table = kind == TransferKind::Workshop ? workshopTransferTable : warehouseTransferTable;
        // Looks for the header row first; an empty result ends in nullopt, so no report is built
        // for a bill that is gone.
        if (!scalar(db, QStringLiteral("select 1 from %1 where ID = :id").arg(table), {{"id", billId}}).isValid())
            return std::nullopt;
        return storedTransferReport(db, kind, billId);
    };
    return {.caption = caption,
            .linesTab = QStringLiteral("调拨单明细"),
            .printCaption = QStringLiteral("调拨单"),
            .linesExportTip = QStringLiteral("导出调拨单明细"),
            .listWidths = listWidths,
            .reversalKind = kind == TransferKind::Workshop ? 6 : 7,
            .print = print,
            .dateLabel = QStringLiteral("查询："),
            .deleteQuestion = QStringLiteral("您确定要删除吗?"),
            .printAlone = false};
}

TransferListWindow::TransferListWindow(const billlist::PostedListKind &kind, const billlist::PostedWindow &texts,
                                       const char *objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(texts.caption);
    // Being a child of the window, the panel is deleted with it by Qt.
    m_panel = new TransferListPanel(this, kind, texts);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    // Borrowed pointers to the panel's widgets. Two names differ: Edit1 is the panel's
    // EditContent, and SpeedButton4 is its SpeedButton6.
    ComboBox1 = m_panel->ComboBox1;
    Edit1 = m_panel->EditContent;
    SpeedButton5 = m_panel->SpeedButton5;
    SpeedButton4 = m_panel->SpeedButton6;
    SpeedButton1 = m_panel->SpeedButton1;
    SpeedButton2 = m_panel->SpeedButton2;
    SpeedButton3 = m_panel->SpeedButton3;
    DBGrid1 = m_panel->DBGrid1;
    DBGrid2 = m_panel->DBGrid2;
    lineTabs = m_panel->PageControl1;
    // The names of the transfer lists' design; the shared 查询 has no place here.
    m_panel->SpeedButton4->setObjectName(QStringLiteral("SearchButton"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // The panel's own SpeedButton4 gave up this object name above, so a lookup by name does not
    // meet both buttons.
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
}

TransferListWindow::~TransferListWindow() = default;

QString TransferListWindow::selectedTransferId() const
{
    return m_panel->selectedBillId;
}

billlist::PostedListModel *TransferListWindow::transferList() const
{
    return m_panel->billList();
}

billlist::PostedLinesModel *TransferListWindow::transferLines() const
{
    return m_panel->billLines();
}

void TransferListWindow::SpeedButton1Click()
{
    m_panel->SpeedButton1Click();
}

void TransferListWindow::SpeedButton2Click()
{
    m_panel->SpeedButton2Click();
}

void TransferListWindow::SpeedButton3Click()
{
    m_panel->SpeedButton3Click();
}

// The numbers differ on purpose: the list export is SpeedButton6 in the panel, whose own
// SpeedButton4 is the search button.
void TransferListWindow::SpeedButton4Click()
{
    m_panel->SpeedButton6Click();
}

void TransferListWindow::SpeedButton5Click()
{
    m_panel->SpeedButton5Click();
}

void TransferListWindow::showError(const std::exception &e)
{
    m_panel->showError(e);
}

} // namespace okv::transfers
