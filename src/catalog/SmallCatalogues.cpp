/*
 * Keeps three small name tables behind one set of functions, where a Kind selects a row of
 * constants holding the table, the column and the messages. The list, add, rename and delete
 * functions build their SQL from that row and bind names and keys as values. checkName stands
 * apart from the writes, so a caller has to run it before addName or renameEntry. A pick stores
 * the name in the shared currentFit, finds a message and form class by kind and mode, and sends
 * the message to the form from the receiver registry, which must have been filled beforehand.
 */
#include "SmallCatalogues.h"

#include "FormMessages.h"
#include "gUnitVemtrix.h"
#include "platform/Gbk.h"

#include <QHash>

namespace okv::smallcat {

namespace {

// Table and column names go into the SQL text as they stand, so they must remain fixed literals.
// The last two flags are focusOnEmpty and focusGridOnShow.
const Catalogue catalogues[] = {
    {Kind::Units, "单位", "单位名称", "单位目录", "单位名称：", "单位不能为空！", "单位名称长度不得超过200",
     "单位名称长度不得超过200", true, true},
    {Kind::Locations, "仓位目录", "仓位", "仓位目录", "仓位：", "仓位不能为空！",
     "仓位长度不得超过200 请从新输入", "仓位长度不得超过200 请从新输入", true, false},
    {Kind::Regions, "客户地域", "地域", "客户地域", "地域：", "客户地域不能为空！", "客户地域长度太长请修改",
     "客户地域长度太长请从新输入", false, true},
};

struct Route {
    Kind kind;
    int mode;
    PickRoute route;
};
// Modes 24 and 25 reach the same form; only the message tells it which of its two locations was
// picked.
const Route routes[] = {
    {Kind::Units, 2, {WM_UNIT_PICKED, "TfrmNewCang"}},
    {Kind::Units, 3, {WM_UNIT_PICKED, "TfrmNewCang"}},
    {Kind::Units, 9, {WM_UNIT_PICKED, "TfrmMdfCang"}},
    {Kind::Units, 10, {WM_UNIT_PICKED, "TfrmMdfCang"}},
    {Kind::Locations, 4, {WM_LOCATION_PICKED, "TfrmNewCang"}},
    {Kind::Locations, 11, {WM_LOCATION_PICKED, "TfrmMdfCang"}},
    {Kind::Locations, 24, {WM_LOCATION_PICKED, "TfrmHuoPinDiao"}},
    {Kind::Locations, 25, {WM_LOCATION2_PICKED, "TfrmHuoPinDiao"}},
};

QHash<QString, FormVariable> &receivers()
{
    // Built on the first call, so a form may register even during static initialisation.
    static QHash<QString, FormVariable> registered;
    return registered;
}

QString tableOf(Kind kind)
{
    return QString::fromUtf8(catalogue(kind).table);
}

QString columnOf(Kind kind)
{
    return QString::fromUtf8(catalogue(kind).column);
}

} // namespace

const Catalogue &catalogue(Kind kind)
{
    // A kind without a row falls back to the units, so a new Kind needs its own row or its writes
    // would go to 单位.
    for (const Catalogue &c : catalogues)
        if (c.kind == kind)
            return c;
    return catalogues[0];
}

// Length counts GBK bytes: 100 Chinese characters of two bytes make 200 and pass, 101 make 202 and
// are refused. Nothing is trimmed, so a single space passes as a name.
std::optional<NameRefusal> checkName(Kind kind, const QString &name, bool isNew)
{
    const Catalogue &c = catalogue(kind);
    if (name.isEmpty())
        return NameRefusal{QString::fromUtf8(c.emptyMessage), c.focusOnEmpty};
    // Also on 修改: a longer unit name would be stored on one engine and
    // refused on the other, and the goods dialogs refuse it anyway.
    if (gbk::byteLength(name) > nameByteLimit)
        return NameRefusal{QString::fromUtf8(isNew ? c.tooLongOnNew : c.tooLongOnModify), false};
    return std::nullopt;
}

QSqlQuery listQuery(const QSqlDatabase &db, Kind kind)
{
    Sql q(db, QStringLiteral("select 流水号, %1 from %2 order by 流水号").arg(columnOf(kind), tableOf(kind)));
    // Has to precede exec; it lets the reader of the list move backwards as well as forwards.
    q.query().setForwardOnly(false);
    q.exec();
    return std::move(q.query());
}

QStringList names(const QSqlDatabase &db, Kind kind)
{
    Sql q(db, QStringLiteral("select %1 from %2 order by 流水号").arg(columnOf(kind), tableOf(kind)));
    q.exec();
    QStringList out;
    while (q.next())
        out << q.text(0);
    return out;
}

qlonglong addName(const QSqlDatabase &db, Kind kind, const QString &name)
{
    return transact(db, [&] {
        Sql q(db, QStringLiteral("insert into %1 (%2) values (:name)").arg(tableOf(kind), columnOf(kind)));
        q.exec({{"name", name}});
        return lastInsertKey(q);
    });
}

bool renameEntry(const QSqlDatabase &db, Kind kind, qlonglong key, const QString &name)
{
    return executeWrite(db, QStringLiteral("update %1 set %2 = :name where 流水号 = :k").arg(tableOf(kind), columnOf(kind)),
                        {{"name", name}, {"k", key}})
        > 0;
}

bool deleteEntry(const QSqlDatabase &db, Kind kind, qlonglong key)
{
    return executeWrite(db, QStringLiteral("delete from %1 where 流水号 = :k").arg(tableOf(kind)), {{"k", key}}) > 0;
}

std::optional<PickRoute> pickRoute(Kind kind, int mode)
{
    for (const Route &r : routes)
        if (r.kind == kind && r.mode == mode)
            return r.route;
    return std::nullopt;
}

void registerPickReceiver(const QString &formClass, FormVariable variable)
{
    receivers().insert(formClass, std::move(variable));
}

QObject *pickReceiver(const QString &formClass)
{
    // An unregistered class yields an empty function, which must be tested because calling it
    // would throw.
    const FormVariable variable = receivers().value(formClass);
    return variable ? variable() : nullptr;
}

PickOutcome pickName(Kind kind, int mode, const QString &rowKey, const QString &name)
{
    if (rowKey.isEmpty() || name.isEmpty())
        return PickOutcome::NoRow;
    // Set before the message goes out, so the name is in place when the receiver handles it.
    currentFit.fitLocation = name;
    const std::optional<PickRoute> route = pickRoute(kind, mode);
    if (!route)
        return PickOutcome::NoPick;
    return sendFormMessage(pickReceiver(QString::fromUtf8(route->receiver)), route->message) ? PickOutcome::Delivered
                                                                                             : PickOutcome::NotOpen;
}

} // namespace okv::smallcat
