/*
 * Keeps a table from form class name to a function returning the open form, finds a field in that
 * form by objectName, and replaces the text of the field it is given.
 */
#include "CallerFields.h"

#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QWidget>

namespace okv::partners {

namespace {
// Built at first use, so even a registration made during static initialisation finds a live table.
QHash<QString, FormVariable> &forms()
{
    static QHash<QString, FormVariable> registered;
    return registered;
}
} // namespace

void registerCallerForm(const QString &formClass, FormVariable variable)
{
    forms().insert(formClass, std::move(variable));
}

QWidget *callerField(const QString &formClass, const QString &fieldName)
{
    const FormVariable variable = forms().value(formClass);
    QWidget *form = variable ? variable() : nullptr;
    if (!form || fieldName.isEmpty())
        return nullptr;
    return form->findChild<QWidget *>(fieldName);
}

bool writeField(QWidget *field, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field)) {
        edit->setText(text);
        return true;
    }
    if (auto *box = qobject_cast<QComboBox *>(field)) {
        if (box->isEditable()) {
            box->setEditText(text);
            return true;
        }
        int index = box->findText(text, Qt::MatchExactly);
        if (index < 0) {
            // A missing text is added to the list first, since setCurrentIndex can choose only an
            // existing item.
            box->addItem(text);
            index = box->count() - 1;
        }
        box->setCurrentIndex(index);
        return true;
    }
    return false;
}

} // namespace okv::partners
