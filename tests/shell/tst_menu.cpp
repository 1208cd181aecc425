// The main menu: its tree, the privilege gating and the items that open something now.

#include "formMain.h"
#include "frmAboutUs.h"
#include "gUnitVemtrix.h"
#include "TestSupport.h"
#include "platform/Modal.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

namespace {
// Flattens the main menu into a list of entries and compares what is visible, enabled and in which
// order with fixed tables. A test that depends on privileges writes them into the global
// privilegeFlags through grantOnly, which has the form gate its menu again, and then reads the
// result through menuTree or visiblePaths. The form is made once in initTestCase and shared with
// the flags by the tests, so both stay as the last test left them. The later tests trigger items
// and watch the message boxes and dialogs that follow through recorders.
struct Entry {
    QString path;
    QString name;
    bool visible; // with every parent menu shown
    bool enabled;
    bool submenu;
};

// Adds a menu before its own items, so the list has the order of the tree. Captions are joined
// with a slash: prefix "基础信息/" and caption "客商管理" give "基础信息/客商管理", and its items then get that
// path plus another slash as their prefix.
void walk(const QList<QAction *> &actions, const QString &prefix, bool parentVisible, QList<Entry> &out)
{
    for (QAction *a : actions) {
        if (a->isSeparator())
            continue;
        const QString path = prefix + a->text();
        // An action's own isVisible() says nothing about the menu above it, so the parent's state
        // is handed down. Without it an item under a hidden menu would count as shown.
        const bool visible = parentVisible && a->isVisible();
        out.append({path, a->objectName(), visible, a->isEnabled(), a->menu() != nullptr});
        if (QMenu *m = a->menu())
            walk(m->actions(), path + QLatin1Char('/'), visible, out);
    }
}

QList<Entry> menuTree()
{
    QList<Entry> out;
    walk(frmMain->MainMenu1->actions(), QString(), true, out);
    return out;
}

// The paths are sorted so that a comparison tells which items show, whatever their place in the
// menu; their order is the business of itemOrder.
QStringList visiblePaths()
{
    QStringList v;
    for (const Entry &e : menuTree())
        if (e.visible)
            v << e.path;
    v.sort();
    return v;
}

// Sets flags 1 to 55 to the same text and then one of them to "True"; flag 0 means no exception.
// grantOnly("False", 7) so leaves flag 7 as the single one granted. The menu is gated last, when
// the whole set is written.
void grantOnly(const QString &others, int flag = 0)
{
    for (int k = 1; k <= 55; ++k)
        privilegeFlags[size_t(k)] = others;
    if (flag)
        privilegeFlags[size_t(flag)] = QStringLiteral("True");
    frmMain->gateMenu();
}

// What every operator sees, whatever the group.
const QStringList alwaysVisible = {
    QStringLiteral("系统维护"),           QStringLiteral("基础信息"),           QStringLiteral("采购管理"),
    QStringLiteral("仓库管理"),           QStringLiteral("销售管理"),           QStringLiteral("借入借出管理"),
    QStringLiteral("统计分析"),           QStringLiteral("服务支持"),           QStringLiteral("系统维护/数据库配置"),
    QStringLiteral("系统维护/退出系统"), QStringLiteral("销售管理/销售开单"), QStringLiteral("基础信息/客商管理"),
};

QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

// A separator has no caption of its own to compare, so it is shown as "—", the sign that the
// tables of itemOrder_data use for it.
QStringList captionsWithSeparators(const QList<QAction *> &actions)
{
    QStringList l;
    for (QAction *a : actions)
        l << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return l;
}
} // namespace

class TestMenu : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The title is set before the form is made; later tests compare a box's title and a status
        // panel with it.
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
    }

    void cleanupTestCase() { delete frmMain; }

    // The rows hold texts that must not count as a privilege: "False", nothing at all, and "true"
    // in lower case, since a grant is spelled "True". Flag 51 belongs to no menu item, so granting
    // it alone must show nothing more.
    void withoutFlagsOnlyUngatedItemsShow_data()
    {
        QTest::addColumn<QString>("flagText");
        QTest::addColumn<bool>("deleteFlag");
        QTest::newRow("all False") << QStringLiteral("False") << false;
        QTest::newRow("flags missing") << QString() << false;
        QTest::newRow("only 删除单据") << QStringLiteral("False") << true;
        QTest::newRow("lower-case true") << QStringLiteral("true") << false;
    }

    void withoutFlagsOnlyUngatedItemsShow()
    {
        QFETCH(QString, flagText);
        QFETCH(bool, deleteFlag);
        grantOnly(flagText, deleteFlag ? 51 : 0);
        QCOMPARE(visiblePaths(), sorted(alwaysVisible));
    }

    void everyFlagShowsEveryItem()
    {
        grantOnly(QStringLiteral("True"));
        const QList<Entry> tree = menuTree();
        // 54 gated entries (基础数据 among them), 7 never gated, 7 top menus and 客商管理.
        QCOMPARE(tree.size(), 54 + 7 + 7 + 1);
        // The size was compared first because this loop sees just the entries that exist: an item
        // missing from the menu would pass it unnoticed.
        for (const Entry &e : tree)
            QVERIFY2(e.visible, qPrintable(e.path));
    }

    // One row for each flag that has a menu item, which leaves out 51. The object name is compared
    // as well as the caption's path, so a flag tied to the wrong action is noticed even where the
    // captions look alike.
    void eachFlagShowsItsOwnItem_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        const struct {
            int flag;
            const char *path;
            const char *name;
        } rows[] = {
            {1, "系统维护/系统初始化", "FileNewItem"},
            {2, "系统维护/权限设置", "N4"},
            {3, "系统维护/操作员管理", "N5"},
            {4, "系统维护/密码修改", "N6"},
            {5, "基础信息/基础数据", "N10"},
            {6, "基础信息/客商管理/客户目录", "N7"},
            {7, "基础信息/客商管理/供应商目录", "N8"},
            {8, "基础信息/部门资料", "CopyItem"},
            {9, "基础信息/人员目录", "PasteItem"},
            {10, "采购管理/采购订货", "WindowCascadeItem"},
            {11, "采购管理/采购审核", "WindowTileItem"},
            {12, "采购管理/验收入库", "WindowTileItem2"},
            {13, "采购管理/进货退货", "WindowMinimizeItem"},
            {14, "采购管理/采购订单", "WindowArrangeItem"},
            {15, "采购管理/采购单", "N15"},
            {16, "采购管理/采购入库单", "N16"},
            {17, "采购管理/进货退货单", "N17"},
            {18, "仓库管理/货品库存", "HelpAboutItem"},
            {19, "仓库管理/车间领用", "N18"},
            {20, "仓库管理/成品入库", "N19"},
            {21, "仓库管理/车间调拨", "N20"},
            {22, "仓库管理/次品返工", "N21"},
            {23, "仓库管理/货品报损", "N22"},
            {24, "仓库管理/货品盘点", "N23"},
            {25, "仓库管理/内部领用单", "N25"},
            {26, "仓库管理/成品入库单", "N26"},
            {27, "仓库管理/车间调拨单", "N27"},
            {28, "仓库管理/次品返工单", "N28"},
            {29, "仓库管理/货品报损单", "N29"},
            {30, "仓库管理/货品盘点单", "N30"},
            {31, "销售管理/销售订货", "N32"},
            {32, "销售管理/销售订单审核", "N33"},
            {33, "销售管理/销售退货", "N34"},
            {34, "销售管理/销售退货审核", "N35"},
            {35, "销售管理/货品赠送", "N36"},
            {36, "销售管理/销售订单", "N38"},
            {37, "销售管理/销售单", "N39"},
            {38, "销售管理/销售退货单", "N40"},
            {39, "销售管理/公司赠送单", "N41"},
            {40, "借入借出管理/货品借出", "N43"},
            {41, "借入借出管理/货品归还", "N44"},
            {42, "借入借出管理/货品借出单", "N46"},
            {43, "借入借出管理/货品归还单", "N47"},
            {44, "系统维护/数据备份", "FileOpenItem"},
            {45, "系统维护/数据恢复", "FileCloseItem"},
            {46, "系统维护/数据导入", "FileSaveItem"},
            {47, "采购管理/进货退货审核", "N48"},
            {48, "仓库管理/货品报损审核", "N49"},
            {49, "基础信息/类别目录", "N9"},
            {50, "系统维护/系统日志", "N50"},
            {52, "统计分析/出入库汇总帐", "N52"},
            {53, "统计分析/出入库明细帐", "N53"},
            {54, "仓库管理/仓库调拨", "N55"},
            {55, "仓库管理/仓库调拨单", "N60"},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << r.flag << QString::fromUtf8(r.path) << QString::fromLatin1(r.name);
    }

    // With one flag granted, the visible items must be the ungated ones plus that item and
    // whatever lies beneath it. Flag 5 opens 基础数据 with its three items, so 12 paths grow to 16.
    void eachFlagShowsItsOwnItem()
    {
        QFETCH(int, flag);
        QFETCH(QString, path);
        QFETCH(QString, name);
        grantOnly(QStringLiteral("False"), flag);

        QStringList expected = alwaysVisible;
        // The slash after the path matters: without it flag 24, 仓库管理/货品盘点, would also expect
        // 仓库管理/货品盘点单, which belongs to flag 30.
        for (const Entry &e : menuTree()) {
            if (e.path == path || e.path.startsWith(path + QLatin1Char('/')))
                expected << e.path;
            if (e.path == path)
                QCOMPARE(e.name, name);
        }
        // If the path is not in the tree, nothing was added to the expected list. Saying so here
        // gives a clearer failure than the comparison of the two lists below.
        QVERIFY2(expected.size() > alwaysVisible.size(), "no item at that path");
        QCOMPARE(visiblePaths(), sorted(expected));
        QVERIFY(frmMain->gatedItem(flag));
        QCOMPARE(frmMain->gatedItem(flag)->objectName(), name);
    }

    // An empty menu name stands for the menu bar; the others are object names of menus. The items
    // are split at blanks, so a caption with a blank in it could not be listed here.
    void itemOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("items");
        QTest::newRow("bar") << QString() << "系统维护 基础信息 采购管理 仓库管理 销售管理 借入借出管理 统计分析 服务支持";
        QTest::newRow("系统维护") << "N1"
                              << "系统初始化 — 数据备份 数据恢复 数据导入 数据库配置 — 权限设置 操作员管理 密码修改 — "
                                 "系统日志 退出系统";
        QTest::newRow("基础信息") << "N2" << "基础数据 客商管理 部门资料 人员目录 类别目录";
        QTest::newRow("基础数据") << "N10" << "客户地域 仓位目录 常见单位";
        QTest::newRow("客商管理") << "menuPartners" << "客户目录 供应商目录";
        QTest::newRow("采购管理") << "N3"
                              << "采购订货 采购审核 — 验收入库 — 进货退货 进货退货审核 — 采购订单 采购单 采购入库单 "
                                 "进货退货单";
        QTest::newRow("仓库管理") << "N11"
                              << "货品库存 — 车间领用 成品入库 车间调拨 次品返工 货品报损 货品报损审核 仓库调拨 货品盘点 — "
                                 "内部领用单 成品入库单 车间调拨单 次品返工单 货品报损单 仓库调拨单 货品盘点单";
        QTest::newRow("销售管理") << "N31"
                              << "销售订货 销售订单审核 销售开单 销售退货 销售退货审核 货品赠送 — 销售订单 销售单 "
                                 "销售退货单 公司赠送单";
        QTest::newRow("借入借出管理") << "N42" << "货品借出 货品归还 — 货品借出单 货品归还单";
        QTest::newRow("统计分析") << "N51" << "出入库汇总帐 出入库明细帐";
    }

    void itemOrder()
    {
        QFETCH(QString, menu);
        QFETCH(QString, items);
        // findChild searches through the nested menus too, which is how N10 and menuPartners are
        // found from the bar. The cast gives both branches of the choice one pointer type.
        QWidget *w = menu.isEmpty() ? static_cast<QWidget *>(frmMain->MainMenu1)
                                    : frmMain->MainMenu1->findChild<QMenu *>(menu);
        QVERIFY(w);
        QCOMPARE(captionsWithSeparators(w->actions()), items.split(QLatin1Char(' ')));
    }

    // With every flag granted, whatever is still disabled is so because nothing is plugged into
    // it, not for lack of a privilege. Submenus are left out, as they are entries that open a menu
    // and no window.
    void onlyItemsWithAWindowAreEnabled()
    {
        grantOnly(QStringLiteral("True"));
        QStringList enabled;
        for (const Entry &e : menuTree())
            if (e.enabled && !e.submenu)
                enabled << e.name;
        enabled.sort();
        QCOMPARE(enabled, (QStringList{QStringLiteral("FileExitItem"), QStringLiteral("FileSaveAsItem"),
                                       QStringLiteral("N59")}));
    }

    void pluggedInWindowOpensOnceAndStaysGated()
    {
        QAction *n7 = frmMain->item(QStringLiteral("N7"));
        QVERIFY(!n7->isEnabled());
        int opened = 0;
        // The two handlers add different amounts to tell the cases apart: 1 would mean that the
        // first one was kept, 11 that both ran, and 10 that the second took its place.
        frmMain->enableItem(n7, [&opened] { ++opened; });
        frmMain->enableItem(n7, [&opened] { opened += 10; }); // replaces, never adds
        QVERIFY(n7->isEnabled());
        n7->trigger();
        QCOMPARE(opened, 10);

        // Being enabled must not bring a gated item back: with its flag withdrawn it has to vanish
        // although its window is plugged in.
        grantOnly(QStringLiteral("False"));
        QVERIFY(!visiblePaths().contains(QStringLiteral("基础信息/客商管理/客户目录")));
        // The form is shared with the other tests, so the item goes back to the disabled state it
        // was found in.
        n7->setEnabled(false);
    }

    void passwordItemChecksItsFlagAgain_data()
    {
        QTest::addColumn<QString>("flag4");
        QTest::addColumn<bool>("refused");
        QTest::newRow("False") << QStringLiteral("False") << true;
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("True") << QStringLiteral("True") << false;
    }

    // The handler is called directly and the menu is not gated again after the flag changes, so a
    // refusal can come from nothing but the handler's own look at flag 4. An empty flag is refused
    // like "False", and no dialog opens in any of the rows.
    void passwordItemChecksItsFlagAgain()
    {
        QFETCH(QString, flag4);
        QFETCH(bool, refused);
        privilegeFlags[4] = flag4;
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modals;
        frmMain->N6Click();
        if (refused) {
            QCOMPARE(boxes.boxes.size(), 1);
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("此用户没有权限修改!"));
            QCOMPARE(boxes.boxes[0].title, appTitle);
            QCOMPARE(boxes.boxes[0].icon, okv::msg::Icon::None);
        } else {
            QVERIFY(boxes.boxes.isEmpty());
        }
        QVERIFY(modals.shown.isEmpty());
    }

    void serviceSupportOpensAFreshDialog()
    {
        okvtest::ModalRecorder modals;
        QList<QPointer<QDialog>> opened;
        // Takes the place of the dialog's modal loop, which would wait for a user: the dialog is
        // shown, hidden and reported as accepted. The QPointer kept for it turns null once the
        // dialog is deleted.
        modals.handler = [&opened](QDialog *d) {
            opened << d;
            d->show();
            d->hide();
            return int(QDialog::Accepted);
        };
        // Panel 0 gets a different text beforehand, so that the comparison below proves that
        // opening the dialog wrote it.
        frmMain->setPanel(0, QStringLiteral("登录时间："));
        frmMain->N59->trigger();
        QCOMPARE(modals.shown, QStringList{QStringLiteral("frmAboutUs")});
        QCOMPARE(frmMain->panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[服务支持]"));

        auto *dlg = qobject_cast<TfrmAboutUs *>(opened[0].data());
        QVERIFY(dlg);
        QCOMPARE(dlg, frmAboutUs.data());
        QCOMPARE(dlg->windowTitle(), QStringLiteral("服务支持"));
        QCOMPARE(dlg->size(), QSize(398, 287));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dlg->minimumSize(), dlg->maximumSize());
        QVERIFY(dlg->Image1 && !dlg->Image1->pixmap().isNull());

        // A second opening must make a new dialog and delete the first, with frmAboutUs pointing
        // to the new one.
        frmMain->N59->trigger();
        QCOMPARE(opened.size(), 2);
        QVERIFY(opened[0].isNull()); // the old one was freed
        QVERIFY(opened[1]);
        QCOMPARE(opened[1].data(), static_cast<QDialog *>(frmAboutUs.data()));
    }
};

QTEST_MAIN(TestMenu)
#include "tst_menu.moc"
