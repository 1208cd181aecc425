#pragma once
// The window both transfer lists share: "查询：" with the mode and the text
// (each change of the text searches), 红字反冲, 导出主表, 删除 (privilege flag
// 51), the lines export and the print on the bar; the transfers with the
// "合计：" row last above the lines of the selected one. It is the list of
// posted bills in the names of the transfer lists' design.

#include "TransferPrint.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <exception>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace okv::billlist {
class PostedLinesModel;
class PostedListModel;
struct PostedListKind;
struct PostedWindow;
} // namespace okv::billlist

namespace okv::transfers {

class TransferListPanel;

// What the list of transfers of `kind` says and prints: its caption and the
// widths of its master columns (0 hides one); the rest both lists share.
billlist::PostedWindow transferListTexts(TransferKind kind, const QString &caption, const QList<int> &listWidths);

class TransferListWindow : public QWidget {
    Q_OBJECT
public:
    ~TransferListWindow() override;

    QComboBox *ComboBox1 = nullptr;      // search mode
    QLineEdit *Edit1 = nullptr;          // search text
    QPushButton *SpeedButton5 = nullptr; // 红字反冲
    QPushButton *SpeedButton4 = nullptr; // 导出主表
    QPushButton *SpeedButton1 = nullptr; // 删除
    QPushButton *SpeedButton2 = nullptr; // export the lines (picture only)
    QPushButton *SpeedButton3 = nullptr; // print
    QTableView *DBGrid1 = nullptr;       // transfers and the 合计 row
    QTableView *DBGrid2 = nullptr;       // lines of the selected transfer
    QTabWidget *lineTabs = nullptr;      // the lines' tab; a list may add its own after it

    // The transfer whose lines are shown; delete, print and reversal act on it.
    QString selectedTransferId() const;
    billlist::PostedListModel *transferList() const;
    billlist::PostedLinesModel *transferLines() const;

    void SpeedButton1Click(); // 删除
    void SpeedButton2Click(); // export the lines
    void SpeedButton3Click(); // print
    void SpeedButton4Click(); // export the list
    void SpeedButton5Click(); // 红字反冲

protected:
    // `kind` and `texts` outlive the window.
    TransferListWindow(const billlist::PostedListKind &kind, const billlist::PostedWindow &texts,
                       const char *objectName, QWidget *parent);

    // Another transfer became selected (none on the 合计 row, which only the
    // wheel takes); its lines follow.
    virtual void transferSelected() {}
    void showError(const std::exception &e);

private:
    friend class TransferListPanel;
    TransferListPanel *m_panel = nullptr;
};

} // namespace okv::transfers
