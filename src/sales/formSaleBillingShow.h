#pragma once
// The sales-bill list (销售管理/销售单): every sales bill with the 合计 row
// last and the lines of the current bill below; search over a date range in
// seven modes, delete a header (privilege flag 51), print 销售单, export,
// launch the red-ink reversal (kind 4). Logic in SalesBillList.h.

#include "PostedListForm.h"
#include "SalesBillList.h"

#include <QPointer>

class TfrmSaleBillingShow : public okv::billlist::PostedListForm {
    Q_OBJECT
public:
    explicit TfrmSaleBillingShow(QWidget *parent = nullptr);
};

inline QPointer<TfrmSaleBillingShow> frmSaleBillingShow;

// The printout of a stored sales bill is given at start-up; until then the
// list's print button is disabled.
inline okv::billlist::PostedPrint saleBillPrinter;

// The main menu's opening: the other MDI children closed, the list maximised.
void openSaleBillingShow();
