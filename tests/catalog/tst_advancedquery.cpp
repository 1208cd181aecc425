// The stock view's advanced query: conditions on the fixed columns as bound
// parameters (quotes, % and _ searched literally), the joiners and their
// precedence, and the dialog filling the stock view.

#include "AdvancedQuery.h"
#include "StockView.h"
#include "StockViewTools.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "frmCangKu.h"
#include "frmSelectCangku.h"
#include "gUnitVemtrix.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace okv;
using namespace okv::catalog;
using namespace okv::stock;

namespace {

// Tests the advanced query at two levels: conditions built with addCondition and run through a
// GoodsListModel, and the dialog driven by clicks above a live stock view. Each test gets a fresh
// database holding the same four goods, whose quotes, wildcards and NULL stocks are what the
// expected results turn on. The condition last searched lives in globals that outlast the dialog,
// so init resets them before each test. build turns the text steps of a data row into a condition,
// and codes reads the resulting goods back for comparison.
void addGoods(const QString &code, const QString &name, const QString &location, const QString &mnemonic,
              const QString &spec, const QString &category, const QString &supplier, const QVariant &stock,
              const QVariant &auxStock)
{
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, 助记码, 规格, 类别, 供应商, 库存, 辅助库存) "
                           "values (:c, :n, :l, :m, :s, :k, :g, :q, :a)"),
            {{"c", code}, {"n", name}, {"l", location}, {"m", mnemonic}, {"s", spec}, {"k", category},
             {"g", supplier}, {"q", stock}, {"a", auxStock}});
}

void addFixture()
{
    // Two goods lie in each warehouse. O'Neil has no auxiliary stock and HP%1 no stock, so the
    // totals also have to cope with NULL.
    addGoods("HP001", "螺丝刀", "一号库", "LSD", "10mm", "五金", "DW1.甲公司", 1, 2);
    addGoods("HP002", "螺母", "二号库", "LM", "M8", "五金工具", "DW2.乙公司", 10, 3);
    addGoods("O'Neil", "扳手", "一号库", "BS", "a_b", "工具", "DW1.甲公司", 3, QVariant());
    addGoods("HP%1", "钳子100%", "二号库", "QZ", "", "", "DW3.丙'公司", QVariant(), 4);
}

QStringList codes(const GoodsListModel *m)
{
    // The totals row is not part of goodsRowCount, so its label does not turn up among the codes.
    QStringList l;
    for (int r = 0; r < m->goodsRowCount(); ++r)
        l << m->field(r, ColCode).toString();
    return l;
}

// Steps as "joiner|field|operator|value" in the dialog's captions.
StockQueryCondition build(const QStringList &steps)
{
    StockQueryCondition c;
    for (const QString &step : steps) {
        // "或者|仓位|等于(=)|二号库" splits into joiner, column, operator and value. A step ending in the
        // bar keeps an empty fourth part, and a value cannot itself contain a bar.
        const QStringList p = step.split(QLatin1Char('|'));
        // The position of a caption in its list is cast straight to the enum, so the captions and
        // enumerators must keep the same order. Each call takes the condition so far and returns
        // the extended one.
        c = addCondition(okv::db(), c, QueryJoiner(joinerCaptions().indexOf(p.at(0))), p.at(1),
                         QueryOperator(operatorCaptions().indexOf(p.at(2))), p.at(3));
    }
    return c;
}

void choose(QComboBox *box, const QString &text)
{
    const int i = box->findText(text);
    // A failure here returns from this helper only; the calling test carries on with the old
    // selection and is reported as failed.
    QVERIFY2(i >= 0, qPrintable(text));
    box->setCurrentIndex(i);
}

} // namespace

class TestAdvancedQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Left over from an earlier test, this condition would be searched with by a dialog to
        // which nothing has been added.
        stockQueryCondition = StockQueryCondition();
        stockConditionCount = 0;
        addFixture();
    }

    void cleanup()
    {
        // The dialog and the view go before the database they read from. Deleting is harmless when
        // a test never opened them, since the pointers are then null.
        delete frmSelectCangku.data();
        delete frmCangKu.data();
        stockViewOpeners = StockViewOpeners();
        m_db.reset();
    }

    void conditions_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("expected");
        // In the order the fixture inserts them; QStringList comparison is sensitive to order, so
        // the model's row order is checked too.
        const QStringList all = {"HP001", "HP002", "O'Neil", "HP%1"};
        // One condition on each field and operator.
        QTest::newRow("编号 =") << QStringList{"并且|编号|等于(=)|HP001"} << QStringList{"HP001"};
        QTest::newRow("= is the whole value") << QStringList{"并且|编号|等于(=)|HP00"} << QStringList{};
        QTest::newRow("= with a quote") << QStringList{"并且|编号|等于(=)|O'Neil"} << QStringList{"O'Neil"};
        QTest::newRow("like a quote") << QStringList{"并且|编号|包含(like)|'"} << QStringList{"O'Neil"};
        // Unescaped, the pattern would be three wildcards and match all four names.
        QTest::newRow("like % literally") << QStringList{"并且|名称|包含(like)|%"} << QStringList{"HP%1"};
        // Unescaped, the underscore stands for one arbitrary character and would match all goods
        // with a non-empty 规格.
        QTest::newRow("like _ literally") << QStringList{"并且|规格|包含(like)|_"} << QStringList{"O'Neil"};
        // The C++ literal is a single backslash, which none of the names contain. Left unescaped
        // where backslash is the escape character, the pattern %\% would mean "ends in a percent
        // sign" and find 钳子100%.
        QTest::newRow("like \\ literally") << QStringList{"并且|名称|包含(like)|\\"} << QStringList{};
        QTest::newRow("仓位 =") << QStringList{"并且|仓位|等于(=)|一号库"} << QStringList{"HP001", "O'Neil"};
        QTest::newRow("助记码 like, any case") << QStringList{"并且|助记码|包含(like)|l"}
                                               << QStringList{"HP001", "HP002"};
        QTest::newRow("类别 like") << QStringList{"并且|类别|包含(like)|五金"} << QStringList{"HP001", "HP002"};
        // 五金工具 of HP002 contains the value but does not equal it, which is the difference from the
        // row above.
        QTest::newRow("类别 =") << QStringList{"并且|类别|等于(=)|五金"} << QStringList{"HP001"};
        QTest::newRow("供应商 like a quote") << QStringList{"并且|供应商|包含(like)|丙'"} << QStringList{"HP%1"};
        QTest::newRow("empty = asks for the empty text") << QStringList{"并且|规格|等于(=)|"}
                                                         << QStringList{"HP%1"};
        QTest::newRow("empty like matches all") << QStringList{"并且|规格|包含(like)|"} << all;
        QTest::newRow("injection is a plain value") << QStringList{"并且|名称|等于(=)|x' OR '1'='1"}
                                                    << QStringList{};
        // Were the joiner applied to the first condition, this would give the three other goods.
        QTest::newRow("first joiner not used") << QStringList{"排除|编号|等于(=)|HP001"} << QStringList{"HP001"};
        // Joiners, with both operators each.
        QTest::newRow("and, =") << QStringList{"并且|仓位|等于(=)|一号库", "并且|供应商|等于(=)|DW1.甲公司"}
                                << QStringList{"HP001", "O'Neil"};
        QTest::newRow("exclude, like") << QStringList{"并且|编号|等于(=)|HP001", "排除|名称|包含(like)|母"}
                                       << QStringList{"HP001"};
        QTest::newRow("exclude, like, excluded") << QStringList{"并且|编号|等于(=)|HP001", "排除|名称|包含(like)|丝"}
                                                 << QStringList{};
        // All four locations contain 库, and taking out 一号库 leaves the two goods of the second
        // warehouse.
        QTest::newRow("exclude, =") << QStringList{"并且|仓位|包含(like)|库", "排除|仓位|等于(=)|一号库"}
                                    << QStringList{"HP002", "HP%1"};
        // 螺 finds HP001 and HP002 by name, and the apostrophe adds O'Neil by its code.
        QTest::newRow("or, like") << QStringList{"并且|名称|包含(like)|螺", "或者|编号|包含(like)|'"}
                                  << QStringList{"HP001", "HP002", "O'Neil"};
        // A 或者 B 并且 C is A or (B and C).
        QTest::newRow("or, =, then and, like")
            << QStringList{"并且|编号|等于(=)|HP001", "或者|仓位|等于(=)|二号库", "并且|名称|包含(like)|钳"}
            << QStringList{"HP001", "HP%1"};
    }
    // Builds the condition, fills a model with it and compares the codes found. In the precedence
    // row, reading from left to right would be (A or B) and C and lose HP001, whose name lacks 钳;
    // finding it shows that the and binds first.
    void conditions()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, expected);
        const StockQueryCondition c = build(steps);
        // One bound value per step: none of the values was written into the SQL text.
        QCOMPARE(c.binds.size(), steps.size());
        GoodsListModel m(okv::db());
        m.fill(queryFilter(c));
        QCOMPARE(codes(&m), expected);
        QCOMPARE(m.field(m.totalsRow(), ColCode).toString(), labelReload);
        // The query only reads, so the four goods must still be there, above all after the row
        // that tries to inject SQL.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 货品目录"), 4);
    }

    void onlyKnownColumns()
    {
        // A column name cannot be a bound parameter and ends up in the SQL text, so a name not on
        // the list has to throw before it gets there.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 addCondition(okv::db(), {}, QueryJoiner::And, QStringLiteral("备注 = 备注 OR 编号"),
                                              QueryOperator::Equals, QStringLiteral("x")));
        // A plain, well-formed name is refused as well: the check is against a list of columns,
        // not against odd characters.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                                 addCondition(okv::db(), {}, QueryJoiner::And, QStringLiteral("进货价"),
                                              QueryOperator::Contains, QStringLiteral("1")));
    }

    // The dialog: lines, search into the stock view, the condition kept over
    // a reopening, and 清空条件 forgetting it.
    void dialogFillsStockView()
    {
        // Registered before the view is created, so that the button for the advanced query has
        // something to open and is enabled.
        registerStockViewTools();
        frmCangKu = new TfrmCangKu;
        frmCangKu->show();
        TfrmCangKu *view = frmCangKu;
        QVERIFY(view->btnAdvanced->isEnabled());
        okvtest::ModalRecorder modal;
        modal.handler = [](QDialog *d) {
            // Shows the dialog without blocking and returns at once, so the test can go on
            // clicking in it after the call that opened it.
            d->show();
            return int(QDialog::Rejected);
        };
        okvtest::BoxRecorder boxes;

        view->btnAdvanced->click();
        QCOMPARE(modal.shown, QStringList{"frmSelectCangku"});
        // A QPointer, so that the test can notice further down when this instance is destroyed.
        QPointer<TfrmSelectCangku> dlg = frmSelectCangku;
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("高级查询筛选"));
        // The first condition has nothing to be joined to, so the joiner box stays hidden until a
        // line has been added.
        QVERIFY(dlg->ComboBox1->isHidden());
        QCOMPARE(dlg->ComboBox2->currentText(), QStringLiteral("编号"));
        QCOMPARE(dlg->ComboBox3->currentText(), QStringLiteral("等于(=)"));

        dlg->btnFind->click();
        QCOMPARE(boxes.texts(), QStringList{"请增加选择条件"});

        choose(dlg->ComboBox2, "仓位");
        dlg->Edit1->setText(QStringLiteral("一号库"));
        dlg->btnAdd->click();
        QVERIFY(!dlg->ComboBox1->isHidden());
        QCOMPARE(dlg->ComboBox1->currentText(), QStringLiteral("并且"));
        choose(dlg->ComboBox1, "排除");
        choose(dlg->ComboBox2, "名称");
        choose(dlg->ComboBox3, "包含(like)");
        dlg->Edit1->setText(QStringLiteral("钳"));
        dlg->btnAdd->click();
        QCOMPARE(dlg->ListBox1->count(), 2);
        // The first line has blanks in the place where later lines show their joiner.
        QCOMPARE(dlg->ListBox1->item(0)->text(), QStringLiteral("       仓位  等于(=)   一号库"));
        QCOMPARE(dlg->ListBox1->item(1)->text(), QStringLiteral("排除   名称  包含(like)   钳"));

        dlg->btnFind->click();
        const GoodsListModel *list = view->goodsList();
        QCOMPARE(codes(list), (QStringList{"HP001", "O'Neil"}));
        QCOMPARE(list->field(list->totalsRow(), ColCode).toString(), labelReload);
        // The sums cover the filtered goods only: stock 1 + 3 = 4, and auxiliary stock 2 plus NULL
        // stays 2.
        QCOMPARE(list->field(list->totalsRow(), ColStock).toDouble(), 4.0);
        QCOMPARE(list->field(list->totalsRow(), ColAuxStock).toDouble(), 2.0);
        QVERIFY(dlg->isVisible()); // stays open to refine

        dlg->btnCancel->click();
        QVERIFY(dlg->isHidden());

        // Reopened: a fresh dialog that searches with the last condition.
        view->ReloadGoodsList();
        // A plain reload drops the filter, so the search after reopening has to bring the shorter
        // list back.
        QCOMPARE(list->goodsRowCount(), 4);
        view->btnAdvanced->click();
        // Opening again destroyed the earlier instance, so the pointer is taken afresh before it
        // is used.
        QVERIFY(!dlg);
        dlg = frmSelectCangku;
        // The remembered condition is not listed, although the search below still uses it.
        QCOMPARE(dlg->ListBox1->count(), 0);
        QVERIFY(dlg->ComboBox1->isHidden());
        dlg->btnFind->click();
        QCOMPARE(codes(list), (QStringList{"HP001", "O'Neil"}));

        // The first condition after a showing replaces the kept one.
        dlg->Edit1->setText(QStringLiteral("HP002"));
        dlg->btnAdd->click();
        dlg->btnFind->click();
        QCOMPARE(codes(list), QStringList{"HP002"});

        dlg->btnClear->click();
        QCOMPARE(dlg->ListBox1->count(), 0);
        QVERIFY(dlg->ComboBox1->isHidden());
        QCOMPARE(stockConditionCount, 0);
        // Drops the message recorded at the start, so the next comparison sees only what the
        // cleared condition causes.
        boxes.boxes.clear();
        dlg->btnFind->click();
        QCOMPARE(boxes.texts(), QStringList{"请增加选择条件"});
        // A refused search leaves the view as the last successful one filled it.
        QCOMPARE(codes(list), QStringList{"HP002"});
    }
};

QTEST_MAIN(TestAdvancedQuery)
#include "tst_advancedquery.moc"
