/*
 * Runs one dialog for several small name lists, the Kind choosing the catalogue and its captions.
 * The grid shows key and name from m_list, and followRow copies the current row into Edit1 and
 * m_remembered, the key that a deletion uses. New and modify are two-step buttons: the first click
 * opens the field and turns the caption into 保存, the second checks, stores, reloads and returns to
 * browsing. Except for regions, a double click or Enter passes the row to pickName and may close
 * the dialog.
 */
#include "SmallCatalogueDialog.h"

#include "FormHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QVBoxLayout>

using namespace okv::smallcat;

namespace {

const QString captionNew = QStringLiteral("新建");
const QString captionModify = QStringLiteral("修改");
// More than a caption: the click handlers compare the button text with it to tell whether an entry
// is being edited, so a button must show exactly this string while it waits to save.
const QString captionSave = QStringLiteral("保存");

} // namespace

SmallCatalogueDialog::SmallCatalogueDialog(Kind kind, const char *objectName, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_kind(kind)
{
    const Catalogue &c = catalogue(kind);
    setObjectName(QLatin1String(objectName));
    setWindowTitle(QString::fromUtf8(c.caption));

    m_list = new QSqlQueryModel(this);
    DBGrid1 = okv::makeRowGrid("DBGrid1", m_list, this);
    DBGrid1->verticalHeader()->hide();
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    Label1 = new QLabel(QString::fromUtf8(c.label), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Label1->setBuddy(Edit1);
    SpeedButton1 = okv::makeButton(captionNew, "SpeedButton1", this);
    SpeedButton2 = okv::makeButton(captionModify, "SpeedButton2", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("删除"), "SpeedButton3", this);
    // Goods dialogs and transfers open these lists to pick from.
    okv::showWithPrivilege(basicDataFlag, {SpeedButton1, SpeedButton2, SpeedButton3});

    auto *side = new QVBoxLayout;
    side->addWidget(Label1);
    side->addWidget(Edit1);
    side->addSpacing(12);
    side->addWidget(SpeedButton1);
    side->addWidget(SpeedButton2);
    side->addWidget(SpeedButton3);
    side->addStretch();
    auto *main = new QHBoxLayout(this);
    main->addWidget(DBGrid1, 1);
    main->addLayout(side);
    resize(420, 320);

    // Tied to the selection model the grid has now. Giving the grid another model would replace
    // that selection model and lose this connection, which is why load only changes the query of
    // m_list.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) {
                // load moves the current row itself; without the flag, that would count as the
                // operator choosing a row.
                if (!m_loading && now.isValid())
                    followRow(now.row());
            });
    // A click on the row already current copies it again (in the new state
    // the field was cleared).
    connect(DBGrid1, &QTableView::clicked, this, [this](const QModelIndex &i) { followRow(i.row()); });
    connect(DBGrid1, &QTableView::doubleClicked, this, [this] { DBGrid1DblClick(); });
    connect(SpeedButton1, &QPushButton::clicked, this, &SmallCatalogueDialog::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &SmallCatalogueDialog::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &SmallCatalogueDialog::SpeedButton3Click);

    DBGrid1->installEventFilter(this);
    // A negative row means there is nothing to step to. followRow is called outright, so the field
    // is filled even if the current row did not change.
    okv::stepRowsOnWheel(DBGrid1, [this](int step) {
        const int row = okv::steppedRow(DBGrid1, step);
        if (row < 0)
            return;
        setCurrentRow(row);
        followRow(row);
    });
    setFieldEditable(false);
}

void SmallCatalogueDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog that is hidden and shown again keeps its list, row and field; only the first show
    // loads.
    if (m_shown)
        return;
    m_shown = true;
    FormShow();
}

void SmallCatalogueDialog::FormShow()
{
    load();
    // The first row's name shows, but no row is remembered yet.
    Edit1->setText(rowName(currentRow()));
    browse();
    showStatusCaption(windowTitle());
    if (catalogue(m_kind).focusGridOnShow)
        DBGrid1->setFocus();
}

// Reloads the list and makes the row with `key` current, or the first row when the key is empty or
// no longer found. It fills neither Edit1 nor m_remembered, so callers that want them to match
// call followRow afterwards.
void SmallCatalogueDialog::load(const QString &key)
{
    m_loading = true;
    DBGrid1->setUpdatesEnabled(false);
    try {
        m_list->setQuery(listQuery(okv::db(), m_kind));
        // The model may fetch its rows in batches and counts only those fetched, so without this
        // loop the search below could miss a key further down.
        while (m_list->canFetchMore())
            m_list->fetchMore();
    } catch (const okv::DbError &e) {
        // This early return has to undo both switches itself, or the grid would stay frozen and
        // row changes would go on being ignored.
        DBGrid1->setUpdatesEnabled(true);
        m_loading = false;
        showError(e);
        return;
    }
    // Column 0 holds the key, which rowKey reads though it is hidden; column 1 holds the name.
    DBGrid1->setColumnHidden(0, true);
    int row = 0;
    if (!key.isEmpty())
        for (int r = 0; r < m_list->rowCount(); ++r)
            if (rowKey(r) == key) {
                row = r;
                break;
            }
    setCurrentRow(row);
    DBGrid1->setUpdatesEnabled(true);
    m_loading = false;
}

void SmallCatalogueDialog::setCurrentRow(int row)
{
    okv::selectGridRow(DBGrid1, row, 1);
}

// -1 when no row is current; rowKey and rowName answer that with an empty string, so callers need
// no check of their own.
int SmallCatalogueDialog::currentRow() const
{
    const QModelIndex i = DBGrid1->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QString SmallCatalogueDialog::rowKey(int row) const
{
    if (row < 0 || row >= m_list->rowCount())
        return QString();
    const QVariant v = m_list->data(m_list->index(row, 0));
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

QString SmallCatalogueDialog::rowName(int row) const
{
    if (row < 0 || row >= m_list->rowCount())
        return QString();
    return m_list->data(m_list->index(row, 1)).toString();
}

void SmallCatalogueDialog::followRow(int row)
{
    const QString key = rowKey(row);
    const QString name = rowName(row);
    // A row without key or name changes nothing: the field and m_remembered keep the previous row,
    // and the two stay in step.
    if (key.isEmpty() || name.isEmpty())
        return;
    Edit1->setText(name);
    m_remembered = key;
}

void SmallCatalogueDialog::setFieldEditable(bool editable)
{
    // Read-only rather than disabled, so the name can still be selected and copied; the grey base
    // colour marks the state.
    Edit1->setReadOnly(!editable);
    QPalette p = Edit1->palette();
    p.setColor(QPalette::Base, editable ? QColor(Qt::white) : QColor(0xD4, 0xD0, 0xC8));
    Edit1->setPalette(p);
}

// Leaves either editing state: captions, buttons and field all go back together, since the
// captions decide what the next click does.
void SmallCatalogueDialog::browse()
{
    SpeedButton1->setText(captionNew);
    SpeedButton2->setText(captionModify);
    for (QPushButton *b : {SpeedButton1, SpeedButton2, SpeedButton3})
        b->setEnabled(true);
    setFieldEditable(false);
}

bool SmallCatalogueDialog::refuse(const NameRefusal &r)
{
    okv::msg::inform(this, appTitle, r.message);
    if (r.focusField)
        Edit1->setFocus();
    return false;
}

// The right to change data is asked on both clicks, before anything else happens.
void SmallCatalogueDialog::SpeedButton1Click()
{
    if (!okv::mayDo(this, basicDataFlag, QStringLiteral("改动") + windowTitle()))
        return;
    if (SpeedButton1->text() != captionSave) {
        setFieldEditable(true);
        Edit1->clear();
        Edit1->setFocus();
        SpeedButton1->setText(captionSave);
        // The other two buttons are off until browse, so only one kind of edit can be under way.
        SpeedButton2->setEnabled(false);
        SpeedButton3->setEnabled(false);
        return;
    }
    const QString name = Edit1->text();
    // A refusal, like a database error below, leaves the button on 保存 and the typed name in place,
    // so the operator can correct it and click again.
    if (const auto refusal = checkName(m_kind, name, true)) {
        refuse(*refusal);
        return;
    }
    try {
        addName(okv::db(), m_kind, name);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    // Without a key the first row becomes current, so the field then shows that row's name,
    // whether or not it is the new one. followRow is needed because load keeps the row change
    // quiet.
    load();
    followRow(currentRow());
    browse();
}

void SmallCatalogueDialog::SpeedButton2Click()
{
    if (!okv::mayDo(this, basicDataFlag, QStringLiteral("改动") + windowTitle()))
        return;
    const int row = currentRow();
    // Asked on both clicks, since the grid stays usable during the edit and the current row may
    // have changed in between.
    if (rowKey(row).isEmpty() || rowName(row).isEmpty())
        return;
    if (SpeedButton2->text() != captionSave) {
        setFieldEditable(true);
        Edit1->setFocus();
        SpeedButton2->setText(captionSave);
        SpeedButton1->setEnabled(false);
        SpeedButton3->setEnabled(false);
        return;
    }
    const QString name = Edit1->text();
    if (const auto refusal = checkName(m_kind, name, false)) {
        refuse(*refusal);
        return;
    }
    // The grid's current row is the one the field shows: moving in the grid
    // copies the row the grid lands on.
    m_remembered = rowKey(row);
    try {
        renameEntry(okv::db(), m_kind, m_remembered.toLongLong(), name);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    // Loading by key finds the renamed row again even if its new name gives it another place in
    // the list.
    load(m_remembered);
    followRow(currentRow());
    browse();
}

void SmallCatalogueDialog::SpeedButton3Click()
{
    if (!okv::mayDo(this, basicDataFlag, QStringLiteral("改动") + windowTitle()))
        return;
    const int row = currentRow();
    if (rowKey(row).isEmpty() || rowName(row).isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要删除?"), okv::msg::Buttons::YesNo,
                       okv::msg::Icon::Question))
        return;
    // Only a row the operator moved to is deleted, never the one merely shown on opening.
    if (!m_remembered.isEmpty()) {
        try {
            deleteEntry(okv::db(), m_kind, m_remembered.toLongLong());
        } catch (const okv::DbError &e) {
            showError(e);
            return;
        }
    }
    load();
    // Cleared before followRow, so that a list left empty by the deletion keeps neither the
    // deleted key nor its name.
    m_remembered.clear();
    Edit1->clear();
    followRow(currentRow());
}

void SmallCatalogueDialog::DBGrid1DblClick()
{
    // Regions are only maintained here, never picked.
    if (m_kind == Kind::Regions)
        return;
    const int row = currentRow();
    switch (pickName(m_kind, catalogPickerMode, rowKey(row), rowName(row))) {
    // Without a usable row the dialog closes as cancelled. NotOpen closes it as accepted, just
    // like a delivered name, while NoPick leaves it open.
    case PickOutcome::NoRow:
        reject();
        break;
    case PickOutcome::Delivered:
    case PickOutcome::NotOpen:
        accept();
        break;
    case PickOutcome::NoPick:
        break;
    }
}

// Enter on the grid picks like a double click and is consumed here, so the grid does not handle it
// too. For regions the key takes its normal course.
bool SmallCatalogueDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress && m_kind != Kind::Regions
        && okv::isEnterKey(static_cast<QKeyEvent *>(event)->key())) {
        DBGrid1DblClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SmallCatalogueDialog::showError(const okv::DbError &e)
{
    okv::msg::warn(this, appTitle, e.message());
}
