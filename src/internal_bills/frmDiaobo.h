#pragma once
// The internal bill entry form: one modal form for the seven kinds of
// billKind (车间领用 … 公司赠送). The header fields are labelled, shown and
// placed per kind; goods lines come from the goods picker, the barcode field
// or an import, are edited in the line editor (mode 4), and the bill is saved
// through the posting in InternalPosting.h.

#include "BillPicker.h"
#include "InternalPosting.h"
#include "SavedBill.h"

#include "BillFormKeys.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

class TfrmDiaobo : public QDialog {
    Q_OBJECT
public:
    // Takes its kind from billKind.
    explicit TfrmDiaobo(QWidget *parent = nullptr);

    QLabel *LabelTitle = nullptr;       // the big title: the kind's caption
    QLineEdit *EditStoreNo = nullptr;   // 单据编号, read-only
    QComboBox *ComboBox2 = nullptr;     // clerk: 经办人 or 开单员
    QComboBox *ComboBox6 = nullptr;     // 领用员
    QComboBox *ComboBox7 = nullptr;     // 发货员
    QComboBox *ComboBox8 = nullptr;     // 送货员
    QComboBox *ComboBox9 = nullptr;     // 财务
    QComboBox *ComboBox10 = nullptr;    // 复核员
    QComboBox *ComboBox4 = nullptr;     // 借出员 or 归还员
    QComboBox *ComboBox11 = nullptr;    // 开票员
    QComboBox *ComboBox5 = nullptr;     // partner department or unit
    QLineEdit *Edit4 = nullptr;         // 部门经理, read-only
    QLineEdit *Edit8 = nullptr;         // 部门编号 or 单位编号, read-only
    QLineEdit *Edit5 = nullptr;         // 备注
    QLineEdit *Edit1Date = nullptr;     // 制单日期
    QPushButton *BitBtn2 = nullptr;     // 从采购进货单导入(&N)
    QPushButton *BitBtn3 = nullptr;     // 从成品入库单导入(&M)
    QPushButton *SpeedButton12 = nullptr; // 增加新的货品
    QPushButton *SpeedButton14 = nullptr; // 修改
    QPushButton *SpeedButton13 = nullptr; // 删除
    QTableWidget *StringGrid1 = nullptr;  // goods lines; table row r is line row r + 1
    QLineEdit *Edit6 = nullptr;         // 条码/编号
    QLineEdit *Edit1 = nullptr;         // 金额合计, read-only
    QLabel *Label9 = nullptr;           // hidden: total of 数量
    QLabel *Label10 = nullptr;          // hidden: total of 辅助数量
    QCheckBox *CheckBox1 = nullptr;     // 打印单据
    QCheckBox *CheckBox3 = nullptr;     // 是否审核, never shown
    QPushButton *SpeedButton18 = nullptr; // 单据打印(&P)
    QPushButton *BitBtn1 = nullptr;     // 确定(&S)
    QPushButton *BitBtn4 = nullptr;     // 清空(&C)

    int kind() const { return m_kind; }
    QString caption() const;

    void FormShow();
    void getTaskNo();        // next bill number into EditStoreNo
    void showFit();          // WM_GOODS_PICKED
    void showSelectPuchFit(); // WM_BILL_LINE_IMPORTED
    void mdf();              // WM_LINE_EDITED
    void proSetTime();       // WM_DATE_PICKED
    void SpeedButton12Click(); // goods picker
    void SpeedButton14Click(); // edit the current line
    void SpeedButton13Click(); // delete the current line
    void SpeedButton18Click(); // print
    void BitBtn1Click();     // save
    void BitBtn2Click();     // import a purchase receipt
    void BitBtn3Click();     // import a finished-goods receipt
    void BitBtn4Click();     // 清空
    void Edit6KeyPress();    // Enter in the barcode field
    void savesuoyou();

    // Table row of the first line holding currentFit's goods (编号, 名称, 仓位), or -1.
    int shifoucunzai() const;
    // The bill as it stands in the form.
    okv::internal::BillInput billInput() const;

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildHeader();
    void applyKind();
    void placeRow(int y, const QList<std::pair<QWidget *, int>> &items, int units);
    int itemWidth(const QWidget *field) const;
    QString cell(int row, int column) const;
    void placeFitLine(bool importing);
    void selectRow(int row);
    void openGoodsPickerForLines();
    void recomputeTotals();
    void clearForm();
    void reloadStaff(QComboBox *box);
    bool openFieldPicker(QWidget *field);
    bool navigate(QWidget *field, QKeyEvent *key);
    void moveTo(const QString &target);
    void importBill(int mode, const QString &caption, const QString &prompt);
    void showError(const std::exception &e);

    int m_kind = 0;
    okv::views::BillEntry m_entry; // renewed by 清空 and after a save
    int m_minimumWidth = 0; // of the bar below the grid
    QList<QWidget *> m_navigable;
    okv::BillFormKeys m_keys;
};

inline QPointer<TfrmDiaobo> frmDiaobo;

// Kept beside the entry form for the printout: the ID made by the last save
// and what to print (1 the grid, 2 the stored lines of that save).
inline QString savedBillId;
inline int printSource = 0;

// The entry form's printout (DiaoboPrinting.h) is given at start-up; until
// then 单据打印 and 打印单据 are disabled. The import buttons wait likewise for
// selectPuchOpener (BillPicker.h); the lines come back as WM_BILL_LINE_IMPORTED.
inline std::function<void(TfrmDiaobo *form)> diaoboPrinter;

// The main-menu opening of a kind: billKind := kind, a fresh form centred,
// status bar, shown modally. Returns the modal result.
int openDiaobo(int kind);
