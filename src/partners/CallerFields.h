#pragma once
// Where a picker writes its pick: the asking forms (bill forms, audits, the
// reversal dialog) register their form variable under their class name once,
// and a picker finds the receiving field in the open form by objectName.

#include <QString>
#include <functional>

class QWidget;

namespace okv::partners {

using FormVariable = std::function<QWidget *()>;

// e.g. registerCallerForm(QStringLiteral("TfrmPuch"), [] { return frmPuch.data(); });
void registerCallerForm(const QString &formClass, FormVariable variable);

// The field `fieldName` of the open form `formClass`, or nullptr (nothing
// registered, the form closed, or no such field).
QWidget *callerField(const QString &formClass, const QString &fieldName);

// Replaces the text of a line edit or combo box; false for any other widget
// or none. A combo box that takes no typing gets the text as its chosen item.
bool writeField(QWidget *field, const QString &text);

} // namespace okv::partners
