/*
 * Offers the same date dialog, but writes the choice straight into a line edit instead of sending
 * a message. Each show starts at today with the focus on OK, so Enter alone takes today's date.
 */
#include "xuanzeriqi.h"

#include "views/Workspace.h"
#include "gUnitVemtrix.h"

#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>

Txuanzeriqi::Txuanzeriqi(QLineEdit *dateField, QWidget *focusAfter, QWidget *parent)
    : DatePickerDialog(QStringLiteral("请选择日期"), "Button1", "Button2", parent), m_dateField(dateField),
      m_focusAfter(focusAfter)
{
    setObjectName(QStringLiteral("xuanzeriqi"));
    Button1 = m_ok;
    Button2 = m_cancel;
    connect(Button1, &QPushButton::clicked, this, &Txuanzeriqi::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &Txuanzeriqi::Button2Click);
}

void Txuanzeriqi::showEvent(QShowEvent *event)
{
    DatePickerDialog::showEvent(event);
    FormShow();
}

void Txuanzeriqi::FormShow()
{
    showStatusPage(windowTitle());
    DateTimePicker1->setDateTime(QDateTime::currentDateTime());
    Button1->setFocus();
}

void Txuanzeriqi::Button1Click()
{
    // The field is a QPointer: one destroyed meanwhile reads as null, and OK then just closes.
    // Focus moves only after a date was written.
    if (datePickerMode == 2 && m_dateField) {
        m_dateField->setText(pickerText());
        if (m_focusAfter)
            m_focusAfter->setFocus();
    }
    accept();
}

void Txuanzeriqi::Button2Click()
{
    reject();
}
