// Times the customer, supplier, goods and log windows on large tables: opening
// each window, one search keystroke, re-finding a row after an edit, and the
// export of a whole list. Prints the median of several runs of each.
//
//   bench_lists [--driver sqlite|postgresql] [--server host:port] [--user u]
//               [--rows 100000] [--runs 15] [--keep]

#include "BenchRun.h"
#include "Customers.h"
#include "FormMessages.h"
#include "PagedList.h"
#include "StockData.h"
#include "formDataModule.h"
#include "formRecord.h"
#include "frmChooseCustom.h"
#include "frmChooseGYS.h"
#include "frmCustom.h"
#include "frmSelectFit.h"
#include "frmWangLaiDanWei.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <algorithm>

using okv::bench::medianMs;
using okv::bench::out;
using okv::bench::report;

namespace {

// A query giving the numbers 1 to :n in a column `i`; the caller binds `n`. The recursive form
// yields its first row before it tests the limit, so it needs n of at least 1, which main's
// minimum of 1000 ensures.
QString series(bool pg)
{
    return pg ? QStringLiteral("SELECT generate_series(1, :n) AS i")
              : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :n) "
                               "SELECT i FROM s");
}

// SQL text that writes the number `e` with leading zeros: "i % 20" at width 2 gives '07' for i =
// 27. The brackets make the cast take the whole expression, as :: binds tighter than %. `w` must
// hold the largest value, for lpad cuts longer text down to the width while printf lets it grow.
QString pad(bool pg, const QString &e, int w)
{
    const QString width = QString::number(w);
    return pg ? QStringLiteral("lpad((") + e + QStringLiteral(")::text, ") + width + QStringLiteral(", '0')")
              : QStringLiteral("printf('%0") + width + QStringLiteral("d', ") + e + QLatin1Char(')');
}

// `rows` customers, suppliers and log rows generated inside the database,
// and a goods catalogue of `rows` goods rows.
void generate(const QSqlDatabase &db, int rows)
{
    const bool pg = okv::driverOf(db) == okv::Driver::PostgreSQL;
    // goodsRows counts items times locations, so 100000 rows over the default 20 locations stand
    // for 5000 items.
    okv::bench::StockDataShape shape;
    shape.goodsRows = rows;
    okv::bench::generateStockData(db, shape);

    okv::Transaction tx(db);
    const QString i6 = pad(pg, QStringLiteral("i"), 6);
    const QString i3 = pad(pg, QStringLiteral("i % 1000"), 3);
    // Row 1234 gets the number KH001234 and the 助记码 KH234, so each 助记码 comes back every 1000 rows.
    // The three texts must go in by one arg call, which replaces in a single pass: on SQLite the
    // first holds printf('%06d', i), and a chained call would take its %06 for a place marker.
    okv::execute(db, QStringLiteral("INSERT INTO 客户目录 (客户编号, 客户名称, 助记码, 客户折扣, 联系人, 联系电话, 地址, "
                                    "传真, 邮编, Email, 会员编号, 备注, 登记时间) "
                                    "SELECT 'KH' || %1, '客户' || %1 || '商行', 'KH' || %2, 0.9, '联系人' || %2, "
                                    "'1380' || %1, '地址' || %2 || '号', '0571' || %1, '310000', 'a' || %1 || '@b.cn', "
                                    "'M' || %1, '备注', '2024-01-01' FROM (%3) s")
                         .arg(i6, i3, series(pg)),
                 {{"n", rows}});
    okv::execute(db, QStringLiteral("INSERT INTO 往来单位 (ID, 单位名称, 助记码, 联系人, 联系电话, 传真, 邮编, 地址, Email, "
                                    "QQ, 帐号, 税号, 经营范围, 网址, 备注, 采购供应商) "
                                    "SELECT 'DW' || %1, '单位' || %1 || '厂', 'DW' || %2, '联系人' || %2, '1390' || %1, "
                                    "'0571' || %1, '310000', '地址' || %2, 'd' || %1 || '@b.cn', '10' || %1, '帐号', "
                                    "'税号', '经营范围', 'www.b.cn', '备注' || %2, 1 FROM (%3) s")
                         .arg(i6, i3, series(pg)),
                 {{"n", rows}});
    // One log row every 15 minutes, 96 a day: 100000 rows reach from the start of 2020 to November
    // 2022. Both branches give the same text form of date and time.
    const QString time = pg ? QStringLiteral("to_char(timestamp '2020-01-01' + i * interval '15 minutes', "
                                             "'YYYY-MM-DD HH24:MI:SS')")
                            : QStringLiteral("datetime('2020-01-01', '+' || (i * 15) || ' minutes')");
    // Here too one arg call fills all three places. The space in `i % 2` keeps that percent sign
    // from being read as a place marker.
    okv::execute(db, QStringLiteral("INSERT INTO 日志 (时间, 用户, 事件) SELECT %1, '操作员' || %2, "
                                    "CASE WHEN i % 2 = 0 THEN '登录系统' ELSE '退出系统' END FROM (%3) s")
                         .arg(time, pad(pg, QStringLiteral("i % 20"), 2), series(pg)),
                 {{"n", rows}});
    tx.commit();
    // Run after the commit, for the statistics that generateStockData refreshed date from before
    // these three tables were filled.
    QSqlQuery analyse(db);
    analyse.exec(QStringLiteral("ANALYZE"));
}

// Handles the events that are pending, painting among them, so their cost falls inside the step
// being timed and not into the next one. It does not wait for timers that are not yet due.
void settle()
{
    QCoreApplication::processEvents();
}

// Each keystroke of `typed` in turn, one a run, as the text grows and starts again.
QString keystroke(const QString &typed, int run)
{
    // A negative run counts as run 0. With the ten characters of 客户012345商行, run 0 gives 客, run 9
    // the whole text and run 10 starts over at 客. `typed` must not be empty, as its size is the
    // divisor.
    return typed.left(1 + (run < 0 ? 0 : run) % typed.size());
}

// The 流水号 of a row far beyond the first page.
QString farKey(const QString &table, int run)
{
    // Each further run moves 37 rows on, so run 2 reads at offset 50074 and does not ask for the
    // row of the run before. The table needs more rows than the offset for a key to be found. Its
    // name is put into the text because SQL cannot bind a table name.
    return okv::scalar(okv::db(), QStringLiteral("SELECT 流水号 FROM %1 ORDER BY 流水号 LIMIT 1 OFFSET :o").arg(table),
                       {{"o", 50000 + 37 * (run < 0 ? 0 : run)}})
        .toString();
}

// Clicks an export button with every question answered Ok, the file removed;
// reports the median time and the longest time in which the window's event
// loop did not run (a timer's ticks, apart by more than their interval).
void reportExport(const char *what, int runs, QPushButton *button)
{
    // Both hooks stay set beyond this call unless cleared, which is done below before the figures
    // are reported.
    okv::msg::setResponder([](const okv::msg::Box &) { return QMessageBox::Ok; });
    okv::workbook::setOpenerForTesting([](const QString &path) { QFile::remove(path); });
    QElapsedTimer sinceTick;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(5);
    // Every tick takes the time since the one before. A loop that runs freely gives about the 5 ms
    // interval, so only a figure well above that means the window stood still.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.restart());
    });
    const double ms = medianMs(runs, [&](int) {
        // Started before the click, so the wait for the first tick counts as well.
        sinceTick.start();
        ticks.start();
        button->click();
        // Covers the stretch from the last tick to the end of the click. If the export never ran
        // the event loop, no tick came and this is the whole click.
        longest = std::max(longest, sinceTick.elapsed());
        ticks.stop();
    });
    okv::workbook::setOpenerForTesting({});
    okv::msg::setResponder({});
    // The time is a median, but `longest` is the worst gap over all the runs together.
    report(what, ms);
    report("      longest the window went without its event loop", double(longest));
}

// A window made, shown and painted.
template <class Form>
double openMs(int runs)
{
    // The form is deleted inside the step, so the time includes taking the window down, and no
    // earlier window is left to receive events in the next run.
    return medianMs(runs, [](int) {
        auto *form = new Form;
        form->resize(1200, 700);
        form->show();
        settle();
        delete form;
    });
}

// One keystroke of `typed` a run, as the text grows and starts again.
double typingMs(int runs, QLineEdit *edit, const QString &typed)
{
    return medianMs(runs, [&](int i) {
        edit->setText(keystroke(typed, i));
        settle();
    });
}

// Texts that no row holds, typed by turns.
double noHitMs(int runs, QLineEdit *edit)
{
    // QLineEdit signals a change only when the text differs, so one fixed text would set off a
    // single search. The turns hold for run -1 too: -1 % 2 is -1, which counts as true.
    return medianMs(runs, [&](int i) {
        edit->setText(i % 2 ? QStringLiteral("无此名称") : QStringLiteral("无此名"));
        settle();
    });
}

// An editor's message that a row far down `table` changed, its key in `key`
// (the keys looked up before the clock runs).
double refindMs(int runs, QWidget *form, int message, QString &key, const QString &table)
{
    // Holds runs + 1 keys, the first for run -1; hence the i + 1 below, which takes run 0 to index
    // 1 and the last run to the last key.
    QStringList keys;
    for (int i = -1; i < runs; ++i)
        keys << farKey(table, i);
    return medianMs(runs, [&, message](int i) {
        // `key` refers to the caller's shared field, which has to hold the row before the message
        // goes out.
        key = keys.at(i + 1);
        sendFormMessage(form, message);
        settle();
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, since that is when Qt picks its platform plugin. A value
    // already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"rows", "customers, suppliers, goods rows and log rows", "rows", "100000"});
    p.process(app);
    // Text that is no number gives 0 and so ends up as 1000 rows.
    const int rows = std::max(1000, p.value("rows").toInt());
    const int runs = okv::bench::runsOption(p);
    // An export goes through the whole table, so three runs at most are made of it.
    const int exportRuns = std::min(runs, 3);

    try {
        // Declared first in the try block, so it outlives every window made below.
        okv::bench::BenchDatabase database(p);
        QElapsedTimer gen;
        gen.start();
        generate(okv::db(), rows);
        // Counts what the tables hold rather than repeating `rows`. The names arrive as UTF-8
        // literals and go into the text as identifiers.
        auto countOf = [](const char *table) {
            return okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromUtf8(table)))
                .toLongLong();
        };
        out() << QStringLiteral("%1: %2 customers, %3 suppliers, %4 goods rows, %5 log rows, generated in %6 s")
                   .arg(okv::driverName(database.driver()))
                   .arg(countOf("客户目录"))
                   .arg(countOf("往来单位"))
                   .arg(countOf("货品目录"))
                   .arg(countOf("日志"))
                   .arg(gen.elapsed() / 1000.0, 0, 'f', 1)
            << Qt::endl;
        out() << QStringLiteral("median of %1 runs (exports: %2)").arg(runs).arg(exportRuns) << Qt::endl;

        // The customer list.
        report("customer list: open the window", openMs<TfrmCustom>(runs));
        {
            TfrmCustom form;
            form.resize(1200, 700);
            form.show();
            settle();
            form.ComboBox1->setCurrentIndex(1); // 按照客户名称查询
            report("    one search keystroke (客户名称 contains)", typingMs(runs, form.Edit1, QStringLiteral("客户012345商行")));
            report("    a search without a hit", noHitMs(runs, form.Edit1));
            // The last search had no hit. Emptying the field and going back to the first search
            // mode has the next figures measured without that text in force.
            form.Edit1->clear();
            form.ComboBox1->setCurrentIndex(0);
            settle();
            report("    re-find the row after an edit",
                   refindMs(runs, &form, WM_CUSTOMER_CHANGED, currentFit.editRowKey, QStringLiteral("客户目录")));
            reportExport("    export every customer", exportRuns, form.btnExport);
            // A new model for each run, so that no rows kept by an earlier one shorten the
            // reading. The difference from the export's time is what the rest of the export costs.
            report("      of which reading every row", medianMs(exportRuns, [](int) {
                       okv::paged::PagedListModel list(okv::db());
                       list.fill(okv::customers::listQuery(okv::db()));
                       list.allRows();
                   }));
        }

        // The customer picker.
        report("customer picker: open the window", openMs<TfrmChooseCustom>(runs));
        {
            TfrmChooseCustom picker;
            picker.show();
            settle();
            report("    one search keystroke (six columns contain)", typingMs(runs, picker.Edit1, QStringLiteral("KH012345")));
            report("    a search without a hit", noHitMs(runs, picker.Edit1));
        }

        // The supplier list and picker.
        report("supplier list: open the window", openMs<TfrmWangLaiDanWei>(runs));
        {
            TfrmWangLaiDanWei form;
            form.resize(1200, 700);
            form.show();
            settle();
            form.ComboBox1->setCurrentIndex(1); // 按照名称查询
            report("    one search keystroke (单位名称 contains)", typingMs(runs, form.Edit1, QStringLiteral("单位012345厂")));
            form.Edit1->clear();
            form.ComboBox1->setCurrentIndex(0);
            settle();
            reportExport("    export every supplier", exportRuns, form.btnExport);
        }
        report("supplier picker: open the window", openMs<TfrmChooseGYS>(runs));
        {
            auto *picker = new TfrmChooseGYS;
            picker->show();
            settle();
            // The full text DW123 is in the 助记码 of every row whose number ends in 123, about 100
            // of 100000, so even the last keystroke finds many rows.
            report("    one search keystroke (助记码 contains)", typingMs(runs, picker->Edit1, QStringLiteral("DW123")));
            picker->Edit1->clear();
            settle();
            report("    re-find the row after an edit",
                   refindMs(runs, picker, WM_SUPPLIER_CHANGED, currentFit.editRowKey, QStringLiteral("往来单位")));
            delete picker;
        }

        // The goods picker.
        fitListFilter = 1;
        // fitListFilter is a global and is set ahead of this, so the windows timed here and the
        // picker used below are made with the same value.
        report("goods picker: open the window", openMs<TfrmSelectFit>(runs));
        {
            auto *picker = new TfrmSelectFit;
            picker->show();
            settle();
            report("    one search keystroke (助记码 contains)", typingMs(runs, picker->EditContent, QStringLiteral("QXZ")));
            picker->EditContent->clear();
            settle();
            report("    re-find the row after an edit",
                   refindMs(runs, picker, WM_GOODS_CHANGED, currentFit.goodsRowKey, QStringLiteral("货品目录")));
            delete picker;
        }

        // The system log.
        report("system log: open the window", openMs<TfrmRecord>(runs));
        {
            auto *log = new TfrmRecord;
            log->show();
            settle();
            reportExport("    export every log row", exportRuns, log->SpeedButton1);
            delete log;
        }
    } catch (const okv::DbError &e) {
        // A database error in any step ends the whole run with code 1; the figures printed before
        // it stand.
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
