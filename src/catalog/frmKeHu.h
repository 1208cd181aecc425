#pragma once
// "客户地域": the customer regions that the customer editors offer. Maintenance only: it picks nothing.

#include "SmallCatalogueDialog.h"

#include <QPointer>

class TfrmKeHu : public SmallCatalogueDialog {
    Q_OBJECT
public:
    explicit TfrmKeHu(QWidget *parent = nullptr)
        : SmallCatalogueDialog(okv::smallcat::Kind::Regions, "frmKeHu", parent)
    {
    }
};

inline QPointer<TfrmKeHu> frmKeHu;

// Frees the list left from the last opening and runs a new one modally, centred. No mode is read.
void openRegionList();
