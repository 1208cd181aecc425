/*
 * Shows the system log in a paged grid, exports it, and deletes the current row or the whole log.
 * Rows reach the grid through refresh(), which FormShow and both deleting buttons call, so the
 * count, the column widths and the current row are set again with each reading. Export borrows the
 * model's query but does not use the rows already loaded. When guardDb returns false, a handler
 * stops there and the list stays as shown.
 */
#include "formRecord.h"

#include "FormSupport.h"
#include "SystemLog.h"

#include "views/FormHelpers.h"
#include "core/PagedList.h"
#include "core/formDataModule.h"
#include "views/Workspace.h"
#include "core/gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QShowEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

TfrmRecord::TfrmRecord(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmRecord"));
    setWindowTitle(QStringLiteral("系统日志"));
    // Closing deletes the object, and the QPointer frmRecord then reads as null; a raw pointer to
    // the dialog must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 420);

    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SpeedButton1 = okv::makeButton(QString(), "SpeedButton1", this);
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButton2 = okv::makeButton(QStringLiteral("删除"), "SpeedButton2", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("清空"), "SpeedButton3", this);
    SpeedButton4 = okv::makeButton(QStringLiteral("关闭"), "SpeedButton4", this);

    m_model = new okv::paged::PagedListModel(okv::db(), this);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_model, this);
    // Painting must not open a message box; report a failed page afterwards.
    connect(m_model, &okv::paged::PagedListModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
    DBGrid1->verticalHeader()->setVisible(false);
    okv::stepRowsOnWheel(DBGrid1, {}, okv::WheelRows::WhileFocused);

    auto *bar = new QHBoxLayout;
    bar->addWidget(Label1, 1);
    bar->addWidget(SpeedButton1);
    bar->addWidget(SpeedButton2);
    bar->addWidget(SpeedButton3);
    bar->addWidget(SpeedButton4);
    auto *main = new QVBoxLayout(this);
    main->addLayout(bar);
    main->addWidget(DBGrid1, 1);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmRecord::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TfrmRecord::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmRecord::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmRecord::SpeedButton4Click);
}

void TfrmRecord::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Skips shows sent by the window system, so restoring the window keeps the current row.
    if (!event->spontaneous())
        FormShow();
}

void TfrmRecord::FormShow()
{
    showStatusCaption(windowTitle());
    refresh();
}

void TfrmRecord::refresh()
{
    // The count and the first page in one statement; a failure keeps the list shown.
    okv::paged::PagedListModel::Opening opening;
    if (!okv::admin::guardDb(this, [&] {
            opening = okv::paged::PagedListModel::readOpening(okv::db(), okv::admin::logListQuery(okv::db()));
        }))
        return;
    m_model->take(std::move(opening));
    // A new reading resets the grid's columns.
    DBGrid1->setColumnHidden(ColKey, true);
    // The ListColumn values serve as grid positions, so logListQuery must deliver key, time, user
    // and event as columns 0 to 3.
    DBGrid1->setColumnWidth(ColTime, 150);
    DBGrid1->setColumnWidth(ColUser, 70);
    DBGrid1->setColumnWidth(ColEvent, 150);
    // An empty log gets no current row, and export and single delete then do nothing. ColTime is
    // used because column 0 is hidden.
    if (m_model->rowCount() > 0)
        DBGrid1->setCurrentIndex(m_model->index(0, ColTime));
    Label1->setText(QStringLiteral("总记录数为:") + QString::number(m_model->dataRowCount()));
}

void TfrmRecord::SpeedButton1Click()
{
    // A current row here means that the list is not empty; which row it is does not matter to the
    // export. Testing it first spares the user a question about an empty list.
    if (!DBGrid1->currentIndex().isValid() || !okv::workbook::confirmExport(this))
        return;
    // Read afresh while it is written: the export holds what the log holds now.
    okv::admin::guardDb(this, [this] {
        okv::workbook::exportConfirmed(this, okv::admin::logExportTable(okv::db(), m_model->query()));
    });
}

void TfrmRecord::SpeedButton2Click()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid())
        return;
    // The key is taken before the question, so the delete applies to the row that was current at
    // the click.
    const qlonglong key = m_model->field(current.row(), ColKey).toLongLong();
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return;
    // Reading again corrects the count and puts the current row back at the top.
    if (okv::admin::guardDb(this, [&] { okv::admin::deleteLogRow(okv::db(), key); }))
        refresh();
}

void TfrmRecord::SpeedButton3Click()
{
    // Needs no current row, unlike the single delete, so it asks even when the list is empty.
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确实要清空吗?")))
        return;
    if (okv::admin::guardDb(this, [&] { okv::admin::clearLog(okv::db()); }))
        refresh();
}

void TfrmRecord::SpeedButton4Click()
{
    close();
}
