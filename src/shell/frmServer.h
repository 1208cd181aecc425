#pragma once
// The two connection-settings dialogs: TfrmServer at start-up (its close ends
// the program) and TfrmServer1 from the menu (reconnects at once).

#include "AppConfig.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ServerSettingsDialog : public QDialog {
    Q_OBJECT
public:
    // What the dialog says for one engine: the help lines at the left and the
    // message of a failed connection.
    struct EngineTexts {
        QStringList help;
        QString failure;
    };

    QComboBox *cboDriver = nullptr; // SQLite file or PostgreSQL server
    QLineEdit *Edit1 = nullptr;     // server (SQLite: database file)
    QLineEdit *Edit2 = nullptr;     // login
    QLineEdit *Edit3 = nullptr;     // password
    QPushButton *BitBtn2 = nullptr; // 确定
    QPushButton *BitBtn3 = nullptr; // 关闭
    QLabel *helpText = nullptr;
    QLabel *serverLabel = nullptr;  // 服务器： or 数据库文件：
    QLabel *serverNote = nullptr;

    virtual void BitBtn2Click() = 0;
    void BitBtn3Click();
    // The fields filled with `settings` (config.ini's), its engine chosen.
    void preset(const okv::config::Settings &settings);

protected:
    ServerSettingsDialog(QWidget *parent, EngineTexts file, EngineTexts server);
    okv::config::Settings typedSettings() const;
    // The failure message for the engine chosen now.
    QString failureText() const;
    // The engine chosen is a server's (PostgreSQL).
    bool serverChosen() const;

private:
    void driverChanged();

    EngineTexts m_file, m_server;
};

class TfrmServer : public ServerSettingsDialog {
    Q_OBJECT
public:
    explicit TfrmServer(QWidget *parent = nullptr);
    void BitBtn2Click() override;
};

class TfrmServer1 : public ServerSettingsDialog {
    Q_OBJECT
public:
    explicit TfrmServer1(QWidget *parent = nullptr);
    void BitBtn2Click() override;
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

inline QPointer<TfrmServer> frmServer;
inline QPointer<TfrmServer1> frmServer1;
