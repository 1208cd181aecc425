#pragma once
// What the sales-order and the sales-return audit windows share: one MDI
// window for the bills in two modes (auditListMode), the top bar and the two
// grids of a list of posted bills in the mode's configuration, and the side
// panel of mode 1 whose fields are written back into the selected bill as
// the user leaves them. Each window adds its own fields, buttons and what
// approving and cancelling mean.

#include "PostedListForm.h"
#include "WindowHelpers.h"
#include "gUnitVemtrix.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <exception>
#include <functional>
#include <utility>

class QComboBox;
class QGridLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

namespace okv::sales {

class SalesAuditPanel;

class SalesAuditWindow : public QWidget {
public:
    ~SalesAuditWindow() override;

    // Top bar.
    QComboBox *ComboBox1 = nullptr;      // search mode
    QLineEdit *Edit1 = nullptr;          // search text
    QPushButton *SpeedButton1 = nullptr; // 查询
    QPushButton *SpeedButton9 = nullptr; // 导出明细
    QPushButton *SpeedButton4 = nullptr; // print
    // The bills and the selected bill's lines.
    QTableView *DBGridsalequote = nullptr;
    QTableView *DBGridSaleFit = nullptr;
    // The side panel's fields that both windows have.
    QLineEdit *Edit8 = nullptr;          // paid
    QLineEdit *Edit9 = nullptr;          // 挂账金额
    QLineEdit *Edit2 = nullptr;          // the customer
    QLineEdit *Edit3 = nullptr;          // 联系人
    QLineEdit *Edit4 = nullptr;          // 联系电话
    QLineEdit *Edit6 = nullptr;          // 地址
    QPlainTextEdit *Memo1 = nullptr;     // 备注
    QPushButton *SpeedButton5 = nullptr; // 通过
    QPushButton *SpeedButton3 = nullptr; // 取消

    int mode() const { return m_mode; }
    // The menu's choice while the window is open: the list of the mode again.
    // Another mode starts from its first bill; the same mode keeps the
    // selected one.
    void switchMode(int mode);

    // ID of the selected bill, whose lines and side panel are shown; empty when none.
    QString selectedBillId() const { return m_list->selectedBillId; }
    billlist::PostedListModel *billList() const { return m_list->billList(); }
    billlist::PostedLinesModel *billLines() const { return m_list->billLines(); }

    // Every bill of the mode, the selected one highlighted again; the lines
    // and the side panel stay.
    void refreshMasterList();

    void SpeedButton9Click(); // 导出明细

protected:
    // What the two modes of a window say and print.
    struct Texts {
        QString pendingCaption, auditedCaption, linesTab, printCaption;
        QList<int> listWidths;
        int saleMode;         // of the bills printed
        int reversalKind = 0; // of the audited bills
    };

    using ListKind = const billlist::PostedListKind &(*)(int mode);
    using ModeTexts = std::array<billlist::PostedWindow, 2>;
    // `texts` by mode - 1; both outlive the window.
    SalesAuditWindow(const char *objectName, ListKind kind, const ModeTexts &texts, QWidget *parent);

    // Mode 1's pending bills with the print alone on the bar and mode 2's
    // audited bills with the bar of posted bills, made once for each window.
    template <class Window>
    static const ModeTexts &textsOf(const Texts &texts)
    {
        static const ModeTexts made = modeTexts(texts);
        return made;
    }

    // The top bar and the grids of the window's mode, `lineButtons` above the
    // lines in mode 1; the common parts take this window's names.
    void buildList(const QList<QPushButton *> &lineButtons = {});
    // A part of the list under the name of this window's design, not that of
    // the other lists.
    template <class Part>
    static Part *named(Part *part, const char *name)
    {
        part->setObjectName(QLatin1String(name));
        return part;
    }
    billlist::PostedListForm *listForm() const { return m_list; }

    // The side panel, created in the order the user tabs through it: its
    // amount due (read-only), Edit8, Edit9, Edit2, Edit3, Edit4 and Edit6;
    // returns the amount due.
    QLineEdit *buildSideFields(const char *panelName, const char *dueName);
    void buildRemark();
    // 通过 and 取消; pressing them leaves the field being edited as it is:
    // approving stores it itself.
    void buildApproveButtons();
    QWidget *sidePanel() const { return m_side; }

    // The captions of the rows that differ between the windows.
    struct SideWords {
        QString due, paid, party;
    };
    // The side panel's grid with the rows from the amount due to 备注, the
    // fields spanning `span` columns; returns the next row.
    int layFieldRows(QGridLayout *grid, const SideWords &words, int span);
    // Below `row`: a divider, 通过 and 取消; then the side panel beside the list.
    void closeSidePanel(QGridLayout *grid, int row, int span);

    // A field written back when left: what it writes (the window's field
    // enum) and the list column it shows, -1 for none.
    struct SideField {
        QWidget *widget;
        int field;
        int column = -1;
    };
    void watchFields(const QList<SideField> &fields);
    // What the field writes and its text as stored.
    std::pair<int, QString> fieldValue(QWidget *field) const;
    // The side field that has the focus, if any.
    QWidget *fieldBeingEdited() const;

    // Shows the window's list of `mode`, the side panel and the line buttons in mode 1 alone.
    void enterMode(int mode);
    // True: 删除 stays as the window's opening set it, so that once the
    // pending list has hidden it, the audited list leaves it hidden until the
    // window is opened anew. False: the audited list shows it by privilege
    // flag 51 each time.
    bool m_deleteAsOpened = false;
    // Every bill of the mode, `billId` selected again, else the first.
    void reloadOn(const QString &billId);
    void showError(const std::exception &e);

    // Runs `save` for the field left and lists the bills again; false when it
    // was refused (said so). A bill approved, cancelled or deleted at another
    // workstation lists the pending bills again from the first.
    bool storeField(const std::function<void()> &save);
    virtual bool saveField(QWidget *field) = 0;
    // A key released in an amount field.
    virtual void amountKeyUp(QWidget *field) = 0;
    // After the selected bill's lines were read.
    virtual void linesShown() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class SalesAuditPanel;
    static ModeTexts modeTexts(const Texts &texts);
    // The side panel from the list's row, as its bill becomes selected.
    void showHeader(int row);

    ListKind m_kind;
    const ModeTexts &m_texts;
    SalesAuditPanel *panel() const;

    billlist::PostedListForm *m_list = nullptr;
    QWidget *m_side = nullptr;
    QLineEdit *m_due = nullptr;
    QList<QPushButton *> m_lineButtons;
    QList<SideField> m_fields;
    int m_mode = 1;
    bool m_pendingEntered = false;
};

// The main menu's two entries of a window: sets auditListMode, closes the
// other MDI children and shows the window maximised, switching an open one
// to the mode.
template <class Window>
void openAuditWindow(QPointer<Window> &window, int mode)
{
    auditListMode = mode;
    const bool wasOpen = window;
    openMaximizedList(window);
    if (wasOpen && window)
        window->switchMode(mode);
}

} // namespace okv::sales
