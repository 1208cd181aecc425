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
#include <QProgressBar>
#include <QProgressDialog>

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
