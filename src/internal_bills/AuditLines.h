#pragma once
// The audits' line loop: 新建 opens the goods picker, which inserts each
// picked goods as a stored line of the selected bill and opens the line
// editor on it; 修改 opens the line editor on the selected stored line.
// The audit sets auditKind (and detailRowKey for 修改) first.

// Opens the goods picker to add lines to the bill selected in the audit of
// auditKind; returns the picker's modal result.
int shenhexinjian();

// Opens the line editor on the stored line detailRowKey of the audit of
// auditKind; returns the editor's modal result.
int shenhe();

// Lets the goods picker open the line editor after each line it inserts into
// an audited bill. Called once at start-up.
void registerAuditLineHelpers();
