#pragma once
// What the two transfer forms do alike: a read-only number, 负责人, 日期, a
// 调出 and a 调入 box and 备注 above the goods grid; goods lines from the goods
// picker or the barcode field, adjusted in the line editor; 合计金额 with the
// hidden sums; 打印单据, 确定 and 清空. Each form adds its own fields, pickers
// and keyboard table (BillFormKeys.h) and says how it posts.

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "TransferPosting.h"
#include "TransferPrint.h"
#include "SavedBill.h"

#include <QByteArray>
#include <QDialog>
#include <array>
#include <span>

class QCheckBox;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace okv::transfers {

// What sets one transfer form apart from the other, as data.
struct TransferFormKind {
    const char *caption;
    const char *formClass; // the name the pickers know the form by
    QObject *(*current)(); // the form open now, if any
    int pickerTarget;      // of the goods picker
    int editorMode;        // of the line editor
    TransferKind printKind;
    // The keys of 备注 (the last header field), the grid and 打印单据; the
    // other header fields each open their picker and move on, or go back,
    // along the header's order.
    std::span<const KeyRow> keys;
    // Ctrl and Alt held do not stop the keys' walk.
    bool walkWithModifiers = false;
};

class TransferForm : public QDialog {
    Q_OBJECT
public:
    QLineEdit *EditStoreNo = nullptr;     // 调拨单号, read-only
    QComboBox *ComboBox2 = nullptr;       // 负责人
    QLineEdit *Edit1Date = nullptr;       // 日期
    QComboBox *ComboBox5 = nullptr;       // 调出单位 or 调出库
    QComboBox *ComboBoxRen = nullptr;     // 调入单位 or 调入库
    QLineEdit *Edit5 = nullptr;           // 备注
    QPushButton *SpeedButton1 = nullptr;  // the employee picker beside 负责人
    QPushButton *SpeedButton5 = nullptr;  // the date dialog
    QPushButton *SpeedButton4 = nullptr;  // the picker of 调出
    QPushButton *SpeedButton7 = nullptr;  // and of 调入
    QPushButton *SpeedButton12 = nullptr; // 增加新的货品
    QPushButton *SpeedButton14 = nullptr; // 修改
    QPushButton *SpeedButton13 = nullptr; // 删除
    QTableWidget *StringGrid1 = nullptr;  // goods lines; table row r is grid row r + 1
    QLineEdit *Edit2 = nullptr;           // 条码/编号
    QLineEdit *Edit1 = nullptr;           // 合计金额, read-only
    QLabel *Label9 = nullptr;             // hidden: total of 数量
    QLabel *Label10 = nullptr;            // hidden: total of 辅助数量
    QCheckBox *CheckBox2 = nullptr;       // 打印单据
    QPushButton *SpeedButton8 = nullptr;  // 打印单据(&P)
    QPushButton *BitBtn1 = nullptr;       // 确定(&S)
    QPushButton *BitBtn2 = nullptr;       // 清空(&C)

    QString transferBillId;      // the ID of the last save attempt, for its print
    int transferPrintSource = 0; // 1 the grid, 2 the lines stored by the last save

    void FormShow();
    virtual void getTaskNo() = 0; // the next numbers
    void showFit();               // WM_GOODS_PICKED
    void mdf();                   // WM_LINE_EDITED
    void proSetTime();            // WM_DATE_PICKED
    void SpeedButton12Click();    // goods picker
    void SpeedButton14Click();    // edit the current line
    void SpeedButton13Click();    // delete the current line
    void SpeedButton8Click();     // print the grid
    void BitBtn1Click();          // save
    void BitBtn2Click();          // 清空
    void Edit2KeyPress();         // Enter in the barcode field

protected:
    TransferForm(const TransferFormKind &kind, QWidget *parent);

    // The read-only number, 负责人, 日期, 调出, 调入 and 备注 with their picker
    // buttons, as cells of the header's grid; the form's own fields come
    // between them.
    struct CommonCells {
        okv::lines::FieldCell number, manager, date, from, to, remark;
    };
    CommonCells makeCommonFields(const char *fromLabel, const char *toLabel);
    // The page around `header`: the line buttons, the grid and the footer
    // with 合计金额 (an amount field when `amountTotal`); the picker buttons
    // wired; the keys watched in `order` (the header's fields), the grid and
    // the footer's fields, then `trailing`.
    void buildPage(QLayout *header, bool amountTotal, const QList<std::pair<QPushButton *, QWidget *>> &pickers,
                   const QList<QWidget *> &order, const QList<QWidget *> &trailing = {});

    // 调拨单号, 负责人, 日期, 备注, 合计金额 and the lines as the form holds them.
    template <class Input>
    Input heldInput() const;
    virtual TransferResult post() = 0;
    // A save stored: its numbers into the form.
    virtual void showStoredNumbers(const TransferResult &r);
    // 清空: the boxes of the people and the two ends.
    virtual void clearParties() = 0;
    virtual void addPrintNames(TransferPrintHeader &h) const;
    virtual void openFieldPicker(QWidget *field) = 0;
    virtual bool pickOnly(const QWidget *field) const = 0;
    // A pick-only box entered: its list read afresh.
    virtual void refill(QWidget *field) = 0;

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void showError(const std::exception &e);

private:
    QLayout *buildFooter(bool amountTotal);
    void act(const QString &action, QWidget *field); // a step of the key table in `field`
    void clearForm();
    TransferPrintHeader printHeader() const;
    void printStored();

    const TransferFormKind &m_kind;
    bool m_saving = false;
    okv::views::BillEntry m_entry; // renewed by 清空 and after a save
    okv::lines::AmountFields m_amounts; // 合计金额 and the hidden sums
    okv::BillFormKeys m_keys;
    QList<std::array<QByteArray, 3>> m_keySteps; // the header's rows below point into them
    QList<KeyRow> m_keyRows;
};

} // namespace okv::transfers
