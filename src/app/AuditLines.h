#pragma once
// The audits' line loop, shared by the audits of every subsystem: 新建 opens
// the goods picker, which inserts each picked goods as a stored line of the
// selected bill and opens the line editor on it; 修改 opens the line editor on
// the selected stored line. The audit sets auditKind (and detailRowKey for
// 修改) first. The goods picker and the line editor belong to other
// subsystems, which give them at start-up (setAuditGoodsPicker,
// okv::lineeditor::setLineEditorOpener); until then both return
// QDialog::Rejected and open nothing.

#include <functional>

// Opens the goods picker to add lines to the bill selected in the audit of
// auditKind; returns the picker's modal result.
int shenhexinjian();

// Opens the line editor on the stored line detailRowKey of the audit of
// auditKind; returns the editor's modal result.
int shenhe();

// Runs the goods picker modally for an audit, after shenhexinjian has set its
// layout, target 14, price basis, hand-over and list filter.
void setAuditGoodsPicker(std::function<int()> opener);
