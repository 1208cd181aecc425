#pragma once
// "仓位目录": the storage locations. Picks a location for the goods dialogs (catalogPickerMode
// 4, 11) and the warehouse transfer (24 source, 25 target); the main menu opens it for
// maintenance (23).

#include "SmallCatalogueDialog.h"

#include <QPointer>

class TfrmCamgWei : public SmallCatalogueDialog {
    Q_OBJECT
public:
    explicit TfrmCamgWei(QWidget *parent = nullptr)
        : SmallCatalogueDialog(okv::smallcat::Kind::Locations, "frmCamgWei", parent)
    {
    }
};

inline QPointer<TfrmCamgWei> frmCamgWei;

// Frees the list left from the last opening and runs a new one modally, centred; the opener
// sets catalogPickerMode first.
void openLocationList();
