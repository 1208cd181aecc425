#include "MovementSummary.h"

#include "core/ReversalLedger.h"
#include "platform/db/BulkSql.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <optional>
#include <string_view>
#include <vector>

namespace okv::stats {

namespace {

struct Statement {
    QString sql;
    QList<LedgerTerm> terms; // each bound
};

// A key's texts as the engine gave them (nullopt: NULL), the first N of
// 编号, 名称, 仓位, 规格, 单位.
template <size_t N>
using KeyTexts = std::array<std::optional<std::string_view>, N>;

// The side a line's figures count on, and their sign there: 0 not on it.
// Receipts: lines 入库 or 相同 under headers 入库 or 盘点; issues: 出库 or 相同
// under 出库 or 盘点, a stocktaking loss (stored negative) with its sign
// turned. Red ink: a reversal's line stands on the side of the lines it
// undoes (its own header's direction turned), with its sign turned.
struct Sides {
    int receipt = 0, issue = 0;
    // The stock the line moved by, from its 数量.
    double movement(double quantity) const { return (receipt - issue) * quantity; }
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

// The stock before a line: its 原有库存数量, or where older data left that
// out, its 结存 less what it moved (nothing known: 0), so that the chain
// holds across it.
double stockBefore(std::optional<double> before, std::optional<double> after, double movement)
{
    return before ? *before : after ? *after - movement : 0.0;
}

// Every figure as shown: to 8 decimals, which the grid's columns show whole,
// so that a row's texts balance and a cancelled pair reads 0, not 1e-17.
double settled(double figure)
{
    const double s = std::round(figure * 1e8) / 1e8;
    return s == 0 ? 0.0 : s;
}

// settled(figure) == 0, without the rounding.
bool settlesToNothing(double figure)
{
    return std::fabs(figure * 1e8) < 0.5;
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

std::optional<std::string_view> keyPart(const BulkRow &row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<std::string_view>(row.text(column));
}

std::optional<double> realOrNull(const BulkRow &row, int column)
{
    return row.isNull(column) ? std::nullopt : std::optional<double>(row.real(column));
}

template <size_t N>
size_t hashOf(const KeyTexts<N> &key)
{
    size_t h = 0;
    for (const auto &t : key)
        h = t ? qHashBits(t->data(), t->size(), h + 1) : h * 1099511628211u + 7;
    return h;
}

// Key texts copied once for the run, in blocks that never move.
class TextStore {
public:
    std::optional<std::string_view> keep(const std::optional<std::string_view> &text)
    {
        if (!text || text->empty())
            return text ? std::optional<std::string_view>(std::string_view()) : std::nullopt;
        if (text->size() > m_free) {
            m_free = std::max<size_t>(text->size(), 64 * 1024);
            m_blocks.push_back(std::make_unique<char[]>(m_free));
            m_at = m_blocks.back().get();
        }
        std::memcpy(m_at, text->data(), text->size());
        const std::string_view kept(m_at, text->size());
        m_at += text->size();
        m_free -= text->size();
        return kept;
    }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_at = nullptr;
    size_t m_free = 0;
};

// Row numbers by the hash of their key, the keys kept by the caller: open
// addressing, no allocation per row.
class RowIndex {
public:
    template <class Same>
    std::optional<quint32> find(size_t hash, const Same &same) const
    {
        if (m_slots.empty())
            return std::nullopt;
        for (size_t at = hash & m_mask;; at = (at + 1) & m_mask) {
            const Slot &s = m_slots[at];
            if (s.row == empty)
                return std::nullopt;
            if (s.hash == hash && same(s.row))
                return s.row;
        }
    }
    void insert(size_t hash, quint32 row)
    {
        if ((m_count + 1) * 2 > m_slots.size())
            grow();
        place(hash, row);
        ++m_count;
    }

private:
    static constexpr quint32 empty = ~0u;
    struct Slot {
        size_t hash = 0;
        quint32 row = empty;
    };
    void place(size_t hash, quint32 row)
    {
        size_t at = hash & m_mask;
        while (m_slots[at].row != empty)
            at = (at + 1) & m_mask;
        m_slots[at] = {hash, row};
    }
    void grow()
    {
        const std::vector<Slot> old = std::exchange(m_slots, std::vector<Slot>(std::max<size_t>(1024, m_slots.size() * 2)));
        m_mask = m_slots.size() - 1;
        for (const Slot &s : old)
            if (s.row != empty)
                place(s.hash, s.row);
    }
    std::vector<Slot> m_slots;
    size_t m_mask = 0, m_count = 0;
};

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

void each(const QSqlDatabase &db, const Statement &st, const std::function<void(const BulkRow &)> &take)
{
    const auto [sql, values] = positional(st);
    BulkSql(db, sql).each(values, take);
}

// ---- Phase 1: the range's lines, summed per row -------------------------

// One (编号, 名称, 仓位, 规格, 单位) row of the range: its first line (流水号,
// the stock before it, its header's 流水号), its receipts and issues, the
// stock all its lines moved (for a built condition, which leaves lines out
// of the sums), and whether a line of a posting not reversed that the
// condition takes makes it show.
struct Movement {
    KeyTexts<5> key;
    qint64 firstLine = std::numeric_limits<qint64>::max(), firstHeader = 0;
    SummaryFigures figures; // the opening: the stock before the first line
    double net = 0;
    bool live = false;
};

// The headers' first and last 流水号 (SQLite only: its planner reads the
// out-of-order lines by whichever index these say is the shorter walk).
struct HeaderSpan {
    qint64 first = 0, last = 0;
};

struct Movements {
    std::vector<Movement> rows;
    HeaderSpan headers;
};

// SQLite: every line of the range, folded into its row here as it is read:
// no sort of the lines, only of the rows at the end. Columns 0–4 the key;
// 5 流水号, 6 原有库存数量, 7 单据类别, 8 类型, 9 引用类别, 10 whether the
// posting is not reversed, 11 whether the condition takes the line, 12 数量,
// 13 金额, 14 结存, 15 the header's 流水号, 16 and 17 the first and last
// header's 流水号.
Statement linesStatement(const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach)
{
    Statement st;
    const Reach r = reachOf(st, range, filter, reach);
    st.sql = QStringLiteral("SELECT %1, 出入库明细.流水号, 出入库明细.原有库存数量, 出入库单.单据类别, 出入库明细.类型,"
                            " 出入库单.引用类别, 出入库单.是否红冲 = 0, %2, 出入库明细.数量, 出入库明细.金额, 出入库明细.结存,"
                            " 出入库单.流水号, (SELECT MIN(流水号) FROM 出入库单), (SELECT MAX(流水号) FROM 出入库单)%3"
                            " WHERE %4")
                 .arg(keyList(), r.counted.isEmpty() ? QStringLiteral("1") : r.counted, joinedLines, r.where);
    return st;
}

void addLine(Movement &m, const BulkRow &line)
{
    const Sides sides = sidesOf(line.text(7), line.text(8), isReversal(line.text(9)));
    const double quantity = line.real(12), amount = line.real(13);
    const double before = stockBefore(realOrNull(line, 6), realOrNull(line, 14), sides.movement(quantity));
    const qint64 key = line.integer(5);
    if (key < m.firstLine) {
        m.firstLine = key;
        m.firstHeader = line.integer(15);
        m.figures.opening = before;
    }
    m.net += line.real(14) - before;
    if (line.integer(11) == 0)
        return; // a line the condition leaves out
    m.live = m.live || line.integer(10) != 0;
    // NULL reads as 0.
    m.figures.receiptQuantity += sides.receipt * quantity;
    m.figures.receiptAmount += sides.receipt * amount;
    m.figures.issueQuantity += sides.issue * quantity;
    m.figures.issueAmount += sides.issue * amount;
}

// A line's sign on the receipt side (收) and on the issue side (发), NULL
// where it is not on it, as sidesOf gives them.
QString sideSigns()
{
    const QString receiptLine = QStringLiteral("出入库单.单据类别 IN ('入库', '盘点') AND 出入库明细.类型 IN ('入库', '相同')");
    const QString issueLine = QStringLiteral("出入库单.单据类别 IN ('出库', '盘点') AND 出入库明细.类型 IN ('出库', '相同')");
    const QString loss = QStringLiteral("出入库单.单据类别 = '盘点' AND 出入库明细.类型 = '出库'");
    const QString reversal = QStringLiteral("出入库单.引用类别 = '%1'").arg(reversalLedgerWord);
    // Signs of the sums' own type: no cast a line.
    const QString plus = QStringLiteral("1::float8"), minus = QStringLiteral("(-1)::float8");
    return QStringLiteral("CASE WHEN %1 THEN CASE WHEN %2 THEN %6 END WHEN %3 THEN %5 END AS 收,"
                          " CASE WHEN %1 THEN CASE WHEN %3 THEN %6 END WHEN %2 THEN CASE WHEN %4 THEN %6 ELSE %5 END"
                          " END AS 发")
        .arg(reversal, issueLine, receiptLine, loss, plus, minus);
}

// A range up to this long has few enough lines that one process sums
// them sooner than the server's workers would share them.
const qint64 shortRangeDays = 62;

// A short range: each line's signs worked out once, in a subquery that OFFSET
// 0 keeps whole (which also keeps the sums in one process).
Statement shortRangeStatement(const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach)
{
    Statement st;
    const Reach r = reachOf(st, range, filter, reach);
    const QString counted = r.counted.isEmpty() ? QStringLiteral("true") : r.counted;
    // The range's lines, each with what the sums need of its header.
    const QString lines =
        QStringLiteral("(SELECT %1, 出入库明细.流水号, 出入库明细.原有库存数量, 出入库明细.结存, 出入库明细.数量,"
                       " 出入库明细.金额, 出入库单.流水号 AS 单据流水号, 出入库单.是否红冲 = 0 AS 有效, %2 AS 计入, %3%4"
                       " WHERE %5 OFFSET 0) AS l")
            .arg(keyList(), counted, sideSigns(), joinedLines, r.where);
    const QString before = QStringLiteral("COALESCE(l.原有库存数量, l.结存 - COALESCE(l.数量 * (COALESCE(l.收, 0)"
                                          " - COALESCE(l.发, 0)), 0))");
    // A built condition leaves lines out of the sums but not out of the
    // stock.
    const QString sums = r.counted.isEmpty() ? QString() : QStringLiteral(" FILTER (WHERE l.计入)");
    const QString net = r.counted.isEmpty() ? QStringLiteral("NULL::float8") : QStringLiteral("SUM(l.结存 - %1)").arg(before);
    // Each row's first line rides in the aggregate: the least (流水号,
    // stock, header) triple; 流水号 is exact as a double far beyond any count
    // of lines.
    const QString firstLine = QStringLiteral("MIN(ARRAY[l.流水号::float8, %1, l.单据流水号::float8])").arg(before);
    const QString key = QStringLiteral("l.编号, l.名称, l.仓位, l.规格, l.单位");
    st.sql = QStringLiteral("SELECT %1, (%2)[2], SUM(l.数量 * l.收)%3, SUM(l.金额 * l.收)%3, SUM(l.数量 * l.发)%3,"
                            " SUM(l.金额 * l.发)%3, (%2)[1]::bigint, MAX(CASE WHEN l.有效 AND l.计入 THEN 1 ELSE 0 END),"
                            " %4, (%2)[3]::bigint FROM %5 GROUP BY %1")
                 .arg(key, firstLine, sums, net, lines);
    return st;
}

// The join of a line with its row of a table of the (单据类别, 类型,
// reversal) triples that count on a side, holding the sign on each (NULL:
// not on it).
QString sidesJoin()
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
                          " AND w.类型 = 出入库明细.类型 AND w.红冲 = (出入库单.引用类别 IS NOT DISTINCT FROM '%2')")
        .arg(sides.join(QStringLiteral(", ")), reversalLedgerWord);
}

// A long range: the lines shared among the server's workers, each finding
// its signs by a join on a table of them.
Statement longRangeStatement(const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach)
{
    Statement st;
    const Reach r = reachOf(st, range, filter, reach);
    const QString live = QStringLiteral("出入库单.是否红冲 = 0");
    const QString shown = r.counted.isEmpty() ? live : QStringLiteral("%1 AND %2").arg(live, r.counted);
    const QString counted = r.counted.isEmpty() ? QString() : QStringLiteral(" FILTER (WHERE %1)").arg(r.counted);
    const QString before = QStringLiteral("COALESCE(出入库明细.原有库存数量, 出入库明细.结存 - COALESCE(出入库明细.数量"
                                          " * (COALESCE(w.收, 0) - COALESCE(w.发, 0)), 0))");
    // A built condition leaves lines out of the sums but not out of the
    // stock.
    const QString net = r.counted.isEmpty() ? QStringLiteral("NULL::float8")
                                            : QStringLiteral("SUM(出入库明细.结存 - %1)").arg(before);
    // Each row's first line rides in the aggregate: the least (流水号,
    // stock, header) triple; 流水号 is exact as a double far beyond any count
    // of lines.
    const QString firstLine =
        QStringLiteral("MIN(ARRAY[出入库明细.流水号::float8, %1, 出入库单.流水号::float8])").arg(before);
    st.sql = QStringLiteral("SELECT %1, (%2)[2], SUM(出入库明细.数量 * w.收)%3, SUM(出入库明细.金额 * w.收)%3,"
                            " SUM(出入库明细.数量 * w.发)%3, SUM(出入库明细.金额 * w.发)%3, (%2)[1]::bigint,"
                            " MAX(CASE WHEN %4 THEN 1 ELSE 0 END), %5, (%2)[3]::bigint%6%7 WHERE %8 GROUP BY %1")
                 .arg(keyList(), firstLine, counted, shown, net, joinedLines, sidesJoin(), r.where);
    return st;
}

// PostgreSQL: the server sums the rows in a hash. Columns 0–4 the key; 5
// the stock before its first line; 6–9 the sums; 10 its first line's
// 流水号; 11 whether it shows; 12 with a built condition the movement of all
// its lines (else NULL); 13 its first line's header's 流水号.
Statement groupsStatement(const LedgerTerm &range, const LedgerTerm &filter, FilterReach reach, bool shortRange)
{
    return shortRange ? shortRangeStatement(range, filter, reach) : longRangeStatement(range, filter, reach);
}

Movement groupOf(const BulkRow &row)
{
    Movement m;
    m.figures.opening = row.real(5);
    m.figures.receiptQuantity = row.real(6);
    m.figures.receiptAmount = row.real(7);
    m.figures.issueQuantity = row.real(8);
    m.figures.issueAmount = row.real(9);
    m.firstLine = row.integer(10);
    m.live = row.integer(11) != 0;
    m.net = row.real(12);
    m.firstHeader = row.integer(13);
    return m;
}

Movements readMovements(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &dates,
                        const LedgerTerm &filter, FilterReach reach, TextStore &texts)
{
    Movements out;
    std::vector<Movement> &rows = out.rows;
    rows.reserve(1 << 16); // address space only, until rows fill it
    if (driverOf(db) != Driver::SQLite) {
        // One row a key already.
        const bool shortRange = range.from.daysTo(range.to) < shortRangeDays;
        each(db, groupsStatement(dates, filter, reach, shortRange), [&](const BulkRow &row) {
            Movement &m = rows.emplace_back(groupOf(row));
            for (size_t c = 0; c < m.key.size(); ++c)
                m.key[c] = texts.keep(keyPart(row, int(c)));
        });
        return out;
    }
    RowIndex index;
    KeyTexts<5> key;
    each(db, linesStatement(dates, filter, reach), [&](const BulkRow &line) {
        for (size_t c = 0; c < key.size(); ++c)
            key[c] = keyPart(line, int(c));
        const size_t hash = hashOf(key);
        const std::optional<quint32> found = index.find(hash, [&](quint32 r) { return rows[r].key == key; });
        Movement *m = found ? &rows[*found] : nullptr;
        if (!m) {
            index.insert(hash, quint32(rows.size()));
            m = &rows.emplace_back();
            for (size_t c = 0; c < key.size(); ++c)
                m->key[c] = texts.keep(key[c]);
            out.headers = {line.integer(16), line.integer(17)};
        }
        addLine(*m, line);
    });
    return out;
}

// ---- Phase 2: the rows grouped into goods rows ---------------------------

// A goods row (编号, 名称, 仓位) that shows: its rows as the entries `begin` to
// `end` of the rows shown, their figures added up, the opening the stock
// before the first line of the range of all of them, that line's 流水号 and
// its header's.
struct GoodsRow {
    size_t begin = 0, end = 0;
    qint64 firstLine = std::numeric_limits<qint64>::max(), firstHeader = 0;
    SummaryFigures figures;
    double net = 0;
};

struct GoodsRows {
    std::vector<const Movement *> shown; // in the order shown
    std::vector<GoodsRow> goods;

    KeyTexts<3> keyOf(size_t goodsRow) const
    {
        const KeyTexts<5> &k = shown[goods[goodsRow].begin]->key;
        return {k[0], k[1], k[2]};
    }
};

// Rows ordered by their key texts bytewise, NULL first, as both engines'
// binary order has them; a row shows for a line of a posting not reversed,
// or for sums that do not cancel (reversed postings and reversals that
// cancel out within the range leave no row behind; one whose counterpart
// lies outside does).
GoodsRows goodsRowsOf(const std::vector<Movement> &rows)
{
    // Sorted by the first bytes of 编号 held in one number, the whole key
    // compared only where those agree.
    struct Sorted {
        quint64 prefix;
        const Movement *row;
    };
    const auto prefixOf = [](const std::optional<std::string_view> &number) {
        if (!number)
            return quint64(0);
        quint64 p = 1;
        for (size_t i = 0; i < 7; ++i)
            p = p << 8 | (i < number->size() ? quint8((*number)[i]) : 0u);
        return p;
    };
    std::vector<Sorted> sorted(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        sorted[i] = {prefixOf(rows[i].key[0]), &rows[i]};
    std::sort(sorted.begin(), sorted.end(), [](const Sorted &a, const Sorted &b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : a.row->key < b.row->key;
    });
    std::vector<const Movement *> ordered(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        ordered[i] = sorted[i].row;
    GoodsRows out;
    out.shown.reserve(ordered.size());
    for (auto goodsRow = ordered.begin(); goodsRow != ordered.end();) {
        const KeyTexts<5> &head = (*goodsRow)->key;
        GoodsRow g;
        g.begin = out.shown.size();
        auto row = goodsRow;
        for (; row != ordered.end() && (*row)->key[0] == head[0] && (*row)->key[1] == head[1]
               && (*row)->key[2] == head[2];
             ++row) {
            const Movement &m = **row;
            const SummaryFigures &f = m.figures;
            if (m.firstLine < g.firstLine) {
                g.firstLine = m.firstLine;
                g.firstHeader = m.firstHeader;
                g.figures.opening = f.opening;
            }
            g.figures.receiptQuantity += f.receiptQuantity;
            g.figures.receiptAmount += f.receiptAmount;
            g.figures.issueQuantity += f.issueQuantity;
            g.figures.issueAmount += f.issueAmount;
            g.net += m.net;
            const bool moved = !settlesToNothing(f.receiptQuantity) || !settlesToNothing(f.receiptAmount)
                               || !settlesToNothing(f.issueQuantity) || !settlesToNothing(f.issueAmount);
            if (m.live || moved)
                out.shown.push_back(&m);
        }
        goodsRow = row;
        g.end = out.shown.size();
        if (g.end != g.begin)
            out.goods.push_back(g);
    }
    return out;
}

// ---- Phase 3: the lines posted out of date order -------------------------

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
    std::vector<std::pair<qint64, size_t>> order(goods.size()); // header, goods row
    for (size_t i = 0; i < goods.size(); ++i)
        order[i] = {goods[i].firstHeader, i};
    std::sort(order.begin(), order.end());
    const size_t n = order.size();
    const auto header = [&](size_t i) { return order[i].first; };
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
        split.own[order[i].second] = i < low || i >= high;
    split.others = low < high;
    if (split.others) {
        split.pastFirst = header(low);
        split.beforeLast = header(high - 1);
    }
    return split;
}

// Those lines of every goods row whose first line's header was posted from
// `pastFirst` to `beforeLast` (流水号 of headers): the lines of the headers
// dated before the range and posted after `pastFirst`, and of those dated
// after it and posted before `beforeLast`.
Statement outOfOrderStatement(const QSqlDatabase &db, const LedgerTerm &range, const LedgerTerm &filter,
                              FilterReach reach, const Split &split, const HeaderSpan &span)
{
    Statement st;
    st.terms << range
             << LedgerTerm{QString(), {{"pastFirst", split.pastFirst}, {"beforeLast", split.beforeLast}}};
    QString rows;
    if (!filter.isEmpty() && reach == FilterReach::RowsOnly) {
        rows = filter.andClause();
        st.terms << filter;
    }
    const bool postgres = driverOf(db) == Driver::PostgreSQL;
    // SQLite knows no more of a range of 制单日期 or 流水号 than that it is
    // one: each half walks the index it is told to, the date's where fewer
    // headers lie beyond the range than were posted beyond its first or last
    // header (dates follow posting order but for bills entered late).
    const auto by = [&](bool date) {
        return postgres ? std::pair{QString(), QString()}
                        : date ? std::pair{QString(), QStringLiteral("+")} : std::pair{QStringLiteral("+"), QString()};
    };
    const auto [dateBefore, keyAfter] = by(split.pastFirst - span.first < span.last - split.pastFirst);
    const auto [dateAfter, keyBefore] = by(span.last - split.beforeLast < split.beforeLast - span.first);
    const QString headers = QStringLiteral("(%1出入库单.制单日期 < :rangeFrom AND %2出入库单.流水号 > :pastFirst) OR"
                                           " (%3出入库单.制单日期 >= :rangeEnd AND %4出入库单.流水号 < :beforeLast)")
                                .arg(dateBefore, keyAfter, dateAfter, keyBefore);
    // PostgreSQL cannot tell how few headers these are (their dates follow
    // their keys): the lines of each are read by the ID index, never by
    // hashing all lines.
    const QString lines = postgres ? QStringLiteral(" FROM 出入库单 CROSS JOIN LATERAL (SELECT * FROM 出入库明细 WHERE"
                                                    " 出入库明细.ID = 出入库单.ID OFFSET 0) AS 出入库明细")
                                   : joinedLines;
    st.sql = outOfOrderColumns + QStringLiteral("%1 WHERE (%2)%3").arg(lines, headers, rows);
    return st;
}

// Those lines of these goods rows, from all their lines dated outside the
// range, read by the goods-row index.
Statement ownLinesStatement(const LedgerTerm &range, const std::vector<KeyTexts<3>> &goods)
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

// By goods row, what the lines posted out of date order move the stock
// before its first line of the range by.
std::vector<double> outOfOrderMovement(const QSqlDatabase &db, const LedgerTerm &dates, const LedgerTerm &filter,
                                       FilterReach reach, const GoodsRows &rows, const HeaderSpan &headers,
                                       const OutOfOrderSplit &limits)
{
    const std::vector<GoodsRow> &goods = rows.goods;
    std::vector<double> moved(goods.size(), 0.0);
    const Split split = splitRows(goods, limits);
    RowIndex index; // built when the first line comes
    bool indexed = false;
    const auto take = [&](bool own) {
        return [&, own](const BulkRow &line) {
            if (!indexed) {
                for (size_t i = 0; i < goods.size(); ++i)
                    index.insert(hashOf(rows.keyOf(i)), quint32(i));
                indexed = true;
            }
            const KeyTexts<3> key{keyPart(line, 0), keyPart(line, 1), keyPart(line, 2)};
            const std::optional<quint32> found =
                index.find(hashOf(key), [&](quint32 i) { return rows.keyOf(i) == key; });
            if (!found || split.own[*found] != own)
                return;
            const qint64 first = goods[*found].firstLine, lineKey = line.integer(3);
            const bool datedBefore = line.integer(8) != 0;
            const double movement =
                sidesOf(line.text(4), line.text(5), isReversal(line.text(6))).movement(line.real(7));
            // Dated before the range but posted after its first line; dated
            // after it but posted before.
            if (datedBefore && lineKey > first)
                moved[*found] += movement;
            else if (!datedBefore && lineKey < first)
                moved[*found] -= movement;
        };
    };
    if (split.others)
        each(db, outOfOrderStatement(db, dates, filter, reach, split, headers), take(false));
    std::vector<KeyTexts<3>> ownKeys;
    for (size_t i = 0; i < goods.size(); ++i)
        if (split.own[i])
            ownKeys.push_back(rows.keyOf(i));
    if (!ownKeys.empty())
        each(db, ownLinesStatement(dates, ownKeys), take(true));
    return moved;
}

// ---- Phase 4: the figures settled ----------------------------------------

// 规格, 单位 and 仓位 repeat over the rows: one shared text each.
class SharedTexts {
public:
    QString operator()(const std::optional<std::string_view> &t)
    {
        if (!t)
            return QString();
        if (m_last && *m_last == *t)
            return m_lastText;
        const QByteArray bytes = QByteArray::fromRawData(t->data(), qsizetype(t->size()));
        auto found = m_texts.constFind(bytes);
        if (found == m_texts.cend())
            found = m_texts.insert(QByteArray(bytes.constData(), bytes.size()),
                                   QString::fromUtf8(t->data(), qsizetype(t->size())));
        m_last = t;
        m_lastText = *found;
        return m_lastText;
    }

private:
    QHash<QByteArray, QString> m_texts;
    std::optional<std::string_view> m_last;
    QString m_lastText;
};

QString textOf(const std::optional<std::string_view> &t)
{
    return t ? QString::fromUtf8(t->data(), qsizetype(t->size())) : QString();
}

// A goods row's opening is its stock at the end of the day before the range
// in date order: the stock before its first line of the range, with the
// lines posted out of date order put right; its closing is the opening moved
// by the range's lines. Every figure of a row and of the totals is settled
// alike, the closing from the settled others, so that the shown texts
// balance.
MovementSummary settle(const GoodsRows &rows, const std::vector<double> &outOfOrder, bool counted)
{
    MovementSummary summary;
    summary.rows.reserve(qsizetype(rows.shown.size()));
    SummaryFigures &totals = summary.totals;
    SharedTexts spec, unit, location;
    for (size_t index = 0; index < rows.goods.size(); ++index) {
        const GoodsRow &g = rows.goods[index];
        SummaryFigures f;
        f.opening = settled(g.figures.opening + outOfOrder[index]);
        f.receiptQuantity = settled(g.figures.receiptQuantity);
        f.receiptAmount = settled(g.figures.receiptAmount);
        f.issueQuantity = settled(g.figures.issueQuantity);
        f.issueAmount = settled(g.figures.issueAmount);
        f.closing = settled(f.opening + (counted ? g.net : f.receiptQuantity - f.issueQuantity));
        totals.opening += f.opening;
        totals.receiptQuantity += f.receiptQuantity;
        totals.receiptAmount += f.receiptAmount;
        totals.issueQuantity += f.issueQuantity;
        totals.issueAmount += f.issueAmount;
        totals.closing += f.closing;
        const KeyTexts<5> &head = rows.shown[g.begin]->key;
        const QString number = textOf(head[0]), name = textOf(head[1]), place = location(head[2]);
        for (size_t at = g.begin; at < g.end; ++at) {
            const KeyTexts<5> &k = rows.shown[at]->key;
            summary.rows.emplaceBack(SummaryRow{number, name, spec(k[3]), unit(k[4]), place, f});
        }
    }
    totals.opening = settled(totals.opening);
    totals.receiptQuantity = settled(totals.receiptQuantity);
    totals.receiptAmount = settled(totals.receiptAmount);
    totals.issueQuantity = settled(totals.issueQuantity);
    totals.issueAmount = settled(totals.issueAmount);
    // Without a built condition the totals balance as each row does.
    totals.closing = settled(counted ? totals.closing
                                     : totals.opening + totals.receiptQuantity - totals.issueQuantity);
    return summary;
}

} // namespace

MovementSummary movementSummary(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &filter,
                                FilterReach reach, const OutOfOrderSplit &limits)
{
    const LedgerTerm dates = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    // With a built condition the sums leave lines out; the stocks never.
    const bool counted = !filter.isEmpty() && reach == FilterReach::RowsAndSums;
    TextStore texts;
    try {
        const Movements movements = readMovements(db, range, dates, filter, reach, texts);
        const GoodsRows rows = goodsRowsOf(movements.rows);
        const std::vector<double> outOfOrder =
            outOfOrderMovement(db, dates, filter, reach, rows, movements.headers, limits);
        return settle(rows, outOfOrder, counted);
    } catch (const DbError &e) {
        if (e.kind() != DbError::Kind::Other && e.kind() != DbError::Kind::Cancelled)
            throw;
        throw DbError(QStringLiteral("统计出入库汇总帐失败：数据库未能执行此操作。"), e.kind(), e.detail());
    }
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
    const auto texts = [](const SummaryFigures &f) {
        return QStringList{figureText(f.opening),       figureText(f.receiptQuantity), figureText(f.receiptAmount),
                           figureText(f.issueQuantity), figureText(f.issueAmount),     figureText(f.closing)};
    };
    QList<QStringList> rows;
    rows.reserve(summary.rows.size() + 1);
    for (const SummaryRow &r : summary.rows)
        rows << QStringList{r.number, r.name, r.spec, r.unit, r.location} + texts(r.figures);
    rows << QStringList{summaryTotalsCaption(), QString(), QString(), QString(), QString()} + texts(summary.totals);
    return rows;
}

} // namespace okv::stats
