#include "WorkbookExport.h"

#include "platform/MessageBox.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <xlsxwriter.h>

#include <cmath>
#include <exception>

namespace okv::workbook {

namespace {

const QString kTitle = QStringLiteral("提示");

std::function<void(const QString &)> &opener()
{
    static std::function<void(const QString &)> o;
    return o;
}

QString lxwReason(lxw_error e)
{
    return QString::fromUtf8(lxw_strerror(e));
}

bool isNumericType(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// The number a Number cell holds, when the value reads as one. Infinities
// and NaN have no cell form and stay text.
bool numberOf(const QVariant &v, double *out)
{
    bool ok = false;
    double d = 0;
    if (isNumericType(v)) {
        d = v.toDouble(&ok);
    } else {
        const QString t = v.toString().trimmed();
        if (!t.isEmpty())
            d = t.toDouble(&ok);
    }
    if (!ok || !std::isfinite(d))
        return false;
    *out = d;
    return true;
}

QString &folderOverride()
{
    static QString folder;
    return folder;
}

// Exports stay where the user finds them again: a folder of the program's in
// his documents.
QString exportFolder()
{
    if (!folderOverride().isEmpty())
        return folderOverride();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QString() : QDir(documents).filePath(QStringLiteral("Oskavel 导出"));
}

// The list's name as a file name: the title of the window (or of the first
// window around it that has one), without what file systems refuse.
QString listName(const QWidget *parent)
{
    QString title;
    for (const QWidget *w = parent; w && title.isEmpty(); w = w->parentWidget())
        title = w->windowTitle().trimmed();
    static const QRegularExpression refused(QStringLiteral(R"([\\/:*?"<>|\x00-\x1f]+)"));
    title.replace(refused, QStringLiteral("_"));
    while (title.startsWith(QLatin1Char('.')))
        title.remove(0, 1);
    title = title.left(60).trimmed();
    return title.isEmpty() ? QStringLiteral("导出") : title;
}

// Reserves a new file in the export folder, named after the list and the
// time; the file is created empty so that two exports never share it.
QString reservePath(const QWidget *parent, QString *error)
{
    const QString folder = exportFolder();
    // Qt gives an empty path when it knows no documents folder, which would mean the current one.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("无法建立导出文件夹 %1").arg(QDir::toNativeSeparators(folder));
        return {};
    }
    const QDir dir(folder);
    const QString stem = listName(parent) + QLatin1Char('-')
                       + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const QString path = dir.absoluteFilePath(
            attempt == 1 ? stem + QStringLiteral(".xlsx") : QStringLiteral("%1-%2.xlsx").arg(stem).arg(attempt));
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!f.exists()) {
            *error = QStringLiteral("无法在文件夹 %1 中建立文件（%2）")
                         .arg(QDir::toNativeSeparators(dir.path()), f.errorString());
            return {};
        }
    }
    *error = QStringLiteral("无法在文件夹 %1 中建立文件").arg(QDir::toNativeSeparators(dir.path()));
    return {};
}

// Spreadsheet programs read _xHHHH_ in a cell text as an escaped character;
// a text that holds such a run literally needs its underscore escaped.
QString protectEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    static const QRegularExpression run(QStringLiteral("_(x[0-9A-Fa-f]{4}_)"));
    QString out = text;
    return out.replace(run, QStringLiteral("_x005F_\\1"));
}

// `work` (reading and writing a list) on a thread of its own, so that the
// windows keep painting meanwhile. Clicks and keys wait for the first half
// second; a longer work shows a busy box that holds them off until it is
// done, so that no second export starts meanwhile.
void whileWaiting(QWidget *parent, const std::function<void()> &work)
{
    QThread *worker = QThread::create(work);
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer halfSecond;
    halfSecond.setSingleShot(true);
    QObject::connect(&halfSecond, &QTimer::timeout, &loop, &QEventLoop::quit);
    halfSecond.start(500);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!worker->isFinished()) {
        QProgressDialog box(QStringLiteral("正在导出，请稍候…"), QString(), 0, 0, parent);
        box.setObjectName(QStringLiteral("BusyBox"));
        box.setWindowTitle(kTitle);
        box.setWindowModality(Qt::ApplicationModal);
        box.setCancelButton(nullptr);
        box.setMinimumDuration(0);
        box.show();
        // Finished between the two waits: the signal is already queued.
        if (!worker->isFinished())
            loop.exec();
    }
    worker->wait();
    delete worker;
}

ReadTable readFromMemory(const Table &table)
{
    return {table.columns,
            [&table](const std::function<void(const QVariantList &)> &write) {
                for (const QVariantList &values : table.rows)
                    write(values);
            },
            [&table](qsizetype) { return table.closingRow; }};
}

QString writeRows(const ReadTable &table, const QString &path, qsizetype *rowsWritten);

void openWithDesktop(QWidget *parent, const QString &path)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        msg::warn(parent, kTitle,
                  QStringLiteral("没有能打开导出文件的程序，文件保存在：%1")
                      .arg(QDir::toNativeSeparators(path)));
}

} // namespace

QString countRow(qsizetype count, const QString &tail)
{
    return QStringLiteral("满足条件记录的总数为：") + QString::number(count) + QStringLiteral("条") + tail;
}

QString writeXlsx(const Table &table, const QString &path)
{
    qsizetype rows = 0;
    return writeRows(readFromMemory(table), path, &rows);
}

namespace {

QString writeRows(const ReadTable &table, const QString &path, qsizetype *rowsWritten)
{
    // Rows go straight to a scratch file, strings inline: a list of 100,000
    // rows would otherwise be held whole, with its shared-string index, until
    // the workbook closes.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *wb = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!wb)
        return QStringLiteral("无法建立工作簿");
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *textFormat = workbook_add_format(wb);
    if (!ws || !textFormat) {
        lxw_workbook_free(wb);
        return QStringLiteral("无法建立工作簿");
    }
    format_set_num_format(textFormat, "@");

    // The file is written only when the workbook is closed, so a failure
    // before that abandons the workbook and leaves the path untouched.
    auto abandon = [&](const QString &reason) {
        lxw_workbook_free(wb);
        return reason;
    };
    auto cellError = [](lxw_error e, qsizetype row, qsizetype col) {
        return QStringLiteral("第%1行第%2列：%3").arg(row + 1).arg(col + 1).arg(lxwReason(e));
    };

    const qsizetype columnCount = table.columns.size();
    // Column numbers are 16 bits wide in the writer: check before they wrap.
    const QString tooWide = QStringLiteral("列数超过工作表的上限 %1").arg(LXW_COL_MAX);
    if (columnCount > LXW_COL_MAX)
        return abandon(tooWide);

    for (qsizetype c = 0; c < columnCount; ++c) {
        const Column &col = table.columns.at(c);
        const bool text = col.kind == CellKind::Text;
        if (!text && col.width <= 0)
            continue;
        const double width = col.width > 0 ? col.width : LXW_DEF_COL_WIDTH;
        // The text format on the whole column keeps later typing as text too.
        const lxw_error e = worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), width,
                                                 text ? textFormat : nullptr);
        if (e != LXW_NO_ERROR)
            return abandon(cellError(e, 0, c));
    }

    auto formatOf = [&](qsizetype c) {
        return c < columnCount && table.columns.at(c).kind == CellKind::Text ? textFormat : nullptr;
    };
    auto writeText = [&](qsizetype row, qsizetype c, const QString &text) -> lxw_error {
        if (text.isEmpty())
            return LXW_NO_ERROR;
        return worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c),
                                      protectEscapes(text).toUtf8().constData(),
                                      formatOf(c));
    };

    for (qsizetype c = 0; c < columnCount; ++c) {
        const lxw_error e = writeText(0, c, table.columns.at(c).caption);
        if (e != LXW_NO_ERROR)
            return abandon(cellError(e, 0, c));
    }

    qsizetype row = 1;
    QString failed; // the rest of the rows is read, and written no more
    auto writeRow = [&](const QVariantList &values) {
        if (!failed.isEmpty())
            return;
        if (values.size() > LXW_COL_MAX) {
            failed = tooWide;
            return;
        }
        for (qsizetype c = 0; c < values.size(); ++c) {
            const QVariant &v = values.at(c);
            // A null read from PostgreSQL keeps its column's type, and would read as 0.
            if (v.isNull())
                continue;
            double number = 0;
            lxw_error e;
            if (c < columnCount && table.columns.at(c).kind == CellKind::Number && numberOf(v, &number))
                e = worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(c), number, nullptr);
            else
                e = writeText(row, c, v.toString());
            if (e != LXW_NO_ERROR) {
                failed = cellError(e, row, c);
                return;
            }
        }
        ++row;
    };
    try {
        table.read(writeRow);
    } catch (...) {
        lxw_workbook_free(wb);
        throw;
    }
    if (!failed.isEmpty())
        return abandon(failed);
    *rowsWritten = row - 1;

    const QString closingRow = table.closingRow ? table.closingRow(row - 1) : QString();
    if (!closingRow.isEmpty()) {
        const lxw_error e = writeText(row, 0, closingRow);
        if (e != LXW_NO_ERROR)
            return abandon(cellError(e, row, 0));
    }

    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        QFile::remove(path);
        return lxwReason(e);
    }
    return {};
}

} // namespace

bool confirmExport(QWidget *parent)
{
    return msg::ask(parent, kTitle, QStringLiteral("确认导出excel表吗？"), msg::Buttons::OkCancel,
                    msg::Icon::Information);
}

bool exportTable(QWidget *parent, const Table &table)
{
    return !table.rows.isEmpty() && confirmExport(parent) && exportConfirmed(parent, table);
}

bool exportConfirmed(QWidget *parent, const Table &table)
{
    return !table.rows.isEmpty() && exportConfirmed(parent, readFromMemory(table));
}

bool exportConfirmed(QWidget *parent, const ReadTable &table)
{
    QString error;
    const QString path = reservePath(parent, &error);
    qsizetype rows = 0;
    std::exception_ptr readFailure;
    if (!path.isEmpty())
        whileWaiting(parent, [&] {
            try {
                error = writeRows(table, path, &rows);
            } catch (...) {
                readFailure = std::current_exception();
            }
        });
    if (readFailure || (!path.isEmpty() && error.isEmpty() && rows == 0)) {
        QFile::remove(path);
        if (readFailure)
            std::rethrow_exception(readFailure);
        return false;
    }
    if (path.isEmpty() || !error.isEmpty()) {
        if (!path.isEmpty())
            QFile::remove(path);
        msg::warn(parent, kTitle, QStringLiteral("数据导出失败：") + error);
        return false;
    }

    // The text the user knows, and where the file is: the opener may fail
    // without a word, and the file stays.
    msg::info(parent, kTitle, QStringLiteral("数据导出完成!\n") + QDir::toNativeSeparators(path));
    if (opener())
        opener()(path);
    else
        openWithDesktop(parent, path);
    return true;
}

void setFolderForTesting(const QString &folder)
{
    folderOverride() = folder;
}

void setOpenerForTesting(std::function<void(const QString &path)> o)
{
    opener() = std::move(o);
}

} // namespace okv::workbook
