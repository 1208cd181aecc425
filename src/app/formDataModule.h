#pragma once
// The one database connection that every form and routine uses.

#include "platform/Database.h"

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

// The program's connection (ADOConnection1), reopened on demand when it was closed.
QSqlDatabase db();
// Replaces the program's connection; throws DbError and leaves it closed on failure.
void connectApp(const ConnectionSettings &settings);
// Opens `settings` on a scratch connection and closes it again; throws DbError.
void probeConnection(const ConnectionSettings &settings);

} // namespace okv
