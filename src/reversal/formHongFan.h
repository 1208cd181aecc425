#pragma once
// "红字反冲": the operator and the remark of a reversal, then the reversal of
// the bill the list handed over (reversalKind, billKind, currentBillId).
// Closes after a reversal done; a refusal or an error keeps it open with
// its texts.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;

class TfrmHongFan : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHongFan(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QComboBox *ComboBox1 = nullptr;      // operator
    QPushButton *SpeedButton2 = nullptr; // the employee picker
    QLabel *Label2 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;     // remark
    QPushButton *SpeedButton1 = nullptr; // 确定
    QPushButton *SpeedButton3 = nullptr; // 取消

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Esc closes without any change.
    bool FormKeyDown(QKeyEvent *key);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};

inline QPointer<TfrmHongFan> frmHongFan;

// Frees the dialog of an earlier opening, creates it centred and runs it
// modally.
int openHongFan();
