#pragma once
// "新建货品": enters new goods rows one after another. It proposes the "HP"
// code, checks number and barcode, inserts the row with its picture and
// tells the stock view and the goods picker (WM_GOODS_ADDED). After a save
// 新建 starts the next item.

#include "GoodsForm.h"

#include <QPointer>

class TfrmNewCang : public GoodsForm {
    Q_OBJECT
public:
    explicit TfrmNewCang(QWidget *parent = nullptr);

    enum class State { Entry, Saved, NextEntry };
    State state() const { return m_state; }

    void FormShow();
    // 保存(&S) / 保存 saves; 新建 starts the next item.
    void BitBtn1Click() override;
    // Returns whether a row was inserted.
    bool save();
    void startNext();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void proposeCode();
    void enterSaved();
    void setFieldsEditable(bool editable);

    State m_state = State::Entry;
};

inline QPointer<TfrmNewCang> frmNewCang;

// Frees an instance left from an earlier opening, creates a new one into
// frmNewCang, centres it and runs it modally.
void openNewGoodsDialog();
