#pragma once
// "供应商目录": the MDI list of 往来单位. It searches one column at a time,
// shows the selected supplier's remark, QQ and e-mail, deletes, exports, and
// opens the supplier editor, which tells it to reload.

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;

namespace okv::paged {
struct ListQuery;
}
namespace okv::partners {
class PartnerGrid;
}

class TfrmWangLaiDanWei : public QWidget {
    Q_OBJECT
public:
    explicit TfrmWangLaiDanWei(QWidget *parent = nullptr);

    QComboBox *ComboBox1 = nullptr; // search mode
    QLineEdit *Edit1 = nullptr;     // search text
    QPushButton *btnQuery = nullptr;  // 查询
    QPushButton *btnNew = nullptr;    // 新建
    QPushButton *btnModify = nullptr; // 修改
    QPushButton *btnDelete = nullptr; // 删除
    QPushButton *btnMail = nullptr;   // 邮件
    QPushButton *btnQQ = nullptr;     // QQ
    QPushButton *btnExport = nullptr; // the icon button
    QPushButton *btnSms = nullptr;    // 发送短信: hidden, nothing shows it; opens the SMS dialog
    QTableView *DBGrid1 = nullptr;
    QTabWidget *PageControl1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;  // 备注 of the selected supplier

    void FormShow();
    void loadAll();
    void Edit1Change();
    void ComboBox1Change(int index);
    void btnQueryClick();
    void btnNewClick();
    void btnModifyClick();
    void btnDeleteClick();
    void btnQQClick();
    void btnMailClick();
    void btnExportClick();
    void btnSmsClick();
    void DBGrid1DblClick();

    // 流水号 of the selected row: what 删除, 修改, QQ and 邮件 act on.
    QString rememberedRowKey() const { return m_rowKey; }
    okv::partners::PartnerGrid *grid() const { return m_grid; }

protected:
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void search();
    // Shows the query that `run` executes at the list's column widths.
    void showQuery(const std::function<okv::paged::ListQuery()> &query);
    void showRows(int row);
    void openLink(const QUrl &url);

    okv::partners::PartnerGrid *m_grid = nullptr;
    QString m_rowKey;
    bool m_loaded = false;
};

inline QPointer<TfrmWangLaiDanWei> frmWangLaiDanWei;

// The main menu's 供应商目录: closes the other MDI children and shows the list maximised.
void openSupplierList();

// Replaces the desktop's opening of the QQ and e-mail links (tests); an empty
// function restores it.
void setSupplierLinkOpenerForTesting(std::function<void(const QUrl &)> opener);
