#pragma once
// The window the bill lists share: the search bar (date range, mode, text,
// 查询; or mode and text alone for a list without a date range), the headers
// with the 合计 row last above the lines of the current bill, and the current
// bill following a click, Up, Down and the wheel (page keys, Home and End
// move the highlight only). A list adds its buttons and says how it fills its
// two grids and what its modes search.

#include "BillList.h"
#include "BillListWindow.h"
#include "FormHelpers.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <exception>

class QComboBox;
class QDateEdit;
class QLayout;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTableView;

namespace okv::billlist {

class ListForm : public QWidget {
    Q_OBJECT
public:
    QDateEdit *DateTimePicker1 = nullptr; // from date
    QDateEdit *DateTimePicker2 = nullptr; // to date
    QComboBox *ComboBox1 = nullptr;       // search mode; item 0 shows the range alone, an empty item nothing
    QLineEdit *EditContent = nullptr;     // search text
    QPushButton *SpeedButton4 = nullptr;  // 查询
    QTableView *DBGrid1 = nullptr;        // headers and the 合计 row
    QTabWidget *PageControl1 = nullptr;
    QTableView *DBGrid2 = nullptr;        // lines of the current bill

    // The bill whose lines are shown; delete, print and reversal act on it.
    QString selectedBillId;
    qlonglong selectedBillKey = 0; // its 流水号

    virtual void FormShow();
    void refreshMasterList(); // every bill of the list's state
    void refreshDetailList(); // the lines of selectedBillId
    void SpeedButton4Click(); // 查询, Enter and each change of the search text
    void ComboBox1Change(int index);

protected:
    // What a list is made of; the models belong to the list.
    struct Parts {
        QString caption; // window title and status bar
        QString dateLabel = QStringLiteral("开单日期：");
        // false: no date range and no 查询; the label stands before the mode.
        bool dated = true;
        QStringList searchCaptions;
        HeaderListModel *list = nullptr;
        StoredLinesModel *lines = nullptr;
        QString linesTab;
        QLayout *linesBar = nullptr; // above the lines, in their tab
        QList<QPushButton *> buttons; // right of the bar, in this order
        QPushButton *deleteButton = nullptr; // shown with privilege flag 51
        int billNoColumn = 2;                // where the highlight's cursor stands
        QList<int> listWidths, lineWidths;   // 0 hides the column
        // Panels that hold the search bar and the headers grid, when the list has them.
        QWidget *barPanel = nullptr, *listPanel = nullptr;
        // The mode list acts on every change of its item, not only on a choice.
        bool modeOnEveryChange = false;
        WheelRows wheel = WheelRows::OverFocused; // when the wheel steps the two grids
    };

    ListForm(const char *objectName, QWidget *parent);
    // Builds the window around the parts; called once from the list's constructor.
    void build(const Parts &parts);
    // A window that serves two lists: its caption and the delete button (or
    // none) of the list it shows now, the button shown by privilege flag 51.
    void reconfigure(const QString &caption, QPushButton *deleteButton);

    // The list's query (on a DbError the list is left closed and the error passed on).
    virtual void fillList(const HeaderFilter &filter) = 0;
    virtual void fillLines(const QString &billId) = 0;
    // The row whose bill became current, before its lines are filled; -1 or
    // a row without a bill when none is current.
    virtual void billTaken(int row) { Q_UNUSED(row); }
    // Whether a click or an arrow key in `column` takes the row's bill.
    virtual bool takesColumn(int column) const
    {
        Q_UNUSED(column);
        return true;
    }
    // The column of the highlight's cursor.
    virtual int cursorColumn() const { return m_parts.billNoColumn; }
    // The filter of the mode at `index` for the search text and range.
    virtual HeaderFilter searchFilter(int mode, const QString &text, const QDate &from, const QDate &to) const = 0;

    void showEvent(QShowEvent *event) override;

    const ListWindow &window() const { return m_window; }
    HeaderListModel *headerList() const { return m_parts.list; }
    // Highlights the row, the cursor in the bill number.
    void highlight(int row);
    // The bill of the highlighted row, or empty on the 合计 row or in an empty list.
    QString highlightedBillId() const;
    // Runs the statement that shows the printed bill alone while its preview is open.
    void showOnly(const QString &billId);
    void showError(const std::exception &e);
    // Hands the current bill to the red-ink reversal with its state as `headerTable` holds it now.
    void handOverReversal(const QString &headerTable, const QString &remarkColumn, int reversalKind, int billKind);

private:
    bool load(const HeaderFilter &filter);
    void selectBill(int row);
    void takeIfBill(int row, int column);
    void selectFirstBill();

    Parts m_parts;
    ListWindow m_window;
    bool m_opened = false;
};

} // namespace okv::billlist
