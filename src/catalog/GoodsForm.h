#pragma once
// What the new-goods and the modify-goods dialogs share: the fields and their
// drop-down lists, the pickers beside them, the keyboard order, the picture
// area, and the hand-back of a picked unit or location. The two dialogs
// differ in their mode values and in what 保存 does (GoodsEditing.h).

#include "GoodsEditing.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;
class QTabWidget;

class GoodsForm : public QDialog {
    Q_OBJECT
public:
    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QLineEdit *EditNo = nullptr;      // 编号
    QLineEdit *EditName = nullptr;    // 名称
    QLineEdit *Edit1 = nullptr;       // 拼音码
    QLineEdit *EditType = nullptr;    // 类别, from the category dialog
    QLineEdit *EditSpic = nullptr;    // 规格
    QLineEdit *EditJin = nullptr;     // 进货价
    QComboBox *ComboBox6 = nullptr;   // 辅助单位
    QComboBox *ComboBox2 = nullptr;   // 单位
    QLineEdit *Edit6 = nullptr;       // 换算比率
    QLineEdit *Edit4 = nullptr;       // 辅助库存
    QLineEdit *Edit3 = nullptr;       // 库存
    QLineEdit *EditJing = nullptr;    // 警戒库存
    QComboBox *ComboBox1 = nullptr;   // 保修期
    QComboBox *ComboBox4 = nullptr;   // 仓位
    QComboBox *ComboBox3 = nullptr;   // 供应商
    QLineEdit *EditMa = nullptr;      // 条码
    QLineEdit *Edit5 = nullptr;       // 出货价
    QPlainTextEdit *Memo1 = nullptr;  // 备注
    QPushButton *SpeedButton1 = nullptr; // category dialog
    QPushButton *SpeedButton2 = nullptr; // unit list for 辅助单位
    QPushButton *SpeedButton3 = nullptr; // unit list for 单位
    QPushButton *SpeedButton4 = nullptr; // location list
    QPushButton *SpeedButton5 = nullptr; // supplier picker
    QFrame *Panel1 = nullptr;            // "无图片" behind the picture
    QLabel *Image1 = nullptr;
    QPushButton *btnLoadPicture = nullptr;   // 导入
    QPushButton *btnDeletePicture = nullptr; // 删除
    QPushButton *BitBtn1 = nullptr;      // 保存(&S)
    QPushButton *BitBtn2 = nullptr;      // 关闭(&C)

    okv::goods::GoodsFields fields() const;
    void showFields(const okv::goods::GoodsFields &f);

    // The picture bytes as loaded (empty: none).
    QByteArray picture() const { return m_picture; }
    bool hasPicture() const { return !m_picture.isEmpty(); }
    // Whether the picture area shows it (bytes Qt cannot decode are kept but not shown).
    bool pictureShown() const;
    // 导入 with the chosen file; false (and a message) when it is no picture Qt reads.
    bool loadPicture(const QString &path);
    void setPicture(const QByteArray &bytes);
    void btnLoadPictureClick();
    void btnDeletePictureClick();

    // Window messages: a picked unit or location in currentFit.fitLocation.
    void newDAN(); // WM_UNIT_PICKED
    void newWEI(); // WM_LOCATION_PICKED

    void EditNameChange();
    void Edit6Exit();
    // The pickers beside the fields; each sets its mode value first.
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    virtual void BitBtn1Click() = 0;

    // Reloads a drop-down list, keeping the text shown.
    void loadChoices(QComboBox *box);

    // The file chooser of 导入; tests replace it.
    using PictureChooser = std::function<QString(QWidget *parent)>;
    static void setPictureChooserForTesting(PictureChooser chooser);

protected:
    // The mode values this dialog's pickers set.
    struct Modes {
        int category;
        int auxUnit;
        int unit;
        int location;
        int supplier;
    };
    GoodsForm(const QString &caption, const QString &tabCaption, const char *name, const Modes &modes,
              QWidget *parent);

    QWidget *fieldWidget(okv::goods::Field field) const;
    // Shows the refusal; the field gets the focus when `focus`.
    void refuse(const okv::goods::Refusal &r, bool focus = true);
    // The number and barcode refusals that apply, one after the other:
    // message, field cleared, focus. True when there was one.
    bool refuseTaken(bool numberTaken, bool barcodeTaken);
    // True on the first show only; a later show (restoring the dialog) keeps the entries.
    bool firstShow();
    void inform(const QString &text);
    void showError(const okv::DbError &e);

    QList<QWidget *> order() const { return m_order; }
    QList<QPushButton *> pickerButtons() const;
    QList<QComboBox *> dropDowns() const;
    QList<QLineEdit *> lineFields() const;

    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refuseNumber();
    void refuseBarcode();
    bool FieldKeyDown(QWidget *field, int key);
    QPushButton *pickerButtonOf(QWidget *field) const;
    void showPicture();

    Modes m_modes;
    QList<QWidget *> m_order;
    QStackedLayout *m_pictureStack = nullptr;
    QByteArray m_picture;
    bool m_shown = false;
};
