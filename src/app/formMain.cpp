/*
 * Builds the main window and takes the program from its first show through log-in to shut-down.
 * The constructor creates the menu, the status panels and a clock that ticks each second. The
 * first show queues FormShow, which reads the settings, connects, loads the company details, runs
 * the log-in and then sets the visibility of the gated menu items. Results reach other code
 * through shared variables such as dbConnected and companyName. Closing the window goes through
 * FormCloseQuery, which tries to record the log-out before it ends the program.
 */
#include "formMain.h"

#include "AppConfig.h"
#include "AppLifecycle.h"
#include "formDataModule.h"
#include "frmLogin.h"
#include "frmServer.h"
#include "gUnitVemtrix.h"
#include "Session.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

namespace {
// Widths and texts pair up by index: even panels hold a fixed label, odd ones the value beside it,
// so panel 6 labels the clock in panel 7.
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
    // Closing only hides the window, so the object outlives its own close event.
    setAttribute(Qt::WA_DeleteOnClose, false);
    mdiArea = new QMdiArea(this);
    mdiArea->setObjectName(QStringLiteral("Image1"));
    QLinearGradient g(0, 0, 0, 900);
    g.setColorAt(0, QColor(0x2f, 0x5d, 0x8a));
    g.setColorAt(1, QColor(0xc9, 0xdb, 0xea));
    mdiArea->setBackground(g);
    setCentralWidget(mdiArea);

    buildMenu();
    buildStatusBar();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);
    // The first tick comes a second later; until then panel 7 stays empty.
    Timer1->start();
}

void TfrmMain::buildMenu()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    auto top = [this](const char *name, const QString &title) {
        QMenu *m = MainMenu1->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    menuSystem = top("N1", QStringLiteral("系统维护"));
    menuBasic = top("N2", QStringLiteral("基础信息"));
    menuPurchase = top("N3", QStringLiteral("采购管理"));
    menuWarehouse = top("N11", QStringLiteral("仓库管理"));
    menuSales = top("N31", QStringLiteral("销售管理"));
    menuLending = top("N42", QStringLiteral("借入借出管理"));
    menuStatistics = top("N51", QStringLiteral("统计分析"));

    FileSaveAsItem = menuSystem->addAction(QStringLiteral("数据库配置"));
    FileSaveAsItem->setObjectName(QStringLiteral("FileSaveAsItem"));
    connect(FileSaveAsItem, &QAction::triggered, this, &TfrmMain::FileSaveAsItemClick);
    FileExitItem = menuSystem->addAction(QStringLiteral("退出系统"));
    FileExitItem->setObjectName(QStringLiteral("FileExitItem"));
    connect(FileExitItem, &QAction::triggered, this, &TfrmMain::FileExitItemClick);
}

void TfrmMain::buildStatusBar()
{
    StatusBar = statusBar();
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    for (int i = 0; i < panelCount; ++i) {
        auto *l = new QLabel(QString::fromUtf8(panelDesignTexts[i]), StatusBar);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setMinimumWidth(panelWidths[i]);
        l->setFrameShape(QFrame::StyledPanel);
        // Panel 5 alone has a stretch factor and so takes the spare width, as it holds the title
        // and caption, the longest text.
        StatusBar->addWidget(l, i == 5 ? 1 : 0);
        m_panels[i] = l;
    }
}

// An index outside 0 to 7 is ignored, but the label itself is not checked, so buildStatusBar must
// have run first.
void TfrmMain::setPanel(int index, const QString &text)
{
    if (index >= 0 && index < panelCount)
        m_panels[index]->setText(text);
}

QString TfrmMain::panelText(int index) const
{
    return index >= 0 && index < panelCount ? m_panels[index]->text() : QString();
}

void TfrmMain::registerGatedItem(int flag, QAction *item)
{
    // One item per flag: inserting a second item under the same flag replaces the first, which
    // gateMenu then no longer touches.
    m_gated.insert(flag, item);
}

void TfrmMain::gateMenu()
{
    // Sets visibility both ways, so another call after a change of privileges also brings items
    // back. The item under flag 51 is skipped and keeps whatever visibility it has.
    for (auto it = m_gated.cbegin(); it != m_gated.cend(); ++it)
        if (it.key() != 51)
            it.value()->setVisible(hasPrivilege(it.key()));
}

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Let the window appear before the start-up dialogs open over it.
        QTimer::singleShot(0, this, &TfrmMain::FormShow);
    }
}

void TfrmMain::FormShow()
{
    // Set here too, so that a direct call before the first show keeps showEvent from queuing a
    // second run.
    m_started = true;
    dbConnected = 1;
    const QString path = okv::config::configPath();
    // Without a settings file the run ends after the server dialog, whatever was done in it; no
    // connection is tried until the next start.
    if (!QFileInfo::exists(path)) {
        frmServer = new TfrmServer(this);
        okv::execModal(frmServer);
        delete frmServer;
        okv::endProgram();
        return;
    }
    // Reading the file and connecting share one handler. Either answer to its question ends the
    // program; Yes only opens the server dialog first.
    try {
        const okv::config::Settings s = okv::config::read(path);
        sqlServerName = s.server;
        okv::connectApp(okv::config::toConnection(s));
    } catch (const std::exception &) {
        dbConnected = 0;
        if (okv::msg::ask(this, QStringLiteral("提示"), QStringLiteral("数据库连接失败,是否重新连接数据库?"),
                          okv::msg::Buttons::YesNo, okv::msg::Icon::None)) {
            frmServer = new TfrmServer(this);
            okv::execModal(frmServer);
            delete frmServer;
        }
        okv::endProgram();
        return;
    }

    // A failure here only warns, and start-up goes on to the log-in. The read throws before the
    // first assignment, so the company variables are never half filled.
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

    // The log-in dialog is kept after it closes, because FormCloseQuery reads the user name from
    // its cboName when the program is closed.
    if (!frmLogin)
        frmLogin = new TfrmLogin(this);
    okv::execModal(frmLogin);
    const bool loggedIn = frmLogin->loggedIn();

    setWindowTitle(appTitle);
    setPanel(0, QStringLiteral("登陆时间"));
    setPanel(1, clockText());
    setPanel(3, currentUser);
    // Takes the title set just above, so setWindowTitle has to come first.
    setPanel(5, windowTitle());
    gateMenu();

    // Only a successful log-in lets the program run on.
    if (!loggedIn)
        okv::endProgram();
}

// Returns false only when the user declines. A log-out row that cannot be written brings a message
// but does not keep the program open.
bool TfrmMain::FormCloseQuery()
{
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要退出本系统?")))
        return false;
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
    // Once programEnding is set the window closes without asking or writing a log-out row again.
    if (okv::programEnding || FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

void TfrmMain::FileExitItemClick()
{
    if (okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("确认要退出本系统?")))
        okv::endProgram();
}

void TfrmMain::FileSaveAsItemClick()
{
    delete frmServer1;
    frmServer1 = new TfrmServer1(nullptr);
    okv::execModal(frmServer1);
    delete frmServer1;
}

void TfrmMain::Timer1Timer()
{
    setPanel(7, clockText());
}

void showStatusCaption(const QString &caption)
{
    // frmMain is a QPointer, so this covers a main window already destroyed as well as one not yet
    // created.
    if (!frmMain)
        return;
    frmMain->setPanel(0, QStringLiteral("登陆时间"));
    frmMain->setPanel(5, appTitle + QStringLiteral("-[") + caption + QStringLiteral("]"));
}

void showStatusPage(const QString &caption)
{
    if (frmMain)
        frmMain->setPanel(5, appTitle + QStringLiteral("-[") + caption + QStringLiteral("]"));
}
