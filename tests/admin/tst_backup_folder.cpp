// Where the backup's save dialog and the restore's open dialog start: in the
// folder of the last backup, kept in the account's config.ini, else in the
// user's documents; a config.ini shared with other accounts is not rewritten.

#include "TestSupport.h"
#include "AdminMenu.h"
#include "core/AppConfig.h"
#include "core/gUnitVemtrix.h"
#include "platform/IniFile.h"
#include "platform/backup/Backup.h"
#include "shell/formMain.h"

#include <QPushButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Resolves symbolic links, so a temporary directory reached through a link still compares equal to
// the path the dialog reports. A folder that doesn't exist gives an empty string, so both sides of
// a comparison must name existing folders.
QString canonical(const QString &folder)
{
    return QFileInfo(folder).canonicalFilePath();
}

} // namespace

// Each data row gets its own database, folder tree and environment from init(), so a folder kept
// by one row can't reach the next.
class TestBackupFolder : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_root;
    // The real values, read once in initTestCase() because init() overwrites both variables for
    // each row.
    QByteArray m_home, m_xdg;

    QString folder(const QString &name) const { return m_root->filePath(name); }
    QString config() const { return folder(QStringLiteral("account/oskavel/config.ini")); }

    // Opens 数据备份 or 数据恢复 from the menu; returns the folder its file
    // dialog showed first. With `save`, the person goes to that file's
    // folder, types its name and presses 保存; else cancels the dialog.
    QString openDialog(const QString &item, const QString &save = QString())
    {
        QString started;
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        // Captures the locals by reference, so the dialog has to finish within trigger(), before
        // openDialog() returns. Each path returns an int, as the lambda's deduced return type
        // requires.
        modal.handler = [&](QDialog *d) {
            auto *files = qobject_cast<QFileDialog *>(d);
            if (!files)
                return int(QDialog::Rejected);
            d->show();
            // Read before setDirectory() below, which would otherwise make every save report its
            // target folder as the start.
            started = canonical(files->directory().absolutePath());
            if (save.isEmpty())
                return int(QDialog::Rejected);
            files->setDirectory(QFileInfo(save).absolutePath());
            // These are object names inside Qt's own file dialog; a native one has no such
            // children, and the dialog is then rejected.
            auto *field = d->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            auto *buttons = d->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            QPushButton *ok = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
            if (!field || !ok)
                return int(QDialog::Rejected);
            field->setFocus();
            QTest::keyClicks(field, QFileInfo(save).fileName());
            if (!QTest::qWaitFor([ok] { return ok->isEnabled(); }, 60000)) {
                // qFail() records the failure but doesn't leave the function, hence the explicit
                // return that closes the dialog.
                QTest::qFail("the file dialog's 保存 stayed disabled after typing the name", __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            QTest::mouseClick(ok, Qt::LeftButton);
            return d->result();
        };
        frmMain->item(item)->trigger();
        return started;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
        registerAdminMenu(frmMain);
        m_home = qgetenv("HOME");
        m_xdg = qgetenv("XDG_CONFIG_HOME");
    }
    void cleanupTestCase()
    {
        delete frmMain;
    }
    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        m_root = std::make_unique<QTemporaryDir>();
        // "gone" is left out on purpose: the row for a removed folder needs a path that was never
        // made.
        for (const char *f : {"home/Documents", "account/oskavel", "earlier", "nightly"})
            QVERIFY(QDir().mkpath(folder(QString::fromLatin1(f))));
        // The account's own home and config.ini, where the program was set up.
        qputenv("HOME", QFile::encodeName(folder(QStringLiteral("home"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder(QStringLiteral("account"))));
        if (okvtest::engine() == okv::Driver::PostgreSQL) {
            const QString refusal = okv::backup::clientRefusal(okv::backup::Server::of(m_db->db()));
            if (!refusal.isEmpty()) {
                // Called by hand to put the environment back and drop the folder and database
                // before the skip leaves init().
                cleanup();
                QSKIP(qPrintable(refusal));
            }
        }
    }
    void cleanup()
    {
        qputenv("HOME", m_home);
        qputenv("XDG_CONFIG_HOME", m_xdg);
        m_root.reset();
        m_db.reset();
    }

    // For example, the second row keeps "earlier": the first dialog starts there, the backup goes
    // to nightly/a.data, and the next two dialogs start in nightly. In the shared row the backup
    // succeeds too, but its folder isn't kept, so they start in home/Documents again.
    void dialogsStartInTheLastBackupsFolder_data()
    {
        QTest::addColumn<QString>("kept");    // the folder config.ini names already
        QTest::addColumn<bool>("shared");     // config.ini readable by other accounts
        QTest::addColumn<QString>("first");   // where the first dialog starts
        QTest::addColumn<QString>("then");    // where both start after a backup into nightly/
        QTest::newRow("nothing kept yet") << "" << false << "home/Documents" << "nightly";
        QTest::newRow("kept by an earlier run") << "earlier" << false << "earlier" << "nightly";
        QTest::newRow("kept folder removed since") << "gone" << false << "home/Documents" << "nightly";
        QTest::newRow("config.ini shared with other accounts") << "" << true << "home/Documents" << "home/Documents";
    }
    void dialogsStartInTheLastBackupsFolder()
    {
        QFETCH(QString, kept);
        QFETCH(bool, shared);
        QFETCH(QString, first);
        QFETCH(QString, then);
        okv::IniFile ini;
        ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), m_db->settings().server);
        if (!kept.isEmpty())
            ini.setValue(QStringLiteral("Backup"), QStringLiteral("Folder"), folder(kept));
        QVERIFY(ini.save(config()));
        // Adds the read bits to the present ones, so the owner's rights stay as they were.
        if (shared)
            QVERIFY(QFile::setPermissions(config(), QFile::permissions(config()) | QFile::ReadGroup | QFile::ReadOther));
        // Proves the changed environment leads the program to this row's file before any dialog
        // can use it.
        QCOMPARE(okv::config::configPath(), config());
        QFile before(config());
        QVERIFY(before.open(QIODevice::ReadOnly));
        // Taken after the permission change and before the first backup, as the state the shared
        // file must still have at the end.
        const QByteArray text = before.readAll();
        const QFile::Permissions mode = before.permissions();

        QCOMPARE(openDialog(QStringLiteral("FileOpenItem"), folder(QStringLiteral("nightly/a.data"))),
                 canonical(folder(first)));
        // Without a finished backup, an unchanged start folder in the shared row would prove
        // nothing.
        QVERIFY(QFile::exists(folder(QStringLiteral("nightly/a.data"))));
        QCOMPARE(openDialog(QStringLiteral("FileOpenItem")), canonical(folder(then)));
        // FileOpenItem opened the backup's save dialog; FileCloseItem opens the restore's, which
        // must start in the same folder.
        QCOMPARE(openDialog(QStringLiteral("FileCloseItem")), canonical(folder(then)));
        if (shared) {
            QFile after(config());
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), text);
            QCOMPARE(after.permissions(), mode);
        }
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBackupFolder)
#include "tst_backup_folder.moc"
