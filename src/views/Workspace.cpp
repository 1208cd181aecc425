/*
 * Reaches the main window's menu items and status panels through pointers the shell hands over,
 * and finds the Workspace itself through a registered function. takeWindow and takePanels must
 * come before the calls that use what they store: item needs the window, setPanel the labels. The
 * free functions go through workspace() and do nothing, or give nullptr, while it yields none.
 */
#include "Workspace.h"

#include "gUnitVemtrix.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>

namespace okv {

void Workspace::takeWindow(QMainWindow *window, std::function<void()> passwordItem)
{
    m_window = window;
    m_passwordItem = std::move(passwordItem);
}

QAction *Workspace::item(const QString &name) const
{
    return m_window->menuBar()->findChild<QAction *>(name);
}

void Workspace::enableItem(QAction *item, std::function<void()> handler)
{
    // Drops the action's earlier links to the window, so that a second call replaces the handler;
    // without this one click would run both.
    QObject::disconnect(item, &QAction::triggered, m_window, nullptr);
    QObject::connect(item, &QAction::triggered, m_window, std::move(handler));
    item->setEnabled(true);
}

void Workspace::setPasswordDialog(std::function<void()> opener)
{
    m_openPasswordDialog = std::move(opener);
    QAction *n6 = item(QStringLiteral("N6"));
    if (m_openPasswordDialog) {
        // The item runs the handler given to takeWindow, not the opener, which is only kept for
        // passwordDialog(); an empty opener disables the item instead.
        enableItem(n6, m_passwordItem);
    } else {
        QObject::disconnect(n6, &QAction::triggered, m_window, nullptr);
        n6->setEnabled(false);
    }
}

void Workspace::setPanel(int index, const QString &text)
{
    // Valid indexes are 0 to 7; 8 or -1 is ignored.
    if (index >= 0 && index < panelCount)
        m_panels[index]->setText(text);
}

QString Workspace::panelText(int index) const
{
    return index >= 0 && index < panelCount ? m_panels[index]->text() : QString();
}

void Workspace::showFrontCaption()
{
    QMdiSubWindow *front = mdiArea ? mdiArea->currentSubWindow() : nullptr;
    if (!front && mdiArea) {
        // With the main window not active there is no current child: the one used last.
        const QList<QMdiSubWindow *> used = mdiArea->subWindowList(QMdiArea::ActivationHistoryOrder);
        if (!used.isEmpty())
            front = used.last();
    }
    const QWidget *child = front ? front->widget() : nullptr;
    setPanel(5, child ? appTitle + QStringLiteral("-[") + child->windowTitle() + QStringLiteral("]") : appTitle);
}

QWidget *Workspace::mainWindow() const
{
    return m_window;
}

namespace {
std::function<Workspace *()> &finder()
{
    // Built on the first call, so a finder can be registered at any point of start-up, even from
    // another static's constructor.
    static std::function<Workspace *()> f;
    return f;
}
} // namespace

Workspace *workspace()
{
    return finder() ? finder()() : nullptr;
}

QWidget *workspaceWindow()
{
    Workspace *w = workspace();
    return w ? w->mainWindow() : nullptr;
}

void findWorkspaceBy(std::function<Workspace *()> f)
{
    finder() = std::move(f);
}

} // namespace okv

void showStatusCaption(const QString &caption)
{
    okv::Workspace *w = okv::workspace();
    if (!w)
        return;
    w->setPanel(0, QStringLiteral("登陆时间"));
    w->setPanel(5, appTitle + QStringLiteral("-[") + caption + QStringLiteral("]"));
}

void showStatusPage(const QString &caption)
{
    if (okv::Workspace *w = okv::workspace())
        w->setPanel(5, appTitle + QStringLiteral("-[") + caption + QStringLiteral("]"));
}
