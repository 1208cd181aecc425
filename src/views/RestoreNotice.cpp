#include "RestoreNotice.h"

#include "core/formDataModule.h"
#include "platform/MessageBox.h"
#include "platform/db/Database.h"
#include "platform/db/RestoreMark.h"
#include "platform/sheets/WorkbookExport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

namespace okv::views {

namespace {

const QString noticeTitle = QStringLiteral("数据库恢复");
const QString exportCaption = QStringLiteral("导出全部单据…");
// Restores told bill by bill in one notice, the newest; older ones by their count.
constexpr qsizetype restoresNamed = 5;
// Bills read a page at a time into a workbook.
constexpr qsizetype exportPage = 20000;

struct Teller {
    QPointer<QWidget> parent;
    bool on = false;
    bool scheduled = false;
    bool showing = false;
    bool unread = false;  // a notice closed without being read, to be shown again
    QString problemSaid;  // what keeps the memory from the file, once said
};

Teller &teller()
{
    static Teller t;
    return t;
}

bool telling()
{
    const Teller &t = teller();
    return t.on && t.parent;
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
            if (!telling() || t.scheduled)
                return;
            t.scheduled = true;
            QTimer::singleShot(delayMs, QCoreApplication::instance(), tellPending);
        },
        Qt::QueuedConnection);
}

// `r` with the bills it took that this workstation was told saved first,
// marked, whether they are gone or a later restore brought them back, then
// the first of the others as read; a number a bill told saved here carries
// now is said to be.
void putOwnFirst(const QSqlDatabase &db, restore::Restore &r, const QHash<QString, QString> &toldSaved)
{
    if (!r.accountKnown)
        return;
    QList<restore::TakenBill> own =
        toldSaved.isEmpty() ? QList<restore::TakenBill>() : restore::takenAmong(db, r.tag, toldSaved.keys());
    QSet<QString> ownIds;
    for (restore::TakenBill &b : own) {
        b.toldHere = toldSaved.value(b.id) == b.table;
        ownIds.insert(b.id);
    }
    for (const restore::TakenBill &b : std::as_const(r.taken))
        if (!ownIds.contains(b.id))
            own << b;
    for (restore::TakenBill &b : own)
        b.numberSavedHere = !b.back && !b.numberHolder.isEmpty() && b.numberHolder != b.id
                            && toldSaved.value(b.numberHolder) == b.table;
    r.taken = own;
}

// This workstation's bills among those `restores` took that are gone: told,
// they are no longer its to mark. Those back may be taken again.
QSet<QString> ownIdsOf(const QList<restore::Restore> &restores)
{
    QSet<QString> ids;
    for (const restore::Restore &r : restores)
        for (const restore::TakenBill &b : r.taken)
            if (b.toldHere && !b.back)
                ids.insert(b.id);
    return ids;
}

bool anyTaken(const QList<restore::Restore> &restores)
{
    for (const restore::Restore &r : restores)
        if (r.accountKnown && r.takenCount > 0)
            return true;
    return false;
}

// That this workstation cannot keep what it tells, once, where no notice
// carries it.
void tellMemoryProblem()
{
    Teller &t = teller();
    const QString problem = restore::memoryProblem();
    if (problem.isEmpty() || problem == t.problemSaid)
        return;
    t.problemSaid = problem;
    msg::warn(t.parent, noticeTitle, problem);
}

// Tells every restore not told yet; false when it cannot be asked now.
bool tellNow()
{
    Teller &t = teller();
    const QSqlDatabase db = okv::db();
    if (!telling() || t.showing || !(restoreMet() || t.unread) || !db.isOpen() || inTransaction(db))
        return false;
    QString key;
    QList<restore::Restore> restores;
    try {
        key = restore::databaseKey(db);
        // A database new to this workstation: nothing of its past to tell,
        // remembered or not.
        if (!restore::knowsDatabase(key))
            restore::adoptDatabase(key, restore::restoreTags(db));
        restores = restoresToTell(db, restore::toldRestores(key));
    } catch (const DbError &) {
        // Still met: the next statement or box asks again.
        return false;
    }
    takeRestoreMet();
    if (restores.isEmpty()) {
        t.unread = false;
        tellMemoryProblem();
        return true;
    }
    const NoticeText notice = restoreNotice(restores);
    QString text = notice.text;
    const QString problem = restore::memoryProblem();
    if (!problem.isEmpty() && problem != t.problemSaid)
        text += QStringLiteral("\n\n") + problem;
    std::function<void(QWidget *)> exportAll;
    if (anyTaken(restores))
        exportAll = [restores](QWidget *over) { exportTaken(over, restores); };
    t.showing = true;
    bool read = false;
    try {
        read = msg::notice(t.parent, noticeTitle, text, exportCaption, exportAll);
    } catch (...) {
        t.showing = false;
        throw;
    }
    t.showing = false;
    // Not read (closed by anything but the person): shown again at the next
    // chance, the next box or start.
    t.unread = !read;
    if (read) {
        if (!problem.isEmpty())
            t.problemSaid = problem;
        QStringList tags;
        for (const restore::Restore &r : std::as_const(restores))
            tags << r.tag;
        forgetTakenBills(ownIdsOf(restores));
        if (!restore::markTold(key, tags)) {
            const QString now = restore::memoryProblem();
            if (!now.isEmpty() && now != t.problemSaid) {
                t.problemSaid = now;
                msg::warn(t.parent, noticeTitle, now);
            }
        }
    }
    // Another met while this one was open.
    if (restoreMet())
        schedule();
    return true;
}

// A box now would close the drop-down or menu the clerk just opened, or take
// the release of a button already pressed: the click would be lost.
bool clerkMidClick()
{
    return QApplication::activePopupWidget() || QGuiApplication::mouseButtons() != Qt::NoButton;
}

void tellPending()
{
    Teller &t = teller();
    t.scheduled = false;
    if (!telling() || !restoreMet())
        return;
    if (inTransaction(okv::db()) || clerkMidClick()) {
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
    // The form open across the restore took the freed number for its own save.
    if (b.numberSavedHere)
        line += QStringLiteral("（此编号现已是本机刚保存的另一张单据）");
    // Entered again and the order approved again, it would be there twice.
    if (!b.back && !b.approvedOrder.isEmpty())
        line += QStringLiteral("（由%1 审核生成，该订单已回到待审核：请重新审核该订单，不要重新录入）").arg(b.approvedOrder);
    return line;
}

} // namespace

QList<restore::Restore> restoresToTell(const QSqlDatabase &db, const QSet<QString> &told)
{
    // What the box shows, whatever the restores took: their counts, the
    // first bills of the newest, and this workstation's own.
    QList<restore::Restore> restores = restore::restoresNotIn(db, told, 0);
    const QHash<QString, QString> toldSaved = toldSavedBills();
    for (qsizetype i = std::max<qsizetype>(0, restores.size() - restoresNamed); i < restores.size(); ++i) {
        restore::Restore &r = restores[i];
        if (r.accountKnown && r.takenCount > 0)
            r.taken = restore::takenBills(db, r.tag, 0, billsNamed);
        putOwnFirst(db, r, toldSaved);
    }
    return restores;
}

void markToldHere(restore::Restore &r)
{
    markToldHere(okv::db(), r);
}

void markToldHere(const QSqlDatabase &db, restore::Restore &r)
{
    putOwnFirst(db, r, toldSavedBills());
    forgetTakenBills(ownIdsOf({r}));
}

NoticeText takenText(const restore::Restore &r)
{
    if (!r.accountKnown)
        return {r.backupOf.isEmpty()
                    ? QStringLiteral("这次恢复没有记下它拿走了哪些单据：该备份之后保存的单据都已不在数据库中，无法一一列出，"
                                     "请核对后重新录入。")
                    : QStringLiteral("这次恢复没有记下它拿走了哪些单据：%1 之后保存的单据都已不在数据库中，无法一一列出，"
                                     "请核对后重新录入。")
                          .arg(r.backupOf),
                {}};
    const qsizetype count = std::max(r.takenCount, r.taken.size());
    if (count == 0)
        return {};
    // An older restore of many told at once: counted, not named.
    if (r.taken.isEmpty())
        return {QStringLiteral("恢复前数据库中的 %1 张单据已不在数据库中，请核对后重新录入。它们的单据编号已空出，"
                               "现在可能已是另一张单据的编号。")
                    .arg(count),
                {}};
    // Those a later restore brought back are not to be entered again.
    QList<restore::TakenBill> gone, back;
    for (const restore::TakenBill &b : r.taken)
        (b.back ? back : gone) << b;
    const qsizetype goneCount = count - back.size();
    QStringList parts;
    if (goneCount > 0 && gone.isEmpty()) {
        parts << QStringLiteral("恢复前数据库中的 %1 张单据已不在数据库中，请核对后重新录入。它们的单据编号已空出，"
                                "现在可能已是另一张单据的编号。")
                     .arg(goneCount);
    } else if (goneCount > 0) {
        qsizetype here = 0;
        for (const restore::TakenBill &b : std::as_const(gone))
            if (b.toldHere)
                ++here;
        QString text = QStringLiteral("恢复前数据库中的下列 %1 张单据已不在数据库中，请核对后重新录入").arg(goneCount);
        if (here > 0)
            text += QStringLiteral("（其中 %1 张本机曾提示保存成功）").arg(here);
        text += QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：");
        QStringList lines;
        for (const restore::TakenBill &b : std::as_const(gone))
            lines << billLine(b);
        text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
        if (goneCount > lines.size())
            text += QStringLiteral("\n……另有 %1 张未在此列出。").arg(goneCount - lines.size());
        parts << text;
    }
    if (!back.isEmpty()) {
        QStringList lines;
        for (const restore::TakenBill &b : std::as_const(back))
            lines << billLine(b);
        parts << QStringLiteral("这次恢复拿走的单据中，%1 张已随后来的恢复回到数据库中，不必重新录入：\n").arg(back.size())
                     + lines.join(QLatin1Char('\n'));
    }
    return {parts.join(QLatin1Char('\n')), {}};
}

NoticeText restoreNotice(const QList<restore::Restore> &restores)
{
    QStringList texts;
    bool unnamed = false;
    for (const restore::Restore &r : restores) {
        QString text = r.backupOf.isEmpty()
                           ? QStringLiteral("数据库已于 %1 恢复为一个备份（备份时间不详）").arg(r.restoredAt)
                           : QStringLiteral("数据库已于 %1 恢复为 %2 的备份").arg(r.restoredAt, r.backupOf);
        text += QStringLiteral("，该备份之后保存的数据都已不在数据库中。");
        const NoticeText taken = takenText(r);
        if (!taken.text.isEmpty())
            text += QLatin1Char('\n') + taken.text;
        texts << text;
        unnamed = unnamed || (r.accountKnown && r.takenCount > r.taken.size());
    }
    QString text = texts.join(QStringLiteral("\n\n"));
    if (unnamed)
        text += QStringLiteral("\n\n全部单据可用“%1”写入工作簿。").arg(exportCaption);
    return {text, {}};
}

void exportTaken(QWidget *parent, const QList<restore::Restore> &restores)
{
    using workbook::CellKind;
    workbook::ReadTable table;
    table.columns = {{QStringLiteral("恢复时间"), CellKind::Text, 20}, {QStringLiteral("单据类别"), CellKind::Text, 12},
                     {QStringLiteral("单据编号"), CellKind::Text, 22}, {QStringLiteral("日期"), CellKind::Text, 12},
                     {QStringLiteral("往来单位"), CellKind::Text, 24}, {QStringLiteral("金额"), CellKind::Number, 12},
                     {QStringLiteral("本机提示已保存"), CellKind::Text, 14},
                     {QStringLiteral("已回到数据库中"), CellKind::Text, 14}};
    table.read = [db = okv::db(), restores](const std::function<void(const QVariantList &)> &write) {
        // Removed last, once no handle of the connection is left.
        struct Apart {
            QString name = QStringLiteral("okv_taken_") + QUuid::createUuid().toString(QUuid::Id128);
            ~Apart()
            {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
        } apart;
        const QSqlDatabase own = QSqlDatabase::cloneDatabase(db, apart.name);
        reopenIfLost(own);
        for (const restore::Restore &r : restores) {
            if (!r.accountKnown)
                continue;
            for (qsizetype from = 0;; from += exportPage) {
                const QList<restore::TakenBill> page = restore::takenBills(own, r.tag, from, exportPage);
                for (const restore::TakenBill &b : page)
                    write({r.restoredAt, b.kind, b.number, b.date, b.partner.trimmed(), b.amount,
                           toldSavedHere(b.table, b.id) ? QStringLiteral("是") : QString(),
                           b.back ? QStringLiteral("是") : QString()});
                if (page.size() < exportPage)
                    break;
            }
        }
    };
    table.closingRow = [](qsizetype rows) { return workbook::countRow(rows); };
    try {
        workbook::exportConfirmed(parent, table);
    } catch (const DbError &e) {
        msg::warn(parent, noticeTitle, QStringLiteral("数据导出失败：") + e.message());
    }
}

void tellRestores(QWidget *parent)
{
    Teller &t = teller();
    t.parent = parent;
    t.on = parent != nullptr;
    t.unread = false;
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
