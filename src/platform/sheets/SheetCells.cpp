#include "SheetCells.h"

#include <QDate>
#include <QTime>

#include <cmath>

namespace okv::sheet {

const Cell &cellAt(const Rows &rows, qsizetype row, qsizetype column)
{
    static const Cell empty;
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows.at(row).size())
        return empty;
    return rows.at(row).at(column);
}

void trimRows(Rows &rows)
{
    for (auto &row : rows)
        while (!row.isEmpty() && row.constLast().type == Cell::Empty)
            row.removeLast();
    while (!rows.isEmpty() && rows.constLast().isEmpty())
        rows.removeLast();
}

QString dateText(double dayCount, DateKind kind)
{
    // To the nearest second, as a spreadsheet shows it.
    const qint64 seconds = std::llround(dayCount * 86400.0);
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const QDate day = QDate(1899, 12, 30).addDays(days);
    const QTime clock = QTime(0, 0).addSecs(int(seconds - days * 86400));
    switch (kind) {
    case DateKind::Date: return day.toString(QStringLiteral("yyyy-MM-dd"));
    case DateKind::DateTime: return day.toString(QStringLiteral("yyyy-MM-dd ")) + clock.toString(QStringLiteral("hh:mm:ss"));
    case DateKind::Time: return clock.toString(QStringLiteral("hh:mm:ss"));
    }
    return QString();
}

// How a number format shows a number: as a date, a time of day, both, or
// neither. Only the first section counts; quoted texts, escaped characters,
// fills and colours say nothing about it.
std::optional<DateKind> dateKindOfFormat(QString code)
{
    code.replace(QLatin1String("General"), QString(), Qt::CaseInsensitive);
    bool date = false;
    bool time = false;
    bool month = false;
    for (const QLatin1String ampm : {QLatin1String("AM/PM"), QLatin1String("A/P")}) {
        if (code.contains(ampm, Qt::CaseInsensitive)) {
            time = true;
            code.replace(ampm, QString(), Qt::CaseInsensitive);
        }
    }
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar ch = code.at(i).toLower();
        if (ch == u'"') {
            const qsizetype close = code.indexOf(QLatin1Char('"'), i + 1);
            i = close < 0 ? code.size() : close;
        } else if (ch == u'\\' || ch == u'_' || ch == u'*') {
            ++i;
        } else if (ch == u'[') {
            const qsizetype close = code.indexOf(QLatin1Char(']'), i + 1);
            const QString inner = code.mid(i + 1, (close < 0 ? code.size() : close) - i - 1).toLower();
            // [h], [mm], [ss]: elapsed time; anything else is a colour, a locale or a condition.
            if (!inner.isEmpty() && (inner.count(inner.at(0)) == inner.size())
                && (inner.at(0) == u'h' || inner.at(0) == u'm' || inner.at(0) == u's'))
                time = true;
            i = close < 0 ? code.size() : close;
        } else if (ch == u';') {
            break;
        } else if (ch == u'y' || ch == u'd') {
            date = true;
        } else if (ch == u'h' || ch == u's') {
            time = true;
        } else if (ch == u'm') {
            month = true;
        }
    }
    // An "m" next to hours or seconds is minutes.
    if (month && !time)
        date = true;
    if (date && time)
        return DateKind::DateTime;
    if (date)
        return DateKind::Date;
    if (time)
        return DateKind::Time;
    return std::nullopt;
}

// The built-in number formats that show dates and times (those from 27 on
// are the East Asian date formats).
std::optional<DateKind> builtInDateKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
        return DateKind::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 33) || (id >= 45 && id <= 47))
        return DateKind::Time;
    if (id == 22)
        return DateKind::DateTime;
    return std::nullopt;
}

double dayCountOfSerial(double serial, bool date1904)
{
    return date1904 ? serial + 1462 : (serial < 60 ? serial + 1 : serial);
}

QString cellTooLongText(int row, int column)
{
    return QStringLiteral("工作表第%1行第%2列的文字超过 %3 个字符（表格程序一个单元格最多保存的字数），没有读取")
        .arg(row + 1)
        .arg(column + 1)
        .arg(kCellChars);
}

QString stoppedText()
{
    return QStringLiteral("已停止读取工作簿");
}

QString xlsUnreadableText()
{
    return QStringLiteral("无法读取此Excel文件，请另存为.xlsx格式后再导入");
}

} // namespace okv::sheet
