#include "RestoreNotice.h"

#include "core/formDataModule.h"
#include "platform/MessageBox.h"
#include "platform/db/Database.h"
#include "platform/db/RestoreMark.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace okv::views {

namespace {

const QString noticeTitle = QStringLiteral("数据库恢复");

struct Teller {
    QPointer<QWidget> parent;
    bool on = false;
    bool scheduled = false;
};

Teller &teller()
{
    static Teller t;
    return t;
}

void tellPending();

// Never inside the action that learnt of it: a transaction may be open, and
// the box waits for the clerk.
void schedule(int delayMs = 0)
{
    Teller &t = teller();
    if (!t.on || t.scheduled)
        return;
    t.scheduled = true;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), tellPending);
}

void tellPending()
{
    Teller &t = teller();
    t.scheduled = false;
    if (!t.on)
        return;
    const QSqlDatabase db = okv::db();
    if (!restorePending(db))
        return;
    if (inTransaction(db)) {
        schedule(100);
        return;
    }
    QString text;
    try {
        text = restoreNotice(db);
    } catch (const DbError &) {
        // Still pending: the next BEGIN asks again.
        return;
    }
    takePendingRestore(db);
    okv::msg::info(t.parent, noticeTitle, text);
}

} // namespace

QString billsTakenAwayText(const QStringList &numbers)
{
    if (numbers.isEmpty())
        return QString();
    return QStringLiteral("本机提示保存成功的下列单据已不在数据库中，请重新录入：\n") + numbers.join(QLatin1Char('\n'));
}

QString restoreNotice(const QSqlDatabase &db)
{
    const RestoreRecord r = newestRestore(db);
    QString text = r.restoredAt.isEmpty() ? QStringLiteral("数据库已恢复为一个备份")
                   : r.backupOf.isEmpty()
                       ? QStringLiteral("数据库已于 %1 恢复为一个备份（备份时间不详）").arg(r.restoredAt)
                       : QStringLiteral("数据库已于 %1 恢复为 %2 的备份").arg(r.restoredAt, r.backupOf);
    text += QStringLiteral("，该备份之后保存的数据都已不在数据库中。");
    const QString gone = billsTakenAwayText(billsTakenAway(db));
    return gone.isEmpty() ? text : text + QLatin1Char('\n') + gone;
}

void tellRestores(QWidget *parent)
{
    Teller &t = teller();
    t.parent = parent;
    t.on = parent != nullptr;
    setRestoreNoticeHook(t.on ? std::function<void()>([] { schedule(); }) : std::function<void()>());
}

} // namespace okv::views
