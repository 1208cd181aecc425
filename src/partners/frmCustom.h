#pragma once
// "客户目录": the MDI list of 客户目录. It searches, deletes and exports
// customers and opens the customer editors, which tell it to reload.

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace okv::partners {
class PartnerGrid;
}

class TfrmCustom : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCustom(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr;   // search mode, 显示全部 at start
    QLineEdit *Edit1 = nullptr;       // search text
    QPushButton *btnQuery = nullptr;  // 查询
    QPushButton *btnNew = nullptr;    // 新建
    QPushButton *btnModify = nullptr; // 修改
    QPushButton *btnDelete = nullptr; // 删除
    QPushButton *btnExport = nullptr; // the icon button
    QTableView *DBGrid1 = nullptr;

    void FormShow();
    void loadAll();
    void Edit1Change();
    void ComboBox1Change(int index);
    void btnQueryClick();
    void btnNewClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnExportClick();
    void DBGrid1DblClick();

    okv::partners::PartnerGrid *grid() const { return m_grid; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void search();
    void runQuery(int mode, const QString &text);
    QString currentRowKey() const;

    okv::partners::PartnerGrid *m_grid = nullptr;
    // The query in force, run again on WM_CUSTOMER_CHANGED.
    int m_mode = 0;
    QString m_text;
    bool m_loaded = false;
};

inline QPointer<TfrmCustom> frmCustom;

// The main menu's 客户目录: closes the other MDI children and shows the list maximised.
void openCustomerList();
