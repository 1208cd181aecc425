#pragma once
// "系统日志": the log-in and log-out rows, newest first, with their count;
// deletes one or all and exports the list.

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QTableView;

namespace okv::paged {
class PagedListModel;
}

class TfrmRecord : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecord(QWidget *parent = nullptr);

    enum ListColumn { ColKey, ColTime, ColUser, ColEvent };

    QLabel *Label1 = nullptr;             // the count
    QPushButton *SpeedButton1 = nullptr;  // export (picture only)
    QPushButton *SpeedButton2 = nullptr;  // 删除
    QPushButton *SpeedButton3 = nullptr;  // 清空
    QPushButton *SpeedButton4 = nullptr;  // 关闭
    QTableView *DBGrid1 = nullptr;

    void FormShow();
    void refresh();
    void SpeedButton1Click(); // export
    void SpeedButton2Click(); // 删除
    void SpeedButton3Click(); // 清空
    void SpeedButton4Click(); // 关闭

protected:
    void showEvent(QShowEvent *event) override;

private:
    okv::paged::PagedListModel *m_model = nullptr;
};

inline QPointer<TfrmRecord> frmRecord;
