#pragma once
// "权限组": privilege groups with their 55 flags. The check boxes always
// show the flags of the highlighted group (or what the user ticked since),
// so a save never carries one group's flags into another.

#include "Privileges.h"

#include <QDialog>
#include <QPointer>
#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

class TfrmPrivilege : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrivilege(QWidget *parent = nullptr);

    enum class Mode { Browse, New, Modify };
    enum ListColumn { ColGroup, ColDesc, ColKey };

    QTableView *DBGrid1 = nullptr;
    QLineEdit *DBEditGroup = nullptr;
    QLineEdit *DBEditDesc = nullptr;
    QLineEdit *edtGroup = nullptr;
    QLineEdit *edtDesc = nullptr;
    QPushButton *btnNew = nullptr;
    QPushButton *btnMdf = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnCancel = nullptr;
    QTabWidget *PageControl1 = nullptr;

    // The check box of flag k (1..55).
    QCheckBox *flagBox(int flag) const { return m_boxes[size_t(flag)]; }
    okv::admin::FlagSet flagValues() const;
    Mode mode() const { return m_mode; }

    void FormShow();
    void loadList();
    void displayCurrentRow();
    void DBGrid1CellClick();
    void btnNewClick();
    void btnMdfClick();
    void btnDelClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildFlagPages();
    void setEntry(bool entry);
    void backToBrowse(bool saved);
    // Tells why a name was refused (taken or empty); false for any other result.
    bool refusedName(okv::admin::GroupSave result);
    // 流水号 and 组 of the highlighted row; key 0 when there is none.
    qlonglong currentKey() const;
    QString currentName() const;
    QString currentDesc() const;

    QStandardItemModel *m_model = nullptr;
    std::array<QCheckBox *, 56> m_boxes{};
    Mode m_mode = Mode::Browse;
    bool m_loading = false;
};

inline QPointer<TfrmPrivilege> frmPrivilege;
