/*
 * Offers one form for choosing SQLite or PostgreSQL and typing the connection details, and two
 * dialogs that differ in what confirming does. The base class builds the widgets, driverChanged
 * fits them to the chosen engine, and typedSettings turns the fields into settings. TfrmServer
 * saves first, connects with what it reads back and then ends the program. TfrmServer1 tries the
 * settings on a separate connection, has the main window close its windows, and only then switches
 * the running program over and writes the file.
 */
#include "frmServer.h"

#include "AppLifecycle.h"
#include "FormHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/db/DbConnections.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QVBoxLayout>

#include <utility>

namespace {

// The help at the left speaks of the engine chosen, in lines as short as the
// dialog's.
const QStringList fileHelp{QStringLiteral("本系统使用 SQLite 数据"), QStringLiteral("库文件时，请在右边填"),
                           QStringLiteral("写数据库文件的路径，"),   QStringLiteral("相对路径从程序所在的"),
                           QStringLiteral("文件夹算起。数据库文"),   QStringLiteral("件用 oskavel-setup 建"),
                           QStringLiteral("立，不需要用户名和密码")};
// The sentences run on across the elements, which are joined with line breaks, and the label does
// not wrap by itself: new wording has to be broken into short lines by hand.
const QStringList serverHelp{QStringLiteral("请填写 PostgreSQL 服务"), QStringLiteral("器的计算机名称或IP地"),
                             QStringLiteral("址，端口不是 5432 时"),   QStringLiteral("写成“地址:端口”。用户"),
                             QStringLiteral("名和密码是为本系统建"),   QStringLiteral("立的 PostgreSQL 登录角"),
                             QStringLiteral("色和它的密码")};

// Settings that do not connect close no window: tried on a connection of
// their own before the windows go. Throws DbError.
void tryConnecting(okv::ConnectionSettings settings)
{
    // The parameter is a copy, so clearing writable here leaves the caller's settings, used later
    // for the real switch, as they were.
    settings.writable = false;
    const QString name = QStringLiteral("okv_settings_tried");
    // Qt wants no handle on a connection left when it is removed. The one returned by
    // openConnection is a temporary that is gone at the end of its statement, before this guard
    // runs; the guard also cleans up when opening throws.
    const auto removed = qScopeGuard([&name] { QSqlDatabase::removeDatabase(name); });
    okv::openConnection(settings, name).close();
}

} // namespace

// Both text sets are moved into the members, so the body has to read m_file and m_server, not the
// emptied parameters.
ServerSettingsDialog::ServerSettingsDialog(QWidget *parent, EngineTexts file, EngineTexts server)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_file(std::move(file)),
      m_server(std::move(server))
{
    setWindowTitle(QStringLiteral("数据库服务器配置"));

    helpText = new QLabel(this);
    helpText->setObjectName(QStringLiteral("helpText"));
    helpText->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *group = new QGroupBox(this);
    auto *form = new QFormLayout(group);
    cboDriver = new QComboBox(group);
    cboDriver->setObjectName(QStringLiteral("cboDriver"));
    // The second argument is the item's data. serverChosen and typedSettings go by it and preset
    // searches for it, so the visible text may change freely, but these words must stay the ones
    // that driverName and parseDriverName use.
    cboDriver->addItem(QStringLiteral("SQLite 数据库文件"), QStringLiteral("sqlite"));
    cboDriver->addItem(QStringLiteral("PostgreSQL 服务器"), QStringLiteral("postgresql"));
    form->addRow(QStringLiteral("数据库类型："), cboDriver);

    Edit1 = new QLineEdit(group);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto *serverRow = new QVBoxLayout;
    serverRow->addWidget(Edit1);
    serverNote = new QLabel(group);
    serverNote->setObjectName(QStringLiteral("serverNote"));
    serverRow->addWidget(serverNote);
    // This label is a member, unlike those of the other rows, because driverChanged rewords it for
    // each engine.
    serverLabel = new QLabel(group);
    serverLabel->setObjectName(QStringLiteral("serverLabel"));
    form->addRow(serverLabel, serverRow);

    Edit2 = new QLineEdit(group);
    Edit2->setObjectName(QStringLiteral("Edit2"));
    form->addRow(QStringLiteral("用户名："), Edit2);
    Edit3 = new QLineEdit(group);
    Edit3->setObjectName(QStringLiteral("Edit3"));
    Edit3->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("密码："), Edit3);

    BitBtn2 = new QPushButton(QStringLiteral("确定"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Push buttons in a dialog are auto-default, which lets Enter in a text field click one of
    // them. With that off, Enter confirms nothing by itself, and TfrmServer1 can use it to move
    // between the fields.
    BitBtn2->setAutoDefault(false);
    BitBtn3 = new QPushButton(QStringLiteral("关闭"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setAutoDefault(false);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, &ServerSettingsDialog::BitBtn3Click);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);

    auto *right = new QVBoxLayout;
    right->addWidget(group);
    right->addLayout(buttons);
    auto *main = new QHBoxLayout(this);
    main->addWidget(helpText);
    main->addLayout(right, 1);

    // The help keeps one width whichever engine it explains: the dialog does
    // not jump when the choice changes.
    QSize widest;
    // Each text is put into the label only to be measured. expandedTo takes the larger width and
    // the larger height separately: 150 by 90 and 140 by 100 give 150 by 100. driverChanged below
    // puts the right text back.
    for (const EngineTexts *t : {&m_file, &m_server}) {
        helpText->setText(t->help.join(QLatin1Char('\n')));
        widest = widest.expandedTo(helpText->sizeHint());
    }
    helpText->setMinimumSize(widest);

    // The first item became current before this connection existed, so the slot is called once by
    // hand; without that the server label and its note would start empty.
    connect(cboDriver, &QComboBox::currentIndexChanged, this, &ServerSettingsDialog::driverChanged);
    driverChanged();
}

bool ServerSettingsDialog::serverChosen() const
{
    return cboDriver->currentData().toString() == QLatin1String("postgresql");
}

// Disabling the login fields does not clear them, so a switch to the file and back keeps what was
// typed.
void ServerSettingsDialog::driverChanged()
{
    // A database file needs no login.
    const bool server = serverChosen();
    Edit2->setEnabled(server);
    Edit3->setEnabled(server);
    helpText->setText((server ? m_server : m_file).help.join(QLatin1Char('\n')));
    serverLabel->setText(server ? QStringLiteral("服务器：") : QStringLiteral("数据库文件："));
    serverNote->setText(server ? QStringLiteral("*计算机名称或者IP地址") : QStringLiteral("*数据库文件的路径"));
}

QString ServerSettingsDialog::failureText() const
{
    return (serverChosen() ? m_server : m_file).failure;
}

// For SQLite the user and the password stay at their defaults, even if the disabled fields still
// hold text. The server text is passed on as typed, not trimmed.
okv::config::Settings ServerSettingsDialog::typedSettings() const
{
    okv::config::Settings s;
    okv::parseDriverName(cboDriver->currentData().toString(), &s.driver);
    s.server = Edit1->text();
    if (s.driver == okv::Driver::PostgreSQL) {
        s.user = Edit2->text();
        s.password = Edit3->text();
    }
    return s;
}

void ServerSettingsDialog::preset(const okv::config::Settings &settings)
{
    // A changed index runs driverChanged at once, so the labels and the enabled fields already fit
    // the engine when the texts go in.
    cboDriver->setCurrentIndex(cboDriver->findData(okv::driverName(settings.driver)));
    Edit1->setText(settings.server);
    if (settings.driver == okv::Driver::PostgreSQL) {
        Edit2->setText(settings.user);
        Edit3->setText(settings.password);
    }
}

void ServerSettingsDialog::BitBtn3Click()
{
    close();
}

TfrmServer::TfrmServer(QWidget *parent)
    : ServerSettingsDialog(parent, {fileHelp, QStringLiteral("连接失败，请确认数据库文件的路径")},
                           {serverHelp, QStringLiteral("连接失败，请确认PostgreSQL服务器、用户名及密码")})
{
    setObjectName(QStringLiteral("frmServer"));
}

void TfrmServer::BitBtn2Click()
{
    // config.ini is written before the connection is tried: nothing empty
    // goes into it.
    QLineEdit *missing = nullptr;
    QString refusal;
    // Only the first gap is reported, and its field gets the focus. Spaces alone count as empty.
    // An empty password is let through, and a SQLite file needs no user name.
    if (Edit1->text().trimmed().isEmpty()) {
        missing = Edit1;
        refusal = serverChosen() ? QStringLiteral("请填写服务器（计算机名称或者IP地址）。")
                                 : QStringLiteral("请填写数据库文件的路径。");
    } else if (serverChosen() && Edit2->text().trimmed().isEmpty()) {
        missing = Edit2;
        refusal = QStringLiteral("请填写用户名。");
    }
    if (missing) {
        okv::msg::inform(this, appTitle, refusal);
        missing->setFocus();
        return;
    }
    try {
        // The file is read back from the path that save() returns, so the connection is tried with
        // what config.ini really holds and not with the typed text.
        const okv::config::Settings back = okv::config::read(okv::config::save(typedSettings()));
        sqlServerName = back.server;
        okv::connectApp(okv::config::toConnection(back));
    } catch (const okv::config::ConfigFileError &e) {
        // Not the server's fault: the settings were not even stored.
        okv::msg::inform(this, appTitle, e.message());
        return;
    } catch (const std::exception &) {
        // When connecting fails, the new settings are already in config.ini; the dialog stays open
        // so that they can be corrected and saved again.
        okv::msg::inform(this, appTitle, failureText());
        return;
    }
    okv::msg::inform(this, appTitle, QStringLiteral("数据库连接成功，请重新启动仓库管理系统！"));
    okv::endProgram();
    close();
}

TfrmServer1::TfrmServer1(QWidget *parent)
    : ServerSettingsDialog(parent, {fileHelp, QStringLiteral("数据库连接失败!请确认数据库文件的路径")},
                           {serverHelp, QStringLiteral("数据库连接失败!请确认PostgreSQL服务器、用户名及密码")})
{
    setObjectName(QStringLiteral("frmServer1"));
    Edit1->installEventFilter(this);
    Edit2->installEventFilter(this);
    Edit3->installEventFilter(this);
}

void TfrmServer1::showEvent(QShowEvent *event)
{
    ServerSettingsDialog::showEvent(event);
    FormShow();
}

void TfrmServer1::FormShow()
{
    showStatusCaption(windowTitle());
}

// Enter walks through the form: Edit1, Edit2, Edit3, then the confirm button. With SQLite chosen
// Edit2 is disabled, so Edit1 leads straight to the button. Returning true keeps the key press
// from the field itself.
bool TfrmServer1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (okv::isEnterKey(ke->key())) {
            if (watched == Edit1)
                (Edit2->isEnabled() ? static_cast<QWidget *>(Edit2) : BitBtn2)->setFocus();
            else if (watched == Edit2)
                Edit3->setFocus();
            else if (watched == Edit3)
                BitBtn2->setFocus();
            else
                return ServerSettingsDialog::eventFilter(watched, event);
            return true;
        }
    }
    return ServerSettingsDialog::eventFilter(watched, event);
}

void TfrmServer1::BitBtn2Click()
{
    // The file and the connection in force stay until the new settings are
    // known to work and written.
    const okv::config::Settings typed = typedSettings();
    const okv::ConnectionSettings wanted = okv::config::toConnection(typed);
    try {
        tryConnecting(wanted);
    } catch (const std::exception &) {
        // Nothing has been closed, switched or written at this point, so the user can simply
        // correct the fields and try again.
        okv::msg::inform(this, appTitle, failureText());
        return;
    }
    // The open windows go first, as at 退出, storing what they keep into the
    // database they were read from; one that stays open keeps it in force.
    if (frmMain && !frmMain->windowsClosedBeforeSwitch())
        return;
    try {
        // keep() is reached only after the file has been written and read back. If either step
        // throws, change is destroyed without it.
        okv::ConnectionSwitch change(wanted);
        sqlServerName = okv::config::read(okv::config::save(typed)).server;
        change.keep();
    } catch (const okv::config::ConfigFileError &e) {
        okv::msg::inform(this, appTitle, e.message());
        return;
    } catch (const std::exception &) {
        okv::msg::inform(this, appTitle, failureText());
        return;
    }
    okv::msg::inform(this, appTitle, QStringLiteral("数据库连接成功!"));
    // Unlike TfrmServer, this dialog does not end the program, which carries on with the new
    // connection.
    accept();
}
