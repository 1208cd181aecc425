#pragma once
// The service-support dialog opened by 服务支持: a picture and the maker's lines.

#include <QDialog>
#include <QPointer>

class QLabel;

class TfrmAboutUs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAboutUs(QWidget *parent = nullptr);

    QLabel *Image1 = nullptr;
    QLabel *Label1 = nullptr; // maker's name
    QLabel *Label2 = nullptr; // contact lines

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};

inline QPointer<TfrmAboutUs> frmAboutUs;
