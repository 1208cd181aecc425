/*
 * Configures the shared purchase list window with billListKind() and opens it maximised.
 */
#include "formALPuch.h"

#include "WindowHelpers.h"

TfrmALPuch::TfrmALPuch(QWidget *parent) : PurchaseListForm(okv::purchasing::billListKind(), "frmALPuch", parent)
{
}

void openALPuch()
{
    openMaximizedList(frmALPuch);
}
