// The counting window 库存盘点 driven as a clerk does: typing counts into the
// grid (only digits and points get in), the count stored on leaving a row
// and on leaving the grid, 盘点初始化 for the root and for a category, the
// eight searches, the export read back, and 确认处理 with its question.

#include "AppConfig.h"
#include "CategoryTree.h"
#include "DbSetup.h"
#include "CommitRelay.h"
#include "RestoreSteps.h"
#include "SalesBills.h"
#include "StocktakeLists.h"
#include "StocktakeView.h"
#include "Stocktaking.h"
#include "TestSupport.h"
#include "StocktakingMenu.h"
#include "AppLifecycle.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formTake.h"
#include "frmServer.h"
#include "gUnitVemtrix.h"
#include "platform/backup/PostgresTools.h"
#include "platform/db/ServerAddress.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"
#include "views/RestoreNotice.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>
#include <optional>

using namespace okv;
using namespace okv::stocktaking;

namespace {

void addGoods(const QString &no, const QString &name, const QString &category, double stock, double price,
              double alert, const QString &location, const QString &spec, const QString &barcode,
              const QString &remark, const QVariant &count = QVariant())
{
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 货品目录 (编号, 名称, 类别, 库存, 辅助库存, 进货价, 换算比率, 警戒库存, 仓位, 规格, 条码, "
                           "备注, 单位, 盘点库存) values (:no, :name, :cat, :stock, :stock, :price, 1, :alert, :loc, :spec, "
                           ":bar, :remark, '个', :count)"),
            {{"no", no}, {"name", name}, {"cat", category}, {"stock", stock}, {"price", price}, {"alert", alert},
             {"loc", location}, {"spec", spec}, {"bar", barcode}, {"remark", remark}, {"count", count}});
}

void addCategory(const QString &serial, const QString &name, const QString &parent, const QString &level)
{
    execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values (:s, :n, :p, :l)"),
            {{"s", serial}, {"n", name}, {"p", parent}, {"l", level}});
}

// Three goods in the categories 五金 > 小五金 and 电器.
void addFixture()
{
    addCategory(QStringLiteral("0001"), QStringLiteral("五金"), QStringLiteral("全部"), QStringLiteral("1"));
    addCategory(QStringLiteral("0002"), QStringLiteral("小五金"), QStringLiteral("五金"), QStringLiteral("2"));
    addCategory(QStringLiteral("0003"), QStringLiteral("电器"), QStringLiteral("全部"), QStringLiteral("1"));
    addGoods("HP1", "螺丝", "五金", 10, 2.5, 20, "一号库", "M8", "6901", "常用");
    addGoods("HP2", "扳手", "小五金", 5, 4, 1, "二号库", "大", "6902", "");
    addGoods("HP3", "灯泡", "电器", 8, 1, 8, "一号库", "40W", "7903", "易碎");
}

QString storedCount(const QString &no)
{
    return okvtest::readRow(okv::db(), "select 盘点库存 from 货品目录 where 编号 = :no", {{"no", no}})
        .value("盘点库存")
        .toString();
}

QStringList storedCounts()
{
    QStringList out;
    for (const QVariantMap &r : okvtest::readRows(okv::db(), "select 盘点库存 from 货品目录 order by 流水号"))
        out << r.value("盘点库存").toString();
    return out;
}

void setCounts(const QStringList &counts)
{
    const QList<QVariantMap> rows = okvtest::readRows(okv::db(), "select 流水号 from 货品目录 order by 流水号");
    for (int i = 0; i < counts.size(); ++i)
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("update 货品目录 set 盘点库存 = :c where 流水号 = :k"),
                {{"c", counts.at(i)}, {"k", rows.at(i).value("流水号")}});
}

TfrmTake *openForm()
{
    frmTake = new TfrmTake;
    frmTake->resize(1200, 700);
    okvtest::showActive(frmTake);
    return frmTake;
}

QStringList listedNumbers(const TfrmTake *f)
{
    return okvtest::columnTexts(f->DBGrid1, TakeGoodsNo);
}

// The keys go where a person's typing goes: to the focused control.
void typeKeys(const QString &keys)
{
    for (const QChar c : keys) {
        QWidget *target = QApplication::focusWidget();
        QVERIFY(target);
        if (c == QLatin1Char('\b'))
            QTest::keyClick(target, Qt::Key_Backspace);
        else
            QTest::keyClick(target, c.toLatin1());
    }
}

// A click on the count of `row`, then the keys.
void typeCount(TfrmTake *f, int row, const QString &keys)
{
    okvtest::clickCell(f->DBGrid1, row, TakeGoodsCount);
    typeKeys(keys);
}

// Clerk B at another workstation: posts the counts of 五金, then sells 2 of HP1.
QString colleaguePostsAndSells(const ConnectionSettings &settings)
{
    QString failed;
    okvtest::SecondWorkstation other(settings, [&failed](const QSqlDatabase &c) {
        TakeInput take;
        take.scope = {QStringLiteral("五金")};
        take.manager = QStringLiteral("李四");
        take.billNo = nextTakeNumber(c);
        const TakeResult taken = postStocktake(c, take);
        if (!taken.saved) {
            failed = QStringLiteral("stocktake: ") + taken.message;
            return;
        }
        sales::SaleRow line;
        line[sales::SaleLineNo] = QStringLiteral("1");
        line[sales::SaleNo] = QStringLiteral("HP1");
        line[sales::SaleName] = QStringLiteral("螺丝");
        line[sales::SaleSpec] = QStringLiteral("M8");
        line[sales::SaleUnit] = QStringLiteral("个");
        line[sales::SaleDiscount] = QStringLiteral("1");
        line[sales::SaleQuantity] = QStringLiteral("2");
        line[sales::SalePrice] = QStringLiteral("5");
        line[sales::SaleAmount] = QStringLiteral("10");
        line[sales::SaleNetAmount] = QStringLiteral("10");
        line[sales::SaleLocation] = QStringLiteral("一号库");
        line[sales::SaleRatio] = QStringLiteral("1");
        sales::SaleInput sale;
        sale.date = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        sale.clerk = QStringLiteral("李四");
        sale.customer = QStringLiteral("华北商贸");
        sale.receivable = QStringLiteral("10");
        sale.received = QStringLiteral("10");
        sale.rows = {line, sales::SaleRow{}};
        const sales::SaleResult sold = sales::postSalesBill(c, sale);
        if (!sold.saved)
            failed = QStringLiteral("sale: ") + sold.message;
    });
    other.join();
    return other.error().isEmpty() ? failed : other.error();
}

// This test program started again to restore a backup into the test
// database as another workstation does, in a process of its own.
const char *const childRestore = "OKV_TAKE_CHILD_RESTORE";

int runChildRestore(int argc, char *argv[])
{
    QApplication app(argc, argv);
    okvtest::nameSessionsAfterThisProcess();
    // The parent's temporary folder, not one of the child's own.
    qputenv("TMPDIR", qgetenv("OKV_CHILD_TMPDIR"));
    ConnectionSettings s;
    parseDriverName(qEnvironmentVariable("OKV_CHILD_DRIVER"), &s.driver);
    s.server = qEnvironmentVariable("OKV_CHILD_SERVER");
    s.user = qEnvironmentVariable("OKV_CHILD_USER");
    s.database = qEnvironmentVariable("OKV_CHILD_DATABASE");
    try {
        connectApp(s);
        restoreDatabaseFrom(qEnvironmentVariable(childRestore));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}

// Another workstation restores the backup `file`: empty once it has and the
// server has let go of its sessions, else what went wrong.
QString restoredElsewhere(const ConnectionSettings &s, const QString &file)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(childRestore), file);
    env.insert(QStringLiteral("OKV_CHILD_DRIVER"), driverName(s.driver));
    env.insert(QStringLiteral("OKV_CHILD_SERVER"), s.server);
    env.insert(QStringLiteral("OKV_CHILD_USER"), s.user);
    env.insert(QStringLiteral("OKV_CHILD_DATABASE"), s.database);
    env.insert(QStringLiteral("OKV_CHILD_TMPDIR"), QDir::tempPath());
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start();
    const qint64 pid = child.processId();
    // A minute, the bound another workstation's step is given.
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished(60000);
        return QStringLiteral("the restore did not end within a minute");
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return QStringLiteral("the restore failed: ") + QString::fromLocal8Bit(child.readAll());
    if (!okvtest::restoreGoneFromServer(s, pid))
        return QStringLiteral("the restore's sessions were still on the server after a minute");
    return {};
}

// What the clerk has in the open count editor as `button` goes down under
// the mouse: its text, or "no editor".
class AtPress : public QObject {
public:
    explicit AtPress(QWidget *button) { button->installEventFilter(this); }
    QString editorText;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
            editorText = editor && editor->objectName() == QLatin1String("CountEditor") ? editor->text()
                                                                                         : QStringLiteral("no editor");
        }
        return false;
    }
};

// A second database file as the set-up tool makes it, its goods rows under
// the 流水号 of the first's: other goods.
QString otherDatabaseFile(const QString &dir)
{
    ConnectionSettings s;
    s.driver = Driver::SQLite;
    s.server = QDir(dir).filePath(QStringLiteral("other.db"));
    s.writable = true;
    {
        QFile f(s.server);
        f.open(QIODevice::WriteOnly);
    }
    {
        QSqlDatabase c = openConnection(s, QStringLiteral("other_setup"));
        setup::createSchema(c);
        execute(c, QStringLiteral("insert into 货品目录 (编号, 名称, 库存) values ('B1', '别库货品一', 1), "
                                  "('B2', '别库货品二', 1), ('B3', '别库货品三', 1)"));
        c.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other_setup"));
    return s.server;
}

// 数据库配置 as a person answers it: the engine chosen in the drop-down, the
// file typed, 确定; 关闭 when the dialog is still open after it.
int switchToFile(QDialog *d, const QString &file)
{
    auto *dlg = qobject_cast<TfrmServer1 *>(d);
    if (!dlg)
        return QDialog::Rejected;
    okvtest::showActive(dlg);
    QComboBox *engines = dlg->cboDriver;
    engines->showPopup();
    QAbstractItemView *list = engines->view();
    const QRect sqlite = list->visualRect(list->model()->index(engines->findText(QStringLiteral("SQLite 数据库文件")), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, sqlite.center());
    dlg->Edit1->setFocus();
    QTest::keyClick(dlg->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dlg->Edit1, file);
    QTest::mouseClick(dlg->BitBtn2, Qt::LeftButton);
    if (dlg->isVisible())
        QTest::mouseClick(dlg->BitBtn3, Qt::LeftButton);
    return dlg->result();
}

QTreeWidgetItem *node(TfrmTake *f, const QString &text)
{
    const QList<QTreeWidgetItem *> found = f->TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void clickNode(TfrmTake *f, QTreeWidgetItem *item)
{
    QVERIFY(item);
    const QRect r = f->TreeView1->visualItemRect(item);
    QTest::mouseClick(f->TreeView1->viewport(), Qt::LeftButton, {}, r.center());
}

} // namespace

class TestTakeForm : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("仓库系统");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        currentUser = QStringLiteral("王五");
        addFixture();
    }

    void cleanup()
    {
        delete frmTake.data();
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    // What the window shows when it opens.
    void opening()
    {
        execute(m_db->fixture(), "insert into 员工目录 (工号, 姓名) values ('E1', '张三'), ('E2', '李四')");
        TfrmTake *f = openForm();
        QCOMPARE(f->windowTitle(), QStringLiteral("库存盘点"));
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("王五"));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("显示全部"));
        QCOMPARE(f->ComboBox1->count(), 8);
        QVERIFY(f->EditNo->isHidden());
        QCOMPARE(f->EditNo->text(), QStringLiteral("PD-%1-001").arg(QDateTime::currentDateTimeUtc().toString("yyMMdd")));
        QVERIFY(f->RichEdit1->toPlainText().startsWith(QStringLiteral("参考步骤\n\n1.盘点初始化，清\n空盘点的内容")));
        QVERIFY(f->RichEdit1->toPlainText().endsWith(QStringLiteral("\n\n5.确认处理")));
        QCOMPARE(f->RichEdit2->toPlainText().split('\n').size(), 8);

        // The tree: root selected, everything expanded, children under their parent.
        QTreeWidgetItem *root = f->TreeView1->topLevelItem(0);
        QCOMPARE(f->TreeView1->topLevelItemCount(), 1);
        QCOMPARE(root->text(0), QStringLiteral("0000\\全部"));
        QCOMPARE(f->TreeView1->currentItem(), root);
        QTreeWidgetItem *hardware = node(f, QStringLiteral("0001\\五金"));
        QVERIFY(hardware && hardware->parent() == root && hardware->isExpanded());
        QCOMPARE(node(f, QStringLiteral("0002\\小五金"))->parent(), hardware);

        // The goods grid: its columns and widths, 实盘数量 the only one editable.
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2", "HP3"}));
        QStringList titles;
        QList<int> widths;
        for (int c = 0; c < f->goodsList()->columnCount(); ++c) {
            if (f->DBGrid1->isColumnHidden(c))
                continue;
            titles << f->goodsList()->headerData(c, Qt::Horizontal).toString();
            widths << f->DBGrid1->columnWidth(c);
        }
        QCOMPARE(titles, (QStringList{"编号", "名称", "规格", "仓位", "单位", "库存", "实盘数量", "进货价"}));
        QCOMPARE(widths.first(), 120);
        QVERIFY(f->DBGrid1->isColumnHidden(TakeGoodsKey));
        for (int c = TakeGoodsNo; c <= TakeGoodsPrice; ++c)
            QCOMPARE(bool(f->goodsList()->flags(f->goodsList()->index(0, c)) & Qt::ItemIsEditable), c == TakeGoodsCount);

        // Entering the 经办人 box fills its list and keeps its text; the grid stays as it is.
        f->ComboBox1->setFocus();
        okvtest::typeText(f->EditContent, QStringLiteral("HP2"));
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2", "HP3"})); // mode 0 lists all
        f->ComboBox2->setFocus(Qt::TabFocusReason);
        QCOMPARE(f->ComboBox2->count(), 2);
        QCOMPARE(f->ComboBox2->itemText(1), QStringLiteral("李四"));
        QCOMPARE(f->ComboBox2->currentText(), QStringLiteral("王五"));
    }

    void keyFilter_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("stored");
        QTest::newRow("digits") << "12" << "12";
        QTest::newRow("letters, minus and blanks refused") << "a1- 2b" << "12";
        QTest::newRow("point kept") << "3.5" << "3.5";
        QTest::newRow("backspace") << "19\b7" << "17";
        QTest::newRow("only refused keys") << "x-" << "";
    }
    // Typed into 实盘数量; Down leaves the row, which stores what got in.
    void keyFilter()
    {
        QFETCH(QString, keys);
        QFETCH(QString, stored);
        TfrmTake *f = openForm();
        typeCount(f, 0, keys);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(storedCount("HP1"), stored);
        QCOMPARE(f->goodsList()->countText(0), stored);
    }

    // A count typed, the row left: stored without reloading the list; it
    // lasts across closing and reopening the window.
    void countStoredOnLeavingRow()
    {
        TfrmTake *f = openForm();
        clickNode(f, node(f, QStringLiteral("0001\\五金")));
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2"}));
        typeCount(f, 0, QStringLiteral("12"));
        QCOMPARE(storedCount("HP1"), QString());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(storedCount("HP1"), QStringLiteral("12"));
        // Still the category's goods: leaving a row does not reload.
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2"}));
        // Another count, then Up: stored too; an emptied count clears it.
        typeKeys(QStringLiteral("4"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(storedCount("HP2"), QStringLiteral("4"));
        QTest::keyClick(f->DBGrid1, Qt::Key_F2);
        typeKeys(QStringLiteral("\b"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(storedCount("HP1"), QString());
        QCOMPARE(storedCount("HP2"), QStringLiteral("4"));

        delete frmTake.data();
        TfrmTake *again = openForm();
        QCOMPARE(okvtest::columnTexts(again->DBGrid1, TakeGoodsCount), (QStringList{"", "4", ""}));
    }

    // Leaving the grid stores the current row's count and lists every goods
    // row again; a count with a point is refused there and stays unstored.
    void countStoredOnLeavingGrid()
    {
        TfrmTake *f = openForm();
        clickNode(f, node(f, QStringLiteral("0003\\电器")));
        QCOMPARE(listedNumbers(f), QStringList{"HP3"});
        typeCount(f, 0, QStringLiteral("7"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->EditContent, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(storedCount("HP3"), QStringLiteral("7"));
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2", "HP3"}));

        // A point: 确认处理 refuses the row in one box naming its goods, nothing stored.
        typeCount(f, 1, QStringLiteral("2.5"));
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"货品编号为HP2实盘数量有问题操作被取消"});
        QCOMPARE(storedCount("HP2"), QString());
        QCOMPARE(f->goodsList()->countText(1), QStringLiteral("2.5"));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), 0);
        QCOMPARE(storedCount("HP3"), QStringLiteral("7"));
    }

    void initialise_data()
    {
        QTest::addColumn<QString>("nodeText");
        QTest::addColumn<QStringList>("left");
        // 五金 is found inside 小五金 too: the category matches as a substring.
        QTest::newRow("root") << "0000\\全部" << QStringList{"", "", ""};
        QTest::newRow("category and its substring kin") << "0001\\五金" << QStringList{"", "", "3"};
        QTest::newRow("leaf") << "0003\\电器" << QStringList{"1", "2", ""};
    }
    // 盘点初始化 clears the counts of the selected node without asking, then lists all goods.
    void initialise()
    {
        QFETCH(QString, nodeText);
        QFETCH(QStringList, left);
        setCounts({"1", "2", "3"});
        TfrmTake *f = openForm();
        clickNode(f, node(f, nodeText));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->BitBtn2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(storedCounts(), left);
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2", "HP3"}));
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount), left);
    }

    void searchModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        const QStringList all = {"HP1", "HP2", "HP3"};
        QTest::newRow("show all ignores the text") << "显示全部" << "螺" << all;
        QTest::newRow("number") << "按照编号查询" << "HP2" << QStringList{"HP2"};
        QTest::newRow("number, empty text") << "按照编号查询" << "" << all;
        QTest::newRow("name") << "按照名称查询" << "扳" << QStringList{"HP2"};
        QTest::newRow("spec") << "按照规格查询" << "40" << QStringList{"HP3"};
        QTest::newRow("location") << "按照仓位查询" << "一号" << QStringList{"HP1", "HP3"};
        QTest::newRow("barcode") << "按照条码查询" << "690" << QStringList{"HP1", "HP2"};
        QTest::newRow("below alert, any text") << "低于警戒库存查询" << "x" << QStringList{"HP1", "HP3"};
        QTest::newRow("below alert, empty text") << "低于警戒库存查询" << "" << all;
        QTest::newRow("remark") << "按照备注查询" << "易" << QStringList{"HP3"};
        QTest::newRow("remark, nothing") << "按照备注查询" << "无" << QStringList{};
    }
    void searchModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        TfrmTake *f = openForm();
        // Another search first, so that the one under test has something to change.
        clickNode(f, node(f, QStringLiteral("0003\\电器")));
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::MouseClick));
        if (text.isEmpty())
            QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        else
            okvtest::typeText(f->EditContent, text);
        QCOMPARE(listedNumbers(f), listed);
        // Enter in the text searches again, with the same result.
        QTest::keyClick(f->EditContent, Qt::Key_Return);
        QCOMPARE(listedNumbers(f), listed);
    }

    // A mode other than 显示全部 waits for the next search.
    void modeWaitsForSearch()
    {
        TfrmTake *f = openForm();
        clickNode(f, node(f, QStringLiteral("0003\\电器")));
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照名称查询"), okvtest::Choose::F4Keys));
        QCOMPARE(listedNumbers(f), QStringList{"HP3"});
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2", "HP3"}));
    }

    // 导出列表 writes the eight visible fields of every listed row and the count row.
    void exportReadBack()
    {
        setCounts({"9", "", ""});
        execute(m_db->fixture(), "update 货品目录 set 编号 = '007' where 编号 = 'HP1'");
        TfrmTake *f = openForm();
        clickNode(f, node(f, QStringLiteral("0001\\五金")));
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(rows.size(), 4);
        QStringList captions;
        for (int c = 0; c < 8; ++c)
            captions << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(captions, (QStringList{"编号", "名称", "规格", "仓位", "单位", "库存", "实盘数量", "进货价"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("007"));
        QCOMPARE(xlsx::cellAt(rows, 1, 3).text, QStringLiteral("一号库"));
        QCOMPARE(xlsx::cellAt(rows, 1, 5).number, 10.0);
        QCOMPARE(xlsx::cellAt(rows, 1, 6).text, QStringLiteral("9"));
        QCOMPARE(xlsx::cellAt(rows, 2, 1).text, QStringLiteral("扳手"));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("满足条件记录的总数为：2条"));
    }

    // 确认处理: the question, then the posting of the selected category's
    // counts, its message, the next number and every goods row listed again.
    void confirmPosting()
    {
        setCounts({"7", "6", "8"});
        TfrmTake *f = openForm();
        const QString first = f->EditNo->text();
        clickNode(f, node(f, QStringLiteral("0001\\五金")));

        okvtest::BoxRecorder boxes;
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{takeQuestion});
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[0].buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), 0);
        QCOMPARE(storedCounts(), (QStringList{"7", "6", "8"}));

        boxes.boxes.clear();
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        // HP1 10 → 7 at 2.5, HP2 5 → 6 at 4: −3 + 1, −7.5 + 4.
        QCOMPARE(boxes.texts(), (QStringList{takeQuestion, "库存盘点完毕盈亏数量为:-2盈亏金额为-3.5"}));
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 单据编号, 负责人, 盈亏数量, 盈亏金额 from 盘点单"),
                 QStringList{first + "|王五|-2|-3.5"});
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"), (QStringList{"7", "6", "8"}));
        // The counted row outside the category stays counted.
        QCOMPARE(storedCounts(), (QStringList{"", "", "8"}));
        QCOMPARE(f->EditNo->text(), first.left(10) + QStringLiteral("002"));
        QCOMPARE(listedNumbers(f), (QStringList{"HP1", "HP2", "HP3"}));
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount), (QStringList{"", "", "8"}));

        // Nothing counted in the category any more.
        boxes.boxes.clear();
        clickNode(f, node(f, QStringLiteral("0001\\五金")));
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{noCountText});
    }

    // 确认处理 pressed again, the server back, after the window could not
    // tell whether the stocktake was stored (COMMIT's answer lost, the server
    // out of reach). It was: the counts are gone, and the window names the
    // stored stocktake and settles as after it, a new number and the grid
    // listed again, instead of asking for counts. Nothing is posted twice.
    void pressedAgainAfterUnknownOutcome()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        const ServerAddress server = serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(server.host.toStdString(), server.port);
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        openConnection(relayed, okv::db().connectionName());
        const auto direct = qScopeGuard([this] { openConnection(m_db->programSettings(), okv::db().connectionName()); });

        setCounts({"7", "6", "8"});
        TfrmTake *f = openForm();
        const QString first = f->EditNo->text();
        clickNode(f, node(f, QStringLiteral("0001\\五金")));
        okvtest::BoxRecorder boxes;
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
        relay.refuseConnections(true);
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(relay.cuts(), 1);
        QCOMPARE(boxes.texts().size(), 2);
        QVERIFY2(boxes.texts().last().contains(QStringLiteral("不能确定单据%1是否已保存").arg(first)),
                 qPrintable(boxes.texts().last()));
        QCOMPARE(f->EditNo->text(), first);

        relay.refuseConnections(false);
        boxes.boxes.clear();
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("单据%1已保存").arg(first)});
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 单据编号, 盈亏数量 from 盘点单"), QStringList{first + "|-2"});
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"), (QStringList{"7", "6", "8"}));
        QCOMPARE(f->EditNo->text(), first.left(10) + QStringLiteral("002"));
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount), (QStringList{"", "", "8"}));

        // Counted again later: a stocktake of its own under the new number.
        setCounts({"9"});
        boxes.boxes.clear();
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{takeQuestion, "库存盘点完毕盈亏数量为:2盈亏金额为5"}));
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 单据编号 from 盘点单 order by 单据编号"),
                 (QStringList{first, first.left(10) + QStringLiteral("002")}));
    }

    void countsReadAgainAfterUnknownOutcome_data()
    {
        QTest::addColumn<bool>("backWhileTold");
        QTest::newRow("the link back while the message shows") << true;
        QTest::newRow("the link back after it") << false;
    }

    // 确认处理's answer lost: the stocktake was stored, and it turned the
    // counts into stock and cleared them, which the window could not learn.
    // The grid does not keep the counts it showed: they are read again at
    // once, or, the server out of reach, none is shown until they are read
    // before the next press. HP1 receives 5 meanwhile. The clerk clicks
    // HP1's count, leaves the row and the grid, and presses 确认处理 again:
    // no count is stored again and nothing posted twice, so HP1 keeps what
    // it received.
    void countsReadAgainAfterUnknownOutcome()
    {
        QFETCH(bool, backWhileTold);
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        const ServerAddress server = serverAddress(m_db->settings().server);
        okvtest::CommitRelay relay(server.host.toStdString(), server.port);
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        openConnection(relayed, okv::db().connectionName());
        const auto direct = qScopeGuard([this] { openConnection(m_db->programSettings(), okv::db().connectionName()); });

        setCounts({"7", "6", "8"});
        TfrmTake *f = openForm();
        const QString first = f->EditNo->text();
        clickNode(f, node(f, QStringLiteral("0001\\五金")));
        QStringList texts;
        okv::msg::setResponder([&](const okv::msg::Box &b) {
            texts << b.text;
            if (backWhileTold && b.text.contains(QStringLiteral("不能确定")))
                relay.refuseConnections(false);
            return b.buttons == okv::msg::Buttons::YesNo ? QMessageBox::Yes : QMessageBox::Ok;
        });
        const auto noResponder = qScopeGuard([] { okv::msg::setResponder({}); });
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
        relay.refuseConnections(true);
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(relay.cuts(), 1);
        QCOMPARE(texts.size(), 2);
        QVERIFY2(texts.last().contains(QStringLiteral("不能确定单据%1是否已保存").arg(first)), qPrintable(texts.last()));
        relay.refuseConnections(false);
        QCOMPARE(storedCounts(), (QStringList{"", "", "8"}));
        // What the database holds, or nothing.
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount), backWhileTold ? QStringList({"", ""}) : QStringList());

        execute(m_db->fixture(), "update 货品目录 set 库存 = 库存 + 5 where 编号 = 'HP1'");
        if (backWhileTold) {
            okvtest::clickCell(f->DBGrid1, 0, TakeGoodsCount);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            okvtest::clickCell(f->DBGrid1, 0, TakeGoodsCount);
        }
        texts.clear();
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(texts, QStringList{QStringLiteral("单据%1已保存").arg(first)});
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 单据编号, 盈亏数量 from 盘点单"), QStringList{first + "|-2"});
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"), (QStringList{"12", "6", "8"}));
        QCOMPARE(storedCounts(), (QStringList{"", "", "8"}));
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount), (QStringList{"", "", "8"}));
    }

    void colleaguePostedTheCount_data()
    {
        QTest::addColumn<bool>("leftByRow");
        QTest::addColumn<bool>("opened"); // HP1's count opened with F2 before 确认处理, no key typed
        QTest::addColumn<QString>("typedAfter");
        QTest::addColumn<QString>("hp3Count");
        QTest::addColumn<QStringList>("texts"); // %1: the number A's stocktake is stored under
        QTest::addColumn<QStringList>("hp1Ledger");
        const QString posted = QStringLiteral("出库|10|-3|7");
        const QString sold = QStringLiteral("出库|7|2|5");
        QTest::newRow("stored as the row was left, shown, opened unchanged")
            << true << true << "" << "" << QStringList{noCountText} << QStringList{posted, sold};
        // HP3 8 → 6 at 1.
        QTest::newRow("stored as the grid was left, shown; another count waits")
            << false << false << "" << "6" << QStringList{takeQuestion, "库存盘点完毕盈亏数量为:-2盈亏金额为-2，%1"}
            << QStringList{posted, sold};
        // HP1 5 → 6 at 2.5, HP3 8 → 6.
        QTest::newRow("another count typed after the posting")
            << false << false << "6" << "6" << QStringList{takeQuestion, "库存盘点完毕盈亏数量为:-1盈亏金额为0.5，%1"}
            << QStringList{posted, sold, "入库|5|1|6"};
        QTest::newRow("the count shown typed again")
            << true << false << "7" << "" << QStringList{takeQuestion, "库存盘点完毕盈亏数量为:2盈亏金额为5，%1"}
            << QStringList{posted, sold, "入库|5|2|7"};
    }
    // Clerk A types 7 for HP1 (stock 10) and it is stored. Clerk B at another
    // workstation posts it (10 → 7) and sells 2 (7 → 5). A, on HP1's count in
    // a grid not read since, presses 确认处理: the 7 shown is not a count A
    // typed, so it is not stored again, and the grid is read again before the
    // question. HP1 keeps the sale, posted once. A count A types after B's
    // posting is a new count: stored and posted, under the number after B's,
    // which A is told alone (the window never shows the number it would take).
    void colleaguePostedTheCount()
    {
        QFETCH(bool, leftByRow);
        QFETCH(bool, opened);
        QFETCH(QString, typedAfter);
        QFETCH(QString, hp3Count);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, hp1Ledger);
        setCounts({"", "", hp3Count});
        TfrmTake *f = openForm();
        const QString shown = f->EditNo->text();
        for (QString &text : texts)
            if (text.contains(QLatin1String("%1")))
                text = text.arg(QStringLiteral("单据编号为%1").arg(shown.chopped(3) + QStringLiteral("002")));
        typeCount(f, 0, QStringLiteral("7"));
        if (leftByRow) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        } else {
            QTest::mouseClick(f->EditContent, Qt::LeftButton);
            okvtest::clickCell(f->DBGrid1, 0, TakeGoodsCount);
        }
        QCOMPARE(storedCount("HP1"), QStringLiteral("7"));
        QCOMPARE(f->goodsList()->countText(0), QStringLiteral("7"));

        const QString colleague = colleaguePostsAndSells(m_db->settings());
        QVERIFY2(colleague.isEmpty(), qPrintable(colleague));
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 where 编号 = 'HP1'"), QStringList{"5"});

        QVERIFY(f->DBGrid1->hasFocus());
        QCOMPARE(f->DBGrid1->currentIndex(), f->goodsList()->index(0, TakeGoodsCount));
        if (opened) {
            QTest::keyClick(f->DBGrid1, Qt::Key_F2);
            QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CountEditor"));
        }
        typeKeys(typedAfter);
        okvtest::BoxRecorder boxes;
        QStringList firstShown; // HP1's stock and count in the grid when the first box shows
        boxes.whileShown = [&](const okv::msg::Box &) {
            if (firstShown.isEmpty())
                firstShown = QStringList{okvtest::columnTexts(f->DBGrid1, TakeGoodsStock).value(0),
                                         okvtest::columnTexts(f->DBGrid1, TakeGoodsCount).value(0)};
        };
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), texts);
        QCOMPARE(firstShown, (QStringList{"5", typedAfter}));

        const QString stock = hp1Ledger.last().section(QLatin1Char('|'), 3);
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"),
                 (QStringList{stock, "5", hp3Count.isEmpty() ? "8" : hp3Count}));
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 类型, 原有库存数量, 数量, 结存 from 出入库明细 where 编号 = 'HP1' "
                                              "order by 流水号"),
                 hp1Ledger);
        // B's stocktake, and A's when A was asked.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), texts.contains(takeQuestion) ? 2 : 1);
        QCOMPARE(storedCounts(), (QStringList{"", "", ""}));
    }

    // A count with a point typed after the colleague posted the shown one:
    // the press is refused for it, and the grid keeps what was typed.
    void pointTypedAfterColleaguePosted()
    {
        TfrmTake *f = openForm();
        typeCount(f, 0, QStringLiteral("7"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        const QString colleague = colleaguePostsAndSells(m_db->settings());
        QVERIFY2(colleague.isEmpty(), qPrintable(colleague));
        typeKeys(QStringLiteral("2.5"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"货品编号为HP2实盘数量有问题操作被取消"});
        QCOMPARE(f->goodsList()->countText(1), QStringLiteral("2.5"));
        QCOMPARE(storedCounts(), (QStringList{"", "", ""}));
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"), (QStringList{"5", "5", "8"}));
    }

    void countPressedAtOnce_data()
    {
        QTest::addColumn<QString>("between"); // what happens elsewhere before the press
        QTest::addColumn<bool>("entered");    // Enter, then the press at once; else the press with the editor open
        QTest::addColumn<QStringList>("asked"); // HP1's 库存 and 实盘数量 in the grid while asked
        QTest::addColumn<QString>("told");
        QTest::addColumn<QStringList>("stocks");
        // HP1 10 → 7 at 2.5, HP2 5 → 6 at 4: −3 + 1, −7.5 + 4.
        const QString both = QStringLiteral("库存盘点完毕盈亏数量为:-2盈亏金额为-3.5");
        QTest::newRow("editor open") << "" << false << QStringList{"10", "7"} << both << QStringList{"7", "6", "8"};
        QTest::newRow("Enter, the press at once") << "" << true << QStringList{"10", "7"} << both << QStringList{"7", "6", "8"};
        // The server away for a moment as the grid is left: the count waits, and the press stores it.
        QTest::newRow("its store failing as the grid is left")
            << "failing" << false << QStringList{"10", "7"} << both << QStringList{"7", "6", "8"};
        // B has posted HP2's 6 and sold 2 of HP1: A's 7 alone, 8 → 7.
        QTest::newRow("a colleague's stocktake between")
            << "colleague" << false << QStringList{"8", "7"} << "库存盘点完毕盈亏数量为:-1盈亏金额为-2.5"
            << QStringList{"7", "6", "8"};
        // The backup was made before HP2 was counted and HP1 received 2: A's 7 alone, 10 → 7.
        QTest::newRow("a restore between") << "restore" << false << QStringList{"10", "7"}
                                           << "库存盘点完毕盈亏数量为:-3盈亏金额为-7.5" << QStringList{"7", "5", "8"};
    }
    // A clerk counts HP2 (6), goes up to HP1, types 7 and presses 确认处理 at
    // once, without leaving the row: the 7 is still in the open editor as
    // the button goes down. The 7 is stored and posted with the counts that
    // wait: the question shows it, and the stock, as they stand.
    void countPressedAtOnce()
    {
        QFETCH(QString, between);
        QFETCH(bool, entered);
        QFETCH(QStringList, asked);
        QFETCH(QString, told);
        QFETCH(QStringList, stocks);
        const QString backup = m_db->dir() + QStringLiteral("/before.data");
        if (between == QLatin1String("restore")) {
            if (const QString refusal = okvtest::serverToolsRefusal(m_db->fixture()); !refusal.isEmpty())
                QSKIP(qPrintable(refusal));
            if (okvtest::engine() == Driver::SQLite)
                QSKIP("an SQLite file is restored only while no other program has it open: its workstations hear of "
                      "it at their next login");
            backup::backupPostgres(backup::Server::of(m_db->fixture()), backup);
            execute(m_db->fixture(), "update 货品目录 set 库存 = 12, 辅助库存 = 12 where 编号 = 'HP1'");
            // As a workstation logs in: it knows the database as it is now, and is told of a restore.
            connectApp(m_db->programSettings());
        }
        TfrmTake *f = openForm();
        if (between == QLatin1String("colleague")) {
            // The colleague's stocktake takes the number the window holds.
            const QString shown = f->EditNo->text();
            told += QStringLiteral("，单据编号为%1").arg(shown.chopped(3) + QStringLiteral("002"));
        }
        views::tellRestores(f);
        const auto quiet = qScopeGuard([] { views::tellRestores(nullptr); });
        typeCount(f, 1, QStringLiteral("6"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(storedCount("HP2"), QStringLiteral("6"));
        typeKeys(QStringLiteral("7"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CountEditor"));
        // Enter closes the editor once the keys are handled: the press comes first.
        if (entered)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(storedCount("HP1"), QString());

        if (between == QLatin1String("colleague")) {
            const QString colleague = colleaguePostsAndSells(m_db->settings());
            QVERIFY2(colleague.isEmpty(), qPrintable(colleague));
        } else if (between == QLatin1String("restore")) {
            const QString restored = restoredElsewhere(m_db->settings(), backup);
            QVERIFY2(restored.isEmpty(), qPrintable(restored));
        }
        std::optional<okvtest::InjectedFailure> failing;
        if (between == QLatin1String("failing"))
            failing.emplace(m_db->fixture(), QStringLiteral("货品目录"), QStringLiteral("update"),
                            QStringLiteral("new.盘点库存 = '7'"));
        okvtest::BoxRecorder boxes;
        QStringList shown;
        boxes.whileShown = [&](const okv::msg::Box &b) {
            failing.reset(); // back once told
            if (b.text == takeQuestion)
                shown = QStringList{okvtest::columnTexts(f->DBGrid1, TakeGoodsStock).value(0),
                                    okvtest::columnTexts(f->DBGrid1, TakeGoodsCount).value(0)};
        };
        const AtPress atPress(f->BitBtn4);
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(atPress.editorText, QStringLiteral("7"));
        QStringList texts = boxes.texts();
        if (between == QLatin1String("failing")) {
            QVERIFY2(!texts.isEmpty() && texts.first().startsWith(QStringLiteral("保存实盘数量失败：")),
                     qPrintable(texts.join(QLatin1Char('\n'))));
            texts.removeFirst();
        }
        if (between == QLatin1String("restore")) {
            // Told first.
            QVERIFY2(!boxes.boxes.isEmpty() && boxes.boxes.first().title == QStringLiteral("数据库恢复"),
                     qPrintable(texts.join(QLatin1Char('\n'))));
            texts.removeFirst();
        }
        QCOMPARE(texts, (QStringList{takeQuestion, told}));
        QCOMPARE(shown, asked);
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"), stocks);
        QCOMPARE(storedCounts(), (QStringList{"", "", ""}));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), between == QLatin1String("colleague") ? 2 : 1);
    }

    // A count with a point typed into the row the clerk is on, 确认处理
    // pressed at once: refused in one box naming the row, at every press,
    // nothing stored or posted and the count still shown as typed; corrected,
    // it is posted with the others.
    void refusedCountPressedAtOnce()
    {
        setCounts({"", "6", ""});
        TfrmTake *f = openForm();
        typeCount(f, 0, QStringLiteral("2.5"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        const QString named = QStringLiteral("货品编号为HP1实盘数量有问题操作被取消");
        QCOMPARE(boxes.texts(), QStringList{named});
        boxes.boxes.clear();
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{named});
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount), (QStringList{"2.5", "6", ""}));
        QCOMPARE(storedCounts(), (QStringList{"", "6", ""}));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), 0);

        typeCount(f, 0, QStringLiteral("2"));
        boxes.boxes.clear();
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        // HP1 10 → 2 at 2.5, HP2 5 → 6 at 4: −8 + 1, −20 + 4.
        QCOMPARE(boxes.texts(), (QStringList{takeQuestion, "库存盘点完毕盈亏数量为:-7盈亏金额为-16"}));
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 库存 from 货品目录 order by 流水号"), (QStringList{"2", "6", "8"}));
    }

    // A count emptied in the row the clerk is on, 确认处理 pressed at once:
    // the count is gone, as the grid shows, and nothing is posted for it.
    void emptiedCountPressedAtOnce()
    {
        setCounts({"7", "", ""});
        TfrmTake *f = openForm();
        okvtest::clickCell(f->DBGrid1, 0, TakeGoodsCount);
        QTest::keyClick(f->DBGrid1, Qt::Key_F2);
        typeKeys(QStringLiteral("\b"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CountEditor"));
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{noCountText});
        QCOMPARE(storedCounts(), (QStringList{"", "", ""}));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), 0);
    }

    // HP1's count stored, its stock changed elsewhere since (a receipt, a
    // restore): the question shows the stock as it stands, not as read.
    void stockReadAgainBeforeTheQuestion()
    {
        setCounts({"7", "", ""});
        TfrmTake *f = openForm();
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsStock).value(0), QStringLiteral("10"));
        execute(m_db->fixture(), "update 货品目录 set 库存 = 12, 辅助库存 = 12 where 编号 = 'HP1'");
        okvtest::BoxRecorder boxes;
        boxes.answers = {QMessageBox::No};
        QString shown;
        boxes.whileShown = [&](const okv::msg::Box &) {
            shown = okvtest::columnTexts(f->DBGrid1, TakeGoodsStock).value(0);
        };
        QTest::mouseClick(f->BitBtn4, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{takeQuestion});
        QCOMPARE(shown, QStringLiteral("12"));
    }

    void countStoredBeforeAnAction_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("failing"); // the store fails at the first try
        QTest::newRow("查询") << "search" << false;
        QTest::newRow("another category") << "category" << false;
        QTest::newRow("the window closed") << "close" << false;
        QTest::newRow("the program ended by 退出系统") << "exit" << false;
        QTest::newRow("the program ended by closing its main window") << "main closed" << false;
        QTest::newRow("the window closed, its store failing") << "close" << true;
        QTest::newRow("退出系统, its store failing") << "exit" << true;
        QTest::newRow("the main window closed, its store failing") << "main closed" << true;
        QTest::newRow("数据库配置 to another database file") << "switch" << false;
        QTest::newRow("数据库配置, its store failing") << "switch" << true;
    }
    // A count typed into the row the clerk is on, its editor still open, is
    // stored before a search, the tree, the window's closing or the
    // program's end goes on; 数据库配置 to another database closes the window
    // first, as the program's end does, storing the count into the database
    // it was read from and nothing into the other. A store that fails there
    // (the server away for a moment) is told, and the window stays open, and
    // the program with it, on the database it has: the count waits, and the
    // same way out again stores it.
    void countStoredBeforeAnAction()
    {
        QFETCH(QString, action);
        QFETCH(bool, failing);
        const bool switching = action == QLatin1String("switch");
        const bool ending = action == QLatin1String("exit") || action == QLatin1String("main closed");
        // The settings go to a file of this test's own.
        const QString configFile = QDir(m_db->dir()).filePath(QStringLiteral("config.ini"));
        const QString otherFile = switching ? otherDatabaseFile(m_db->dir()) : QString();
        qputenv("OSKAVEL_CONFIG_FILE", QFile::encodeName(configFile));
        const auto ownConfig = qScopeGuard([] { qunsetenv("OSKAVEL_CONFIG_FILE"); });
        okvtest::ModalRecorder modal;
        modal.handler = [&otherFile](QDialog *d) { return switchToFile(d, otherFile); };
        // The goods row of the other file under HP3's 流水号.
        const auto otherGoodsOfHp3 = [] {
            return okvtest::readRow(okv::db(), "select 编号 from 货品目录 where 流水号 = :k",
                                    {{"k", okvtest::readRow(okvtest::TestDatabase::fixture(),
                                                            "select 流水号 from 货品目录 where 编号 = 'HP3'")
                                               .value("流水号")}})
                .value("编号")
                .toString();
        };
        // The program: its main window, the counting window opened from its menu.
        std::unique_ptr<TfrmMain> main;
        std::unique_ptr<QMdiArea> area;
        const auto ended = qScopeGuard([] {
            programEnding = false;
            frmMain = nullptr;
        });
        TfrmTake *f = nullptr;
        if (ending || switching) {
            main = std::make_unique<TfrmMain>();
            frmMain = main.get();
            area.reset(static_cast<QMdiArea *>(main->takeCentralWidget()));
            area->resize(1280, 800);
            okvtest::showActive(area.get());
            registerStocktakingMenu(main.get());
            main->item(QStringLiteral("N23"))->trigger();
            f = frmTake;
            QVERIFY(f);
        } else {
            f = openForm();
        }
        typeCount(f, 2, QStringLiteral("9"));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("CountEditor"));
        okvtest::BoxRecorder boxes;
        const QStringList question = ending ? QStringList{QStringLiteral("确认要退出本系统?")} : QStringList();
        const auto leave = [&] {
            if (action == QLatin1String("search")) {
                QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
            } else if (action == QLatin1String("category")) {
                clickNode(f, node(f, QStringLiteral("0003\\电器")));
                QCOMPARE(listedNumbers(f), QStringList{"HP3"});
            } else if (action == QLatin1String("close")) {
                f->close();
            } else if (action == QLatin1String("exit")) {
                main->FileExitItemClick();
            } else if (switching) {
                main->FileSaveAsItem->trigger();
            } else {
                main->close();
            }
        };
        if (failing) {
            {
                okvtest::InjectedFailure storeFails(m_db->fixture(), QStringLiteral("货品目录"), QStringLiteral("update"));
                leave();
            }
            QCOMPARE(boxes.texts(), question + QStringList{QStringLiteral("保存实盘数量失败：数据库未能执行此操作。")});
            QVERIFY(!frmTake.isNull());
            QVERIFY(f->isVisible());
            QVERIFY(!programEnding);
            QCOMPARE(storedCount("HP3"), QString());
            QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount).last(), QStringLiteral("9"));
            // Nothing switched: neither the settings nor the connection.
            QVERIFY(!QFile::exists(configFile));
            if (switching)
                QCOMPARE(otherGoodsOfHp3(), QStringLiteral("HP3"));
            boxes.boxes.clear();
        }
        leave();
        if (switching) {
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接成功!")});
            QCOMPARE(config::read(configFile).server, otherFile);
            QCOMPARE(otherGoodsOfHp3(), QStringLiteral("B3"));
            const bool closedBySwitch = frmTake.isNull() || !frmTake->isVisible();
            // Whatever the window had kept, had it stayed open over the switch.
            if (frmTake)
                frmTake->close();
            QCOMPARE(okvtest::count(okv::db(), "select count(*) from 货品目录 where 盘点库存 is not null"), 0);
            QCOMPARE(okvtest::readRow(m_db->fixture(), "select 盘点库存 from 货品目录 where 编号 = 'HP3'")
                         .value("盘点库存")
                         .toString(),
                     QStringLiteral("9"));
            QVERIFY(closedBySwitch);
            QCOMPARE(modal.shown.size(), failing ? 2 : 1);
            return;
        }
        QCOMPARE(boxes.texts(), question);
        QCOMPARE(storedCount("HP3"), QStringLiteral("9"));
        QCOMPARE(programEnding, ending);
        if (action == QLatin1String("search") || action == QLatin1String("category"))
            QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeGoodsCount).last(), QStringLiteral("9"));
        else
            QVERIFY(frmTake.isNull() || !frmTake->isVisible());
    }

    void placeKeptWhenReadAgain_data()
    {
        QTest::addColumn<bool>("last");       // the grid's last row reached (Ctrl+End), else 620 rows down
        QTest::addColumn<QString>("typed");   // into the count of the row reached
        QTest::addColumn<QString>("colleague"); // at another workstation before 确认处理; %1: the row's 编号
        QTest::addColumn<int>("landing");     // the row the grid is on after, from the row reached
        QTest::newRow("a count typed, stored as the grid is left") << false << "5" << "" << 0;
        QTest::newRow("a count shown changed meanwhile")
            << false << "" << "update 货品目录 set 盘点库存 = '2' where 编号 = 'G10'" << 0;
        QTest::newRow("the row deleted meanwhile: the next") << false << "" << "delete from 货品目录 where 编号 = '%1'" << 1;
        QTest::newRow("the last row deleted meanwhile: the new last")
            << true << "" << "delete from 货品目录 where 编号 = '%1'" << -1;
    }
    // A clerk counting deep in a long list (703 goods, read page by page)
    // reaches a row by keys and goes to 确认处理 with Tab and Enter. The grid
    // is read again first (the count typed is stored as the grid is left, or
    // a colleague changed what it shows): it stays on the clerk's goods row,
    // or on the row now in its place, while asked and after 否.
    void placeKeptWhenReadAgain()
    {
        QFETCH(bool, last);
        QFETCH(QString, typed);
        QFETCH(QString, colleague);
        QFETCH(int, landing);
        execute(m_db->fixture(), "with recursive n(i) as (select 1 union all select i + 1 from n where i < 700) "
                                 "insert into 货品目录 (编号, 名称, 库存, 盘点库存) select 'G' || i, '垫圈', 1, '1' from n");
        TfrmTake *f = openForm();
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->DBGrid1));
        if (last) {
            QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        } else {
            for (int i = 0; i < 620; ++i)
                QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        }
        const int reached = f->DBGrid1->currentIndex().row();
        QCOMPARE(reached, last ? 702 : 620);
        const QString at = f->goodsList()->goodsNo(reached);
        const QString expected = f->goodsList()->goodsNo(reached + landing);
        typeKeys(typed);
        if (!colleague.isEmpty())
            execute(m_db->fixture(), colleague.arg(at));

        okvtest::BoxRecorder boxes;
        boxes.answers = {QMessageBox::No};
        QString asked; // the goods row the grid is on while the question shows
        boxes.whileShown = [&](const okv::msg::Box &) {
            asked = f->goodsList()->goodsNo(f->DBGrid1->currentIndex().row());
        };
        for (int tabs = 0; tabs < 10 && QApplication::focusWidget() != f->BitBtn4; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->BitBtn4));
        QTest::keyClick(f->BitBtn4, Qt::Key_Return);
        QCOMPARE(boxes.texts(), QStringList{takeQuestion});
        QCOMPARE(asked, expected);
        QCOMPARE(f->goodsList()->goodsNo(f->DBGrid1->currentIndex().row()), expected);
        if (!typed.isEmpty())
            QCOMPARE(storedCount(at), typed);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), 0);
    }

    // While the grid has the focus, the wheel moves its current row; a typed count is stored on the way.
    void wheelMovesRow()
    {
        TfrmTake *f = openForm();
        typeCount(f, 0, QStringLiteral("5"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Enter closes the editor once the keys are handled, which gives the grid the focus back.
        QTRY_VERIFY(f->DBGrid1->hasFocus());
        QCOMPARE(storedCount("HP1"), QString());
        okvtest::wheelOver(f->DBGrid1, -120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(storedCount("HP1"), QStringLiteral("5"));
        okvtest::wheelOver(f->DBGrid1, 120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);
    }

    // A clerk who opens the window and types a number types it into the
    // first row's 实盘数量, the cell that shows as current: the grid has the
    // focus, not the search mode, whether the window stands alone or is
    // opened maximised from the menu.
    void firstFocusIsTheCount_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("alone") << false;
        QTest::newRow("from the menu") << true;
    }
    void firstFocusIsTheCount()
    {
        QFETCH(bool, fromMenu);
        TfrmMain main;
        std::unique_ptr<QMdiArea> area;
        if (fromMenu) {
            frmMain = &main;
            area.reset(static_cast<QMdiArea *>(main.takeCentralWidget()));
            area->resize(1280, 800);
            okvtest::showActive(area.get());
            registerStocktakingMenu(&main);
            main.item(QStringLiteral("N23"))->trigger();
        } else {
            openForm();
        }
        QVERIFY(frmTake);
        TfrmTake *f = frmTake;
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->DBGrid1));
        QCOMPARE(f->DBGrid1->currentIndex(), f->goodsList()->index(0, TakeGoodsCount));
        typeKeys(QStringLiteral("12"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(storedCount("HP1"), QStringLiteral("12"));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("显示全部"));
        QCOMPARE(f->EditContent->text(), QString());
        if (fromMenu) {
            area->subWindowList().first()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            frmMain = nullptr;
        }
    }

    // 货品盘点 in the menu: the window maximised alone; closing clears frmTake.
    void openFromMenu()
    {
        TfrmMain main;
        frmMain = &main;
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerStocktakingMenu(&main);
        QAction *item = main.item(QStringLiteral("N23"));
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("货品盘点"));
        item->trigger();
        item->trigger();
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget(), frmTake.data());
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[库存盘点]"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmTake.isNull());
        frmMain = nullptr;
    }
};

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsSet(childRestore))
        return runChildRestore(argc, argv);
    QTEST_MAIN_SETUP()
    TestTakeForm tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_take_form.moc"
