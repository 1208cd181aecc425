/*
 * Builds the shared widgets of the category name dialogs and switches them between typing a name
 * and showing a saved one. A click and the Enter key both end in Button1Click, which the derived
 * dialog supplies; that method can tell the two states apart because setEditing changes the field
 * and the button together.
 */
#include "CategoryNameDialog.h"

#include "frmChooseLeiBie.h"

#include "views/FormHelpers.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CategoryNameDialog::CategoryNameDialog(TfrmChooseLeiBie *owner, const char *name, const QString &caption,
                                       const QString &label, const QString &nextCaption)
    : QDialog(owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_owner(owner),
      m_nextCaption(nextCaption)
{
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);

    Label1 = new QLabel(label, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(200); // 类别目录.类别
    Label1->setBuddy(Edit1);
    Button1 = new QPushButton(QStringLiteral("保存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("取消"), this);
    Button2->setObjectName(QStringLiteral("Button2"));

    // The field's keys pass through eventFilter before the line edit sees them.
    Edit1->installEventFilter(this);
    connect(Button1, &QPushButton::clicked, this, &CategoryNameDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void CategoryNameDialog::setEditing(bool editing)
{
    Edit1->setReadOnly(!editing);
    QPalette p = Edit1->palette();
    // A read-only field takes the dialog's button colour, so it no longer looks like a place to
    // type.
    p.setColor(QPalette::Base, editing ? QColor(Qt::white) : palette().color(QPalette::Button));
    Edit1->setPalette(p);
    Button1->setText(editing ? QStringLiteral("保存") : m_nextCaption);
}

bool CategoryNameDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // The one field: Enter presses the button, 保存 or what follows a save.
        if (okv::isEnterKey(key)) {
            Button1->click();
            return true;
        }
        if (key == Qt::Key_Down) {
            focusNextChild();
            return true;
        }
        if (key == Qt::Key_Up) {
            focusPreviousChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
