#pragma once
// The date dialogs. A picked date is exactly "yyyy-MM-dd": receivers take
// pickedDate.pickedDateText alone and append nothing (pickedTimeText stays
// empty; a blank after the date would drop the last day out of a range).
//
// Opening: okv::execModal(renewDialog(frmTime, this)) from the form that
// wants the date; only that form gets WM_DATE_PICKED.

#include <QDialog>
#include <QPointer>

class QDateEdit;
class QKeyEvent;
class QLabel;
class QPushButton;

// "日期：", a calendar date picker, 确定 and 取消; the dialog sees keys first.
class DatePickerDialog : public QDialog {
    Q_OBJECT
public:
    QLabel *Label1 = nullptr;
    QDateEdit *DateTimePicker1 = nullptr;

    // The picker's date as stored: yyyy-MM-dd.
    QString pickerText() const;
    // Esc closes without any effect.
    bool FormKeyDown(QKeyEvent *key);

protected:
    DatePickerDialog(const QString &caption, const char *okName, const char *cancelName, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Date for the bill forms that take a date by WM_DATE_PICKED.
class TfrmTime : public DatePickerDialog {
    Q_OBJECT
public:
    explicit TfrmTime(QObject *opener, QWidget *parent = nullptr);

    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void formShow();
    void btnOKClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QObject> m_opener;
};

inline QPointer<TfrmTime> frmTime;
