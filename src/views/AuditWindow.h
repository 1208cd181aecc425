#pragma once
// The part of an audit window that works on the lines of the selected bill:
// 新建, 修改 and 删除, the check after the goods picker or the line editor,
// and the line messages (WM_AUDIT_LINE_ADDED/DELETED/EDITED) those dialogs
// send back. Each audit window owns one and gives it what is its own: the
// bill's store, its list and how it shows an error.

#include <QSqlDatabase>
#include <QString>
#include <exception>
#include <functional>

class QEvent;
class QWidget;

namespace okv {

class AuditLineActions {
public:
    struct Window {
        QWidget *widget = nullptr;
        int kind = 0;                  // auditKind of this audit
        QString *currentBill = nullptr; // the global the picker and the line editor read
        QString notPendingText;
        std::function<bool(const QSqlDatabase &, const QString &billId)> pending;
        std::function<void(const QSqlDatabase &, const QString &billId, const QString &rowKey)> deleteLine;
        std::function<void(const QSqlDatabase &, const QString &billId)> recomputeTotal;
        // The pending list again from its first row.
        std::function<void()> reloadFromFirst;
        // After a line changed: the list and the lines again, the bill still selected.
        std::function<void(const QString &billId)> reloadChanged;
        std::function<void(const std::exception &)> showError;
    };

    explicit AuditLineActions(Window window);

    void addLines(const QString &billId);
    void editLine(const QString &billId, const QString &rowKey);
    void deleteLine(const QString &billId, const QString &rowKey);
    // True when `e` was one of the line messages; then it was handled.
    bool handleMessage(const QEvent *e, const QString &billId);
    // Whether reloaded lines put the current row back on the edited one.
    bool positionOnEdited() const { return m_positionOnEdited; }
    // The bill is no longer pending: says so (`why`, else notPendingText)
    // and lists the pending bills again.
    void billGone(const QString &why = QString());
    // 取消 of the selected bill: asks "您确定要取消吗?" and on Yes runs
    // `cancel`, which returns false, with nothing changed, for a bill no
    // longer pending (then said so), or throws AuditBillRefused with what to say. False when there is no bill or the
    // answer was No; then the window stays as it is.
    bool cancelBill(const QString &billId, const std::function<bool(const QSqlDatabase &, const QString &billId)> &cancel);

private:
    void afterDialog(const QString &billId);
    void lineChanged(const QString &billId);

    Window m_w;
    bool m_positionOnEdited = false;
};

} // namespace okv
