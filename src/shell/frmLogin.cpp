/*
 * Runs the borderless login dialog: it paints its own background and captions, takes a name and a
 * password and hands them to checkLogin. Entering the name field reloads the operator names from
 * the database. Enter in the password field and a click on the first button both lead to
 * SpeedButton1Click, which on success stores the user and the flags in program-wide variables and
 * accepts the dialog. The second button ends the program.
 */
#include "frmLogin.h"

#include "AppLifecycle.h"
#include "ChoiceLists.h"
#include "FormHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "Session.h"
#include "platform/MessageBox.h"
#include "views/RestoreNotice.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>

// The tool buttons get no text here, because paintEvent draws their captions at the buttons' own
// geometry. The field labels are painted at fixed rectangles, so moving a field here means moving
// its label there as well.
TfrmLogin::TfrmLogin(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("frmLogin"));
    setFixedSize(494, 306);
    setModal(true);

    cboName = new QComboBox(this);
    cboName->setObjectName(QStringLiteral("cboName"));
    cboName->setEditable(true);
    // Enter in an editable combo box would otherwise add the typed text to the list; the entries
    // come from cboNameEnter.
    cboName->setInsertPolicy(QComboBox::NoInsert);
    cboName->setGeometry(190, 130, 200, 26);
    // The typing goes to the combo box's inner line edit, so both are watched to catch entry and
    // Enter wherever they arrive.
    cboName->installEventFilter(this);
    if (cboName->lineEdit())
        cboName->lineEdit()->installEventFilter(this);
    // The password dialog shows this name, and it lives below the shell.
    connect(cboName, &QComboBox::currentTextChanged, this, [](const QString &name) { loginNameShown = name; });

    editPasswd = new QLineEdit(this);
    editPasswd->setObjectName(QStringLiteral("editPasswd"));
    editPasswd->setEchoMode(QLineEdit::Password);
    editPasswd->setGeometry(190, 172, 200, 26);
    editPasswd->installEventFilter(this);

    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setGeometry(160, 230, 80, 30);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmLogin::SpeedButton1Click);

    SpeedButton2 = new QToolButton(this);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setGeometry(270, 230, 80, 30);
    SpeedButton2->setCursor(Qt::PointingHandCursor);
    connect(SpeedButton2, &QToolButton::clicked, this, &TfrmLogin::SpeedButton2Click);

    setTabOrder(cboName, editPasswd);
}

TfrmLogin::~TfrmLogin()
{
    loginNameShown.clear();
}

void TfrmLogin::paintEvent(QPaintEvent *)
{
    // The background picture: the title, the field labels and the places of the two buttons.
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x24, 0x4f, 0x7c));
    g.setColorAt(1, QColor(0xd7, 0xe6, 0xf2));
    p.fillRect(rect(), g);
    p.setPen(Qt::white);
    QFont f = font();
    f.setPointSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 30, width(), 50), Qt::AlignCenter, appTitle);
    f.setPointSize(11);
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(0x20, 0x30, 0x40));
    p.drawText(QRect(100, 130, 85, 26), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("用户名："));
    p.drawText(QRect(100, 172, 85, 26), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("密  码："));
    p.setPen(QColor(0x24, 0x4f, 0x7c));
    p.setBrush(QColor(255, 255, 255, 160));
    // Child widgets are drawn after their parent, so these frames and captions lie under the
    // buttons, which are auto-raised and show no frame of their own at rest.
    p.drawRoundedRect(SpeedButton1->geometry(), 4, 4);
    p.drawRoundedRect(SpeedButton2->geometry(), 4, 4);
    p.drawText(SpeedButton1->geometry(), Qt::AlignCenter, QStringLiteral("登  录"));
    p.drawText(SpeedButton2->geometry(), Qt::AlignCenter, QStringLiteral("退  出"));
}

void TfrmLogin::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    formShow();
}

void TfrmLogin::formShow()
{
    cboName->setFocus();
}

// The names are read afresh each time the field is entered. A DbError becomes a warning, and the
// dialog stays open.
void TfrmLogin::cboNameEnter()
{
    try {
        okv::refillChoices(cboName, okv::session::operatorNames(okv::db()));
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
}

bool TfrmLogin::eventFilter(QObject *watched, QEvent *event)
{
    if (okv::entersField(event) && (watched == cboName || watched == cboName->lineEdit()))
        cboNameEnter();
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = okv::isEnterKey(ke->key());
        if (enter && watched == editPasswd) {
            SpeedButton1Click();
            return true;
        }
        if (enter && (watched == cboName || watched == cboName->lineEdit()))
            return true; // Enter in the name field does nothing
    }
    return QDialog::eventFilter(watched, event);
}

// Every result but LoggedIn shows a message and leaves the dialog open for another try. For an
// unknown user or a wrong password currentUser still takes the name from the outcome, while
// privilegeFlags and m_loggedIn change only on success.
void TfrmLogin::SpeedButton1Click()
{
    using okv::session::LoginResult;
    okv::session::LoginOutcome r;
    try {
        r = okv::session::checkLogin(okv::db(), cboName->currentText(), editPasswd->text());
    } catch (const std::exception &e) {
        okv::msg::warn(this, appTitle, QString::fromStdString(e.what()));
        return;
    }
    switch (r.result) {
    case LoginResult::EmptyFields:
        okv::msg::inform(this, appTitle, QStringLiteral("用户名或密码不能为空!"));
        return;
    case LoginResult::UnknownUser:
        currentUser = r.user;
        okv::msg::inform(this, appTitle, QStringLiteral("用户名不存在"));
        return;
    case LoginResult::WrongPassword:
        currentUser = r.user;
        okv::msg::inform(this, appTitle, QStringLiteral("用户名或密码错误,请重新输入！"));
        return;
    case LoginResult::LoggedIn:
        break;
    }
    // All three are set before accept() hides the dialog and emits its signals, so that code
    // reacting to them finds the login complete.
    currentUser = r.user;
    privilegeFlags = r.flags;
    m_loggedIn = true;
    accept();
    // The restores met since the program started, or while it was closed,
    // are told now, over the main window, to whoever logged in.
    if (parentWidget())
        okv::views::tellRestores(parentWidget());
}

void TfrmLogin::SpeedButton2Click()
{
    okv::endProgram();
    // The qualified call is needed: the override in this class does nothing and would leave the
    // dialog open.
    QDialog::reject();
}

// QDialog sends Escape, and the close request of a visible dialog, through reject(). The empty
// body swallows both.
void TfrmLogin::reject()
{
}
