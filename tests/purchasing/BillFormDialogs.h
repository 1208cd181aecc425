#pragma once
// The dialogs a bill-entry form opens, answered in its tests as a clerk
// answers them: the goods picker picks the next queued goods row and closes,
// the line editor takes the queued quantity (none: 取消), the bill picker
// double-clicks the queued bill, the staff and supplier pickers take their
// first row, a date dialog takes 2024-02-29, and a print preview is kept.

#include "GoodsPicker.h"
#include "SelectPuch.h"
#include "formSelectPuch.h"
#include "frmChooseGYS.h"
#include "frmMdf.h"
#include "frmPushTime.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "platform/Database.h"
#include "platform/ReportRenderer.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

class BillFormDialogs : public QObject {
protected:
    QStringList m_picks;                      // goods row keys the goods picker picks, one per opening
    QString m_quantity = QStringLiteral("1"); // typed into the line editor's 数量; empty: 取消
    QString m_bill;                           // the bill number double-clicked in the bill picker
    QString m_pickerCaption, m_pickerPrompt;  // of the last bill picker
    QStringList m_dialogs;                    // class names of the dialogs opened, in order
    okv::report::Layout m_printed;            // the pages of the last preview
    int m_previews = 0;

    // The form shown and active, held by its form variable as the menu holds it.
    template <class Form>
    std::unique_ptr<Form> openBillForm(QPointer<Form> &variable)
    {
        auto form = std::make_unique<Form>();
        variable = form.get();
        form->show();
        if (!QTest::qWaitForWindowActive(form.get()))
            qWarning("form not active");
        return form;
    }

    // A code typed into the barcode field and Enter; the editor takes `quantity`.
    void scanInto(QLineEdit *field, const QString &code, const QString &quantity)
    {
        m_quantity = quantity;
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field, code);
        QTest::keyClick(field, Qt::Key_Return);
    }

    // The goods picker opened by `button` picks the goods row (编号, 仓位); the
    // editor takes `quantity`.
    void pickWith(QPushButton *button, const QSqlDatabase &db, const QString &no, const QString &location,
                  const QString &quantity)
    {
        m_quantity = quantity;
        m_picks << goodsRowKey(db, no, location);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The key the goods picker lists the goods row (编号, 仓位) by.
    static QString goodsRowKey(const QSqlDatabase &db, const QString &no, const QString &location)
    {
        return okv::scalar(db, QStringLiteral("select 流水号 from 货品目录 where 编号 = :no and 仓位 = :loc"),
                           {{"no", no}, {"loc", location}})
            .toString();
    }

    void resetDialogs()
    {
        m_picks.clear();
        m_quantity = QStringLiteral("1");
        m_bill.clear();
        m_dialogs.clear();
        m_printed = {};
        m_previews = 0;
    }

    int answer(QDialog *d)
    {
        m_dialogs << QString::fromLatin1(d->metaObject()->className());
        d->show();
        if (!QTest::qWaitForWindowActive(d))
            qWarning("dialog not active");
        if (auto *editor = qobject_cast<TfrmMdf *>(d)) {
            if (!m_quantity.isEmpty()) {
                editor->Edit1->setFocus();
                QTest::keyClick(editor->Edit1, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(editor->Edit1, m_quantity);
                QTest::mouseClick(editor->SpeedButton1, Qt::LeftButton);
            }
        } else if (auto *picker = qobject_cast<TfrmSelectFit *>(d)) {
            const QString key = m_picks.isEmpty() ? QString() : m_picks.takeFirst();
            QAbstractItemModel *model = picker->DBGrid1->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                if (model->index(r, okv::picker::ColRowKey).data().toString() != key)
                    continue;
                const QRect cell = picker->DBGrid1->visualRect(model->index(r, okv::picker::ColName));
                QTest::mouseClick(picker->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
                QTest::keyClick(picker->DBGrid1, Qt::Key_Return);
                break;
            }
            QTest::keyClick(picker->DBGrid1, Qt::Key_Escape);
        } else if (auto *bills = qobject_cast<TfrmSelectPuch *>(d)) {
            m_pickerCaption = bills->windowTitle();
            m_pickerPrompt = bills->Label1->text();
            QAbstractItemModel *model = bills->DBGrid1->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex at = model->index(r, okv::purchasing::PcBillNo);
                if (at.data().toString() != m_bill)
                    continue;
                const QPoint centre = bills->DBGrid1->visualRect(at).center();
                QTest::mouseClick(bills->DBGrid1->viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(bills->DBGrid1->viewport(), Qt::LeftButton, {}, centre);
                break;
            }
        } else if (auto *suppliers = qobject_cast<TfrmChooseGYS *>(d)) {
            QTest::keyClick(suppliers->DBGrid1, Qt::Key_Return);
        } else if (auto *staff = qobject_cast<TfrmYuanGongMuLu *>(d)) {
            const QPoint first = staff->DBGrid1->visualRect(staff->DBGrid1->model()->index(0, 1)).center();
            // As a desktop delivers it: the view takes the double-click after a first click.
            QTest::mouseClick(staff->DBGrid1->viewport(), Qt::LeftButton, {}, first);
            QTest::mouseDClick(staff->DBGrid1->viewport(), Qt::LeftButton, {}, first);
        } else if (auto *date = qobject_cast<TfrmPushTime *>(d)) {
            date->DateTimePicker1->setDate(QDate(2024, 2, 29));
            QTest::mouseClick(date->Button1, Qt::LeftButton);
        } else if (auto *time = qobject_cast<TfrmTime *>(d)) {
            time->DateTimePicker1->setDate(QDate(2024, 2, 29));
            QTest::mouseClick(time->btnOK, Qt::LeftButton);
        } else if (d->objectName() == QLatin1String("ReportPreview")) {
            m_printed = qvariant_cast<okv::report::Layout>(d->property("reportLayout"));
            ++m_previews;
            d->hide();
            return 0;
        }
        if (d->isVisible())
            d->reject();
        return d->result();
    }
};
