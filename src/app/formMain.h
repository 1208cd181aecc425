#pragma once
// The MDI main window: start-up, status bar, menu, clock and shut-down.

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

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);

    static constexpr int panelCount = 8;

    QMdiArea *mdiArea = nullptr;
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

    // Every other item is found by its objectName (FileNewItem, N4 …) or by
    // gatedItem(flag).
    QAction *item(const QString &name) const;
    // Gives an item its opener and enables it; for windows that live outside
    // this library (the table in formMain.cpp serves those inside it).
    void enableItem(QAction *item, std::function<void()> handler);

    void setPanel(int index, const QString &text);
    QString panelText(int index) const;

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
    // until its opener is given here, and then runs it through N6Click.
    void setPasswordDialog(std::function<void()> opener);
    void N59Click(); // 服务支持

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool FormCloseQuery();
    void buildMenu();
    void buildStatusBar();

    QLabel *m_panels[panelCount] = {};
    QHash<int, QAction *> m_gated;
    bool m_started = false;
    std::function<void()> m_openPasswordDialog;
};

inline QPointer<TfrmMain> frmMain;

// Status-bar convention of a window being shown: panel 0 "登陆时间", panel 5
// the application title followed by "-[" caption "]".
void showStatusCaption(const QString &caption);
// Panel 5 alone, for the dialogs that write only that one.
void showStatusPage(const QString &caption);
