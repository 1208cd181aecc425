#pragma once
// The category dialog "货品的类别": maintenance from the main menu, picking
// for the goods dialogs (categoryPickerTarget 12 / 13).

#include <QDialog>
#include <QPointer>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace okv::catalog {

// Where a pick for categoryPickerTarget `target` is written: the goods dialog
// registers a lookup of its EditType field (null while that dialog is gone).
// The lookup is asked at pick time, so a dialog that keeps its instance
// while hidden still receives the name.
using CategoryFieldLookup = std::function<QLineEdit *()>;
void setCategoryPickField(int target, CategoryFieldLookup lookup);

} // namespace okv::catalog

class TfrmChooseLeiBie : public QDialog {
    Q_OBJECT
public:
    explicit TfrmChooseLeiBie(QWidget *parent = nullptr);

    QTreeWidget *TreeView1 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // 新建
    QPushButton *SpeedButton2 = nullptr; // 修改
    QPushButton *SpeedButton3 = nullptr; // 删除

    // Follows every click and selection change; null while nothing is selected.
    QTreeWidgetItem *selectedCategoryNode = nullptr;
    int selectedCategoryLevel = 0;
    QString selectedCategorySerial;

    // Name of the selected node ("全部" for the root).
    QString selectedCategoryName() const;

    void FormShow();
    void TreeView1Click();
    void TreeView1DblClick();   // pick; Enter in the tree does the same
    void SpeedButton1Click();   // 新建
    void SpeedButton2Click();   // 修改
    void SpeedButton3Click();   // 删除

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_built = false;
};

inline QPointer<TfrmChooseLeiBie> frmChooseLeiBie;

// Tree level of an item: 0 for the root.
int treeLevel(const QTreeWidgetItem *item);

// Modal, from a fresh instance centred on the desktop. The goods dialogs set
// categoryPickerTarget first.
void openCategoryDialog();
