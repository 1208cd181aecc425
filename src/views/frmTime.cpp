/*
 * Builds a small fixed-size dialog with one calendar field and two buttons, and on it a dialog
 * that hands the chosen date to its opener. The base class filters the events of the field and
 * both buttons, so a key press reaches FormKeyDown before the widget that has the focus. OK puts
 * the text into the shared pickedDate, tells the opener and accepts, in that order; cancel and Esc
 * reject and leave pickedDate as it was.
 */
#include "frmTime.h"

#include "FormMessages.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"

#include <QDateEdit>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DatePickerDialog::DatePickerDialog(const QString &caption, const char *okName, const char *cancelName,
                                   QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);

    Label1 = new QLabel(QStringLiteral("日期："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Label1->setBuddy(DateTimePicker1);

    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QLatin1String(okName));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setObjectName(QLatin1String(cancelName));

    auto *row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(DateTimePicker1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addLayout(buttons);
    setFixedSize(260, 110);

    for (QWidget *w : {static_cast<QWidget *>(DateTimePicker1), static_cast<QWidget *>(m_ok),
                       static_cast<QWidget *>(m_cancel)})
        w->installEventFilter(this);
}

QString DatePickerDialog::pickerText() const
{
    return DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
}

bool DatePickerDialog::FormKeyDown(QKeyEvent *key)
{
    if (key->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return false;
}

bool DatePickerDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key, so the focused widget never sees an Esc that has closed the
    // dialog. Other keys and events go on to it unchanged.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

TfrmTime::TfrmTime(QObject *opener, QWidget *parent)
    : DatePickerDialog(QStringLiteral("请选择时间"), "btnOK", "btnCancel", parent), m_opener(opener)
{
    setObjectName(QStringLiteral("frmTime"));
    // Second names for the base's two buttons, not new widgets; the dialog owns them as their
    // parent.
    btnOK = m_ok;
    btnCancel = m_cancel;
    connect(btnOK, &QPushButton::clicked, this, &TfrmTime::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmTime::btnCancelClick);
}

void TfrmTime::showEvent(QShowEvent *event)
{
    DatePickerDialog::showEvent(event);
    formShow();
}

void TfrmTime::formShow()
{
    showStatusPage(windowTitle());
    // Runs on each show, so a dialog shown again starts at today and not at the last choice.
    DateTimePicker1->setDateTime(QDateTime::currentDateTime());
    btnOK->setFocus();
}

void TfrmTime::btnOKClick()
{
    // The text must be in place before the message goes out, since the call passes no date.
    pickedDate.pickedDateText = pickerText();
    sendFormMessage(m_opener, WM_DATE_PICKED);
    accept();
}

void TfrmTime::btnCancelClick()
{
    reject();
}
