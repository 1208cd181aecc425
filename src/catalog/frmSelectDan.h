#pragma once
// "单位目录": the units offered for goods. Picks a unit for the goods dialogs (catalogPickerMode
// 2, 3, 9, 10); the main menu's 常见单位 opens it for maintenance (24).

#include "SmallCatalogueDialog.h"

#include <QPointer>

class TfrmSelectDan : public SmallCatalogueDialog {
    Q_OBJECT
public:
    explicit TfrmSelectDan(QWidget *parent = nullptr)
        : SmallCatalogueDialog(okv::smallcat::Kind::Units, "frmSelectDan", parent)
    {
    }
};

inline QPointer<TfrmSelectDan> frmSelectDan;

// Frees the list left from the last opening and runs a new one modally, centred; the opener
// sets catalogPickerMode first.
void openUnitList();
