// The system log dialog: newest first by the text of 时间 over more than a
// page, its count, deleting one row, clearing, and the export with its count row.

#include "TestSupport.h"
#include "formRecord.h"

#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <algorithm>

using okv::execute;

namespace {

// The insert leaves out 流水号, so the database supplies it, and the highest key is then read back as
// the new row's. That holds while keys rise and nothing else inserts in between.
qlonglong addRow(const QString &time, const QString &user, const QString &event)
{
    const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
    execute(fixture, QStringLiteral("insert into 日志 (时间, 用户, 事件) values (:t, :u, :e)"),
            {{"t", time}, {"u", user}, {"e", event}});
    return okv::scalar(fixture, QStringLiteral("select max(流水号) from 日志")).toLongLong();
}

// Reads what the model holds at this moment and does not call fetchMore, so a list that had loaded
// only part of its rows would come out short here. Hidden columns can be read too, since the view
// is bypassed.
QStringList column(const TfrmRecord &f, int c)
{
    QStringList out;
    const QAbstractItemModel *m = f.DBGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, c).data().toString();
    return out;
}

// Counts through okv::db(), while addRow writes through the fixture connection, so the result
// shows what is in the table whatever the grid displays.
int logRows()
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 日志"));
}

} // namespace

// Each test fills 日志 with addRow, shows a TfrmRecord, clicks its buttons and compares the grid,
// the count label and the table. A BoxRecorder stands in for the message boxes and must exist
// before the click that raises one.
class TestSystemLog : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Paths handed to the workbook opener during the current test. An empty list means that no
    // export reached the opening step.
    QStringList m_opened;

private slots:
    void initTestCase()
    {
        // A skip here skips the whole class, as every test needs the server.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
        // Exports are noted rather than opened in a spreadsheet program, and the noted path lets a
        // test read the file back.
        okv::workbook::setOpenerForTesting([this](const QString &path) { m_opened << path; });
    }
    void cleanupTestCase()
    {
        // The installed opener captures this object, so it must not outlive it.
        okv::workbook::setOpenerForTesting({});
        delete frmMain;
    }
    void init()
    {
        // A new database for each test and each data row, which is why the tests can expect exact
        // totals such as 3 or 450.
        m_db = std::make_unique<okvtest::TestDatabase>();
        m_opened.clear();
    }
    void cleanup()
    {
        for (const QString &p : std::as_const(m_opened))
            QFile::remove(p);
        // Dropped here because the assignment in init builds the new database before it would
        // release an old one.
        m_db.reset();
    }

    // A log-out moment has one blank, a log-in moment three: by text the
    // log-out of 08:00 comes before the log-in of 09:00 on the same day.
    void listIsNewestFirstByText()
    {
        addRow(QStringLiteral("2024-05-01   09:00:00"), QStringLiteral("张三"), QStringLiteral("登录系统"));
        addRow(QStringLiteral("2024-05-02   07:30:00"), QStringLiteral("李四"), QStringLiteral("登录系统"));
        addRow(QStringLiteral("2024-05-01 08:00:00"), QStringLiteral("张三"), QStringLiteral("退出系统"));
        TfrmRecord f;
        // Still the placeholder text: the records are counted on show, not in the constructor.
        QCOMPARE(f.Label1->text(), QStringLiteral("Label1"));
        f.show();
        QCOMPARE(f.Label1->text(), QStringLiteral("总记录数为:3"));
        QCOMPARE(frmMain->panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[系统日志]"));
        // The two moments of 05-01 agree up to the first blank. Next comes a further blank in the
        // 09:00 text and a 0 in the 08:00 text, and a blank sorts lower, so newest first puts
        // 08:00 above 09:00.
        QCOMPARE(column(f, TfrmRecord::ColTime),
                 (QStringList{QStringLiteral("2024-05-02   07:30:00"), QStringLiteral("2024-05-01 08:00:00"),
                              QStringLiteral("2024-05-01   09:00:00")}));
        QCOMPARE(column(f, TfrmRecord::ColUser),
                 (QStringList{QStringLiteral("李四"), QStringLiteral("张三"), QStringLiteral("张三")}));
        QVERIFY(f.DBGrid1->isColumnHidden(TfrmRecord::ColKey));
    }

    // 450 rows over 28 moments: rows of one moment straddle the page
    // boundaries, newest first and then by 流水号, the last one deletable.
    void moreThanAPage()
    {
        QList<std::pair<QString, qlonglong>> rows;
        {
            // addRow asks for the same fixture connection, so its inserts join this transaction
            // and 450 rows cost one commit.
            okv::Transaction t(m_db->fixture());
            for (int i = 1; i <= 450; ++i) {
                // 11 and 28 share no factor, so any 28 successive values of i hit each day from 01
                // to 28 once, out of order: i = 1, 2, 3 give days 12, 23, 06. Insertion order
                // therefore cannot pass for time order.
                const QString time = QStringLiteral("2024-05-%1 10:00:00").arg(1 + i * 11 % 28, 2, 10, QLatin1Char('0'));
                rows.append({time, addRow(time, QStringLiteral("甲"), QStringLiteral("登录系统"))});
            }
            t.commit();
        }
        // Pairs compare by time and then by key, both descending, so within one moment the higher
        // 流水号 comes first. The last entry is the lowest key of day 01, the row added at i = 28.
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a > b; });
        QStringList keys;
        for (const auto &r : rows)
            keys << QString::number(r.second);

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes;
        TfrmRecord f;
        f.show();
        QCOMPARE(f.Label1->text(), QStringLiteral("总记录数为:450"));
        QCOMPARE(column(f, TfrmRecord::ColKey), keys);
        f.DBGrid1->setFocus();
        // Control is needed to reach the last row; End alone stays within the current one.
        QTest::keyClick(f.DBGrid1, Qt::Key_End, Qt::ControlModifier);
        f.SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("您确实要删除吗?")});
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 日志 where 流水号 = %1").arg(keys.last())),
                 0);
        keys.removeLast();
        QCOMPARE(f.Label1->text(), QStringLiteral("总记录数为:449"));
        // Comparing the full list again shows that the other 449 rows kept their order after the
        // reload.
        QCOMPARE(column(f, TfrmRecord::ColKey), keys);
    }

    void deleteAsksAndRemovesTheSelectedRow_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void deleteAsksAndRemovesTheSelectedRow()
    {
        QFETCH(bool, yes);
        addRow(QStringLiteral("2024-05-01 10:00:00"), QStringLiteral("甲"), QStringLiteral("退出系统"));
        const qlonglong middle = addRow(QStringLiteral("2024-05-02 10:00:00"), QStringLiteral("乙"), QStringLiteral("退出系统"));
        addRow(QStringLiteral("2024-05-03 10:00:00"), QStringLiteral("丙"), QStringLiteral("退出系统"));
        okvtest::BoxRecorder boxes;
        boxes.answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        TfrmRecord f;
        f.show();
        // Newest first gives 丙, 乙, 甲, so row 1 is 乙. A middle row tells deleting the current row
        // apart from deleting the first or last.
        f.DBGrid1->setCurrentIndex(f.DBGrid1->model()->index(1, TfrmRecord::ColTime));
        f.SpeedButton2->click();
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("您确实要删除吗?"));
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[0].buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes[0].icon, okv::msg::Icon::Question);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 日志 where 流水号 = %1").arg(middle)),
                 yes ? 0 : 1);
        QCOMPARE(logRows(), yes ? 2 : 3);
        QCOMPARE(f.Label1->text(), QStringLiteral("总记录数为:%1").arg(yes ? 2 : 3));
        QCOMPARE(column(f, TfrmRecord::ColUser),
                 yes ? (QStringList{QStringLiteral("丙"), QStringLiteral("甲")})
                     : (QStringList{QStringLiteral("丙"), QStringLiteral("乙"), QStringLiteral("甲")}));
    }

    void deletingTheLastRowLeavesAnEmptyList()
    {
        addRow(QStringLiteral("2024-05-01 10:00:00"), QStringLiteral("甲"), QStringLiteral("退出系统"));
        // No answer is queued, yet the row is expected to go: the test relies on the recorder
        // accepting a question by default.
        okvtest::BoxRecorder boxes;
        TfrmRecord f;
        f.show();
        // No row is picked beforehand, so the dialog itself must have made one current on show.
        f.SpeedButton2->click();
        QCOMPARE(f.DBGrid1->model()->rowCount(), 0);
        QCOMPARE(f.Label1->text(), QStringLiteral("总记录数为:0"));

        // Nothing selected now: 删除 asks nothing, the export neither.
        boxes.boxes.clear();
        f.SpeedButton2->click();
        f.SpeedButton1->click();
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    void clearAsksAndEmptiesTheLog_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Yes") << true;
        QTest::newRow("No") << false;
    }

    void clearAsksAndEmptiesTheLog()
    {
        QFETCH(bool, yes);
        addRow(QStringLiteral("2024-05-01   10:00:00"), QStringLiteral("甲"), QStringLiteral("登录系统"));
        addRow(QStringLiteral("2024-05-02 10:00:00"), QStringLiteral("乙"), QStringLiteral("退出系统"));
        okvtest::BoxRecorder boxes;
        boxes.answers << (yes ? QMessageBox::Yes : QMessageBox::No);
        TfrmRecord f;
        f.show();
        f.SpeedButton3->click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("您确实要清空吗?")});
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
        QCOMPARE(logRows(), yes ? 0 : 2);
        // The table and the grid are checked separately, so a grid left stale after clearing would
        // fail here.
        QCOMPARE(f.DBGrid1->model()->rowCount(), yes ? 0 : 2);
        QCOMPARE(f.Label1->text(), QStringLiteral("总记录数为:%1").arg(yes ? 0 : 2));
    }

    void exportWritesTheListWithItsCount()
    {
        const qlonglong a = addRow(QStringLiteral("2024-05-01   09:00:00"), QStringLiteral("张三"), QStringLiteral("登录系统"));
        const qlonglong b = addRow(QStringLiteral("2024-05-01 18:00:00"), QStringLiteral("张三"), QStringLiteral("退出系统"));
        // The user name is all digits with leading zeros, which a numeric cell would turn into 12.
        const qlonglong c = addRow(QStringLiteral("2024-05-02   08:00:00"), QStringLiteral("0012"), QStringLiteral("登录系统"));
        okvtest::BoxRecorder boxes;
        TfrmRecord f;
        f.show();
        QVERIFY(f.SpeedButton1->text().isEmpty());
        QVERIFY(!f.SpeedButton1->icon().isNull());
        f.SpeedButton1->click();

        // value(0) yields an empty string if nothing was opened, so a missing export fails the
        // comparison instead of indexing out of range. The plain m_opened[0] below is covered by
        // the size check.
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("确认导出excel表吗？"), okvtest::exportDone(m_opened.value(0))}));
        QCOMPARE(boxes.boxes[0].buttons, okv::msg::Buttons::OkCancel);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("提示"));
        QCOMPARE(m_opened.size(), 1);

        okv::xlsx::Workbook wb;
        QVERIFY(wb.open(m_opened[0]));
        const okv::xlsx::Rows rows = wb.sheet(0);
        // One heading row, three records and the closing count row, which is therefore row 4.
        QCOMPARE(rows.size(), 5);
        auto text = [&rows](int r, int col) { return okv::xlsx::cellAt(rows, r, col).text; };
        QCOMPARE((QStringList{text(0, 0), text(0, 1), text(0, 2), text(0, 3)}),
                 (QStringList{QStringLiteral("流水号"), QStringLiteral("时间"), QStringLiteral("用户"), QStringLiteral("事件")}));
        const struct {
            qlonglong key;
            const char *time, *user, *event;
        } expected[] = {{c, "2024-05-02   08:00:00", "0012", "登录系统"},
                        {b, "2024-05-01 18:00:00", "张三", "退出系统"},
                        {a, "2024-05-01   09:00:00", "张三", "登录系统"}};
        for (int r = 0; r < 3; ++r) {
            // The key is written as a numeric cell, unlike the other three columns, hence the
            // comparison as double.
            QCOMPARE(okv::xlsx::cellAt(rows, r + 1, 0).number, double(expected[r].key));
            QCOMPARE(text(r + 1, 1), QString::fromUtf8(expected[r].time));
            QCOMPARE(text(r + 1, 2), QString::fromUtf8(expected[r].user)); // a code-like name stays text
            QCOMPARE(text(r + 1, 3), QString::fromUtf8(expected[r].event));
        }
        QCOMPARE(text(4, 0), QStringLiteral("满足条件记录的总数为：3条"));
    }

    void exportCancelledWritesNothing()
    {
        addRow(QStringLiteral("2024-05-01 18:00:00"), QStringLiteral("张三"), QStringLiteral("退出系统"));
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Cancel;
        TfrmRecord f;
        f.show();
        f.SpeedButton1->click();
        // One box only: after Cancel no completion message may follow.
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确认导出excel表吗？")});
        QVERIFY(m_opened.isEmpty());
    }
};

// The dialogs are widgets, so the generated main has to create a QApplication.
QTEST_MAIN(TestSystemLog)
#include "tst_systemlog.moc"
