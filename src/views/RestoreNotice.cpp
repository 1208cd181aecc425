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

bool isGone(const restore::TakenBill &b)
{
    return b.change == restore::takenChange && !b.back;
}

// `bills` followed by those of `more` not among them.
void appendNew(QList<restore::TakenBill> &bills, const QList<restore::TakenBill> &more)
{
    QSet<QString> ids;
    for (const restore::TakenBill &b : std::as_const(bills))
        ids.insert(b.kind + QLatin1Char('/') + b.id);
    for (const restore::TakenBill &b : more)
        if (!ids.contains(b.kind + QLatin1Char('/') + b.id))
            bills << b;
}

// The bills `r` names (r's counts read): in each part of what it tells,
// those this workstation was told saved first, marked, whether they are
// gone or back, then the first of the others; an order whose approval made
// a bill named gone beside it is named too; a number a bill told saved here
// carries now is said to be.
void readNamed(const QSqlDatabase &db, restore::Restore &r, const QHash<QString, QString> &toldSaved)
{
    if (!r.accountKnown)
        return;
    QList<restore::TakenBill> own =
        toldSaved.isEmpty() ? QList<restore::TakenBill>() : restore::takenAmong(db, r, toldSaved.keys());
    for (restore::TakenBill &b : own)
        b.toldHere = toldSaved.value(b.id) == b.table;
    const auto part = [&](restore::Told which, qsizetype count, const std::function<bool(const restore::TakenBill &)> &is) {
        QList<restore::TakenBill> bills;
        for (const restore::TakenBill &b : std::as_const(own))
            if (is(b))
                bills << b;
        if (count > 0)
            appendNew(bills, restore::billsOf(db, r, which, 0, billsNamed));
        return bills;
    };
    QList<restore::TakenBill> gone = part(restore::Told::Gone, r.goneCount, isGone);
    QStringList orderMade;
    for (const restore::TakenBill &b : std::as_const(gone))
        if (!b.orderTakenBeside.isEmpty())
            orderMade << b.id;
    if (!orderMade.isEmpty()) {
        QList<restore::TakenBill> orders;
        for (const restore::TakenBill &b : restore::takenAmong(db, r, orderMade))
            if (isGone(b) && b.orderTakenBeside.isEmpty() && b.approvedOrder.isEmpty()
                && std::any_of(gone.cbegin(), gone.cend(), [&b](const restore::TakenBill &m) {
                       return m.id == b.id && m.orderTakenBeside == b.kind + QLatin1Char(' ') + b.number;
                   }))
                orders << b;
        appendNew(gone, orders);
    }
    const QList<restore::TakenBill> back =
        part(restore::Told::Back, r.backCount, [](const restore::TakenBill &b) { return b.change == restore::takenChange && b.back; });
    r.taken = gone + back;
    r.pending = part(restore::Told::Pending, r.pendingCount,
                     [](const restore::TakenBill &b) { return b.change == restore::pendingChange && b.pendingNow; });
    r.returned = part(restore::Told::Returned, r.returnedCount,
                      [](const restore::TakenBill &b) { return b.change == restore::broughtBackChange && b.back; });
    for (QList<restore::TakenBill> *bills : {&r.taken, &r.pending, &r.returned})
        for (restore::TakenBill &b : *bills)
            b.numberSavedHere = !b.back && !b.numberHolder.isEmpty() && b.numberHolder != b.id
                                && toldSaved.value(b.numberHolder) == b.table;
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
    // Entered again beside its order, approved again, it would be there twice.
    if (isGone(b) && !b.orderTakenBeside.isEmpty())
        line += QStringLiteral("（由同时列出的%1 审核生成：重新录入该订单并审核，不要另行录入此%2）").arg(b.orderTakenBeside, b.kind);
    else if (!b.back && !b.approvedOrder.isEmpty())
        line += QStringLiteral("（由%1 审核生成，该订单已回到待审核：请重新审核该订单，不要重新录入）").arg(b.approvedOrder);
    return line;
}

} // namespace

QList<restore::Restore> restoresToTell(const QSqlDatabase &db, const QSet<QString> &told)
{
    // What the box shows, whatever the restores took: their counts, each
    // bill once, the first bills of the newest, and this workstation's own.
    QList<restore::Restore> restores = restore::restoresNotIn(db, told, 0);
    const QHash<QString, QString> toldSaved = toldSavedBills();
    for (qsizetype i = std::max<qsizetype>(0, restores.size() - restoresNamed); i < restores.size(); ++i)
        readNamed(db, restores[i], toldSaved);
    return restores;
}

void markToldHere(restore::Restore &r)
{
    markToldHere(okv::db(), r);
}

void markToldHere(const QSqlDatabase &db, restore::Restore &r)
{
    if (r.accountKnown) {
        // Bills that earlier notices here told gone and this restore brought back.
        const QSet<QString> told = restore::toldRestores(restore::databaseKey(db));
        r.toldBefore = QStringList(told.cbegin(), told.cend());
        r.toldBefore.removeAll(r.tag);
        r.toldBefore.sort();
        restore::countBills(db, r);
    }
    readNamed(db, r, toldSavedBills());
}

namespace {

QString linesOf(const QList<restore::TakenBill> &bills, qsizetype count)
{
    QStringList lines;
    for (const restore::TakenBill &b : bills)
        lines << billLine(b);
    QString text = lines.join(QLatin1Char('\n'));
    if (count > lines.size())
        text += QStringLiteral("\n……另有 %1 张未在此列出。").arg(count - lines.size());
    return text;
}

} // namespace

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
    QList<restore::TakenBill> gone, back;
    for (const restore::TakenBill &b : r.taken)
        (isGone(b) ? gone : back) << b;
    QStringList parts;
    if (r.goneCount > 0) {
        // Bills an approval of an order gone beside them made: the order is entered again, not they.
        const qsizetype entered = r.goneCount - r.orderMadeCount;
        const QString orderMade = r.orderMadeCount == 0
                                      ? QString()
                                      : QStringLiteral("；另有 %1 张由同时%2的订单审核生成，重新录入该订单并审核即可，不要另行录入")
                                            .arg(r.orderMadeCount)
                                            .arg(gone.isEmpty() ? QStringLiteral("不在数据库中") : QStringLiteral("列出"));
        if (gone.isEmpty()) {
            parts << QStringLiteral("恢复前数据库中的 %1 张单据已不在数据库中，请核对后重新录入%2。它们的单据编号已空出，"
                                    "现在可能已是另一张单据的编号。")
                         .arg(entered)
                         .arg(orderMade);
        } else {
            qsizetype here = 0;
            for (const restore::TakenBill &b : std::as_const(gone))
                if (b.toldHere)
                    ++here;
            QString text = QStringLiteral("恢复前数据库中的下列 %1 张单据已不在数据库中，请核对后重新录入").arg(entered);
            if (here > 0)
                text += QStringLiteral("（其中 %1 张本机曾提示保存成功）").arg(here);
            text += orderMade + QStringLiteral("。它们的单据编号已空出，现在可能已是另一张单据的编号：\n") + linesOf(gone, r.goneCount);
            parts << text;
        }
    }
    if (r.backCount > 0)
        parts << QStringLiteral("这次恢复拿走的单据中，%1 张已随后来的恢复回到数据库中，不必重新录入").arg(r.backCount)
                     + (back.isEmpty() ? QStringLiteral("。") : QStringLiteral("：\n") + linesOf(back, r.backCount));
    if (r.pendingCount > 0)
        parts << (r.pending.isEmpty()
                      ? QStringLiteral("%1 张单据已回到待审核，请重新审核。").arg(r.pendingCount)
                      : QStringLiteral("下列单据已回到待审核，请重新审核：\n") + linesOf(r.pending, r.pendingCount));
    if (r.returnedCount > 0)
        parts << (r.returned.isEmpty()
                      ? QStringLiteral("%1 张单据此前提示已不在数据库中，现已随这次恢复回到数据库中；如已重新录入，请删除重复的单据。")
                            .arg(r.returnedCount)
                      : QStringLiteral("下列单据此前提示已不在数据库中，现已随这次恢复回到数据库中；如已重新录入，请删除重复的单据：\n")
                            + linesOf(r.returned, r.returnedCount));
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
        unnamed = unnamed || (r.accountKnown && r.takenCount > r.taken.size() + r.pending.size() + r.returned.size());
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
                     {QStringLiteral("已回到数据库中"), CellKind::Text, 14}, {QStringLiteral("说明"), CellKind::Text, 30}};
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
                // What the box tells, each bill once.
                const QList<restore::TakenBill> page = restore::billsOf(own, r, restore::Told::All, from, exportPage);
                for (const restore::TakenBill &b : page)
                    write({r.restoredAt, b.kind, b.number, b.date, b.partner.trimmed(), b.amount,
                           toldSavedHere(b.table, b.id) ? QStringLiteral("是") : QString(),
                           b.back && b.change != restore::pendingChange ? QStringLiteral("是") : QString(),
                           b.change == restore::pendingChange       ? QStringLiteral("已回到待审核")
                           : b.change == restore::broughtBackChange ? QStringLiteral("此前提示已不在数据库中，现已回到数据库中")
                           : isGone(b) && !b.orderTakenBeside.isEmpty()
                               ? QStringLiteral("由%1 审核生成").arg(b.orderTakenBeside)
                               : QString()});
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
