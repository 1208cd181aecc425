#pragma once
// Date dialog of the purchase-order form; hands over like TfrmTime (see
// frmTime.h) but starts at today and leaves the status bar alone.

#include "frmTime.h"

class TfrmPushTime : public DatePickerDialog {
    Q_OBJECT
public:
    explicit TfrmPushTime(QObject *opener, QWidget *parent = nullptr);

    QPushButton *Button1 = nullptr; // 确定
    QPushButton *Button2 = nullptr; // 取消

    void formShow();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPointer<QObject> m_opener;
};

inline QPointer<TfrmPushTime> frmPushTime;
