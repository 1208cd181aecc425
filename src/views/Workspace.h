#pragma once
// The main window as the rooms see it: the menu items they give openers, the
// status bar, and the area their windows open in. The shell's main window is
// a Workspace and hands it its parts; rooms reach it only through here, so
// that nothing below the shell includes or calls it.

#include <QString>
#include <array>
#include <functional>

class QAction;
class QLabel;
class QMainWindow;
class QMdiArea;
class QWidget;

namespace okv {

class Workspace {
public:
    static constexpr int panelCount = 8;

    // Where the rooms' child windows open.
    QMdiArea *mdiArea = nullptr;

    // A menu item by its objectName (FileNewItem, N4 …).
    QAction *item(const QString &name) const;
    // Gives an item its opener and enables it.
    void enableItem(QAction *item, std::function<void()> handler);
    // 密码修改 stays disabled until a dialog is given here.
    void setPasswordDialog(std::function<void()> opener);

    void setPanel(int index, const QString &text);
    QString panelText(int index) const;
    // 当前页面 (panel 5) names the child window in front, or the program
    // alone once none is open: a window that closed is named no more.
    void showFrontCaption();

    QWidget *mainWindow() const;

protected:
    Workspace() = default;
    ~Workspace() = default;
    // The window, first; `passwordItem` runs when 密码修改 is chosen once a
    // dialog is given.
    void takeWindow(QMainWindow *window, std::function<void()> passwordItem);
    // Its status bar's panels, once made.
    void takePanels(const std::array<QLabel *, panelCount> &panels) { m_panels = panels; }
    const std::function<void()> &passwordDialog() const { return m_openPasswordDialog; }

private:
    QMainWindow *m_window = nullptr;
    std::array<QLabel *, panelCount> m_panels = {};
    std::function<void()> m_passwordItem;
    std::function<void()> m_openPasswordDialog;
};

// The program's main window while it exists; nullptr before and after.
Workspace *workspace();
// The main window as a parent for dialogs; nullptr without one.
QWidget *workspaceWindow();
// The shell says once how the main window is found.
void findWorkspaceBy(std::function<Workspace *()> finder);

} // namespace okv

// Status-bar convention of a window being shown: panel 0 "登陆时间", panel 5
// the application title followed by "-[" caption "]".
void showStatusCaption(const QString &caption);
// Panel 5 alone, for the dialogs that write only that one.
void showStatusPage(const QString &caption);
