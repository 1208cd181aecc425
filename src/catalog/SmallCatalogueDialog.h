#pragma once
// The list dialog shared by the units, locations and regions lists: a grid of
// names, one name field that follows the grid, and 新建 / 修改 / 删除 whose
// first two toggle into 保存. The unit and location lists pick a name by
// double-click or Enter in the grid (SmallCatalogues.h has the routes).

#include "SmallCatalogues.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QSqlQueryModel;
class QTableView;

class SmallCatalogueDialog : public QDialog {
    Q_OBJECT
public:
    SmallCatalogueDialog(okv::smallcat::Kind kind, const char *objectName, QWidget *parent = nullptr);

    QTableView *DBGrid1 = nullptr;      // hidden 流水号, then the name
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;         // the name field
    QPushButton *SpeedButton1 = nullptr; // 新建 / 保存
    QPushButton *SpeedButton2 = nullptr; // 修改 / 保存
    QPushButton *SpeedButton3 = nullptr; // 删除

    okv::smallcat::Kind kind() const { return m_kind; }
    // 流水号 of the row 删除 and 修改 act on; empty until a row was moved to.
    QString rememberedKey() const { return m_remembered; }

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Pick (unit and location lists): double-click or Enter in the grid.
    void DBGrid1DblClick();

    int currentRow() const;
    QString rowKey(int row) const;
    QString rowName(int row) const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Re-reads the list; the row with `key` becomes current (the first when
    // empty or gone), with the grid frozen in between.
    void load(const QString &key = QString());
    // The field shows the row's name and the row is remembered; a row without
    // key or name changes nothing.
    void followRow(int row);
    void setCurrentRow(int row);
    void browse();
    void setFieldEditable(bool editable);
    bool refuse(const okv::smallcat::NameRefusal &r);
    void showError(const okv::DbError &e);

    okv::smallcat::Kind m_kind;
    QSqlQueryModel *m_list = nullptr;
    QString m_remembered;
    bool m_loading = false;
    bool m_shown = false;
};
