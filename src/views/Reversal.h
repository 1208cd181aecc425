#pragma once
// The red-ink reversal dialog sits above the subsystems whose bill lists open
// it. The reversal's register function fills reversalDialogOpener at start-up;
// until then the lists keep their 红字反冲 buttons disabled. The dialog reads
// its inputs from the shared state that openReversal writes.

#include <QString>
#include <functional>

class QWidget;

inline std::function<void()> reversalDialogOpener;

namespace okv::reversal {

// What a list hands over for the bill of its selected row.
struct Request {
    int reversalKind = 0;  // 1 goods receipt … 7 warehouse transfer
    int billKind = 0;      // internal bill kind with reversalKind 3; 0 leaves billKind
    QString billId;        // ID of the bill; empty on the 合计 row or with nothing selected
    QString remark;        // the bill's remark as the list shows it
    bool reversed = false; // 是否红冲 of the row as the list loaded it
};

// The message that refuses a bill of this kind already reversed: the lists
// give it before the dialog opens, the reversal when the bill turns out
// reversed meanwhile. Empty for a kind that is none.
QString refusalText(int reversalKind);

// Opens the dialog for the request: nothing without an opener or a bill, the
// kind's refusal in a plain box for a reversed bill; otherwise currentBillId,
// reversalRemark, reversalKind (and billKind) are set and the dialog runs.
// Returns whether it ran.
bool openReversal(QWidget *parent, const Request &request);

} // namespace okv::reversal
