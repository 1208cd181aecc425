// What a privilege group may not do from its menu it may not do through a
// picker either. 销售开单 is open to every group; from it a clerk reaches the
// goods, customer, department and staff pickers, and through the goods
// dialogs the supplier picker, the category tree and the unit and location
// lists. Each of them offers its editor's buttons exactly when the group
// holds the flag of the window that owns the editor, and a button pressed
// all the same (the way a hidden one still can be) is refused, naming the
// flag, with nothing opened and nothing written.

#include "BillFormDialogs.h"
#include "CatalogMenu.h"
#include "PrivilegeColumns.h"
#include "SalesMenu.h"
#include "TestSupport.h"
#include "formSaleBilling.h"
#include "frmChooseLeiBie.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace okv;

class TestPickerRights : public BillFormDialogs {
    Q_OBJECT

    QStringList m_steps;   // buttons pressed, one per window on the way, the last one under test
    bool m_shown = false;  // whether the button under test was shown
    QString m_afterPress;  // its caption after it was pressed

    static void grantOnly(const QList<int> &flags, bool granted)
    {
        for (int k = 1; k <= privilegeFlagCount; ++k)
            privilegeFlags[size_t(k)] = (flags.contains(k) == granted) ? QStringLiteral("True") : QStringLiteral("False");
    }

    // What a group without the right could change; the same before and after.
    QString snapshot() const
    {
        QStringList parts;
        for (const char *t : {"货品目录", "客户目录", "往来单位", "部门资料", "员工目录", "类别目录", "单位", "仓位目录"})
            parts << QString::number(okvtest::count(db(), QStringLiteral("select count(*) from ") + QString::fromUtf8(t)));
        parts << okv::scalar(db(), QStringLiteral("select 库存 from 货品目录")).toString()
              << okv::scalar(db(), QStringLiteral("select 进货价 from 货品目录")).toString();
        return parts.join(QLatin1Char(' '));
    }

    // A window on the way: the row a clerk would act on is chosen, then its
    // next button pressed: with the mouse when shown; the one under test,
    // when hidden, through its handler all the same.
    int walk(QDialog *d)
    {
        d->show();
        if (!QTest::qWaitForWindowActive(d))
            QTest::qFail("the dialog did not become active", __FILE__, __LINE__);
        if (m_steps.isEmpty()) {
            d->reject();
            return d->result();
        }
        if (auto *tree = qobject_cast<TfrmChooseLeiBie *>(d); tree && tree->TreeView1->topLevelItemCount() > 0) {
            QTreeWidgetItem *first = tree->TreeView1->topLevelItem(0);
            QTest::mouseClick(tree->TreeView1->viewport(), Qt::LeftButton, {},
                              tree->TreeView1->visualItemRect(first).center());
        }
        if (auto *grid = d->findChild<QTableView *>(QStringLiteral("DBGrid1")); grid && grid->model()->rowCount() > 0)
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualRect(grid->model()->index(0, 1)).center());
        const QString name = m_steps.takeFirst();
        auto *button = d->findChild<QPushButton *>(name);
        if (!button) {
            QTest::qFail(qPrintable(QStringLiteral("no %1 in %2").arg(name, d->objectName())), __FILE__, __LINE__);
            d->reject();
            return d->result();
        }
        const bool last = m_steps.isEmpty();
        if (last)
            m_shown = button->isVisible();
        if (button->isVisible())
            QTest::mouseClick(button, Qt::LeftButton);
        else if (last)
            button->click();
        if (last)
            m_afterPress = button->text();
        if (d->isVisible())
            d->reject();
        return d->result();
    }

private slots:
    void initTestCase()
    {
        if (!setUpBillForms())
            QSKIP("PostgreSQL test server not configured");
        registerSalesMenu(m_main.get());
        registerCatalogMenu(m_main.get());
    }

    void cleanupTestCase() { tearDownBillForms(); }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "客户目录", "往来单位", "部门资料", "员工目录", "类别目录", "单位", "仓位目录"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5, 10);
        execute(fixture(), QStringLiteral("insert into 客户目录 (客户编号, 客户名称) values ('KH001', '东方商行')"));
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 采购供应商) values ('DW001', '甲厂', 1)"));
        execute(fixture(), QStringLiteral("insert into 部门资料 (部门编号, 部门名称) values ('D01', '销售一部')"));
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values ('E01', '张三')"));
        execute(fixture(), QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values ('0001', '工具', '全部', '1')"));
        execute(fixture(), QStringLiteral("insert into 单位 (单位名称) values ('个')"));
        execute(fixture(), QStringLiteral("insert into 仓位目录 (仓位) values ('一号仓')"));
        clear.commit();
        currentFit = repairFit{};
        m_shown = false;
        m_afterPress.clear();
    }

    void cleanup()
    {
        frmSaleBilling = nullptr;
        privilegeFlags.fill(QString());
    }

    void buttonFollowsTheOwnersFlag_data()
    {
        QTest::addColumn<QStringList>("road");    // from the sales form's button to the button under test
        QTest::addColumn<QList<int>>("onTheWay"); // flags the road itself needs
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("action");      // named by a refusal
        QTest::addColumn<QString>("granted");     // what the press does with the flag: a window, a caption, a question

        const QString ask = QStringLiteral("?确认要删除?");
        const struct {
            const char *tag;
            QStringList road;
            QList<int> onTheWay;
            int flag;
            const char *action;
            QString granted;
        } rows[] = {
            {"goods picker 新建", {"SpeedButton12", "btnNew"}, {}, goodsFlag, "新建货品", "frmNewCang"},
            {"goods picker 修改", {"SpeedButton12", "btnModify"}, {}, goodsFlag, "修改货品", "frmMdfCang"},
            {"customer picker 新建", {"SpeedButton2", "btnNew"}, {}, customersFlag, "新建客户", "frmNewCustomer"},
            {"customer picker 修改", {"SpeedButton2", "btnModify"}, {}, customersFlag, "修改客户", "frmMdfCustomer"},
            {"supplier picker 新建", {"SpeedButton12", "btnNew", "SpeedButton5", "btnNew"}, {goodsFlag}, suppliersFlag,
             "新建供应商", "frmDanWeiXinXi"},
            {"supplier picker 修改", {"SpeedButton12", "btnModify", "SpeedButton5", "btnModify"}, {goodsFlag},
             suppliersFlag, "修改供应商", "frmDanWeiXinXi"},
            {"department picker 新建", {"SpeedButton8", "SpeedButton1"}, {}, departmentsFlag, "新建部门", "=保存"},
            {"department picker 修改", {"SpeedButton8", "SpeedButton2"}, {}, departmentsFlag, "修改部门", "=保存"},
            {"department picker 删除", {"SpeedButton8", "SpeedButton3"}, {}, departmentsFlag, "删除部门", ask},
            {"staff picker 新建", {"SpeedButton6", "SpeedButton1"}, {}, employeesFlag, "新建员工", "=保存"},
            {"staff picker 修改", {"SpeedButton6", "SpeedButton2"}, {}, employeesFlag, "修改员工", "=保存"},
            {"staff picker 删除", {"SpeedButton6", "SpeedButton3"}, {}, employeesFlag, "删除员工", ask},
            {"category tree 新建", {"SpeedButton12", "btnNew", "SpeedButton1", "SpeedButton1"}, {goodsFlag},
             categoriesFlag, "新建类别", "frmNewbie"},
            {"category tree 修改", {"SpeedButton12", "btnModify", "SpeedButton1", "SpeedButton2"}, {goodsFlag},
             categoriesFlag, "修改类别", "frmMdfbie"},
            {"category tree 删除", {"SpeedButton12", "btnNew", "SpeedButton1", "SpeedButton3"}, {goodsFlag},
             categoriesFlag, "删除类别", QStringLiteral("?该节点下还 有子节点一并删除?")},
            {"unit list 新建", {"SpeedButton12", "btnModify", "SpeedButton3", "SpeedButton1"}, {goodsFlag}, basicDataFlag,
             "改动单位目录", "=保存"},
            {"unit list 修改", {"SpeedButton12", "btnNew", "SpeedButton2", "SpeedButton2"}, {goodsFlag}, basicDataFlag,
             "改动单位目录", "=保存"},
            {"location list 删除", {"SpeedButton12", "btnNew", "SpeedButton4", "SpeedButton3"}, {goodsFlag}, basicDataFlag,
             "改动仓位目录", ask},
        };
        for (const auto &r : rows) {
            QTest::addRow("%s, granted", r.tag) << r.road << r.onTheWay << r.flag << QString() << r.granted;
            QTest::addRow("%s, not granted", r.tag)
                << r.road << r.onTheWay << r.flag << QString::fromUtf8(r.action) << QString();
        }
    }

    // Granted: the flag under test and the road's own, nothing else. Not
    // granted: every flag but that one.
    void buttonFollowsTheOwnersFlag()
    {
        QFETCH(QStringList, road);
        QFETCH(QList<int>, onTheWay);
        QFETCH(int, flag);
        QFETCH(QString, action);
        QFETCH(QString, granted);
        const bool grant = action.isEmpty();
        grantOnly(grant ? onTheWay + QList<int>{flag} : QList<int>{flag}, grant);

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No; // a question to delete is declined
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return walk(d); };
        const QString before = snapshot();
        saleMode = 3;
        auto form = openBillForm(frmSaleBilling);
        QPushButton *opener = form->findChild<QPushButton *>(road.takeFirst());
        m_steps = road;
        QTest::mouseClick(opener, Qt::LeftButton);
        QVERIFY2(m_steps.isEmpty(), qPrintable(m_steps.join(QLatin1Char(' '))));

        QCOMPARE(m_shown, grant);
        QCOMPARE(snapshot(), before);
        const QStringList opened = modal.shown.mid(road.size());
        if (grant) {
            if (granted.startsWith(QLatin1Char('=')))
                QCOMPARE(m_afterPress, granted.mid(1));
            else if (granted.startsWith(QLatin1Char('?')))
                QCOMPARE(boxes.texts(), QStringList{granted.mid(1)});
            else
                QCOMPARE(opened, QStringList{granted});
            return;
        }
        QCOMPARE(opened, QStringList{});
        const QString column = privilegeFlagColumns().value(flag - 1);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("此用户没有“%1”权限，不能%2。").arg(column, action)});
    }
};

QTEST_MAIN(TestPickerRights)
#include "tst_picker_rights.moc"
