// Times the import of a goods sheet as the import window runs it: the
// workbook read a row at a time while the rows go into one transaction.
// Writes the workbook first (shared strings, as a spreadsheet program saves
// one), then prints the time, the peak memory of the import alone, the rows
// per second and the longest time between two reports of the progress (the
// longest the window would go without its event loop).
//
//   bench_import [--rows 1000000] [--driver sqlite|postgresql ...]
//
// 10^6 goods rows (a 37 MB workbook, 2·10^6 shared strings), 8 cores shared
// with other builds (load 6-9): reading every row 16.5 s at a peak of 127 MB;
// the import on SQLite 48.2 s at 129 MB (longest between two reports 10 ms),
// on a local PostgreSQL 218.6 s at 128 MB (121 ms); the sheet held whole, as
// the import once read it, 33.3 s at 1557 MB before a row went in.

#include "BenchRun.h"

#include "admin/ExcelImport.h"
#include "core/formDataModule.h"
#include "platform/sheets/SheetReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace {

using okv::bench::out;

// A figure of /proc/self/status in MB: VmHWM, the peak resident memory
// since the last reset, or VmRSS, what the process holds now.
double statusMb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

double peakMb()
{
    return statusMb("VmHWM:");
}

// Starts the peak over from what the process holds now (Linux 4.0 on).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

bool writeGoods(const QString &path, int rows)
{
    lxw_workbook_options options{};
    options.use_zip64 = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return false;
    lxw_worksheet *ws = workbook_add_worksheet(wb, "货品");
    const QStringList fields = okv::admin::importFields(okv::admin::ImportTarget::Goods);
    for (int c = 0; c < fields.size(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), fields.at(c).toUtf8().constData(), nullptr);
    for (int r = 1; r <= rows; ++r) {
        const QByteArray no = QStringLiteral("HP%1").arg(r, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray name = QStringLiteral("螺丝钉 M%1").arg(r).toUtf8();
        worksheet_write_string(ws, lxw_row_t(r), 0, no.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 1, name.constData(), nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 2, "10x20", nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 3, "五金", nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 4, "个", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 6, 2.5 + r % 100, nullptr);
        worksheet_write_string(ws, lxw_row_t(r), 7, "正常仓", nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 11, r % 50, nullptr);
        worksheet_write_number(ws, lxw_row_t(r), 16, 4.0 + r % 100, nullptr);
    }
    return workbook_close(wb) == LXW_NO_ERROR;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"rows", "goods rows in the sheet", "rows", "1000000"});
    p.addOption({"write", "only writes the workbook to this file", "path"});
    p.process(app);
    const int rows = std::max(1000, p.value("rows").toInt());
    if (p.isSet("write"))
        return writeGoods(p.value("write"), rows) ? 0 : 1;

    try {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("goods.xlsx"));
        QElapsedTimer t;
        t.start();
        // By a process of its own: what the writer held would count as the import's.
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--write"), path, QStringLiteral("--rows"), QString::number(rows)});
        if (!writer.waitForFinished(-1) || writer.exitCode() != 0) {
            out() << "could not write the workbook" << Qt::endl;
            return 1;
        }
        out() << QStringLiteral("%1 goods rows written in %2 s: %3 MB")
                     .arg(rows)
                     .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                     .arg(QFileInfo(path).size() / 1048576.0, 0, 'f', 1)
              << Qt::endl;

        okv::bench::BenchDatabase database(p);

        out() << QStringLiteral("before reading: %1 MB held").arg(statusMb("VmRSS:"), 0, 'f', 0) << Qt::endl;
        // Reading alone: the workbook opened and every row read once.
        resetPeak();
        t.restart();
        QString error;
        {
            const auto book = okv::sheet::openBook(path, &error);
            const auto stream = book ? book->rows(0, &error) : nullptr;
            int row = 0, count = 0;
            QList<okv::sheet::Cell> cells;
            while (stream && stream->next(&row, &cells, &error))
                ++count;
            if (!error.isEmpty() || count != rows + 1) {
                out() << "reading failed: " << error << Qt::endl;
                return 1;
            }
        }
        out() << QStringLiteral("read every row: %1 s, peak %2 MB")
                     .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                     .arg(peakMb(), 0, 'f', 0)
              << Qt::endl;

        resetPeak();
        t.restart();
        const auto book = okv::sheet::openBook(path, &error);
        if (!book) {
            out() << "opening failed: " << error << Qt::endl;
            return 1;
        }
        okv::admin::ImportRequest request;
        request.target = okv::admin::ImportTarget::Goods;
        request.openRows = [&book](QString *why) { return book->rows(0, why); };
        qint64 longest = 0;
        QElapsedTimer sinceReport;
        sinceReport.start();
        request.progress = [&](int, int) {
            longest = std::max(longest, sinceReport.restart());
            return true;
        };
        const okv::admin::ImportResult result = okv::admin::importSheet(okv::db(), request);
        const double seconds = t.elapsed() / 1000.0;
        if (!result.imported || result.rowCount != rows) {
            out() << "import failed: " << result.messages.join(QLatin1Char(' ')) << Qt::endl;
            return 1;
        }
        out() << QStringLiteral("%1: %2 rows imported in %3 s (%4 rows/s), peak %5 MB, "
                                "longest between two progress reports %6 ms")
                     .arg(okv::driverName(database.driver()))
                     .arg(result.rowCount)
                     .arg(seconds, 0, 'f', 1)
                     .arg(qRound(rows / seconds))
                     .arg(peakMb(), 0, 'f', 0)
                     .arg(longest)
              << Qt::endl;

        // For comparison, last (what it frees stays with the process): the
        // sheet held whole, as the import once read it.
        resetPeak();
        t.restart();
        {
            const auto book = okv::sheet::openBook(path, &error);
            const okv::sheet::Rows all = book ? book->sheet(0, &error) : okv::sheet::Rows();
            if (!error.isEmpty() || all.size() != rows + 1) {
                out() << "reading whole failed: " << error << Qt::endl;
                return 1;
            }
        }
        out() << QStringLiteral("read the sheet whole: %1 s, peak %2 MB")
                     .arg(t.elapsed() / 1000.0, 0, 'f', 1)
                     .arg(peakMb(), 0, 'f', 0)
              << Qt::endl;
    } catch (const okv::DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
