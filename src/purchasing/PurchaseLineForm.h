#pragma once
// The goods-receipt and purchase-return forms are one form told apart by a
// Kind: a header of fields and pick-only boxes with their pickers, goods lines
// imported from a bill, picked, or scanned and adjusted in the line editor, a
// total with what is paid and what is left owed, and a save that keeps the
// form on a refusal, prints when 打印单据 is ticked and clears the form for the
// next bill. Each form adds its bill: what it posts and how it prints.

#include "BillFormKeys.h"
#include "BillFormParts.h"
#include "GoodsLineGrid.h"
#include "SavedBill.h"
#include "StaffBoxes.h"
#include "gUnitVemtrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <array>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <span>
#include <utility>

class QSqlDatabase;

namespace okv::purchasing {

class PurchaseLineForm : public QDialog {
    Q_OBJECT
public:
    // One header field; the fields three to a row in the order the keys walk, 备注 last.
    struct Field {
        enum Type { Text, BillNo, ShownBillNo, Date, Box, Memo }; // ShownBillNo cannot be typed over
        const char *label;
        Type type;
        const char *name;
        const char *picker = nullptr; // the button beside it
    };
    struct Button {
        const char *caption, *name;
    };
    struct Footer {
        const char *barcode;
        std::array<std::pair<const char *, const char *>, 3> amounts; // label and name: total, paid, owed
        std::array<const char *, 2> sums;                             // hidden: 数量合计, 辅助数量合计
        Button print, save, clear;
    };
    // The targets by which the pickers and the line editor answer the form.
    struct Targets {
        int editor, goodsPicker, billPicker, supplierPicker;
    };
    // What tells one form from the other.
    struct Kind {
        const char *objectName, *className, *caption, *savedText;
        QWidget *(*current)(); // the open form of this kind
        QString (*nextNumber)(const QSqlDatabase &db);
        Targets targets;
        std::span<const okv::staff::StaffBox> staffBoxes;
        std::span<const Field> header;
        Footer footer;
        Button import;
        const char *firstField;                  // focused when the form is shown
        const char *afterDelete = "StringGrid1"; // focused after 删除
        bool printTicked = false;                // 打印单据 at first
        bool importFocusesGrid = false;          // else an imported line activates the window
        bool unknownCodeEmptied = false;         // the barcode field is emptied also for no such goods
        bool gridBackToHeader = false;           // Left and Up in the grid go to 备注
        mutable std::once_flag registered = {};
    };

    // The fields and buttons both forms have under one name.
    QComboBox *ComboBox2 = nullptr, *ComboBox1 = nullptr; // 经办人, 送货员
    QComboBox *ComboBox3 = nullptr;                       // 供应商, from the supplier picker or an import only
    QComboBox *ComboBox6 = nullptr, *ComboBox7 = nullptr; // 收货员 or 发货员, 复核员
    QLineEdit *EditMemo = nullptr;                        // 备注
    // The pickers beside 制单日期, 经办人, ComboBox6 and 复核员.
    QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr, *SpeedButton10 = nullptr, *SpeedButton11 = nullptr;
    // 增加新的货品, 修改, 删除.
    QPushButton *SpeedButton6 = nullptr, *SpeedButton7 = nullptr, *SpeedButton8 = nullptr;
    QTableWidget *StringGrid1 = nullptr; // goods lines; table row r is grid row r + 1
    QCheckBox *CheckBox2 = nullptr;      // 打印单据

    void getTaskNo();          // the next number into the number field
    void showFit();            // WM_GOODS_PICKED
    void showSelectPuchFit();  // WM_BILL_LINE_IMPORTED
    void mdf();                // WM_LINE_EDITED
    void proSetTime();         // WM_DATE_PICKED
    void SpeedButton6Click();  // goods picker
    void SpeedButton7Click();  // edit the current line
    void SpeedButton8Click();  // delete the current line

protected:
    PurchaseLineForm(const Kind &kind, QWidget *parent);

    // A child by its object name, as the widget type it is assigned to.
    struct Child {
        const QObject *form;
        const char *name;
        template <class W> operator W *() const { return form->findChild<W *>(QLatin1String(name)); }
    };
    Child child(const char *name) const { return {this, name}; }
    // Each button's clicks to the form's handler of it.
    template <class Form>
    void connectClicks(std::initializer_list<std::pair<QPushButton *, void (Form::*)()>> handlers)
    {
        for (const auto &[button, handler] : handlers)
            connect(button, &QPushButton::clicked, static_cast<Form *>(this), handler);
    }

    // What a save routine answered, in the form's terms.
    struct Saved : okv::SaveOutcome {
        Saved(const okv::SaveOutcome &outcome, QString message, QWidget *focus = nullptr, bool untick = false)
            : okv::SaveOutcome(outcome), message(std::move(message)), focus(focus), untick(untick)
        {
        }
        QString message;          // why not
        QWidget *focus = nullptr; // the field a refusal is about
        bool untick = false;      // the refusal clears 打印单据
    };
    // Saves through `post` unless a save is still under way. A refusal or an
    // error keeps the form as it is; a stored bill is announced, then saved().
    void saveBill(const std::function<Saved()> &post);
    // After the announcement of a stored bill.
    virtual void saved(const QString &billId) = 0;

    void showForm();
    void importBill();
    void scanBarcode();
    void paidKeyUp();
    // The lines, amounts, barcode, 备注, 经办人, 供应商 and the tick emptied.
    void clearLines();
    // clearLines(), the boxes `emptied` too, and a new number.
    void clearAfterSave(std::initializer_list<QComboBox *> emptied);

    // The texts that every bill and print of these forms takes under the same
    // names, and the total under the bill's own name for it.
    template <class Header> Header headerTexts(QString Header::*total) const
    {
        Header h;
        h.billNo = m_number->text();
        h.date = m_date->text();
        h.supplier = ComboBox3->currentText();
        h.remark = EditMemo->text();
        h.*total = m_amounts.total->text();
        h.paid = m_amounts.paid->text();
        h.owed = m_amounts.owed->text();
        h.deliverer = ComboBox1->currentText();
        h.checker = ComboBox7->currentText();
        return h;
    }
    template <class Input> Input billInput(QString Input::*total) const
    {
        Input in = headerTexts(total);
        in.entry = m_entry.id();
        in.clerk = ComboBox2->currentText();
        in.supplierCode = currentCustom.partnerCode;
        in.rows = okv::lines::gridRows(StringGrid1);
        return in;
    }
    template <class Print> Print printHeader(QString Print::*total) const
    {
        Print p = headerTexts(total);
        p.totalQuantity = m_amounts.quantity->text();
        p.totalAuxQuantity = m_amounts.auxQuantity->text();
        return p;
    }

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    const Kind &m_kind;
    QLineEdit *m_number = nullptr, *m_date = nullptr, *m_barcode = nullptr;
    okv::lines::AmountFields m_amounts;

private:
    QString caption() const;
    QLayout *buildHeader();
    QLayout *buildFooter();
    void recomputeTotals();
    void openGoodsPicker();
    bool openFieldPicker(QWidget *field);
    bool navigate(QWidget *field, QKeyEvent *key);
    void showError(const std::exception &e);

    bool m_saving = false;
    okv::views::BillEntry m_entry; // renewed by 清空 and after a save
    QList<QWidget *> m_chain; // the header fields the keys walk through, in order
    okv::BillFormKeys m_keys;
};

} // namespace okv::purchasing
