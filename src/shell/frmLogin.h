#pragma once
// The borderless login dialog. It stays alive, hidden, until the main window
// goes, because the shut-down reads its user-name field.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QToolButton;

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget *parent = nullptr);
    ~TfrmLogin() override;

    QComboBox *cboName = nullptr;
    QLineEdit *editPasswd = nullptr;
    QToolButton *SpeedButton1 = nullptr; // log in
    QToolButton *SpeedButton2 = nullptr; // leave

    bool loggedIn() const { return m_loggedIn; }

    void formShow();
    void cboNameEnter();
    void SpeedButton1Click();
    void SpeedButton2Click();

public slots:
    void reject() override; // no way out but the two buttons

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_loggedIn = false;
};

inline QPointer<TfrmLogin> frmLogin;
