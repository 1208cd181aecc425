/*
 * Boxes reach the user by two ways that share one hook and one responder. The plain calls and
 * ask() fill a Box and pass it to show(), which runs the hook and then either lets the responder
 * answer or runs a QMessageBox. notice() takes the same first steps itself, but shows a NoticeBox
 * through execModal and reports whether its reader closed it. While visible, a NoticeBox filters
 * the application's events and lets key presses and clicks reach its own widgets only after a
 * pause without input.
 */
#include "MessageBox.h"

#include "Modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace okv::msg {

namespace {

// Built on first use, so it may be set at any point of start-up. While it is empty, real boxes are
// shown.
Responder &responder()
{
    static Responder r;
    return r;
}

// What a title bar takes besides the title: the window's icon and up to
// three buttons, in heights of the title bar.
constexpr int titleBarParts = 5;

// The box that the calls below show: at least as wide as its title, which
// the window's title bar shows beside its icon and buttons.
std::unique_ptr<QMessageBox> makeBox(QWidget *parent, const Box &box)
{
    auto mb = std::make_unique<QMessageBox>(parent);
    mb->setWindowTitle(box.title);
    mb->setText(box.text);
    if (!box.detail.isEmpty())
        mb->setDetailedText(box.detail);
    switch (box.icon) {
    case Icon::None: mb->setIcon(QMessageBox::NoIcon); break;
    case Icon::Information: mb->setIcon(QMessageBox::Information); break;
    case Icon::Warning: mb->setIcon(QMessageBox::Warning); break;
    case Icon::Question: mb->setIcon(QMessageBox::Question); break;
    case Icon::Critical: mb->setIcon(QMessageBox::Critical); break;
    }
    switch (box.buttons) {
    case Buttons::Ok: mb->setStandardButtons(QMessageBox::Ok); break;
    case Buttons::YesNo:
        mb->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        mb->setDefaultButton(QMessageBox::Yes);
        break;
    case Buttons::OkCancel:
        mb->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        mb->setDefaultButton(QMessageBox::Ok);
        break;
    case Buttons::RetryExit:
        mb->setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        // The exit button is Cancel under another text, so Esc chooses it and ask() returns false.
        mb->button(QMessageBox::Cancel)->setText(QStringLiteral("退出"));
        mb->setDefaultButton(QMessageBox::Retry);
        break;
    }
    // A message box sizes itself to its text and buttons only; a spacer
    // across its grid keeps it as wide as its title.
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    QFont bold = titleFont;
    bold.setBold(true); // the widest that title bars draw it
    const QFontMetrics metrics(bold);
    // With a font 16 pixels high, the parts beside the title take 5 * (16 + 8) = 120 pixels on top
    // of the title's own width.
    const int titleWidth = metrics.horizontalAdvance(box.title) + titleBarParts * (metrics.height() + 8);
    // The spacer goes into a new row across all columns and has no height, so it widens the box
    // without moving anything. If the layout is no grid, the box keeps its natural width.
    if (auto *grid = qobject_cast<QGridLayout *>(mb->layout()))
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0,
                      1, grid->columnCount());
    return mb;
}

// The notice's own box. Input that reaches it before the keyboard has
// rested is not the reader's: it is held back, and the rest begins again.
class NoticeBox : public QDialog {
public:
    NoticeBox(QWidget *parent, const QString &title, const QString &text, const QString &actionText,
              const std::function<void(QWidget *)> &action)
        : QDialog(parent)
    {
        setObjectName(QStringLiteral("ReadNotice"));
        setWindowTitle(title);
        setModal(true);
        auto *icon = new QLabel(this);
        const int side = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation, nullptr, this).pixmap(side, side));
        icon->setAlignment(Qt::AlignTop);
        m_text = new QTextEdit(this);
        m_text->setObjectName(QStringLiteral("NoticeText"));
        m_text->setReadOnly(true);
        m_text->setPlainText(text);
        m_text->setFrameShape(QFrame::NoFrame);
        m_text->viewport()->setAutoFillBackground(false);
        auto *ok = new QPushButton(QStringLiteral("确定"), this);
        ok->setObjectName(QStringLiteral("NoticeOk"));
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, [this] {
            m_read = true;
            accept();
        });
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        if (action) {
            auto *more = new QPushButton(actionText, this);
            more->setObjectName(QStringLiteral("NoticeAction"));
            // Without auto-default, Enter still presses 确定 when this button has the focus.
            more->setAutoDefault(false);
            // The action is captured by copy and nothing closes the dialog here, so the button can
            // be used again.
            connect(more, &QPushButton::clicked, this, [this, action] { action(this); });
            buttons->addWidget(more);
        }
        buttons->addWidget(ok);
        auto *body = new QHBoxLayout;
        body->addWidget(icon);
        body->addWidget(m_text, 1);
        auto *all = new QVBoxLayout(this);
        all->addLayout(body, 1);
        all->addLayout(buttons);
        fitText();
        ok->setFocus();
        m_rest.setSingleShot(true);
        m_rest.setInterval(noticeRestMs);
        connect(&m_rest, &QTimer::timeout, this, [this] { setProperty("takesKeys", true); });
        setProperty("takesKeys", false);
    }
    bool read() const { return m_read; }

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        // A filter on the application sees events before the box's child widgets do. It is in
        // place only while the box is visible.
        qApp->installEventFilter(this);
        restAgain();
    }
    void hideEvent(QHideEvent *event) override
    {
        qApp->removeEventFilter(this);
        QDialog::hideEvent(event);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *w = qobject_cast<QWidget *>(watched);
        // isAncestorOf() stops at window borders, so a dialog that the action opens over the
        // notice gets its keys unhindered.
        if (!w || (w != this && !isAncestorOf(w)))
            return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            // A key the focused widget leaves comes again for its parents:
            // it was judged as it came.
            QWidget *focus = QApplication::focusWidget();
            // With 确定 focused, Esc reaches the button first and, ignored there, comes again for
            // the dialog. By then restAgain() has cleared takesKeys, so the second delivery reuses
            // the verdict in m_lastTaken; judging it anew would swallow the key.
            if (!(focus && w != focus && w->isAncestorOf(focus))) {
                m_lastTaken = property("takesKeys").toBool();
                restAgain();
            }
            return !m_lastTaken;
        }
        // A ShortcutOverride precedes the press of the same key. One that is let through must not
        // restart the rest, or the press that follows would be refused.
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (property("takesKeys").toBool())
                return false;
            restAgain();
            return true;
        default: return false;
        }
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Runs only for keys the filter let through. The base class then rejects the dialog, which
        // is why being read is recorded apart from the dialog's result.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
            m_read = true;
        QDialog::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent *event) override
    {
        // A spontaneous close comes from the window system, as when the user presses the close
        // button. A close() called by the program leaves the notice unread.
        if (event->spontaneous())
            m_read = true;
        QDialog::closeEvent(event);
    }

private:
    void restAgain()
    {
        setProperty("takesKeys", false);
        m_rest.start();
    }
    // As wide as a notice reads well, as high as its text up to what the
    // screen leaves beside the title bar and the buttons.
    void fitText()
    {
        const int width = 560;
        QTextDocument *doc = m_text->document();
        // The height depends on where lines wrap, so the width must be set before size() is asked.
        doc->setTextWidth(width);
        const QScreen *screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
        // On a screen with 1080 usable pixels, room is 860: a text needing 308 gets 308, one
        // needing 2000 gets 860 and scrolls. The field is at least 60 high, and 768 stands in when
        // there is no screen.
        const int room = (screen ? screen->availableGeometry().height() : 768) - 220;
        const int high = int(doc->size().height()) + 2 * m_text->frameWidth() + 8;
        m_text->setMinimumWidth(width + m_text->verticalScrollBar()->sizeHint().width());
        m_text->setFixedHeight(std::max(60, std::min(high, room)));
    }

    QTextEdit *m_text = nullptr;
    QTimer m_rest;
    bool m_lastTaken = false;
    bool m_read = false;
};

std::function<void()> &beforeEveryBox()
{
    static std::function<void()> hook;
    return hook;
}

// What must be said first is said before `box`, and not again from inside it.
void sayFirst()
{
    static bool saying = false;
    // The hook may show a box of its own, which comes back here through show() or notice(); the
    // flag lets that box pass without running the hook again.
    if (!beforeEveryBox() || saying)
        return;
    saying = true;
    try {
        beforeEveryBox()();
    } catch (...) {
        // Without this reset, a hook that throws once would never run again.
        saying = false;
        throw;
    }
    saying = false;
}

QMessageBox::StandardButton show(QWidget *parent, const Box &box)
{
    // The hook comes before the responder is looked at, so it runs under tests too.
    sayFirst();
    if (responder())
        return responder()(box);
    return static_cast<QMessageBox::StandardButton>(makeBox(parent, box)->exec());
}

} // namespace

void inform(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::None, Buttons::Ok, title, text});
}

void info(QWidget *parent, const QString &title, const QString &text, const QString &detail)
{
    show(parent, {Icon::Information, Buttons::Ok, title, text, detail});
}

void warn(QWidget *parent, const QString &title, const QString &text)
{
    show(parent, {Icon::Warning, Buttons::Ok, title, text});
}

bool ask(QWidget *parent, const QString &title, const QString &text, Buttons buttons, Icon icon)
{
    const auto answer = show(parent, {icon, buttons, title, text});
    // No, Cancel and whatever else a responder returns count as a refusal.
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok || answer == QMessageBox::Retry;
}

bool notice(QWidget *parent, const QString &title, const QString &text, const QString &actionText,
            const std::function<void(QWidget *over)> &action)
{
    sayFirst();
    if (responder()) {
        const Box box{Icon::Information, Buttons::Ok, title, text, {}, true, action ? actionText : QString()};
        // Apply runs the action and asks again, as the real notice stays open after its button.
        // Without an action, Apply counts as not read.
        for (;;) {
            const QMessageBox::StandardButton answer = responder()(box);
            if (answer == QMessageBox::Apply && action) {
                action(parent);
                continue;
            }
            return answer == QMessageBox::Ok;
        }
    }
    NoticeBox box(parent, title, text, actionText, action);
    execModal(&box);
    // The result of execModal is not used: Esc rejects the dialog and still counts as read.
    return box.read();
}

void setResponder(Responder r)
{
    responder() = std::move(r);
}

void setBeforeEveryBox(std::function<void()> hook)
{
    beforeEveryBox() = std::move(hook);
}

} // namespace okv::msg
