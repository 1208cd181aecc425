#include "DatabaseBackup.h"

#include "RestoreSteps.h"
#include "core/AppConfig.h"
#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/Backup.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QApplication>
#include <QFileDialog>
#include <QProgressDialog>

using okv::backup::Failure;

namespace {

const QString backupTitle = QStringLiteral("数据库备份");
const QString restoreTitle = QStringLiteral("数据库恢复");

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
