#pragma once
// The dialogs a bill-entry form opens, answered in its tests as a clerk
// answers them: the goods picker picks the next queued goods row and closes,
// the line editor takes the queued quantity (none: 取消), the bill picker
// double-clicks the queued bill, the staff and supplier pickers take their
// first row, the department picker the queued department (else its first
// row), the location list double-clicks the queued location, a date dialog
// takes 2024-02-29, and a print preview is kept.

#include "AppConfig.h"
#include "Departments.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "SelectPuch.h"
#include "SmallCatalogueDialog.h"
#include "formSelectPuch.h"
#include "frmChooseGYS.h"
#include "frmDuty.h"
#include "frmMdf.h"
#include "frmPushTime.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "PurchasingMenu.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/print/ReportRenderer.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

class BillFormDialogs : public QObject {
protected:
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<TfrmMain> m_main;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // A fresh database, the program's title and banner, the line editor and
    // the goods picker's audit picking, and the main window with the
    // purchasing menu (which gives the bill picker its opener). False when
    // the engine under test is not available.
    bool setUpBillForms()
    {
        if (!okvtest::engineAvailable())
            return false;
        m_db = std::make_unique<okvtest::TestDatabase>();
        okv::config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        registerLineEditor();
        okv::picker::registerAuditPicking();
        m_main = std::make_unique<TfrmMain>();
        frmMain = m_main.get();
        registerPurchasingMenu(m_main.get());
        return true;
    }

    void tearDownBillForms()
    {
        frmMain = nullptr;
        m_main.reset();
    }

    QStringList m_picks;                      // goods row keys the goods picker picks, one per opening
    QString m_quantity = QStringLiteral("1"); // typed into the line editor's 数量; empty: 取消
    QString m_bill;                           // the bill number double-clicked in the bill picker
    QStringList m_departments;                // department codes the department picker picks, one per opening
    QStringList m_locations;                  // names the location list picks, one per opening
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
            QTest::qFail("the form did not become active", __FILE__, __LINE__);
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

    // A goods row: M8, 个/箱, supplier DW009.别家, category 紧固件.
    static void addGoods(const QSqlDatabase &db, const QString &no, const QString &name, const QString &location,
                         const QString &barcode, const QVariant &ratio, double price, double stock = 5)
    {
        okv::execute(db,
                     QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 规格, 仓位, 条码, 库存, 辅助库存, 警戒库存, 换算比率, "
                                    "进货价, 出货价, 单位, 辅助单位, 供应商, 类别, 助记码) "
                                    "values (:id, :no, :name, :spec, :loc, :barcode, :stock, 0, :alert, :ratio, :price, "
                                    ":sale, :unit, :auxUnit, :supplier, :category, :mnemonic)"),
                     {{"id", QStringLiteral("G-") + no + location}, {"no", no}, {"name", name}, {"spec", "M8"},
                      {"loc", location}, {"barcode", barcode}, {"stock", stock}, {"alert", 10}, {"ratio", ratio},
                      {"price", price}, {"sale", 9}, {"unit", QStringLiteral("个")}, {"auxUnit", QStringLiteral("箱")},
                      {"supplier", QStringLiteral("DW009.别家")}, {"category", QStringLiteral("紧固件")},
                      {"mnemonic", "X"}});
    }

    // A goods row whose one unit costs a seven-digit amount, as a total
    // longer than a bill's total field is made for.
    static void addDearGoods(const QSqlDatabase &db)
    {
        addGoods(db, QStringLiteral("HP009"), QStringLiteral("不锈钢六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690009"), 12, 1003135.428889, 1000000000);
    }

    // Empty when the field shows its text from the first character on, at
    // least as much of it as the longest total it is made for (all of a
    // shorter one); else what it shows.
    static QString leadingDigitsMissing(QLineEdit *field)
    {
        const QString text = field->text();
        const QString shown = okvtest::shownText(field);
        if (!shown.isEmpty() && text.startsWith(shown) && shown.size() >= std::min<qsizetype>(text.size(), 13))
            return {};
        return QStringLiteral("%1 shows \"%2\" of \"%3\"").arg(field->objectName(), shown, text);
    }

    // What a bill's barcode field shows of a thirteen-digit barcode typed into it.
    static QString shownBarcode(QLineEdit *field)
    {
        okvtest::typeText(field, QStringLiteral("6901234567892"));
        return okvtest::shownText(field);
    }

    // The grid's lines as "编号@仓位 辅助数量/数量×单价=金额", blanked rows as "-".
    static QStringList gridLines(const QTableWidget *g)
    {
        using namespace okv::lines;
        QStringList out;
        for (int r = 0; r + 1 < g->rowCount(); ++r) {
            const QString no = gridCell(g, r, ColNo);
            out << (no.isEmpty() ? QStringLiteral("-")
                                 : QStringLiteral("%1@%2 %3/%4x%5=%6")
                                       .arg(no, gridCell(g, r, ColLocation), gridCell(g, r, ColAuxQuantity),
                                            gridCell(g, r, ColQuantity), gridCell(g, r, ColPrice),
                                            gridCell(g, r, ColAmount)));
        }
        return out;
    }

    static void clickGridRow(QTableWidget *g, int row)
    {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {},
                          g->visualItemRect(g->item(row, okv::lines::ColName)).center());
    }

    // Replaces a field's text as typed: all selected, then the keys, or
    // Backspace for none.
    static void retype(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text);
    }

    void resetDialogs()
    {
        m_picks.clear();
        m_quantity = QStringLiteral("1");
        m_bill.clear();
        m_departments.clear();
        m_locations.clear();
        m_dialogs.clear();
        m_printed = {};
        m_previews = 0;
    }

    int answer(QDialog *d)
    {
        m_dialogs << QString::fromLatin1(d->metaObject()->className());
        d->show();
        if (!QTest::qWaitForWindowActive(d))
            QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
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
        } else if (auto *duty = qobject_cast<TfrmDuty *>(d)) {
            const QString code = m_departments.isEmpty() ? QString() : m_departments.takeFirst();
            QAbstractItemModel *model = duty->DBGrid1->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                if (model->index(r, okv::dept::ColCode).data().toString() != code)
                    continue;
                QTest::mouseClick(duty->DBGrid1->viewport(), Qt::LeftButton, {},
                                  duty->DBGrid1->visualRect(model->index(r, okv::dept::ColName)).center());
                break;
            }
            duty->DBGrid1->setFocus();
            QTest::keyClick(duty->DBGrid1, Qt::Key_Return);
        } else if (auto *suppliers = qobject_cast<TfrmChooseGYS *>(d)) {
            QTest::keyClick(suppliers->DBGrid1, Qt::Key_Return);
        } else if (auto *staff = qobject_cast<TfrmYuanGongMuLu *>(d)) {
            const QPoint first = staff->DBGrid1->visualRect(staff->DBGrid1->model()->index(0, 1)).center();
            // As a desktop delivers it: the view takes the double-click after a first click.
            QTest::mouseClick(staff->DBGrid1->viewport(), Qt::LeftButton, {}, first);
            QTest::mouseDClick(staff->DBGrid1->viewport(), Qt::LeftButton, {}, first);
        } else if (auto *list = qobject_cast<SmallCatalogueDialog *>(d)) {
            const QString name = m_locations.isEmpty() ? QString() : m_locations.takeFirst();
            QAbstractItemModel *model = list->DBGrid1->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex at = model->index(r, 1);
                if (at.data().toString() != name)
                    continue;
                const QPoint centre = list->DBGrid1->visualRect(at).center();
                QTest::mouseClick(list->DBGrid1->viewport(), Qt::LeftButton, {}, centre);
                QTest::mouseDClick(list->DBGrid1->viewport(), Qt::LeftButton, {}, centre);
                break;
            }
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
