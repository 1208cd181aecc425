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
#include <QProgressBar>
#include <QProgressDialog>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

using okv::backup::Failure;

namespace {

const QString backupTitle = QStringLiteral("数据库备份");
const QString restoreTitle = QStringLiteral("数据库恢复");

// Shown while the database is copied; the program takes no input meanwhile.
// An SQLite file's copy says how far it has come, then that it is checked:
// `copying` names the copying, followed by the share done.
class BusyBox {
public:
    BusyBox(QWidget *parent, const QString &title, const QString &text, const QString &copying = QString())
        : m_box(text, QString(), 0, 0, parent), m_copying(copying)
    {
        m_box.setObjectName(QStringLiteral("BusyBox"));
        m_box.setWindowTitle(title);
        m_box.setWindowModality(Qt::ApplicationModal);
        m_box.setCancelButton(nullptr);
        m_box.setMinimumDuration(0);
        m_bar = new QProgressBar(&m_box);
        m_bar->setRange(0, 0);
        m_box.setBar(m_bar);
        m_box.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        QCoreApplication::processEvents();
        okv::backup::setProgressHook([this](const okv::backup::Progress &p) { showProgress(p); });
    }
    ~BusyBox()
    {
        okv::backup::setProgressHook({});
        close();
    }
    void close()
    {
        if (!m_box.isVisible())
            return;
        m_box.hide();
        QApplication::restoreOverrideCursor();
    }

private:
    // Called while the engine works on the database: painted at once, without
    // the event loop, which could run a window's statement meanwhile.
    void showProgress(const okv::backup::Progress &p)
    {
        using Step = okv::backup::Progress::Step;
        const auto mb = [](qint64 bytes) { return QString::number(bytes / 1048576.0, 'f', 1); };
        if (p.step == Step::Copying) {
            const int permille = p.total > 0 ? int(p.done * 1000 / p.total) : 0;
            m_box.setLabelText(QStringLiteral("%1，已完成 %2%（%3 / %4 MB）")
                                   .arg(m_copying)
                                   .arg(permille / 10)
                                   .arg(mb(p.done), mb(p.total)));
            m_bar->setRange(0, 1000);
            m_bar->setValue(permille);
        } else {
            m_box.setLabelText(QStringLiteral("正在检查数据库副本是否完好，请稍候……"));
            m_bar->setRange(0, 0);
        }
        m_box.repaint();
    }

    QProgressDialog m_box;
    QProgressBar *m_bar = nullptr;
    QString m_copying;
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

Failure foreign(const QString &detail)
{
    return Failure(Failure::Kind::Foreign, QStringLiteral("所选文件不是本系统的数据库备份"), detail);
}

// The version of this program's database that a file holds, told by its
// version table (none: the first version) and held to: every table of that
// version with its columns, or the file is refused as another program's.
// `versionValues` reads the 版本 column of the version table.
int backupVersion(const QMap<QString, QStringList> &tables, okv::Driver driver,
                  const std::function<QStringList()> &versionValues)
{
    if (tables.isEmpty())
        throw Failure(Failure::Kind::NotABackup, QStringLiteral("所选文件不是有效的数据库备份"),
                      QStringLiteral("文件中没有数据表"));
    int version = 1; // kept before versions were
    if (tables.contains(okv::setup::versionTable)) {
        if (!tables.value(okv::setup::versionTable).contains(QStringLiteral("版本")))
            throw foreign(QStringLiteral("表 %1 没有列 版本").arg(okv::setup::versionTable));
        for (const QString &v : versionValues()) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            if (!ok || n < 1)
                throw foreign(QStringLiteral("表 %1 中的 %2 不是本系统的版本号").arg(okv::setup::versionTable, v));
            version = std::max(version, n);
        }
    }
    // A newer version holds at least what this one has.
    const QStringList missing = okv::setup::missingFromVersion(tables, std::min(version, okv::setup::schemaVersion), driver);
    if (!missing.isEmpty()) {
        QString what = missing.mid(0, 3).join(QStringLiteral("、"));
        if (missing.size() > 3)
            what += QStringLiteral(" 等 %1 项").arg(missing.size());
        throw foreign(QStringLiteral("数据库版本 %1 应有的%2不在文件中").arg(version).arg(what));
    }
    if (version > okv::setup::schemaVersion)
        throw Failure(Failure::Kind::Failed, newerBackupText(version));
    return version;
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
    const int version = backupVersion(okv::setup::databaseTables(copy), okv::Driver::SQLite, [&copy] {
        QStringList values;
        QSqlQuery q(copy);
        if (q.exec(QStringLiteral("select 版本 from %1").arg(okv::setup::versionTable))) {
            while (q.next())
                values << q.value(0).toString();
        }
        return values;
    });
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

// A database of the server's that exists while the scope lasts, with a
// connection of ours open to it all along: that is how a cleanup tells it
// from one that a restore cut short left behind.
class ScratchDatabase {
public:
    // `ask`: a connection to the server.
    ScratchDatabase(const okv::backup::Server &server, const QSqlDatabase &ask)
        : m_server(server)
        , m_holder(QStringLiteral("okv_restore_holder_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        const bool mayCreate = okv::scalar(ask, QStringLiteral("select rolcreatedb or rolsuper from pg_roles "
                                                                    "where rolname = current_user")).toBool();
        if (!mayCreate)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("恢复旧版本的备份需要先在服务器上建立临时数据库，但数据库用户 %1 没有建立数据库的权限"
                                         "（CREATEDB）。请由数据库管理员授予该权限（ALTER ROLE %1 CREATEDB）后再恢复，"
                                         "数据库没有改动")
                              .arg(server.user));
        m_server.database = okv::backup::scratchDatabasePrefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
        try {
            okv::setup::ensurePostgresDatabase(m_server.settings());
            okv::openConnection(m_server.settings(), m_holder);
        } catch (const okv::DbError &e) {
            drop();
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("无法建立升级旧版本备份所需的临时数据库，数据库没有改动"),
                          e.detail().isEmpty() ? e.message() : e.detail());
        }
    }
    ~ScratchDatabase() { drop(); }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;
    const okv::backup::Server &server() const { return m_server; }

private:
    void drop()
    {
        QSqlDatabase::database(m_holder, false).close();
        QSqlDatabase::removeDatabase(m_holder);
        try {
            okv::setup::dropPostgresDatabase(m_server.settings());
        } catch (const okv::DbError &) {
            // The next restore or start drops it.
        }
    }

    okv::backup::Server m_server;
    QString m_holder;
};

// An older archive brought up to date away from the database it is to
// replace: restored into a scratch database, upgraded there and archived
// again into `upgraded`. A failure leaves the program's database untouched.
void upgradeArchive(const okv::backup::ServerHold &hold, const okv::backup::Server &server, const QString &archive,
                    const QString &upgraded)
{
    const ScratchDatabase scratch(server, hold.server());
    okv::backup::afterStep(QStringLiteral("scratch database made"));
    okv::backup::restorePostgres(scratch.server(), archive, okv::lockWaitMs());
    okv::backup::afterStep(QStringLiteral("scratch database filled"));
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
    okv::backup::afterStep(QStringLiteral("upgraded archive written"));
}

// The restore itself, the database taken from every other workstation from
// before the file is looked at until the end.
void restoreHeld(const okv::backup::Server &server, const QString &file)
{
    okv::backup::ServerHold hold(server);
    const QMap<QString, QStringList> tables = okv::backup::archiveTables(file);
    const int version = backupVersion(tables, okv::Driver::PostgreSQL, [&] {
        const qsizetype at = tables.value(okv::setup::versionTable).indexOf(QStringLiteral("版本"));
        QStringList values;
        for (const QStringList &row : okv::backup::archiveRows(file, okv::setup::versionTable))
            values << row.value(at);
        return values;
    });

    // What goes in is a backup of this version, so that one transaction
    // replaces every table.
    QTemporaryDir work(okv::backup::restoreWorkFolderTemplate());
    QString archive = file;
    if (version < okv::setup::schemaVersion) {
        if (!work.isValid())
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法建立临时文件夹"), work.errorString());
        archive = work.filePath(QStringLiteral("upgraded.data"));
        upgradeArchive(hold, server, file, archive);
    }
    hold.restore(archive, okv::lockWaitMs());
}

void restorePostgres(const QString &file)
{
    const okv::backup::Server server = okv::backup::Server::of(okv::db());
    // What restores cut short left; a restore that runs elsewhere keeps its own.
    okv::backup::dropLeftScratchDatabases(server);
    okv::backup::removeLeftWorkFolders();
    // Every connection of ours lets go first: taking the database would end them.
    closeProgramConnections();
    try {
        restoreHeld(server, file);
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

void restoreDatabaseFrom(const QString &file)
{
    if (okv::driverOf(okv::db()) == okv::Driver::PostgreSQL)
        restorePostgres(file);
    else
        restoreSqlite(file);
}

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
        BusyBox busy(parent, backupTitle, QStringLiteral("正在备份数据库，请稍候……"), QStringLiteral("正在写入备份文件"));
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
        BusyBox busy(parent, restoreTitle, QStringLiteral("正在恢复数据库，请稍候……"), QStringLiteral("正在复制备份文件"));
        restoreDatabaseFrom(file);
    } catch (const Failure &e) {
        if (e.kind() == Failure::Kind::Foreign)
            okv::msg::info(parent, restoreTitle,
                           withCause(QStringLiteral("所选文件不是本系统的数据库备份，恢复被取消，数据库没有改动"), QString(),
                                     e.detail()));
        else if (e.kind() == Failure::Kind::NotABackup)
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
