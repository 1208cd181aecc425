// The purchase-return list and the sales-bill list are the goods-receipt
// list with their differences: the windows run through one table of what
// differs (listed state, date column, partner column, 合计 text, the clerk's
// mode, tab and print captions, export and line columns, reversal kind and
// refusal). Then what the return list alone shows, its print of the stored
// return, and the header-only delete and the opening from the menu of the
// return and sales-bill lists.

#include "AppConfig.h"
#include "PurchasingMenu.h"
#include "Reversal.h"
#include "SalesMenu.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formPuchList.h"
#include "formSaleBillingShow.h"
#include "formTuiList.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QComboBox>
#include <QDialog>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace okv;
using okv::billlist::PostedListForm;

namespace {

// One list and what the table of differences expects of it.
struct ListCase {
    std::function<PostedListForm *()> open;
    QString table, lineTable;
    QString listed;            // 当前状态 of the listed bills
    QStringList notListed;     // other states, the other list's among them
    QString dateColumn, clerkColumn;
    QStringList money;         // the three summed columns
    QStringList staff;         // further text columns, filled with their own name
    QString caption, tab, printCaption, clerkMode, totalsLabel;
    QStringList exportTitles, lineTitles;
    int reversalKind;
    QString refusal;
    QString party;         // the partner's column
    int clerkModeIndex;    // of clerkMode in ComboBox1
    QVariantMap headerExtra, lineExtra; // further columns, numbers
    // The main-menu item that opens the list and the form variable it fills.
    QString menuItem, menuText;
    std::function<QWidget *()> shown;
};

template<class Form>
Form *showList(QPointer<Form> &var)
{
    auto *f = new Form;
    var = f;
    f->resize(1600, 700);
    f->show();
    f->activateWindow();
    if (!QTest::qWaitForWindowActive(f))
        QTest::qFail("the window did not become active", __FILE__, __LINE__);
    return f;
}

const ListCase &listCase(const QString &name)
{
    static const ListCase receipt{
        [] { return showList(frmPuchList); },
        QStringLiteral("采购入库单"),
        QStringLiteral("采购入库明细"),
        QStringLiteral("已入库"),
        {QStringLiteral("待入库"), QStringLiteral("已审核")},
        QStringLiteral("开单日期"),
        QStringLiteral("开单人"),
        {QStringLiteral("合计应付"), QStringLiteral("实际付款"), QStringLiteral("挂账金额")},
        {QStringLiteral("送货员"), QStringLiteral("验收员"), QStringLiteral("收货员"), QStringLiteral("复核员"),
         QStringLiteral("原始编号")},
        QStringLiteral("采购入库单"),
        QStringLiteral("入库明细"),
        QStringLiteral("入库单"),
        QStringLiteral("按照开单人查询"),
        QStringLiteral("合计:"),
        {"单据编号", "开单日期", "开单人", "供应商", "合计应付", "实际付款", "挂账金额", "备注", "送货员", "验收员",
         "收货员", "复核员", "原始编号"},
        {"编号", "名称", "规格", "单位", "数量", "单价", "金额", "辅助数量", "辅助单位", "供应商", "条码", "仓位", "类别",
         "结存", "原有库存数量", "换算比率"},
        1,
        QStringLiteral("此项采购单据已经红字反冲操作被取消"),
        QStringLiteral("供应商"),
        3,
        {},
        {},
        QStringLiteral("N16"),
        QStringLiteral("采购入库单"),
        [] { return frmPuchList.data(); }};
    static const ListCase returns{
        [] { return showList(frmTuiList); },
        QStringLiteral("采购退货单"),
        QStringLiteral("采购退货明细"),
        QStringLiteral("已审核"),
        {QStringLiteral("待审核"), QStringLiteral("取消"), QStringLiteral("已入库")},
        QStringLiteral("日期"),
        QStringLiteral("经办人"),
        {QStringLiteral("合计应收"), QStringLiteral("实际收款"), QStringLiteral("挂账金额")},
        {QStringLiteral("发货员"), QStringLiteral("复核员"), QStringLiteral("送货员")},
        QStringLiteral("采购退货单"),
        QStringLiteral("退货明细"),
        QStringLiteral("采购退货单"),
        QStringLiteral("按照经办人查询"),
        QStringLiteral("合计："),
        {"单据编号", "日期", "经办人", "供应商", "合计应收", "实际收款", "挂账金额", "备注", "发货员", "复核员", "送货员"},
        {"编号", "名称", "规格", "单位", "数量", "单价", "金额", "结存", "原有库存数量", "辅助数量", "辅助单位", "仓位",
         "供应商", "条码", "换算比率"},
        2,
        QStringLiteral("此项退货单据已经红字反冲操作被取消"),
        QStringLiteral("供应商"),
        3,
        {},
        {},
        QStringLiteral("N17"),
        QStringLiteral("进货退货单"),
        [] { return frmTuiList.data(); }};
    static const ListCase sales{
        [] { return showList(frmSaleBillingShow); },
        QStringLiteral("销售单"),
        QStringLiteral("销售明细"),
        QStringLiteral("已审核"),
        {}, // every sales bill is listed, whatever its state
        QStringLiteral("日期"),
        QStringLiteral("经办人"),
        {QStringLiteral("应收款"), QStringLiteral("实收款"), QStringLiteral("挂账金额")},
        {QStringLiteral("单位编号"), QStringLiteral("销售单位"), QStringLiteral("销售单位编号"), QStringLiteral("联系电话"),
         QStringLiteral("联系人"), QStringLiteral("发票号码"), QStringLiteral("开票日期"), QStringLiteral("送货员"),
         QStringLiteral("开票员"), QStringLiteral("发货员"), QStringLiteral("复核员")},
        QStringLiteral("销售单"),
        QStringLiteral("销售明细"),
        QStringLiteral("销售单"),
        QStringLiteral("按照经办人查询"),
        QStringLiteral("合计："),
        {"单据编号", "日期", "经办人", "客户折扣", "购买单位", "单位编号", "销售单位", "销售单位编号", "联系电话", "联系人",
         "应收款", "实收款", "挂账金额", "发票号码", "开票日期", "开票金额", "送货员", "开票员", "发货员", "复核员", "备注"},
        {"编号", "名称", "规格", "单位", "辅助单位", "数量", "辅助数量", "单价", "金额", "折扣", "折后金额", "结存",
         "原有库存数量", "条码", "仓位", "供应商", "类别", "换算比率"},
        4,
        QStringLiteral("此项销售单据已经红字反冲操作被取消"),
        QStringLiteral("购买单位"),
        5,
        {{QStringLiteral("客户折扣"), 0.95}, {QStringLiteral("开票金额"), 11.5}},
        {{QStringLiteral("折扣"), 0.9}, {QStringLiteral("折后金额"), 2.7}},
        QStringLiteral("N39"),
        QStringLiteral("销售单"),
        [] { return frmSaleBillingShow.data(); }};
    if (name == QLatin1String("sales"))
        return sales;
    return name == QLatin1String("return") ? returns : receipt;
}

struct Bill {
    QString no;
    QVariant date;
    QString clerk;
    QList<double> money; // as the case orders its money columns
    QString state{};     // empty: the listed state
    int reversed = 0;
};

// A bill header of the case's table; ID "ID-" + number, 备注 "备注'" + number,
// each staff column its own name + the number.
QString addBill(const ListCase &c, const Bill &b)
{
    const QString id = QStringLiteral("ID-") + b.no;
    QStringList columns{QStringLiteral("ID"), QStringLiteral("单据编号"), QStringLiteral("当前状态"), c.dateColumn,
                        c.clerkColumn, c.party, QStringLiteral("备注"), QStringLiteral("是否红冲")};
    QVariantList values{id, b.no, b.state.isEmpty() ? c.listed : b.state, b.date, b.clerk,
                        QStringLiteral("DW01.东方五金"), QStringLiteral("备注'") + b.no, b.reversed};
    for (int i = 0; i < c.money.size(); ++i) {
        columns << c.money.at(i);
        values << b.money.value(i);
    }
    for (const QString &s : c.staff) {
        columns << s;
        values << s + b.no;
    }
    for (auto it = c.headerExtra.cbegin(); it != c.headerExtra.cend(); ++it) {
        columns << it.key();
        values << it.value();
    }
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral(":v%1").arg(i);
    Sql q(okvtest::TestDatabase::fixture(),
          QStringLiteral("insert into %1 (%2) values (%3)").arg(c.table, columns.join(", "), marks.join(", ")));
    for (int i = 0; i < columns.size(); ++i)
        q.bind(QByteArray("v" + QByteArray::number(i)).constData(), values.at(i));
    q.exec();
    return id;
}

// A line of the case's line table, with the case's further columns.
void addLine(const ListCase &c, const QString &id, const QString &no, const QString &name, double qty, double price)
{
    QString columns, marks;
    for (auto it = c.lineExtra.cbegin(); it != c.lineExtra.cend(); ++it) {
        columns += QStringLiteral(", ") + it.key();
        marks += QStringLiteral(", :x") + QString::number(std::distance(c.lineExtra.cbegin(), it));
    }
    Sql q(okvtest::TestDatabase::fixture(),
          QStringLiteral("insert into %1 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, 仓位, "
                         "供应商, 类别, 结存, 原有库存数量, 换算比率%2) values (:no, :name, 'M8', '个', '盒', :aux, :qty, "
                         ":price, :amount, :id, :barcode, '一号仓', 'DW01.东方五金', '紧固件', :after, 5, 10%3)")
              .arg(c.lineTable, columns, marks));
    q.bind({{"no", no}, {"name", name}, {"aux", qty / 10}, {"qty", qty}, {"price", price}, {"amount", qty * price},
            {"id", id}, {"barcode", QStringLiteral("0690") + no}, {"after", 5 + qty}});
    int i = 0;
    for (const QVariant &v : c.lineExtra)
        q.bind(QByteArray("x" + QByteArray::number(i++)).constData(), v);
    q.exec();
}

QStringList billNumbers(const PostedListForm *f)
{
    QStringList l;
    for (int r = 0; r < f->billList()->dataRowCount(); ++r)
        l << f->billList()->field(r, f->billList()->kind().billNoColumn).toString();
    return l;
}

QStringList lineNames(const PostedListForm *f)
{
    QStringList l;
    for (int r = 0; r < f->billLines()->rowCount(); ++r)
        l << f->DBGrid2->model()->index(r, 3).data().toString();
    return l;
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

void setRange(PostedListForm *f, const QString &from, const QString &to)
{
    okvtest::typeDate(f->DateTimePicker1, from);
    okvtest::typeDate(f->DateTimePicker2, to);
    QCOMPARE(f->DateTimePicker1->date(), QDate::fromString(from, Qt::ISODate));
    QCOMPARE(f->DateTimePicker2->date(), QDate::fromString(to, Qt::ISODate));
}

// B2 (reversed), B1, B3 (no date) listed in this order; one bill in each
// state the list does not show.
void addListFixture(const ListCase &c)
{
    addBill(c, {"B1", "2024-05-10", QStringLiteral("E01.张三"), {12.5, 10, 2.5}});
    addBill(c, {"B2", "2024-06-20", QStringLiteral("E02.李四"), {0, 0, 0}, {}, 1});
    addBill(c, {"B3", QVariant(), QStringLiteral("E03.王五"), {3, 3, 0}});
    int n = 0;
    for (const QString &state : c.notListed)
        addBill(c, {QStringLiteral("P%1").arg(++n), "2024-05-11", QStringLiteral("E02.李四"), {99, 99, 0}, state});
}

} // namespace

class TestReturnList : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    static void addCases()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("goods-receipt list") << "receipt";
        QTest::newRow("purchase-return list") << "return";
        QTest::newRow("sales-bill list") << "sales";
    }

    // The lists that the delete and the menu test here.
    static void deletingCases()
    {
        QTest::addColumn<QString>("list");
        QTest::newRow("purchase-return list") << "return";
        QTest::newRow("sales-bill list") << "sales";
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        privilegeFlags.fill(QString());
        reversalDialogOpener = nullptr;
        reversalKind = 0;
        printSignature = 0;
        currentBillId.clear();
    }

    void cleanup()
    {
        delete frmPuchList.data();
        delete frmTuiList.data();
        delete frmSaleBillingShow.data();
        reversalDialogOpener = nullptr;
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    // The bills of the list's state newest first by its date column, the
    // undated last, then the 合计 row with the list's label and sums; the
    // captions; the clerk's mode searching the list's clerk column; the range over its
    // date column; the shown line columns.
    void listDiffers_data() { addCases(); }
    void listDiffers()
    {
        QFETCH(QString, list);
        const ListCase &c = listCase(list);
        addListFixture(c);
        PostedListForm *f = c.open();
        QCOMPARE(f->windowTitle(), c.caption);
        QCOMPARE(f->PageControl1->tabText(0), c.tab);
        QCOMPARE(f->SpeedButton3->text(), c.printCaption);
        QCOMPARE(billNumbers(f), (QStringList{"B2", "B1", "B3"}));
        const int last = f->billList()->rowCount() - 1;
        const QAbstractItemModel *m = f->DBGrid1->model();
        QCOMPARE(m->index(last, 2).data().toString(), c.totalsLabel);
        QStringList sums;
        for (const QString &money : c.money)
            sums << m->index(last, f->billList()->titles().indexOf(money)).data().toString();
        QCOMPARE(sums, (QStringList{"15.5", "13", "2.5"}));
        QCOMPARE(shownTitles(f->DBGrid1), c.exportTitles);

        setRange(f, "2024-01-01", "2024-12-31");
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, c.clerkMode, okvtest::Choose::F4Keys));
        QCOMPARE(f->ComboBox1->currentIndex(), c.clerkModeIndex);
        okvtest::retype(f->EditContent, QStringLiteral("李四"));
        QCOMPARE(billNumbers(f), QStringList{"B2"});
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-B2"));
        okvtest::retype(f->EditContent, QStringLiteral("张"));
        QCOMPARE(billNumbers(f), QStringList{"B1"});

        setRange(f, "2024-05-01", "2024-05-31");
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        QCOMPARE(billNumbers(f), QStringList{"B1"});
        QCOMPARE(shownTitles(f->DBGrid2), c.lineTitles);
    }

    // 导出主表: the list's columns with the values of each bill, its 合计 row
    // last; the lines export: the list's line columns, the count row last.
    void exportsDiffer_data() { addCases(); }
    void exportsDiffer()
    {
        QFETCH(QString, list);
        const ListCase &c = listCase(list);
        addListFixture(c);
        addLine(c, QStringLiteral("ID-B1"), "001", QStringLiteral("螺栓"), 2, 1.5);
        addLine(c, QStringLiteral("ID-B1"), "002", QStringLiteral("垫片"), 4, 0.5);
        PostedListForm *f = c.open();
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;

        okvtest::clickCell(f->DBGrid1, 1, 2);
        QCOMPARE(lineNames(f), (QStringList{"螺栓", "垫片"}));
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Rows rows = okvtest::readWorkbook(path);
        const int n = c.exportTitles.size();
        QCOMPARE(okvtest::sheetRow(rows, 0, n + 1), QStringList(c.exportTitles) << QString());
        QCOMPARE(rows.size(), 5); // titles, three bills, 合计
        // B1 in sheet row 2: every column its stored value.
        QHash<QString, QString> b1{{c.dateColumn, "2024-05-10"}, {c.clerkColumn, "E01.张三"},
                                   {"单据编号", "B1"},           {c.party, "DW01.东方五金"},
                                   {"备注", "备注'B1"}};
        for (const QString &s : c.staff)
            b1.insert(s, s + "B1");
        for (int i = 0; i < n; ++i) {
            const QString title = c.exportTitles.at(i);
            const int money = c.money.indexOf(title);
            if (money >= 0)
                QCOMPARE(xlsx::cellAt(rows, 2, i).number, (QList<double>{12.5, 10, 2.5}).at(money));
            else if (c.headerExtra.contains(title))
                QCOMPARE(xlsx::cellAt(rows, 2, i).number, c.headerExtra.value(title).toDouble());
            else
                QCOMPARE(xlsx::cellAt(rows, 2, i).text, b1.value(title));
        }
        QCOMPARE(xlsx::cellAt(rows, 4, 0).text, c.totalsLabel);
        QCOMPARE(xlsx::cellAt(rows, 4, c.exportTitles.indexOf(c.money.at(0))).number, 15.5);

        boxes.boxes.clear();
        path.clear();
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        rows = okvtest::readWorkbook(path);
        QCOMPARE(okvtest::sheetRow(rows, 0, c.lineTitles.size() + 1), QStringList(c.lineTitles) << QString());
        const QHash<QString, QString> texts{{"编号", "001"},  {"名称", "螺栓"},       {"规格", "M8"},
                                            {"单位", "个"},   {"辅助单位", "盒"},     {"供应商", "DW01.东方五金"},
                                            {"条码", "0690001"}, {"仓位", "一号仓"}, {"类别", "紧固件"}};
        QHash<QString, double> numbers{{"数量", 2},   {"单价", 1.5},       {"金额", 3},        {"辅助数量", 0.2},
                                       {"结存", 7},   {"原有库存数量", 5}, {"换算比率", 10}};
        for (auto it = c.lineExtra.cbegin(); it != c.lineExtra.cend(); ++it)
            numbers.insert(it.key(), it.value().toDouble());
        for (int i = 0; i < c.lineTitles.size(); ++i) {
            const QString title = c.lineTitles.at(i);
            if (numbers.contains(title))
                QCOMPARE(xlsx::cellAt(rows, 1, i).number, numbers.value(title));
            else
                QCOMPARE(xlsx::cellAt(rows, 1, i).text, texts.value(title));
        }
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("满足条件记录的总数为：2条"));
        QCOMPARE(rows.size(), 4);
    }

    // Without the reversal dialog 红字反冲 stays disabled and does nothing.
    // With it, a reversed bill refuses with the list's text; another opens
    // the dialog with the list's reversal kind, the bill and its remark, and
    // once the dialog has reversed it the row, not reloaded, still reads
    // "False" but the launch refuses by what the database holds.
    void reversalDiffers_data() { addCases(); }
    void reversalDiffers()
    {
        QFETCH(QString, list);
        const ListCase &c = listCase(list);
        addListFixture(c);
        PostedListForm *f = c.open();
        QVERIFY(!f->SpeedButton5->isEnabled());
        {
            okvtest::BoxRecorder boxes;
            QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
            f->SpeedButton5Click();
            QVERIFY(boxes.boxes.isEmpty());
            QCOMPARE(reversalKind, 0);
            QVERIFY(currentBillId.isEmpty());
        }
        delete f;

        int opened = 0;
        reversalDialogOpener = [&opened, &c] {
            ++opened;
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("update %1 set 是否红冲 = 1 where ID = :id").arg(c.table),
                    {{"id", currentBillId}});
        };
        f = c.open();
        QVERIFY(f->SpeedButton5->isEnabled());
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton); // B2, reversed
        QCOMPARE(boxes.texts(), QStringList{c.refusal});
        QCOMPARE(opened, 0);
        okvtest::clickCell(f->DBGrid1, 1, 2);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(opened, 1);
        QCOMPARE(reversalKind, c.reversalKind);
        QCOMPARE(currentBillId, QStringLiteral("ID-B1"));
        QCOMPARE(reversalRemark, QStringLiteral("备注'B1"));
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(!f->billList()->isReversed(1));
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{c.refusal, c.refusal}));
        QCOMPARE(opened, 1);
    }

    // 采购退货单 prints the current return, not the highlighted row, with the
    // list's texts: "进货退货单", signature words with ":", Memo27 the stored
    // 合计应收. The list shows that return alone during the preview and every
    // approved return after it, the printed one current.
    void printCurrentReturn_data()
    {
        QTest::addColumn<int>("signature");
        QTest::addColumn<QStringList>("signatures"); // Memo28 … Memo31
        QTest::newRow("with names") << 0
                                    << QStringList{"负责人:E02.李四", "发货员:发货员B", "复核员:复核员B",
                                                   "送货员:送货员B"};
        QTest::newRow("signature words") << 1 << QStringList{"负责人:", "发货员:", "复核员:", "送货员:"};
    }
    void printCurrentReturn()
    {
        QFETCH(int, signature);
        QFETCH(QStringList, signatures);
        companyName = QStringLiteral("甲");
        bannerLine = QStringLiteral("Oskavel 进销存");
        printSignature = signature;
        const ListCase &c = listCase("return");
        addBill(c, {"A", "2024-05-03", QStringLiteral("E01.张三"), {1, 1, 0}});
        // 合计应收 as stored differs from the lines' 金额 (26).
        const QString b = addBill(c, {"B", "2024-05-02", QStringLiteral("E02.李四"), {30, 24, 6}});
        addBill(c, {"C", "2024-05-01", QStringLiteral("E01.张三"), {1, 1, 0}});
        addLine(c, b, "001", QStringLiteral("螺栓"), 2, 3);
        addLine(c, b, "002", QStringLiteral("垫片"), 4, 5);
        TfrmTuiList *f = showList(frmTuiList);
        QVERIFY(f->SpeedButton3->isEnabled());
        okvtest::clickCell(f->DBGrid1, 1, 2);
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown); // highlight on 合计, B current

        okvtest::PreviewRecorder preview([&] { return billNumbers(f); });
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(preview.modal.shown, QStringList{"ReportPreview"});
        QCOMPARE(preview.printed.size(), 1);
        QCOMPARE(preview.duringPreview, QStringList{"B"});
        const report::Layout &l = preview.printed.first();
        const QList<std::pair<const char *, QString>> texts{
            {"Memo1", "甲进货退货单"}, {"Memo2", "退回单位:"}, {"Memo9", "B"},        {"Memo5", "2024-05-02"},
            {"Memo3", "DW01.东方五金"}, {"Memo7", "备注'B"},   {"Memo6", "实收款:"},  {"Memo8", "24"},
            {"Memo11", "6"},            {"Memo27", "30"},      {"Memo26", "6"},       {"Memo25", "0.6"},
            {"Memo4", "Oskavel 进销存"}};
        for (const auto &[object, text] : texts)
            QCOMPARE(okvtest::textsOf(l, object), QStringList{text});
        QCOMPARE((QStringList{okvtest::textsOf(l, "Memo28").value(0), okvtest::textsOf(l, "Memo29").value(0),
                              okvtest::textsOf(l, "Memo30").value(0), okvtest::textsOf(l, "Memo31").value(0)}),
                 signatures);
        QCOMPARE(okvtest::textsOf(l, "Memo18"), (QStringList{"螺栓", "垫片"}));
        QCOMPARE(okvtest::textsOf(l, "Memo21"), (QStringList{"2", "4"}));
        QCOMPARE(okvtest::textsOf(l, "Memo22"), (QStringList{"个", "个"}));
        QCOMPARE(okvtest::textsOf(l, "Memo24"), (QStringList{"6", "20"}));
        // Afterwards every approved return again, B current.
        QCOMPARE(billNumbers(f), (QStringList{"A", "B", "C"}));
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(f), (QStringList{"螺栓", "垫片"}));
    }

    // 删除 takes the bill whose lines are shown, not the highlighted row;
    // only its header goes: its lines, the goods row's stock and the ledger
    // stay. The list shows every bill again, the first current, and the bar
    // keeps what the user left there.
    void deleteHeaderOnly_data() { deletingCases(); }
    void deleteHeaderOnly()
    {
        QFETCH(QString, list);
        const ListCase &c = listCase(list);
        const QString a = addBill(c, {"A", "2024-05-03", QStringLiteral("E01.张三"), {1, 1, 0}});
        const QString b = addBill(c, {"B", "2024-05-02", QStringLiteral("E02.李四"), {3, 3, 0}});
        addBill(c, {"C", "2024-05-01", QStringLiteral("E01.张三"), {1, 1, 0}});
        addBill(c, {"D", "2024-04-01", QStringLiteral("E01.张三"), {1, 1, 0}});
        addLine(c, b, "002", QStringLiteral("乙"), 3, 1);
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存) "
                                          "values ('G-002', '002', '乙', '一号仓', 2, 0)"));
        execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 引用ID, 单据编号, 制单日期, 单据类别) "
                                          "values ('L1', 'ID-B', 'CK-240502-001', '2024-05-02', '出库')"));
        execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 数量, 结存, 原有库存数量, 类型) "
                                          "values ('L1', '002', '乙', '一号仓', 3, 2, 5, '出库')"));
        privilegeFlags[51] = QStringLiteral("True");
        PostedListForm *f = c.open();
        QVERIFY(f->SpeedButton1->isVisible());
        // A search first: the delete lists every bill afterwards.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, c.clerkMode, okvtest::Choose::F4Keys));
        setRange(f, "2024-05-01", "2024-05-31");
        okvtest::retype(f->EditContent, QStringLiteral("E0"));
        QCOMPARE(billNumbers(f), (QStringList{"A", "B", "C"}));
        okvtest::clickCell(f->DBGrid1, 1, 2);
        QCOMPARE(lineNames(f), QStringList{"乙"});
        QTest::keyClick(f->DBGrid1, Qt::Key_PageUp); // highlight on A, B current
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(f->selectedBillId, b);

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        const QString countAll = QStringLiteral("select count(*) from ") + c.table;
        QCOMPARE(okvtest::count(okv::db(), countAll), 4);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "您确实要删除吗?"}));
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(1).buttons, okv::msg::Buttons::YesNo);

        QCOMPARE(okvtest::count(okv::db(), countAll + QStringLiteral(" where ID = 'ID-B'")), 0);
        QCOMPARE(okvtest::count(okv::db(), countAll), 3);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from %1 where ID = 'ID-B'").arg(c.lineTable)), 1);
        QCOMPARE(okvtest::readRow(okv::db(), "select 库存 from 货品目录").value("库存").toDouble(), 2.0);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 出入库单"), 1);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 出入库明细"), 1);
        QCOMPARE(billNumbers(f), (QStringList{"A", "C", "D"}));
        QCOMPARE(f->selectedBillId, a);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(f->EditContent->text(), QStringLiteral("E0"));
        QCOMPARE(f->ComboBox1->currentText(), c.clerkMode);
    }

    // From the menu: one maximised list, the other children closed; the form
    // variable is cleared when it closes.
    void openFromMenu_data() { deletingCases(); }
    void openFromMenu()
    {
        QFETCH(QString, list);
        const ListCase &c = listCase(list);
        addBill(c, {"A", "2024-05-03", QStringLiteral("E01.张三"), {1, 1, 0}});
        TfrmMain main;
        frmMain = &main;
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerPurchasingMenu(&main);
        registerSalesMenu(&main);
        QAction *item = main.item(c.menuItem);
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), c.menuText);
        main.item(QStringLiteral("N16"))->trigger(); // the receipt list, closed by this one
        item->trigger();
        item->trigger();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget(), c.shown());
        QVERIFY(frmPuchList.isNull());
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[%1]").arg(c.caption));
        QCOMPARE(static_cast<PostedListForm *>(c.shown())->selectedBillId, QStringLiteral("ID-A"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!c.shown());
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestReturnList)
#include "tst_return_list.moc"
