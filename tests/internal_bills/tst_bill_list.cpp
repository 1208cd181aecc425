// The internal bill list: search modes, the 合计 row, the current bill and its
// lines, delete behind flag 51, the exports read back, the reprint, and the
// opening from the menu.

#include "AppConfig.h"
#include "GoodsPicker.h"
#include "InternalBillList.h"
#include "InternalBills.h"
#include "TestSupport.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmDiaoBoList.h"
#include "gUnitVemtrix.h"
#include "platform/db/NativeHandle.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <libpq-fe.h>
#include <sqlite3.h>

using namespace okv;
using namespace okv::internal;

namespace {

void insertRow(const QString &table, const QVariantMap &values)
{
    QStringList columns, holders;
    int i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
        columns << it.key();
        holders << QStringLiteral(":p%1").arg(i);
    }
    Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into %1 (%2) values (%3)").arg(table, columns.join(','), holders.join(',')));
    i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i)
        q.bind(QStringLiteral("p%1").arg(i).toUtf8().constData(), it.value());
    q.exec();
}

// A header of the kind; ID is the bill number with "ID-" in front unless given.
QString addBill(int kind, const QString &no, const QVariant &date, QVariantMap values = {})
{
    values.insert(QStringLiteral("单据编号"), no);
    values.insert(QStringLiteral("日期"), date);
    if (!values.contains(QStringLiteral("ID")))
        values.insert(QStringLiteral("ID"), QStringLiteral("ID-") + no);
    if (!values.contains(QStringLiteral("当前状态")))
        values.insert(QStringLiteral("当前状态"), QStringLiteral("已审核"));
    insertRow(kindInfo(kind)->headerTable, values);
    return values.value(QStringLiteral("ID")).toString();
}

void addLine(int kind, const QString &id, const QString &name, double quantity, double aux, double price,
             QVariantMap values = {})
{
    values.insert(QStringLiteral("ID"), id);
    values.insert(QStringLiteral("编号"), values.value(QStringLiteral("编号"), QStringLiteral("HP-") + name));
    values.insert(QStringLiteral("名称"), name);
    values.insert(QStringLiteral("规格"), QStringLiteral("规格") + name);
    values.insert(QStringLiteral("单位"), QStringLiteral("个"));
    values.insert(QStringLiteral("辅助单位"), QStringLiteral("箱"));
    values.insert(QStringLiteral("数量"), quantity);
    values.insert(QStringLiteral("辅助数量"), aux);
    values.insert(QStringLiteral("单价"), price);
    values.insert(QStringLiteral("金额"), quantity * price);
    insertRow(kindInfo(kind)->lineTable, values);
}

QStringList billNumbers(const BillListModel &m)
{
    QStringList l;
    for (int r = 0; r < m.billCount(); ++r)
        l << m.field(r, LcBillNo).toString();
    return l;
}

QStringList lineNames(const BillLinesModel &m)
{
    QStringList l;
    for (int r = 0; r < m.rowCount(); ++r)
        l << m.field(r, LnName).toString();
    return l;
}

using okvtest::textsOf;

int bandCount(const report::Layout &layout, const QString &band, const QString &object)
{
    int n = 0;
    for (const report::Page &p : layout.pages)
        for (const report::TextItem &t : p.items)
            n += t.band == band && t.object == object;
    return n;
}

// Requisitions for the searches; NBLY-05 waits for its audit and is never listed.
void addSearchFixture()
{
    addBill(1, "NBLY-01", "2024-05-01", {{"经办人", "01.张三"}, {"领用部门", "01.装配车间"}, {"金额合计", 10}});
    addBill(1, "NBLY-02", "2024-05-10", {{"经办人", "02.aXb李四"}, {"领用部门", "02.O'Brien车间"}, {"金额合计", 20}});
    addBill(1, "NBLY-03", "2024-05-31", {{"经办人", "01.张三"}, {"领用部门", "03.100%车间"}, {"金额合计", 30},
                                         {"是否红冲", 1}, {"红冲操作员", "王五"}});
    addBill(1, "NBLY-04", "2024-06-01", {{"经办人", "03.a_b"}, {"领用部门", "01.装配车间"}, {"金额合计", 40}});
    addBill(1, "NBLY-05", "2024-05-15", {{"经办人", "01.张三"}, {"当前状态", "待审核"}, {"金额合计", 50}});
    // 相关单位 and 开单员 of kind 1 are other columns; they must not be searched.
    addBill(5, "HPJC-01", "2024-05-02", {{"开单员", "01.张三"}, {"借出单位", "01.装配车间"}, {"金额合计", 5}});
    addBill(5, "HPJC-02", "2024-05-03", {{"开单员", "07.周九"}, {"借出单位", "09.外协厂"}, {"金额合计", 6}});
}

TfrmDiaoBoList *openForm(int kind)
{
    billKind = kind;
    frmDiaoBoList = new TfrmDiaoBoList;
    frmDiaoBoList->resize(2200, 700);
    frmDiaoBoList->show();
    frmDiaoBoList->activateWindow();
    if (!QTest::qWaitForWindowActive(frmDiaoBoList))
        QTest::qFail("bill list did not become active", __FILE__, __LINE__);
    return frmDiaoBoList;
}

void clickCell(TfrmDiaoBoList *f, int row, int column)
{
    f->DBGrid1->scrollTo(f->billList()->index(row, column));
    const QRect r = f->DBGrid1->visualRect(f->billList()->index(row, column));
    QTest::mouseClick(f->DBGrid1->viewport(), Qt::LeftButton, {}, r.center());
}

void setRange(TfrmDiaoBoList *f, const char *from, const char *to)
{
    f->DateTimePicker1->setDate(QDate::fromString(QLatin1String(from), Qt::ISODate));
    f->DateTimePicker2->setDate(QDate::fromString(QLatin1String(to), Qt::ISODate));
}

// PostgreSQL: the rows of `table` stored again as the server's vacuum
// leaves rows of past years, frozen and every page marked visible to all,
// whatever snapshot another session of the server holds (which keeps VACUUM
// from marking them): read out, the table emptied and the rows copied back
// with FREEZE in one transaction, then analysed, so that the planner knows
// the pages marked. False with the server's error in `error`.
bool loadFrozen(const QSqlDatabase &db, const QString &table, QString *error)
{
    PGconn *c = okv::nativeHandle<PGconn>(db, "pg_conn*");
    if (!c) {
        *error = QStringLiteral("not a PostgreSQL connection");
        return false;
    }
    const QByteArray name = table.toUtf8();
    // The result of the statement or COPY that ran last, every result read.
    const auto ended = [c, error](ExecStatusType want) {
        bool ok = true;
        while (PGresult *r = PQgetResult(c)) {
            if (PQresultStatus(r) != want) {
                ok = false;
                *error = QString::fromUtf8(PQresultErrorMessage(r));
            }
            PQclear(r);
        }
        return ok;
    };
    const auto run = [c, error](const QByteArray &sql, ExecStatusType want) {
        PGresult *r = PQexec(c, sql.constData());
        const bool ok = PQresultStatus(r) == want;
        if (!ok)
            *error = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
        return ok;
    };
    QByteArray rows;
    if (!run("COPY " + name + " TO STDOUT", PGRES_COPY_OUT))
        return false;
    char *buffer = nullptr;
    int got = 0;
    while ((got = PQgetCopyData(c, &buffer, 0)) > 0) {
        rows.append(buffer, got);
        PQfreemem(buffer);
    }
    if (!ended(PGRES_COMMAND_OK))
        return false;
    if (!run("BEGIN", PGRES_COMMAND_OK))
        return false;
    const bool copied = run("TRUNCATE " + name, PGRES_COMMAND_OK)
                        && run("COPY " + name + " FROM STDIN (FREEZE)", PGRES_COPY_IN)
                        && PQputCopyData(c, rows.constData(), int(rows.size())) == 1 && PQputCopyEnd(c, nullptr) == 1
                        && ended(PGRES_COMMAND_OK);
    if (!copied) {
        ended(PGRES_COMMAND_OK);
        run("ROLLBACK", PGRES_COMMAND_OK);
        return false;
    }
    // Before 14 the frozen rows leave the visibility map to a vacuum, which
    // marks them visible to all whatever snapshot is held: they are frozen.
    return run("COMMIT", PGRES_COMMAND_OK) && run("VACUUM (ANALYZE) " + name, PGRES_COMMAND_OK);
}

// How the statements that ran while it lived reached one table and one of
// its indexes: on SQLite the query plan of each statement traced, on
// PostgreSQL the scans its transaction counted, with sequential scans priced
// out so that a small table is read the way a large one would be.
class TableReads {
public:
    // `index`: the one the statements should go through; `list`: the list's own.
    TableReads(const QSqlDatabase &db, const QString &table, const QString &index, const QString &list)
        : m_db(db), m_table(table), m_index(index), m_list(list), m_sqlite(okv::nativeHandle<sqlite3>(db, "sqlite3*"))
    {
        if (m_sqlite) {
            sqlite3_trace_v2(m_sqlite, SQLITE_TRACE_STMT, &TableReads::traced, this);
        } else {
            m_tx = std::make_unique<okv::Transaction>(db);
            // Not a statement that PostgreSQL prepares.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("SET LOCAL enable_seqscan = off")));
            m_tableScans = scans(m_table);
            m_indexScans = scans(m_index);
            m_rowsFetched = rowsFetched(m_table) + rowsFetched(m_list);
        }
    }
    ~TableReads()
    {
        if (m_sqlite)
            sqlite3_trace_v2(m_sqlite, 0, nullptr, nullptr);
    }

    // Whether a statement went through the index, and whether one read the
    // whole table (SQLite: scanned it, by an index or not; PostgreSQL: a
    // sequential scan).
    bool usedIndex()
    {
        if (!m_sqlite)
            return scans(m_index) > m_indexScans;
        const QString used = QStringLiteral(" INDEX %1 ").arg(m_index);
        return std::any_of(plans().cbegin(), plans().cend(), [&](const QString &p) { return p.contains(used); });
    }
    bool readWhole()
    {
        if (!m_sqlite)
            return scans(m_table) > m_tableScans;
        const QString scan = QStringLiteral("SCAN %1").arg(m_table);
        return std::any_of(plans().cbegin(), plans().cend(),
                           [&](const QString &p) { return p == scan || p.startsWith(scan + QLatin1Char(' ')); });
    }

    // The rows of the table read besides the entries of the list's index:
    // on SQLite, 0 when every statement that goes through it finds all it
    // needs in it (else -1); on PostgreSQL, the rows fetched from the table
    // by a scan of its own (a bitmap's) or through the list's index (an
    // index scan's, or an index-only scan's where a page is not marked
    // visible to all).
    qint64 rowsReadBeside()
    {
        if (!m_sqlite)
            return rowsFetched(m_table) + rowsFetched(m_list) - m_rowsFetched;
        const QString through = QStringLiteral(" INDEX %1 ").arg(m_list);
        const QString covering = QStringLiteral(" COVERING INDEX %1 ").arg(m_list);
        return std::all_of(plans().cbegin(), plans().cend(),
                           [&](const QString &p) { return !p.contains(through) || p.contains(covering); })
                   ? 0
                   : -1;
    }

private:
    qint64 rowsFetched(const QString &relation) const
    {
        return scalar(m_db, QStringLiteral("select pg_stat_get_xact_tuples_fetched(to_regclass(:r))"),
                      {{"r", relation.toLower()}})
            .toLongLong();
    }
    // On PostgreSQL: the sequential scans of a table, the scans of an index.
    qint64 scans(const QString &relation) const
    {
        return scalar(m_db, QStringLiteral("select pg_stat_get_xact_numscans(to_regclass(:r))"),
                      {{"r", relation.toLower()}})
            .toLongLong();
    }
    static int traced(unsigned, void *self, void *statement, void *)
    {
        if (char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement))) {
            static_cast<TableReads *>(self)->m_statements << QString::fromUtf8(sql);
            sqlite3_free(sql);
        }
        return 0;
    }
    const QStringList &plans()
    {
        if (!m_statements.isEmpty()) {
            sqlite3_trace_v2(m_sqlite, 0, nullptr, nullptr);
            for (const QString &s : std::exchange(m_statements, {})) {
                QSqlQuery q(m_db);
                if (!q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + s))
                    continue; // BEGIN, COMMIT and the like
                while (q.next())
                    m_plans << q.value(3).toString();
            }
        }
        return m_plans;
    }

    QSqlDatabase m_db;
    QString m_table;
    QString m_index;
    QString m_list;
    sqlite3 *m_sqlite = nullptr;
    std::unique_ptr<okv::Transaction> m_tx;
    qint64 m_tableScans = 0; // what the session counted before and has not yet reported
    qint64 m_indexScans = 0;
    qint64 m_rowsFetched = 0;
    QStringList m_statements;
    QStringList m_plans;
};

} // namespace

class TestBillList : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        bannerLine = QStringLiteral("Oskavel 进销存");
        companyName = QStringLiteral("甲公司");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        privilegeFlags.fill(QString());
        printSignature = 0;
        reversalDialogOpener = nullptr;
    }

    void cleanup()
    {
        delete frmDiaoBoList.data();
        okv::workbook::setOpenerForTesting({});
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        m_db.reset();
    }

    void searchModes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");
        const auto M = [](SearchMode m) { return int(m); };
        QTest::newRow("opening ignores the dates") << 1 << -1 << "" << "" << ""
                                                   << QStringList{"NBLY-04", "NBLY-03", "NBLY-02", "NBLY-01"};
        QTest::newRow("date range, last day included") << 1 << M(SearchMode::ShowAll) << "" << "2024-05-10" << "2024-05-31"
                                                        << QStringList{"NBLY-03", "NBLY-02"};
        QTest::newRow("显示全部 ignores the text") << 1 << M(SearchMode::ShowAll) << "NBLY-01" << "2024-05-01" << "2024-05-31"
                                                  << QStringList{"NBLY-03", "NBLY-02", "NBLY-01"};
        QTest::newRow("bill number") << 1 << M(SearchMode::BillNo) << "-02" << "2024-01-01" << "2024-12-31"
                                     << QStringList{"NBLY-02"};
        QTest::newRow("bill number, other case") << 1 << M(SearchMode::BillNo) << "nbly-0" << "2024-05-01" << "2024-05-31"
                                                 << QStringList{"NBLY-03", "NBLY-02", "NBLY-01"};
        QTest::newRow("bill number within the dates") << 1 << M(SearchMode::BillNo) << "NBLY-04" << "2024-05-01" << "2024-05-31"
                                                      << QStringList{};
        QTest::newRow("requisition party is 领用部门") << 1 << M(SearchMode::Party) << "装配" << "2024-01-01" << "2024-12-31"
                                                     << QStringList{"NBLY-04", "NBLY-01"};
        QTest::newRow("a quote is plain text") << 1 << M(SearchMode::Party) << "O'Brien" << "2024-01-01" << "2024-12-31"
                                               << QStringList{"NBLY-02"};
        QTest::newRow("% is literal") << 1 << M(SearchMode::Party) << "0%车" << "2024-01-01" << "2024-12-31"
                                      << QStringList{"NBLY-03"};
        QTest::newRow("_ is literal") << 1 << M(SearchMode::Creator) << "a_b" << "2024-01-01" << "2024-12-31"
                                      << QStringList{"NBLY-04"};
        QTest::newRow("requisition creator is 经办人") << 1 << M(SearchMode::Creator) << "张三" << "2024-01-01" << "2024-12-31"
                                                     << QStringList{"NBLY-03", "NBLY-01"};
        QTest::newRow("reversal operator") << 1 << M(SearchMode::ReversalOperator) << "王五" << "2024-01-01" << "2024-12-31"
                                           << QStringList{"NBLY-03"};
        QTest::newRow("lending party is 借出单位") << 5 << M(SearchMode::Party) << "外协" << "2024-01-01" << "2024-12-31"
                                                  << QStringList{"HPJC-02"};
        QTest::newRow("lending creator is 开单员") << 5 << M(SearchMode::Creator) << "张三" << "2024-01-01" << "2024-12-31"
                                                  << QStringList{"HPJC-01"};
    }
    void searchModes()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        addSearchFixture();
        BillListModel m(okv::db());
        const HeaderFilter filter = mode < 0 ? HeaderFilter::opening()
                                             : searchFilter(kind, SearchMode(mode), text, QDate::fromString(from, Qt::ISODate),
                                                            QDate::fromString(to, Qt::ISODate));
        m.fill(kind, filter);
        QCOMPARE(billNumbers(m), expected);
        QCOMPARE(m.rowCount(), expected.size() + 1);
    }

    // Which statement each trigger runs, in the window.
    void searchTriggersInForm()
    {
        addSearchFixture();
        TfrmDiaoBoList *f = openForm(1);
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-04", "NBLY-03", "NBLY-02", "NBLY-01"}));
        setRange(f, "2024-05-01", "2024-05-31");
        // Framed like the search field of every other list, so that it is found.
        QVERIFY(f->EditContent->hasFrame());

        // Typed while the mode is 显示全部: the dates alone apply.
        QTest::keyClicks(f->EditContent, QStringLiteral("-02"));
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-03", "NBLY-02", "NBLY-01"}));
        // Choosing a mode runs nothing until 查询.
        f->ComboBox1->setCurrentIndex(int(SearchMode::BillNo));
        QCOMPARE(f->billList()->billCount(), 3);
        f->SpeedButton4->click();
        QCOMPARE(billNumbers(*f->billList()), QStringList{"NBLY-02"});
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-NBLY-02"));
        // Each change of the text searches; so does Enter.
        QTest::keyClick(f->EditContent, Qt::Key_Backspace);
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-03", "NBLY-02", "NBLY-01"}));
        setRange(f, "2024-05-02", "2024-05-31");
        QTest::keyClick(f->EditContent, Qt::Key_Return);
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-03", "NBLY-02"}));
        // 显示全部 chosen: the dates alone, whatever the text.
        f->ComboBox1->setCurrentIndex(int(SearchMode::ShowAll));
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-03", "NBLY-02"}));
        // No match: only the 合计 row, no current bill, no lines.
        f->ComboBox1->setCurrentIndex(int(SearchMode::Creator));
        f->EditContent->setText(QStringLiteral("无此人"));
        QCOMPARE(f->billList()->rowCount(), 1);
        QVERIFY(f->selectedBillId.isEmpty());
        QCOMPARE(f->billLines()->rowCount(), 0);
    }

    void totalsRow_data()
    {
        QTest::addColumn<QString>("billNo");
        QTest::addColumn<int>("bills");
        QTest::addColumn<QVariant>("total");
        QTest::newRow("all") << "" << 4 << QVariant(36.5);
        QTest::newRow("a reversed bill counts with its 0") << "-B" << 1 << QVariant(0.0);
        QTest::newRow("none") << "无" << 0 << QVariant();
    }
    void totalsRow()
    {
        QFETCH(QString, billNo);
        QFETCH(int, bills);
        QFETCH(QVariant, total);
        addBill(2, "CPRK-A", "2024-05-01", {{"金额合计", 12.25}});
        addBill(2, "CPRK-B", "2024-05-02", {{"金额合计", 0}, {"是否红冲", 1}});
        addBill(2, "CPRK-C", "2024-05-03", {{"金额合计", 24.25}});
        addBill(2, "CPRK-D", QVariant(), {{"金额合计", QVariant()}}); // no date and no total
        BillListModel m(okv::db());
        m.fill(2, billNo.isEmpty() ? HeaderFilter::opening()
                                   : searchFilter(2, SearchMode::BillNo, billNo, QDate(2000, 1, 1), QDate(2100, 1, 1)));
        QCOMPARE(m.billCount(), bills);
        const int last = m.rowCount() - 1;
        QCOMPARE(last, bills);
        QCOMPARE(m.field(last, LcBillNo).toString(), QStringLiteral("合计"));
        QCOMPARE(m.field(last, LcTotal).isNull(), total.isNull());
        if (!total.isNull())
            QCOMPARE(m.field(last, LcTotal).toDouble(), total.toDouble());
        for (int c = 0; c < ListColumnCount; ++c)
            if (c != LcBillNo && c != LcTotal)
                QVERIFY2(m.field(last, c).isNull(), qPrintable(listColumnNames().at(c)));
        QVERIFY(m.billId(last).isEmpty());
        if (billNo.isEmpty()) {
            // Newest first; the bill without a date still comes before the 合计 row.
            QCOMPARE(billNumbers(m), (QStringList{"CPRK-C", "CPRK-B", "CPRK-A", "CPRK-D"}));
            QCOMPARE(m.data(m.index(1, LcBillNo), BillListModel::ReversedRole).toBool(), true);
            QCOMPARE(m.data(m.index(0, LcBillNo), BillListModel::ReversedRole).toBool(), false);
            QCOMPARE(m.data(m.index(last, LcTotal)).toString(), QStringLiteral("36.5"));
        }
    }

    // Columns whose field the kind's query lacks stay empty.
    void kindColumns_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("empty");
        QTest::newRow("requisition") << 1 << QStringList{"送货员", "收货员", "财务", "借出员", "归还员"};
        QTest::newRow("loss report") << 4 << QStringList{"送货员", "收货员", "领用员", "借出员", "归还员"};
        QTest::newRow("gift") << 7 << QStringList{"收货员", "部门经理", "领用员", "财务", "借出员", "归还员"};
    }
    void kindColumns()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, empty);
        const QStringList people = {"送货员", "复核员", "部门经理", "领用员", "财务", "借出员", "归还员", "开票员", "发货员"};
        QVariantMap values;
        for (const QString &c : people)
            if (kindInfo(kind)->partyColumns.end() != std::find_if(kindInfo(kind)->partyColumns.begin(),
                                                                   kindInfo(kind)->partyColumns.end(),
                                                                   [&c](const HeaderColumn &h) { return h.column == c; }))
                values.insert(c, QStringLiteral("人-") + c);
        if (kind == 4)
            values.insert(QStringLiteral("复核员"), QStringLiteral("人-复核员"));
        addBill(kind, "B-1", "2024-05-01", values);
        BillListModel m(okv::db());
        m.fill(kind, HeaderFilter::opening());
        for (int c = LcBillNo; c < LcReversed; ++c) {
            const QString name = listColumnNames().at(c);
            const bool isEmpty = empty.contains(name);
            QCOMPARE(m.columnHasField(c), !isEmpty);
            if (c >= LcDeliverer && !isEmpty)
                QCOMPARE(m.field(0, c).toString(), QStringLiteral("人-") + name);
        }
    }

    // The current bill changes on a click, Down/Up and the wheel only.
    void selectionEvents()
    {
        const QString a = addBill(1, "NBLY-A", "2024-05-03");
        const QString b = addBill(1, "NBLY-B", "2024-05-02");
        const QString c = addBill(1, "NBLY-C", "2024-05-01");
        addLine(1, a, "甲", 1, 1, 1);
        addLine(1, b, "乙", 1, 1, 1);
        addLine(1, b, "丙", 1, 1, 1);
        addLine(1, c, "丁", 1, 1, 1);
        TfrmDiaoBoList *f = openForm(1);
        QCOMPARE(f->selectedBillId, a);
        QCOMPARE(lineNames(*f->billLines()), QStringList{"甲"});

        clickCell(f, 1, LcBillNo);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));
        // A column without a field of the query, and the 合计 row, change nothing.
        clickCell(f, 2, LcReceiver);
        QCOMPARE(f->selectedBillId, b);
        clickCell(f, 3, LcBillNo);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));

        // Down moves the current bill; Page Down only the highlight.
        clickCell(f, 0, LcBillNo);
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->selectedBillId, b);
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 3);
        QCOMPARE(f->selectedBillId, b);
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QCOMPARE(f->selectedBillId, c);

        // The wheel down from the last bill reaches the 合计 row and empties the lines.
        f->DBGrid1->setFocus();
        const QPoint at = f->DBGrid1->viewport()->rect().center();
        QWheelEvent down(at, f->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f->DBGrid1->viewport(), &down);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 3);
        QVERIFY(f->selectedBillId.isEmpty());
        QCOMPARE(f->billLines()->rowCount(), 0);
        QWheelEvent up(at, f->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f->DBGrid1->viewport(), &up);
        QCOMPARE(f->selectedBillId, c);
        QCOMPARE(lineNames(*f->billLines()), QStringList{"丁"});
    }

    // More bills than one page: opening reads the first page only, scrolling
    // reads the rest, the 合计 row stays last and right, the current-bill rules
    // hold across the page boundary, a search narrows, an export writes every
    // matching bill.
    void manyBills()
    {
        const int n = 450;
        QStringList expected;
        double sum = 0, clerk02 = 0;
        {
            okv::Transaction tx(m_db->fixture());
            // Two bills a day, so that equal dates straddle the page boundaries.
            for (int i = 1; i <= n; ++i) {
                const QString no = QStringLiteral("NBLY-%1").arg(i, 3, 10, QLatin1Char('0'));
                addBill(1, no, QDate(2024, 1, 1).addDays(i / 2).toString(Qt::ISODate),
                        {{"经办人", i % 3 ? "02.李四" : "01.张三"}, {"金额合计", i * 0.5}});
                expected.prepend(no);
                sum += i * 0.5;
                clerk02 += i % 3 ? i * 0.5 : 0;
            }
            addLine(1, QStringLiteral("ID-NBLY-251"), "界前", 1, 1, 1);
            addLine(1, QStringLiteral("ID-NBLY-250"), "界后", 1, 1, 1);
            tx.commit();
        }
        TfrmDiaoBoList *f = openForm(1);
        BillListModel *m = f->billList();
        QCOMPARE(m->rowCount(), n + 1);
        QCOMPARE(m->statementsRun(), 1);
        QCOMPARE(m->data(m->index(n, LcTotal)).toString(), okv::numberText(sum));

        // Scrolled to the end: the last bills and the 合计 row; the current bill stays.
        QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(f->DBGrid1->currentIndex().row(), n);
        QCOMPARE(m->data(m->index(n - 1, LcBillNo)).toString(), QStringLiteral("NBLY-001"));
        QCOMPARE(m->data(m->index(n, LcBillNo)).toString(), QStringLiteral("合计"));
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-NBLY-450"));
        QCOMPARE(billNumbers(*m), expected);

        // Row 199 ends the first page, row 200 starts the second.
        clickCell(f, 199, LcBillNo);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-NBLY-251"));
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-NBLY-250"));
        QCOMPARE(lineNames(*f->billLines()), QStringList{"界后"});
        f->DBGrid1->setFocus();
        const QPoint at = f->DBGrid1->viewport()->rect().center();
        QWheelEvent up(at, f->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f->DBGrid1->viewport(), &up);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-NBLY-251"));
        QCOMPARE(lineNames(*f->billLines()), QStringList{"界前"});
        // The reprint finds the printed bill on its page again.
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        okvtest::ModalRecorder modal;
        f->SpeedButton3->click();
        QCOMPARE(modal.shown, QStringList{QStringLiteral("ReportPreview")});
        QCOMPARE(f->DBGrid1->currentIndex().row(), 200);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-NBLY-250"));

        // Each keystroke narrows; the 合计 row sums what is left.
        setRange(f, "2024-01-01", "2024-12-31");
        f->ComboBox1->setCurrentIndex(int(SearchMode::Creator));
        QTest::keyClick(f->EditContent, Qt::Key_0);
        QCOMPARE(m->billCount(), n);
        QTest::keyClick(f->EditContent, Qt::Key_2);
        QCOMPARE(m->billCount(), 300);
        QCOMPARE(m->field(300, LcTotal).toDouble(), clerk02);
        QCOMPARE(m->field(299, LcBillNo).toString(), QStringLiteral("NBLY-001"));

        // The export writes all 300, read in one statement, and the 合计 row.
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        const int before = m->statementsRun();
        f->SpeedButton6->click();
        QCOMPARE(m->statementsRun(), before + 1);
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QCOMPARE(rows.size(), 1 + 300 + 1);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("NBLY-449"));
        QCOMPARE(xlsx::cellAt(rows, 300, 0).text, QStringLiteral("NBLY-001"));
        QCOMPARE(xlsx::cellAt(rows, 301, 0).text, QStringLiteral("合计"));
        QCOMPARE(xlsx::cellAt(rows, 301, 5).number, clerk02);
    }

    // After a print the list finds the bill again through its ID index,
    // wherever it stands (counted from the nearer end of the list), with the
    // list's condition and order kept; no statement reads the whole table.
    void printedBillFoundThroughItsIndex()
    {
        const int n = 700;
        const bool pg = okv::driverOf(okv::db()) == okv::Driver::PostgreSQL;
        {
            okv::Transaction tx(m_db->fixture());
            for (int i = 1; i <= n; ++i)
                addBill(1, QStringLiteral("NBLY-%1").arg(i, 3, 10, QLatin1Char('0')),
                        QDate(2024, 1, 1).addDays(i / 3).toString(Qt::ISODate),
                        {{"当前状态", i % 7 ? "已审核" : "未审核"}});
            // Another kind's bill and a pending one never stand in the list.
            addBill(2, QStringLiteral("NBLY-X"), "2030-01-01", {{"ID", "ID-NBLY-999"}});
            tx.commit();
        }
        // As the server's own vacuum leaves bills of past years, whatever
        // snapshot another session holds.
        if (pg) {
            QString error;
            QVERIFY2(loadFrozen(m_db->fixture(), QStringLiteral("车间领用"), &error), qPrintable(error));
            QVERIFY(scalar(m_db->fixture(), QStringLiteral("select relpages > 0 and relallvisible = relpages from pg_class "
                                                           "where oid = to_regclass('车间领用')"))
                        .toBool());
        }
        BillListModel m(okv::db());
        m.fill(1, HeaderFilter::opening());
        const int rows = m.dataRowCount();
        QCOMPARE(rows, n - n / 7);
        // Near the top, in the middle, near the end and at it.
        for (const int row : {0, 1, rows / 2, rows - 150, rows - 1}) {
            const QString id = m.billId(row);
            TableReads reads(okv::db(), kindInfo(1)->headerTable, QStringLiteral("ix_车间领用_ID"),
                             QStringLiteral("ix_车间领用_列表"));
            QCOMPARE(m.rowOfId(id), row);
            QVERIFY2(reads.usedIndex(), qPrintable(id));
            QVERIFY2(!reads.readWhole(), qPrintable(id));
            // The rows before it are counted in the list's index alone: only
            // the bill itself is read from the table.
            const qint64 beside = reads.rowsReadBeside();
            QVERIFY2(beside >= 0 && beside <= 1, qPrintable(QStringLiteral("%1: %2").arg(id).arg(beside)));
        }
        QCOMPARE(m.rowOfId(QStringLiteral("ID-NBLY-007")), -1); // pending
        QCOMPARE(m.rowOfId(QStringLiteral("ID-NBLY-999")), -1); // another kind
        QCOMPARE(m.rowOfId(QStringLiteral("ID-无")), -1);
    }

    void deleteNeedsFlag51_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("visible");
        QTest::newRow("granted") << "True" << true;
        QTest::newRow("refused") << "False" << false;
        QTest::newRow("unset") << "" << false;
    }
    void deleteNeedsFlag51()
    {
        QFETCH(QString, flag);
        QFETCH(bool, visible);
        addBill(1, "NBLY-A", "2024-05-03");
        privilegeFlags[51] = flag;
        TfrmDiaoBoList *f = openForm(1);
        QCOMPARE(f->SpeedButton1->isVisible(), visible);
        okvtest::BoxRecorder boxes;
        f->SpeedButton1Click();
        QCOMPARE(boxes.boxes.size(), visible ? 1 : 0);
        // Decided again each time the list is shown.
        privilegeFlags[51] = visible ? QStringLiteral("False") : QStringLiteral("True");
        f->hide();
        f->show();
        QCOMPARE(f->SpeedButton1->isVisible(), !visible);
    }

    // Delete takes the bill whose lines are shown, not another highlighted row;
    // only its header goes.
    void deleteActsOnShownBill()
    {
        const QString a = addBill(1, "NBLY-A", "2024-05-03");
        const QString b = addBill(1, "NBLY-B", "2024-05-02", {{"经办人", "01.张三"}});
        addBill(1, "NBLY-C", "2024-05-01", {{"经办人", "01.张三"}});
        addLine(1, b, "乙", 2, 1, 3);
        privilegeFlags[51] = QStringLiteral("True");
        TfrmDiaoBoList *f = openForm(1);
        setRange(f, "2024-01-01", "2024-12-31");
        f->ComboBox1->setCurrentIndex(int(SearchMode::Creator));
        f->EditContent->setText(QStringLiteral("张三"));
        QCOMPARE(f->selectedBillId, b);
        // Highlight C without making it current.
        f->DBGrid1->setCurrentIndex(f->billList()->index(1, LcBillNo));
        QCOMPARE(f->selectedBillId, b);

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        f->SpeedButton1->click();
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 车间领用"), 3);
        f->SpeedButton1->click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(1).text, QStringLiteral("您确实要删除吗?"));
        QCOMPARE(boxes.boxes.at(1).buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes.at(1).icon, okv::msg::Icon::Question);

        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 车间领用 where ID = 'ID-NBLY-B'"), 0);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 车间领用"), 2);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 车间领用明细 where ID = 'ID-NBLY-B'"), 1);
        // Back to every posted bill although the text is still there; the first is current.
        QCOMPARE(f->EditContent->text(), QStringLiteral("张三"));
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-A", "NBLY-C"}));
        QCOMPARE(f->selectedBillId, a);
    }

    // Nothing to act on: delete, print and both exports do nothing and ask nothing.
    void emptyKindDoesNothing()
    {
        privilegeFlags[51] = QStringLiteral("True");
        TfrmDiaoBoList *f = openForm(3);
        QCOMPARE(f->billList()->rowCount(), 1);
        QCOMPARE(f->billList()->data(f->billList()->index(0, LcTotal)).toString(), QString());
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        bool opened = false;
        okv::workbook::setOpenerForTesting([&opened](const QString &) { opened = true; });
        f->DBGrid1->setCurrentIndex(f->billList()->index(0, LcBillNo));
        for (QPushButton *b : {f->SpeedButton1, f->SpeedButton3, f->SpeedButton6, f->SpeedButton2})
            b->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(modal.shown.isEmpty());
        QVERIFY(!opened);
    }

    void exportHeaders()
    {
        addBill(6, "HPGH-A", "2024-05-01", {{"开单员", "01.张三"}, {"归还单位", "0012.乙厂"}, {"单位编号", "0012"},
                                            {"金额合计", 12.5}, {"摘要", "备注'"}});
        addBill(6, "HPGH-B", "2024-05-02", {{"金额合计", 7.5}});
        TfrmDiaoBoList *f = openForm(6);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        // Not offered on the 合计 row.
        clickCell(f, 2, LcBillNo);
        f->SpeedButton6->click();
        QVERIFY(boxes.boxes.isEmpty());

        clickCell(f, 1, LcBillNo);
        f->SpeedButton6->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        QVERIFY(!path.isEmpty());
        // The walk leaves the highlight on the 合计 row; the current bill stays.
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-HPGH-A"));

        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QCOMPARE(rows.size(), 4); // titles, two bills, 合计; no closing row
        QStringList captions;
        for (int col = 0; col < 7; ++col)
            captions << xlsx::cellAt(rows, 0, col).text;
        QCOMPARE(captions, (QStringList{"单据编号", "日期", "开单员", "相关单位", "单位编号", "金额合计", "摘要"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("HPGH-B"));
        QCOMPARE(xlsx::cellAt(rows, 2, 0).text, QStringLiteral("HPGH-A"));
        QCOMPARE(xlsx::cellAt(rows, 2, 1).text, QStringLiteral("2024-05-01"));
        QCOMPARE(xlsx::cellAt(rows, 2, 3).text, QStringLiteral("0012.乙厂"));
        QCOMPARE(xlsx::cellAt(rows, 2, 4).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 2, 4).text, QStringLiteral("0012"));
        QCOMPARE(xlsx::cellAt(rows, 2, 5).type, xlsx::Cell::Number);
        QCOMPARE(xlsx::cellAt(rows, 2, 5).number, 12.5);
        QCOMPARE(xlsx::cellAt(rows, 2, 6).text, QStringLiteral("备注'"));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("合计"));
        QCOMPARE(xlsx::cellAt(rows, 3, 1).type, xlsx::Cell::Empty);
        QCOMPARE(xlsx::cellAt(rows, 3, 5).number, 20.0);
    }

    void exportLines()
    {
        const QString a = addBill(2, "CPRK-A", "2024-05-02");
        addBill(2, "CPRK-B", "2024-05-01");
        for (int i = 1; i <= 5; ++i)
            addLine(2, a, QStringLiteral("货品%1").arg(i), i, 0.5 * i, 2,
                    {{"编号", QStringLiteral("00%1").arg(i)}, {"条码", "0690"}, {"结存", 10}, {"换算比率", 2}});
        TfrmDiaoBoList *f = openForm(2);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        f->SpeedButton2->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        QCOMPARE(f->DBGrid2->currentIndex().row(), 4);

        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QCOMPARE(rows.size(), 1 + 5 + 1);
        QStringList captions;
        for (int col = 0; col < 16; ++col)
            captions << xlsx::cellAt(rows, 0, col).text;
        QCOMPARE(captions, (QStringList{"编号", "名称", "规格", "单位", "数量", "单价", "金额", "辅助数量", "辅助单位",
                                        "供应商", "条码", "仓位", "类别", "结存", "原有库存数量", "换算比率"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("001"));
        QCOMPARE(xlsx::cellAt(rows, 3, 1).text, QStringLiteral("货品3"));
        QCOMPARE(xlsx::cellAt(rows, 3, 4).number, 3.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 6).number, 6.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 7).number, 1.5);
        QCOMPARE(xlsx::cellAt(rows, 3, 10).text, QStringLiteral("0690"));
        QCOMPARE(xlsx::cellAt(rows, 3, 15).number, 2.0);
        QCOMPARE(xlsx::cellAt(rows, 6, 0).text, QStringLiteral("满足条件记录的总数为：5条"));

        // A bill without lines exports nothing and asks nothing.
        boxes.boxes.clear();
        path.clear();
        clickCell(f, 1, LcBillNo);
        QCOMPARE(f->billLines()->rowCount(), 0);
        f->SpeedButton2->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(path.isEmpty());
    }

    void printedPages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("signatureOnly");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("partyLabel");
        QTest::addColumn<QStringList>("signatures");
        QTest::newRow("requisition, 3 lines") << 1 << 0 << 3 << "甲公司内部领用单" << "领用单位:"
                                              << QStringList{"部门经理:人-部门经理", "领用员:人-领用员", "发货员:人-发货员",
                                                             "复核员:人-复核员"};
        QTest::newRow("finished goods, 1 line") << 2 << 0 << 1 << "甲公司成品入库单" << "相关单位:"
                                                << QStringList{"部门经理:人-部门经理", "开单员:人-开单员",
                                                               "送货员:人-送货员", "复核员:人-复核员"};
        QTest::newRow("loss report") << 4 << 0 << 2 << "甲公司货品报损单" << "报损部门:"
                                     << QStringList{"报损部门:人-报损部门", "经手人:", "财务:人-财务", "负责人:人-开单员"};
        QTest::newRow("return, no lines") << 6 << 0 << 0 << "甲公司归还单" << "还回单位:"
                                          << QStringList{"还回人:人-归还员", "发货员:人-发货员", "开票员:人-开票员",
                                                         "复核员:人-复核员"};
        QTest::newRow("gift, captions only") << 7 << 1 << 1 << "甲公司公司赠送单" << "赠送单位:"
                                             << QStringList{"开票员:", "发货员:", "复核员:", "送货员:"};
        QTest::newRow("lending, 120 lines") << 5 << 0 << 120 << "甲公司借出单" << "借出单位:"
                                            << QStringList{"借出员:人-借出员", "发货员:人-发货员", "开票员:人-开票员",
                                                           "复核员:人-复核员"};
    }
    void printedPages()
    {
        QFETCH(int, kind);
        QFETCH(int, signatureOnly);
        QFETCH(int, lines);
        QFETCH(QString, title);
        QFETCH(QString, partyLabel);
        QFETCH(QStringList, signatures);
        const KindInfo *info = kindInfo(kind);
        QVariantMap values{{"摘要", "备注'一"}, {"金额合计", 99.5}};
        for (const HeaderColumn &c : info->partyColumns)
            values.insert(c.column, QStringLiteral("人-") + c.column);
        values.insert(info->clerkColumn, QStringLiteral("人-开单员"));
        const QString id = addBill(kind, "NO-1", "2024-05-06", values);
        addBill(kind, "NO-2", "2024-05-07"); // another bill's lines must not print
        addLine(kind, QStringLiteral("ID-NO-2"), "别的", 100, 100, 1);
        double quantity = 0, aux = 0;
        for (int i = 1; i <= lines; ++i) {
            addLine(kind, id, QStringLiteral("货品%1").arg(i), i, i * 0.5, 2);
            quantity += i;
            aux += i * 0.5;
        }
        printSignature = signatureOnly;
        std::optional<ListPrint> p = buildListPrint(okv::db(), kind, id);
        QVERIFY(p);
        QCOMPARE(p->lineCount, lines);
        const report::Layout l = p->report.layout();
        QCOMPARE(textsOf(l, "Memo1").value(0), title);
        QCOMPARE(textsOf(l, "Memo2").value(0), partyLabel);
        const QString partyColumn = info->partyColumns.first().column;
        QCOMPARE(textsOf(l, "Memo3").value(0), QStringLiteral("人-") + partyColumn);
        QCOMPARE(textsOf(l, "Memo9").value(0), QStringLiteral("NO-1"));
        QCOMPARE(p->report.documentName(), QStringLiteral("NO-1"));
        QCOMPARE(textsOf(l, "Memo5").value(0), QStringLiteral("2024-05-06"));
        QCOMPARE(textsOf(l, "Memo7").value(0), QStringLiteral("备注'一"));
        QCOMPARE(textsOf(l, "Memo26").value(0), okv::picker::numberText(quantity));
        QCOMPARE(textsOf(l, "Memo25").value(0), okv::picker::numberText(aux));
        QCOMPARE(textsOf(l, "Memo27").value(0), QStringLiteral("99.5"));
        for (int i = 0; i < 4; ++i)
            QCOMPARE(textsOf(l, QStringLiteral("Memo%1").arg(28 + i)).value(0), signatures.at(i));
        for (const QString &b : textsOf(l, "Memo4"))
            QCOMPARE(b, bannerLine);
        // One line band per stored line, in stored order, each with its own values.
        QCOMPARE(bandCount(l, QStringLiteral("主项数据1"), QStringLiteral("Memo18")), lines);
        const QStringList names = textsOf(l, "Memo18");
        QCOMPARE(names.size(), lines);
        for (int i = 0; i < lines; ++i)
            QCOMPARE(names.at(i), QStringLiteral("货品%1").arg(i + 1));
        if (lines > 0) {
            QCOMPARE(textsOf(l, "Memo21").last(), QString::number(lines));
            QCOMPARE(textsOf(l, "Memo22").first(), QStringLiteral("个"));
        }
        // Long bills break pages, the title repeated on each.
        QCOMPARE(textsOf(l, "Memo1").size(), l.pages.size());
        if (lines == 120)
            QVERIFY(l.pages.size() > 1);
        else
            QCOMPARE(l.pages.size(), 1);
        printSignature = 0;
    }

    // The reprint from the window: preview, then every posted bill again with
    // the printed one current.
    void printFromWindow()
    {
        addBill(1, "NBLY-A", "2024-05-03", {{"经办人", "01.张三"}});
        const QString b = addBill(1, "NBLY-B", "2024-05-02", {{"经办人", "02.李四"}});
        addBill(1, "NBLY-C", "2024-05-01", {{"经办人", "02.李四"}});
        addLine(1, b, "乙", 2, 1, 3);
        TfrmDiaoBoList *f = openForm(1);
        setRange(f, "2024-01-01", "2024-12-31");
        f->ComboBox1->setCurrentIndex(int(SearchMode::Creator));
        f->EditContent->setText(QStringLiteral("李四"));
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-B", "NBLY-C"}));
        QCOMPARE(f->selectedBillId, b);
        // Another row highlighted: the print still takes the shown bill.
        f->DBGrid1->setCurrentIndex(f->billList()->index(1, LcBillNo));

        okvtest::ModalRecorder modal;
        f->SpeedButton3->click();
        QCOMPARE(modal.shown, QStringList{QStringLiteral("ReportPreview")});
        QCOMPARE(f->detailLineCount, 1);
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"NBLY-A", "NBLY-B", "NBLY-C"}));
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), QStringList{"乙"});

        // A missing template is said, and no preview opens.
        QTemporaryDir empty;
        config::setExecutableDir(empty.path());
        okvtest::BoxRecorder boxes;
        modal.shown.clear();
        f->SpeedButton3->click();
        QVERIFY(modal.shown.isEmpty());
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(boxes.boxes.first().text.contains(QStringLiteral("tongyong.json")));
    }

    void reversalHandOver()
    {
        addBill(7, "HPZS-A", "2024-05-03", {{"是否红冲", 1}});
        const QString b = addBill(7, "HPZS-B", "2024-05-02", {{"摘要", "送样'品"}});
        TfrmDiaoBoList *f = openForm(7);
        QVERIFY(!f->SpeedButton5->isEnabled()); // until the reversal dialog exists
        delete f;

        int opened = 0;
        reversalDialogOpener = [&opened] { ++opened; };
        f = openForm(7);
        QVERIFY(f->SpeedButton5->isEnabled());
        okvtest::BoxRecorder boxes;
        f->SpeedButton5->click();
        QCOMPARE(boxes.texts(), QStringList{"此项单据已经红字反冲操作被取消"});
        QCOMPARE(opened, 0);
        clickCell(f, 1, LcBillNo);
        billKind = 1;
        f->SpeedButton5->click();
        QCOMPARE(opened, 1);
        QCOMPARE(currentBillId, b);
        QCOMPARE(reversalRemark, QStringLiteral("送样'品"));
        QCOMPARE(reversalKind, 3);
        QCOMPARE(billKind, 7);
    }

    // From the menu: one maximised list; another kind reuses it, keeping the
    // search controls, listing every posted bill of the new kind.
    void openFromMenu()
    {
        addBill(5, "HPJC-A", "2024-05-03");
        addBill(2, "CPRK-A", "2023-01-01");
        const QString newest = addBill(2, "CPRK-B", "2023-02-01");
        frmMain = new TfrmMain;
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();

        openDiaoBoList(5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(area->subWindowList().size(), 1);
        TfrmDiaoBoList *f = frmDiaoBoList;
        QVERIFY(f);
        QVERIFY(area->subWindowList().first()->isMaximized());
        QCOMPARE(f->windowTitle(), QStringLiteral("借出单"));
        QCOMPARE(f->SpeedButton3->text(), QStringLiteral("货品借出单"));
        QCOMPARE(frmMain->panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[借出单]"));
        QCOMPARE(listMasterId, QStringLiteral("ID-HPJC-A"));

        f->ComboBox1->setCurrentIndex(int(SearchMode::BillNo));
        f->EditContent->setText(QStringLiteral("X"));
        const QDate from = f->DateTimePicker1->date();
        openDiaoBoList(2);
        QCOMPARE(frmDiaoBoList.data(), f);
        QCOMPARE(area->subWindowList().size(), 1);
        QCOMPARE(f->windowTitle(), QStringLiteral("成品入库单"));
        QCOMPARE(f->SpeedButton3->text(), QStringLiteral("成品入库单"));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[成品入库单]"));
        QCOMPARE(f->EditContent->text(), QStringLiteral("X"));
        QCOMPARE(f->ComboBox1->currentIndex(), int(SearchMode::BillNo));
        QCOMPARE(f->DateTimePicker1->date(), from);
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"CPRK-B", "CPRK-A"}));
        QCOMPARE(listMasterId, newest);
        QCOMPARE(f->selectedBillId, newest);

        // An entry form opened over the list changes billKind; the list keeps its kind.
        billKind = 5;
        f->EditContent->setText(QStringLiteral("CPRK"));
        setRange(f, "2023-01-01", "2023-12-31");
        f->SpeedButton4->click();
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"CPRK-B", "CPRK-A"}));

        area->subWindowList().first()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmDiaoBoList.isNull());
        area.reset();
        delete frmMain.data();
    }
};

QTEST_MAIN(TestBillList)
#include "tst_bill_list.moc"
