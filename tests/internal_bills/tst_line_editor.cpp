// The goods-line editor on bill-form grid lines and on stored audit lines,
// its recomputed values and keys, and the audits' add-and-edit loop through
// the goods picker.

#include "AuditLines.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "LineEditor.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"

#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::lineeditor;

namespace {

// Stands in for a bill form or an audit: records each message it gets with
// what `snapshot` reads at that moment.
class Receiver : public QWidget {
public:
    // May stay empty; entries then hold the bare message number. When it is set, a colon and its
    // result follow, even if the result is empty, as in "1217:".
    std::function<QString()> snapshot;
    // Entries stay in the order the messages arrived, so a test can check sequence as well as
    // content.
    QStringList log;

protected:
    // Tries the event against each of the four line messages. A match is logged and reported as
    // handled, so it goes no further; any other event takes the normal QWidget path, which the
    // widget needs to keep working.
    bool event(QEvent *e) override
    {
        for (int m : {WM_LINE_EDITED, WM_AUDIT_LINE_EDITED, WM_AUDIT_LINE_ADDED, WM_AUDIT_LINE_DELETED}) {
            if (isFormMessage(e, m)) {
                log << QString::number(m) + (snapshot ? QStringLiteral(":") + snapshot() : QString());
                return true;
            }
        }
        return QWidget::event(e);
    }
};

// The modes whose lines live in a grid. Mode 8, which the tests use for stored audit lines, is
// left out because those edits are told to the audits and not to a bill form.
const int allGridModes[] = {1, 2, 3, 4, 5, 6, 15};
// Both tables hold QPointers, so a lookup yields null once the receiver is deleted. The callbacks
// registered in initTestCase search here on each call and so find the receivers that init made for
// the current test.
QHash<int, QPointer<Receiver>> billForms; // by lineEditorMode
QHash<int, QPointer<Receiver>> audits;    // by auditKind

// Delivers pending deleteLater requests at once. They would otherwise wait for an event loop, and
// an old dialog could live on into the next test.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The drives run in place of the dialog's own modal loop, so they have to show it themselves.
// Focus checks need an active window. qFail only records the failure: the drive still runs on
// after it.
void showActive(QDialog *d)
{
    d->show();
    d->activateWindow();
    if (!QTest::qWaitForWindowActive(d))
        QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
}

// One line of 19 cells (column 0 the line number) in a grid's layout.
QStringList standardLine()
{
    // Columns 6 to 9 are 辅助数量, 数量, 单价 and 金额, and they agree with each other: 0.5 × 12 = 6 and 6 ×
    // 2 = 12. The ratio sits in column 15 and the goods ID in column 10.
    return {"1", "HP1", "钢管", "DN20", "根", "捆", "0.5", "6", "2", "12", "GID1", "690", "一号库", "DW1.钢厂",
            "管材", "12", "", "", ""};
}

// The sales layout puts 折扣 in column 5 and 折后金额 in column 10, which moves the goods ID to 15, the
// auxiliary unit to 16 and the ratio to 18. Columns 6 to 9 match standardLine. The text "stale" is
// no number, so a test notices if the editor shows that cell instead of computing the value.
QStringList salesLine(const QString &discount)
{
    return {"1", "HP1", "钢管", "DN20", "根", discount, "0.5", "6", "2", "12", "stale", "690", "一号库", "DW1.钢厂",
            "管材", "GID1", "捆", "1.5", "12"};
}

// Gives x0 to x18. Each cell is different and none is a number, so a write to the wrong row or a
// read from it shows up in the comparison.
QStringList otherLine()
{
    QStringList cells;
    for (int c = 0; c < 19; ++c)
        cells << QStringLiteral("x%1").arg(c);
    return cells;
}

// A grid of two lines: row 0 another line, row 1 `line`.
std::unique_ptr<QTableWidget> makeGrid(const QStringList &line)
{
    // The widget has three rows, but row 2 gets no items. The grid owns the items set below, so
    // destroying it through the returned pointer frees them too.
    auto grid = std::make_unique<QTableWidget>(3, 19);
    const QStringList other = otherLine();
    for (int c = 0; c < 19; ++c) {
        grid->setItem(0, c, new QTableWidgetItem(other[c]));
        grid->setItem(1, c, new QTableWidgetItem(line[c]));
    }
    return grid;
}

// A cell without an item reads as a null string, which QString compares as equal to an empty one.
// Unset and empty cells therefore look the same to the tests.
QStringList rowCells(const QTableWidget *grid, int row)
{
    QStringList cells;
    for (int c = 0; c < grid->columnCount(); ++c)
        cells << (grid->item(row, c) ? grid->item(row, c)->text() : QString());
    return cells;
}

// Replaces the field's text by typing, so that the key rules run.
void type(QLineEdit *edit, const QString &text)
{
    // The selection makes the first key replace the old text. keyClicks with an empty string would
    // send nothing and leave the old text, hence the Backspace for that case. The keys go straight
    // to the field, and the focus is not moved here.
    edit->selectAll();
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Backspace);
    else
        QTest::keyClicks(edit, text);
}

// Adds the one goods row a test may need, always with ID GID1 and number HP1, so call it once per
// test. The name is bound and not pasted into the SQL, which lets a name with a quote through. An
// invalid ratio stands for an empty one. The purchase price 2.5 comes back in auditLoop as the
// price of the new line.
void addGoods(const QString &name, const QVariant &ratio)
{
    Sql(okvtest::TestDatabase::fixture(),
        QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 换算比率, 进货价, 出货价, 单位, 辅助单位) "
                       "values ('GID1', 'HP1', :name, '一号库', :ratio, 2.5, 4, '根', '捆')"))
        .exec({{"name", name}, {"ratio", ratio}});
}

// A stored line of the audit of `kind`, and a second line that must stay.
QString addStoredLine(int kind)
{
    // Table name and discount flag come from auditTable, so one statement serves the four kinds.
    // The two discount columns and their placeholders are added together; binding them for a table
    // without them would not match the statement.
    const QString table = auditTable(kind)->table;
    const bool discount = auditTable(kind)->discount;
    const QString extra = discount ? QStringLiteral(", 折扣, 折后金额") : QString();
    const QString extraValues = discount ? QStringLiteral(", :discount, :discounted") : QString();
    const QString insert = QStringLiteral("insert into %1 (ID, 编号, 名称, 规格, 单位, 辅助单位, 条码, 仓位, 供应商, 类别, "
                                          "换算比率, 单价, 数量, 金额, 辅助数量%2) values (:id, :no, :name, :spec, :unit, "
                                          ":auxUnit, :barcode, :location, :supplier, :category, :ratio, :price, :quantity, "
                                          ":amount, :aux%3)")
                               .arg(table, extra, extraValues);
    // The two lines differ only in 编号. HP1 is the one to edit and HP0 the one that shows whether
    // an update reached too far.
    for (const char *no : {"HP1", "HP0"}) {
        Sql line(okvtest::TestDatabase::fixture(), insert);
        line.bind({{"id", "B1"}, {"no", no}, {"name", "钢管"}, {"spec", "DN20"}, {"unit", "根"}, {"auxUnit", "捆"},
                   {"barcode", "690"}, {"location", "一号库"}, {"supplier", "DW1.钢厂"}, {"category", "管材"},
                   {"ratio", 12}, {"price", 2}, {"quantity", 6}, {"amount", 12}, {"aux", 0.5}});
        // 10.8 is the amount 12 at discount 0.9.
        if (discount)
            line.bind({{"discount", 0.9}, {"discounted", 10.8}});
        line.exec();
    }
    // The key is generated by the database, so it has to be read back. The search is by 编号 alone,
    // which works because init empties the detail tables before each test.
    return scalar(okv::db(), QStringLiteral("select 流水号 from %1 where 编号 = 'HP1'").arg(table)).toString();
}

// 单价, 数量, 金额, 辅助数量 (and 折扣, 折后金额) of a stored line as text.
QString storedValues(int kind, const QString &no)
{
    // The result has four values, or six with a discount. The line as stored by addStoredLine
    // reads "2/6/12/0.5", with "/0.9/10.8" added for the discount table. A line that is not found
    // gives "missing", so a comparison fails with a readable text.
    const bool discount = auditTable(kind)->discount;
    Sql q(okv::db(), QStringLiteral("select 单价, 数量, 金额, 辅助数量%1 from %2 where 编号 = :no")
                         .arg(discount ? QStringLiteral(", 折扣, 折后金额") : QString(), auditTable(kind)->table));
    q.exec({{"no", no}});
    if (!q.next())
        return QStringLiteral("missing");
    QStringList values;
    for (int i = 0; i < (discount ? 6 : 4); ++i)
        values << okv::picker::numberText(q.value(i).toDouble());
    return values.join(QLatin1Char('/'));
}

// Detail tables of the purchasing and sales audits, as far as their lines are
// edited here, for a database that does not have them yet.
void createLaterDetailTables()
{
    // SQLite and PostgreSQL spell a self-numbering key differently. Both forms let the inserts
    // leave out 流水号, as addStoredLine does.
    const bool lite = okvtest::engine() == Driver::SQLite;
    const QString key = lite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                             : QStringLiteral("integer generated by default as identity primary key");
    const QString real = lite ? QStringLiteral("REAL") : QStringLiteral("double precision");
    const QString columns = QStringLiteral("流水号 %1, ID varchar(24), 编号 varchar(200), 名称 varchar(200), 规格 varchar(200), "
                                           "单位 varchar(200), 辅助单位 varchar(200), 辅助数量 %2, 数量 %2, 单价 %2, 金额 %2, "
                                           "条码 varchar(200), 仓位 varchar(200), 供应商 varchar(1300), 类别 varchar(200), "
                                           "换算比率 %2")
                                .arg(key, real);
    const QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS 采购订单明细 (%1)").arg(columns),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 采购退货明细 (%1)").arg(columns),
        QStringLiteral("CREATE TABLE IF NOT EXISTS 销售订单明细 (%1, 折扣 %2, 折后金额 %2)").arg(columns, real),
    };
    // Unprepared: PostgreSQL prepares no DDL.
    for (const QString &statement : statements) {
        // Without these tables the tests cannot run, so a failed statement ends the program with
        // the database's error text and does not just fail one test.
        QSqlQuery q(okvtest::TestDatabase::fixture());
        if (!q.exec(statement))
            qFatal("create failed: %s", qPrintable(q.lastError().text()));
    }
}

// Drives each modal dialog instead of its own loop; the dialog's result is
// the run's result.
template <class Drive>
void onModal(okvtest::ModalRecorder &modal, Drive drive)
{
    // The drive is copied into the handler, but the drives capture the test's locals by reference,
    // so the modal call must return before those go out of scope. The dialog must still exist when
    // the drive returns, because its result is read then. A drive that neither saves nor cancels
    // leaves the result at 0, which is Rejected.
    modal.handler = [drive](QDialog *d) {
        drive(d);
        return d->result();
    };
}

// Entries are grouped by receiver, bill forms first and then audits, so order across receivers is
// not kept. Comparing the whole list with a single entry also shows that no other receiver was
// told anything.
QStringList allLogs()
{
    QStringList logs;
    for (int mode : allGridModes)
        for (const QString &entry : billForms.value(mode)->log)
            logs << QStringLiteral("form%1 %2").arg(mode).arg(entry);
    for (int kind = 1; kind <= 4; ++kind)
        for (const QString &entry : audits.value(kind)->log)
            logs << QStringLiteral("audit%1 %2").arg(kind).arg(entry);
    return logs;
}

} // namespace

// Each test prepares a grid or a stored line, sets the globals the editor reads, and installs a
// drive before it opens the dialog. The opening call returns only after the drive is done, so grid
// cells, stored values and logs are checked after it. init and cleanup run around each data row,
// so rows do not share receivers or dialogs.
class TestLineEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    // Runs once. A skip here skips the whole class. The registrations hold a lookup and not a
    // pointer, so they stay valid although the receivers are replaced for every test.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        createLaterDetailTables();
        for (int mode : allGridModes)
            registerLineEditedReceiver(mode, [mode] { return billForms.value(mode).data(); });
        for (int kind = 1; kind <= 4; ++kind)
            okv::picker::registerAuditForm(kind, [kind] { return audits.value(kind).data(); });
        registerAuditLineHelpers();
    }

    void init()
    {
        // Rows from the previous test must go: addGoods always uses the same ID, and stored lines
        // are looked up by 编号 alone.
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录"));
        for (int kind = 1; kind <= 4; ++kind)
            execute(m_db->fixture(), QStringLiteral("delete from %1").arg(auditTable(kind)->table));
        // The editor and the audits take their input from these globals. A key or mode left over
        // from the test before could make a test pass or fail for the wrong reason.
        currentFit = repairFit{};
        lineEditorMode = 0;
        auditKind = 0;
        // New receivers start with an empty log and no snapshot. cleanup has deleted the old ones,
        // so replacing the table entries leaks nothing.
        for (int mode : allGridModes)
            billForms.insert(mode, new Receiver);
        for (int kind = 1; kind <= 4; ++kind)
            audits.insert(kind, new Receiver);
    }

    void cleanup()
    {
        // Runs after a failed test as well, when a dialog may still be open. Deleting a null
        // pointer does nothing, so no check is needed, and the QPointers become null by
        // themselves.
        delete frmMdf.data();
        delete frmSelectFit.data();
        for (auto &f : billForms)
            delete f.data();
        for (auto &a : audits)
            delete a.data();
        // Comes last, so that deletions requested by closing dialogs during the test are done
        // before the next init.
        flushDeletes();
    }

    // Each grid mode reads its layout, writes the edited cells of its row and
    // nothing else, and tells only its own form, after the write.
    void gridModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QStringList>("changed"); // "column=text"
        // The drive types quantity 30 and price 3. With ratio 12 the auxiliary quantity becomes 30
        // / 12 = 2.5 and the amount 30 × 3 = 90.
        const QStringList standard{"6=2.5", "7=30", "8=3", "9=90"};
        QTest::newRow("1 purchase order") << 1 << "" << standard;
        QTest::newRow("2 goods receipt") << 2 << "" << standard;
        QTest::newRow("3 purchase return") << 3 << "" << standard;
        QTest::newRow("4 internal bill") << 4 << "" << standard;
        QTest::newRow("5 workshop transfer") << 5 << "" << standard;
        QTest::newRow("15 warehouse transfer") << 15 << "" << standard;
        // The sales form also writes back the discount in column 5 and the discounted amount 90 ×
        // 0.9 = 81 in column 10.
        QTest::newRow("6 sales") << 6 << "0.9" << (standard + QStringList{"5=0.9", "10=81"});
        // An empty discount is saved as 1, so the discounted amount equals the full 90.
        QTest::newRow("6 sales, empty discount") << 6 << "" << (standard + QStringList{"5=1", "10=90"});
    }

    void gridModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, discount);
        QFETCH(QStringList, changed);
        addGoods(QStringLiteral("钢管"), 12.0);
        const bool sales = mode == 6;
        const QStringList line = sales ? salesLine(discount) : standardLine();
        auto grid = makeGrid(line);
        QTableWidget *g = grid.get();
        // Reads the amount and quantity cells at the moment the message arrives. The entry "90/30"
        // is possible only if the row was written before the form was told; the old values would
        // give "12/6".
        billForms.value(mode)->snapshot = [g] { return g->item(1, 9)->text() + "/" + g->item(1, 7)->text(); };

        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = qobject_cast<TfrmMdf *>(d);
            // A failed check inside a drive returns from the drive only. The dialog is then left
            // unsaved, so the check for Accepted after the call fails as well.
            QVERIFY(e);
            showActive(e);
            QCOMPARE(e->windowTitle(), QStringLiteral("货品信息"));
            QCOMPARE(e->LabelNo->text(), QStringLiteral("HP1"));
            QCOMPARE(e->LabelName->text(), QStringLiteral("钢管"));
            QCOMPARE(e->LabelSpec->text(), QStringLiteral("DN20"));
            QCOMPARE(e->LabelUnit->text(), QStringLiteral("根"));
            QCOMPARE(e->LabelAuxUnit->text(), QStringLiteral("捆"));
            QCOMPARE(e->LabelBarcode->text(), QStringLiteral("690"));
            QCOMPARE(e->LabelLocation->text(), QStringLiteral("一号库"));
            QCOMPARE(e->LabelSupplier->text(), QStringLiteral("DW1.钢厂"));
            QCOMPARE(e->LabelCategory->text(), QStringLiteral("管材"));
            QCOMPARE(e->LabelRatio->text(), QStringLiteral("辅助单位：=12单位"));
            QCOMPARE(e->Edit1->text(), QStringLiteral("6"));
            QCOMPARE(e->Edit2->text(), QStringLiteral("0.5"));
            QCOMPARE(e->Edit3->text(), QStringLiteral("2"));
            QCOMPARE(e->Edit4->text(), QStringLiteral("12"));
            // isVisible is true only for a field whose window is shown too, so these checks have
            // to come after showActive.
            QCOMPARE(e->Edit5->isVisible(), sales);
            QCOMPARE(e->Edit6->isVisible(), sales);
            QCOMPARE(e->LabelDiscount->isVisible(), sales);
            QCOMPARE(e->LabelDiscounted->isVisible(), sales);
            if (sales) {
                QCOMPARE(e->Edit5->text(), discount);
                // Shown from the discount and the amount, not from the grid.
                QCOMPARE(e->Edit6->text(), discount.isEmpty() ? QString() : QStringLiteral("10.8"));
            }
            // With price still 2, quantity 30 gives 30 / 12 = 2.5 auxiliary units and an amount of
            // 60. The price typed next raises the amount to 90 without touching the quantities.
            type(e->Edit1, QStringLiteral("30"));
            QCOMPARE(e->Edit2->text(), QStringLiteral("2.5"));
            QCOMPARE(e->Edit4->text(), QStringLiteral("60"));
            type(e->Edit3, QStringLiteral("3"));
            QCOMPARE(e->Edit4->text(), QStringLiteral("90"));
            if (sales)
                QCOMPARE(e->Edit6->text(), discount.isEmpty() ? QString() : QStringLiteral("81"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
        });
        QCOMPARE(openLineEditor(mode, g, 1), int(QDialog::Accepted));
        QCOMPARE(modal.shown, QStringList{"frmMdf"});
        QCOMPARE(lineEditorMode, mode);
        // The global pointer must be null again once the call returns; other tests use it to tell
        // whether the dialog is still open.
        QVERIFY(!frmMdf);

        // Starts from the original row and replaces only the listed columns, so a cell written by
        // mistake, such as the goods ID in column 10, fails the comparison.
        QStringList expected = line;
        for (const QString &c : changed)
            expected[c.section('=', 0, 0).toInt()] = c.section('=', 1);
        QCOMPARE(rowCells(g, 1), expected);
        QCOMPARE(rowCells(g, 0), otherLine());
        QCOMPARE(allLogs(), QStringList{QStringLiteral("form%1 1824:90/30").arg(mode)});
    }

    // Leaving without 确定 writes nothing and tells nobody.
    void cancelLeavesRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("取消") << "button";
        QTest::newRow("Esc") << "esc";
        QTest::newRow("close box") << "close";
    }

    void cancelLeavesRow()
    {
        // Two fields are changed first, so the row would differ if any way of leaving the dialog
        // wrote it back.
        QFETCH(QString, how);
        addGoods(QStringLiteral("钢管"), 12.0);
        auto grid = makeGrid(standardLine());
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            type(e->Edit1, QStringLiteral("30"));
            type(e->Edit3, QStringLiteral("7"));
            if (how == "button")
                QTest::mouseClick(e->SpeedButton2, Qt::LeftButton);
            else if (how == "esc")
                QTest::keyClick(e->Edit3, Qt::Key_Escape);
            else
                e->close();
        });
        QCOMPARE(openLineEditor(4, grid.get(), 1), int(QDialog::Rejected));
        QVERIFY(!frmMdf);
        QCOMPARE(rowCells(grid.get(), 1), standardLine());
        QCOMPARE(allLogs(), QStringList{});
    }

    // Values derived while typing, by the goods row's ratio.
    void recompute_data()
    {
        QTest::addColumn<QString>("goods");   // "none": no goods row
        QTest::addColumn<QVariant>("ratio");  // invalid: empty ratio
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("aux");
        QTest::addColumn<QString>("amount");
        // The line starts as 数量 6, 辅助数量 0.5, 单价 2, 金额 12.
        const QString pipe = QStringLiteral("钢管");
        // 2 × 12 = 24 pieces, and 24 × 2 = 48. Typing the auxiliary quantity changes the quantity
        // and through it the amount.
        QTest::newRow("ratio 12, auxiliary 2") << pipe << QVariant(12.0) << "aux" << "2" << "24" << "2" << "48";
        QTest::newRow("ratio 12, quantity 30") << pipe << QVariant(12.0) << "qty" << "30" << "30" << "2.5" << "60";
        // 1 / 3 has no finite decimal form; the field shows fifteen digits of it.
        QTest::newRow("ratio 3, fifteen digits") << pipe << QVariant(3.0) << "qty" << "1" << "1" << "0.333333333333333" << "2";
        // A ratio of 0 cannot divide, so the two quantities simply take the same value: 5 gives 5,
        // and the amount is 5 × 2 = 10.
        QTest::newRow("ratio 0, quantity 5") << pipe << QVariant(0.0) << "qty" << "5" << "5" << "5" << "10";
        QTest::newRow("ratio 0, auxiliary 4") << pipe << QVariant(0.0) << "aux" << "4" << "4" << "4" << "8";
        // With an empty ratio nothing is derived from a typed quantity. The auxiliary quantity and
        // the amount keep their old values, 0.5 and 12.
        QTest::newRow("empty ratio, quantity") << pipe << QVariant() << "qty" << "5" << "5" << "0.5" << "12";
        QTest::newRow("empty ratio, auxiliary") << pipe << QVariant() << "aux" << "3" << "6" << "3" << "12";
        // The grid line itself carries ratio 12 in column 15, yet nothing is derived. The ratio
        // used while typing therefore comes from the goods row and not from the line.
        QTest::newRow("no goods row, quantity") << "none" << QVariant(12.0) << "qty" << "30" << "30" << "0.5" << "12";
        // An emptied quantity counts as 0 for the auxiliary quantity but leaves the amount at 12.
        // In the next row an emptied auxiliary quantity sets the quantity to 0 and the amount with
        // it.
        QTest::newRow("quantity emptied") << pipe << QVariant(12.0) << "qty" << "" << "" << "0" << "12";
        QTest::newRow("auxiliary emptied") << pipe << QVariant(12.0) << "aux" << "" << "0" << "" << "0";
        QTest::newRow("quote in the name") << "O'Neil管" << QVariant(4.0) << "qty" << "2" << "2" << "0.5" << "4";
        // The amount follows the price without a ratio: 6 × 4 = 24. An emptied price, in the next
        // row, leaves the amount as it was.
        QTest::newRow("price, no goods row") << "none" << QVariant() << "price" << "4" << "6" << "0.5" << "24";
        QTest::newRow("price emptied") << pipe << QVariant(12.0) << "price" << "" << "6" << "0.5" << "12";
    }

    void recompute()
    {
        QFETCH(QString, goods);
        QFETCH(QVariant, ratio);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, quantity);
        QFETCH(QString, aux);
        QFETCH(QString, amount);
        // For "none" the line still shows a name, but no goods row is added. In the other cases
        // line and goods row get the same name, so the goods can be found for the line.
        const QString name = goods == "none" ? QStringLiteral("钢管") : goods;
        if (goods != "none")
            addGoods(goods, ratio);
        QStringList line = standardLine();
        line[2] = name;
        auto grid = makeGrid(line);
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            type(field == "qty" ? e->Edit1 : field == "aux" ? e->Edit2 : e->Edit3, typed);
            QCOMPARE(e->Edit1->text(), quantity);
            QCOMPARE(e->Edit2->text(), aux);
            QCOMPARE(e->Edit4->text(), amount);
        });
        // The drive leaves the dialog without saving, so only the fields matter here and the
        // returned result is not used.
        openLineEditor(4, grid.get(), 1);
    }

    // The discounted amount follows the discount and every recomputed amount;
    // entering the amount field makes it quantity × price again.
    void discountAndAmountEntry()
    {
        addGoods(QStringLiteral("钢管"), 12.0);
        QStringList line = salesLine(QStringLiteral("0.5"));
        // 99 does not match 6 × 2, which makes it visible which amount a value was computed from.
        line[9] = QStringLiteral("99"); // stale amount
        auto grid = makeGrid(line);
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            // On opening, the discounted amount uses the amount as found in the grid: 99 × 0.5 =
            // 49.5. The stale 99 is still in use for the next step, 99 × 0.8 = 79.2.
            QCOMPARE(e->Edit6->text(), QStringLiteral("49.5"));
            type(e->Edit5, QStringLiteral("0.8"));
            QCOMPARE(e->Edit6->text(), QStringLiteral("79.2"));
            // Nothing is typed here. The focus alone makes the amount 6 × 2 = 12 again.
            e->Edit4->setFocus();
            QCOMPARE(e->Edit4->text(), QStringLiteral("12"));
            // One auxiliary unit is 12 pieces, so the amount is 24 and the discounted amount 24 ×
            // 0.8 = 19.2.
            type(e->Edit2, QStringLiteral("1"));
            QCOMPARE(e->Edit1->text(), QStringLiteral("12"));
            QCOMPARE(e->Edit6->text(), QStringLiteral("19.2"));
            // Clearing the discount keeps the last discounted amount.
            type(e->Edit5, QString());
            QCOMPARE(e->Edit6->text(), QStringLiteral("19.2"));
        });
        openLineEditor(6, grid.get(), 1);
        // Shows that the dialog was opened. If it were not, the drive with its checks would never
        // run and the test would pass without testing anything.
        QCOMPARE(modal.shown.size(), 1);
    }

    // Number fields take digits and one decimal point only.
    void inputFilter()
    {
        auto grid = makeGrid(salesLine(QString()));
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            for (QLineEdit *edit : {e->Edit1, e->Edit2, e->Edit3, e->Edit5}) {
                // The letter, the second point and the minus sign are dropped one by one as they
                // are typed, and the typing goes on after each: "1", ".", "2" and "3" remain.
                type(edit, QStringLiteral("1a.2.3-"));
                QCOMPARE(edit->text(), QStringLiteral("1.23"));
            }
            // 金额 and 折后金额 are results of other fields, so they take no typing at all.
            QVERIFY(e->Edit4->isReadOnly());
            QVERIFY(e->Edit6->isReadOnly());
        });
        openLineEditor(6, grid.get(), 1);
    }

    // Enter in 金额 saves at once, except on the sales form, where it moves
    // on to 折扣; the sales-order audit saves although 折扣 shows.
    void enterInAmount_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("saves");
        for (int mode : allGridModes)
            QTest::addRow("mode %d", mode) << mode << 0 << (mode != 6);
        // Mode 8 only marks the row as an audit for the test below. The sales-order audit, kind 2,
        // shows 折扣 but is still expected to save from 金额.
        for (int kind = 1; kind <= 4; ++kind)
            QTest::addRow("audit %d", kind) << 8 << kind << true;
    }

    void enterInAmount()
    {
        QFETCH(int, mode);
        QFETCH(int, kind);
        QFETCH(bool, saves);
        addGoods(QStringLiteral("钢管"), 12.0);
        auto grid = makeGrid(mode == 6 ? salesLine(QStringLiteral("0.9")) : standardLine());
        okvtest::ModalRecorder modal;
        bool stillOpen = false;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            type(e->Edit1, QStringLiteral("30"));
            // Enter moves from one field to the next, 数量, 辅助数量, 单价, 金额, so the three keys must end
            // in Edit4.
            QTest::keyClick(e->Edit1, Qt::Key_Return);
            QTest::keyClick(e->Edit2, Qt::Key_Return);
            QTest::keyClick(e->Edit3, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), e->Edit4);
            QTest::keyClick(e->Edit4, Qt::Key_Return);
            // Once the save has closed the editor, frmMdf no longer points to it. That tells
            // whether Enter saved or only moved on.
            stillOpen = frmMdf == e;
            if (stillOpen) {
                QCOMPARE(QApplication::focusWidget(), e->Edit5);
                // On the sales form Enter passes through 折扣 and 折后金额, and the Enter in the last
                // field saves. Every row of this test therefore ends as Accepted.
                QTest::keyClick(e->Edit5, Qt::Key_Return);
                QCOMPARE(QApplication::focusWidget(), e->Edit6);
                QTest::keyClick(e->Edit6, Qt::Key_Return);
            }
        });
        if (mode == 8) {
            // shenhe takes no arguments: the kind and the key of the line must be set in the
            // globals before the call.
            auditKind = kind;
            currentFit.detailRowKey = addStoredLine(kind);
            QCOMPARE(shenhe(), int(QDialog::Accepted));
            QCOMPARE(audits.value(kind)->log.size(), 1);
            // Only the start is compared, because the sales-order audit adds its two discount
            // values at the end.
            QVERIFY(storedValues(kind, "HP1").startsWith("2/30/60/2.5"));
        } else {
            QCOMPARE(openLineEditor(mode, grid.get(), 1), int(QDialog::Accepted));
            QCOMPARE(billForms.value(mode)->log.size(), 1);
            QCOMPARE(grid->item(1, 9)->text(), QStringLiteral("60"));
        }
        QCOMPARE(stillOpen, !saves);
    }

    // 单价 reached from the keyboard takes the typed price in place of the old
    // one: 0.12 over 0.1 on 20 units is 2.4, never 0.1012 and 2.024.
    void typingReplacesPrice_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter from 数量 and 辅助数量") << "enter";
        QTest::newRow("Tab from 辅助数量") << "tab";
        QTest::newRow("Shift+Tab from 金额") << "backtab";
        QTest::newRow("Up from 金额") << "up";
    }

    void typingReplacesPrice()
    {
        QFETCH(QString, how);
        addGoods(QStringLiteral("钢管"), 12.0);
        QStringList line = standardLine();
        // The line starts with 20 units at 0.1, amount 2. The quantity is not typed in this test,
        // so only the price changes the amount.
        line[6] = QStringLiteral("1");
        line[7] = QStringLiteral("20");
        line[8] = QStringLiteral("0.1");
        line[9] = QStringLiteral("2");
        auto grid = makeGrid(line);
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            // The dialog opens with the focus in 数量; the key paths below start from there.
            QCOMPARE(QApplication::focusWidget(), e->Edit1);
            QTest::keyClick(e->Edit1, Qt::Key_Return);
            if (how == "tab") {
                QTest::keyClick(e->Edit2, Qt::Key_Tab);
            } else {
                QTest::keyClick(e->Edit2, Qt::Key_Return);
                // For the backward ways the focus first goes on to 金额 and then returns to 单价, so
                // the price field is entered a second time.
                if (how != "enter") {
                    QTest::keyClick(e->Edit3, Qt::Key_Return);
                    QCOMPARE(QApplication::focusWidget(), e->Edit4);
                    if (how == "up")
                        QTest::keyClick(e->Edit4, Qt::Key_Up);
                    else
                        QTest::keyClick(e->Edit4, Qt::Key_Backtab, Qt::ShiftModifier);
                }
            }
            QCOMPARE(QApplication::focusWidget(), e->Edit3);
            // Typed without type(), which would select the text itself. Arriving in the field must
            // have selected the old price already, otherwise the new digits would be added to it.
            QTest::keyClicks(e->Edit3, QStringLiteral("0.12"));
            QCOMPARE(e->Edit3->text(), QStringLiteral("0.12"));
            QCOMPARE(e->Edit4->text(), QStringLiteral("2.4"));
            QTest::keyClick(e->Edit3, Qt::Key_Return);
            QTest::keyClick(e->Edit4, Qt::Key_Return);
        });
        QCOMPARE(openLineEditor(4, grid.get(), 1), int(QDialog::Accepted));
        // Columns 7 to 9 are quantity, price and amount: 20 × 0.12 = 2.4.
        QCOMPARE(rowCells(grid.get(), 1).mid(7, 3), (QStringList{"20", "0.12", "2.4"}));
    }

    // Long goods texts show whole, on more lines where needed.
    void longTextsShowWhole()
    {
        addGoods(QStringLiteral("钢管"), 12.0);
        QStringList line = standardLine();
        line[13] = QStringLiteral("DW261214001.上海紧固件有限公司华东区第二分公司");
        line[14] = QStringLiteral("五金配件/紧固件/不锈钢螺栓");
        auto grid = makeGrid(line);
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            for (QLabel *l : {e->LabelSupplier, e->LabelCategory, e->LabelName, e->LabelRatio}) {
                // An empty label would fit at any size and prove nothing, so the text is checked
                // first.
                QVERIFY(!l->text().isEmpty());
                // A wrapping label must be high enough for its text at its present width, a
                // single-line label wide enough. The sizes are read after showActive, when the
                // layout has been applied.
                const int needed = l->wordWrap() ? l->heightForWidth(l->width())
                                                 : l->fontMetrics().horizontalAdvance(l->text());
                QVERIFY2((l->wordWrap() ? l->height() : l->width()) >= needed, qPrintable(l->objectName()));
            }
        });
        openLineEditor(4, grid.get(), 1);
        QCOMPARE(modal.shown.size(), 1);
    }

    // Left and Up go back one field; 折扣 goes back to 金额 on the sales form only.
    void backwardKeys_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("kind");
        QTest::newRow("sales form") << 6 << 0;
        QTest::newRow("sales-order audit") << 8 << 2;
    }

    void backwardKeys()
    {
        QFETCH(int, mode);
        QFETCH(int, kind);
        auto grid = makeGrid(salesLine(QStringLiteral("1")));
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            // Starts in the last field and walks back. Left and Up are mixed along the way so that
            // both keys are tried.
            e->Edit6->setFocus();
            QTest::keyClick(e->Edit6, Qt::Key_Left);
            QCOMPARE(QApplication::focusWidget(), e->Edit5);
            QTest::keyClick(e->Edit5, Qt::Key_Up);
            // In the sales-order audit Up in 折扣 does nothing, so the focus stays there. The
            // setFocus that follows brings both cases to 金额 for the remaining steps.
            QCOMPARE(QApplication::focusWidget(), mode == 6 ? e->Edit4 : e->Edit5);
            e->Edit4->setFocus();
            QTest::keyClick(e->Edit4, Qt::Key_Up);
            QCOMPARE(QApplication::focusWidget(), e->Edit3);
            QTest::keyClick(e->Edit3, Qt::Key_Left);
            QCOMPARE(QApplication::focusWidget(), e->Edit2);
            QTest::keyClick(e->Edit2, Qt::Key_Up);
            QCOMPARE(QApplication::focusWidget(), e->Edit1);
            // Right is the forward counterpart and moves on to the next field.
            QTest::keyClick(e->Edit1, Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), e->Edit2);
        });
        if (mode == 8) {
            auditKind = kind;
            currentFit.detailRowKey = addStoredLine(kind);
            shenhe();
        } else {
            openLineEditor(mode, grid.get(), 1);
        }
        QCOMPARE(modal.shown.size(), 1);
    }

    // A stored line of each audit: shown, recomputed, updated by its key, and
    // the audit of that kind told with the line's key.
    void storedLine_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("stored");
        // The order is that of storedValues: price 2, quantity 30, amount 60, auxiliary 30 / 12 =
        // 2.5. The sales order adds the typed discount 0.5 and 60 × 0.5 = 30.
        QTest::newRow("1 purchase order") << 1 << "2/30/60/2.5";
        QTest::newRow("2 sales order") << 2 << "2/30/60/2.5/0.5/30";
        QTest::newRow("3 purchase return") << 3 << "2/30/60/2.5";
        QTest::newRow("4 loss report") << 4 << "2/30/60/2.5";
    }

    void storedLine()
    {
        QFETCH(int, kind);
        QFETCH(QString, stored);
        addGoods(QStringLiteral("钢管"), 12.0);
        const QString key = addStoredLine(kind);
        // Read before the edit. Comparing it afterwards shows that the update went by the key of
        // HP1 and not by the bill's ID, which both lines share.
        const QString untouched = storedValues(kind, "HP0");
        auditKind = kind;
        currentFit.detailRowKey = key;
        // Reads the database when the message arrives, so the logged entry shows that the new
        // values were stored before the audit was told and that the key still named the edited
        // line.
        audits.value(kind)->snapshot = [kind] { return currentFit.detailRowKey + "/" + storedValues(kind, "HP1"); };
        const bool discount = kind == 2;

        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            QCOMPARE(e->LabelNo->text(), QStringLiteral("HP1"));
            QCOMPARE(e->LabelAuxUnit->text(), QStringLiteral("捆"));
            QCOMPARE(e->LabelRatio->text(), QStringLiteral("辅助单位：=12单位"));
            QCOMPARE(e->LabelSupplier->text(), QStringLiteral("DW1.钢厂"));
            QCOMPARE(e->Edit1->text(), QStringLiteral("6"));
            QCOMPARE(e->Edit2->text(), QStringLiteral("0.5"));
            QCOMPARE(e->Edit3->text(), QStringLiteral("2"));
            QCOMPARE(e->Edit4->text(), QStringLiteral("12"));
            QCOMPARE(e->Edit5->isVisible(), discount);
            QCOMPARE(e->LabelDiscounted->isVisible(), discount);
            if (discount) {
                QCOMPARE(e->Edit5->text(), QStringLiteral("0.9"));
                QCOMPARE(e->Edit6->text(), QStringLiteral("10.8"));
            }
            type(e->Edit1, QStringLiteral("30"));
            if (discount)
                type(e->Edit5, QStringLiteral("0.5"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
        });
        QCOMPARE(shenhe(), int(QDialog::Accepted));
        // Not set by the test: init left the mode at 0, so shenhe itself put it to 8.
        QCOMPARE(lineEditorMode, 8);
        QVERIFY(!frmMdf);
        QCOMPARE(storedValues(kind, "HP1"), stored);
        QCOMPARE(storedValues(kind, "HP0"), untouched);
        // One entry in the whole list: the audit of this kind got one message, and neither the
        // other audits nor the bill forms got any.
        QCOMPARE(allLogs(), QStringList{QStringLiteral("audit%1 9357:%2/%3").arg(kind).arg(key, stored)});
    }

    // A field that is no number refuses the save before anything is written:
    // the box names the value, the dialog stays open, nobody is told.
    void refusedSave_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // An empty text and a lone point both get past the key filter without being numbers, so
        // they must be caught at saving. An empty discount is not listed because gridModes expects
        // it to be saved as 1.
        QTest::newRow("grid, empty price") << 4 << "price" << "";
        QTest::newRow("grid, point for quantity") << 4 << "qty" << ".";
        QTest::newRow("sales grid, point for discount") << 6 << "discount" << ".";
        QTest::newRow("stored line, empty price") << 8 << "price" << "";
        QTest::newRow("stored line, empty auxiliary") << 8 << "aux" << "";
    }

    void refusedSave()
    {
        QFETCH(int, mode);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        okvtest::BoxRecorder boxes;
        // No goods row is added, so typing a quantity derives nothing and the other fields stay
        // valid. The value the box names can then only be the typed one.
        const QStringList line = mode == 6 ? salesLine(QStringLiteral("0.9")) : standardLine();
        auto grid = makeGrid(line);
        bool stayed = false;
        okvtest::ModalRecorder modal;
        onModal(modal, [&](QDialog *d) {
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            QLineEdit *edit = field == "price" ? e->Edit3 : field == "qty" ? e->Edit1 : field == "aux" ? e->Edit2 : e->Edit5;
            type(edit, typed);
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
            // Has to be read before the reject below, which the drive needs to end the dialog
            // after the refused save.
            stayed = frmMdf == e && e->isVisible();
            e->reject();
        });
        QString before;
        if (mode == 8) {
            auditKind = 4;
            currentFit.detailRowKey = addStoredLine(4);
            before = storedValues(4, "HP1");
            shenhe();
            QCOMPARE(storedValues(4, "HP1"), before);
        } else {
            openLineEditor(mode, grid.get(), 1);
            QCOMPARE(rowCells(grid.get(), 1), line);
        }
        QVERIFY(stayed);
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, appTitle);
        // The box must quote the refused text, so an emptied price appears as '' and a lone point
        // as '.'. On failure the actual text of the box is printed.
        QVERIFY2(boxes.boxes[0].text.contains(QStringLiteral("'%1'").arg(typed)), qPrintable(boxes.boxes[0].text));
        QCOMPARE(allLogs(), QStringList{});
    }

    // 新建 of an audit prepares the picker for its kind.
    void shenhexinjianModes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("priceBasis");
        // The sales order is the one kind with price basis 1; the other three use 2.
        QTest::newRow("purchase order") << 1 << 2;
        QTest::newRow("sales order") << 2 << 1;
        QTest::newRow("purchase return") << 3 << 2;
        QTest::newRow("loss report") << 4 << 2;
    }

    void shenhexinjianModes()
    {
        QFETCH(int, kind);
        QFETCH(int, priceBasis);
        auditKind = kind;
        // Set to values other than the expected 14 and 1, so the checks below pass only if
        // shenhexinjian sets both itself.
        fitPickerTarget = 7;
        fitListFilter = 2;
        okvtest::ModalRecorder modal;
        // The picker is turned down at once without being shown; only its preparation is of
        // interest here.
        modal.handler = [](QDialog *) { return int(QDialog::Rejected); };
        QCOMPARE(shenhexinjian(), int(QDialog::Rejected));
        QCOMPARE(modal.shown, QStringList{"frmSelectFit"});
        QCOMPARE(fitPickerTarget, 14);
        QCOMPARE(fitPriceBasis, priceBasis);
        QCOMPARE(fitListLayout, 2);
        QCOMPARE(fitHandover, 1);
        QCOMPARE(fitListFilter, 1);
    }

    // 新建 in the loss-report audit: the picked goods becomes a stored line of
    // the selected bill, the editor opens on that line, and its edit reaches
    // the stored line and the audit.
    void auditLoop()
    {
        addGoods(QStringLiteral("钢管"), 12.0);
        // The new line needs a bill to belong to. currentBillId selects it below, and the line is
        // later found under the ID 'B7'.
        execute(m_db->fixture(), QStringLiteral("insert into 货品报损单 (ID, 单据编号, 当前状态) values ('B7', 'HPBS-240301-001', '待审核')"));
        auditKind = 4;
        currentBillId = QStringLiteral("B7");
        // Logs the key that is current at each message. The first two messages come with an empty
        // key, and only the edit message carries the key of the new line.
        audits.value(4)->snapshot = [] { return currentFit.detailRowKey; };

        QStringList editedKeys;
        okvtest::ModalRecorder modal;
        // The same drive serves both dialogs, so it first asks which one it got. The click on
        // btnOK opens the editor from inside the picker's drive, so this function is entered a
        // second time before the click returns.
        onModal(modal, [&](QDialog *d) {
            if (auto *picker = qobject_cast<TfrmSelectFit *>(d)) {
                showActive(picker);
                QVERIFY(picker->DBGrid1->isVisible());
                QTest::mouseClick(picker->btnOK, Qt::LeftButton);
                // Control comes back to the picker for the next pick.
                QCOMPARE(frmSelectFit.data(), picker);
                picker->reject();
                return;
            }
            auto *e = static_cast<TfrmMdf *>(d);
            showActive(e);
            // Noted while the editor is open and compared with the database afterwards, which
            // shows that the editor was opened on the line just stored.
            editedKeys << currentFit.detailRowKey;
            // The new line as the picker stored it: one piece at the purchase price.
            QCOMPARE(e->LabelNo->text(), QStringLiteral("HP1"));
            QCOMPARE(e->Edit1->text(), QStringLiteral("1"));
            QCOMPARE(e->Edit3->text(), QStringLiteral("2.5"));
            QVERIFY(!e->Edit5->isVisible());
            // Two auxiliary units at ratio 12 make 24 pieces; at price 2.5 the stored amount must
            // become 60.
            type(e->Edit2, QStringLiteral("2"));
            QCOMPARE(e->Edit1->text(), QStringLiteral("24"));
            QTest::mouseClick(e->SpeedButton1, Qt::LeftButton);
        });
        // The result is Rejected although a line was added and edited, because the picker, which
        // stayed open for more picks, was closed that way at the end.
        QCOMPARE(shenhexinjian(), int(QDialog::Rejected));
        QCOMPARE(modal.shown, (QStringList{"frmSelectFit", "frmMdf"}));

        Sql q(okv::db(), QStringLiteral("select 流水号, 单价, 数量, 金额, 辅助数量 from 货品报损明细 where ID = 'B7'"));
        q.exec();
        QVERIFY(q.next());
        const QString key = q.text(0);
        QCOMPARE(editedKeys, QStringList{key});
        QCOMPARE(q.value(1).toDouble(), 2.5);
        QCOMPARE(q.value(2).toDouble(), 24.0);
        QCOMPARE(q.value(3).toDouble(), 60.0);
        QCOMPARE(q.value(4).toDouble(), 2.0);
        // A second line would mean that saving the edit had inserted a new line instead of
        // updating the picked one.
        QVERIFY(!q.next());
        QCOMPARE(audits.value(4)->log, (QStringList{"1217:", "1218:", "9357:" + key}));
    }
};

// Supplies main with the application object that widgets need and runs the class above. The moc
// file is included after it because a Q_OBJECT class declared in a .cpp file needs its generated
// code in the same source.
QTEST_MAIN(TestLineEditor)
#include "tst_line_editor.moc"
