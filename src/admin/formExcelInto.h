#pragma once
// "数据导入": goods, customers or suppliers from one sheet of a workbook,
// the sheet's columns mapped to the target's fields in a grid.

#include "ExcelImport.h"

#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QRadioButton;
class QTableWidget;

class TfrmExcelInto : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExcelInto(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;          // the workbook's path
    QPushButton *SpeedButton1 = nullptr; // opens the file dialog
    QComboBox *ComboBox1 = nullptr;      // the sheets
    QCheckBox *CheckBox1 = nullptr;      // 所导入的数据第一行作为标题
    QGroupBox *GroupBox1 = nullptr;      // 选择要导入的资料
    QRadioButton *RadioButton1 = nullptr; // 货品资料
    QRadioButton *RadioButton2 = nullptr; // 客户信息
    QRadioButton *RadioButton3 = nullptr; // 往来单位
    QGroupBox *GroupBox2 = nullptr;      // 资料数据库字段映射
    QTableWidget *StringGrid1 = nullptr; // source title | 导入到 | target field
    QComboBox *ComboBox2 = nullptr;      // the sheet's titles over a cell of column 0
    QPlainTextEdit *Memo1 = nullptr;     // 使用说明
    QPushButton *Button1 = nullptr;      // 资料数据库字段对应
    QPushButton *Button2 = nullptr;      // 导入数据
    QPushButton *Button3 = nullptr;      // 取消

    void FormShow();
    void SpeedButton1Click(); // the file dialog
    // Leaving the file field, entering the sheet box; entering it does not
    // start again an opening the person stopped.
    void listSheets(bool enteringTheBox = false);
    void Button1Click();      // 资料数据库字段对应
    void Button2Click();      // 导入数据
    void StringGrid1Click(int row, int column);
    void ComboBox2Select(int index);

    // The file dialog; tests replace it.
    using FileChooser = std::function<QString(QWidget *parent)>;
    static void setFileChooserForTesting(FileChooser chooser);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::optional<okv::admin::ImportTarget> target() const;
    // The workbook of the file field, read once off the window's thread
    // under a progress box whose 停止 works from the start, and kept while
    // the file stays as read; false after telling the user why, or stopped.
    bool openWorkbook();
    // Row 1 of the chosen sheet (no row when it is empty), or nothing after
    // telling the user why.
    std::optional<okv::sheet::Rows> readTitleRow();
    // The import's progress box while rows go in.
    QPointer<QProgressDialog> m_progress;
    // The opening's progress box while the workbook is read.
    QPointer<QProgressDialog> m_opening;
    std::unique_ptr<okv::sheet::Book> m_book;
    QString m_bookPath;
    std::pair<qint64, QDateTime> m_bookStamp; // the file's size and time when read
    QString m_stoppedPath;
};

inline QPointer<TfrmExcelInto> frmExcelInto;
