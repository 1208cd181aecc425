// The sales-order window in its two modes, driven as a clerk drives it: the
// searches (a quote, % and _ are text), the "合计：" row last, which order is
// selected (click, Up, Down, wheel; the page keys leave it), the header
// fields written back as they are left (refused once the order was approved
// elsewhere), the amount fields, line changes through the goods picker, the
// line editor and 删除 resetting the amounts, 取消, the delete of an audited
// order with its lines (its sales bill stays), the exports read back and the
// menu items.

#include "AppConfig.h"
#include "Clock.h"
#include "SalesMenu.h"
#include "SalesOrderAudit.h"
#include "AuditLineDialogs.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formSaleQuote.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "views/PostedList.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::sales;
using okvtest::answerLineDialogs;
using okvtest::columnTexts;
using okvtest::rowTexts;
using okvtest::showActive;
using okvtest::typeText;

namespace {

const QString pending = QStringLiteral("待审核");
const QString approved = QStringLiteral("已审核");

struct Order {
    QString no;
    QString date;
    QString state = QStringLiteral("待审核");
    QList<double> money = {0, 0, 0}; // 应收款, 实收款, 挂账金额
    QString customer = QStringLiteral("KH01.东方商贸");
    QString contact = QStringLiteral("王经理");
    QString phone = QStringLiteral("0731-8888");
    QString clerk = QStringLiteral("E01.张三");
};

// The order and its lines gone, as a restore of a backup older than the
// order takes them.
void takeOrder(const QSqlDatabase &db, const QString &id)
{
    execute(db, QStringLiteral("delete from 销售订单明细 where ID = :id"), {{"id", id}});
    execute(db, QStringLiteral("delete from 销售订单 where ID = :id"), {{"id", id}});
}

// An order header; ID "ID-" + the number, 备注 "备注" + the number.
QString addOrder(const QSqlDatabase &db, const Order &o)
{
    const QString id = QStringLiteral("ID-") + o.no;
    execute(db,
            QStringLiteral("insert into 销售订单 (ID, 单据编号, 日期, 购买单位, 联系人, 联系电话, 经办人, 应收款, 实收款, "
                           "挂账金额, 当前状态, 单据类别, 地址, 传真, 备注, 单位编号, 客户折扣, 销售单位, 销售单位编号, "
                           "开票员, 送货员, 发货员, 复核员, 时间) values (:id, :no, :date, :customer, :contact, :phone, "
                           ":clerk, :due, :paid, :owed, :state, '销售出库', '长沙路1号', '0731-9999', :remark, 'KH01', "
                           "1, 'BM01.销售一部', 'BM01', 'E04.开票', 'E05.送货', 'E06.发货', 'E07.复核', '09:00:00')"),
            {{"id", id}, {"no", o.no}, {"date", o.date.isEmpty() ? QVariant() : QVariant(o.date)},
             {"customer", o.customer}, {"contact", o.contact}, {"phone", o.phone}, {"clerk", o.clerk},
             {"due", o.money.at(0)}, {"paid", o.money.at(1)}, {"owed", o.money.at(2)}, {"state", o.state},
             {"remark", QStringLiteral("备注") + o.no}});
    return id;
}

// "编号,名称,仓位,数量,单价,折扣"; returns the line's 流水号.
QString addLine(const QSqlDatabase &db, const QString &billId, const QString &spec)
{
    const QStringList f = spec.split(QLatin1Char(','));
    const double qty = f[3].toDouble(), price = f[4].toDouble(), discount = f.value(5, "1").toDouble();
    Sql q(db, QStringLiteral("insert into 销售订单明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                             "仓位, 供应商, 类别, 折扣, 折后金额, 成本价, 换算比率) values (:no, :name, 'M8', '个', '盒', "
                             ":aux, :qty, :price, :amount, :id, :barcode, :loc, 'DW01.东方五金', '紧固件', :discount, "
                             ":net, 1, 10)"));
    q.exec({{"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"qty", qty}, {"aux", qty / 10}, {"price", price},
            {"amount", qty * price}, {"id", billId}, {"barcode", QStringLiteral("690") + f[0]},
            {"discount", discount}, {"net", discount * qty * price}});
    return QString::number(lastInsertKey(q));
}

// "编号,名称,仓位,库存,出货价".
void addGoods(const QSqlDatabase &db, const QString &spec)
{
    const QStringList f = spec.split(QLatin1Char(','));
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 规格, 单位, 仓位, 库存, 辅助库存, 进货价, 出货价, 换算比率, 助记码) "
                           "values (:id, :no, :name, 'M8', '个', :loc, :stock, :aux, 1, :price, 10, 'LS')"),
            {{"id", QStringLiteral("G-") + f[0] + f[2]}, {"no", f[0]}, {"name", f[1]}, {"loc", f[2]},
             {"stock", f[3].toDouble()}, {"aux", f[3].toDouble() / 10}, {"price", f[4].toDouble()}});
}

// Everything the window could change: orders, their lines, sales bills, stock, ledger.
QString snapshot(const QSqlDatabase &db)
{
    QStringList parts;
    parts << rowTexts(db, QStringLiteral("select 单据编号, 应收款, 实收款, 挂账金额, 当前状态, 购买单位, 联系人, 备注 "
                                         "from 销售订单 order by 流水号"));
    parts << rowTexts(db, QStringLiteral("select 流水号, ID, 数量, 折后金额 from 销售订单明细 order by 流水号"));
    parts << rowTexts(db, QStringLiteral("select 单据编号, ID from 销售单 order by 流水号"));
    parts << rowTexts(db, QStringLiteral("select 编号, 仓位, 库存 from 货品目录 order by 编号, 仓位"));
    parts << QStringLiteral("ledger=%1/%2")
                 .arg(okvtest::count(db, QStringLiteral("select count(*) from 出入库单")))
                 .arg(okvtest::count(db, QStringLiteral("select count(*) from 出入库明细")));
    return parts.join(QLatin1Char(' '));
}

// The names of the bands on the pages, in order, each once per output.
QStringList bandsOf(const report::Layout &l)
{
    QStringList bands;
    QString last;
    for (const report::Page &p : l.pages)
        for (const report::TextItem &t : p.items)
            if (t.band != last)
                bands << (last = t.band);
    return bands;
}

void clickRow(QTableView *grid, int row)
{
    okvtest::clickCell(grid, row, SoBillNo);
}

// Leaves the field with Tab, as a person moves on.
void leave(QWidget *field)
{
    QTest::keyClick(field, Qt::Key_Tab);
}

} // namespace

class TestSaleQuote : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    std::unique_ptr<TfrmSaleQuote> openForm(int mode)
    {
        auditListMode = mode;
        auto form = std::make_unique<TfrmSaleQuote>();
        frmSaleQuote = form.get();
        form->resize(1400, 700);
        showActive(form.get());
        return form;
    }

    // The state of the window: selected order, highlighted row, amounts, lines.
    static QString shown(const TfrmSaleQuote *f)
    {
        return QStringLiteral("%1 row%2 %3/%4/%5 [%6]")
            .arg(f->selectedOrderId())
            .arg(f->DBGridsalequote->currentIndex().row())
            .arg(f->Edit7->text(), f->Edit8->text(), f->Edit9->text(),
                 columnTexts(f->DBGridSaleFit, OlNo).join(QLatin1Char(',')));
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        registerAuditLineHelpers();
    }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "销售订单", "销售订单明细", "销售单", "销售明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        setClockForTesting([] { return QDateTime(QDate(2024, 6, 3), QTime(10, 0), Qt::UTC); });
        currentFit = repairFit{};
        currentBillId.clear();
        auditKind = 0;
        printSignature = 0;
        privilegeFlags.fill(QString());
    }

    void cleanup()
    {
        delete frmMdf.data();
        delete frmSelectFit.data();
        frmSaleQuote = nullptr;
        okv::workbook::setOpenerForTesting({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // At show every order of the mode, newest first, whatever the date range
    // (mode 2 closed by the "合计：" row); then each search over the range,
    // the first row selected and the totals over exactly the listed orders.
    void listAndSearches_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how"); // typed, Enter or 查询
        QTest::addColumn<QStringList>("expected");
        for (int mode : {1, 2}) {
            const QByteArray m = mode == 1 ? "pending: " : "audited: ";
            QTest::newRow(m + "显示全部 ignores the text") << mode << "显示全部" << "T4" << "typed" << QStringList{"T3", "T2", "T1"};
            QTest::newRow(m + "单据编号") << mode << "按照单据编号查询" << "T2" << "查询" << QStringList{"T2"};
            QTest::newRow(m + "a quote in 购买单位") << mode << "按照购买单位查询" << "'" << "Enter" << QStringList{"T2"};
            QTest::newRow(m + "% in 联系人") << mode << "按照联系人查询" << "%" << "查询" << QStringList{"T3"};
            QTest::newRow(m + "_ in 经办人") << mode << "按照经办人查询" << "_" << "Enter" << QStringList{"T2"};
            QTest::newRow(m + "联系电话 typed") << mode << "按照联系电话查询" << "555" << "typed" << QStringList{"T1"};
            QTest::newRow(m + "empty text: the range") << mode << "按照经办人查询" << "" << "查询" << QStringList{"T3", "T2", "T1"};
            QTest::newRow(m + "nothing found") << mode << "按照单据编号查询" << "T4" << "查询" << QStringList{};
        }
    }

    void listAndSearches()
    {
        QFETCH(int, mode);
        QFETCH(QString, search);
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        const QString state = mode == 1 ? pending : approved;
        const QString other = mode == 1 ? approved : pending;
        const QString t1 = addOrder(fixture(), {"T1", "2024-05-01", state, {6, 6, 0}, "KH01.东方商贸", "王经理", "0731-5555"});
        addLine(fixture(), t1, "HP001,六角螺栓,一号仓,3,2");
        addOrder(fixture(), {"T2", "2024-05-10", state, {7, 5, 2}, "KH02.O'Brien", "李", "0731-1", "E02.a_b"});
        addOrder(fixture(), {"T3", "2024-05-31", state, {8.5, 8, 0.5}, "KH03.丙", "100%先生", "0731-2", "E03.axb"});
        addOrder(fixture(), {"T4", "2024-06-01", state, {1, 1, 0}});
        addOrder(fixture(), {"T5", "2023-01-05", state, {2, 2, 0}});
        addOrder(fixture(), {"X1", "2024-05-15", other, {50, 50, 0}});
        addOrder(fixture(), {"C1", "2024-05-16", QStringLiteral("取消"), {60, 60, 0}});
        auto f = openForm(mode);
        QCOMPARE(f->windowTitle(), mode == 1 ? QStringLiteral("销售订单审核") : QStringLiteral("销售订单"));
        const QStringList all = {"T4", "T3", "T2", "T1", "T5"};
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), mode == 1 ? all : all + QStringList{"合计："});
        QCOMPARE(f->selectedOrderId(), QStringLiteral("ID-T4"));
        QVERIFY(f->Edit1->hasFocus());

        okvtest::typeDate(f->DateTimePicker1, "2024-05-01");
        okvtest::typeDate(f->DateTimePicker2, "2024-05-31");
        // A date alone runs nothing, nor does a mode other than 显示全部.
        QCOMPARE(f->DBGridsalequote->model()->rowCount(), mode == 1 ? 5 : 6);
        if (search != QStringLiteral("显示全部")) {
            QVERIFY(okvtest::chooseFromList(f->ComboBox1, search, okvtest::Choose::F4Keys));
            QCOMPARE(f->DBGridsalequote->model()->rowCount(), mode == 1 ? 5 : 6);
        }
        typeText(f->Edit1, text);
        if (how == QLatin1String("Enter"))
            QTest::keyClick(f->Edit1, Qt::Key_Return);
        else if (how == QStringLiteral("查询"))
            QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), mode == 1 ? expected : expected + QStringList{"合计："});
        QCOMPARE(f->selectedOrderId(), expected.isEmpty() ? QString() : QStringLiteral("ID-") + expected.first());
        if (expected.value(0) == QLatin1String("T2"))
            QCOMPARE(shown(f.get()), QStringLiteral("ID-T2 row0 7/5/2 []"));
        if (expected.value(0) == QLatin1String("T1"))
            QCOMPARE(shown(f.get()), QStringLiteral("ID-T1 row0 6/6/0 [HP001]"));
        if (mode == 2) {
            // The totals row sums exactly the listed orders; nothing else on it.
            double due = 0, paid = 0, owed = 0;
            const QHash<QString, QList<double>> money = {
                {"T1", {6, 6, 0}}, {"T2", {7, 5, 2}}, {"T3", {8.5, 8, 0.5}}};
            for (const QString &no : expected) {
                due += money[no][0];
                paid += money[no][1];
                owed += money[no][2];
            }
            const billlist::PostedListModel *m = f->orderList();
            const int last = m->rowCount() - 1;
            auto sum = [](double v, bool none) { return none ? QString() : QString::number(v); };
            QCOMPARE(m->data(m->index(last, SoReceivable)).toString(), sum(due, expected.isEmpty()));
            QCOMPARE(m->data(m->index(last, SoReceived)).toString(), sum(paid, expected.isEmpty()));
            QCOMPARE(m->data(m->index(last, SoOwed)).toString(), sum(owed, expected.isEmpty()));
            for (int c = 0; c < SalesOrderColumnCount; ++c)
                if (c != SoBillNo && c != SoReceivable && c != SoReceived && c != SoOwed)
                    QVERIFY2(m->field(last, c).isNull(), qPrintable(m->titles().at(c)));
        }

        // Choosing 显示全部 lists the range at once.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo).first(), QStringLiteral("T3"));
        QCOMPARE(f->selectedOrderId(), QStringLiteral("ID-T3"));
    }

    // Click, Up, Down and the wheel select the order they reach; the page
    // keys, Home and End move the highlight only. In mode 2 a click on the
    // "合计：" row selects nothing, the wheel onto it empties the lines.
    void selection_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("pending") << 1;
        QTest::newRow("audited") << 2;
    }

    void selection()
    {
        QFETCH(int, mode);
        const QString state = mode == 1 ? pending : approved;
        const QString a = addOrder(fixture(), {"A", "2024-05-03", state, {6, 6, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", state, {26, 20, 6}});
        const QString c = addOrder(fixture(), {"C", "2024-05-01", state, {4, 1, 3}});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        addLine(fixture(), b, "HP003,螺母,一号仓,4,5");
        addLine(fixture(), c, "HP004,弹簧,一号仓,4,1");
        auto f = openForm(mode);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-A row0 6/6/0 [HP001]"));
        clickRow(f->DBGridsalequote, 1);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP002,HP003]"));
        QCOMPARE(currentBillId, b);
        QCOMPARE(f->Edit2->text(), QStringLiteral("KH01.东方商贸"));
        QCOMPARE(f->Edit5->text(), QStringLiteral("0731-9999"));
        QCOMPARE(f->Memo1->toPlainText(), QStringLiteral("备注B"));
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-C row2 4/1/3 [HP004]"));
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Up);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP002,HP003]"));
        okvtest::wheelOver(f->DBGridsalequote, 120);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-A row0 6/6/0 [HP001]"));
        okvtest::wheelOver(f->DBGridsalequote, -120);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP002,HP003]"));

        const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> pageKeys = {
            {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_Home, Qt::ControlModifier},
            {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_PageUp, Qt::NoModifier}};
        for (const auto &[key, modifiers] : pageKeys) {
            const int before = f->DBGridsalequote->currentIndex().row();
            QTest::keyClick(f->DBGridsalequote, key, modifiers);
            QVERIFY(f->DBGridsalequote->currentIndex().row() != before);
            QCOMPARE(f->selectedOrderId(), b);
            QCOMPARE(columnTexts(f->DBGridSaleFit, OlNo), (QStringList{"HP002", "HP003"}));
        }

        f->DBGridSaleFit->setFocus();
        okvtest::wheelOver(f->DBGridSaleFit, -120);
        QCOMPARE(f->DBGridSaleFit->currentIndex().row(), 1);
        QCOMPARE(f->selectedOrderId(), b);

        if (mode == 2) {
            clickRow(f->DBGridsalequote, 3); // 合计：
            QCOMPARE(f->selectedOrderId(), b);
            clickRow(f->DBGridsalequote, 2);
            f->DBGridsalequote->setFocus();
            okvtest::wheelOver(f->DBGridsalequote, -120);
            QCOMPARE(f->selectedOrderId(), QString());
            QCOMPARE(f->DBGridSaleFit->model()->rowCount(), 0);
        }
    }

    // Leaving a header field writes it into the selected order (text as
    // typed, a quote as text; amounts as numbers, an emptied one as 0) and
    // the list shows it, the order still selected.
    void headerWriteBack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shownAfter");
        QTest::newRow("购买单位 with a quote") << "Edit2" << "KH09.O'Neil" << "购买单位" << "KH09.O'Neil" << "KH09.O'Neil";
        QTest::newRow("联系人") << "Edit3" << "赵六" << "联系人" << "赵六" << "赵六";
        QTest::newRow("联系电话") << "Edit4" << "139' or 1=1" << "联系电话" << "139' or 1=1" << "139' or 1=1";
        QTest::newRow("地址 emptied") << "Edit6" << "" << "地址" << "" << "";
        QTest::newRow("备注") << "Memo1" << "送货前'电话'" << "备注" << "送货前'电话'" << "送货前'电话'";
        QTest::newRow("实际收款") << "Edit8" << "12.5" << "实收款" << "12.5" << "12.5";
        QTest::newRow("实际收款 emptied") << "Edit8" << "" << "实收款" << "0" << "0";
        QTest::newRow("挂账金额 emptied") << "Edit9" << "" << "挂账金额" << "0" << "0";
        QTest::newRow("挂账金额") << "Edit9" << "3.25" << "挂账金额" << "3.25" << "3.25";
    }

    void headerWriteBack()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        QFETCH(QString, shownAfter);
        addOrder(fixture(), {"A", "2024-05-03", pending, {20, 15, 5}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", pending, {20, 15, 5}});
        auto f = openForm(1);
        clickRow(f->DBGridsalequote, 1);
        QWidget *w = f->findChild<QWidget *>(field);
        QVERIFY(w);
        w->setFocus();
        if (auto *memo = qobject_cast<QPlainTextEdit *>(w)) {
            QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(memo, Qt::Key_Delete);
            okvtest::pasteInto(memo, typed);
        } else {
            auto *edit = static_cast<QLineEdit *>(w);
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            typeText(edit, typed);
        }
        okvtest::BoxRecorder boxes;
        leave(w);
        QVERIFY2(boxes.boxes.isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
        QCOMPARE(rowTexts(db(), QStringLiteral("select %1 from 销售订单 where ID = 'ID-B'").arg(column)), QStringList{stored});
        // The other order keeps its value.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 应收款, 实收款, 挂账金额, 购买单位, 联系人 from 销售订单 where ID = 'ID-A'")),
                 QStringList{"A|20|15|5|KH01.东方商贸|王经理"});
        QCOMPARE(f->selectedOrderId(), b);
        QCOMPARE(f->DBGridsalequote->currentIndex().row(), 1);
        const int col = f->orderList()->titles().indexOf(column);
        QCOMPARE(f->orderList()->data(f->orderList()->index(1, col)).toString(), shownAfter);
        if (field.startsWith(QLatin1String("Edit")) && qobject_cast<QLineEdit *>(w))
            QCOMPARE(static_cast<QLineEdit *>(w)->text(), shownAfter);
    }

    // Leaving a field unchanged writes the order's own value back; once
    // another workstation approved the order, leaving a field is refused
    // with our text, nothing written, and the list drops the order.
    void headerWriteBackAfterApprovalElsewhere()
    {
        addOrder(fixture(), {"A", "2024-05-03", pending, {20, 15, 5}});
        addOrder(fixture(), {"B", "2024-05-02", pending, {9, 9, 0}});
        auto f = openForm(1);
        okvtest::BoxRecorder boxes;
        f->Edit3->setFocus();
        leave(f->Edit3);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(rowTexts(db(), QStringLiteral("select 联系人 from 销售订单 where ID = 'ID-A'")), QStringList{"王经理"});

        f->Edit3->setFocus();
        typeText(f->Edit3, QStringLiteral("新联系人"));
        m_db->elsewhere([](const QSqlDatabase &c) {
            execute(c, QStringLiteral("update 销售订单 set 当前状态 = '已审核' where ID = 'ID-A'"));
        });
        const QString before = snapshot(db());
        leave(f->Edit3);
        QCOMPARE(boxes.texts(), QStringList{orderNotPendingText});
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), QStringList{"B"});
        QCOMPARE(f->selectedOrderId(), QStringLiteral("ID-B"));
    }

    void actionOnAnOrderGone_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("通过") << "approve" << QStringList{orderGoneText};
        QTest::newRow("通过 with a field being edited") << "approve typed" << QStringList{orderGoneText};
        QTest::newRow("取消") << "cancel" << QStringList{QStringLiteral("您确定要取消吗?"), orderGoneText};
        QTest::newRow("a field left") << "field" << QStringList{orderGoneText};
    }
    // The window left open on an order that is gone from the database since
    // (a restore of an older backup took it with its lines): 通过, 取消 and a
    // field left say it is no longer in the database, not that it is no
    // longer pending; nothing is written and the list drops the order.
    void actionOnAnOrderGone()
    {
        QFETCH(QString, action);
        QFETCH(QStringList, said);
        addGoods(fixture(), "HP001,六角螺栓,一号仓,10,2");
        const QString a = addOrder(fixture(), {"A", "2024-05-03", pending, {4, 4, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", pending, {2, 2, 0}});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,2,2");
        addLine(fixture(), b, "HP001,六角螺栓,一号仓,1,2");
        auto f = openForm(1);
        QCOMPARE(f->selectedOrderId(), a);
        if (action == QLatin1String("approve typed") || action == QLatin1String("field")) {
            f->Edit3->setFocus();
            typeText(f->Edit3, QStringLiteral("新联系人"));
        }
        m_db->elsewhere([&a](const QSqlDatabase &c) { takeOrder(c, a); });
        const QString before = snapshot(db());

        okvtest::BoxRecorder boxes;
        if (action.startsWith(QLatin1String("approve")))
            QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        else if (action == QLatin1String("cancel"))
            QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        else
            leave(f->Edit3);
        QCOMPARE(boxes.texts(), said);
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), QStringList{"B"});
        QCOMPARE(f->selectedOrderId(), b);
    }

    // A lone "." is no number: leaving the field refuses it with nothing
    // written, and 通过 refuses it too, the order still pending.
    void amountThatIsNoNumberIsRefused()
    {
        addGoods(fixture(), "HP001,六角螺栓,一号仓,10,2");
        const QString a = addOrder(fixture(), {"A", "2024-05-03", pending, {20, 15, 5}});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,1,2");
        auto f = openForm(1);
        const QString before = snapshot(db());
        okvtest::BoxRecorder boxes;
        f->Edit9->setFocus();
        f->Edit9->selectAll();
        QTest::keyClicks(f->Edit9, QStringLiteral("."));
        leave(f->Edit9);
        QCOMPARE(boxes.texts(), QStringList{"挂账金额不是有效的数值：."});
        QCOMPARE(snapshot(db()), before);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts().last().startsWith(QStringLiteral("挂账金额")), qPrintable(boxes.texts().last()));
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(f->selectedOrderId(), a);
    }

    // 实际收款 typed sets 挂账金额 to 合计应收 − 实际收款; emptied it becomes
    // "0" and 挂账金额 the total; 挂账金额 typed sets 实际收款 to the rest.
    // Only digits and one point are taken; 合计应收 takes no typing.
    void amountFields_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("owed");
        QTest::newRow("30 received of 100") << "Edit8" << "30" << "30" << "70";
        QTest::newRow("received emptied") << "Edit8" << "" << "0" << "100";
        QTest::newRow("25 owed of 100") << "Edit9" << "25" << "75" << "25";
        QTest::newRow("letters and a second point refused") << "Edit8" << "a2.x2.5-" << "2.25" << "97.75";
        QTest::newRow("owed with a point") << "Edit9" << "0.5" << "99.5" << "0.5";
    }

    void amountFields()
    {
        QFETCH(QString, field);
        QFETCH(QString, keys);
        QFETCH(QString, received);
        QFETCH(QString, owed);
        addOrder(fixture(), {"A", "2024-05-03", pending, {100, 100, 0}});
        auto f = openForm(1);
        auto *edit = f->findChild<QLineEdit *>(field);
        edit->setFocus();
        edit->selectAll();
        if (keys.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        else
            QTest::keyClicks(edit, keys);
        QCOMPARE(f->Edit8->text(), received);
        QCOMPARE(f->Edit9->text(), owed);
        QCOMPARE(f->Edit7->text(), QStringLiteral("100"));
    }

    // Enter walks 合计应收, 实际收款, 挂账金额, 购买单位; 合计应收 takes no typing.
    void amountEnterOrder()
    {
        addOrder(fixture(), {"A", "2024-05-03", pending, {12.5, 12.5, 0}});
        auto f = openForm(1);
        f->Edit7->setFocus();
        QTest::keyClicks(f->Edit7, QStringLiteral("9"));
        QCOMPARE(f->Edit7->text(), QStringLiteral("12.5"));
        QTest::keyClick(f->Edit7, Qt::Key_Return);
        QVERIFY(f->Edit8->hasFocus());
        QTest::keyClick(f->Edit8, Qt::Key_Return);
        QVERIFY(f->Edit9->hasFocus());
        QTest::keyClick(f->Edit9, Qt::Key_Enter);
        QVERIFY(f->Edit2->hasFocus());
        QCOMPARE(rowTexts(db(), QStringLiteral("select 应收款, 实收款, 挂账金额 from 销售订单")), QStringList{"12.5|12.5|0"});
    }

    // 新建, 修改 and 删除 on the selected order: its 应收款 and 实收款 become
    // the sum of its lines' 折后金额, its 挂账金额 0, in the database and in
    // the fields; the order stays selected, the lines grid on its first line.
    void lineChangesRecompute_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");
        // Lines: 2 × 3 at 0.5 = 3, 4 × 5 = 20; the picked goods sells at 4.
        QTest::newRow("新建") << "add" << QStringList{"HP002", "HP003", "HP007"} << "27";
        QTest::newRow("修改") << "edit" << QStringList{"HP002", "HP003"} << "48";
        QTest::newRow("删除") << "delete" << QStringList{"HP002"} << "3";
    }

    void lineChangesRecompute()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        addGoods(fixture(), "HP007,新品,一号仓,9,4");
        addGoods(fixture(), "HP003,螺母,一号仓,9,5");
        addOrder(fixture(), {"A", "2024-05-03", pending, {1, 1, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", pending, {99, 50, 49}});
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3,0.5");
        addLine(fixture(), b, "HP003,螺母,一号仓,4,5");
        auto f = openForm(1);
        clickRow(f->DBGridsalequote, 1);
        currentBillId = QStringLiteral("ID-X"); // another window's save overwrote it

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        modal.handler = answerLineDialogs(QStringLiteral("9"));
        if (change == QLatin1String("add")) {
            QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
            QCOMPARE(modal.shown, (QStringList{"frmSelectFit", "frmMdf"}));
            QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 单价, 数量, 金额, 折扣, 折后金额 from 销售订单明细 "
                                                   "where 编号 = 'HP007'")),
                     QStringList{"HP007|4|1|4|1|4"});
        } else if (change == QLatin1String("edit")) {
            okvtest::clickCell(f->DBGridSaleFit, 1, OlNo);
            QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
            QCOMPARE(modal.shown, QStringList{"frmMdf"});
        } else {
            okvtest::clickCell(f->DBGridSaleFit, 1, OlNo);
            QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("删除后将不能恢复你确定要继续吗?"));
            QVERIFY(boxes.boxes[0].icon == msg::Icon::Question);
        }
        if (change != QLatin1String("delete"))
            QCOMPARE(auditKind, 2);
        QCOMPARE(currentBillId, b);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 应收款, 实收款, 挂账金额 from 销售订单 where ID = 'ID-B'")),
                 QStringList{total + "|" + total + "|0"});
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 %1/%1/0 [%2]").arg(total, lines.join(QLatin1Char(','))));
        QCOMPARE(f->DBGridSaleFit->currentIndex().row(), 0);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 应收款, 实收款, 挂账金额 from 销售订单 where ID = 'ID-A'")),
                 QStringList{"1|1|0"});
    }

    // Another workstation approved or cancelled the order this window still
    // lists, or it is gone from the database with its lines (as a restore of
    // an older backup takes it): adding, editing or deleting a line is
    // refused with nothing changed, saying which, and the list drops the order.
    void lineChangeAfterAnotherWorkstation_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("state"); // "gone": the order and its lines deleted
        for (const char *change : {"add", "edit", "delete"})
            for (const char *state : {"已审核", "取消", "gone"})
                QTest::addRow("%s after %s", change, state) << QString::fromLatin1(change) << QString::fromUtf8(state);
    }

    void lineChangeAfterAnotherWorkstation()
    {
        QFETCH(QString, change);
        QFETCH(QString, state);
        addGoods(fixture(), "HP007,新品,一号仓,9,4");
        addGoods(fixture(), "HP002,垫片,一号仓,9,3");
        const QString a = addOrder(fixture(), {"A", "2024-05-03", pending, {6, 6, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", pending, {6, 6, 0}});
        addLine(fixture(), a, "HP002,垫片,一号仓,2,3");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        auto f = openForm(1);
        QCOMPARE(f->selectedOrderId(), a);
        const bool gone = state == QLatin1String("gone");
        m_db->elsewhere([&state, gone](const QSqlDatabase &c) {
            if (gone)
                takeOrder(c, QStringLiteral("ID-A"));
            else
                execute(c, QStringLiteral("update 销售订单 set 当前状态 = :s where ID = 'ID-A'"), {{"s", state}});
        });
        const QString before = snapshot(db());

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        modal.handler = answerLineDialogs(QStringLiteral("5"));
        if (change == QLatin1String("add"))
            QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        else if (change == QLatin1String("edit"))
            QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
        else
            QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        QCOMPARE(boxes.texts().size(), change == QLatin1String("delete") ? 2 : 1);
        QCOMPARE(boxes.texts().last(), gone ? orderGoneText : orderNotPendingText);
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), QStringList{"B"});
        QCOMPARE(f->selectedOrderId(), b);
    }

    // 通过 approves the selected order (not the highlighted row, nor what
    // another window left in currentBillId), storing the field being edited
    // first: stock out, the "CK-" ledger, the order "已审核" with the
    // window's 挂账金额, the sales bill under the order's ID; the pending
    // list is read again from its first order. A shortage refuses with
    // nothing written and the order still selected.
    void approveThroughTheWindow()
    {
        addGoods(fixture(), "HP001,六角螺栓,一号仓,10,2");
        addGoods(fixture(), "HP002,垫片,二号仓,5,3");
        addOrder(fixture(), {"A", "2024-05-03", pending, {1, 1, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", pending, {12, 12, 0}, "KH02.乙商行", "李四", "0731-2"});
        const QString c = addOrder(fixture(), {"C", "2024-05-01", pending, {500, 500, 0}});
        addLine(fixture(), b, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), b, "HP002,垫片,二号仓,2,3");
        addLine(fixture(), c, "HP001,六角螺栓,一号仓,50,10");
        auto f = openForm(1);
        clickRow(f->DBGridsalequote, 1);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_PageDown);
        currentBillId = QStringLiteral("ID-X");
        typeText(f->Edit8, QStringLiteral("7.5"));
        QCOMPARE(f->Edit9->text(), QStringLiteral("4.5"));
        f->Memo1->setFocus();
        okvtest::pasteInto(f->Memo1, QStringLiteral("急'件"));
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{orderApprovedText});
        QVERIFY(modal.shown.isEmpty()); // 打印销售单 not ticked
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态, 实收款, 挂账金额, 备注 from 销售订单 where ID = 'ID-B'")),
                 QStringList{"已审核|7.5|4.5|急'件"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 仓位, 库存 from 货品目录 order by 编号")),
                 (QStringList{"HP001|一号仓|7", "HP002|二号仓|3"}));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 引用ID, 引用类别, 单据类别, 相关单位, 单据备注 from 出入库单")),
                 QStringList{"ID-B|货品销售|出库|KH02.乙商行|急'件"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2);
        const QStringList bill = rowTexts(db(), QStringLiteral("select ID, 单据编号, 日期, 挂账金额 from 销售单"));
        QCOMPARE(bill.size(), 1);
        QCOMPARE(bill.first().section(QLatin1Char('|'), 0, 0), b);
        QVERIFY(bill.first().section(QLatin1Char('|'), 1, 1).startsWith(QLatin1String("XSCK-")));
        QCOMPARE(f->No->text(), bill.first().section(QLatin1Char('|'), 1, 1));
        QCOMPARE(bill.first().section(QLatin1Char('|'), 3), QStringLiteral("4.5"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售明细 where ID = 'ID-B'")), 2);
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), (QStringList{"A", "C"}));
        QCOMPARE(f->selectedOrderId(), QStringLiteral("ID-A"));

        // 50 of 7: refused, nothing written, C stays selected with its lines.
        clickRow(f->DBGridsalequote, 1);
        const QString before = snapshot(db());
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("货品编号:HP001名称:六角螺栓库存不足,操作被取消"));
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-C row1 500/500/0 [HP001]"));
    }

    // 取消 asks first; Yes marks the selected order "取消" (its lines stay),
    // the list is read again and its first order selected; the only order
    // cancelled leaves an empty list and lines grid. An order approved
    // elsewhere meanwhile stays approved.
    void cancelMarksTheOrder()
    {
        const QString a = addOrder(fixture(), {"A", "2024-05-01", pending, {6, 6, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-03"});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        auto f = openForm(1);
        QCOMPARE(f->selectedOrderId(), b);
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态 from 销售订单 order by 流水号")), (QStringList{"待审核", "待审核"}));
        QTest::keyClick(f->DBGridsalequote, Qt::Key_PageDown); // the highlight alone moves
        currentBillId = QStringLiteral("ID-X");
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("您确定要取消吗?"));
        QVERIFY(boxes.boxes[1].icon == msg::Icon::Question);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 当前状态 from 销售订单 order by 流水号")),
                 (QStringList{"A|待审核", "B|取消"}));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售订单明细 where ID = 'ID-B'")), 1);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-A row0 6/6/0 [HP001]"));

        m_db->elsewhere([](const QSqlDatabase &c) {
            execute(c, QStringLiteral("update 销售订单 set 当前状态 = '已审核' where ID = 'ID-A'"));
        });
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), orderNotPendingText);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态 from 销售订单 where ID = 'ID-A'")), QStringList{"已审核"});
        QCOMPARE(shown(f.get()), QStringLiteral(" row-1 // []"));
        QCOMPARE(f->DBGridsalequote->model()->rowCount(), 0);
    }

    // 删除 of an audited order (flag 51, read when the window opens; once
    // mode 1 has hidden it, mode 2 leaves it hidden) asks, removes the order
    // and its lines together, shows "删除成功！" and lists the audited orders
    // again; the sales bill made from the order (same ID) and its lines stay.
    void deleteAuditedOrder()
    {
        const QString a = addOrder(fixture(), {"A", "2024-05-03", approved, {6, 6, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", approved, {6, 6, 0}});
        addOrder(fixture(), {"P", "2024-05-02", pending, {6, 6, 0}});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        addLine(fixture(), b, "HP003,螺母,一号仓,2,3");
        execute(fixture(), QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 当前状态) values ('ID-B', 'XSCK-1', '2024-05-02', '已审核')"));
        execute(fixture(), QStringLiteral("insert into 销售明细 (ID, 编号, 数量) values ('ID-B', 'HP002', 2)"));

        auto f = openForm(1);
        QVERIFY(f->SpeedButton2->isHidden());
        QVERIFY(f->SpeedButton9->isHidden());
        QVERIFY(f->SpeedButton10->isHidden());
        QVERIFY(!f->Panel2->isHidden());
        QVERIFY(!f->SpeedButton6->isHidden());
        // Mode 2 shows no 删除 without flag 51, nor with it once mode 1 has hidden it.
        f->switchMode(2);
        QVERIFY(f->SpeedButton2->isHidden());
        QVERIFY(!f->SpeedButton9->isHidden());
        QVERIFY(!f->SpeedButton10->isHidden());
        QVERIFY(f->Panel2->isHidden());
        QVERIFY(f->SpeedButton6->isHidden());
        QVERIFY(f->findChild<QPushButton *>(QStringLiteral("SpeedButtonReversal"))->isHidden());
        privilegeFlags[51] = QStringLiteral("True");
        f->switchMode(1);
        QVERIFY(f->SpeedButton2->isHidden());
        f->switchMode(2);
        QVERIFY(f->SpeedButton2->isHidden());
        // Opened on the audited orders with the flag, it has 删除.
        f.reset();
        f = openForm(2);
        QVERIFY(!f->SpeedButton2->isHidden());
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), (QStringList{"A", "B", "合计："}));

        clickRow(f->DBGridsalequote, 1);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_End, Qt::ControlModifier);
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"删除后将不能恢复你确定要继续吗?"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售订单")), 3);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"删除后将不能恢复你确定要继续吗?", "删除后将不能恢复你确定要继续吗?", "删除成功！"}));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号 from 销售订单 order by 单据编号")), (QStringList{"A", "P"}));
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 编号 from 销售订单明细")), QStringList{"ID-A|HP001"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 单据编号 from 销售单")), QStringList{"ID-B|XSCK-1"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 编号 from 销售明细")), QStringList{"ID-B|HP002"});
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), (QStringList{"A", "合计："}));
        QCOMPARE(f->selectedOrderId(), a);
    }

    // 导出明细: the 15 line columns from 编号 and the count row; 导出主表: the
    // 20 order columns with 传真, the "合计：" row last, no count row, the
    // widths of the sheet; with the "合计：" row highlighted it does nothing.
    void exportsReadBack()
    {
        const QString a = addOrder(fixture(), {"0012", "2024-05-03", approved, {6, 4, 2}});
        addOrder(fixture(), {"0013", "2024-05-02", approved, {10, 10, 0}});
        addLine(fixture(), a, "0001,六角螺栓,一号仓,3,2,0.5");
        addLine(fixture(), a, "0002,垫片,二号仓,1,2");
        auto f = openForm(2);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton9, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        xlsx::Rows rows = book.sheet(0, &error);
        QCOMPARE(rows.size(), 4);
        QStringList titles;
        for (int c = 0; c < 16; ++c)
            titles << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(titles, (QStringList{"编号", "名称", "规格", "单位", "数量", "单价", "金额", "折扣", "折后金额", "仓位",
                                      "供应商", "类别", "辅助数量", "辅助单位", "换算比率", ""}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("0001"));
        QCOMPARE(xlsx::cellAt(rows, 1, 8).number, 3.0);
        QCOMPARE(xlsx::cellAt(rows, 2, 9).text, QStringLiteral("二号仓"));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("满足条件记录的总数为：2条"));

        path.clear();
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton10, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        QVERIFY2(book.open(path, &error), qPrintable(error));
        rows = book.sheet(0, &error);
        QCOMPARE(rows.size(), 4); // titles, two orders, 合计：
        titles.clear();
        for (int c = 0; c < 21; ++c)
            titles << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(titles, (QStringList{"单据编号", "日期", "购买单位", "经办人", "联系电话", "应收款", "实收款", "挂账金额",
                                      "单位编号", "联系人", "地址", "客户折扣", "开票员", "送货员", "发货员", "复核员",
                                      "销售单位", "传真", "销售单位编号", "备注", ""}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("0012"));
        QCOMPARE(xlsx::cellAt(rows, 1, 17).text, QStringLiteral("0731-9999"));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("合计："));
        QCOMPARE(xlsx::cellAt(rows, 3, 5).number, 16.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 6).number, 14.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 7).number, 2.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 2).type, xlsx::Cell::Empty);
        const QList<double> widths = book.columnWidths(0, &error);
        auto near = [&widths](int sheetColumn, double width) {
            const double w = widths.value(sheetColumn - 1);
            return w >= width && w < width + 1;
        };
        for (int c : {1, 2, 4})
            QVERIFY2(near(c, 15), qPrintable(QString::number(c)));
        QVERIFY(near(6, 20));
        for (int c : {3, 5, 7, 20})
            QVERIFY2(widths.value(c - 1) < 10, qPrintable(QString::number(c)));

        // The highlight on 合计： after the export: a second export does nothing.
        QCOMPARE(f->DBGridsalequote->currentIndex().row(), 2);
        path.clear();
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton10, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(path.isEmpty());
    }

    // 销售订单 prints the selected order as stored (not the highlighted
    // row), in both modes: the header objects, each line in its own band in
    // the order stored, the sums of 折后金额, 数量 and 辅助数量 (0 without
    // lines); the list is read again after the preview, the printed order
    // selected.
    void printSelectedOrder_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("lines");
        for (int mode : {1, 2})
            for (int lines : {0, 1, 3})
                QTest::addRow("mode %d, %d lines", mode, lines) << mode << lines;
    }

    void printSelectedOrder()
    {
        QFETCH(int, mode);
        QFETCH(int, lines);
        companyName = QStringLiteral("甲");
        companyAddress = QStringLiteral("长沙");
        companyPhone = QStringLiteral("0731-1");
        companyFax = QStringLiteral("0731-2");
        mainBusiness = QStringLiteral("五金");
        const QString state = mode == 1 ? pending : approved;
        addOrder(fixture(), {"A", "2024-05-03", state, {1, 1, 0}});
        const QString b = addOrder(fixture(), {"B", "2024-05-02", state, {26, 20, 6}, "KH02.乙商行"});
        addOrder(fixture(), {"C", "2024-05-01", state, {1, 1, 0}});
        const QStringList specs = {"HP001,螺栓,一号仓,2,3,0.5", "HP002,垫片,一号仓,4,5", "HP003,螺母,二号仓,1,2.5"};
        for (int i = 0; i < lines; ++i)
            addLine(fixture(), b, specs.at(i));
        auto f = openForm(mode);
        clickRow(f->DBGridsalequote, 1);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_End, Qt::ControlModifier);
        currentBillId = QStringLiteral("ID-X");

        okvtest::PreviewRecorder preview([&] { return columnTexts(f->DBGridsalequote, SoBillNo); });
        QCOMPARE(f->SpeedButton4->text(), QStringLiteral("销售订单"));
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(preview.modal.shown, QStringList{"ReportPreview"});
        QCOMPARE(preview.printed.size(), 1);
        QCOMPARE(currentBillId, b);
        const report::Layout &l = preview.printed.first();
        const QList<std::pair<const char *, QString>> header = {
            {"Memo1", "甲货品销售订单"}, {"Memo2", "销售单位:"},       {"Memo10", "购买单位:"},
            {"Memo12", "实收款:"},       {"Memo13", "20"},              {"Memo15", "6"},
            {"Memo9", "B"},              {"Memo5", "2024-05-02"},       {"Memo3", "BM01.销售一部"},
            {"Memo7", "备注B"},          {"Memo33", "KH02.乙商行"},     {"Memo28", "开票员:E04.开票"},
            {"Memo29", "送货员:E05.送货"}, {"Memo30", "发货员:E06.发货"}, {"Memo31", "复核员:E07.复核"},
            {"Memo6", "地址：长沙  电话：0731-1   传真:0731-2"}, {"Memo8", "五金"},
            {"Memo11", "Oskavel商业进销存-标准版"}};
        for (const auto &[object, text] : header)
            QCOMPARE(okvtest::textsOf(l, QString::fromLatin1(object)), QStringList{text});
        const QHash<int, QStringList> sums = {{0, {"0", "0", "0"}}, {1, {"3", "2", "0.2"}}, {3, {"25.5", "7", "0.7"}}};
        QCOMPARE(okvtest::textsOf(l, "Memo27"), QStringList{sums[lines].at(0)});
        QCOMPARE(okvtest::textsOf(l, "Memo26"), QStringList{sums[lines].at(1)});
        QCOMPARE(okvtest::textsOf(l, "Memo25"), QStringList{sums[lines].at(2)});
        const QStringList names = QStringList{"螺栓", "垫片", "螺母"}.mid(0, lines);
        QCOMPARE(okvtest::textsOf(l, "Memo18"), names);
        QCOMPARE(okvtest::textsOf(l, "Memo24"), (QStringList{"3", "20", "2.5"}.mid(0, lines)));
        QCOMPARE(okvtest::textsOf(l, "Memo35"), (QStringList{"0.5", "1", "1"}.mid(0, lines)));
        QCOMPARE(okvtest::textsOf(l, "Memo21"), (QStringList{"2", "4", "1"}.mid(0, lines)));
        // Each line's own band shows above (Memo18 …); here the bands' order.
        QStringList bands = {"报表标题1", "主项头1", "主项头2", "主项头3"};
        if (lines > 0)
            bands << "主项数据1";
        bands << "主项脚1" << "页脚1";
        QCOMPARE(bandsOf(l), bands);
        const QStringList all = mode == 1 ? QStringList{"A", "B", "C"} : QStringList{"A", "B", "C", "合计："};
        QCOMPARE(columnTexts(f->DBGridsalequote, SoBillNo), all);
        QCOMPARE(f->selectedOrderId(), b);
        QCOMPARE(f->DBGridsalequote->currentIndex().row(), 1);
        QCOMPARE(columnTexts(f->DBGridSaleFit, OlNo).size(), lines);

        // Signatures only as captions.
        printSignature = 1;
        okvtest::PreviewRecorder again;
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(okvtest::textsOf(again.printed.first(), "Memo28"), QStringList{"开票员:"});
        QCOMPARE(okvtest::textsOf(again.printed.first(), "Memo31"), QStringList{"复核员:"});
    }

    // With 打印销售单 ticked, 通过 shows "审核成功" and then previews the new
    // sales bill as stored: "货品销售单", its number and lines.
    void approvePrintsTheBillWhenTicked()
    {
        companyName = QStringLiteral("甲");
        addGoods(fixture(), "HP001,六角螺栓,一号仓,10,2");
        const QString a = addOrder(fixture(), {"A", "2024-05-03", pending, {6, 6, 0}});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2,0.5");
        auto f = openForm(1);
        QVERIFY(!f->CheckBox1->isChecked());
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton, {}, QPoint(8, f->CheckBox1->height() / 2));
        QVERIFY(f->CheckBox1->isChecked());
        okvtest::BoxRecorder boxes;
        okvtest::PreviewRecorder preview;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{orderApprovedText});
        QCOMPARE(preview.printed.size(), 1);
        const report::Layout &l = preview.printed.first();
        QCOMPARE(okvtest::textsOf(l, "Memo1"), QStringList{"甲货品销售单"});
        QCOMPARE(okvtest::textsOf(l, "Memo9"), QStringList{f->No->text()});
        QCOMPARE(okvtest::textsOf(l, "Memo5"), QStringList{"2024-06-03"});
        QCOMPARE(okvtest::textsOf(l, "Memo18"), QStringList{"六角螺栓"});
        QCOMPARE(okvtest::textsOf(l, "Memo27"), QStringList{"3"});
        QCOMPARE(f->orderList()->rowCount(), 0);
    }

    // The two menu items open one maximised window among the MDI children
    // and switch it in place between the modes: caption, status bar, panel
    // and bar per mode, the list of the mode.
    void openFromMenu()
    {
        privilegeFlags[51] = QStringLiteral("True");
        addOrder(fixture(), {"P", "2024-05-03", pending, {6, 6, 0}});
        addOrder(fixture(), {"A", "2024-05-02", approved, {6, 6, 0}});
        frmMain = new TfrmMain;
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();
        registerSalesMenu(frmMain);
        QAction *audit = frmMain->item(QStringLiteral("N33"));
        QAction *list = frmMain->item(QStringLiteral("N38"));
        QVERIFY(audit->isEnabled());
        QVERIFY(list->isEnabled());
        QCOMPARE(audit->text(), QStringLiteral("销售订单审核"));
        QCOMPARE(list->text(), QStringLiteral("销售订单"));

        audit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0]->widget(), frmSaleQuote.data());
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(auditListMode, 1);
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[销售订单审核]"));
        QCOMPARE(columnTexts(frmSaleQuote->DBGridsalequote, SoBillNo), QStringList{"P"});
        QVERIFY(frmSaleQuote->Panel2->isVisible());

        list->trigger();
        subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(auditListMode, 2);
        QCOMPARE(frmSaleQuote->windowTitle(), QStringLiteral("销售订单"));
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[销售订单]"));
        QCOMPARE(columnTexts(frmSaleQuote->DBGridsalequote, SoBillNo), (QStringList{"A", "合计："}));
        QCOMPARE(frmSaleQuote->selectedOrderId(), QStringLiteral("ID-A"));
        QVERIFY(!frmSaleQuote->Panel2->isVisible());
        QVERIFY(frmSaleQuote->SpeedButton10->isVisible());
        // Opened as the audit, the window keeps 删除 hidden.
        QVERIFY(!frmSaleQuote->SpeedButton2->isVisible());

        audit->trigger();
        QCOMPARE(columnTexts(frmSaleQuote->DBGridsalequote, SoBillNo), QStringList{"P"});
        QCOMPARE(frmSaleQuote->selectedOrderId(), QStringLiteral("ID-P"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmSaleQuote.isNull());
        // Opened as the list of audited orders, it shows 删除.
        list->trigger();
        QVERIFY(frmSaleQuote->SpeedButton2->isVisible());
        area.reset();
        delete frmMain.data();
    }
};

QTEST_MAIN(TestSaleQuote)
#include "tst_sale_quote.moc"
