#pragma once
// The two connection-settings dialogs: TfrmServer at start-up (its close ends
// the program) and TfrmServer1 from the menu (reconnects at once).

#include "AppConfig.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ServerSettingsDialog : public QDialog {
    Q_OBJECT
public:
    QComboBox *cboDriver = nullptr; // SQLite file or PostgreSQL server
    QLineEdit *Edit1 = nullptr;     // server (SQLite: database file)
    QLineEdit *Edit2 = nullptr;     // login
    QLineEdit *Edit3 = nullptr;     // password
    QPushButton *BitBtn2 = nullptr; // 确定
    QPushButton *BitBtn3 = nullptr; // 关闭
    QLabel *helpText = nullptr;

    virtual void BitBtn2Click() = 0;
    void BitBtn3Click();

protected:
    ServerSettingsDialog(QWidget *parent, const QStringList &helpLines);
    okv::config::Settings typedSettings() const;

private:
    void driverChanged();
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
