#pragma once
// Date dialog of the sales entry form: writes the date (yyyy-MM-dd, nothing
// appended) straight into the form's date field and moves the focus on.
// The opener sets datePickerMode := 2 first; with another mode 确定 only closes.

#include "frmTime.h"

class QLineEdit;

class Txuanzeriqi : public DatePickerDialog {
    Q_OBJECT
public:
    Txuanzeriqi(QLineEdit *dateField, QWidget *focusAfter, QWidget *parent = nullptr);

    QPushButton *Button1 = nullptr; // 确定
    QPushButton *Button2 = nullptr; // 取消

    void FormShow();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QLineEdit> m_dateField;
    QPointer<QWidget> m_focusAfter;
};

inline QPointer<Txuanzeriqi> xuanzeriqi;
