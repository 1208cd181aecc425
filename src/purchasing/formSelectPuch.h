#pragma once
// "选择采购单": the bill picker. Lists the source bills of billPickerMode,
// shows the lines of the selected bill, and on a double-click or Enter hands
// every line of that bill to the bill form that opened it (one
// WM_BILL_LINE_IMPORTED per line, the line in currentFit), then closes. Esc
// does not close it; only its close button or an import does.

#include "SelectPuch.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTableWidget;

class TfrmSelectPuch : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelectPuch(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr; // the prompt above the list
    QComboBox *ComboBoxQuery = nullptr;
    QLineEdit *EditContent = nullptr;
    QPushButton *SpeedButton1 = nullptr; // 查询
    QTableView *DBGrid1 = nullptr;       // bills
    QTableWidget *DBGrid2 = nullptr;     // lines of the selected bill

    enum LineColumn { LnNo, LnName, LnSpec, LnUnit, LnQuantity, LnPrice, LnAmount, LnLocation, LnAuxQuantity,
                      LnAuxUnit, LnBarcode, LnCategory, LnSupplier, LnRatio, LineColumnCount };

    okv::purchasing::PickerBillList *billList() const { return m_list; }
    // ID of the bill whose lines are shown; empty when there is none.
    QString selectedBill() const { return m_billId; }

    void formShow();
    void SpeedButton1Click(); // 查询
    void EditContentChange();
    void ComboBoxQueryChange(int index);
    // Hands every line of the selected bill to the mode's receivers and closes.
    void importBill();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool previewKey(QWidget *source, QKeyEvent *key);
    void search();
    void reloadFirst(okv::purchasing::BillSearch kind = okv::purchasing::BillSearch::All,
                     const QString &text = QString());
    // The bill of the list's row becomes the selected one and its lines are shown.
    void takeBill(int row);
    // Reads the selected bill's lines in one pass and shows them; throws DbError.
    void loadLines();
    void step(int delta);
    void showError(const std::exception &e);

    int m_mode = 0;
    okv::purchasing::PickerBillList *m_list = nullptr;
    QString m_billId;
    QString m_supplierText;
    QList<okv::purchasing::PickedLine> m_lines;
    bool m_loaded = false;
};

inline QPointer<TfrmSelectPuch> frmSelectPuch;

// What the openers call through selectPuchOpener (BillPicker.h): frees the
// picker of the last opening, makes a new one for billPickerMode with this
// caption and prompt, centres it and runs it modally.
int openSelectPuch(const QString &caption, const QString &prompt);
