/*
 * Builds the MDI shell and takes the program from its first showing to its end. Static tables feed
 * buildMenu, which files each flagged item in m_gated; gateMenu shows or hides those once the
 * login dialog has closed. The first showEvent queues FormShow, which opens the database, reads
 * the company data and runs the login, and ends the program if there is no usable database or no
 * login. Closing the window asks first, then closes the child windows, writes the log-out row and
 * calls endProgram.
 */
#include "formMain.h"

#include "AppConfig.h"
#include "AppLifecycle.h"
#include "formDataModule.h"
#include "frmAboutUs.h"
#include "frmLogin.h"
#include "frmServer.h"
#include "gUnitVemtrix.h"
#include "DatabaseAtStart.h"
#include "Session.h"
#include "WindowHelpers.h"
#include "platform/db/Database.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include <cstdio>

namespace {
// Both arrays are indexed by panel. Even panels hold captions and odd ones values: 1 the log-in
// time, 3 the user, 5 the current page, 7 the clock. If panelCount grows, entries not added here
// become 0 or null without a compile error.
const int panelWidths[TfrmMain::panelCount] = {80, 150, 80, 100, 70, 300, 70, 100};
const char *const panelDesignTexts[TfrmMain::panelCount] = {
    "登录时间：", "", "当前登录用户：", "", "当前页面：", "", "当前时间：", ""};

QString clockText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}
} // namespace

TfrmMain::TfrmMain(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    // Closing only hides the window; runProgram deletes it after the event loop has ended.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The rooms find the window that frmMain names, as the tests set it too.
    okv::findWorkspaceBy([]() -> okv::Workspace * { return frmMain.data(); });
    // The password item has no handler in its table row, so its way to N6Click is handed over
    // here.
    takeWindow(this, [this] { N6Click(); });
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("Image1"));
    QLinearGradient g(0, 0, 0, 900);
    g.setColorAt(0, QColor(0x2f, 0x5d, 0x8a));
    g.setColorAt(1, QColor(0xc9, 0xdb, 0xea));
    mdiArea->setBackground(g);
    setCentralWidget(mdiArea);
    // A child window that goes leaves 当前页面 to the one in front; looked
    // at once the area has let it go.
    mdiArea->viewport()->installEventFilter(this);

    buildMenu();
    buildStatusBar();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    Timer1->start();
}

namespace {
using Click = void (TfrmMain::*)();

// One row per menu entry, in menu order; a row without a name is a separator.
// `flag` is the privilege flag that shows the item (0: never hidden).
// `click` stays null until the window the item opens exists: such an item is
// present and gated but disabled. A new window puts its handler here.
struct MenuEntry {
    const char *name;
    const char *caption;
    int flag;
    Click click;
};
// The null name is what makes buildMenu add a separator instead of an item.
constexpr MenuEntry separator{nullptr, nullptr, 0, nullptr};

// The two named rows with flag 0 stay visible for every operator, and they are also the ones that
// bring a handler and so start enabled.
const MenuEntry systemItems[] = {
    {"FileNewItem", "系统初始化", 1, nullptr},
    separator,
    {"FileOpenItem", "数据备份", 44, nullptr},
    {"FileCloseItem", "数据恢复", 45, nullptr},
    {"FileSaveItem", "数据导入", 46, nullptr},
    {"FileSaveAsItem", "数据库配置", 0, &TfrmMain::FileSaveAsItemClick},
    separator,
    {"N4", "权限设置", 2, nullptr},
    {"N5", "操作员管理", 3, nullptr},
    {"N6", "密码修改", 4, nullptr}, // N6Click, once setPasswordDialog gives it a dialog
    separator,
    {"N50", "系统日志", 50, nullptr},
    {"FileExitItem", "退出系统", 0, &TfrmMain::FileExitItemClick},
};

// 基础信息/基础数据: shown and hidden with its parent (flag 5).
const MenuEntry basicDataItems[] = {
    {"N56", "客户地域", 0, nullptr},
    {"N57", "仓位目录", 0, nullptr},
    {"N58", "常见单位", 0, nullptr},
};

// 基础信息/客商管理: the sub-menu itself is never hidden.
const MenuEntry partnerItems[] = {
    {"N7", "客户目录", 6, nullptr},
    {"N8", "供应商目录", 7, nullptr},
};

// Filled in after the two sub-menus, so these items stand below them.
const MenuEntry basicItems[] = {
    {"CopyItem", "部门资料", 8, nullptr},
    {"PasteItem", "人员目录", 9, nullptr},
    {"N9", "类别目录", 49, nullptr},
};

const MenuEntry purchaseItems[] = {
    {"WindowCascadeItem", "采购订货", 10, nullptr},
    {"WindowTileItem", "采购审核", 11, nullptr},
    separator,
    {"WindowTileItem2", "验收入库", 12, nullptr},
    separator,
    {"WindowMinimizeItem", "进货退货", 13, nullptr},
    {"N48", "进货退货审核", 47, nullptr},
    separator,
    {"WindowArrangeItem", "采购订单", 14, nullptr},
    {"N15", "采购单", 15, nullptr},
    {"N16", "采购入库单", 16, nullptr},
    {"N17", "进货退货单", 17, nullptr},
};

// Flags do not follow the item numbers or the menu order: N49 has 48, N55 has 54 and N60 has 55.
// Take a flag from the row, not from the name.
const MenuEntry warehouseItems[] = {
    {"HelpAboutItem", "货品库存", 18, nullptr},
    separator,
    {"N18", "车间领用", 19, nullptr},
    {"N19", "成品入库", 20, nullptr},
    {"N20", "车间调拨", 21, nullptr},
    {"N21", "次品返工", 22, nullptr},
    {"N22", "货品报损", 23, nullptr},
    {"N49", "货品报损审核", 48, nullptr},
    {"N55", "仓库调拨", 54, nullptr},
    {"N23", "货品盘点", 24, nullptr},
    separator,
    {"N25", "内部领用单", 25, nullptr},
    {"N26", "成品入库单", 26, nullptr},
    {"N27", "车间调拨单", 27, nullptr},
    {"N28", "次品返工单", 28, nullptr},
    {"N29", "货品报损单", 29, nullptr},
    {"N60", "仓库调拨单", 55, nullptr},
    {"N30", "货品盘点单", 30, nullptr},
};

// N54 has flag 0, so gateMenu leaves it visible whatever the operator's rights are.
const MenuEntry salesItems[] = {
    {"N32", "销售订货", 31, nullptr},
    {"N33", "销售订单审核", 32, nullptr},
    {"N54", "销售开单", 0, nullptr},
    {"N34", "销售退货", 33, nullptr},
    {"N35", "销售退货审核", 34, nullptr},
    {"N36", "货品赠送", 35, nullptr},
    separator,
    {"N38", "销售订单", 36, nullptr},
    {"N39", "销售单", 37, nullptr},
    {"N40", "销售退货单", 38, nullptr},
    {"N41", "公司赠送单", 39, nullptr},
};

const MenuEntry lendingItems[] = {
    {"N43", "货品借出", 40, nullptr},
    {"N44", "货品归还", 41, nullptr},
    separator,
    {"N46", "货品借出单", 42, nullptr},
    {"N47", "货品归还单", 43, nullptr},
};

const MenuEntry statisticsItems[] = {
    {"N52", "出入库汇总帐", 52, nullptr},
    {"N53", "出入库明细帐", 53, nullptr},
};
} // namespace

void TfrmMain::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    // Disabling has to come before enableItem, or an item with a handler would end up greyed out.
    // Registering a flag hides nothing yet; that waits for gateMenu.
    auto setUp = [this](QAction *a, const MenuEntry &e) {
        a->setObjectName(QLatin1String(e.name));
        if (e.flag)
            registerGatedItem(e.flag, a);
        a->setEnabled(false);
        if (e.click)
            enableItem(a, [this, click = e.click] { (this->*click)(); });
    };
    auto fill = [&setUp](QMenu *menu, auto &entries) {
        for (const MenuEntry &e : entries) {
            if (!e.name)
                menu->addSeparator();
            else
                setUp(menu->addAction(QString::fromUtf8(e.caption)), e);
        }
    };
    // The menu and its action share one objectName, so a search by name finds it as a QMenu or as
    // a QAction.
    auto top = [this](const char *name, const QString &title) {
        QMenu *m = MainMenu1->addMenu(title);
        m->setObjectName(QLatin1String(name));
        m->menuAction()->setObjectName(QLatin1String(name));
        return m;
    };

    menuSystem = top("N1", QStringLiteral("系统维护"));
    fill(menuSystem, systemItems);

    menuBasic = top("N2", QStringLiteral("基础信息"));
    QMenu *basicData = menuBasic->addMenu(QStringLiteral("基础数据"));
    basicData->setObjectName(QStringLiteral("N10"));
    basicData->menuAction()->setObjectName(QStringLiteral("N10"));
    // Hiding this action takes the whole sub-menu away, which is why its entries carry flag 0.
    registerGatedItem(5, basicData->menuAction());
    fill(basicData, basicDataItems);
    QMenu *partners = menuBasic->addMenu(QStringLiteral("客商管理"));
    partners->setObjectName(QStringLiteral("menuPartners"));
    partners->menuAction()->setObjectName(QStringLiteral("menuPartners"));
    fill(partners, partnerItems);
    fill(menuBasic, basicItems);

    menuPurchase = top("N3", QStringLiteral("采购管理"));
    fill(menuPurchase, purchaseItems);
    menuWarehouse = top("N11", QStringLiteral("仓库管理"));
    fill(menuWarehouse, warehouseItems);
    menuSales = top("N31", QStringLiteral("销售管理"));
    fill(menuSales, salesItems);
    menuLending = top("N42", QStringLiteral("借入借出管理"));
    fill(menuLending, lendingItems);
    menuStatistics = top("N51", QStringLiteral("统计分析"));
    fill(menuStatistics, statisticsItems);

    N59 = MainMenu1->addAction(QStringLiteral("服务支持"));
    N59->setObjectName(QStringLiteral("N59"));
    connect(N59, &QAction::triggered, this, &TfrmMain::N59Click);

    // Found by name, so this must follow the fills that name the actions.
    FileSaveAsItem = item(QStringLiteral("FileSaveAsItem"));
    FileExitItem = item(QStringLiteral("FileExitItem"));
}

void TfrmMain::buildStatusBar()
{
    std::array<QLabel *, panelCount> panels = {};
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < panelCount; ++i) {
        auto *l = new QLabel(QString::fromUtf8(panelDesignTexts[i]), StatusBar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setMinimumWidth(panelWidths[i]);
        l->setFrameShape(QFrame::StyledPanel);
        // Only panel 5, the page caption, stretches; it takes the width the others leave.
        StatusBar->addWidget(l, i == 5 ? 1 : 0);
        panels[i] = l;
    }
    // setPanel can reach the labels only once they are handed over here.
    takePanels(panels);
}

void TfrmMain::registerGatedItem(int flag, QAction *item)
{
    // QHash::insert replaces an entry with the same key. Two items sharing a flag would leave the
    // first one out of m_gated, and gateMenu would no longer hide it, so each flag may be
    // registered once.
    m_gated.insert(flag, item);
}

void TfrmMain::gateMenu()
{
    // Flag 51 governs deleting inside the bill windows, which read it themselves, so no menu item
    // is shown or hidden by it.
    for (auto it = m_gated.cbegin(); it != m_gated.cend(); ++it)
        if (it.key() != 51)
            it.value()->setVisible(hasPrivilege(it.key()));
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window gets further show events, for example when it is restored after being minimized;
    // the start-up must not run again then.
    if (!m_started) {
        m_started = true;
        // Let the window appear before the start-up dialogs open over it.
        QTimer::singleShot(0, this, &TfrmMain::FormShow);
    }
}

void TfrmMain::FormShow()
{
    // Set here as well, so a direct call made before the window is shown does not lead to a second
    // run from showEvent.
    m_started = true;
    const QString path = okv::config::configPath();
    using Start = okv::views::StartOutcome;
    Start start;
    // A database held by a restore, an upgrade or its administrator is no
    // fault of the settings: the clerk is told what holds it and tries again
    // (重试) or leaves (退出).
    for (;;) {
        start = okv::views::openDatabaseAtStart(path);
        // Set on every try, so after a retry it reflects the latest outcome and not the first.
        dbConnected = start.kind == Start::Kind::Connected ? 1 : 0;
        if (start.settings)
            sqlServerName = start.settings->server;
        // Whoever started it from a terminal (scripts/run) sees what happens.
        if (start.kind == Start::Kind::Connected)
            std::fprintf(stderr, "oskavel: 已打开 %s（设置取自 %s）\n", qPrintable(start.opened), qPrintable(path));
        else if (start.kind == Start::Kind::Held || start.kind == Start::Kind::VersionProblem)
            std::fprintf(stderr, "oskavel: %s\n", qPrintable(start.text));
        else if (start.kind == Start::Kind::Failed)
            std::fprintf(stderr, "oskavel: 无法连接数据库（设置取自 %s）%s\n", qPrintable(path),
                         qPrintable(start.text.isEmpty() && start.detail.isEmpty()
                                        ? QString()
                                        : QStringLiteral("：") + (start.text.isEmpty() ? start.detail : start.text)));
        // Only Held goes round again. If the first try finds the database held and the operator
        // chooses 重试, a second try that connects leaves the loop here; choosing 退出 ends the
        // program above the switch.
        if (start.kind != Start::Kind::Held)
            break;
        if (!okv::msg::ask(this, QStringLiteral("提示"), start.text, okv::msg::Buttons::RetryExit, okv::msg::Icon::Information)) {
            okv::endProgram();
            return;
        }
    }
    // Captures start by reference, so the dialog is preset from the last try. Without readable
    // settings it opens with no preset.
    auto runServerDialog = [this, &start] {
        frmServer = new TfrmServer(this);
        // Corrected from the settings in use, not typed again from nothing.
        if (start.settings)
            frmServer->preset(*start.settings);
        okv::execModal(frmServer);
        delete frmServer;
    };
    // Only Connected goes on to the login. The other outcomes that get here end the program, and
    // each needs its return, or the login would open without a usable database.
    switch (start.kind) {
    case Start::Kind::Connected:
    case Start::Kind::Held:
        break;
    case Start::Kind::NoSettings:
        // No new connection is tried after the dialog; the program ends, and corrected settings
        // count from the next start.
        runServerDialog();
        okv::endProgram();
        return;
    case Start::Kind::Failed:
        // The program ends whichever answer is given; a yes only opens the settings dialog first.
        if (okv::msg::ask(this, QStringLiteral("提示"),
                          (start.text.isEmpty() ? QStringLiteral("数据库连接失败,") : start.text + QLatin1Char('\n'))
                              + QStringLiteral("是否重新连接数据库?"),
                          okv::msg::Buttons::YesNo, okv::msg::Icon::None))
            runServerDialog();
        okv::endProgram();
        return;
    case Start::Kind::VersionProblem:
        dbConnected = 0;
        okv::msg::warn(this, QStringLiteral("提示"), start.text);
        okv::endProgram();
        return;
    }

    // A failed read only warns and the login still follows. As the whole record is read before the
    // first assignment, an error in reading leaves all six globals as they were.
    try {
        const okv::session::CompanyInfo c = okv::session::readCompanyInfo(okv::db());
        companyName = c.name;
        companyAddress = c.address;
        companyPhone = c.phone;
        companyFax = c.fax;
        mainBusiness = c.mainBusiness;
        printSignature = c.printSignature;
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }

    // The login dialog is kept after it closes, because FormCloseQuery takes the operator's name
    // for the log-out row from it.
    if (!frmLogin)
        frmLogin = new TfrmLogin(this);
    okv::execModal(frmLogin);
    const bool loggedIn = frmLogin->loggedIn();

    setWindowTitle(appTitle);
    setPanel(0, QStringLiteral("登陆时间"));
    setPanel(1, clockText());
    setPanel(3, currentUser);
    setPanel(5, windowTitle());
    // Must follow the login, since hasPrivilege answers for the operator who logged in.
    gateMenu();

    // Only a successful log-in lets the program run on.
    if (!loggedIn)
        okv::endProgram();
}

bool TfrmMain::eventFilter(QObject *watched, QEvent *event)
{
    // QMdiArea keeps its sub-windows as children of the viewport, so their removal is seen there.
    // The event arrives while the removal is still under way, so the caption is looked up on the
    // next turn of the event loop. The event itself is passed on, not consumed.
    if (event->type() == QEvent::ChildRemoved && mdiArea && watched == mdiArea->viewport())
        QTimer::singleShot(0, this, [this] { showFrontCaption(); });
    return QMainWindow::eventFilter(watched, event);
}

bool TfrmMain::childWindowsClosed()
{
    // Ending the program closes no window: what a window keeps until it
    // closes (a count still in its editor) would be lost without a word.
    if (!mdiArea)
        return true;
    // subWindowList returns a copy, so windows may vanish during the loop. It stops at the first
    // refusal: if the second of three stays open, the first is already closed and the third is
    // untouched.
    for (QMdiSubWindow *w : mdiArea->subWindowList())
        if (!w->close())
            return false;
    return true;
}

bool TfrmMain::windowsClosedBeforeSwitch()
{
    // Their rows carry keys of the database they were read from: left open,
    // they would go on with the connection opened in its place.
    if (!childWindowsClosed())
        return false;
    // Collected first and closed afterwards through QPointer, as closing one window may delete
    // another. Hidden windows, such as the kept login dialog, and modal ones are passed over.
    QList<QPointer<QWidget>> beside;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->parentWidget() == this && !w->isModal())
            beside << w;
    for (const QPointer<QWidget> &w : beside)
        if (w && !w->close())
            return false;
    return true;
}

// False means the program goes on: the operator said no, or a child window stayed open. Windows
// closed before that refusal are not reopened.
bool TfrmMain::FormCloseQuery()
{
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要退出本系统?")))
        return false;
    if (!childWindowsClosed())
        return false;
    // Written before endProgram, while the connection is still there. A failure is only reported,
    // so a lost database cannot keep the operator from leaving.
    try {
        okv::session::writeLogoutRow(okv::db(), frmLogin ? frmLogin->cboName->currentText() : QString());
    } catch (const std::exception &) {
        okv::msg::inform(this, appTitle, QStringLiteral("请检测数据库连接！"));
    }
    okv::endProgram();
    return true;
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // programEnding is tested first, so a close that comes while the program is ending neither
    // asks again nor writes a second log-out row.
    if (okv::programEnding || FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TfrmMain::FileExitItemClick()
{
    // The order of the two tests matters: no window is closed until the operator has said yes, and
    // one that stays open stops the ending.
    if (okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要退出本系统?")) && childWindowsClosed())
        okv::endProgram();
}

void TfrmMain::FileSaveAsItemClick()
{
    delete frmServer1;
    // Made without a parent, so the main window does not delete it; it is deleted here after use.
    frmServer1 = new TfrmServer1(nullptr);
    okv::execModal(frmServer1);
    delete frmServer1;
}

void TfrmMain::N6Click()
{
    // The item is hidden without the flag; reached any other way it still refuses.
    if (!hasPrivilege(4)) {
        okv::msg::inform(this, appTitle, QStringLiteral("此用户没有权限修改!"));
        return;
    }
    // passwordDialog returns the stored opener, which is empty until setPasswordDialog provides
    // one; the second pair of parentheses runs it.
    if (passwordDialog())
        passwordDialog()();
}

void TfrmMain::N59Click()
{
    // A dialog from renewDialog stays after it closes; runProgram deletes the parentless ones left
    // at the end.
    okv::execModal(renewDialog(frmAboutUs));
}

void TfrmMain::Timer1Timer()
{
    // The panel starts with empty text and shows its first time with the first tick, one second
    // after the timer starts.
    setPanel(7, clockText());
}
