/*
 * Reprices goods in bulk by turning ticked filter lines into SQL run in one transaction.
 * adjustPrices first walks the lines without touching the database, collecting a notice for a line
 * that lacks a value and a Step for one that can run. For each step it then prepares a check query
 * and, unless the divisor is zero, an UPDATE, and runs them pairwise in line order. The first
 * check that finds a row, or a database error, ends the run before the commit. The rules table and
 * its helpers supply the conditions, messages and bindings.
 */
#include "PriceAdjust.h"

#include "platform/db/Database.h"

#include <QRegularExpression>
#include <memory>
#include <optional>
#include <vector>

namespace okv::catalog {

namespace {

// needsA and needsB must agree with the placeholders in `condition`, as bindLine relies on them
// alone. A message may be null only where its flag is false.
struct LineRule {
    const char *condition; // over 进货价 with :a and :b; empty for every row
    bool needsA;
    bool needsB;
    const char *missingA;
    const char *missingB;
};

// Indexed in parallel with PriceAdjustment::lines, so the order here is the order of the dialog's
// lines.
const LineRule rules[priceLineCount] = {
    {"进货价 = :a", true, false, "请输入进货价等于某个值再进行调价", nullptr},
    {"进货价 < :a", true, false, "请输入进货价小于某个值在进行更新", nullptr},
    {"进货价 > :a", true, false, "请输入进货价大于某个值再进行调价", nullptr},
    {"(进货价 > :a) AND (进货价 < :b)", true, true, "请输入进货价大于某个值再进行调价",
     "请输入进货价小于某个值在进行更新"},
    {"(进货价 >= :a) AND (进货价 <= :b)", true, true, "请输入进货价大于等于某个值再进行调价",
     "请输入进货价小于等于某个值在进行更新"},
    {"", false, false, nullptr, nullptr},
};

const QString unchanged = QStringLiteral("，所有价格均未改变");

// Digits with at most one point, as the edits accept them; a lone point is not a number.
std::optional<double> parseValue(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^(\\d+\\.?\\d*|\\.\\d+)$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString notANumber(const QString &text)
{
    return QStringLiteral("“%1”不是有效的数值").arg(text) + unchanged;
}

QString opSymbol(PriceOp op)
{
    switch (op) {
    case PriceOp::Add: return QStringLiteral("+");
    case PriceOp::Multiply: return QStringLiteral("*");
    case PriceOp::Subtract: return QStringLiteral("-");
    case PriceOp::Divide: return QStringLiteral("/");
    }
    // Reached only by a value outside the enumerators.
    return QStringLiteral("+");
}

// The condition is bracketed before `more` is joined with AND. For the every-row line without
// `more` the result is empty, so the statement has no WHERE and takes the whole table.
QString whereOf(const LineRule &rule, const QString &more = QString())
{
    QStringList parts;
    if (*rule.condition)
        parts << QLatin1Char('(') + QString::fromUtf8(rule.condition) + QLatin1Char(')');
    if (!more.isEmpty())
        parts << more;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// Binds just the placeholders that the condition contains; a and b are 0 for a line that does not
// use them.
void bindLine(Sql &q, const LineRule &rule, double a, double b)
{
    if (rule.needsA)
        q.bind("a", a);
    if (rule.needsB)
        q.bind("b", b);
}

} // namespace

QStringList priceOpCaptions()
{
    return {QStringLiteral("+"), QStringLiteral("*"), QStringLiteral("-"), QStringLiteral("/")};
}

PriceAdjustResult adjustPrices(const QSqlDatabase &db, const PriceAdjustment &request)
{
    PriceAdjustResult result;
    auto fail = [&result](const QString &why) {
        result.status = PriceAdjustResult::Status::Failed;
        result.error = why;
        return result;
    };

    // The lines to apply, in order, each with the messages of the lines before it.
    struct Step {
        const LineRule *rule;
        double a;
        double b;
        qsizetype noticesBefore;
    };
    std::vector<Step> steps;
    double v = 0;
    for (int i = 0; i < priceLineCount; ++i) {
        const PriceLine &line = request.lines[size_t(i)];
        const LineRule &rule = rules[i];
        if (!line.ticked)
            continue;
        // An empty operand skips only this line, while an operand that is no number further down
        // refuses the whole run.
        if (rule.needsA && line.a.isEmpty()) {
            result.notices << QString::fromUtf8(rule.missingA);
            continue;
        }
        if (rule.needsB && line.b.isEmpty()) {
            result.notices << QString::fromUtf8(rule.missingB);
            continue;
        }
        // Asked only once a ticked line has its operands. If every ticked line was skipped, an
        // empty v goes unmentioned and the status stays Done.
        if (request.value.isEmpty()) {
            result.status = PriceAdjustResult::Status::NoValue;
            return result;
        }
        const std::optional<double> a = rule.needsA ? parseValue(line.a) : 0.0;
        if (!a)
            return fail(notANumber(line.a));
        const std::optional<double> b = rule.needsB ? parseValue(line.b) : 0.0;
        if (!b)
            return fail(notANumber(line.b));
        const std::optional<double> value = parseValue(request.value);
        if (!value)
            return fail(notANumber(request.value));
        v = *value;
        // Remembers how many notices came before this line, so a later stop can cut the list back
        // to that length.
        steps.push_back({&rule, *a, *b, result.notices.size()});
    }
    if (steps.empty())
        return result;

    // Dividing by zero fails on any selected row; otherwise only a row
    // without purchase price does.
    const bool byZero = request.op == PriceOp::Divide && v == 0;
    size_t at = steps.size(); // past the steps while preparing
    try {
        // Prepared before the transaction, so that they are freed after its
        // rollback: PostgreSQL frees nothing inside a failed transaction.
        std::vector<std::unique_ptr<Sql>> checks, writes;
        for (const Step &s : steps) {
            // With a zero divisor any row the line selects is a hit. Otherwise the check looks for
            // NULL purchase prices, which only the every-row line can find, since comparing NULL
            // with a or b is never true. LIMIT 1 suffices because one hit refuses the run.
            checks.push_back(std::make_unique<Sql>(
                db, QStringLiteral("SELECT 编号, 名称 FROM 货品目录")
                        + whereOf(*s.rule, byZero ? QString() : QStringLiteral("进货价 IS NULL"))
                        + QStringLiteral(" ORDER BY 流水号 LIMIT 1")));
            if (!byZero)
                writes.push_back(std::make_unique<Sql>(
                    db, QStringLiteral("UPDATE 货品目录 SET 出货价 = ROUND(CAST(进货价 %1 :v AS NUMERIC), 4)")
                                .arg(opSymbol(request.op))
                            + whereOf(*s.rule)));
        }

        Transaction tx(db);
        // `at` lives outside the try block so that the handler can tell which line failed. Each
        // new price is computed from 进货价, which no step changes, so an earlier UPDATE cannot
        // affect a later line: 进货价 10.5 times 1.2 gives 12.6 however often the row is selected.
        for (at = 0; at < steps.size(); ++at) {
            const Step &s = steps[at];
            Sql &check = *checks[at];
            bindLine(check, *s.rule, s.a, s.b);
            check.exec();
            if (check.next()) {
                // Returning from here skips the commit, so updates of earlier lines do not stay.
                result.notices.resize(s.noticesBefore);
                return fail(byZero ? QStringLiteral("运算值为0，不能作除数") + unchanged
                                   : QStringLiteral("货品“%1 %2”没有进货价").arg(check.text(0), check.text(1))
                                         + unchanged);
            }
            // Ends the read before the UPDATE runs on the same connection.
            check.query().finish();
            if (byZero)
                continue;
            Sql &write = *writes[at];
            bindLine(write, *s.rule, s.a, s.b);
            write.bind("v", v);
            write.exec();
        }
        tx.commit();
    } catch (const DbError &e) {
        // When preparing or committing failed, `at` equals the number of steps and the notices
        // stay complete.
        if (at < steps.size())
            result.notices.resize(steps[at].noticesBefore);
        return fail(e.message() + unchanged);
    }
    return result;
}

} // namespace okv::catalog
