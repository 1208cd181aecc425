#include "MovementSummary.h"

#include "core/ReversalLedger.h"
#include "platform/BulkSql.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>
#include <vector>

namespace okv::stats {

namespace {

struct Statement {
    QString sql;
    QList<LedgerTerm> terms; // each bound
};

// One (编号, 名称, 仓位, 规格, 单位) row's figures: its first line's 流水号
// with the stock before it and its header's 流水号, the sums by side, the
// stock its lines moved as stored (结存 − 原有库存数量; for a built
// condition, which leaves lines out of the sums), and whether it shows.
struct Movement {
    qint64 firstKey = 0;
    qint64 firstHeader = 0;
    double opening = 0;
    std::array<double, 4> sums{}; // receipt quantity and amount, issue quantity and amount
    double net = 0;                // the stock every line moved, the condition aside
    unsigned present = 0;         // bit 0 opening, 2–5 the sums; 6 a line seen
    bool shown = false;
};

// The side a line's figures count on, and their sign there: 0 not on it.
// Receipts: lines 入库 or 相同 under headers 入库 or 盘点; issues: 出库 or 相同
// under 出库 or 盘点, a stocktaking loss (stored negative) with its sign
// turned. Red ink: a reversal's line stands on the side of the lines it
// undoes (its own header's direction turned), with its sign turned.
struct Sides {
    int receipt = 0, issue = 0;
};

Sides sidesOf(std::string_view direction, std::string_view type, bool reversal)
{
    static const QByteArray receiptWord = QByteArrayLiteral("入库"), issueWord = QByteArrayLiteral("出库"),
                            stocktakingWord = QByteArrayLiteral("盘点"), sameWord = QByteArrayLiteral("相同");
    const auto is = [](std::string_view text, const QByteArray &word) {
        return text == std::string_view(word.constData(), size_t(word.size()));
    };
    const bool taking = is(direction, stocktakingWord);
    const bool receiptLine = (taking || is(direction, receiptWord)) && (is(type, receiptWord) || is(type, sameWord));
    const bool issueLine = (taking || is(direction, issueWord)) && (is(type, issueWord) || is(type, sameWord));
    Sides s;
    if (reversal ? issueLine : receiptLine)
        s.receipt = reversal ? -1 : 1;
    if (reversal ? receiptLine : issueLine)
        s.issue = reversal || (taking && is(type, issueWord)) ? -1 : 1;
    return s;
}

bool isReversal(std::string_view kind)
{
    static const QByteArray word = reversalLedgerWord.toUtf8();
    return kind == std::string_view(word.constData(), size_t(word.size()));
}

// The goods-row columns every statement starts with, in the order the rows
// are shown.
const std::array<const char *, 5> keyColumns{"编号", "名称", "仓位", "规格", "单位"};

QString keyList()
{
    QStringList columns;
    for (const char *c : keyColumns)
        columns << QStringLiteral("出入库明细.") + QString::fromUtf8(c);
    return columns.join(QStringLiteral(", "));
}

// The WHERE of a run, and the condition that decides which lines the sums
// take and which may make a row show (empty: all).
struct Reach {
    QString where, counted;
};

Reach reachOf(Statement &st, const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach)
{
    Reach r{range.sql, QString()};
    st.terms << range;
    if (!filter.isEmpty() && reach == FilterReach::RowsOnly) {
        // A goods row's own columns: its lines are all in or all out, so
        // they may go before the sums.
        r.where += filter.andClause();
        st.terms << filter;
    } else if (!filter.isEmpty()) {
        r.counted = QStringLiteral("(%1)").arg(filter.sql);
        st.terms << filter;
    }
    return r;
}

const QString joinedLines = QStringLiteral(" FROM 出入库明细 JOIN 出入库单 ON 出入库单.ID = 出入库明细.ID");

// SQLite: every line of the range, folded into its row here as it is read:
// no sort of the lines, only of the rows at the end. Columns 0–4 the key;
// 5 流水号, 6 原有库存数量, 7 单据类别, 8 类型, 9 引用类别, 10 whether the
// posting is not reversed, 11 whether the condition takes the line, 12 数量,
// 13 金额, 14 结存, 15 the header's 流水号.
Statement linesStatement(const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach)
{
    Statement st;
    const Reach r = reachOf(st, range, filter, reach);
    st.sql = QStringLiteral("SELECT %1, 出入库明细.流水号, 出入库明细.原有库存数量, 出入库单.单据类别, 出入库明细.类型,"
                            " 出入库单.引用类别, 出入库单.是否红冲 = 0, %2, 出入库明细.数量, 出入库明细.金额, 出入库明细.结存,"
                            " 出入库单.流水号%3 WHERE %4")
                 .arg(keyList(), r.counted.isEmpty() ? QStringLiteral("1") : r.counted, joinedLines, r.where);
    return st;
}

void addLine(Movement &m, const BulkRow &line)
{
    const qint64 key = line.integer(5);
    if (!(m.present & 64) || key < m.firstKey) {
        m.firstKey = key;
        m.firstHeader = line.integer(15);
        m.opening = line.real(6);
        m.present = (m.present & ~1u) | (line.isNull(6) ? 0u : 1u);
    }
    m.present |= 64;
    const Sides sides = sidesOf(line.text(7), line.text(8), isReversal(line.text(9)));
    const double quantity = line.real(12), amount = line.real(13);
    m.net += line.real(14) - line.real(6);
    if (line.integer(11) == 0)
        return; // a line the condition leaves out
    if (line.integer(10) != 0)
        m.shown = true;
    for (int i = 0; i < 4; ++i) {
        const int sign = i < 2 ? sides.receipt : sides.issue;
        const int figure = 12 + i % 2;
        if (sign == 0 || line.isNull(figure))
            continue;
        m.sums[size_t(i)] += sign * (i % 2 == 0 ? quantity : amount);
        m.present |= 4u << i;
    }
}

// The join of a line with its row of a table of the (单据类别, 类型,
// reversal) triples that count on a side, holding the sign on each (NULL:
// not on it); lines the condition `also` leaves out find no row.
QString sidesJoin(const QString &also)
{
    const QStringList directions{QStringLiteral("入库"), QStringLiteral("出库"), QStringLiteral("盘点")},
        types{QStringLiteral("入库"), QStringLiteral("出库"), QStringLiteral("相同")};
    const auto weight = [](int sign) { return sign == 0 ? QStringLiteral("NULL") : QString::number(sign); };
    QStringList sides;
    for (const QString &direction : directions)
        for (const QString &type : types)
            for (const bool reversal : {false, true}) {
                const Sides s = sidesOf(direction.toStdString(), type.toStdString(), reversal);
                if (s.receipt != 0 || s.issue != 0)
                    sides << QStringLiteral("('%1', '%2', %3, %4, %5)")
                                 .arg(direction, type, reversal ? QStringLiteral("true") : QStringLiteral("false"),
                                      weight(s.receipt), weight(s.issue));
            }
    return QStringLiteral(" LEFT JOIN (VALUES %1) AS w(单据类别, 类型, 红冲, 收, 发) ON w.单据类别 = 出入库单.单据类别"
                          " AND w.类型 = 出入库明细.类型 AND w.红冲 = (出入库单.引用类别 IS NOT DISTINCT FROM '%2')%3")
        .arg(sides.join(QStringLiteral(", ")), reversalLedgerWord,
             also.isEmpty() ? QString() : QStringLiteral(" AND ") + also);
}

// PostgreSQL: the server sums the rows in a hash, each line finding its
// sides by a join on the table of them. Columns 0–4 the key; 5 the stock
// before its first line; 6–9 the sums; 10 its first line's 流水号; 11
// whether it shows; 12 with a built condition the movement of all its lines
// (else NULL); 13 its first line's header's 流水号.
Statement groupsStatement(const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach)
{
    Statement st;
    const Reach r = reachOf(st, range, filter, reach);
    const QString live = QStringLiteral("出入库单.是否红冲 = 0");
    const QString shown = r.counted.isEmpty() ? live : QStringLiteral("%1 AND %2").arg(live, r.counted);
    const QString side = sidesJoin(r.counted);
    // A built condition leaves lines out of the sums but not out of the
    // stock.
    const QString net = r.counted.isEmpty() ? QStringLiteral("NULL::float8")
                                            : QStringLiteral("SUM(出入库明细.结存 - 出入库明细.原有库存数量)");
    // Each row's first line rides in the aggregate: the least (流水号,
    // stock, header) triple; 流水号 is exact as a double far beyond any count
    // of lines.
    const QString firstLine =
        QStringLiteral("MIN(ARRAY[出入库明细.流水号::float8, 出入库明细.原有库存数量, 出入库单.流水号::float8])");
    st.sql = QStringLiteral("SELECT %1, (%2)[2], SUM(出入库明细.数量 * w.收), SUM(出入库明细.金额 * w.收),"
                            " SUM(出入库明细.数量 * w.发), SUM(出入库明细.金额 * w.发), (%2)[1]::bigint,"
                            " MAX(CASE WHEN %3 THEN 1 ELSE 0 END), %4, (%2)[3]::bigint%5%6 WHERE %7 GROUP BY %1")
                 .arg(keyList(), firstLine, shown, net, joinedLines, side, r.where);
    return st;
}

Movement groupOf(const BulkRow &row)
{
    Movement m;
    if (!row.isNull(5)) {
        m.opening = row.real(5);
        m.present |= 1;
    }
    for (int i = 0; i < 4; ++i)
        if (!row.isNull(6 + i)) {
            m.sums[size_t(i)] = row.real(6 + i);
            m.present |= 4u << i;
        }
    m.firstKey = row.integer(10);
    m.firstHeader = row.integer(13);
    m.shown = row.integer(11) != 0;
    m.net = row.real(12);
    m.present |= 64;
    return m;
}

// The lines that the stock before a goods row's first line of the range
// leaves out or takes in where bills were not posted in date order: its lines
// dated before the range but posted after that line, and its lines dated
// after the range but posted before it. A goods row's lines follow their
// headers' order, as every posting locks its goods rows before it writes a
// header: a header posted after the first line's header holds only lines
// posted after that line. Columns 0–2 the goods row; 3 流水号; 4 单据类别, 5
// 类型, 6 引用类别, 7 数量, 8 1 when dated before the range.
const QString outOfOrderColumns =
    QStringLiteral("SELECT 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, 出入库明细.流水号, 出入库单.单据类别,"
                   " 出入库明细.类型, 出入库单.引用类别, 出入库明细.数量,"
                   " CASE WHEN 出入库单.制单日期 < :rangeFrom THEN 1 ELSE 0 END");

// Those lines of every goods row whose first line's header was posted from
// `pastFirst` to `beforeLast` (流水号 of headers): the lines of the headers
// dated before the range and posted after `pastFirst`, and of those dated
// after it and posted before `beforeLast`.
Statement outOfOrderStatement(const QSqlDatabase &db, const LedgerTerm &range, const LedgerTerm &filter,
                               FilterReach reach, qint64 pastFirst, qint64 beforeLast)
{
    Statement st;
    st.terms << range << LedgerTerm{QString(), {{"pastFirst", pastFirst}, {"beforeLast", beforeLast}}};
    const QString headers = QStringLiteral("(出入库单.制单日期 < :rangeFrom AND 出入库单.流水号 > :pastFirst) OR (出入库单.制单日期"
                                           " >= :rangeEnd AND 出入库单.流水号 < :beforeLast)");
    QString rows;
    if (!filter.isEmpty() && reach == FilterReach::RowsOnly) {
        rows = filter.andClause();
        st.terms << filter;
    }
    // PostgreSQL cannot tell how few headers these are (their dates follow
    // their keys): the lines of each are read by the ID index, never by
    // hashing all lines.
    const QString lines = driverOf(db) == Driver::PostgreSQL
                              ? QStringLiteral(" FROM 出入库单 CROSS JOIN LATERAL (SELECT * FROM 出入库明细 WHERE"
                                               " 出入库明细.ID = 出入库单.ID OFFSET 0) AS 出入库明细")
                              : joinedLines;
    st.sql = outOfOrderColumns + QStringLiteral("%1 WHERE (%2)%3").arg(lines, headers, rows);
    return st;
}

// A goods row's key texts (null: NULL).
using GoodsKey = std::array<std::optional<std::string_view>, 3>;

// Those lines of these goods rows, from all their lines dated outside the
// range, read by the goods-row index.
Statement ownLinesStatement(const LedgerTerm &range, const std::vector<GoodsKey> &goods)
{
    Statement st;
    st.terms << range;
    LedgerTerm keys;
    QStringList each;
    for (size_t i = 0; i < goods.size(); ++i) {
        QStringList parts;
        for (size_t c = 0; c < 3; ++c) {
            const QString column = QStringLiteral("出入库明细.") + QString::fromUtf8(keyColumns[c]);
            const std::optional<std::string_view> &part = goods[i][c];
            if (!part) {
                parts << column + QStringLiteral(" IS NULL");
                continue;
            }
            const QByteArray name = QByteArrayLiteral("g") + QByteArray::number(qulonglong(i)) + char('a' + c);
            parts << QStringLiteral("%1 = :%2").arg(column, QString::fromLatin1(name));
            keys.binds.append({name, QString::fromUtf8(part->data(), qsizetype(part->size()))});
        }
        each << QStringLiteral("(%1)").arg(parts.join(QStringLiteral(" AND ")));
    }
    st.terms << keys;
    st.sql = outOfOrderColumns
             + QStringLiteral("%1 WHERE (出入库单.制单日期 < :rangeFrom OR 出入库单.制单日期 >= :rangeEnd) AND (%2)")
                   .arg(joinedLines, each.join(QStringLiteral(" OR ")));
    return st;
}

// The statement with each placeholder of its terms as an anonymous one, and
// their values in the order they stand: a term may stand more than once.
std::pair<QString, QList<QVariant>> positional(const Statement &st)
{
    QHash<QString, QVariant> values;
    for (const LedgerTerm &t : st.terms)
        for (const auto &[name, value] : t.binds)
            values.insert(QString::fromLatin1(name), value);
    static const QRegularExpression holder(QStringLiteral(":([A-Za-z_][A-Za-z0-9_]*)"));
    QString sql;
    QList<QVariant> bound;
    qsizetype at = 0;
    for (auto it = holder.globalMatch(st.sql); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const auto value = values.constFind(m.captured(1));
        if (value == values.cend())
            continue;
        sql += QStringView(st.sql).mid(at, m.capturedStart() - at);
        sql += QLatin1Char('?');
        bound << *value;
        at = m.capturedEnd();
    }
    sql += QStringView(st.sql).mid(at);
    return {sql, bound};
}

// A key column in a key's byte string: a NULL mark, or its length and
// UTF-8 bytes.
void appendKeyPart(QByteArray &key, const std::optional<std::string_view> &text)
{
    if (!text) {
        key += '\0';
        return;
    }
    const quint32 size = quint32(text->size());
    key += '\1';
    key.append(reinterpret_cast<const char *>(&size), sizeof size);
    key.append(text->data(), qsizetype(text->size()));
}

std::optional<std::string_view> keyPart(const BulkRow &row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<std::string_view>(row.text(column));
}

// The rows by their five key columns, each key kept as one byte string.
class Rows {
public:
    // The row of this key, found or begun.
    Movement &of(const BulkRow &row)
    {
        keyOf(row);
        const auto found = m_index.constFind(m_scratch);
        if (found != m_index.cend())
            return m_rows[size_t(*found)].movement;
        m_index.insert(m_scratch, qsizetype(m_rows.size()));
        return m_rows.emplace_back(Row{m_scratch, {}}).movement;
    }
    // A row of a key met only once.
    void add(const BulkRow &row, const Movement &m)
    {
        keyOf(row);
        m_rows.push_back(Row{m_scratch, m});
    }

    // Every row with its key texts (null: NULL), ordered by them bytewise,
    // NULL first, as both engines' binary order has them.
    struct Keyed {
        std::array<std::optional<std::string_view>, 5> key;
        const Movement *movement;
    };
    std::vector<Keyed> ordered() const
    {
        std::vector<Keyed> out;
        out.reserve(m_rows.size());
        for (const Row &r : m_rows) {
            Keyed k{{}, &r.movement};
            const char *at = r.key.constData();
            for (auto &column : k.key) {
                if (*at++ == '\0')
                    continue;
                quint32 size;
                std::memcpy(&size, at, sizeof size);
                at += sizeof size;
                column = std::string_view(at, size);
                at += size;
            }
            out.push_back(k);
        }
        std::sort(out.begin(), out.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
        return out;
    }

private:
    void keyOf(const BulkRow &row)
    {
        m_scratch.resize(0);
        for (int c = 0; c < int(keyColumns.size()); ++c)
            appendKeyPart(m_scratch, keyPart(row, c));
    }

    struct Row {
        QByteArray key;
        Movement movement;
    };
    QByteArray m_scratch;
    QHash<QByteArray, qsizetype> m_index;
    std::vector<Row> m_rows;
};

// A line posted out of date order: its 流水号, whether it is dated before
// the range (else after it), and its movement of stock.
struct OutOfOrder {
    qint64 key;
    bool before;
    double movement;
};

// Such lines by goods row (the key of 编号, 名称, 仓位).
using OutOfOrderLines = QHash<QByteArray, std::vector<OutOfOrder>>;

void readOutOfOrder(const QSqlDatabase &db, const Statement &st, OutOfOrderLines &lines)
{
    const auto [sql, values] = positional(st);
    BulkSql q(db, sql);
    QByteArray key;
    q.each(values, [&](const BulkRow &line) {
        key.resize(0);
        for (int c = 0; c < 3; ++c)
            appendKeyPart(key, keyPart(line, c));
        const Sides sides = sidesOf(line.text(4), line.text(5), isReversal(line.text(6)));
        lines[key].push_back({line.integer(3), line.integer(8) != 0, (sides.receipt - sides.issue) * line.real(7)});
    });
}

// Every figure as shown: to 8 decimals, which the grid's columns show whole,
// so that a row's texts balance and a cancelled pair reads 0, not 1e-17.
double settled(double figure)
{
    const double s = std::round(figure * 1e8) / 1e8;
    return s == 0 ? 0.0 : s;
}

// A goods row that shows: its rows (规格, 单位) as the entries `begin` to
// `end` of the shown rows, its figures added up (the opening as the stock
// before its first line of the range), and that line's 流水号 and its
// header's.
struct GoodsRow {
    size_t begin = 0, end = 0;
    std::array<double, 6> figures{}; // as SummaryFigures, 0 where nothing is there
    double net = 0;
    unsigned present = 0; // bit i: figure i is there
    qint64 first = 0, firstHeader = 0;
};

struct Split {
    std::vector<bool> own;  // by goods row: reads its own lines
    bool others = false;    // some goods row reads through the headers
    qint64 pastFirst = 0, beforeLast = 0; // the others' first lines' headers lie from one to the other
};

// Which goods rows read their own lines (see OutOfOrderSplit).
Split splitRows(const std::vector<GoodsRow> &goods, const OutOfOrderSplit &limits)
{
    const size_t fewRows = size_t(std::max(0, limits.fewRows));
    const qint64 farGap = limits.farGap;
    std::vector<size_t> order(goods.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(),
              [&goods](size_t a, size_t b) { return goods[a].firstHeader < goods[b].firstHeader; });
    const size_t n = order.size();
    const auto header = [&](size_t i) { return goods[order[i]].firstHeader; };
    size_t low = 0, high = 0; // the others, in that order
    if (n > fewRows) {
        high = n;
        for (size_t i = 1; i <= fewRows; ++i) {
            if (header(i) - header(i - 1) > farGap)
                low = i;
            if (header(n - i) - header(n - i - 1) > farGap)
                high = n - i;
        }
    }
    Split split;
    split.own.resize(n);
    for (size_t i = 0; i < n; ++i)
        split.own[order[i]] = i < low || i >= high;
    split.others = low < high;
    if (split.others) {
        split.pastFirst = header(low);
        split.beforeLast = header(high - 1);
    }
    return split;
}

} // namespace

MovementSummary movementSummary(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &filter,
                                FilterReach reach, const OutOfOrderSplit &limits)
{
    const LedgerTerm dates = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    const bool lines = driverOf(db) == Driver::SQLite;
    // With a built condition the sums leave lines out; the stocks never.
    const bool counted = !filter.isEmpty() && reach == FilterReach::RowsAndSums;
    Rows rows;
    std::vector<Rows::Keyed> ordered;
    std::vector<const Rows::Keyed *> shown;
    std::vector<GoodsRow> goods;
    std::vector<bool> own;
    OutOfOrderLines throughHeaders, ownLines;
    try {
        {
            const auto [sql, values] = positional(lines ? linesStatement(dates, filter, reach)
                                                        : groupsStatement(dates, filter, reach));
            BulkSql q(db, sql);
            if (lines)
                q.each(values, [&rows](const BulkRow &line) { addLine(rows.of(line), line); });
            else
                q.each(values, [&rows](const BulkRow &row) { rows.add(row, groupOf(row)); });
        }
        // The rows of one goods row come together: its figures are theirs
        // added up.
        ordered = rows.ordered();
        for (auto goodsRow = ordered.begin(); goodsRow != ordered.end();) {
            GoodsRow g;
            g.begin = shown.size();
            auto row = goodsRow;
            for (; row != ordered.end() && row->key[0] == goodsRow->key[0] && row->key[1] == goodsRow->key[1]
                   && row->key[2] == goodsRow->key[2];
                 ++row) {
                const Movement &m = *row->movement;
                if (row == goodsRow || m.firstKey < g.first) {
                    g.first = m.firstKey;
                    g.firstHeader = m.firstHeader;
                    g.figures[0] = m.present & 1 ? m.opening : 0;
                    g.present = (g.present & ~1u) | (m.present & 1);
                }
                g.net += m.net;
                bool moved = false;
                for (size_t i = 0; i < 4; ++i) {
                    if (!(m.present & (4u << i)))
                        continue;
                    g.figures[i + 1] += m.sums[i];
                    g.present |= 2u << i;
                    moved = moved || settled(m.sums[i]) != 0;
                }
                // Reversed postings and reversals that cancel out within the
                // range leave no row behind; one whose counterpart lies
                // outside does.
                if (m.shown || moved)
                    shown.push_back(&*row);
            }
            goodsRow = row;
            g.end = shown.size();
            if (g.end != g.begin)
                goods.push_back(g);
        }
        const Split split = splitRows(goods, limits);
        own = split.own;
        if (split.others)
            readOutOfOrder(db, outOfOrderStatement(db, dates, filter, reach, split.pastFirst, split.beforeLast),
                           throughHeaders);
        std::vector<GoodsKey> ownKeys;
        for (size_t i = 0; i < goods.size(); ++i)
            if (own[i]) {
                const Rows::Keyed &head = *shown[goods[i].begin];
                ownKeys.push_back({head.key[0], head.key[1], head.key[2]});
            }
        if (!ownKeys.empty())
            readOutOfOrder(db, ownLinesStatement(dates, ownKeys), ownLines);
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Other && e.kind() != DbError::Kind::Cancelled)
            throw;
        throw DbError(QStringLiteral("统计出入库汇总帐失败：数据库未能执行此操作。"), e.kind(), e.detail());
    }
    const auto text = [](const std::optional<std::string_view> &t) {
        return t ? QString::fromUtf8(t->data(), qsizetype(t->size())) : QString();
    };
    // 仓位, 规格 and 单位 repeat over the rows: one shared text each.
    QHash<QByteArray, QString> repeated;
    const auto sharedText = [&](const std::optional<std::string_view> &t) {
        if (!t)
            return QString();
        const QByteArray bytes = QByteArray::fromRawData(t->data(), qsizetype(t->size()));
        const auto found = repeated.constFind(bytes);
        if (found != repeated.cend())
            return *found;
        return *repeated.insert(QByteArray(bytes.constData(), bytes.size()), text(t));
    };
    // A goods row's opening is its stock at the end of the day before the
    // range in date order: the stock before its first line of the range, with
    // the lines posted out of date order put right; its closing is the
    // opening moved by the range's lines. Every figure of a row and of the
    // totals is settled alike, the closing from the settled others, so that
    // the shown texts balance.
    MovementSummary summary;
    summary.rows.reserve(qsizetype(shown.size()));
    std::array<double, 6> totals{};
    QByteArray goodsKey;
    for (size_t index = 0; index < goods.size(); ++index) {
        GoodsRow &g = goods[index];
        std::array<double, 6> &figures = g.figures;
        const Rows::Keyed &head = *shown[g.begin];
        goodsKey.resize(0);
        for (size_t c = 0; c < 3; ++c)
            appendKeyPart(goodsKey, head.key[c]);
        const OutOfOrderLines &outOfOrder = own[index] ? ownLines : throughHeaders;
        const auto found = outOfOrder.constFind(goodsKey);
        if (found != outOfOrder.cend())
            for (const OutOfOrder &l : *found) {
                // Dated before the range but posted after its first line;
                // dated after it but posted before.
                if (l.before && l.key > g.first)
                    figures[0] += l.movement;
                else if (!l.before && l.key < g.first)
                    figures[0] -= l.movement;
            }
        for (size_t i = 0; i < 5; ++i)
            figures[i] = settled(figures[i]);
        figures[5] = settled(figures[0] + (counted ? g.net : figures[1] - figures[3]));
        unsigned present = g.present;
        if (present & (1 | 2 | 8)) // a stock, or a quantity moved
            present |= 32;
        SummaryFigures shownFigures;
        for (size_t i = 0; i < 6; ++i) {
            if (present & (1u << i))
                shownFigures[i] = figures[i];
            totals[i] += figures[i];
        }
        const QString number = text(head.key[0]), name = text(head.key[1]);
        for (size_t at = g.begin; at < g.end; ++at) {
            const Rows::Keyed &r = *shown[at];
            summary.rows.append(SummaryRow{r.key[0] == head.key[0] ? number : text(r.key[0]),
                                           r.key[1] == head.key[1] ? name : text(r.key[1]), sharedText(r.key[3]),
                                           sharedText(r.key[4]), sharedText(r.key[2]), shownFigures});
        }
    }
    for (size_t i = 0; i < 6; ++i)
        summary.totals[i] = settled(totals[i]);
    // Without a built condition the totals balance as each row does.
    if (!counted)
        summary.totals[5] = settled(summary.totals[0] + summary.totals[1] - summary.totals[3]);
    return summary;
}

QString figureText(double value)
{
    // -0 from a turned sign of nothing reads as 0.
    return QString::number(value == 0 ? 0.0 : value, 'g', 15);
}

QString summaryTotalsCaption()
{
    return QStringLiteral("       合计:         ");
}

QList<QStringList> summaryGridRows(const MovementSummary &summary)
{
    QList<QStringList> rows;
    rows.reserve(summary.rows.size() + 1);
    for (const SummaryRow &r : summary.rows) {
        QStringList texts{r.number, r.name, r.spec, r.unit, r.location};
        for (const QVariant &f : r.figures)
            texts << (f.isNull() ? QStringLiteral("0") : figureText(f.toDouble()));
        rows << texts;
    }
    QStringList totals{summaryTotalsCaption(), QString(), QString(), QString(), QString()};
    for (double t : summary.totals)
        totals << figureText(t);
    rows << totals;
    return rows;
}

} // namespace okv::stats
