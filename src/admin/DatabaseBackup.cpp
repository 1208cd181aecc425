#include "DatabaseBackup.h"

#include "DbSetup.h"
#include "app/AppConfig.h"
#include "app/SchemaVersion.h"
#include "app/formDataModule.h"
#include "app/gUnitVemtrix.h"
#include "platform/Backup.h"
#include "platform/ConnectionHolders.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

using okv::backup::Failure;

namespace {

const QString backupTitle = QStringLiteral("数据库备份");
const QString restoreTitle = QStringLiteral("数据库恢复");

// Tables every version of the program's database has had: a file without
// them is no backup of it.
const QStringList programTables{QStringLiteral("用户管理"), QStringLiteral("权限组"), QStringLiteral("货品目录"),
                                QStringLiteral("出入库单"), QStringLiteral("出入库明细"), QStringLiteral("日志")};

// Shown while the database is copied; the program takes no input meanwhile.
class BusyBox {
public:
    BusyBox(QWidget *parent, const QString &title, const QString &text)
        : m_box(text, QString(), 0, 0, parent)
    {
        m_box.setObjectName(QStringLiteral("BusyBox"));
        m_box.setWindowTitle(title);
        m_box.setWindowModality(Qt::ApplicationModal);
        m_box.setCancelButton(nullptr);
        m_box.setMinimumDuration(0);
        m_box.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
    }
    ~BusyBox() { close(); }
    void close()
    {
        if (!m_box.isVisible())
            return;
        m_box.hide();
        QApplication::restoreOverrideCursor();
    }

private:
    QProgressDialog m_box;
};

QString withCause(const QString &text, const QString &message, const QString &detail)
{
    QString t = text;
    if (!message.isEmpty())
        t += QLatin1Char('\n') + message;
    if (!detail.isEmpty())
        t += QLatin1Char('\n') + detail;
    return t;
}

QString newerBackupText(int version)
{
    return QStringLiteral("备份的数据库版本（%1）高于本系统的版本（%2），恢复被取消。请使用新版本的程序。")
        .arg(version)
        .arg(okv::setup::schemaVersion);
}

void requireProgramTables(const std::function<bool(const QString &)> &has)
{
    for (const QString &t : programTables) {
        if (!has(t))
            throw Failure(Failure::Kind::NotABackup, QStringLiteral("所选文件不是有效的数据库备份"),
                          QStringLiteral("文件中没有数据表 %1").arg(t));
    }
}

QString upgradeFailedText(const QString &cause)
{
    return QStringLiteral("备份的数据库版本低于本系统的版本，升级没有成功：%1 请用数据库设置工具 oskavel-setup "
                          "升级数据库。")
        .arg(cause);
}

// The copy of an SQLite backup, before it goes in: the program's, not newer,
// brought up to date, in the write-ahead log like every database of ours.
void prepareSqliteCopy(const QSqlDatabase &copy)
{
    requireProgramTables([&copy](const QString &t) { return okv::setup::tableExists(copy, t); });
    const int version = okv::setup::storedVersion(copy);
    if (version > okv::setup::schemaVersion)
        throw Failure(Failure::Kind::Failed, newerBackupText(version));
    if (version < okv::setup::schemaVersion) {
        try {
            okv::setup::upgradeDatabase(copy, okv::setup::schemaStatements(okv::Driver::SQLite));
        } catch (const okv::DbError &e) {
            throw Failure(Failure::Kind::Failed, upgradeFailedText(e.message()), e.detail());
        }
    }
    okv::setup::useWriteAheadLog(copy);
}

// Everything of ours that holds the database lets go: the program's
// connection and the windows' workers.
void closeProgramConnections()
{
    QSqlDatabase::database(okv::appConnectionName, false).close();
    okv::holders::releaseAll();
}

// Opens the program's connection again and makes sure it can work on it; the
// windows' workers may then read again.
void reopenProgramConnections()
{
    okv::reopenIfLost(okv::db());
    const QString problem = okv::schemaVersionProblem(okv::db());
    if (!problem.isEmpty())
        throw okv::DbError(problem);
    okv::holders::resumeAll();
}

void restoreSqlite(const QString &file)
{
    okv::backup::restoreSqlite(okv::db().databaseName(), file, prepareSqliteCopy,
                               {closeProgramConnections, reopenProgramConnections});
}

// A database of the server's that exists while the scope lasts.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const okv::backup::Server &server)
        : m_server(server)
    {
        m_server.database = QStringLiteral("okv_restore_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        try {
            okv::setup::ensurePostgresDatabase(m_server.settings());
        } catch (const okv::DbError &e) {
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("无法建立升级旧版本备份所需的临时数据库，数据库没有改动"), e.message());
        }
    }
    ~ScratchDatabase()
    {
        try {
            okv::setup::dropPostgresDatabase(m_server.settings());
        } catch (const okv::DbError &) {
            // Left to the database administrator; it holds a copy of the backup only.
        }
    }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;
    const okv::backup::Server &server() const { return m_server; }

private:
    okv::backup::Server m_server;
};

// An older archive brought up to date away from the database it is to
// replace: restored into a scratch database, upgraded there and archived
// again into `upgraded`. A failure leaves the program's database untouched.
void upgradeArchive(const okv::backup::Server &server, const QString &archive, const QString &upgraded)
{
    const ScratchDatabase scratch(server);
    okv::backup::restorePostgres(scratch.server(), archive, okv::lockWaitMs());
    {
        const QString name = QStringLiteral("okv_restore_upgrade_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            const QSqlDatabase db = okv::openConnection(scratch.server().settings(), name);
            okv::setup::upgradeDatabase(db, okv::setup::schemaStatements(okv::Driver::PostgreSQL));
        } catch (const okv::DbError &e) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            throw Failure(Failure::Kind::Failed, upgradeFailedText(e.message()), e.detail());
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    okv::backup::backupPostgres(scratch.server(), upgraded);
}

void restorePostgres(const QString &file)
{
    const okv::backup::Server server = okv::backup::Server::of(okv::db());
    const QStringList tables = okv::backup::archiveTables(file);
    requireProgramTables([&tables](const QString &t) { return tables.contains(t); });
    int version = 1; // kept before versions were
    if (tables.contains(okv::setup::versionTable)) {
        for (const QStringList &row : okv::backup::archiveRows(file, okv::setup::versionTable))
            version = std::max(version, row.value(0).toInt());
    }
    if (version > okv::setup::schemaVersion)
        throw Failure(Failure::Kind::Failed, newerBackupText(version));

    // What goes in is a backup of this version, so that one transaction
    // replaces every table.
    QTemporaryDir work;
    QString archive = file;
    if (version < okv::setup::schemaVersion) {
        if (!work.isValid())
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法建立临时文件夹"), work.errorString());
        archive = work.filePath(QStringLiteral("upgraded.data"));
        upgradeArchive(server, file, archive);
    }

    closeProgramConnections();
    try {
        okv::backup::restorePostgres(server, archive, okv::lockWaitMs());
    } catch (...) {
        try {
            reopenProgramConnections();
        } catch (const okv::DbError &) {
            // The next action tries again.
        }
        throw;
    }
    reopenProgramConnections();
}

} // namespace

void FileOpenItemClick(QWidget *parent)
{
    okv::IniFile ini;
    ini.load(okv::config::configPath());
    sqlServerName = ini.value(QStringLiteral("ServerName"), QStringLiteral("ServerName"));
    const QSqlDatabase db = okv::db();
    const bool server = okv::driverOf(db) == okv::Driver::PostgreSQL;
    // pg_dump writes where it runs: on a workstation the file would not be
    // on the server's machine.
    if (server && !okv::backup::isThisMachine(sqlServerName)) {
        okv::msg::inform(parent, appTitle,
                         QStringLiteral("您现在是客户端,而您链接的是服务器端的数据库,请在服务器端备份"));
        return;
    }
    QFileDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (okv::execModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return;
    const QString file = dialog.selectedFiles().value(0);
    try {
        BusyBox busy(parent, backupTitle, QStringLiteral("正在备份数据库，请稍候……"));
        if (server)
            okv::backup::backupPostgres(okv::backup::Server::of(db), file);
        else
            okv::backup::backupSqlite(db, file);
    } catch (const Failure &e) {
        okv::msg::info(parent, backupTitle, withCause(QStringLiteral("数据库备份失败"), e.message(), e.detail()));
        return;
    } catch (const okv::DbError &e) {
        okv::msg::info(parent, backupTitle, withCause(QStringLiteral("数据库备份失败"), e.message(), e.detail()));
        return;
    }
    okv::msg::info(parent, backupTitle, QStringLiteral("数据库备份成功完成"));
}

void FileCloseItemClick(QWidget *parent)
{
    if (!okv::msg::ask(parent, QStringLiteral("系统提示"),
                       QStringLiteral("您确定要恢复数据库吗?一旦恢复将覆盖现在的数据您要继续吗")))
        return;
    QFileDialog dialog(parent, restoreTitle);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QStringLiteral("*.data"), QStringLiteral("*.*")});
    dialog.setDefaultSuffix(QStringLiteral("data"));
    const QString file = okv::execModal(&dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (file.isEmpty()) {
        okv::msg::inform(parent, appTitle, QStringLiteral("请选择要恢复的数据库备份文件"));
        return;
    }
    try {
        BusyBox busy(parent, restoreTitle, QStringLiteral("正在恢复数据库，请稍候……"));
        if (okv::driverOf(okv::db()) == okv::Driver::PostgreSQL)
            restorePostgres(file);
        else
            restoreSqlite(file);
    } catch (const Failure &e) {
        if (e.kind() == Failure::Kind::NotABackup)
            okv::msg::info(parent, restoreTitle,
                           withCause(QStringLiteral("所选文件不是有效的数据库备份，恢复被取消"), QString(), e.detail()));
        else
            okv::msg::info(parent, restoreTitle, withCause(QStringLiteral("数据库恢复失败!"), e.message(), e.detail()));
        return;
    } catch (const okv::DbError &e) {
        okv::msg::info(parent, restoreTitle, withCause(QStringLiteral("数据库恢复失败!"), e.message(), e.detail()));
        return;
    }
    okv::msg::info(parent, QStringLiteral("数据恢复"), QStringLiteral("数据库恢复成功完成！"));
}
