/*
 * Lets the user pick a date, starting from today at each show, and on confirmation leaves its text
 * in pickedDate and notifies the opener before closing.
 */
#include "frmPushTime.h"

#include "FormMessages.h"
#include "gUnitVemtrix.h"

#include <QDate>
#include <QDateEdit>
#include <QPushButton>

TfrmPushTime::TfrmPushTime(QObject *opener, QWidget *parent)
    : DatePickerDialog(QStringLiteral("请选择日期"), "Button1", "Button2", parent), m_opener(opener)
{
    setObjectName(QStringLiteral("frmPushTime"));
    Button1 = m_ok;
    Button2 = m_cancel;
    connect(Button1, &QPushButton::clicked, this, &TfrmPushTime::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmPushTime::Button2Click);
}

void TfrmPushTime::showEvent(QShowEvent *event)
{
    DatePickerDialog::showEvent(event);
    formShow();
}

void TfrmPushTime::formShow()
{
    DateTimePicker1->setDate(QDate::currentDate());
    // With the focus here, Enter takes today's date at once.
    Button1->setFocus();
}

void TfrmPushTime::Button1Click()
{
    // Stored before the message goes out, so that the opener can already read it on receipt.
    pickedDate.pickedDateText = pickerText();
    sendFormMessage(m_opener, WM_DATE_PICKED);
    accept();
}

void TfrmPushTime::Button2Click()
{
    reject();
}
