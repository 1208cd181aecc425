#pragma once
// "修改货品": edits one goods row, every column but 流水号, ID and 盘点库存,
// the stock figures and the picture included. The row is the one whose
// 流水号 was in currentFit.goodsRowKey when the dialog was shown; a save tells
// the stock view and the goods picker (WM_GOODS_CHANGED) and closes.

#include "GoodsForm.h"

#include <QPointer>

class TfrmMdfCang : public GoodsForm {
    Q_OBJECT
public:
    explicit TfrmMdfCang(QWidget *parent = nullptr);

    // 流水号 of the row being edited, kept for the dialog's whole life.
    QString rowKey() const { return m_rowKey; }

    void FormShow();
    void BitBtn1Click() override;
    // Returns whether the row was updated.
    bool save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_rowKey;
};

inline QPointer<TfrmMdfCang> frmMdfCang;

// Frees an instance left from an earlier opening (its unsaved entries are
// lost), creates a new one into frmMdfCang for currentFit.goodsRowKey and
// centres it. Modal: runs it and returns when it is closed; otherwise shows
// it beside the stock view and returns at once.
void openModifyGoodsDialog(bool modal);
