// An open stock view shows the figures of a posting as soon as it commits, and
// nothing changes in it for a posting that is refused or rolled back.

#include "GoodsStock.h"
#include "InternalBills.h"
#include "InternalPosting.h"
#include "StockView.h"
#include "StockViewTools.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "frmCangKu.h"
#include "gUnitVemtrix.h"

#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::internal;

namespace {

void addGoods(const QString &no, double stock)
{
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 进货价, 出货价, 警戒库存) "
                           "values (:id, :no, '货品', '一号库', :stock, 0, 1, 2, 0)"),
            {{"id", QStringLiteral("G-") + no}, {"no", no}, {"stock", stock}});
}

BillInput outBill(const QString &no, const QString &quantity)
{
    GridRow r;
    r[ColLineNo] = QStringLiteral("1");
    r[ColNo] = no;
    r[ColName] = QStringLiteral("货品");
    r[ColLocation] = QStringLiteral("一号库");
    r[ColQuantity] = quantity;
    r[ColPrice] = QStringLiteral("1");
    r[ColAmount] = quantity;
    BillInput b;
    b.kind = 1; // a workshop requisition takes stock out
    b.date = QStringLiteral("2026-12-14");
    b.total = quantity;
    b.rows = {r, GridRow{}};
    return b;
}

} // namespace

class TestStockNotice : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    TfrmCangKu *openStockView()
    {
        frmCangKu = new TfrmCangKu;
        frmCangKu->resize(1200, 700);
        frmCangKu->show();
        return frmCangKu;
    }

    // What the view shows as the stock of goods `no`.
    static QString shownStock(TfrmCangKu *f, const QString &no)
    {
        const stock::GoodsListModel *m = f->goodsList();
        for (int r = 0; r < m->goodsRowCount(); ++r)
            if (m->field(r, stock::ColCode).toString() == no)
                return m->data(m->index(r, stock::ColStock)).toString();
        return QStringLiteral("(missing)");
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        registerStockViewTools();
    }

    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }

    void cleanup()
    {
        delete frmCangKu.data();
        m_db.reset();
    }

    // The view stays on the row the user had selected.
    void postingShowsAtOnce()
    {
        addGoods(QStringLiteral("A1"), 10);
        addGoods(QStringLiteral("B1"), 7);
        TfrmCangKu *f = openStockView();
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(1, stock::ColCode));
        QCOMPARE(shownStock(f, QStringLiteral("A1")), QStringLiteral("10"));

        const PostingResult r = postInternalBill(okv::db(), outBill(QStringLiteral("A1"), QStringLiteral("4")));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(shownStock(f, QStringLiteral("A1")), QStringLiteral("6"));
        QCOMPARE(f->currentRow(), 1);
    }

    // A refusal moves nothing, and a rolled-back change never reaches the view:
    // a change made behind its back stays unseen until something commits.
    void refusalAndRollbackLeaveViewAlone()
    {
        addGoods(QStringLiteral("A1"), 10);
        TfrmCangKu *f = openStockView();
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set 库存 = 3 where 编号 = 'A1'"));

        const PostingResult refused = postInternalBill(okv::db(), outBill(QStringLiteral("A1"), QStringLiteral("50")));
        QVERIFY(!refused.saved);
        QCOMPARE(shownStock(f, QStringLiteral("A1")), QStringLiteral("10"));

        {
            Transaction tx(okv::db());
            GoodsStock goods(okv::db(), true);
            const int row = goods.add({QStringLiteral("A1"), QStringLiteral("货品"), QStringLiteral("一号库")});
            goods.load();
            goods.apply(row, -1, 0);
            goods.flush();
            QCOMPARE(shownStock(f, QStringLiteral("A1")), QStringLiteral("10")); // not before the commit
        }
        QCOMPARE(shownStock(f, QStringLiteral("A1")), QStringLiteral("10"));

        {
            Transaction tx(okv::db());
            GoodsStock goods(okv::db(), true);
            const int row = goods.add({QStringLiteral("A1"), QStringLiteral("货品"), QStringLiteral("一号库")});
            goods.load();
            goods.apply(row, -1, 0);
            goods.flush();
            tx.commit();
        }
        QCOMPARE(shownStock(f, QStringLiteral("A1")), QStringLiteral("2"));
    }
};

QTEST_MAIN(TestStockNotice)
#include "tst_stock_notice.moc"
