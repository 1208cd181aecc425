// The sales-return window, driven as a clerk drives it: the pending returns
// beside the audit panel (mode 1) and the audited returns with their 合计
// row (mode 2), the searches, the panel's fields written back as they are
// left, the amounts recomputed while typing, 通过 and 取消 on the selected
// return (also after another workstation changed it), the header-only
// delete, both exports read back, the reversal launch and the two menu items.

#include "AppConfig.h"
#include "Reversal.h"
#include "SalesMenu.h"
#include "SalesReturnAudit.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formTuiAud.h"
#include "gUnitVemtrix.h"
#include "PostedList.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::sales;
using okvtest::columnTexts;
using okvtest::readRow;
using okvtest::rowTexts;
using okvtest::showActive;

namespace {

const QString pending = QStringLiteral("待审核");
const QString audited = QStringLiteral("已审核");

struct Ret {
    QString no;
    QVariant date;
    QString state = QStringLiteral("待审核");
    QVariant due = 0, refunded = 0, owed = 0;
    QString party = QStringLiteral("KH01.东方商行");
    QString contact = QStringLiteral("王五");
    QString phone = QStringLiteral("010-1234");
    QString manager = QStringLiteral("E01.张三");
    int reversed = 0;
    QString reversalOperator = {};
};

// A return header; its ID is "ID-" + the number, 备注 "备注'" + the number.
QString addReturn(const QSqlDatabase &db, const Ret &r)
{
    const QString id = QStringLiteral("ID-") + r.no;
    execute(db,
            QStringLiteral("insert into 销售退货单 (ID, 单据编号, 日期, 当前状态, 应退款, 实退款, 挂账金额, 退回单位, 联系人, "
                           "联系电话, 负责人, 地址, 备注, 客户折扣, 单位编号, 单据类别, 销售单位, 销售单位编号, 送货员, "
                           "发货员, 复核员, 传真, 是否红冲, 红冲操作员) values (:id, :no, :date, :state, :due, :refunded, "
                           ":owed, :party, :contact, :phone, :manager, '北京路1号', :remark, 0.9, 'KH01', '销售退货', "
                           "'B01.门市部', 'B01', 'E05.送货', 'E06.发货', 'E07.复核', '010-9', :reversed, :operator)"),
            {{"id", id}, {"no", r.no}, {"date", r.date}, {"state", r.state}, {"due", r.due},
             {"refunded", r.refunded}, {"owed", r.owed}, {"party", r.party}, {"contact", r.contact},
             {"phone", r.phone}, {"manager", r.manager}, {"remark", QStringLiteral("备注'") + r.no},
             {"reversed", r.reversed}, {"operator", r.reversalOperator}});
    return id;
}

void addLine(const QSqlDatabase &db, const QString &id, const QString &no, const QString &name, double qty,
             double price)
{
    execute(db,
            QStringLiteral("insert into 销售退货明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                           "仓位, 供应商, 类别, 折扣, 折后金额, 结存, 原有库存数量, 换算比率) values (:no, :name, 'M8', "
                           "'个', '盒', :aux, :qty, :price, :amount, :id, '690', '一号仓', 'DW01.东方五金', '紧固件', "
                           "0.5, :net, :after, 5, 10)"),
            {{"no", no}, {"name", name}, {"aux", qty / 10}, {"qty", qty}, {"price", price}, {"amount", qty * price},
             {"net", qty * price / 2}, {"id", id}, {"after", 5 + qty}});
}

// Every column of the returns the window can change.
QStringList returnRows(const QSqlDatabase &db)
{
    return rowTexts(db, QStringLiteral("select 单据编号, 当前状态, 应退款, 实退款, 挂账金额, 退回单位, 联系人, 联系电话, 地址, "
                                       "备注, 审核人, 审核日期 from 销售退货单 order by 流水号"));
}

QStringList billNumbers(const TfrmTuiAud *f)
{
    return columnTexts(f->DBGridsalequote, SrBillNo);
}

// The titles of the grid's shown columns, in order.
QStringList shownTitles(const QTableView *grid)
{
    QStringList l;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            l << grid->model()->headerData(c, Qt::Horizontal).toString();
    return l;
}

// The 合计 row's label and sums as the grid shows them.
QString totals(const TfrmTuiAud *f)
{
    const QAbstractItemModel *m = f->DBGridsalequote->model();
    const int last = m->rowCount() - 1;
    return QStringList{m->index(last, SrBillNo).data().toString(), m->index(last, SrDue).data().toString(),
                       m->index(last, SrRefunded).data().toString(), m->index(last, SrOwed).data().toString()}
        .join(QLatin1Char('|'));
}

QString panel(const TfrmTuiAud *f)
{
    return QStringList{f->Edit5->text(), f->Edit8->text(), f->Edit9->text(), f->Edit2->text(), f->Edit3->text(),
                       f->Edit4->text(), f->Edit6->text(), f->Memo1->toPlainText()}
        .join(QLatin1Char('|'));
}

void setRange(TfrmTuiAud *f, const QString &from, const QString &to)
{
    okvtest::typeDate(f->DateTimePicker2, from);
    okvtest::typeDate(f->DateTimePicker3, to);
}

QWidget *fieldNamed(TfrmTuiAud *f, const QString &name)
{
    return f->findChild<QWidget *>(name);
}

// Types `text` over the field as a clerk does: a line edit key by key, the
// remark pasted, the date typed over its sections.
void typeInto(QWidget *field, const QString &text)
{
    if (auto *e = qobject_cast<QLineEdit *>(field))
        okvtest::retype(e, text);
    else if (auto *d = qobject_cast<QDateEdit *>(field)) {
        d->setFocus(Qt::TabFocusReason);
        okvtest::typeDate(d, text);
    } else
        okvtest::pasteInto(field, text);
}

} // namespace

class TestSaleReturnAudit : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    std::unique_ptr<TfrmTuiAud> openForm(int mode)
    {
        auditListMode = mode;
        auto form = std::make_unique<TfrmTuiAud>();
        frmTuiAud = form.get();
        form->resize(1500, 700);
        showActive(form.get());
        return form;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
    }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"销售退货单", "销售退货明细", "货品目录", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        privilegeFlags.fill(QString());
        currentBillId.clear();
        reversalDialogOpener = nullptr;
        reversalKind = 0;
        reversalRemark.clear();
    }

    void cleanup()
    {
        frmTuiAud = nullptr;
        reversalDialogOpener = nullptr;
        okv::workbook::setOpenerForTesting({});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void cleanupTestCase() { m_db.reset(); }

    // Each mode opens on every return of its state whatever the date range,
    // newest first: mode 1 without a totals row beside the panel, filled
    // from the first return; mode 2 with the 合计 row last summing its rows,
    // reversed returns red, and the bar of a list of posted bills.
    void openingPerMode()
    {
        const QString p2 = addReturn(fixture(), {"P2", "2024-05-10", pending, 100, 60, 40});
        addLine(fixture(), p2, "HP001", QStringLiteral("螺栓"), 2, 3);
        addReturn(fixture(), {"P1", "2020-01-01", pending, 5, 5, 0});
        addReturn(fixture(), {"A1", "2024-05-10", audited, 12.5, 10, 2.5});
        addReturn(fixture(), {"A2", "2024-06-20", audited, 0, 0, 0, {}, {}, {}, {}, 1});
        addReturn(fixture(), {"A3", QVariant(), audited, 3, 3, 0});
        addReturn(fixture(), {"X1", "2024-05-11", QStringLiteral("取消"), 99, 99, 0});

        auto f = openForm(1);
        QCOMPARE(f->windowTitle(), QStringLiteral("销售退货审核"));
        QCOMPARE(billNumbers(f.get()), (QStringList{"P2", "P1"}));
        QCOMPARE(f->DBGridsalequote->model()->rowCount(), 2);
        QVERIFY(f->Panel5->isVisible());
        QVERIFY(f->SpeedButton1->isVisible() && f->SpeedButton4->isVisible());
        for (QPushButton *b : {f->SpeedButton8, f->SpeedButton7, f->SpeedButton6, f->SpeedButton9})
            QVERIFY(!b->isVisible());
        QCOMPARE(f->selectedReturnId(), p2);
        QCOMPARE(currentBillId, p2);
        QCOMPARE(panel(f.get()), QStringLiteral("100|60|40|KH01.东方商行|王五|010-1234|北京路1号|备注'P2"));
        QVERIFY(f->Edit7->text().isEmpty());
        QCOMPARE(f->DateTimePicker1->date(), QDate::currentDate());
        QCOMPARE(f->DateTimePicker2->date(), QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1));
        QCOMPARE(columnTexts(f->DBGridSaleFit, SlnName), QStringList{"螺栓"});
        QCOMPARE(shownTitles(f->DBGridSaleFit),
                 (QStringList{"编号", "名称", "规格", "单位", "数量", "单价", "金额", "折扣", "折后金额", "仓位", "供应商",
                              "类别", "辅助数量", "辅助单位", "结存", "原有库存数量", "换算比率"}));
        QCOMPARE(f->findChild<QTabWidget *>()->tabText(0), QStringLiteral("销售退货明细"));
        f.reset();

        privilegeFlags[51] = QStringLiteral("True");
        f = openForm(2);
        QCOMPARE(f->windowTitle(), QStringLiteral("销售退货单"));
        QCOMPARE(billNumbers(f.get()), (QStringList{"A2", "A1", "A3", "合计："}));
        QCOMPARE(totals(f.get()), QStringLiteral("合计：|15.5|13|2.5"));
        QVERIFY(!f->Panel5->isVisible());
        for (QPushButton *b : {f->SpeedButton8, f->SpeedButton7, f->SpeedButton6, f->SpeedButton9, f->SpeedButton4})
            QVERIFY(b->isVisible());
        QCOMPARE(f->SpeedButton9->text(), QStringLiteral("导出明细"));
        const QAbstractItemModel *m = f->DBGridsalequote->model();
        QCOMPARE(m->index(0, SrBillNo).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
        QVERIFY(m->index(0, SrReversed).data(okv::billlist::ReversedRole).toBool());
        QVERIFY(!m->index(1, SrBillNo).data(Qt::BackgroundRole).isValid());
        QCOMPARE(m->index(0, SrReversed).data().toString(), QStringLiteral("True"));
        QCOMPARE(shownTitles(f->DBGridsalequote),
                 (QStringList{"单据编号", "日期", "退回单位", "负责人", "联系电话", "应退款", "实退款", "挂账金额",
                              "单位编号", "联系人", "地址", "客户折扣", "送货员", "发货员", "复核员", "传真",
                              "销售单位编号", "备注"}));
    }

    // Mode 2's searches over the date range: each mode's column contains the
    // text as typed (a quote, % and _ literally); 显示全部 or an empty text
    // give the range alone. The 合计 row stays last and sums exactly the
    // rows listed.
    void searches_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("sums");
        QTest::newRow("显示全部 ignores the text") << "显示全部" << "zz" << QStringList{"R3", "R2", "R1"} << "111|87|24";
        QTest::newRow("单据编号") << "按照单据编号查询" << "R2" << QStringList{"R2"} << "10|8|2";
        QTest::newRow("a quote in 退回单位") << "按照退回单位查询" << "'" << QStringList{"R2"} << "10|8|2";
        QTest::newRow("% in 联系人") << "按照联系人查询" << "%" << QStringList{"R3"} << "100|78|22";
        QTest::newRow("_ in 联系电话") << "按照联系电话查询" << "_" << QStringList{"R1"} << "1|1|0";
        QTest::newRow("负责人") << "按照负责人查询" << "李" << QStringList{"R3", "R1"} << "101|79|22";
        QTest::newRow("红冲操作员") << "按照红冲操作员查询" << "E09" << QStringList{"R2"} << "10|8|2";
        QTest::newRow("empty text: the range") << "按照负责人查询" << "" << QStringList{"R3", "R2", "R1"}
                                               << "111|87|24";
        QTest::newRow("nothing found") << "按照单据编号查询" << "R9" << QStringList{} << "||";
    }
    void searches()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QFETCH(QString, sums);
        addReturn(fixture(), {"R1", "2024-05-01", audited, 1, 1, 0, "KH01.甲", "赵", "0a_b", "E02.李四"});
        addReturn(fixture(), {"R2", "2024-05-10", audited, 10, 8, 2, "KH02.O'Brien", "钱", "0105", "E01.张三", 0, "E09.红冲"});
        addReturn(fixture(), {"R3", "2024-05-31", audited, 100, 78, 22, "KH03.乙", "100%孙", "0axb", "E02.李四"});
        addReturn(fixture(), {"R4", "2024-06-01", audited, 1000, 1000, 0, "KH01.甲", "赵", "0a_b", "E02.李四"});
        addReturn(fixture(), {"R5", "2024-05-15", pending, 7, 7, 0, "KH02.O'Brien"});
        auto f = openForm(2);
        QCOMPARE(billNumbers(f.get()), (QStringList{"R4", "R3", "R2", "R1", "合计："}));
        setRange(f.get(), "2024-05-01", "2024-05-31");
        // A date alone runs nothing, nor does a mode other than 显示全部.
        QCOMPARE(billNumbers(f.get()).size(), 5);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::F4Keys));
        if (mode != QStringLiteral("显示全部"))
            QCOMPARE(billNumbers(f.get()).size(), 5);
        okvtest::typeText(f->Edit1, text);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(billNumbers(f.get()), QStringList(expected) << QStringLiteral("合计："));
        QCOMPARE(totals(f.get()), QStringLiteral("合计：|") + sums);
        QCOMPARE(f->selectedReturnId(), expected.isEmpty() ? QString() : QStringLiteral("ID-") + expected.first());
        QCOMPARE(currentBillId, f->selectedReturnId());
    }

    // Leaving a panel field writes that value into the selected return at
    // once (a quote as text, an emptied money field as 0, the date as
    // yyyy-MM-dd), every empty money field showing "0"; the list is read
    // again with the same return selected and the panel as typed.
    void panelWriteBack_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("stored");
        QTest::newRow("退回单位 with a quote") << "Edit2" << "KH09.O'Neil" << "退回单位" << "KH09.O'Neil";
        QTest::newRow("联系人") << "Edit3" << "李'四" << "联系人" << "李'四";
        QTest::newRow("联系电话") << "Edit4" << "0571-88" << "联系电话" << "0571-88";
        QTest::newRow("地址") << "Edit6" << "南京路2号" << "地址" << "南京路2号";
        QTest::newRow("备注 of two lines") << "Memo1" << "退货'原因\n破损" << "备注" << "退货'原因\n破损";
        QTest::newRow("审核人") << "Edit7" << "E08.审核" << "审核人" << "E08.审核";
        QTest::newRow("审核日期") << "DateTimePicker1" << "2024-07-08" << "审核日期" << "2024-07-08";
        QTest::newRow("实退款") << "Edit8" << "12.5" << "实退款" << "12.5";
        QTest::newRow("实退款 emptied") << "Edit8" << "" << "实退款" << "0";
        QTest::newRow("挂账金额 a lone point") << "Edit9" << "." << "挂账金额" << "0";
    }
    void panelWriteBack()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, column);
        QFETCH(QString, stored);
        addReturn(fixture(), {"A", "2024-05-03", pending, 100, 60, 40});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", pending, 30, QVariant(), QVariant()});
        addReturn(fixture(), {"C", "2024-05-01", pending, 1, 1, 0});
        addReturn(fixture(), {"D", "2024-05-01", audited, 1, 1, 0});
        auto f = openForm(1);
        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        QCOMPARE(f->selectedReturnId(), b);
        QCOMPARE(f->Edit9->text(), QString());
        const QStringList before = returnRows(db());

        QWidget *w = fieldNamed(f.get(), field);
        QVERIFY(w);
        typeInto(w, text);
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY(!w->hasFocus());
        QCOMPARE(readRow(db(), QStringLiteral("select %1 from 销售退货单 where ID = :id").arg(column), {{"id", b}})
                     .first()
                     .toString()
                     .replace(QLatin1String(".0"), QString()),
                 stored);
        // Nothing else changed: one column of one return.
        QStringList after = returnRows(db());
        QCOMPARE(after.size(), before.size());
        for (int r = 0; r < after.size(); ++r)
            if (r != 1)
                QCOMPARE(after.at(r), before.at(r));
        QCOMPARE(billNumbers(f.get()), (QStringList{"A", "B", "C"}));
        QCOMPARE(f->DBGridsalequote->currentIndex().row(), 1);
        QCOMPARE(f->selectedReturnId(), b);
        QVERIFY(!f->Edit8->text().isEmpty() && !f->Edit9->text().isEmpty());
    }

    // A key released in 实退款 sets 挂账金额 = 应退款 − 实退款, one in
    // 挂账金额 sets 实退款 = 应退款 − 挂账金额; letters and a second point
    // never arrive; an empty 应退款 or a lone point counts 0. Enter walks
    // 实退款 → 挂账金额 → 退回单位.
    void amountsRecompute_data()
    {
        QTest::addColumn<QVariant>("due");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the typed field
        QTest::addColumn<QString>("other");
        QTest::newRow("实退款 30 of 100") << QVariant(100) << "Edit8" << "30" << "30" << "70";
        QTest::newRow("挂账金额 12.5 of 100") << QVariant(100) << "Edit9" << "12.5" << "12.5" << "87.5";
        QTest::newRow("letters and a second point") << QVariant(100) << "Edit8" << "3a.5.1" << "3.51" << "96.49";
        QTest::newRow("a lone point") << QVariant(100) << "Edit8" << "." << "." << "100";
        QTest::newRow("empty 应退款") << QVariant() << "Edit9" << "30" << "30" << "-30";
        QTest::newRow("more than 应退款") << QVariant(10.5) << "Edit8" << "20" << "20" << "-9.5";
    }
    void amountsRecompute()
    {
        QFETCH(QVariant, due);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, other);
        addReturn(fixture(), {"A", "2024-05-03", pending, due, 0, 0});
        auto f = openForm(1);
        auto *typedField = static_cast<QLineEdit *>(fieldNamed(f.get(), field));
        QLineEdit *otherField = typedField == f->Edit8 ? f->Edit9 : f->Edit8;
        okvtest::retype(typedField, typed);
        QCOMPARE(typedField->text(), shown);
        QCOMPARE(otherField->text(), other);

        f->Edit8->setFocus();
        QTest::keyClick(f->Edit8, Qt::Key_Return);
        QVERIFY(f->Edit9->hasFocus());
        QTest::keyClick(f->Edit9, Qt::Key_Return);
        QVERIFY(f->Edit2->hasFocus());
    }

    // 通过 on the selected pending return: "财务审核完毕", 已审核 with the
    // panel's amounts (empty ones: 实退款 = 应退款, 挂账金额 0) and the field
    // being edited stored first; no stock and no ledger move; the list
    // without it, the next return selected.
    void approve_data()
    {
        QTest::addColumn<QString>("refunded"); // typed into 实退款; empty: both amounts left empty
        QTest::addColumn<QString>("expected"); // 实退款|挂账金额 stored
        QTest::newRow("30 of 100") << "30" << "30|70";
        QTest::newRow("both empty") << "" << "100|0";
    }
    void approve()
    {
        QFETCH(QString, refunded);
        QFETCH(QString, expected);
        execute(fixture(), QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存) "
                                     "values ('G1', 'HP001', '螺栓', '一号仓', 7, 0)"));
        addReturn(fixture(), {"A", "2024-05-03", pending, 1, 1, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", pending, 100, QVariant(), QVariant()});
        addLine(fixture(), b, "HP001", QStringLiteral("螺栓"), 2, 50);
        addReturn(fixture(), {"C", "2024-05-01", pending, 1, 1, 0});
        auto f = openForm(1);
        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        QCOMPARE(f->Edit8->text() + f->Edit9->text(), QString());
        if (!refunded.isEmpty())
            okvtest::retype(f->Edit8, refunded);
        // Still in the field when 通过 is pressed.
        okvtest::retype(f->Edit2, QStringLiteral("KH09.新'单位"));
        currentBillId = QStringLiteral("ID-OTHER");
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"财务审核完毕"});
        const QVariantMap row = readRow(db(), QStringLiteral("select * from 销售退货单 where ID = :id"), {{"id", b}});
        QCOMPARE(row.value("当前状态").toString(), audited);
        QCOMPARE(QStringLiteral("%1|%2").arg(row.value("实退款").toDouble()).arg(row.value("挂账金额").toDouble()),
                 expected);
        QCOMPARE(row.value("退回单位").toString(), QStringLiteral("KH09.新'单位"));
        QCOMPARE(rowTexts(db(), "select 库存 from 货品目录"), QStringList{"7"});
        QCOMPARE(okvtest::count(db(), "select count(*) from 出入库单"), 0);
        QCOMPARE(okvtest::count(db(), "select count(*) from 出入库明细"), 0);
        QCOMPARE(billNumbers(f.get()), (QStringList{"A", "C"}));
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-A"));
        QCOMPARE(currentBillId, QStringLiteral("ID-A"));
    }

    // A return approved at another workstation after the list was read is
    // refused with nothing changed; with no pending return 通过 does nothing.
    void approveRefused()
    {
        const QString a = addReturn(fixture(), {"A", "2024-05-03", pending, 100, 0, 0});
        auto f = openForm(1);
        okvtest::retype(f->Edit8, QStringLiteral("30"));
        m_db->elsewhere([&](const QSqlDatabase &other) {
            execute(other, QStringLiteral("update 销售退货单 set 当前状态 = '已审核', 实退款 = 5 where ID = :id"),
                    {{"id", a}});
        });
        const QStringList before = returnRows(db());
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"该销售退货单已不是待审核状态,操作被取消"});
        QCOMPARE(returnRows(db()), before);
        QCOMPARE(billNumbers(f.get()), QStringList{});
        QCOMPARE(f->selectedReturnId(), QString());

        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(returnRows(db()), before);
    }

    // 取消 asks first; Yes marks the selected return 取消 and lists the
    // pending returns from the first; a return changed elsewhere stays.
    void cancel()
    {
        addReturn(fixture(), {"A", "2024-05-03", pending, 1, 1, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", pending, 2, 2, 0});
        const QString c = addReturn(fixture(), {"C", "2024-05-01", pending, 3, 3, 0});
        auto f = openForm(1);
        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(okvtest::count(db(), "select count(*) from 销售退货单 where 当前状态 = '待审核'"), 3);
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确定要取消吗?", "您确定要取消吗?"}));
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("系统提示"));
        QCOMPARE(readRow(db(), "select 当前状态 from 销售退货单 where ID = :id", {{"id", b}}).first().toString(),
                 QStringLiteral("取消"));
        QCOMPARE(billNumbers(f.get()), (QStringList{"A", "C"}));
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-A"));

        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        m_db->elsewhere([&](const QSqlDatabase &other) {
            execute(other, QStringLiteral("update 销售退货单 set 当前状态 = '已审核' where ID = :id"), {{"id", c}});
        });
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确定要取消吗?", "该销售退货单已不是待审核状态,操作被取消"}));
        QCOMPARE(readRow(db(), "select 当前状态 from 销售退货单 where ID = :id", {{"id", c}}).first().toString(), audited);

        // A field left after the return was approved elsewhere writes nothing.
        const QString a = QStringLiteral("ID-A");
        m_db->elsewhere([&](const QSqlDatabase &other) {
            execute(other, QStringLiteral("update 销售退货单 set 当前状态 = '已审核' where ID = :id"), {{"id", a}});
        });
        boxes.boxes.clear();
        okvtest::retype(f->Edit3, QStringLiteral("改了"));
        QTest::keyClick(f->Edit3, Qt::Key_Tab);
        QCOMPARE(boxes.texts(), QStringList{"该销售退货单已不是待审核状态,操作被取消"});
        QCOMPARE(readRow(db(), "select 联系人 from 销售退货单 where ID = :id", {{"id", a}}).first().toString(),
                 QStringLiteral("王五"));
        QCOMPARE(billNumbers(f.get()), QStringList{});
    }

    // 删除 of mode 2 takes the selected return's header alone, after its
    // question, then lists every audited return with the first selected and
    // says "删除成功！"; its lines stay.
    void deleteHeaderOnly()
    {
        const QString a = addReturn(fixture(), {"A", "2024-05-03", audited, 1, 1, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", audited, 2, 2, 0});
        addReturn(fixture(), {"C", "2024-05-01", audited, 3, 3, 0});
        addLine(fixture(), b, "HP001", QStringLiteral("螺栓"), 2, 1);
        privilegeFlags[51] = QStringLiteral("True");
        auto f = openForm(2);
        QVERIFY(f->SpeedButton6->isVisible());
        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_PageDown); // highlight on 合计, B selected
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(okvtest::count(db(), "select count(*) from 销售退货单"), 3);
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"删除后将不能恢复你确定要继续吗?", "删除后将不能恢复你确定要继续吗?",
                                             "删除成功！"}));
        QCOMPARE(okvtest::count(db(), "select count(*) from 销售退货单 where ID = 'ID-B'"), 0);
        QCOMPARE(okvtest::count(db(), "select count(*) from 销售退货明细 where ID = 'ID-B'"), 1);
        QCOMPARE(billNumbers(f.get()), (QStringList{"A", "C", "合计："}));
        QCOMPARE(totals(f.get()), QStringLiteral("合计：|4|4|0"));
        QCOMPARE(f->selectedReturnId(), a);
    }

    // 导出主表: the 19 columns 单据编号 … 备注 (销售单位 too), every audited
    // return and the 合计 row last, no count row; 导出明细: the 17 line
    // columns closed by the count row.
    void exports()
    {
        addReturn(fixture(), {"A", "2024-05-03", audited, 12.5, 10, 2.5});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", audited, 2, 2, 0});
        addLine(fixture(), b, "007", QStringLiteral("螺栓"), 2, 1.5);
        addLine(fixture(), b, "008", QStringLiteral("垫片"), 4, 0.5);
        auto f = openForm(2);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton8, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Rows rows = okvtest::readWorkbook(path);
        QCOMPARE(okvtest::sheetRow(rows, 0, 20),
                 (QStringList{"单据编号", "日期", "退回单位", "负责人", "联系电话", "应退款", "实退款", "挂账金额",
                              "单位编号", "联系人", "地址", "客户折扣", "送货员", "发货员", "复核员", "销售单位", "传真",
                              "销售单位编号", "备注", ""}));
        QCOMPARE(rows.size(), 4);
        QCOMPARE(okvtest::sheetRow(rows, 1, 5), (QStringList{"A", "2024-05-03", "KH01.东方商行", "E01.张三", "010-1234"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 5).number, 12.5);
        QCOMPARE(xlsx::cellAt(rows, 1, 11).number, 0.9);
        QCOMPARE(okvtest::sheetRow(rows, 1, 19).mid(12),
                 (QStringList{"E05.送货", "E06.发货", "E07.复核", "B01.门市部", "010-9", "B01", "备注'A"}));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("合计："));
        QCOMPARE(xlsx::cellAt(rows, 3, 5).number, 14.5);
        QCOMPARE(xlsx::cellAt(rows, 3, 7).number, 2.5);
        // Sheet columns 1, 2 and 4 are 15 wide, 6 is 22 and 19 is 20 (the
        // file adds the writer's padding); the others keep the default.
        {
            xlsx::Workbook book;
            QString error;
            QVERIFY2(book.open(path, &error), qPrintable(error));
            const QList<double> widths = book.columnWidths(0, &error);
            const QList<std::pair<int, double>> wide = {{1, 15}, {2, 15}, {4, 15}, {6, 22}, {19, 20}};
            for (const auto &[column, width] : wide)
                QVERIFY2(widths.value(column - 1) >= width && widths.value(column - 1) < width + 1,
                         qPrintable(QString::number(column)));
            for (int c : {3, 5, 7, 18})
                QVERIFY2(widths.value(c - 1) < 10, qPrintable(QString::number(c)));
        }

        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        boxes.boxes.clear();
        path.clear();
        QTest::mouseClick(f->SpeedButton9, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        rows = okvtest::readWorkbook(path);
        QCOMPARE(okvtest::sheetRow(rows, 0, 18),
                 (QStringList{"编号", "名称", "规格", "单位", "数量", "单价", "金额", "折扣", "折后金额", "仓位", "供应商",
                              "类别", "辅助数量", "辅助单位", "结存", "原有库存数量", "换算比率", ""}));
        QCOMPARE(okvtest::sheetRow(rows, 1, 4), (QStringList{"007", "螺栓", "M8", "个"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 7).number, 0.5);
        QCOMPARE(xlsx::cellAt(rows, 1, 8).number, 1.5);
        QCOMPARE(xlsx::cellAt(rows, 2, 1).text, QStringLiteral("垫片"));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("满足条件记录的总数为：2条"));
        QCOMPARE(rows.size(), 4);
    }

    // 红字反冲 is disabled without the reversal dialog. With it, the launch
    // reads 是否红冲 as stored now: a return reversed since the list was read
    // is refused; another opens the dialog with kind 5, the return and its 备注.
    void reversalLaunch()
    {
        const QString a = addReturn(fixture(), {"A", "2024-05-03", audited, 1, 1, 0});
        const QString b = addReturn(fixture(), {"B", "2024-05-02", audited, 2, 2, 0});
        {
            auto f = openForm(2);
            QVERIFY(!f->SpeedButton7->isEnabled());
        }
        int opened = 0;
        reversalDialogOpener = [&opened] { ++opened; };
        auto f = openForm(2);
        QVERIFY(f->SpeedButton7->isEnabled());
        m_db->elsewhere([&](const QSqlDatabase &other) {
            execute(other, QStringLiteral("update 销售退货单 set 是否红冲 = 1 where ID = :id"), {{"id", a}});
        });
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"此项销售退货单据已经红字反冲操作被取消"});
        QCOMPARE(opened, 0);
        okvtest::clickCell(f->DBGridsalequote, 1, SrBillNo);
        QTest::mouseClick(f->SpeedButton7, Qt::LeftButton);
        QCOMPARE(opened, 1);
        QCOMPARE(reversalKind, 5);
        QCOMPARE(currentBillId, b);
        QCOMPARE(reversalRemark, QStringLiteral("备注'B"));
    }

    // 销售退货审核 (N35) and 销售退货单 (N40) share one maximised window,
    // switched in place: caption, status bar, panel and bar per mode, each
    // mode's list from its first return; 删除 follows flag 51 each time mode 2
    // is entered.
    void menuItemsPerMode()
    {
        addReturn(fixture(), {"P", "2024-05-03", pending, 1, 1, 0});
        addReturn(fixture(), {"A", "2024-05-02", audited, 2, 2, 0});
        frmMain = new TfrmMain;
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->resize(1500, 800);
        area->show();
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();
        registerSalesMenu(frmMain);
        QAction *audit = frmMain->item(QStringLiteral("N35"));
        QAction *list = frmMain->item(QStringLiteral("N40"));
        QVERIFY(audit->isEnabled() && list->isEnabled());
        QCOMPARE(audit->text(), QStringLiteral("销售退货审核"));
        QCOMPARE(list->text(), QStringLiteral("销售退货单"));

        audit->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(area->subWindowList().size(), 1);
        QMdiSubWindow *sub = area->subWindowList().first();
        QVERIFY(sub->isMaximized());
        TfrmTuiAud *f = frmTuiAud.data();
        QCOMPARE(sub->widget(), f);
        QCOMPARE(f->mode(), 1);
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[销售退货审核]"));
        QCOMPARE(billNumbers(f), QStringList{"P"});
        QVERIFY(f->Panel5->isVisible());

        list->trigger();
        QCOMPARE(frmTuiAud.data(), f);
        QCOMPARE(auditListMode, 2);
        QCOMPARE(f->windowTitle(), QStringLiteral("销售退货单"));
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[销售退货单]"));
        QCOMPARE(billNumbers(f), (QStringList{"A", "合计："}));
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-A"));
        QVERIFY(!f->Panel5->isVisible());
        QVERIFY(!f->SpeedButton6->isVisible());

        audit->trigger();
        QCOMPARE(billNumbers(f), QStringList{"P"});
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-P"));
        QVERIFY(f->Panel5->isVisible());
        QVERIFY(!f->SpeedButton8->isVisible());
        privilegeFlags[51] = QStringLiteral("True");
        list->trigger();
        QVERIFY(f->SpeedButton6->isVisible());
        QVERIFY(f->SpeedButton8->isVisible());

        sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmTuiAud.isNull());
        area.reset();
        delete frmMain.data();
    }
};

QTEST_MAIN(TestSaleReturnAudit)
#include "tst_sale_return_audit.moc"
