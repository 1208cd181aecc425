// The internal bill entry form when the database is away or busy: a server
// outage under the open form, and goods rows held by another workstation.

#include "InternalPosting.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "platform/db/Dialect.h"
#include "frmDiaobo.h"
#include "gUnitVemtrix.h"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QThread>
#include <QSqlQuery>
#include <QtTest>

#include <atomic>

using namespace okv;
using namespace okv::internal;

class TestPostingWaits : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    std::unique_ptr<TfrmDiaobo> openForm(int kind)
    {
        billKind = kind;
        auto form = std::make_unique<TfrmDiaobo>();
        frmDiaobo = form.get();
        form->show();
        if (!QTest::qWaitForWindowActive(form.get()))
            QTest::qFail("the form did not become active", __FILE__, __LINE__);
        return form;
    }

    void scan(TfrmDiaobo *form, const QString &code)
    {
        form->Edit6->setFocus();
        QTest::keyClicks(form->Edit6, code);
        QTest::keyClick(form->Edit6, Qt::Key_Return);
    }

    double stockOf(const QString &barcode)
    {
        return scalar(db(), QStringLiteral("select 库存 from 货品目录 where 条码 = :b"), {{"b", barcode}}).toDouble();
    }
    int bills() { return okvtest::count(db(), QStringLiteral("select count(*) from 赠送单")); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("仓库系统");
        // Short waits for the test; the program waits ten seconds.
        setLockWaitMs(1500);
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "赠送单", "赠送明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        for (const auto &[no, barcode] : {std::pair{"HP001", "690001"}, std::pair{"HP002", "690002"}})
            execute(fixture(),
                    QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 条码, 库存, 辅助库存, 换算比率, 进货价, 出货价, 单位, 助记码) "
                                   "values (:no, :no, '螺栓', '一号仓', :b, 100, 0, 1, 2, 3, '个', 'LS')"),
                    {{"no", QString::fromLatin1(no)}, {"b", QString::fromLatin1(barcode)}});
        clear.commit();
    }

    void cleanup() { frmDiaobo = nullptr; }

    void cleanupTestCase()
    {
        m_db.reset();
        setLockWaitMs(10000);
    }

    // The server goes away and comes back while the form is open: the next
    // search and the next save work without restarting anything.
    void formWorksAgainAfterAnOutage()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        auto form = openForm(7);
        if (okvtest::engine() == Driver::PostgreSQL) {
            QVERIFY(okvtest::endServerSession(m_db->settings(), scalar(db(), QStringLiteral("select pg_backend_pid()"))));
        } else {
            db().close();
        }
        scan(form.get(), QStringLiteral("690001"));
        QCOMPARE(boxes.texts(), QStringList{});
        QVERIFY(form->StringGrid1->item(0, ColNo));
        QCOMPARE(form->StringGrid1->item(0, ColNo)->text(), QStringLiteral("HP001"));
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("仓库内部管理成功")});
        QCOMPARE(bills(), 1);
        QCOMPARE(stockOf(QStringLiteral("690001")), 99.0);
    }

    // Another workstation holds a goods row of the bill: the save waits with a
    // busy cursor, then refuses with our message and keeps the lines.
    void heldGoodsRowRefusedAfterTheWait()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        auto form = openForm(7);
        scan(form.get(), QStringLiteral("690002"));
        scan(form.get(), QStringLiteral("690001"));
        const int rows = form->StringGrid1->rowCount();
        const QString number = form->EditStoreNo->text();

        QSemaphore locked, release;
        std::atomic<int> cursorWhileWaiting{-1};
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &odb) {
            // A workstation busy saving is never idle in its transaction for
            // long, which this one, waiting for the test, would be: the server
            // would end it within the lock wait, as it ends a dead one.
            if (driverOf(odb) == Driver::PostgreSQL)
                QSqlQuery(odb).exec(QStringLiteral("set idle_in_transaction_session_timeout = 0"));
            Transaction tx(odb);
            scalar(odb, QStringLiteral("select 库存 from 货品目录 where 条码 = '690001'") + dialect::forUpdate(odb));
            locked.release();
            if (okvtest::waitForLockWaiter(odb)) {
                // SQLite shows no waiter: there the save's cursor is the sign
                // that it waits, which a busy machine may show late.
                QDeadlineTimer deadline(60000);
                while (!QApplication::overrideCursor() && !deadline.hasExpired())
                    QThread::msleep(10);
                const QCursor *c = QApplication::overrideCursor();
                cursorWhileWaiting = c ? int(c->shape()) : -2;
            }
            release.acquire();
        });
        other.go();
        QVERIFY(locked.tryAcquire(1, 60000));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        const qint64 waited = clock.elapsed();
        release.release();
        other.join();

        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("另一工作站正在保存相同的货品或单据，等待超时，本次操作已取消，请稍后再试。")});
        QVERIFY2(waited >= 1200 && waited < 8000, qPrintable(QString::number(waited)));
        QCOMPARE(cursorWhileWaiting.load(), int(Qt::WaitCursor));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(form->StringGrid1->rowCount(), rows);
        QCOMPARE(form->StringGrid1->item(1, ColNo)->text(), QStringLiteral("HP001"));
        QCOMPARE(form->EditStoreNo->text(), number);
        QCOMPARE(bills(), 0);
        QCOMPARE(stockOf(QStringLiteral("690001")), 100.0);

        // Once the other workstation is done, the same lines save.
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("仓库内部管理成功"));
        QCOMPARE(stockOf(QStringLiteral("690001")), 99.0);
    }
};

QTEST_MAIN(TestPostingWaits)
#include "tst_posting_waits.moc"
