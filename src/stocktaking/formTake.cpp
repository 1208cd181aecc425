#include "formTake.h"

#include "CategoryTree.h"
#include "ChoiceLists.h"
#include "FormHelpers.h"
#include "StocktakeLists.h"
#include "StocktakeView.h"
#include "Stocktaking.h"
#include "UiHabits.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

using namespace okv::stocktaking;

namespace {

const int gridWidths[] = {0, 120, 133, 60, 70, 60, 63, 73, 63};

// The counted quantity as 盘点库存 holds it: at most 50 characters, digits and points.
class CountDelegate : public QStyledItemDelegate {
public:
    CountDelegate(QObject *keyFilter, QObject *parent) : QStyledItemDelegate(parent), m_keyFilter(keyFilter) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != TakeGoodsCount)
            return nullptr;
        auto *editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("CountEditor"));
        editor->setFrame(false);
        editor->setMaxLength(50);
        editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), editor));
        editor->installEventFilter(m_keyFilter);
        Q_UNUSED(option);
        return editor;
    }

    // An editor opened and closed without a key changing it sets nothing: a
    // count shown is not a count typed.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (const auto *edit = qobject_cast<QLineEdit *>(editor); edit && !edit->isModified())
            return;
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    QObject *m_keyFilter;
};

// Digits, the point, Backspace, Tab and Enter; keys without a character (arrows) move as usual.
bool refusedCharacter(const QKeyEvent *key)
{
    const QString text = key->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.isDigit() && c.unicode() < 128)
        return false;
    return !(c == QLatin1Char('.') || c == QLatin1Char('\b') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
             || c == QLatin1Char('\n') || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Escape);
}

QTextEdit *guidance(const char *name, const QStringList &lines, QWidget *parent)
{
    auto *t = new QTextEdit(parent);
    t->setObjectName(QLatin1String(name));
    t->setReadOnly(true);
    t->setFocusPolicy(Qt::NoFocus);
    t->setPlainText(lines.join(QLatin1Char('\n')));
    return t;
}

} // namespace

TfrmTake::TfrmTake(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmTake"));
    setWindowTitle(QStringLiteral("库存盘点"));

    Label1 = new QLabel(QStringLiteral("查询："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(takeGoodsSearchModes());
    ComboBox1->setCurrentIndex(0);
    EditContent = okv::makeEdit("EditContent", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("查询"), "SpeedButton1", this);
    SpeedButton1->setFlat(true);
    Label2 = new QLabel(QStringLiteral("经办人："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ComboBox2 = new QComboBox(this);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    ComboBox2->setEditable(true);
    ComboBox2->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->setMinimumWidth(120);
    okv::fitField(ComboBox2, okv::FieldKind::Staff);
    ComboBox2->lineEdit()->setMaxLength(300); // 盘点单.负责人, 出入库单.制单人
    EditNo = okv::makeEdit("EditNo", this);
    EditNo->hide();

    auto *top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(ComboBox1);
    top->addWidget(EditContent, 1);
    top->addWidget(SpeedButton1);
    top->addSpacing(20);
    top->addWidget(Label2);
    top->addWidget(ComboBox2);
    top->addStretch();

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_goods = new TakeGoodsModel(okv::db(), this);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(m_goods);
    DBGrid1->setItemDelegate(new CountDelegate(this, DBGrid1));
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    // No editing on a click into the current cell: its delay would swallow the first key typed.
    DBGrid1->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::DoubleClicked
                             | QAbstractItemView::EditKeyPressed);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(22);
    DBGrid1->verticalHeader()->hide();

    BitBtn2 = okv::makeButton(QStringLiteral("盘点初始化"), "BitBtn2", this);
    SpeedButton2 = okv::makeButton(QStringLiteral("导出列表"), "SpeedButton2", this);
    SpeedButton2->setFlat(true);
    BitBtn4 = okv::makeButton(QStringLiteral("确认处理"), "BitBtn4", this);
    // A click leaves the focus where it is; the handler moves it (takeFocus).
    for (QPushButton *b : {SpeedButton1, BitBtn2, SpeedButton2, BitBtn4})
        b->setFocusPolicy(Qt::TabFocus);
    RichEdit2 = guidance("RichEdit2",
                         {QStringLiteral("只需要填写想要盘"), QStringLiteral("点的货品的实盘数"), QStringLiteral("量就可以了，"),
                          QStringLiteral("没有填写实盘数量"), QStringLiteral("的货品将不做处理"),
                          QStringLiteral("这样可以方便您把"), QStringLiteral("全部货品分为多次"), QStringLiteral("盘点")},
                         this);
    RichEdit2->setStyleSheet(QStringLiteral("color: red"));
    RichEdit1 = guidance("RichEdit1",
                         {QStringLiteral("参考步骤"), QString(), QStringLiteral("1.盘点初始化，清"), QStringLiteral("空盘点的内容"),
                          QString(), QStringLiteral("2.导出现有仓库列"), QStringLiteral("表"), QStringLiteral("打印"), QString(),
                          QStringLiteral("3.用盘点表记录实"), QStringLiteral("际的库存"), QString(),
                          QStringLiteral("4.在左边输入实际"), QStringLiteral("的盘点数目"), QString(),
                          QStringLiteral("5.确认处理")},
                         this);

    auto *side = new QWidget(this);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(BitBtn2);
    sideLayout->addWidget(SpeedButton2);
    sideLayout->addWidget(BitBtn4);
    sideLayout->addWidget(RichEdit2, 1);
    sideLayout->addWidget(RichEdit1, 2);
    side->setFixedWidth(150);

    auto *split = new QSplitter(this);
    split->addWidget(TreeView1);
    split->addWidget(DBGrid1);
    split->setStretchFactor(1, 1);
    split->setSizes({200, 800});
    auto *middle = new QHBoxLayout;
    middle->addWidget(split, 1);
    middle->addWidget(side);

    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->addLayout(top);
    main->addLayout(middle, 1);

    connect(TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *now, QTreeWidgetItem *before) {
        if (!now)
            return;
        // A count that could not be stored keeps the list it was typed in,
        // and the scope with it.
        if (storeTyped().failed) {
            const QSignalBlocker block(TreeView1);
            TreeView1->setCurrentItem(before);
            return;
        }
        TreeView1Change(now);
    });
    // A click on the node already selected filters again; one that selects
    // another node has filtered through the change.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item && item == m_currentBeforePress && !storeTyped().failed)
            TreeView1Change(item);
    });
    TreeView1->viewport()->installEventFilter(this);
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        takeFocus(BitBtn2);
        BitBtn2Click();
    });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] {
        takeFocus(SpeedButton2);
        SpeedButton2Click();
    });
    connect(BitBtn4, &QPushButton::clicked, this, [this] {
        // The press refuses a count with a point naming its goods: the
        // grid's leave does not tell it first, nameless.
        const QScopedValueRollback refusalNamed(m_pressRefuses, true);
        takeFocus(BitBtn4);
        BitBtn4Click();
    });
    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        takeFocus(SpeedButton1);
        SpeedButton1Click();
    });
    connect(ComboBox1, &QComboBox::activated, this, &TfrmTake::ComboBox1Change);
    connect(EditContent, &QLineEdit::textChanged, this, &TfrmTake::EditContentChange);
    connect(EditContent, &QLineEdit::returnPressed, this, &TfrmTake::search);
    ComboBox2->installEventFilter(this);
    ComboBox2->lineEdit()->installEventFilter(this);
    DBGrid1->installEventFilter(this);
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &, const QModelIndex &previous) {
                if (previous.isValid())
                    rowLeft(previous.row());
            });
    // The grid has lost the focus when it goes to another control of this
    // window. A count refused as it was left is told again at the next leave.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        if (old && now && gridHasFocus(old) && !gridHasFocus(now) && isAncestorOf(now))
            DBGrid1Exit();
        else if (now && gridHasFocus(now) && !(old && gridHasFocus(old)))
            m_refusalTold = {};
    });
    okv::stepRowsOnWheel(DBGrid1, {}, okv::WheelRows::WhileFocused);
    connect(m_goods, &TakeGoodsModel::loadFailed, this,
            [this](const QString &message) { okv::msg::warn(this, appTitle, message); }, Qt::QueuedConnection);
}

void TfrmTake::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showStatusCaption(windowTitle());
    if (m_opened)
        return;
    m_opened = true;
    formShow();
}

void TfrmTake::formShow()
{
    ComboBox2->setEditText(currentUser);
    TreeView1->clear();
    QTreeWidgetItem *root = nullptr;
    {
        const QSignalBlocker block(TreeView1);
        root = makeCategoryRoot(TreeView1);
        try {
            CreateChildTree(root);
        } catch (const okv::DbError &e) {
            showError(e);
        }
        TreeView1->expandAll();
    }
    {
        // Selecting the root lists every goods row, as the reload below does.
        const QSignalBlocker block(TreeView1);
        TreeView1->setCurrentItem(root);
    }
    getTaskNo();
    reloadStocktakeGrid();
    // Counting is what the window is for: the first number typed goes into
    // 实盘数量 of the first row, the cell that shows as current.
    DBGrid1->setFocus();
}

bool TfrmTake::fillGoods(const okv::paged::ListQuery &query, bool quietly, qlonglong stayOn)
{
    const int column = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : int(TakeGoodsCount);
    try {
        m_goods->fill(query);
    } catch (const okv::DbError &e) {
        if (!quietly)
            showError(e);
        return false;
    }
    for (int c = 0; c < m_goods->columnCount() && c < int(std::size(gridWidths)); ++c) {
        DBGrid1->setColumnWidth(c, gridWidths[c]);
        DBGrid1->setColumnHidden(c, gridWidths[c] == 0);
    }
    if (m_goods->rowCount() == 0)
        return true;
    int row = 0;
    try {
        if (stayOn != 0)
            row = std::max(0, m_goods->rowOfGoods(stayOn));
    } catch (const okv::DbError &e) {
        DBGrid1->setCurrentIndex(m_goods->index(0, column));
        if (!quietly)
            showError(e);
        return false;
    }
    DBGrid1->setCurrentIndex(m_goods->index(row, column));
    return true;
}

void TfrmTake::reloadStocktakeGrid(qlonglong stayOn)
{
    fillGoods(takeGoodsOfCategory(okv::db(), QString()), false, stayOn);
}

void TfrmTake::TreeView1Change(QTreeWidgetItem *node)
{
    if (!node)
        return;
    const bool isRoot = node->parent() == nullptr;
    fillGoods(takeGoodsOfCategory(okv::db(), isRoot ? QString() : okv::catalog::nodeName(node->text(0))));
}

TakeScope TfrmTake::scope() const
{
    const QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node || !node->parent())
        return {};
    return {okv::catalog::nodeName(node->text(0))};
}

void TfrmTake::BitBtn2Click()
{
    if (!TreeView1->currentItem() || storeTyped().failed)
        return;
    try {
        clearCounts(okv::db(), scope());
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    reloadStocktakeGrid();
}

void TfrmTake::rowLeft(int row)
{
    if (!m_goods->waits(row))
        return;
    const qlonglong key = m_goods->rowKey(row);
    try {
        storeCount(okv::db(), key, m_goods->typedCount(key), CountStore::RowLeft);
        m_goods->stored(key);
    } catch (const okv::DbError &e) {
        // It waits: the next action stores it.
        showError(e);
    }
}

void TfrmTake::commitEditor()
{
    const QModelIndex current = DBGrid1->currentIndex();
    QWidget *editor = current.isValid() ? DBGrid1->indexWidget(current) : nullptr;
    if (!editor)
        return;
    // What the editor does as it loses the focus, whether or not that has
    // happened yet.
    QAbstractItemDelegate *delegate = DBGrid1->itemDelegateForIndex(current);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

TfrmTake::TypedCounts TfrmTake::storeTyped()
{
    commitEditor();
    TypedCounts result;
    const QModelIndex current = DBGrid1->currentIndex();
    const qlonglong currentKey = current.isValid() ? m_goods->rowKey(current.row()) : 0;
    for (const qlonglong key : m_goods->waitingKeys()) {
        const QString count = m_goods->typedCount(key);
        // An emptied count clears the one stored: the grid shows none.
        const CountStore how = key == currentKey && !count.isEmpty() ? CountStore::GridLeft : CountStore::RowLeft;
        CountStoreResult stored;
        try {
            stored = storeCount(okv::db(), key, count, how);
        } catch (const okv::DbError &e) {
            showError(e);
            result.failed = true;
            return result;
        }
        if (stored.stored) {
            m_goods->stored(key);
            result.stored = true;
        } else if (!stored.message.isEmpty()) {
            result.refused = true;
            if (!m_pressRefuses && m_refusalTold != std::pair(key, count)) {
                m_refusalTold = {key, count};
                okv::msg::inform(this, appTitle, stored.message);
            }
        }
    }
    return result;
}

void TfrmTake::DBGrid1Exit()
{
    if (m_leaving)
        return;
    m_leaving = true;
    const QModelIndex current = DBGrid1->currentIndex();
    const qlonglong key = current.isValid() ? m_goods->rowKey(current.row()) : 0;
    // Only counts typed since the grid was read are stored: one it merely
    // shows may have been posted by another workstation since. A refused
    // count stays in the grid as typed.
    const TypedCounts typed = storeTyped();
    if (typed.stored && !typed.refused && !typed.failed)
        reloadStocktakeGrid(key); // a clerk counting deep in the list goes on from there
    m_leaving = false;
}

bool TfrmTake::gridHasFocus(const QWidget *w) const
{
    return w == DBGrid1 || DBGrid1->isAncestorOf(w);
}

void TfrmTake::takeFocus(QPushButton *button)
{
    if (QApplication::focusWidget() != button)
        button->setFocus(Qt::MouseFocusReason);
}

void TfrmTake::ComboBox1Change(int index)
{
    // The other modes wait for the text to change or for 查询.
    if (index == 0 && !storeTyped().failed)
        reloadStocktakeGrid();
}

void TfrmTake::search()
{
    if (storeTyped().failed)
        return;
    fillGoods(takeGoodsSearch(okv::db(), ComboBox1->currentIndex(), EditContent->text()));
}

void TfrmTake::EditContentChange()
{
    search();
}

void TfrmTake::SpeedButton1Click()
{
    search();
}

void TfrmTake::ComboBox2Enter()
{
    try {
        okv::refillChoices(ComboBox2, employeeNames(okv::db()));
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmTake::getTaskNo()
{
    try {
        EditNo->setText(nextTakeNumber(okv::db()));
    } catch (const okv::DbError &e) {
        showError(e);
    }
}

void TfrmTake::SpeedButton2Click()
{
    if (storeTyped().failed)
        return;
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || m_goods->rowKey(current.row()) == 0)
        return;
    okv::workbook::Table table;
    try {
        table = takeGoodsExport(*m_goods);
    } catch (const okv::DbError &e) {
        showError(e);
        return;
    }
    okv::workbook::exportTable(this, table);
}

void TfrmTake::BitBtn4Click()
{
    // Every count the clerk typed is stored first. The counts are then read
    // again, so that the question is asked over the counts that wait and the
    // stock as it stands (another workstation may have posted or changed
    // them, a restore may have brought others back, a stocktake whose
    // outcome was not known may have posted them). A count refused for its
    // point is not read away: the checks below refuse the press naming it.
    const TypedCounts typed = storeTyped();
    if (typed.failed)
        return;
    if (!typed.refused) {
        const okv::paged::ListQuery listed = m_goods->query();
        const QModelIndex at = DBGrid1->currentIndex();
        if (!fillGoods(listed, false, at.isValid() ? m_goods->rowKey(at.row()) : 0))
            return;
    }
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || m_goods->rowKey(current.row()) == 0)
        return;
    TakeInput input;
    input.scope = scope();
    input.currentNo = m_goods->goodsNo(current.row());
    input.currentCount = m_goods->countText(current.row());
    input.manager = ComboBox2->currentText();
    input.billNo = EditNo->text();
    input.entry = m_entry.id();
    TakeResult result;
    try {
        result = checkStocktake(okv::db(), input);
        if (!result.saved) {
            if (!result.message.isEmpty()) {
                okv::msg::inform(this, appTitle, result.message);
                return;
            }
            if (!okv::msg::ask(this, QStringLiteral("系统提示"), takeQuestion))
                return;
            result = postStocktake(okv::db(), input);
        }
    } catch (const okv::DbError &e) {
        showError(e);
        okv::views::showUnknownSave(m_entry, EditNo);
        // The stocktake may have posted the counts the grid shows and cleared
        // them, or may still be committing. They are read again, now and
        // before the next press; a list not read is left empty meanwhile. A
        // count read while the stocktake still commits is only shown, never
        // stored again, and the next press reads it again once it is gone.
        if (e.kind() == okv::DbError::Kind::CommitUnknown) {
            const okv::paged::ListQuery listed = m_goods->query();
            fillGoods(listed, true);
        }
        return;
    }
    const auto showNext = [this, &result] {
        if (!result.nextNo.isEmpty())
            EditNo->setText(result.nextNo);
    };
    const auto notify = [this](const QString &text) {
        if (!text.isEmpty())
            okv::msg::inform(this, appTitle, text);
    };
    if (!result.saved) {
        notify(result.message);
        showNext();
        return;
    }
    // The number field shows the next take's number, not the stored one.
    okv::views::settleOnSave(m_entry, result, {nullptr, result.message, notify, [this, &showNext] {
                                                   showNext();
                                                   reloadStocktakeGrid();
                                               }});
}

bool TfrmTake::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == DBGrid1 || watched->objectName() == QLatin1String("CountEditor"))
        && refusedCharacter(static_cast<QKeyEvent *>(event)))
        return true;
    if ((watched == ComboBox2 || watched == ComboBox2->lineEdit()) && okv::entersField(event))
        ComboBox2Enter();
    if (watched == TreeView1->viewport() && event->type() == QEvent::MouseButtonPress)
        m_currentBeforePress = TreeView1->currentItem();
    return QWidget::eventFilter(watched, event);
}

void TfrmTake::closeEvent(QCloseEvent *event)
{
    // A count typed and not stored yet is stored as the window goes; one
    // refused is told. One that cannot be stored now (told) keeps the
    // window open: it waits for the next action, as everywhere else.
    if (storeTyped().failed) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmTake::showError(const std::exception &e)
{
    const auto *db = dynamic_cast<const okv::DbError *>(&e);
    okv::msg::warn(this, appTitle, db ? db->message() : QString::fromLocal8Bit(e.what()));
}

void openTake()
{
    openMaximizedList(frmTake);
}
