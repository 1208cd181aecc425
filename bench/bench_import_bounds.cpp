// What a small workbook crafted or saved carelessly costs the import: each
// file is written first, then opened and its first sheet read to the end by
// a process of its own, which prints the time, its peak resident memory and
// what came of it (refused, saying why, or the rows read).
//
//   bench_import_bounds [--freexl]
//
// --freexl also opens the .xls with FreeXL alone, as the import once did.
//
// The files: an .xls of 7 KB whose six sheets claim 65536 × 256 cells each;
// an .xlsx of 0.8 MB holding one cell of 100 MB; an .xlsx of 5.2 MB whose
// shared strings hold 400 MB of text. On a machine of 8 cores shared with
// other builds, each refused: the .xls in under 0.01 s at a peak of 10 MB
// (FreeXL alone 7.3 s at 1545 MB), the cell in 0.13 s at 12 MB, the shared
// strings in 1.1 s at 83 MB.

#include "OddWorkbooks.h"

#include "platform/sheets/SheetReader.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <freexl.h>

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

double peakMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// In the child: the workbook opened and its first sheet read, as the import window does.
int readOne(const QString &path)
{
    QElapsedTimer t;
    t.start();
    QString error;
    int rows = 0;
    if (const auto book = okv::sheet::openBook(path, &error)) {
        if (const auto stream = book->rows(0, &error)) {
            int row = 0;
            QList<okv::sheet::Cell> cells;
            while (stream->next(&row, &cells, &error))
                ++rows;
        }
    }
    const QString outcome = error.isEmpty() ? QStringLiteral("read %1 rows").arg(rows)
                                            : QStringLiteral("refused: %1").arg(error.section(QLatin1Char('\n'), 0, 0));
    out() << QStringLiteral("%1 s, peak %2 MB, %3")
                 .arg(t.elapsed() / 1000.0, 0, 'f', 2)
                 .arg(peakMb(), 0, 'f', 0)
                 .arg(outcome)
          << Qt::endl;
    return 0;
}

// In the child: FreeXL alone opening the file.
int freexlOne(const QString &path)
{
    QElapsedTimer t;
    t.start();
    const void *handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    if (handle)
        freexl_close(handle);
    out() << QStringLiteral("%1 s, peak %2 MB, FreeXL answered %3")
                 .arg(t.elapsed() / 1000.0, 0, 'f', 2)
                 .arg(peakMb(), 0, 'f', 0)
                 .arg(rc)
          << Qt::endl;
    return 0;
}

bool runChild(const QString &option, const QString &path)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {option, path});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
        out() << "  the reading process failed" << Qt::endl;
        return false;
    }
    out() << "  " << QString::fromUtf8(child.readAllStandardOutput()).trimmed() << Qt::endl;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"freexl", "also opens the .xls with FreeXL alone"});
    p.addOption({"read", "only reads this workbook (the child's work)", "path"});
    p.addOption({"freexl-read", "only opens this .xls with FreeXL (the child's work)", "path"});
    p.process(app);
    if (p.isSet("read"))
        return readOne(p.value("read"));
    if (p.isSet("freexl-read"))
        return freexlOne(p.value("freexl-read"));

    QTemporaryDir dir;
    if (!dir.isValid()) {
        out() << "no temporary folder" << Qt::endl;
        return 1;
    }
    using okvtest::books::XlsSheet;
    QList<XlsSheet> six;
    for (int i = 1; i <= 6; ++i)
        six << XlsSheet{QStringLiteral("Sheet%1").arg(i), {{65536, 256}}, QStringLiteral("名称")};
    struct File {
        QString name;
        QString what;
        std::function<QString(const QString &)> write;
    };
    const QList<File> files{
        {QStringLiteral("claims.xls"), QStringLiteral("six sheets claiming 65536 x 256 cells each"),
         [six](const QString &path) { return okvtest::books::writeXls(path, six); }},
        {QStringLiteral("cell.xlsx"), QStringLiteral("one cell of 100 MB"),
         [](const QString &path) { return okvtest::books::writeLongCell(path, qint64(100) << 20); }},
        {QStringLiteral("shared.xlsx"), QStringLiteral("400 MB of shared strings, 16384 of 25600 characters"),
         [](const QString &path) { return okvtest::books::writeSharedText(path, 16384, 25600); }},
    };
    bool ok = true;
    for (const File &file : files) {
        const QString path = dir.filePath(file.name);
        const QString error = file.write(path);
        if (!error.isEmpty()) {
            out() << file.name << ": could not write: " << error << Qt::endl;
            return 1;
        }
        out() << QStringLiteral("%1 (%2 KB), %3:").arg(file.name).arg(QFileInfo(path).size() / 1024).arg(file.what)
              << Qt::endl;
        ok = runChild(QStringLiteral("--read"), path) && ok;
        if (p.isSet("freexl") && file.name.endsWith(QLatin1String(".xls"))) {
            out() << "  FreeXL alone:" << Qt::endl;
            ok = runChild(QStringLiteral("--freexl-read"), path) && ok;
        }
    }
    return ok ? 0 : 1;
}
