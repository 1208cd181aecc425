// The purchase-return audit window, driven as the auditor drives it: the
// pending list and its searches, which return is selected (click, Up, Down,
// wheel; the page keys leave it), line changes through the goods picker, the
// line editor and 删除 with the amounts reset and the list re-read in entry
// order, 通过 and 取消 on the selected return, a return approved or cancelled
// elsewhere refusing line changes, the amount fields, the 审核人 picker and the
// opening from the menu.

#include "AppConfig.h"
#include "Clock.h"
#include "PurchaseReturns.h"
#include "PurchasingMenu.h"
#include "ReturnAudit.h"
#include "AuditLineDialogs.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formJinTuiAud.h"
#include "formMain.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::purchasing;
using okvtest::answerLineDialogs;
using okvtest::columnTexts;
using okvtest::readRow;
using okvtest::rowTexts;
using okvtest::showActive;
using okvtest::typeText;

namespace {

const QString pending = QStringLiteral("待审核");

// An aggregate filled in member order, with the ones left out keeping their defaults: {"T4",
// "2024-06-01"} is a pending return of 东方五金 with all amounts 0. Inserting a member in the middle
// would shift the values in the tests' braces.
struct Return {
    QString no;
    QString date;
    QString supplier = QStringLiteral("DW01.东方五金");
    QString clerk = QStringLiteral("E01.张三");
    QString state = QStringLiteral("待审核");
    // Stored as 合计应收, 实际收款 and 挂账金额. They are chosen freely and need not match the lines, so a
    // test can tell stored header amounts from recomputed ones.
    double total = 0, paid = 0, owed = 0;
};

// A return header; its ID is "ID-" + the number, 备注 "备注'" + the number.
QString addReturn(const QSqlDatabase &db, const Return &r)
{
    // The ID is derived from the number, so tests can write 'ID-B' in their SQL, yet it differs
    // from the number, so mixing up the two would show.
    const QString id = QStringLiteral("ID-") + r.no;
    // 供应商编号 is the part of the supplier before the first point, DW02 for "DW02.乙厂". The quote in
    // 备注 has to come through unharmed into the ledger header.
    execute(db,
            QStringLiteral("insert into 采购退货单 (ID, 单据编号, 日期, 经办人, 供应商, 合计应收, 备注, 当前状态, 单据类别, "
                           "供应商编号, 发货员, 复核员, 送货员, 实际收款, 挂账金额, 时间) values (:id, :no, :date, :clerk, "
                           ":supplier, :total, :remark, :state, '采购退货', :code, 'E06.发货', 'E07.复核', 'E05.送货', "
                           ":paid, :owed, '09:00:00')"),
            {{"id", id}, {"no", r.no}, {"date", r.date}, {"clerk", r.clerk}, {"supplier", r.supplier},
             {"total", r.total}, {"remark", QStringLiteral("备注'") + r.no}, {"state", r.state},
             {"code", r.supplier.section(QLatin1Char('.'), 0, 0)}, {"paid", r.paid}, {"owed", r.owed}});
    return id;
}

// "编号,名称,仓位,数量,单价"; returns the line's 流水号.
QString addLine(const QSqlDatabase &db, const QString &billId, const QString &spec)
{
    const QStringList f = spec.split(QLatin1Char(','));
    // The auxiliary quantity is a tenth of the quantity, in line with the 换算比率 of 10 stored in the
    // same row; 金额 is quantity times price.
    Sql q(db, QStringLiteral("insert into 采购退货明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                             "仓位, 供应商, 类别, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, :price, "
                             ":amount, :id, :barcode, :loc, 'DW01.东方五金', '紧固件', 10)"));
    q.exec({{"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"qty", f[3].toDouble()}, {"aux", f[3].toDouble() / 10},
            {"price", f[4].toDouble()}, {"amount", f[3].toDouble() * f[4].toDouble()}, {"id", billId},
            {"barcode", QStringLiteral("690") + f[0]}});
    return QString::number(lastInsertKey(q));
}

// "编号,名称,仓位,库存,进货价".
void addGoods(const QSqlDatabase &db, const QString &spec)
{
    // One price serves as both 进货价 and 出货价, so the tests do not depend on which of the two a
    // dialog picks up.
    const QStringList f = spec.split(QLatin1Char(','));
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 规格, 单位, 仓位, 库存, 辅助库存, 进货价, 出货价, 换算比率, 助记码) "
                           "values (:id, :no, :name, 'M8', '个', :loc, :stock, :aux, :price, :price, 10, 'LS')"),
            {{"id", QStringLiteral("G-") + f[0] + f[2]}, {"no", f[0]}, {"name", f[1]}, {"loc", f[2]},
             {"stock", f[3].toDouble()}, {"aux", f[3].toDouble() / 10}, {"price", f[4].toDouble()}});
}

// Everything the window could change: the returns, their lines, stock and ledger.
QString snapshot(const QSqlDatabase &db)
{
    // The four parts come in a fixed order and each query sorts its rows, so two snapshots differ
    // just when the data does. Unlike the header amounts alone, the lines' 数量 and 金额 reveal an
    // edited line.
    QStringList parts;
    parts << rowTexts(db, QStringLiteral("select 单据编号, 合计应收, 实际收款, 挂账金额, 当前状态, 审核人 from 采购退货单 order by 流水号"));
    parts << rowTexts(db, QStringLiteral("select 流水号, ID, 数量, 金额 from 采购退货明细 order by 流水号"));
    parts << rowTexts(db, QStringLiteral("select 编号, 仓位, 库存 from 货品目录 order by 编号, 仓位"));
    parts << QStringLiteral("ledger=%1/%2")
                 .arg(okvtest::count(db, QStringLiteral("select count(*) from 出入库单")))
                 .arg(okvtest::count(db, QStringLiteral("select count(*) from 出入库明细")));
    return parts.join(QLatin1Char(' '));
}

void clickRow(QTableView *grid, int row)
{
    // A real mouse click on the 单据编号 cell, so the window reacts as it does for the user; setting
    // the current index by code would not prove that.
    okvtest::clickCell(grid, row, PrBillNo);
}

} // namespace

// Each test seeds returns through fixture(), opens the window with openForm() and then works it by
// mouse and keys alone where it can. Results are read from two sides, the window through shown()
// and the tables through db(). The modal dialogs and message boxes are answered by recorder
// objects that must be alive before the click that opens them. The selected return, whose lines
// and amounts are on view, and the highlighted grid row are two things that can differ, and many
// checks turn on that.
class TestReturnAudit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The returned pointer owns the window and frmJinTuiAud just refers to it. The global is set
    // before the window is shown, so code that reaches the window by that name already finds it
    // during the opening.
    std::unique_ptr<TfrmJinTuiAud> openForm()
    {
        auto form = std::make_unique<TfrmJinTuiAud>();
        frmJinTuiAud = form.get();
        form->resize(1400, 700);
        showActive(form.get());
        return form;
    }

    // The state of the window: selected return, highlighted row, amounts, lines.
    static QString shown(const TfrmJinTuiAud *f)
    {
        // "ID-B row1 26/20/6 [HP002,HP003]" means return ID-B, second row highlighted, 合计应收 26,
        // 实际收款 20, 挂账金额 6 and its two lines. With nothing selected the row is -1, from an invalid
        // index, and the other parts are empty.
        return QStringLiteral("%1 row%2 %3/%4/%5 [%6]")
            .arg(f->selectedReturnId())
            .arg(f->DBGridsalequote->currentIndex().row())
            .arg(f->Edit5->text(), f->Edit3->text(), f->Edit4->text(),
                 columnTexts(f->DBGridSaleFit, RlNo).join(QLatin1Char(',')));
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // openFromMenu expects this title in front of the window's name in the main window's
        // panel.
        appTitle = QStringLiteral("仓库系统");
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        registerAuditLineHelpers();
    }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "采购退货单", "采购退货明细", "出入库单", "出入库明细", "员工目录"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        // Fixes the day for the code that asks the application's clock, a month after the returns
        // most tests seed.
        setClockForTesting([] { return QDateTime(QDate(2024, 6, 3), QTime(10, 0), Qt::UTC); });
        // These globals are shared with other windows and outlive a test. Setting auditKind back
        // to 0 is what makes the later check for 3 meaningful, as the value must then come from
        // the window.
        currentFit = repairFit{};
        currentBillId.clear();
        auditKind = 0;
        printSignature = 0;
    }

    void cleanup()
    {
        // The dialogs hang on guarded pointers, so one that was not opened or is already gone
        // gives null, and deleting null does nothing.
        delete frmMdf.data();
        delete frmSelectFit.data();
        delete frmYuanGongMuLu.data();
        frmJinTuiAud = nullptr;
        // Objects released by deleteLater() wait for an event loop, which does not run between
        // tests. Sending the deferred deletes here keeps them from reaching into the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // At show every pending return, newest first, whatever the date range;
    // then each search over the range, the first row selected.
    void listAndSearches_data()
    {
        // "mode" is the entry chosen in the search list, "how" the act that starts the search, and
        // "expected" the bill numbers from top to bottom. All rows search the range from
        // 2024-05-01 to 2024-05-31.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how"); // typed, Enter or 查询
        QTest::addColumn<QStringList>("expected");
        // Nothing but typing happens in this row, so the shrinking of the list from five returns
        // to three is due to the text change alone. T4 is typed and still not listed, since it
        // lies outside the range.
        QTest::newRow("显示全部 ignores the text") << "显示全部" << "T4" << "typed" << QStringList{"T3", "T2", "T1"};
        QTest::newRow("单据编号") << "按照单据编号查询" << "T2" << "查询" << QStringList{"T2"};
        // Finds O'Brien; a quote pasted into the SQL would end the text early and fail the query.
        QTest::newRow("a quote in 供应商") << "按照供应商查询" << "'" << "Enter" << QStringList{"T2"};
        // The sign is looked for as itself and is found in "DW03.100%五金" alone. As a wildcard it
        // would match all three suppliers.
        QTest::newRow("% in 供应商") << "按照供应商查询" << "%" << "查询" << QStringList{"T3"};
        // The underscore must match "a_b" and not "axb", which is why T3's clerk has a name of the
        // same shape. As a wildcard it would match any character.
        QTest::newRow("_ in 经办人") << "按照经办人查询" << "_" << "Enter" << QStringList{"T2"};
        QTest::newRow("empty text: the range") << "按照经办人查询" << "" << "查询" << QStringList{"T3", "T2", "T1"};
        // T4 exists and is pending, but its date is one day past the range, so the text search
        // does not override the dates.
        QTest::newRow("nothing found") << "按照单据编号查询" << "T4" << "查询" << QStringList{};
    }

    void listAndSearches()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(QStringList, expected);
        // T1 and T3 lie on the first and the last day of the range, so both ends must count as
        // inside.
        const QString t1 = addReturn(fixture(), {"T1", "2024-05-01", "DW01.东方五金", "E01.张三", pending, 6, 6, 0});
        addLine(fixture(), t1, "HP001,六角螺栓,一号仓,3,2");
        addReturn(fixture(), {"T2", "2024-05-10", "DW02.O'Brien", "E02.a_b", pending, 7, 5, 2});
        addReturn(fixture(), {"T3", "2024-05-31", "DW03.100%五金", "E03.axb", pending, 8, 8, 0});
        addReturn(fixture(), {"T4", "2024-06-01"});
        addReturn(fixture(), {"T5", "2023-01-05"});
        // A9 and C9 lie within the range with a state other than pending. They must not turn up at
        // show or in a search.
        addReturn(fixture(), {"A9", "2024-05-15", "DW01.东方五金", "E01.张三", QStringLiteral("已审核")});
        addReturn(fixture(), {"C9", "2024-05-16", "DW01.东方五金", "E01.张三", QStringLiteral("取消")});
        auto f = openForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("进货退货审核"));
        // The 审核日期 field starts with the system's date, not with the day set by
        // setClockForTesting().
        QCOMPARE(f->DateTimePicker3->date(), QDate::currentDate());
        // Ordered by date, not by entry: T5 was entered after T4 but is from 2023 and comes last.
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), (QStringList{"T4", "T3", "T2", "T1", "T5"}));
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-T4"));
        QVERIFY(f->Edit1->hasFocus());

        okvtest::typeDate(f->DateTimePicker1, "2024-05-01");
        okvtest::typeDate(f->DateTimePicker2, "2024-05-31");
        // A date alone runs nothing, nor does a mode other than 显示全部.
        QCOMPARE(f->DBGridsalequote->model()->rowCount(), 5);
        // The two-step check matters here: choosing a mode leaves the five rows of the opening in
        // place, so the later change can be put down to the search itself.
        if (mode != QStringLiteral("显示全部")) {
            QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::F4Keys));
            QCOMPARE(f->DBGridsalequote->model()->rowCount(), 5);
        }
        typeText(f->Edit1, text);
        if (how == QLatin1String("Enter"))
            QTest::keyClick(f->Edit1, Qt::Key_Return);
        else if (how == QStringLiteral("查询"))
            QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), expected);
        // A search also moves the selection to its first hit, and an empty result clears it
        // instead of keeping the earlier return.
        QCOMPARE(f->selectedReturnId(), expected.isEmpty() ? QString() : QStringLiteral("ID-") + expected.first());
        // With no hit the amount fields and the lines are emptied too; figures of the former
        // return left standing could be taken for the current one.
        if (expected.isEmpty())
            QCOMPARE(shown(f.get()), QStringLiteral(" row-1 // []"));
        // T2 has no lines and still shows 7, 5 and 2, so the amounts come from the stored header
        // and are not added up from the lines.
        if (expected.value(0) == QLatin1String("T2"))
            QCOMPARE(shown(f.get()), QStringLiteral("ID-T2 row0 7/5/2 []"));
        if (expected.value(0) == QLatin1String("T3"))
            QCOMPARE(f->Edit5->text(), QStringLiteral("8"));

        // Choosing 显示全部 lists the range at once.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        // No click or Enter is needed here, in contrast to the other modes, and the text still in
        // the field is ignored.
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), (QStringList{"T3", "T2", "T1"}));
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-T3"));
    }

    // Click, Up, Down and the wheel select the return they reach; the page
    // keys, Home and End move the highlight only. The wheel over the lines
    // moves among the lines.
    void selection()
    {
        // Each return has amounts and lines of its own, so shown() gives away a selection that
        // moved just in part, such as new lines with old amounts.
        const QString a = addReturn(fixture(), {"A", "2024-05-03", "S", "M", pending, 6, 6, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "S", "M", pending, 26, 20, 6});
        const QString c = addReturn(fixture(), {"C", "2024-05-01", "S", "M", pending, 4, 1, 3});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        addLine(fixture(), b, "HP003,螺母,一号仓,4,5");
        addLine(fixture(), c, "HP004,弹簧,一号仓,4,1");
        auto f = openForm();
        QCOMPARE(shown(f.get()), QStringLiteral("ID-A row0 6/6/0 [HP001]"));
        clickRow(f->DBGridsalequote, 1);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP002,HP003]"));
        // The window publishes its choice in the global, which the line dialogs work from.
        QCOMPARE(currentBillId, b);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-C row2 4/1/3 [HP004]"));
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Up);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP002,HP003]"));
        // 120 is one notch of the wheel away from the user and moves up one row; -120 moves down
        // one.
        okvtest::wheelOver(f->DBGridsalequote, 120);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-A row0 6/6/0 [HP001]"));
        okvtest::wheelOver(f->DBGridsalequote, -120);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP002,HP003]"));

        // The order matters, since each key has to move the highlight: with three rows it goes
        // from row 1 to 2, then 0, 2 and 0 again. Home and End need Ctrl because without it a
        // table view moves within the row.
        const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> pageKeys = {
            {Qt::Key_PageDown, Qt::NoModifier}, {Qt::Key_Home, Qt::ControlModifier},
            {Qt::Key_End, Qt::ControlModifier}, {Qt::Key_PageUp, Qt::NoModifier}};
        for (const auto &[key, modifiers] : pageKeys) {
            const int before = f->DBGridsalequote->currentIndex().row();
            QTest::keyClick(f->DBGridsalequote, key, modifiers);
            QVERIFY(f->DBGridsalequote->currentIndex().row() != before);
            // Cuts off the ID and the row, the first two words, and compares amounts and lines.
            // They must stay those of B while the highlight wanders.
            QCOMPARE(shown(f.get()).section(QLatin1Char(' '), 2), QStringLiteral("26/20/6 [HP002,HP003]"));
            QCOMPARE(f->selectedReturnId(), b);
        }

        f->DBGridSaleFit->setFocus();
        // The lines of B go from the first to the second. The return must stay selected, so the
        // two grids treat the wheel separately.
        okvtest::wheelOver(f->DBGridSaleFit, -120);
        QCOMPARE(f->DBGridSaleFit->currentIndex().row(), 1);
        QCOMPARE(f->selectedReturnId(), b);
    }

    // 新建, 修改 and 删除 on the selected return: its 合计应收 and 实际收款
    // become the sum of its lines, its 挂账金额 0, in the database and in the
    // fields; the list is read again in the order entered with the return
    // still selected; an edited line stays the current line.
    void lineChangesResetTheAmounts_data()
    {
        // "total" is the expected value of both 合计应收 and 实际收款, and currentLine the row of the
        // lines grid that must be current afterwards.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("currentLine");
        // The seeded lines make 2 × 3 + 4 × 5 = 26, and the new one adds 4, the price of HP007.
        QTest::newRow("新建") << "add" << QStringList{"HP002", "HP003", "HP007"} << "30" << 0;
        // The second line goes from 4 to 9 pieces, so 2 × 3 + 9 × 5 = 51.
        QTest::newRow("修改") << "edit" << QStringList{"HP002", "HP003"} << "51" << 1;
        // The line of 20 goes and 6 stays. The remaining line, in row 0, becomes the current one.
        QTest::newRow("删除") << "delete" << QStringList{"HP002"} << "6" << 0;
    }

    void lineChangesResetTheAmounts()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        QFETCH(int, currentLine);
        addGoods(fixture(), "HP007,新品,一号仓,9,4");
        addGoods(fixture(), "HP003,螺母,一号仓,9,5");
        // Entered first, dated older: second at show, first after a line change.
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "S", "M", pending, 99, 50, 49});
        addReturn(fixture(), {"A", "2024-05-03", "S", "M", pending, 1, 1, 0});
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        addLine(fixture(), b, "HP003,螺母,一号仓,4,5");
        auto f = openForm();
        clickRow(f->DBGridsalequote, 1);
        // Entered but not saved, 99 - 10 = 89. The line change must replace this entry with the
        // new sum and not carry it into the table.
        typeText(f->Edit3, QStringLiteral("10"));
        QCOMPARE(f->Edit4->text(), QStringLiteral("89"));

        // The click below does not return while a dialog is open, so both recorders and their
        // answers have to be ready beforehand.
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        modal.handler = answerLineDialogs(QStringLiteral("9"));
        if (change == QLatin1String("add")) {
            QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
            // The order is part of the check: first the goods are picked, then the quantity and
            // price are given.
            QCOMPARE(modal.shown, (QStringList{"frmSelectFit", "frmMdf"}));
        } else if (change == QLatin1String("edit")) {
            // Makes HP003 the current line, which the edit works on and which must still be
            // current after the list was read again.
            f->DBGridSaleFit->setCurrentIndex(f->DBGridSaleFit->model()->index(1, RlNo));
            QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
            QCOMPARE(modal.shown, QStringList{"frmMdf"});
        } else {
            okvtest::clickCell(f->DBGridSaleFit, 1, RlNo);
            QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("删除后将不能恢复你确定要继续吗?"));
            QVERIFY(boxes.boxes[0].icon == msg::Icon::Question);
        }
        // Deleting opens no line dialog, so the kind is checked for the other two changes alone.
        if (change != QLatin1String("delete"))
            QCOMPARE(auditKind, 3);
        QCOMPARE(currentBillId, b);
        // Checked in the table as well as in the fields, as the window could show a sum that was
        // not stored.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 合计应收, 实际收款, 挂账金额 from 采购退货单 where ID = 'ID-B'")),
                 QStringList{total + "|" + total + "|0"});
        // At show A came first by its later date. After the change the list follows the order of
        // entry, so B moves from row 1 to row 0 while staying selected.
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), (QStringList{"B", "A"}));
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row0 %1/%1/0 [%2]").arg(total, lines.join(QLatin1Char(','))));
        QCOMPARE(f->DBGridSaleFit->currentIndex().row(), currentLine);
        // The other return is untouched.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 合计应收, 实际收款, 挂账金额 from 采购退货单 where ID = 'ID-A'")),
                 QStringList{"1|1|0"});
    }

    // 通过 approves the selected return with the window's 审核人, 审核日期 and
    // amounts: stock out, the "CK-" ledger, the return leaves the list and the
    // first one left is selected. A shortage refuses with nothing written;
    // with no return left 通过 does nothing.
    void approveMovesStock()
    {
        addGoods(fixture(), "HP001,六角螺栓,一号仓,10,2");
        addGoods(fixture(), "HP002,垫片,二号仓,5,3");
        const QString a = addReturn(fixture(), {"A", "2024-05-03", "DW01.东方五金", "E01.张三", pending, 12, 12, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "DW02.乙厂", "E02.李四", pending, 500, 500, 0});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), a, "HP002,垫片,二号仓,2,3");
        addLine(fixture(), b, "HP001,六角螺栓,一号仓,50,10");
        auto f = openForm();
        // Auditor and date are typed over the preset values, so the stored ones below can have
        // come just from the fields.
        typeText(f->Edit2, QStringLiteral("E09.审核员"));
        okvtest::typeDate(f->DateTimePicker3, "2024-06-02");
        // The field recomputes the debt at once, 12 - 7.5 = 4.5, and the approval stores both
        // figures.
        typeText(f->Edit3, QStringLiteral("7.5"));
        QCOMPARE(f->Edit4->text(), QStringLiteral("4.5"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购退货审核成功货品成功出库"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态, 审核人, 审核日期, 实际收款, 挂账金额 from 采购退货单 where ID = 'ID-A'")),
                 QStringList{"已审核|E09.审核员|2024-06-02|7.5|4.5"});
        // 10 - 3 = 7 and 5 - 2 = 3; each line takes from the row with its own number and location.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 仓位, 库存 from 货品目录 order by 编号")),
                 (QStringList{"HP001|一号仓|7", "HP002|二号仓|3"}));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 引用单号, 引用ID, 引用类别, 单据类别, 制单人 from 出入库单")),
                 QStringList{"A|ID-A|采购退货|出库|E09.审核员"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2);
        // The approved return is gone from the list without a search, and B moves up to row 0 with
        // its own amounts and lines.
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), QStringList{"B"});
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row0 500/500/0 [HP001]"));

        // 50 of 7: refused, nothing written, B stays selected with its lines.
        const QString before = snapshot(db());
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("货品编号:HP001名称:六角螺栓库存不足,操作被取消"));
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row0 500/500/0 [HP001]"));

        // The last one approved: no return selected, 通过 does nothing more.
        execute(fixture(), QStringLiteral("update 货品目录 set 库存 = 60 where 编号 = 'HP001'"));
        // With the stock raised to 60 the same return that was refused now passes, since 50 is
        // covered.
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QStringLiteral("采购退货审核成功货品成功出库"));
        QCOMPARE(shown(f.get()), QStringLiteral(" row-1 // []"));
        // The number of boxes so far; the three clicks that follow must not add one.
        const int shownBoxes = boxes.boxes.size();
        const QString after = snapshot(db());
        // 通过, 取消 and 新建 in turn. With no return selected each has to stop before asking or writing
        // anything.
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), shownBoxes);
        QCOMPARE(snapshot(db()), after);
    }

    // 取消 asks first; Yes marks the selected return "取消" (its lines stay),
    // the list is read again in the order entered and its first return selected.
    void cancelMarksTheReturn()
    {
        // A is entered first and dated earlier, so at show B leads, and after a cancel the entry
        // order would put A first.
        const QString a = addReturn(fixture(), {"A", "2024-05-01"});
        const QString b = addReturn(fixture(), {"B", "2024-05-03"});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,3,2");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        auto f = openForm();
        QCOMPARE(f->selectedReturnId(), b);
        okvtest::BoxRecorder boxes;
        // One answer is queued, for the first click. The second click finds none left and goes
        // through as Yes.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        // Declining leaves both returns pending, including the selected one.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态 from 采购退货单 order by 流水号")), (QStringList{"待审核", "待审核"}));
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("您确定要取消吗?"));
        QVERIFY(boxes.boxes[1].icon == msg::Icon::Question);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 当前状态 from 采购退货单 order by 流水号")),
                 (QStringList{"A|待审核", "B|取消"}));
        // The line of the cancelled return is still stored; cancelling changes the header's state
        // and deletes nothing.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购退货明细 where ID = 'ID-B'")), 1);
        QCOMPARE(shown(f.get()), QStringLiteral("ID-A row0 0/0/0 [HP001]"));

        // Cancels A as well, the last pending return, which leaves an empty list with the fields
        // cleared.
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(shown(f.get()), QStringLiteral(" row-1 // []"));
        QCOMPARE(f->DBGridsalequote->model()->rowCount(), 0);
    }

    // The page keys move the highlight away from the selected return: 取消,
    // 通过 and the print act on the selected return, the one whose lines are
    // shown, never on the highlighted row.
    void pageKeysLeaveTheSelectedReturn_data()
    {
        // The keys start from B in row 1: Ctrl+End and PageDown take the highlight to C in row 2,
        // Ctrl+Home to A in row 0. Both directions are covered so that a wrong return would be
        // caught above and below.
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("取消 after Ctrl+End") << "取消" << int(Qt::Key_End) << int(Qt::ControlModifier);
        QTest::newRow("通过 after PageDown") << "通过" << int(Qt::Key_PageDown) << int(Qt::NoModifier);
        QTest::newRow("通过 after Ctrl+Home") << "通过" << int(Qt::Key_Home) << int(Qt::ControlModifier);
    }

    void pageKeysLeaveTheSelectedReturn()
    {
        QFETCH(QString, action);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        // The stock of 10 would cover any of the three returns, so posting the wrong one would not
        // be stopped by a shortage and has to be caught by the checks.
        addGoods(fixture(), "HP001,六角螺栓,一号仓,10,2");
        const QString a = addReturn(fixture(), {"A", "2024-05-03", "DW01.东方五金", "E01.张三", pending, 2, 2, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "DW02.乙厂", "E02.李四", pending, 4, 4, 0});
        const QString c = addReturn(fixture(), {"C", "2024-05-01", "DW03.丙厂", "E03.王五", pending, 6, 6, 0});
        addLine(fixture(), a, "HP001,六角螺栓,一号仓,1,2");
        addLine(fixture(), b, "HP001,六角螺栓,一号仓,2,2");
        addLine(fixture(), c, "HP001,六角螺栓,一号仓,3,2");
        auto f = openForm();
        clickRow(f->DBGridsalequote, 1);
        QTest::keyClick(f->DBGridsalequote, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QVERIFY(f->DBGridsalequote->currentIndex().row() != 1);
        QCOMPARE(f->selectedReturnId(), b);
        // An ID that belongs to no return. The buttons must go by the window's own selection, as
        // following this global would find nothing to approve or cancel.
        currentBillId = QStringLiteral("ID-X"); // another window's save overwrote it
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(action == QStringLiteral("取消") ? f->SpeedButton3 : f->SpeedButton5, Qt::LeftButton);
        const QString done = action == QStringLiteral("取消") ? QStringLiteral("取消") : QStringLiteral("已审核");
        // The neighbours A and C are listed too, so a change to the highlighted return is seen as
        // well as a missing one to B.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 当前状态 from 采购退货单 order by 单据编号")),
                 (QStringList{"A|待审核", "B|" + done, "C|待审核"}));
        if (action == QStringLiteral("通过")) {
            // The ledger names B with B's own header.
            QCOMPARE(rowTexts(db(), QStringLiteral("select 引用单号, 相关单位, 单位编号, 单据备注 from 出入库单")),
                     QStringList{"B|DW02.乙厂|DW02|备注'B"});
            // 10 - 2 = 8 is B's quantity; A would have left 9 and C 7.
            QCOMPARE(rowTexts(db(), QStringLiteral("select 库存 from 货品目录")), QStringList{"8"});
        }
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), (QStringList{"A", "C"}));
        // The next selection is the first return of the list read again, wherever the highlight
        // was before.
        QCOMPARE(f->selectedReturnId(), a);
    }

    // Another workstation approved or cancelled the return this window still
    // lists: adding, editing or deleting a line is refused with nothing
    // changed, and the list drops the return.
    void lineChangeAfterAnotherWorkstation_data()
    {
        // Three changes times two states make six data rows, named like "add after 已审核". The state
        // names are UTF-8 in narrow literals, hence fromUtf8.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("state");
        for (const char *change : {"add", "edit", "delete"})
            for (const char *state : {"已审核", "取消"})
                QTest::addRow("%s after %s", change, state) << QString::fromLatin1(change) << QString::fromUtf8(state);
    }

    void lineChangeAfterAnotherWorkstation()
    {
        QFETCH(QString, change);
        QFETCH(QString, state);
        addGoods(fixture(), "HP007,新品,一号仓,9,4");
        addGoods(fixture(), "HP002,垫片,一号仓,9,3");
        // A is dated later, so it is selected at show and is the one changed elsewhere. B must
        // take its place afterwards.
        const QString a = addReturn(fixture(), {"A", "2024-05-03", "S", "M", pending, 6, 6, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "S", "M", pending, 6, 6, 0});
        addLine(fixture(), a, "HP002,垫片,一号仓,2,3");
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        auto f = openForm();
        QCOMPARE(f->selectedReturnId(), a);
        if (state == QStringLiteral("已审核"))
            m_db->elsewhere([](const QSqlDatabase &c) {
                // Auditor and amounts are left empty, which is enough for an approval; the amounts
                // are then stored as 0.
                ReturnApproval approval;
                approval.billId = QStringLiteral("ID-A");
                approval.date = QStringLiteral("2024-05-04"); // a posting takes only a real day
                QVERIFY(approveReturn(c, approval).approved);
            });
        else
            m_db->elsewhere([](const QSqlDatabase &c) { QVERIFY(cancelReturn(c, QStringLiteral("ID-A"))); });
        // Taken after the other workstation's change and before the click, so just what this
        // window does would make a difference.
        const QString before = snapshot(db());

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        // The dialogs are answered as if the change went ahead, so that the refusal has to come
        // from the saving and not from a cancelled dialog.
        modal.handler = answerLineDialogs(QStringLiteral("5"));
        if (change == QLatin1String("add"))
            QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        else if (change == QLatin1String("edit"))
            QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
        else
            QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        // Deleting asks for confirmation first and then shows the refusal, two boxes. Adding and
        // editing show the refusal alone.
        QCOMPARE(boxes.texts().size(), change == QLatin1String("delete") ? 2 : 1);
        QCOMPARE(boxes.texts().last(), returnNotPendingText);
        QCOMPARE(snapshot(db()), before);
        // The refusal also reads the list again, so the window does not keep offering a return
        // that can no longer be changed.
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), QStringList{"B"});
        QCOMPARE(f->selectedReturnId(), b);
    }

    // 实际收款 typed sets 挂账金额 to 合计应收 − 实际收款; emptied it becomes
    // "0" and 挂账金额 the total. Only digits and one point are taken; Enter
    // walks 合计应收, 实际收款, 挂账金额, 审核人. 合计应收 takes no typing.
    void amountFields()
    {
        addReturn(fixture(), {"A", "2024-05-03", "S", "M", pending, 12.5, 12.5, 0});
        auto f = openForm();
        QCOMPARE(f->Edit5->text(), QStringLiteral("12.5"));
        f->Edit3->setFocus();
        f->Edit3->selectAll();
        // The letters, the second point and the minus are dropped as they come: 2, point, 2 and 5
        // remain, giving 2.25, and 12.5 - 2.25 = 10.25.
        QTest::keyClicks(f->Edit3, QStringLiteral("a2.x2.5-"));
        QCOMPARE(f->Edit3->text(), QStringLiteral("2.25"));
        QCOMPARE(f->Edit4->text(), QStringLiteral("10.25"));
        // Puts the cursor at the end without a selection, so that the four backspaces take the
        // four characters of 2.25 one by one and the field passes through each shorter text.
        f->Edit3->end(false);
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(f->Edit3, Qt::Key_Backspace);
        // The emptied field does not stay blank but takes "0", and the debt becomes the full 12.5.
        QCOMPARE(f->Edit3->text(), QStringLiteral("0"));
        QCOMPARE(f->Edit4->text(), QStringLiteral("12.5"));
        // The letter is refused here too. A figure typed into 挂账金额 itself stays as typed.
        QTest::keyClicks(f->Edit4, QStringLiteral("x"));
        typeText(f->Edit4, QStringLiteral("3"));
        QCOMPARE(f->Edit4->text(), QStringLiteral("3"));

        // The field can hold the focus, which the Enter chain starts from, although it takes no
        // keys that would change it.
        f->Edit5->setFocus();
        QTest::keyClicks(f->Edit5, QStringLiteral("9"));
        QCOMPARE(f->Edit5->text(), QStringLiteral("12.5"));
        QTest::keyClick(f->Edit5, Qt::Key_Return);
        QVERIFY(f->Edit3->hasFocus());
        QTest::keyClick(f->Edit3, Qt::Key_Return);
        QVERIFY(f->Edit4->hasFocus());
        // The Enter key of the number pad is tried here after Return above, since Qt reports the
        // two as different keys.
        QTest::keyClick(f->Edit4, Qt::Key_Enter);
        QVERIFY(f->Edit2->hasFocus());
    }

    // The 审核人 button opens the employee picker for this window, which
    // writes the chosen employee into 审核人.
    void auditorPicker()
    {
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values ('E05', '审核员')"));
        auto f = openForm();
        okvtest::ModalRecorder modal;
        // Stands in for the user in the modal loop. A dialog of another kind is rejected, so an
        // unexpected window ends the loop instead of blocking the test.
        modal.handler = [](QDialog *d) {
            auto *picker = qobject_cast<TfrmYuanGongMuLu *>(d);
            if (!picker)
                return int(QDialog::Rejected);
            showActive(picker);
            picker->DBGrid1->setFocus();
            QTest::keyClick(picker->DBGrid1, Qt::Key_Return);
            // Read after the Return key has chosen the row, so the caller gets the result the
            // picker itself set.
            return picker->result();
        };
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(modal.shown, QStringList{"frmYuanGongMuLu"});
        // The number under which the picker knows this window's 审核人 field; the picker serves other
        // windows through the same global.
        QCOMPARE(staffPickerTarget, 32);
        // 工号 and 姓名 are joined by a point, the same form in which the bill stores its auditor.
        QCOMPARE(f->Edit2->text(), QStringLiteral("E05.审核员"));
    }

    // 进货退货单 prints the selected return as stored, not the highlighted
    // row; the list shows that return alone during the preview and every
    // pending return after it, the printed one selected.
    void printSelectedReturn()
    {
        companyName = QStringLiteral("甲");
        addReturn(fixture(), {"A", "2024-05-03"});
        // Debt, payment and total are three different figures, so a value printed in the wrong
        // place of the report is noticed.
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "DW02.乙厂", "E02.李四", pending, 26, 20, 6});
        addReturn(fixture(), {"C", "2024-05-01"});
        addLine(fixture(), b, "HP001,螺栓,一号仓,2,3");
        addLine(fixture(), b, "HP002,垫片,一号仓,4,5");
        auto f = openForm();
        clickRow(f->DBGridsalequote, 1);
        // Moves the highlight to C while B stays selected, so printing by the highlighted row
        // would give the wrong return.
        QTest::keyClick(f->DBGridsalequote, Qt::Key_End, Qt::ControlModifier);

        // The callback is run while the preview is open and notes what the list shows at that
        // moment. It refers to the window, which must therefore outlive the recorder.
        okvtest::PreviewRecorder preview([&] { return columnTexts(f->DBGridsalequote, PrBillNo); });
        QCOMPARE(f->SpeedButton4->text(), QStringLiteral("进货退货单"));
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(preview.modal.shown, QStringList{"ReportPreview"});
        QCOMPARE(preview.printed.size(), 1);
        QCOMPARE(preview.duringPreview, QStringList{"B"});
        const report::Layout &l = preview.printed.first();
        // The company name is put before the fixed title, "甲" and "公司进货退货单".
        QCOMPARE(okvtest::textsOf(l, "Memo1"), QStringList{"甲公司进货退货单"});
        QCOMPARE(okvtest::textsOf(l, "Memo9"), QStringList{"B"});
        QCOMPARE(okvtest::textsOf(l, "Memo3"), QStringList{"DW02.乙厂"});
        QCOMPARE(okvtest::textsOf(l, "Memo8"), QStringList{"20"});
        QCOMPARE(okvtest::textsOf(l, "Memo11"), QStringList{"6"});
        QCOMPARE(okvtest::textsOf(l, "Memo27"), QStringList{"26"});
        QCOMPARE(okvtest::textsOf(l, "Memo26"), QStringList{"6"});
        QCOMPARE(okvtest::textsOf(l, "Memo28"), QStringList{"负责人：E02.李四"});
        // The memos of the detail part appear once per line and in the order of entry, whereas the
        // header's appear once.
        QCOMPARE(okvtest::textsOf(l, "Memo18"), (QStringList{"螺栓", "垫片"}));
        QCOMPARE(okvtest::textsOf(l, "Memo22"), (QStringList{"个", "个"}));
        // The list is complete again, and B is found in row 1 with its amounts and lines instead
        // of the selection falling back to the first row.
        QCOMPARE(columnTexts(f->DBGridsalequote, PrBillNo), (QStringList{"A", "B", "C"}));
        QCOMPARE(shown(f.get()), QStringLiteral("ID-B row1 26/20/6 [HP001,HP002]"));
    }

    // The menu item opens one maximised audit among the MDI children.
    void openFromMenu()
    {
        frmMain = new TfrmMain;
        // takeCentralWidget() hands the ownership to the caller, so the area is kept in a
        // unique_ptr. It can be shown on its own without the main window.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
        // A child window that is already open and deletes itself when closed. The count of one
        // further down shows that opening the audit closed it.
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();
        registerPurchasingMenu(frmMain);
        QAction *item = frmMain->item(QStringLiteral("N48"));
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("进货退货审核"));

        // Triggered twice on purpose: the second time must not leave a second audit window beside
        // the first.
        item->trigger();
        item->trigger();
        // Closed windows are deleted later through the event queue, so without this step they
        // could still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0]->widget(), frmJinTuiAud.data());
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[进货退货审核]"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing deletes the window, and the guarded pointer turns null by itself, so the next
        // use of the menu can open a new one.
        QVERIFY(frmJinTuiAud.isNull());
        // The area is no child of the main window any more and has to be deleted separately.
        area.reset();
        delete frmMain.data();
    }

    // 删除 answered No, and 修改 or 删除 without a line, change nothing.
    void lineButtonsWithoutEffect()
    {
        // B has one line and E none, so stepping from one to the other gives both situations
        // within one test.
        const QString b = addReturn(fixture(), {"B", "2024-05-02", "S", "M", pending, 6, 6, 0});
        addReturn(fixture(), {"E", "2024-05-01"});
        addLine(fixture(), b, "HP002,垫片,一号仓,2,3");
        auto f = openForm();
        const QString before = snapshot(db());
        okvtest::BoxRecorder boxes;
        // The single box expected in this test is declined with this answer.
        boxes.answers << QMessageBox::No;
        okvtest::ModalRecorder modal;
        QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_Down); // E: no lines
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-E"));
        QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
        QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        QVERIFY(modal.shown.isEmpty());
        // Still the one box from the declined deletion: without a current line 删除 does not even
        // ask, and 修改 opens no dialog.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(snapshot(db()), before);
    }
};

QTEST_MAIN(TestReturnAudit)
#include "tst_return_audit.moc"
