#pragma once
// The warehouse-transfer form "仓库调拨": goods moved from one storage
// location (调出库) to another (调入库). The locations come from the location
// list, 负责人 from its list or the employee picker; goods lines from the goods
// picker or the barcode field, adjusted in the line editor (mode 15). The
// transfer is posted through TransferPosting.h and printed through
// TransferPrint.h, from the grid or with the lines as stored.

#include "TransferForm.h"

#include <QPointer>

class TfrmHuoPinDiao : public okv::transfers::TransferForm {
    Q_OBJECT
public:
    explicit TfrmHuoPinDiao(QWidget *parent = nullptr);

    void getTaskNo() override; // the proposed number into EditStoreNo
    void wei();                // WM_LOCATION_PICKED: 调出库
    void wei1();               // WM_LOCATION2_PICKED: 调入库

    // The transfer as it stands in the form.
    okv::transfers::WarehouseTransferInput transferInput() const;

protected:
    bool event(QEvent *e) override;
    okv::transfers::TransferResult post() override;
    void clearParties() override;
    void openFieldPicker(QWidget *field) override;
    bool pickOnly(const QWidget *field) const override;
    void refill(QWidget *field) override;
};

inline QPointer<TfrmHuoPinDiao> frmHuoPinDiao;

int openHuoPinDiao(); // from the main menu, modal
