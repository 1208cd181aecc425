// Bulk price adjustment: the filter lines, the operators and rounding, the
// messages of lines without values, all-or-nothing on a failure, and the
// stock view reloading after a run.

#include "FormMessages.h"
#include "PriceAdjust.h"
#include "StockView.h"
#include "StockViewTools.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "frmCangKu.h"
#include "frmTiaojia.h"
#include "gUnitVemtrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace okv;
using namespace okv::catalog;
using namespace okv::stock;

// The declaration lets the request travel through QVariant, which addColumn() and QFETCH need. It
// has to stand at global scope and before the first use of the type in a data table.
Q_DECLARE_METATYPE(okv::catalog::PriceAdjustment)

namespace {

using Status = PriceAdjustResult::Status;

// Purchase prices of P1 … P5; every selling price starts at 99.
const QList<double> purchasePrices = {2, 5, 5.5, 10, 1.23456};
// What the goods show when a run updates none of them. No rule in the tables computes 99, so a 99
// read back means the row was left alone.
const QList<double> untouched = {99, 99, 99, 99, 99};

// Inserts the goods in list order over the fixture connection, while the code under test works on
// okv::db(). The order of insertion ties P1 to index 0 of every expected list, P2 to index 1 and
// so on.
void addFixture(bool withoutPurchasePrice = false)
{
    Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, 进货价, 出货价) values (:c, :n, '一号库', :p, 99)"));
    for (int i = 0; i < purchasePrices.size(); ++i)
        q.exec({{"c", QStringLiteral("P%1").arg(i + 1)}, {"n", QStringLiteral("货品%1").arg(i + 1)},
                {"p", purchasePrices.at(i)}});
    // The invalid QVariant is bound as NULL. P6 goes in last, so the first five keep their places
    // and sellingPrices() shows P6 only when asked for six rows.
    if (withoutPurchasePrice)
        q.exec({{"c", QStringLiteral("P6")}, {"n", QStringLiteral("无进价")}, {"p", QVariant()}});
}

// Reads the prices back in key order, so index i belongs to purchasePrices.at(i). With fewer goods
// than asked for, the list comes out shorter and the comparison fails on its length.
QList<double> sellingPrices(int rows = 5)
{
    QList<double> prices;
    Sql q(okv::db(), QStringLiteral("select 出货价 from 货品目录 order by 流水号"));
    q.exec();
    while (q.next() && prices.size() < rows)
        prices << q.value(0).toDouble();
    return prices;
}

// One ticked filter line. Both bounds stay text, because empty and malformed input is part of what
// is tested; b matters only to the two range lines, 4 and 5.
struct Tick {
    Tick(int l, const char *x = "", const char *y = "") : line(l), a(QString::fromUtf8(x)), b(QString::fromUtf8(y)) {}
    int line; // 1 … 6 as the dialog lists them
    QString a;
    QString b;
};

// Builds a request from the ticked lines alone; the others keep their default state. Each tick is
// stored by its number, so the order in the braces is lost: {4, …}, {3, …} fills index 3 and then
// index 2. The number must be 1 … 6, as it is not checked here.
PriceAdjustment request(PriceOp op, const QString &v, std::initializer_list<Tick> ticks)
{
    PriceAdjustment r;
    r.op = op;
    r.value = v;
    for (const Tick &t : ticks)
        r.lines[size_t(t.line - 1)] = {true, t.a, t.b};
    return r;
}

const QString needEqual = QStringLiteral("请输入进货价等于某个值再进行调价");
const QString needBelow = QStringLiteral("请输入进货价小于某个值在进行更新");
const QString needAbove = QStringLiteral("请输入进货价大于某个值再进行调价");
const QString needAtLeast = QStringLiteral("请输入进货价大于等于某个值再进行调价");
const QString needAtMost = QStringLiteral("请输入进货价小于等于某个值在进行更新");

// The view is kept in the global pointer, through which cleanup() deletes it; a caller must not
// delete the returned pointer itself.
TfrmCangKu *showStockView()
{
    frmCangKu = new TfrmCangKu;
    frmCangKu->show();
    return frmCangKu;
}

} // namespace

class TestPriceAdjust : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    // A skip here makes QtTest skip all tests of the class, so none of them has to check for the
    // engine again.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel");
    }

    // QtTest calls this before every data row as well, so each row starts on a new database and
    // addFixture() can insert the same codes again.
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }

    // The windows go before the database they read from. A dialog that was already freed has left
    // its pointer null, and deleting null does nothing. The openers are emptied so that what one
    // test registers does not reach the next.
    void cleanup()
    {
        delete frmTiaojia.data();
        delete frmCangKu.data();
        stockViewOpeners = StockViewOpeners();
        m_db.reset();
    }

    // The column types must match those named in QFETCH exactly, which is why the status travels
    // as an int. Expected prices are listed for P1 … P5.
    void rules_data()
    {
        QTest::addColumn<PriceAdjustment>("req");
        QTest::addColumn<QList<double>>("expected");
        QTest::addColumn<QStringList>("notices");
        QTest::addColumn<int>("status");
        const int done = int(Status::Done);
        using L = QList<double>;
        using S = QStringList;

        // Only P2 costs 5, and its new price is 5 + 1 = 6: the calculation starts from the
        // purchase price, not from the old 99.
        QTest::newRow("= a, +") << request(PriceOp::Add, "1", {{1, "5"}}) << L{99, 6, 99, 99, 99} << S{} << done;
        // P1 gives 2 × 2 = 4 and P5 gives 1.23456 × 2 = 2.46912, stored as 2.4691. P2 at exactly 5
        // stays out.
        QTest::newRow("< a, *") << request(PriceOp::Multiply, "2", {{2, "5"}}) << L{4, 99, 99, 99, 2.4691} << S{}
                                << done;
        // 5.5 - 12 = -6.5 and 10 - 12 = -2 are stored as they are; there is no floor at zero.
        QTest::newRow("> a, - to a negative price")
            << request(PriceOp::Subtract, "12", {{3, "5"}}) << L{99, 99, -6.5, -2, 99} << S{} << done;
        // Both bounds are exclusive: of 5, 5.5 and 10 only 5.5 lies between, and 5.5 / 2 = 2.75.
        QTest::newRow("a < p < b, /") << request(PriceOp::Divide, "2", {{4, "5", "10"}}) << L{99, 99, 2.75, 99, 99}
                                      << S{} << done;
        QTest::newRow("a < p < b, a = b selects nothing")
            << request(PriceOp::Add, "1", {{4, "5", "5"}}) << untouched << S{} << done;
        QTest::newRow("a <= p <= b, a = b") << request(PriceOp::Add, "1", {{5, "5", "5"}}) << L{99, 6, 99, 99, 99}
                                            << S{} << done;
        QTest::newRow("a <= p <= b, * 1.2") << request(PriceOp::Multiply, "1.2", {{5, "5", "10"}})
                                            << L{99, 6, 6.6, 12, 99} << S{} << done;
        QTest::newRow("all, / rounds to 4 decimals")
            << request(PriceOp::Divide, "3", {{6}}) << L{0.6667, 1.6667, 1.8333, 3.3333, 0.4115} << S{} << done;
        // Rounding is applied even when the operation changes nothing: 1.23456 + 0 is stored as
        // 1.2346.
        QTest::newRow("all, + 0 rounds") << request(PriceOp::Add, "0", {{6}}) << L{2, 5, 5.5, 10, 1.2346} << S{}
                                         << done;
        QTest::newRow("values with a leading or trailing point")
            << request(PriceOp::Add, ".5", {{2, "5."}}) << L{2.5, 99, 99, 99, 1.7346} << S{} << done;
        // P2 matches both lines and ends at 5 × 2 = 10, not 20, since the second line starts from
        // the purchase price again.
        QTest::newRow("a row of two lines, same price")
            << request(PriceOp::Multiply, "2", {{1, "5"}, {5, "5", "10"}}) << L{99, 10, 11, 20, 99} << S{} << done;
        QTest::newRow("empty a skipped, the rest runs")
            << request(PriceOp::Multiply, "1.2", {{1, ""}, {6}}) << L{2.4, 6, 6.6, 12, 1.4815} << S{needEqual}
            << done;
        QTest::newRow("messages of every line")
            << request(PriceOp::Add, "1", {{2, ""}, {3, ""}, {4, "", ""}, {5, "", ""}}) << untouched
            << S{needBelow, needAbove, needAbove, needAtLeast} << done;
        QTest::newRow("missing b") << request(PriceOp::Add, "1", {{4, "5", ""}, {5, "5", ""}}) << untouched
                                   << S{needBelow, needAtMost} << done;
        QTest::newRow("no line ticked") << request(PriceOp::Add, "1", {}) << untouched << S{} << done;
        QTest::newRow("no value") << request(PriceOp::Add, "", {{2, "5"}, {6}}) << untouched << S{}
                                  << int(Status::NoValue);
        QTest::newRow("no value after a skipped line")
            << request(PriceOp::Add, "", {{1, ""}, {2, "5"}}) << untouched << S{needEqual} << int(Status::NoValue);
        QTest::newRow("no value, no line that needs it")
            << request(PriceOp::Add, "", {{1, ""}}) << untouched << S{needEqual} << done;
        // A zero divisor matters only when there is a price to divide. 5 < p < 5 selects nothing,
        // so this is no failure.
        QTest::newRow("/ 0 that selects no row") << request(PriceOp::Divide, "0", {{4, "5", "5"}}) << untouched << S{}
                                                  << done;
    }
    void rules()
    {
        QFETCH(PriceAdjustment, req);
        QFETCH(QList<double>, expected);
        QFETCH(QStringList, notices);
        QFETCH(int, status);
        addFixture();
        const PriceAdjustResult r = adjustPrices(okv::db(), req);
        QCOMPARE(int(r.status), status);
        QCOMPARE(r.notices, notices);
        // NoValue leaves the error text empty too; the status alone tells the caller.
        QVERIFY(r.error.isEmpty());
        QCOMPARE(sellingPrices(), expected);
    }

    // Lines worked before the failing one are undone as well.
    void failureChangesNothing_data()
    {
        QTest::addColumn<PriceAdjustment>("req");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("notices");
        QTest::newRow("/ 0 at a later line") << request(PriceOp::Divide, "0", {{4, "5", "5"}, {3, "5"}})
                                            << "运算值为0" << QStringList{};
        QTest::newRow("a lone point in a") << request(PriceOp::Add, "1", {{1, "5"}, {3, "."}})
                                           << "“.”不是有效的数值" << QStringList{};
        QTest::newRow("a lone point in v") << request(PriceOp::Add, ".", {{1, "5"}}) << "“.”不是有效的数值"
                                           << QStringList{};
        QTest::newRow("a row without purchase price")
            << request(PriceOp::Multiply, "2", {{1, "5"}, {6}}) << "P6 无进价" << QStringList{};
        QTest::newRow("messages after the failing line are not shown")
            << request(PriceOp::Divide, "0", {{2, "5"}, {3, ""}}) << "运算值为0" << QStringList{};
        QTest::newRow("messages before the failure are kept")
            << request(PriceOp::Add, "1", {{1, ""}, {2, "."}}) << "不是有效的数值" << QStringList{needEqual};
    }
    void failureChangesNothing()
    {
        QFETCH(PriceAdjustment, req);
        QFETCH(QString, error);
        QFETCH(QStringList, notices);
        addFixture(true);
        const PriceAdjustResult r = adjustPrices(okv::db(), req);
        QCOMPARE(int(r.status), int(Status::Failed));
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        QCOMPARE(r.notices, notices);
        QCOMPARE(sellingPrices(6), (QList<double>{99, 99, 99, 99, 99, 99}));
    }

    // The database refuses a price of the second line after the first has
    // written: the first line's prices go back too.
    void databaseErrorMidwayChangesNothing()
    {
        addFixture();
        // Schema changes cannot be prepared on PostgreSQL; no values in them.
        QSqlQuery ddl(m_db->fixture());
        QVERIFY(ddl.exec(okvtest::engine() == Driver::SQLite
                             ? QStringLiteral("create trigger price_cap before update of 出货价 on 货品目录 when "
                                              "new.出货价 > 1000 begin select raise(abort, 'price cap'); end")
                             : QStringLiteral("alter table 货品目录 add constraint price_cap check (出货价 <= 1000)")));
        const PriceAdjustResult r =
            adjustPrices(okv::db(), request(PriceOp::Multiply, "200", {{1, "5"}, {3, "5"}}));
        QCOMPARE(int(r.status), int(Status::Failed));
        QVERIFY2(r.error.startsWith(QStringLiteral("修改货品目录失败：数据库未能执行此操作。")), qPrintable(r.error));
        QCOMPARE(sellingPrices(), untouched);
        // The connection is usable afterwards: the transaction was ended.
        QCOMPARE(int(adjustPrices(okv::db(), request(PriceOp::Multiply, "200", {{1, "5"}})).status),
                 int(Status::Done));
        QCOMPARE(sellingPrices(), (QList<double>{99, 1000, 99, 99, 99}));
    }

    // From the stock view's 调价: "处理完毕", the stock view lists all goods
    // again with the new prices, and the dialog is gone.
    void runReloadsStockView()
    {
        addFixture();
        // Has to run before the click on btnPrice below, which relies on the registered openers.
        registerStockViewTools();
        TfrmCangKu *view = showStockView();
        view->ComboBox1->setCurrentIndex(int(SearchMode::Code));
        // Narrows the list to one row, so that the five rows found after the run can only come
        // from a reload.
        view->EditContent->setText(QStringLiteral("P1"));
        QCOMPARE(view->goodsList()->goodsRowCount(), 1);
        QVERIFY(view->onGoodsRow());

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        // Plays the user while the click on btnPrice is still being handled: ticks the line for
        // all goods, sets "* 2" and presses OK. The dialog's result is then handed back as that of
        // the modal call.
        modal.handler = [](QDialog *d) {
            auto *dlg = qobject_cast<TfrmTiaojia *>(d);
            d->show();
            dlg->CheckBox6->setChecked(true);
            dlg->ComboBox2->setCurrentIndex(dlg->ComboBox2->findText(QStringLiteral("*")));
            dlg->Edit1->setText(QStringLiteral("2"));
            dlg->btnOK->click();
            return d->result();
        };
        view->btnPrice->click();
        QCOMPARE(modal.shown, QStringList{"frmTiaojia"});
        QCOMPARE(boxes.texts(), QStringList{"处理完毕"});
        QCOMPARE(sellingPrices(), (QList<double>{4, 10, 11, 20, 2.4691}));

        const GoodsListModel *list = view->goodsList();
        QCOMPARE(list->goodsRowCount(), 5);
        QCOMPARE(list->data(list->index(0, ColSellPrice)).toString(), QStringLiteral("4"));
        // The label in the totals row tells which kind of load filled the list: labelReload here,
        // labelSearch after a search.
        QCOMPARE(list->field(list->totalsRow(), ColCode).toString(), labelReload);

        // The pointer is still set because the deletion is only queued. No event loop runs in the
        // test, so the deferred delete has to be sent by hand before the pointer turns null.
        QVERIFY(frmTiaojia); // freed once the close is processed
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frmTiaojia);
    }

    void dialogStaysOpen_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("box");
        QTest::newRow("no value") << "+" << "" << "运算值不能为空";
        QTest::newRow("/ 0") << "/" << "0" << "运算值为0，不能作除数，所有价格均未改变";
    }
    // Nothing is written, the stock view keeps its list, the dialog stays.
    void dialogStaysOpen()
    {
        QFETCH(QString, op);
        QFETCH(QString, value);
        QFETCH(QString, box);
        addFixture();
        TfrmCangKu *view = showStockView();
        view->ComboBox1->setCurrentIndex(int(SearchMode::Code));
        view->EditContent->setText(QStringLiteral("P1"));

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        // Returns at once without pressing anything, so that openPriceAdjust() comes back with the
        // dialog still alive and the test can work on it from outside.
        modal.handler = [](QDialog *d) {
            d->show();
            return int(QDialog::Rejected);
        };
        openPriceAdjust(view);
        TfrmTiaojia *dlg = frmTiaojia;
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("调价"));
        QCOMPARE(dlg->ComboBox1->currentText(), QStringLiteral("出货价"));
        QCOMPARE(dlg->ComboBox2->currentText(), QStringLiteral("+"));
        // A ticked line with its value is needed for both rows: without one the run would not ask
        // for the operand, and without a selected row a divisor of 0 would be accepted.
        dlg->CheckBox3->setChecked(true);
        dlg->Edit3->setText(QStringLiteral("5"));
        dlg->ComboBox2->setCurrentIndex(dlg->ComboBox2->findText(op));
        dlg->Edit1->setText(value);
        dlg->btnOK->click();

        QCOMPARE(boxes.texts(), QStringList{box});
        QCOMPARE(sellingPrices(), untouched);
        // Carries out any deletion the click might have queued, so the checks below would notice a
        // dialog that had closed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmTiaojia);
        QVERIFY(dlg->isVisible());
        QCOMPARE(view->goodsList()->goodsRowCount(), 1);
        // Row 1 is the totals row below the single goods row. It still carries the search label,
        // so the list was not loaded again.
        QCOMPARE(view->goodsList()->field(1, ColCode).toString(), labelSearch);
    }

    // Digits and one point; no sign, no letters.
    void numericEdits()
    {
        TfrmTiaojia dlg;
        for (QLineEdit *e : {dlg.Edit1, dlg.Edit2, dlg.Edit3, dlg.Edit4, dlg.Edit5, dlg.Edit6, dlg.Edit7, dlg.Edit8}) {
            // Typed key by key, so each refused character is dropped alone: the minus, a, the
            // second point and e disappear and 12.34 remains.
            QTest::keyClicks(e, "-1a2.3.4e");
            QCOMPARE(e->text(), QStringLiteral("12.34"));
        }
    }
};

QTEST_MAIN(TestPriceAdjust)
#include "tst_priceadjust.moc"
