#pragma once
// "修改类别目录": gives the category dialog's selected node a new name. Only
// that row changes; children keep the old name as their 父项.

#include "CategoryNameDialog.h"

#include <QPointer>

class TfrmMdfbie : public CategoryNameDialog {
    Q_OBJECT
public:
    explicit TfrmMdfbie(TfrmChooseLeiBie *owner);

    QLineEdit *Edit2 = nullptr; // serial, hidden

    void FormShow();
    void Button1Click() override; // 保存 / 编辑

protected:
    void showEvent(QShowEvent *event) override;
};

inline QPointer<TfrmMdfbie> frmMdfbie;
