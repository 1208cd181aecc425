#include "DatabaseBackup.h"

#include "RestoreSteps.h"
#include "core/AppConfig.h"
#include "core/formDataModule.h"
#include "core/gUnitVemtrix.h"
#include "platform/backup/Backup.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"
#include "platform/backup/BackupStop.h"
#include "views/RestoreNotice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QShortcut>
#include <QStandardPaths>
#include <QThread>
#include <QUuid>
#include <QWindow>
#include <exception>
#include <unistd.h>
#include <memory>

using okv::backup::Failure;

namespace {

std::function<void(const okv::backup::Progress &)> &waitObserver()
{
    static std::function<void(const okv::backup::Progress &)> observer;
    return observer;
}

const QString backupTitle = QStringLiteral("数据库备份");
const QString restoreTitle = QStringLiteral("数据库恢复");

// Shown while the database is copied. It is painted before the work starts
// and kept painted while it goes on: a backup runs on a thread of its own
// (on a connection of its own) while this thread runs the event loop behind
// the modal box; a restore, which lets go of the program's connection and
// takes it up again, runs on this thread and lets the loop run whenever the
// copy reports how far it has come. An SQLite file's copy says how far it
// has come, then that it is checked: `copying` names the copying, followed by
// the share done. With `stoppable`, 停止 asks the work to stop.
class WaitDialog : public QProgressDialog {
public:
    using QProgressDialog::QProgressDialog;
    bool stoppable = false;

protected:
    // Stopping throws away a wait the office may have spent minutes on: only
    // a click on 停止 asks it. Esc and the window's close do nothing, nor
    // close the box over work going on.
    void reject() override {}
    void closeEvent(QCloseEvent *event) override { event->ignore(); }

public:
    void askStop()
    {
        okv::backup::requestStop();
        setLabelText(QStringLiteral("正在停止，请稍候……"));
        if (QPushButton *stop = findChild<QPushButton *>(QStringLiteral("stopButton")))
            stop->setEnabled(false);
    }
};

class BusyBox {
public:
    // `taken`: what the box says once a restore has taken the database.
    BusyBox(QWidget *parent, const QString &title, const QString &text, const QString &copying = QString(),
            bool stoppable = false, const QString &taken = QString())
        : m_box(text, QString(), 0, 0, parent), m_copying(copying), m_taken(taken)
    {
        okv::backup::clearStopRequest();
        m_box.setObjectName(QStringLiteral("BusyBox"));
        m_box.setWindowTitle(title);
        m_box.setWindowModality(Qt::ApplicationModal);
        m_box.setWindowFlag(Qt::WindowCloseButtonHint, false); // its close closes nothing
        m_box.setAutoClose(false);
        m_box.setAutoReset(false);
        if (stoppable) {
            auto *stop = new QPushButton(QStringLiteral("停止"), &m_box);
            stop->setObjectName(QStringLiteral("stopButton"));
            stop->setAutoDefault(false);
            // No key reaches it: Enter, a clerk's habit after typing, and
            // Space would press the focused button.
            stop->setFocusPolicy(Qt::NoFocus);
            m_box.setCancelButton(stop);
            // The box's own Esc shortcut for its cancel button.
            for (QShortcut *escape : m_box.findChildren<QShortcut *>())
                escape->setEnabled(false);
            // The box stays until the work has ended; the press only asks.
            // (QProgressDialog joins the two by name, so only the name parts them.)
            QObject::disconnect(&m_box, SIGNAL(canceled()), &m_box, SLOT(cancel()));
            QObject::connect(&m_box, &QProgressDialog::canceled, &m_box, [this] { m_box.askStop(); });
            m_box.stoppable = true;
        } else {
            m_box.setCancelButton(nullptr);
        }
        m_box.setMinimumDuration(0);
        m_bar = new QProgressBar(&m_box);
        m_bar->setRange(0, 0);
        m_box.setBar(m_bar);
        m_box.show();
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // A window manager maps the box a moment after it is shown; what is
        // painted before that is lost, so the work waits for it (a while at most).
        QElapsedTimer shown;
        shown.start();
        do {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } while (!(m_box.windowHandle() && m_box.windowHandle()->isExposed()) && shown.elapsed() < 2000);
        m_box.repaint();
        QCoreApplication::processEvents();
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

    // `work` on a thread of its own while the box stays painted and the
    // event loop runs; what it throws is thrown here. It must not use the
    // program's connection.
    void runAway(const std::function<void()> &work)
    {
        okv::backup::setProgressHook([this](const okv::backup::Progress &p) {
            QMetaObject::invokeMethod(&m_box, [this, p] { showProgress(p); }, Qt::QueuedConnection);
            if (waitObserver())
                waitObserver()(p);
        });
        std::exception_ptr thrown;
        QEventLoop loop;
        std::unique_ptr<QThread> thread(QThread::create([&work, &thrown] {
            try {
                work();
            } catch (...) {
                thrown = std::current_exception();
            }
        }));
        QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        thread->start();
        loop.exec();
        thread->wait();
        okv::backup::setProgressHook({});
        // The last reports queued before the end are shown, not lost.
        QCoreApplication::sendPostedEvents(&m_box);
        if (thrown)
            std::rethrow_exception(thrown);
    }

    // `work` on this thread; the event loop runs at each report of the copy.
    void runHere(const std::function<void()> &work)
    {
        okv::backup::setProgressHook([this](const okv::backup::Progress &p) {
            showProgress(p);
            if (waitObserver())
                waitObserver()(p);
            // Between the copy's steps, not inside a statement of any
            // connection: the check's reports come from inside one, and
            // showProgress paints the box without the event loop.
            if (p.step == okv::backup::Progress::Step::Copying || p.done == 0)
                QCoreApplication::processEvents();
        });
        work();
        okv::backup::setProgressHook({});
    }

private:
    void showProgress(const okv::backup::Progress &p)
    {
        if (okv::backup::stopRequested())
            return; // the box says it is stopping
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
        } else if (p.step == Step::Taken) {
            m_box.setLabelText(m_taken);
            m_bar->setRange(0, 0);
        } else {
            // A bar without an end moves only with the event loop: the seconds say it goes on.
            const qint64 seconds = p.done / 1000;
            m_box.setLabelText(seconds > 0 ? QStringLiteral("正在检查数据库副本是否完好，已用 %1 秒，请稍候……").arg(seconds)
                                           : QStringLiteral("正在检查数据库副本是否完好，请稍候……"));
            m_bar->setRange(0, 0);
        }
        // Painted now, each step seen.
        m_box.repaint();
    }

    WaitDialog m_box;
    QProgressBar *m_bar = nullptr;
    QString m_copying;
    QString m_taken;
};

// A failure says in Chinese what failed; the tool's or the database's own
// text, often English, is its detail behind the box's 显示详细信息.
void tellFailure(QWidget *parent, const QString &title, const QString &text, const QString &message,
                 const QString &detail)
{
    okv::msg::info(parent, title, message.isEmpty() ? text : text + QLatin1Char('\n') + message, detail);
}

// The file dialogs start in the folder of the last backup written or opened,
// kept in config.ini, else in the user's documents: never in whatever folder
// the program was started from.
const QString folderSection = QStringLiteral("Backup");
const QString folderKey = QStringLiteral("Folder");

QString startFolder()
{
    okv::IniFile ini;
    if (ini.load(okv::config::configPath())) {
        const QString kept = ini.value(folderSection, folderKey);
        if (!kept.isEmpty() && QFileInfo(kept).isDir())
            return kept;
    }
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// Written anew, config.ini becomes this account's and readable by it alone:
// a file of another account, or one other accounts read (the program
// folder's), is left as it is, and the dialogs then start in the documents.
void rememberFolder(const QString &file)
{
    const QString path = okv::config::configPath();
    const QFileInfo info(path);
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                      | QFile::WriteOther | QFile::ExeOther;
    if (!info.isFile() || info.ownerId() != ::geteuid() || (info.permissions() & others))
        return;
    okv::IniFile ini;
    if (!ini.load(path))
        return;
    const QString folder = QFileInfo(file).absolutePath();
    if (ini.value(folderSection, folderKey) == folder)
        return;
    ini.setValue(folderSection, folderKey, folder);
    ini.save(path);
}

} // namespace

void setWaitObserverForTesting(std::function<void(const okv::backup::Progress &)> observer)
{
    waitObserver() = std::move(observer);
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
    dialog.setDirectory(startFolder());
    if (okv::execModal(&dialog) != QDialog::Accepted || dialog.selectedFiles().value(0).isEmpty())
        return;
    const QString file = dialog.selectedFiles().value(0);
    try {
        BusyBox busy(parent, backupTitle, QStringLiteral("正在备份数据库，请稍候……"), QStringLiteral("正在写入备份文件"));
        if (server) {
            const okv::backup::Server where = okv::backup::Server::of(db);
            busy.runAway([where, file] { okv::backup::backupPostgres(where, file); });
        } else {
            // The worker's own connection to the file: a connection is used
            // only on the thread that opened it.
            okv::ConnectionSettings own;
            own.driver = okv::Driver::SQLite;
            own.server = db.databaseName();
            own.writable = true;
            busy.runAway([own, file] {
                const QString name = QStringLiteral("okv_backup_") + QUuid::createUuid().toString(QUuid::Id128);
                try {
                    okv::backup::backupSqlite(okv::openConnection(own, name), file);
                } catch (...) {
                    QSqlDatabase::database(name, false).close();
                    QSqlDatabase::removeDatabase(name);
                    throw;
                }
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            });
        }
    } catch (const Failure &e) {
        tellFailure(parent, backupTitle, QStringLiteral("数据库备份失败"), e.message(), e.detail());
        return;
    } catch (const okv::DbError &e) {
        tellFailure(parent, backupTitle, QStringLiteral("数据库备份失败"), e.message(), e.detail());
        return;
    }
    rememberFolder(file);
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
    dialog.setDirectory(startFolder());
    const QString file = okv::execModal(&dialog) == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    if (file.isEmpty()) {
        okv::msg::inform(parent, appTitle, QStringLiteral("请选择要恢复的数据库备份文件"));
        return;
    }
    rememberFolder(file);
    const bool server = okv::driverOf(okv::db()) == okv::Driver::PostgreSQL;
    RestoreDone restored;
    try {
        // A server's restore loads the rows in one transaction: stopped, the old data stays.
        // Until the database is taken, the office works on and the box says so.
        BusyBox busy(parent, restoreTitle, QStringLiteral("正在检查备份文件，请稍候……"), QStringLiteral("正在复制备份文件"),
                     server, QStringLiteral("正在恢复数据库，请稍候……"));
        busy.runHere([&file, &restored] { restored = restoreDatabaseFrom(file); });
    } catch (const Failure &e) {
        if (e.kind() == Failure::Kind::Foreign)
            tellFailure(parent, restoreTitle, QStringLiteral("所选文件不是本系统的数据库备份，恢复被取消，数据库没有改动"), QString(),
                        e.detail());
        else if (e.kind() == Failure::Kind::NotABackup)
            tellFailure(parent, restoreTitle, QStringLiteral("所选文件不是有效的数据库备份，恢复被取消"), QString(), e.detail());
        else
            tellFailure(parent, restoreTitle, QStringLiteral("数据库恢复失败!"), e.message(), e.detail());
        return;
    } catch (const okv::DbError &e) {
        tellFailure(parent, restoreTitle, QStringLiteral("数据库恢复失败!"), e.message(), e.detail());
        return;
    }
    QString done = QStringLiteral("数据库恢复成功完成！");
    // A restore whose account is not known says so in the same words as every workstation's notice.
    const okv::views::NoticeText taken = okv::views::takenText(restored.restore);
    if (!taken.text.isEmpty())
        done += QStringLiteral("\n\n") + taken.text;
    QStringList detail;
    if (!taken.detail.isEmpty())
        detail << taken.detail;
    // The list can run to hundreds of bills: the box names how many, its
    // detail lists them.
    if (!restored.unreadDates.isEmpty()) {
        done += QStringLiteral("\n\n备份中有 %1 张单据的日期不是有效的日期，已原样保留。单据的日期不能直接修改；"
                               "每张单据及其处理办法见详细信息。")
                    .arg(restored.unreadDates.size());
        detail << restored.unreadDates.join(QLatin1Char('\n'));
    }
    if (!restored.leftOut.isEmpty()) {
        QString what = restored.leftOut.mid(0, 3).join(QStringLiteral("、"));
        if (restored.leftOut.size() > 3)
            what += QStringLiteral(" 等 %1 项").arg(restored.leftOut.size());
        done += QStringLiteral("\n\n备份中本系统数据表以外的内容（%1）没有恢复，数据库中的保持原样。").arg(what);
    }
    // Said apart from the restore, which stands.
    if (restored.closedSince)
        done += QStringLiteral("\n\n恢复完成后，数据库已被数据库管理员关闭（不接受连接）：本程序在数据库重新开放之前不能再连接数据库。");
    else if (!restored.reconnectFailure.isEmpty())
        done += QStringLiteral("\n\n恢复完成后，本程序没有能重新连接数据库：%1").arg(restored.reconnectFailure);
    okv::msg::info(parent, QStringLiteral("数据恢复"), done, detail.join(QStringLiteral("\n\n")));
}
