#pragma once
// The list window of posted bills that the red-ink reversal undoes: the
// shared list window with 导出主表, 红字反冲, 删除 (privilege flag 51), the
// lines export and the print of the current bill on its bar. A list gives
// its PostedListKind and what its window says and prints.

#include "BillListForm.h"
#include "PostedList.h"
#include "platform/print/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <optional>

namespace okv::billlist {

// The printout of the stored bill with this ID; nothing when it is gone.
using PostedPrint = std::function<std::optional<report::Report>(const QSqlDatabase &db, const QString &billId)>;

struct PostedWindow {
    QString caption; // window title and status bar
    QString linesTab;
    QString printCaption;
    QString linesExportTip; // the lines export button shows a picture only
    QList<int> listWidths;  // 0 hides the column
    int reversalKind = 0; // 0: bills that are never reversed, no 红字反冲
    // Without a printout the print button stays disabled.
    PostedPrint print = {};
    // A printout that another part of the program gives at start-up, read
    // when the window opens and when the button is pressed; used when `print`
    // is empty.
    const PostedPrint *printer = nullptr;
    QString dateLabel = QStringLiteral("开单日期：");
    QString linesExportCaption = {}; // beside the picture when not empty
    QString deleteQuestion = QStringLiteral("您确实要删除吗?");
    QString deletedNotice = {}; // after a delete, when not empty
    // 导出主表, 红字反冲, 删除 and the lines export; without them the bar
    // holds the print alone (a window that also lists bills not yet posted).
    bool postedActions = true;
    // The list shows the printed bill alone while its preview is open and
    // every bill again afterwards; false: the print leaves the list alone.
    bool printAlone = true;
};

class PostedListForm : public ListForm {
    Q_OBJECT
public:
    QPushButton *SpeedButton6 = nullptr; // 导出主表
    QPushButton *SpeedButton5 = nullptr; // 红字反冲
    QPushButton *SpeedButton1 = nullptr; // 删除
    QPushButton *SpeedButton2 = nullptr; // export the lines (picture only)
    QPushButton *SpeedButton3 = nullptr; // print

    PostedListModel *billList() const { return m_list; }
    PostedLinesModel *billLines() const { return m_lines; }

    void SpeedButton1Click(); // 删除
    void SpeedButton5Click(); // 红字反冲
    void SpeedButton3Click(); // print
    void SpeedButton6Click(); // export the bills
    void SpeedButton2Click(); // export the lines

protected:
    // `kind` and `texts` outlive the window.
    // `linesBar` goes above the lines, in their tab.
    PostedListForm(const PostedListKind &kind, const PostedWindow &texts, const char *objectName, QWidget *parent,
                   QLayout *linesBar = nullptr);
    // Shows another list of bills with the same columns from the next reload
    // on: the kind's state and totals, the texts' caption and bar. The
    // search bar keeps what it holds. Without `deletable` the list shows no
    // 删除 whatever its texts say.
    void configure(const PostedListKind &kind, const PostedWindow &texts, bool deletable = true);

    void fillList(const HeaderFilter &filter) override;
    void fillLines(const QString &billId) override;
    HeaderFilter searchFilter(int mode, const QString &text, const QDate &from, const QDate &to) const override;
    void showEvent(QShowEvent *event) override;

private:
    const PostedPrint &printout() const;

    const PostedListKind *m_kind;
    const PostedWindow *m_texts;
    PostedListModel *m_list = nullptr;
    PostedLinesModel *m_lines = nullptr;
};

} // namespace okv::billlist
