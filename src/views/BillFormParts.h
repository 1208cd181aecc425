#pragma once
// Pieces of the bill-entry dialogs that take or pay money for their goods
// lines (goods receipt, purchase return): their boxes and amount fields, the
// header's field grid, and the amounts that follow the grid: a total, what is
// paid, what is owed, and the hidden sums of 数量 and 辅助数量 for the print.

#include <QList>
#include <QString>
#include <functional>
#include <utility>

class QComboBox;
class QDialog;
class QKeyEvent;
class QLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace okv::lines {

struct LineTotals;

// A drop-down that takes its value only from its list or a picker.
QComboBox *makePickOnlyBox(const char *name, QWidget *parent);
// An amount field: digits and one decimal point, "0" at first.
QLineEdit *makeAmountEdit(const char *name, QWidget *parent);
// The small button beside a field that opens its picker; never focused.
QPushButton *makePickerButton(const char *name, QWidget *parent);
// The form's caption in large bold type.
QLabel *makeFormTitle(const QString &caption, QWidget *parent);

// The red hint above the goods grid.
QLabel *makeGridHint(QWidget *parent);
// A hidden sum for the print, "0" at first.
QLabel *makeHiddenSum(const char *name, QWidget *parent);
// The bar below the grid: the red-labelled barcode field, the labelled amount
// fields, then `trailing` (the tick and the buttons).
QLayout *amountBar(QWidget *parent, QLineEdit *barcode, const QList<std::pair<const char *, QLineEdit *>> &amounts,
                   const QList<QWidget *> &trailing);

// The page of a bill dialog with a goods grid: its title and import button
// (none when `importName` is null) on top, `header`, the buttons 增加新的货品,
// 修改 and 删除 (named by `lineButtons`) with the hint, the grid (StringGrid1)
// and `footer`.
struct GoodsBillPage {
    QPushButton *importButton = nullptr, *addButton = nullptr, *editButton = nullptr, *deleteButton = nullptr;
    QTableWidget *grid = nullptr;
};
struct LineButtonNames {
    const char *add = "SpeedButton6", *edit = "SpeedButton7", *remove = "SpeedButton8";
};
GoodsBillPage buildGoodsBillPage(QDialog *form, const QString &caption, const QString &importCaption,
                                 const char *importName, QLayout *header, QLayout *footer,
                                 const LineButtonNames &lineButtons = {});

// Each picker button gives its field the focus and opens the field's picker.
void connectPickerButtons(QWidget *form, const QList<std::pair<QPushButton *, QWidget *>> &buttons,
                          const std::function<void(QWidget *field)> &openPicker);

// The tab order of the fields; the form sees every key of its children first.
void watchBillFields(QWidget *form, const QList<QWidget *> &tabOrder);

// One labelled header field with its picker button, if any.
struct FieldCell {
    const char *label;
    QWidget *field;
    QPushButton *button = nullptr;
};
// The cells three to a row; `wide` spans the rest of its row.
QGridLayout *fieldGrid(QWidget *parent, const QList<FieldCell> &cells, const QWidget *wide);

// A bill without payment (a transfer) has no paid and owed fields: the
// members below leave them out.
struct AmountFields {
    QLineEdit *total = nullptr, *paid = nullptr, *owed = nullptr;
    QLabel *quantity = nullptr, *auxQuantity = nullptr; // hidden sums

    // From the grid's complete lines: paid set to the total, nothing owed;
    // all "0" without a complete line.
    void recompute(const QTableWidget *grid) const;
    // A deleted line taken off: total and paid lose its 金额, nothing owed.
    void takeOff(const LineTotals &line) const;
    // All "0".
    void reset() const;
    // A key released in the paid field: owed := total - paid; an emptied
    // paid field becomes "0" and owed the total. Nothing without a total.
    void paidKeyUp() const;
    // A key released in the owed field: paid := total - owed. Nothing while
    // the owed field is empty.
    void owedKeyUp() const;
};

} // namespace okv::lines

namespace okv {

// The keys that walk a bill form: Enter, Down and Right forward, Left and Up
// back; a header field with a picker opens it first and moves on once it has
// closed; the last header field (备注) and the grid open the goods picker.
struct BillFormWalk {
    QList<QWidget *> header;  // in order, 备注 last
    QTableWidget *grid = nullptr;
    QLineEdit *barcode = nullptr;
    QWidget *beforeBarcode = nullptr; // Left and Up in the barcode field; the grid when none
    QList<QWidget *> amounts; // the barcode field, the amount fields, then the field after them
    bool gridBackToHeader = false; // Left and Up in the grid go to 备注; else they move within it
    bool remarkForwardToGrid = false; // every forward key in 备注 moves to the grid; else Enter alone
    std::function<void()> pickGoods;
    std::function<bool(QWidget *field)> pickField; // false when the field has no picker
    std::function<void()> scan;                    // Enter in the barcode field
};
// True when the key is taken.
bool walkBillForm(const BillFormWalk &walk, QWidget *field, QKeyEvent *key);

} // namespace okv
