// The category tree: children found by parent name and level, serials, and
// the category dialogs' adds, renames, deletes and picks.

#include "CategoryTree.h"
#include "TestSupport.h"
#include "frmChooseLeiBie.h"
#include "frmMdfbie.h"
#include "frmNewbie.h"

#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using okv::execute;

namespace {

// Checks how the category table, its tree and its dialogs agree with each other. A row points to
// its parent by name and level and not by serial, and much of the behaviour here follows from
// that: shared children, and children lost after a rename. One database serves the whole class,
// and init empties the two tables and zeroes the global picker variables between tests. Tests put
// rows in with insertRows, drive a dialog from openDialog, and compare the table and the tree as
// lists of text through storedRows and dumpTree.
struct Row {
    const char *serial, *name, *parent, *level;
};

void insertRows(std::initializer_list<Row> rows)
{
    // The literals are UTF-8 char pointers and have to be decoded explicitly before they are
    // bound.
    for (const Row &r : rows)
        execute(okvtest::TestDatabase::fixture(),
                QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values (:s, :n, :p, :l)"),
                {{"s", QString::fromUtf8(r.serial)}, {"n", QString::fromUtf8(r.name)},
                 {"p", QString::fromUtf8(r.parent)}, {"l", QString::fromUtf8(r.level)}});
}

// One line per stored row, "流水号 类别 父项 级别", in serial order.
QStringList storedRows()
{
    QStringList out;
    // Ordered by serial because SQL promises no order otherwise, and the comparisons depend on it.
    // A row with an empty serial comes out first and starts with a space.
    okv::Sql q(okv::db(), QStringLiteral("select 流水号, 类别, 父项, 级别 from 类别目录 order by 流水号"));
    q.exec();
    while (q.next())
        out << QStringList{q.text(0), q.text(1), q.text(2), q.text(3)}.join(QLatin1Char(' '));
    return out;
}

// Parent first, then its children, two spaces per level: a node at depth 2 is indented by four.
void dump(const QTreeWidgetItem *item, int depth, QStringList &out)
{
    out << QString(depth * 2, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i)
        dump(item->child(i), depth + 1, out);
}

QStringList dumpTree(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        dump(tree->topLevelItem(i), 0, out);
    return out;
}

QTreeWidgetItem *findNode(QTreeWidget *tree, const QString &text)
{
    // Compares the whole text at any depth. Where the same text occurs twice, as for a child
    // shared by two parents, the first match is returned; null means none was found.
    const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

// The events a desktop delivers for a double-click: the view acts on the
// double-click only after its second press.
void doubleClick(QTreeWidget *tree, QTreeWidgetItem *item)
{
    QWidget *vp = tree->viewport();
    // The item has to be on screen: visualItemRect is empty for an item below a collapsed parent,
    // and the clicks would miss it.
    const QPoint at = tree->visualItemRect(item).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    // Built by hand and sent straight to the viewport, so that it follows the second press
    // directly.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
}

QString infoText(const TNodeInfo &i)
{
    // A null node gives five empty fields and so four bars in a row.
    return QStringList{i.category, i.serial, i.name, i.separator, i.level}.join(QLatin1Char('|'));
}

} // namespace

class TestCategory : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The category dialog as the main menu shows it, tree built.
    std::unique_ptr<TfrmChooseLeiBie> openDialog()
    {
        auto dlg = std::make_unique<TfrmChooseLeiBie>();
        // The global is pointed at this dialog for code that looks it up there; the caller owns
        // the dialog and must keep it alive while it is used.
        frmChooseLeiBie = dlg.get();
        dlg->show();
        return dlg;
    }

    void select(TfrmChooseLeiBie *dlg, const QString &text)
    {
        // Takes the text with its serial, such as "0001\五金", so equal names under different
        // parents can be told apart.
        QTreeWidgetItem *item = findNode(dlg->TreeView1, text);
        QVERIFY2(item, qPrintable(text));
        dlg->TreeView1->setCurrentItem(item);
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // Made once for the class; init only deletes rows, which keeps the many data rows below
        // from each building a schema.
        m_db = std::make_unique<okvtest::TestDatabase>();
        appTitle = QStringLiteral("Oskavel");
        // A group that holds every flag: the editors' own behaviour is under test here.
        privilegeFlags.fill(QStringLiteral("True"));
    }

    void init()
    {
        execute(m_db->fixture(), QStringLiteral("delete from 类别目录"));
        // The rename test adds goods, which would otherwise stay for the tests after it.
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录"));
        // Earlier tests leave the last picker target and mode behind in these globals.
        categoryPickerTarget = 0;
        catalogPickerMode = 0;
    }

    void cleanupTestCase() { m_db.reset(); }

    void treeFollowsParentNameAndLevel()
    {
        // Stored out of serial order; children show in serial order.
        insertRows({
            {"0003", "电器", "全部", "1"},
            {"0001", "五金", "全部", "1"},
            {"0004", "螺丝", "电器", "2"},
            {"0002", "螺丝", "五金", "2"},
            {"0005", "十字", "螺丝", "3"},  // below both 螺丝 of level 2
            {"0007", "螺丝", "全部", "1"},  // same name one level up: not its parent
            {"0006", "孤儿", "旧名", "2"},  // parent renamed away
            {"0008", "错层", "五金", "3"},  // right name, wrong level
        });
        QTreeWidget tree;
        QTreeWidgetItem *root = makeCategoryRoot(&tree);
        CreateChildTree(root);

        // A row is a child when its parent field matches the node's name and its level is one
        // higher. Hence 0005 appears twice, below 0002 and 0004, but not below 0007, whose
        // children would need level 2. 0006 and 0008 match no node and do not show at all.
        const QStringList expected{
            "0000\\全部",
            "  0001\\五金",
            "    0002\\螺丝",
            "      0005\\十字",
            "  0003\\电器",
            "    0004\\螺丝",
            "      0005\\十字",
            "  0007\\螺丝",
        };
        QCOMPARE(dumpTree(&tree), expected);

        // Fields in the order category, serial, name, separator, level. The root's serial and
        // level are zeros, so its children are looked up at level 1.
        QCOMPARE(infoText(nodeInfo(root)), QStringLiteral("全部|0000|全部|\\|0"));
        QCOMPARE(infoText(nodeInfo(root->child(1)->child(0))), QStringLiteral("螺丝|0004|螺丝|\\|2"));
        QCOMPARE(infoText(nodeInfo(root->child(1)->child(0)->child(0))), QStringLiteral("十字|0005|十字|\\|3"));
        QCOMPARE(infoText(nodeInfo(nullptr)), QStringLiteral("||||"));

        // Below any node, not only the root.
        QTreeWidget other;
        auto *node = new QTreeWidgetItem(&other);
        // The node gets its data but no text, which shows that CreateChildTree works from the
        // stored node data and not from the caption.
        node->setData(0, NodeInfoRole, QVariant::fromValue(TNodeInfo{"电器", "0003", "电器", "\\", "1"}));
        CreateChildTree(node);
        QCOMPARE(node->childCount(), 1);
        QCOMPARE(node->child(0)->text(0), QStringLiteral("0004\\螺丝"));
        // One call fills the branch to its full depth, not just the next level.
        QCOMPARE(node->child(0)->child(0)->text(0), QStringLiteral("0005\\十字"));
    }

    void emptyTableShowsOnlyTheRoot()
    {
        auto dlg = openDialog();
        QCOMPARE(dumpTree(dlg->TreeView1), QStringList{"0000\\全部"});
        // Opening the dialog selects nothing, so its buttons have no node to act on yet.
        QVERIFY(!dlg->selectedCategoryNode);
    }

    void nextSerial_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        // The entries of a row are applied from left to right, and one starting with a minus
        // deletes that serial again.
        QTest::newRow("empty table") << QStringList{} << "0001";
        QTest::newRow("after one") << QStringList{"0001"} << "0002";
        QTest::newRow("after a gap, from the last") << QStringList{"0001", "0007"} << "0008";
        // The next number comes from the highest serial still stored: with 0002 deleted that is
        // 0001, so 0002 is given out again.
        QTest::newRow("last deleted: its number again") << QStringList{"0001", "0002", "-0002"} << "0002";
        // Here 0002 is still the highest, so the answer is 0003 and the free 0001 is not reused.
        QTest::newRow("earlier deleted: gap stays") << QStringList{"0001", "0002", "-0001"} << "0003";
        QTest::newRow("carry to two digits") << QStringList{"0009"} << "0010";
        QTest::newRow("carry to four digits") << QStringList{"0999"} << "1000";
        // The fixed width of four digits makes text order agree with number order: "0012" sorts
        // above "0003" although it was stored first.
        QTest::newRow("highest by text, not insertion") << QStringList{"0012", "0003"} << "0013";
        // The next number would need a fifth digit, and an empty string is returned in its place.
        QTest::newRow("after 9999 empty") << QStringList{"0001", "9999"} << "";
    }

    void nextSerial()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        for (const QString &s : stored) {
            // "-0002" deletes 0002. Other entries are inserted with the serial doubling as the
            // name, which keeps the names distinct.
            if (s.startsWith(QLatin1Char('-')))
                execute(m_db->fixture(), QStringLiteral("delete from 类别目录 where 流水号 = :s"), {{"s", s.mid(1)}});
            else
                execute(m_db->fixture(),
                        QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values (:s, :n, '全部', '1')"),
                        {{"s", s}, {"n", s}});
        }
        QCOMPARE(okv::catalog::NextCategorySerial(), expected);
    }

    void newCategoryDialog()
    {
        insertRows({{"0001", "五金", "全部", "1"}});
        auto dlg = openDialog();
        select(dlg.get(), "0000\\全部");

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        TfrmNewbie *newbie = nullptr;
        // Keeps the dialog that was opened and returns without waiting, so the test can work in it
        // while it is shown.
        modal.handler = [&](QDialog *d) {
            newbie = qobject_cast<TfrmNewbie *>(d);
            d->show();
            return int(QDialog::Rejected);
        };
        dlg->SpeedButton1->click();
        QCOMPARE(modal.shown, QStringList{"frmNewbie"});
        QVERIFY(newbie);
        QCOMPARE(newbie->windowTitle(), QStringLiteral("新建类别"));
        // Adding sets mode 7 and renaming sets mode 8, as the rename test checks.
        QCOMPARE(catalogPickerMode, 7);

        // A quote is plain text.
        newbie->Edit1->setText(QStringLiteral("O'螺丝"));
        newbie->Button1->click();
        QVERIFY(boxes.boxes.isEmpty());
        // Saved below the selected root: parent 全部, level 0 + 1 = 1, and the serial after 0001.
        QCOMPARE(storedRows(), (QStringList{"0001 五金 全部 1", "0002 O'螺丝 全部 1"}));
        QCOMPARE(dumpTree(dlg->TreeView1), (QStringList{"0000\\全部", "  0001\\五金", "  0002\\O'螺丝"}));
        // The selection stays on the parent and does not jump to the new node, so the next entry
        // lands beside this one.
        QCOMPARE(dlg->selectedCategoryNode->text(0), QStringLiteral("0000\\全部"));
        // One button serves two states: after a save it offers a new entry and the field is
        // locked, and pressing it unlocks the field and turns it back into save.
        QCOMPARE(newbie->Button1->text(), QStringLiteral("新建"));
        QVERIFY(newbie->Edit1->isReadOnly());

        // 新建 prepares the next entry under the same parent.
        newbie->Button1->click();
        QCOMPARE(newbie->Button1->text(), QStringLiteral("保存"));
        QVERIFY(!newbie->Edit1->isReadOnly());
        QVERIFY(newbie->Edit1->text().isEmpty());

        newbie->Edit1->setText(QStringLiteral("五金"));
        newbie->Button1->click();
        // 五金 already exists below the root. The refusal empties the field but stays in the saving
        // state, so another name can be typed straight away.
        QCOMPARE(boxes.texts(), QStringList{"存在这样的类别操作被取消！"});
        QCOMPARE(boxes.boxes.last().title, appTitle);
        QVERIFY(newbie->Edit1->text().isEmpty());
        QCOMPARE(newbie->Button1->text(), QStringLiteral("保存"));

        // Blanks alone count as empty.
        newbie->Edit1->setText(QStringLiteral("   "));
        newbie->Button1->click();
        QCOMPARE(boxes.texts().last(), QStringLiteral("不能为空"));
        QCOMPARE(storedRows().size(), 2);

        // The same name below another parent is a new category, one level down.
        select(dlg.get(), "0001\\五金");
        dlg->SpeedButton1->click();
        newbie->Edit1->setText(QStringLiteral("O'螺丝"));
        newbie->Button1->click();
        // Only names under the same parent clash, so O'螺丝 is accepted again below 五金 and gets its
        // level from there: 1 + 1 = 2.
        QCOMPARE(storedRows().last(), QStringLiteral("0003 O'螺丝 五金 2"));
        QCOMPARE(findNode(dlg->TreeView1, "0001\\五金")->child(0)->text(0), QStringLiteral("0003\\O'螺丝"));
        QCOMPARE(infoText(nodeInfo(findNode(dlg->TreeView1, "0003\\O'螺丝"))),
                 QStringLiteral("O'螺丝|0003|O'螺丝|\\|2"));
        // Still the two refusals from above, so neither the save nor the quote in the name raised
        // another message.
        QCOMPARE(boxes.boxes.size(), 2);
    }

    // From the keyboard alone: a name typed and Enter saves it, as Enter
    // ends the entry in every dialog; Enter again prepares the next entry,
    // and the next name with Enter is saved under the same parent.
    void newCategoryByEnter()
    {
        auto dlg = openDialog();
        select(dlg.get(), "0000\\全部");
        okvtest::ModalRecorder modal;
        TfrmNewbie *newbie = nullptr;
        modal.handler = [&](QDialog *d) {
            newbie = qobject_cast<TfrmNewbie *>(d);
            // Focus and key presses need an active window, so this dialog is shown through the
            // helper that activates it.
            okvtest::showActive(d);
            return int(QDialog::Rejected);
        };
        dlg->SpeedButton1->click();
        QVERIFY(newbie);
        // Focus arrives through the event loop, so the check is repeated until it holds or times
        // out.
        QTRY_VERIFY(newbie->Edit1->hasFocus());
        okvtest::typeText(newbie->Edit1, QStringLiteral("螺丝"));
        QTest::keyClick(newbie->Edit1, Qt::Key_Return);
        QCOMPARE(storedRows(), QStringList{"0001 螺丝 全部 1"});
        QCOMPARE(newbie->Button1->text(), QStringLiteral("新建"));
        // Sent to whichever widget holds the focus after the save, as a real key press would be,
        // and not to a widget chosen by the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(newbie->Button1->text(), QStringLiteral("保存"));
        QVERIFY(newbie->Edit1->hasFocus());
        okvtest::typeText(newbie->Edit1, QStringLiteral("垫片"));
        // The keypad's Enter has a key code of its own, so it is tried separately from Return.
        QTest::keyClick(newbie->Edit1, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(storedRows(), (QStringList{"0001 螺丝 全部 1", "0002 垫片 全部 1"}));
    }

    void firstCategoryOfAnEmptyTable()
    {
        // The last argument is the level of the parent: 0 for the root gives a stored level of 1.
        const auto r = okv::catalog::addCategory(okv::db(), QStringLiteral("螺丝"), QStringLiteral("全部"), 0);
        QCOMPARE(r.status, okv::catalog::AddResult::Added);
        QCOMPARE(r.serial, QStringLiteral("0001"));
        QCOMPARE(storedRows(), QStringList{"0001 螺丝 全部 1"});
    }

    void serialsRunOutAfter9999()
    {
        insertRows({{"9999", "五金", "全部", "1"}});
        const auto r = okv::catalog::addCategory(okv::db(), QStringLiteral("螺丝"), QStringLiteral("五金"), 1);
        QCOMPARE(r.status, okv::catalog::AddResult::Added);
        QCOMPARE(r.serial, QStringLiteral(""));
        // The row with the empty serial sorts before 9999, which is why its line begins with a
        // space.
        QCOMPARE(storedRows(), (QStringList{" 螺丝 五金 2", "9999 五金 全部 1"}));
        // The serial is the key: a second category finds it taken and nothing is written.
        QVERIFY_THROWS_EXCEPTION(okv::DbError,
            okv::catalog::addCategory(okv::db(), QStringLiteral("垫片"), QStringLiteral("五金"), 1));
        QCOMPARE(storedRows().size(), 2);
    }

    // A name longer than the column is cut where it is typed, on both engines.
    void overLongName_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("new") << false;
        QTest::newRow("rename") << true;
    }

    void overLongName()
    {
        QFETCH(bool, rename);
        insertRows({{"0001", "A", "全部", "1"}});
        auto dlg = openDialog();
        // A rename works on the selected category itself and a new entry on its parent, so the two
        // cases select different nodes.
        select(dlg.get(), rename ? "0001\\A" : "0000\\全部");
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        CategoryNameDialog *editor = nullptr;
        modal.handler = [&](QDialog *d) {
            // Both editors cast to the shared CategoryNameDialog, so the same steps drive either
            // of them.
            editor = qobject_cast<CategoryNameDialog *>(d);
            d->show();
            return int(QDialog::Rejected);
        };
        (rename ? dlg->SpeedButton2 : dlg->SpeedButton1)->click();
        QVERIFY(editor);
        // 250 characters, of which 200 remain: all 150 wide ones and the first 50 x. The limit
        // counts characters, not bytes.
        const QString name = QString(150, QChar(u'类')) + QString(100, QLatin1Char('x'));
        okvtest::pasteInto(editor->Edit1, name);
        QCOMPARE(editor->Edit1->text(), name.left(200));
        editor->Button1->click();
        QVERIFY(boxes.boxes.isEmpty());
        // A rename keeps serial 0001, while a new category gets 0002.
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select 类别 from 类别目录 where 流水号 = :s"),
                             {{"s", rename ? "0001" : "0002"}})
                     .toString(),
                 name.left(200));
    }

    void renameKeepsChildrenAndGoodsOnTheOldName()
    {
        // C hangs below A by name alone, so renaming A cuts the link in the table.
        insertRows({{"0001", "A", "全部", "1"}, {"0002", "C", "A", "2"}});
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 类别, 仓位) values ('HP1', '钉', 'A', '一号库')"));
        auto dlg = openDialog();
        select(dlg.get(), "0001\\A");

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        TfrmMdfbie *mdf = nullptr;
        modal.handler = [&](QDialog *d) {
            mdf = qobject_cast<TfrmMdfbie *>(d);
            d->show();
            return int(QDialog::Rejected);
        };
        dlg->SpeedButton2->click();
        QVERIFY(mdf);
        QCOMPARE(catalogPickerMode, 8);
        QCOMPARE(mdf->windowTitle(), QStringLiteral("修改类别目录"));
        QCOMPARE(mdf->Edit1->text(), QStringLiteral("A"));
        QCOMPARE(mdf->Edit2->text(), QStringLiteral("0001"));
        // The serial is carried in a hidden field; it identifies the row while the name is being
        // changed.
        QVERIFY(!mdf->Edit2->isVisible());

        mdf->Edit1->setText(QStringLiteral("B'"));
        mdf->Button1->click();
        // Only the category's own row is written: row 0002 still names A as its parent, and the
        // goods checked next keep A as well.
        QCOMPARE(storedRows(), (QStringList{"0001 B' 全部 1", "0002 C A 2"}));
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select 类别 from 货品目录")).toString(), QStringLiteral("A"));
        // The open tree relabels the node in place and does not rebuild, so C still shows below it
        // here.
        QCOMPARE(dumpTree(dlg->TreeView1), (QStringList{"0000\\全部", "  0001\\B'", "    0002\\C"}));
        QCOMPARE(mdf->Button1->text(), QStringLiteral("编辑"));
        QVERIFY(mdf->Edit1->isReadOnly());
        QVERIFY(boxes.boxes.isEmpty());

        mdf->Button1->click();
        QCOMPARE(mdf->Button1->text(), QStringLiteral("保存"));
        QVERIFY(!mdf->Edit1->isReadOnly());

        // Reopened, the child of the old name is gone from the tree.
        auto again = openDialog();
        QCOMPARE(dumpTree(again->TreeView1), (QStringList{"0000\\全部", "  0001\\B'"}));
    }

    void deleteNode_data()
    {
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("treeAfter");
        QTest::addColumn<QStringList>("rowsAfter");

        // The question depends on whether the node has children. The texts are compared exactly,
        // including the blank inside the second one.
        const QString leafQ = QStringLiteral("该节点删除吗?");
        const QString parentQ = QStringLiteral("该节点下还 有子节点一并删除?");
        QTest::newRow("leaf") << "0004\\电线" << true << leafQ
            << QStringList{"0000\\全部", "  0001\\五金", "    0002\\螺丝", "      0003\\十字", "  0005\\电器"}
            << QStringList{"0001 五金 全部 1", "0002 螺丝 五金 2", "0003 十字 螺丝 3", "0005 电器 全部 1"};
        // Two rows go, 0001 and its direct child 0002. 0003 loses its place in the tree but stays
        // in the table.
        QTest::newRow("children one level down go, deeper rows stay") << "0001\\五金" << true << parentQ
            << QStringList{"0000\\全部", "  0005\\电器", "    0004\\电线"}
            << QStringList{"0003 十字 螺丝 3", "0004 电线 电器 2", "0005 电器 全部 1"};
        // The root has no row of its own: its children 0001 and 0005 are deleted, the rows further
        // down remain, and the tree ends up without even the root item.
        QTest::newRow("root takes every top-level category") << "0000\\全部" << true << parentQ
            << QStringList{}
            << QStringList{"0002 螺丝 五金 2", "0003 十字 螺丝 3", "0004 电线 电器 2"};
        QTest::newRow("answered No") << "0001\\五金" << false << parentQ
            << QStringList{"0000\\全部", "  0001\\五金", "    0002\\螺丝", "      0003\\十字", "  0005\\电器", "    0004\\电线"}
            << QStringList{"0001 五金 全部 1", "0002 螺丝 五金 2", "0003 十字 螺丝 3", "0004 电线 电器 2", "0005 电器 全部 1"};
    }

    void deleteNode()
    {
        QFETCH(QString, node);
        QFETCH(bool, yes);
        QFETCH(QString, question);
        QFETCH(QStringList, treeAfter);
        QFETCH(QStringList, rowsAfter);

        insertRows({{"0001", "五金", "全部", "1"}, {"0002", "螺丝", "五金", "2"}, {"0003", "十字", "螺丝", "3"},
                    {"0004", "电线", "电器", "2"}, {"0005", "电器", "全部", "1"}});
        auto dlg = openDialog();
        select(dlg.get(), node);

        okvtest::BoxRecorder boxes;
        // Only the No case queues an answer; the other rows rely on what the recorder answers by
        // default, and they expect the deletion to go ahead.
        if (!yes)
            boxes.answers << QMessageBox::No;
        dlg->SpeedButton3->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("删除多条记录"));
        QCOMPARE(boxes.boxes[0].text, question);
        QCOMPARE(boxes.boxes[0].buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes[0].icon, okv::msg::Icon::Information);
        // Tree and table are compared separately because they differ after a delete: the tree
        // loses the whole branch, the table only the node and its direct children.
        QCOMPARE(dumpTree(dlg->TreeView1), treeAfter);
        QCOMPARE(storedRows(), rowsAfter);
    }

    void nothingSelectedDoesNothing()
    {
        insertRows({{"0001", "五金", "全部", "1"}});
        auto dlg = openDialog();
        dlg->TreeView1->clearSelection();
        QVERIFY(!dlg->selectedCategoryNode);

        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        // Target and receiving field are both set up, so a missing selection is the only thing
        // left to stop a pick.
        categoryPickerTarget = 12;
        QLineEdit field;
        okv::catalog::setCategoryPickField(12, [&] { return &field; });
        for (QPushButton *b : {dlg->SpeedButton1, dlg->SpeedButton2, dlg->SpeedButton3})
            b->click();
        QTest::keyClick(dlg->TreeView1, Qt::Key_Return);
        QVERIFY(modal.shown.isEmpty());
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(storedRows().size(), 1);
        QVERIFY(field.text().isEmpty());
        // Return with nothing selected must not close the dialog either.
        QVERIFY(dlg->isVisible());
        // The callback holds a reference to the local field, so it is taken out before that field
        // goes out of scope.
        okv::catalog::setCategoryPickField(12, {});
    }

    void pick_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("receiverOpen");
        QTest::addColumn<QString>("node");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("newGoods");    // EditType of the new-goods dialog after the pick
        QTest::addColumn<QString>("modifyGoods"); // EditType of the modify-goods dialog
        QTest::addColumn<bool>("closed");

        // Target 12 leads to the field of the new-goods dialog and 13 to that of the modify-goods
        // dialog; the other field has to stay empty.
        QTest::newRow("new goods, double-click") << 12 << true << "0002\\螺丝" << false << "螺丝" << "" << true;
        QTest::newRow("modify goods, Enter") << 13 << true << "0002\\螺丝" << true << "" << "螺丝" << true;
        QTest::newRow("the root hands over 全部") << 12 << true << "0000\\全部" << true << "全部" << "" << true;
        // No field is registered for target 0, so the dialog has nowhere to put the name and stays
        // open.
        QTest::newRow("no goods dialog asked yet") << 0 << true << "0002\\螺丝" << false << "" << "" << false;
        QTest::newRow("asking dialog gone") << 12 << false << "0002\\螺丝" << false << "" << "" << false;
    }

    void pick()
    {
        QFETCH(int, target);
        QFETCH(bool, receiverOpen);
        QFETCH(QString, node);
        QFETCH(bool, byEnter);
        QFETCH(QString, newGoods);
        QFETCH(QString, modifyGoods);
        QFETCH(bool, closed);

        insertRows({{"0001", "五金", "全部", "1"}, {"0002", "螺丝", "五金", "2"}});
        QLineEdit newField, modifyField;
        // The callback is asked at the moment of the pick, and a null result stands for a goods
        // dialog that has been closed since.
        okv::catalog::setCategoryPickField(12, [&]() -> QLineEdit * { return receiverOpen ? &newField : nullptr; });
        okv::catalog::setCategoryPickField(13, [&]() -> QLineEdit * { return receiverOpen ? &modifyField : nullptr; });
        categoryPickerTarget = target;

        auto dlg = openDialog();
        select(dlg.get(), node);
        if (byEnter) {
            QTest::keyClick(dlg->TreeView1, Qt::Key_Return);
        } else {
            // Uses the node the dialog itself has recorded, which also shows that selecting an
            // item updated selectedCategoryNode.
            doubleClick(dlg->TreeView1, dlg->selectedCategoryNode);
        }
        QCOMPARE(newField.text(), newGoods);
        QCOMPARE(modifyField.text(), modifyGoods);
        QCOMPARE(!dlg->isVisible(), closed);
        // Rejected is also the result of a QDialog that was never finished, so it fits the dialogs
        // that stay open.
        QCOMPARE(dlg->result(), closed ? int(QDialog::Accepted) : int(QDialog::Rejected));

        // Both callbacks refer to local variables of this test and must not outlive it.
        okv::catalog::setCategoryPickField(12, {});
        okv::catalog::setCategoryPickField(13, {});
    }

    void menuOpeningStartsFresh()
    {
        insertRows({{"0001", "五金", "全部", "1"}});
        QLineEdit editType;
        okv::catalog::setCategoryPickField(13, [&] { return &editType; });
        categoryPickerTarget = 13; // a goods dialog has picked earlier

        // openCategoryDialog writes its title to a panel of the main window, so a main window has
        // to exist first.
        std::unique_ptr<TfrmMain> main(new TfrmMain);
        frmMain = main.get();
        okvtest::ModalRecorder modal;
        modal.handler = [&](QDialog *d) {
            auto *dlg = qobject_cast<TfrmChooseLeiBie *>(d);
            d->show();
            dlg->TreeView1->setCurrentItem(findNode(dlg->TreeView1, "0001\\五金"));
            // Picks while the dialog is being opened, which closes it, and the handler then passes
            // on the result the pick has set.
            QTest::keyClick(dlg->TreeView1, Qt::Key_Return);
            return d->result();
        };
        openCategoryDialog();
        QCOMPARE(modal.shown, QStringList{"frmChooseLeiBie"});
        // Watches the first instance: the pick only hides it, and the second opening is what frees
        // it.
        QPointer<TfrmChooseLeiBie> first = frmChooseLeiBie;
        QVERIFY(first);
        QCOMPARE(first->windowTitle(), QStringLiteral("货品的类别"));
        QVERIFY(first->isHidden());
        // The target from the earlier pick is still in force when the dialog comes from the menu,
        // so the name goes to field 13.
        QCOMPARE(editType.text(), QStringLiteral("五金"));
        QCOMPARE(frmMain->panelText(5), QStringLiteral("Oskavel-[货品的类别]"));

        openCategoryDialog();
        QVERIFY(!first); // the earlier instance was freed
        QVERIFY(frmChooseLeiBie);
        // The second instance would otherwise stay until another opening, so the test frees it
        // itself.
        delete frmChooseLeiBie.data();
        okv::catalog::setCategoryPickField(13, {});
    }
};

QTEST_MAIN(TestCategory)
#include "tst_category.moc"
