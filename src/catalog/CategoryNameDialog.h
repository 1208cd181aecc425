#pragma once
// What the new-category and the rename-category dialogs share: the name
// field with its label, 保存 and 取消, the keys of the field, and the switch
// between typing a name and showing the one saved.

#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TfrmChooseLeiBie;

class CategoryNameDialog : public QDialog {
    Q_OBJECT
public:
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;     // the name
    QPushButton *Button1 = nullptr; // 保存, or what starts the next entry
    QPushButton *Button2 = nullptr; // 取消

    virtual void Button1Click() = 0;

protected:
    // `nextCaption`: Button1's caption while the saved name shows.
    CategoryNameDialog(TfrmChooseLeiBie *owner, const char *name, const QString &caption, const QString &label,
                       const QString &nextCaption);

    void setEditing(bool editing);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QPointer<TfrmChooseLeiBie> m_owner;

private:
    QString m_nextCaption;
};
