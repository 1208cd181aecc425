#pragma once
// "新建类别": adds categories under the category dialog's selected node; stays
// open for more under the same parent.

#include "CategoryNameDialog.h"

#include <QPointer>

class TfrmNewbie : public CategoryNameDialog {
    Q_OBJECT
public:
    explicit TfrmNewbie(TfrmChooseLeiBie *owner);

    void FormShow();
    void Button1Click() override; // 保存 / 新建

protected:
    void showEvent(QShowEvent *event) override;
};

inline QPointer<TfrmNewbie> frmNewbie;
