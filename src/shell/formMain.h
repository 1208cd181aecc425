#pragma once
// The MDI main window: start-up, status bar, menu, clock and shut-down.

#include "views/Workspace.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QStatusBar;
class QTimer;

class TfrmMain : public QMainWindow, public okv::Workspace {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    QMenuBar *MainMenu1 = nullptr;
    QStatusBar *StatusBar = nullptr;
    QTimer *Timer1 = nullptr;

    // Top-level menus, never hidden.
    QMenu *menuSystem = nullptr;     // 系统维护
    QMenu *menuBasic = nullptr;      // 基础信息
    QMenu *menuPurchase = nullptr;   // 采购管理
    QMenu *menuWarehouse = nullptr;  // 仓库管理
    QMenu *menuSales = nullptr;      // 销售管理
    QMenu *menuLending = nullptr;    // 借入借出管理
    QMenu *menuStatistics = nullptr; // 统计分析
    QAction *N59 = nullptr;          // 服务支持 (top-level item)

    QAction *FileSaveAsItem = nullptr; // 数据库配置
    QAction *FileExitItem = nullptr;   // 退出系统

    // Every other item is found by its objectName (item(), FileNewItem, N4 …)
    // or by gatedItem(flag); the rooms give theirs openers through
    // enableItem (the table in formMain.cpp serves the shell's own).

    // Items shown only when their privilege flag is granted.
    void registerGatedItem(int flag, QAction *item);
    QAction *gatedItem(int flag) const { return m_gated.value(flag); }
    void gateMenu();

    // The start-up sequence; runs once, when the window is first shown.
    void FormShow();
    void Timer1Timer();

    // Menu handlers. An item without a handler in the table of formMain.cpp
    // stays disabled until the window it opens exists.
    void FileExitItemClick();
    void FileSaveAsItemClick();
    void N6Click(); // 密码修改
    // The password dialog lives outside this library: N6 stays disabled
    // until setPasswordDialog gives its opener, and then runs it through N6Click.
    void N59Click(); // 服务支持

    // Before the connection changes under them: the windows inside closed as
    // at the program's end, and the windows standing beside them (修改货品
    // beside the stock view) with them; false when one stays open.
    bool windowsClosedBeforeSwitch();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool FormCloseQuery();
    // Closes the windows inside as their own close does, before the program
    // ends; false, the rest left open, when one stays open (the counting
    // window with a count it cannot store yet).
    bool childWindowsClosed();
    void buildMenu();
    void buildStatusBar();

    QHash<int, QAction *> m_gated;
    bool m_started = false;
};

inline QPointer<TfrmMain> frmMain;
