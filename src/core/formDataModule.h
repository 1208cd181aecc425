#pragma once
// The one database connection that every form and routine uses.

#include "platform/db/Database.h"

#include <QObject>
#include <QPointer>
#include <QSqlDatabase>

class TfrmDataModule : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};

inline QPointer<TfrmDataModule> frmDataModule;

namespace okv {

inline const QString appConnectionName = QStringLiteral("ADOConnection1");

// The program's connection (ADOConnection1). The database layer opens it again
// before a statement when it was lost.
QSqlDatabase db();
// Replaces the program's connection; throws DbError and leaves the previous
// one as it was on failure.
void connectApp(const ConnectionSettings &settings);

// The program's connection replaced by one for `settings` (a new connection
// when the engine changes). Unless keep() is called, the previous connection
// comes back when this goes. Throws DbError when `settings` cannot be opened;
// the previous connection is back then.
class ConnectionSwitch {
public:
    explicit ConnectionSwitch(const ConnectionSettings &settings);
    ~ConnectionSwitch();
    ConnectionSwitch(const ConnectionSwitch &) = delete;
    ConnectionSwitch &operator=(const ConnectionSwitch &) = delete;
    void keep();

private:
    void restore();
    QString m_previous; // a closed copy of the previous connection, when there was one
    bool m_kept = false;
};

} // namespace okv
