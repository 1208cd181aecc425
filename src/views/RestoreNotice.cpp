#include "RestoreNotice.h"

#include "core/formDataModule.h"
#include "platform/MessageBox.h"
#include "platform/db/Database.h"
#include "platform/db/RestoreMark.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace okv::views {

namespace {

const QString noticeTitle = QStringLiteral("数据库恢复");
// A box names this many bills; the rest are in its detail.
constexpr qsizetype billsInText = 20;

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

// Never inside the statement that met it: a transaction may be open, and
// the box waits for the clerk. Any thread may meet it; the GUI's tells it.
void schedule(int delayMs = 0)
{
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [delayMs] {
            Teller &t = teller();
            if (!t.on || t.scheduled)
                return;
            t.scheduled = true;
            QTimer::singleShot(delayMs, QCoreApplication::instance(), tellPending);
        },
        Qt::QueuedConnection);
}

// Tells every restore not told yet, once; false when it cannot be asked now.
bool tellNow()
{
    Teller &t = teller();
    const QSqlDatabase db = okv::db();
    if (!t.on || !restoreMet() || !db.isOpen() || inTransaction(db))
        return false;
    const QString key = restore::databaseKey(db);
    QList<restore::Restore> restores;
    try {
        // A database new to this workstation: nothing of its past to tell.
        if (!restore::knowsDatabase(key)) {
            restore::markTold(key, restore::restoreTags(db));
            takeRestoreMet();
            return true;
        }
        restores = restore::restoresNotIn(db, restore::toldRestores(key));
    } catch (const DbError &) {
        // Still met: the next statement or box asks again.
        return false;
    }
    takeRestoreMet();
    if (restores.isEmpty())
        return true;
    QStringList tags;
    for (restore::Restore &r : restores) {
        markToldHere(r);
        tags << r.tag;
    }
    // Remembered before the box waits for the clerk: told once, whatever
    // the clerk does meanwhile.
    restore::markTold(key, tags);
    const NoticeText notice = restoreNotice(restores);
    okv::msg::info(t.parent, noticeTitle, notice.text, notice.detail);
    return true;
}

void tellPending()
{
    Teller &t = teller();
    t.scheduled = false;
    if (!t.on || !restoreMet())
        return;
    if (inTransaction(okv::db())) {
        schedule(100);
        return;
    }
    tellNow();
}

QString billLine(const restore::TakenBill &b)
{
    QString line = QStringLiteral("%1 %2，日期 %3").arg(b.kind, b.number, b.date.isEmpty() ? QStringLiteral("不详") : b.date);
    if (!b.partner.trimmed().isEmpty())
        line += QStringLiteral("，") + b.partner.trimmed();
    line += QStringLiteral("，金额 %1").arg(QString::number(b.amount, 'f', 2));
    if (b.toldHere)
        line += QStringLiteral("（本机提示已保存）");
    return line;
}

} // namespace

void markToldHere(restore::Restore &r)
{
    QSet<QString> ids;
    for (restore::TakenBill &b : r.taken) {
        b.toldHere = toldSavedHere(b.table, b.id);
        if (b.toldHere)
            ids.insert(b.id);
    }
    forgetTakenBills(ids);
}

NoticeText takenText(const QList<restore::TakenBill> &taken)
{
    if (taken.isEmpty())
        return {};
    QList<restore::TakenBill> ordered;
    for (const restore::TakenBill &b : taken)
        if (b.toldHere)
            ordered << b;
    const qsizetype here = ordered.size();
    for (const restore::TakenBill &b : taken)
        if (!b.toldHere)
            ordered << b;
    QString text = QStringLiteral("恢复前数据库中的下列 %1 张单据已不在数据库中，请核对后重新录入").arg(taken.size());
    if (here > 0)
        text += QStringLiteral("（其中 %1 张本机曾提示保存成功）").arg(here);
    text += QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：");
    QStringList lines;
    for (const restore::TakenBill &b : ordered)
        lines << billLine(b);
    NoticeText out;
    out.text = text + QLatin1Char('\n') + lines.mid(0, billsInText).join(QLatin1Char('\n'));
    if (lines.size() > billsInText) {
        out.text += QStringLiteral("\n……另有 %1 张，全部单据见详细信息。").arg(lines.size() - billsInText);
        out.detail = lines.join(QLatin1Char('\n'));
    }
    return out;
}

NoticeText restoreNotice(const QList<restore::Restore> &restores)
{
    QStringList texts;
    QStringList details;
    for (const restore::Restore &r : restores) {
        QString text = r.backupOf.isEmpty()
                           ? QStringLiteral("数据库已于 %1 恢复为一个备份（备份时间不详）").arg(r.restoredAt)
                           : QStringLiteral("数据库已于 %1 恢复为 %2 的备份").arg(r.restoredAt, r.backupOf);
        text += QStringLiteral("，该备份之后保存的数据都已不在数据库中。");
        const NoticeText taken = takenText(r.taken);
        if (!taken.text.isEmpty())
            text += QLatin1Char('\n') + taken.text;
        texts << text;
        if (!taken.detail.isEmpty())
            details << taken.detail;
    }
    return {texts.join(QStringLiteral("\n\n")), details.join(QStringLiteral("\n\n"))};
}

void tellRestores(QWidget *parent)
{
    Teller &t = teller();
    t.parent = parent;
    t.on = parent != nullptr;
    setRestoreNoticeHook(t.on ? std::function<void()>([] { schedule(); }) : std::function<void()>());
    okv::msg::setBeforeEveryBox(t.on ? std::function<void()>([] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            tellNow();
    })
                                     : std::function<void()>());
    // Met before the window was there to tell it (at the login).
    if (t.on && restoreMet())
        schedule();
}

} // namespace okv::views
