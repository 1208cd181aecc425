#pragma once
// The dialogs an audit window's 新建 and 修改 open, answered as an auditor
// answers them: the goods picker picks its current goods and closes; the
// line editor leaves a new line (数量 1) as it is and gives another line
// `quantity`, closing itself when it cannot save. For the tests of audit
// windows, which link the goods picker and the line editor.

#include "TestSupport.h"
#include "frmMdf.h"
#include "frmSelectFit.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <functional>

namespace okvtest {

inline std::function<int(QDialog *)> answerLineDialogs(const QString &quantity)
{
    return [quantity](QDialog *d) {
        if (auto *picker = qobject_cast<TfrmSelectFit *>(d)) {
            showActive(picker);
            QTest::mouseClick(picker->btnOK, Qt::LeftButton);
            picker->reject();
            return int(QDialog::Rejected);
        }
        auto *e = static_cast<TfrmMdf *>(d);
        showActive(e);
        if (e->Edit1->text() == QLatin1String("1"))
            return int(QDialog::Rejected);
        typeText(e->Edit1, quantity);
        QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
        if (e->isVisible())
            QTest::mouseClick(e->SpeedButton2, Qt::LeftButton);
        return e->result();
    };
}

} // namespace okvtest
