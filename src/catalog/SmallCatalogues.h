#pragma once
// The three small catalogues of names: units (单位), storage locations
// (仓位目录) and customer regions (客户地域). Names may repeat; renaming or
// deleting one changes no goods row or customer that copied it. The unit and
// location lists also hand a picked name back to the form that opened them.
// No widgets here.

#include "platform/db/Database.h"

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace okv::smallcat {

enum class Kind { Units, Locations, Regions };

// What differs between the three lists.
struct Catalogue {
    Kind kind;
    const char *table;
    const char *column;
    const char *caption;       // window title
    const char *label;         // beside the name field
    const char *emptyMessage;  // new and modify
    const char *tooLongOnNew;
    const char *tooLongOnModify;
    bool focusOnEmpty;         // the name field takes the focus after the empty-name message
    bool focusGridOnShow;
};
const Catalogue &catalogue(Kind kind);

// GBK bytes a name may have.
inline constexpr int nameByteLimit = 200;

struct NameRefusal {
    QString message;
    bool focusField;
};
// Why `name` cannot be stored by 新建 (`isNew`) or 修改; nothing when it can.
std::optional<NameRefusal> checkName(Kind kind, const QString &name, bool isNew);

// 流水号 and name of every row, in the order entered. Executed and ready to read.
QSqlQuery listQuery(const QSqlDatabase &db, Kind kind);
// The names alone, in the same order: the drop-down lists of the goods dialogs.
QStringList names(const QSqlDatabase &db, Kind kind);

// Stores a new name as typed; returns its 流水号.
qlonglong addName(const QSqlDatabase &db, Kind kind, const QString &name);
// False when no row has that key (any more).
bool renameEntry(const QSqlDatabase &db, Kind kind, qlonglong key, const QString &name);
bool deleteEntry(const QSqlDatabase &db, Kind kind, qlonglong key);

// Where a pick goes for a catalogPickerMode: the message and the class of the
// receiving form. Units: 2, 3 new goods, 9, 10 modify goods. Locations: 4 new
// goods, 11 modify goods, 24 and 25 the warehouse transfer's source and
// target. Every other mode (the menu's 23 and 24 among them) picks nothing.
struct PickRoute {
    int message;
    const char *receiver;
};
std::optional<PickRoute> pickRoute(Kind kind, int mode);

// A receiving form registers its form variable once under its class name, e.g.
//   registerPickReceiver(QStringLiteral("TfrmHuoPinDiao"), [] { return frmHuoPinDiao.data(); });
using FormVariable = std::function<QObject *()>;
void registerPickReceiver(const QString &formClass, FormVariable variable);
// The open form of that class, or nullptr.
QObject *pickReceiver(const QString &formClass);

enum class PickOutcome {
    NoRow,     // no row key or no name: the list just closes
    Delivered, // fitLocation set and the message sent; the list closes
    NotOpen,   // fitLocation set, the receiver is not open; the list closes
    NoPick,    // fitLocation set, the mode picks nothing; the list stays open
};
// A pick of the row with this key and name in a list opened with `mode`.
PickOutcome pickName(Kind kind, int mode, const QString &rowKey, const QString &name);

} // namespace okv::smallcat
