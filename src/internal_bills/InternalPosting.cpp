/*
 * Saves an internal bill: it checks the lines as entered, then within one transaction stores the
 * header, the ledger header and the lines and moves the goods quantities in the kind's direction.
 * postInternalBill looks up the kind and runs a Posting, whose members carry the bill's state from
 * step to step. The steps depend on their order: goods are read before the stock check, missing
 * goods are created before the lines, and the header's final number is needed by the ledger
 * header. Input that can't be posted is thrown as a Refusal and returned as the result's message.
 * Kind 4 moves no stock and gets no ledger header here.
 */
#include "InternalPosting.h"

#include "BillDate.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "PostingLines.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>

namespace okv::internal {

namespace {

const QString numberColumn = QStringLiteral("单据编号");

// Gives the start of a refusal; the texts appended to it begin with 行, so row 3 reads
// 第3行库存不足操作被取消.
QString rowText(int row)
{
    return QStringLiteral("第") + QString::number(row);
}

using okv::lines::PostedLine;
using okv::lines::Refusal;
using okv::lines::storedText;

// Serves a single save. It keeps references to the kind and the bill, so both must outlive it;
// postInternalBill uses it within one expression for that reason. Members such as m_date, m_goods
// and m_ledger are filled by earlier steps and dereferenced unchecked by later ones.
class Posting {
public:
    Posting(const QSqlDatabase &db, const KindInfo &kind, const BillInput &bill)
        : m_db(db), m_kind(kind), m_bill(bill)
    {
    }

    PostingResult run()
    {
        // The press combines the entry, the content as typed and the requested number. Content is
        // taken before trimming or rounding, so it reflects the input itself and not what gets
        // stored.
        const BillPress press{m_bill.entry, billContent(headerAsEntered(), m_bill.rows), m_bill.billNo};
        // A kind that moves no stock at saving waits for its audit, which may cancel it.
        const SaveRule rule{
            .table = m_kind.headerTable, .cancellable = m_kind.direction == Direction::None, .reversible = true};
        return saveBill<PostingResult>(m_db, rule, press, [&](BillSave &save) { return post(save); });
    }

private:
    PostingResult post(BillSave &save)
    {
        PostingResult result;
        // A bill without an ID gets a new one before any check, so even a refused save returns an
        // ID in result.billId.
        result.billId = m_bill.billId.isEmpty() ? newRecordId() : m_bill.billId;
        m_billId = result.billId;
        try {
            // The line check, the date, the parsed lines and the total depend on the input alone.
            // They are settled before the transaction, so a bad entry takes no locks and a
            // repeated run can reuse them.
            if (const QString complaint = checkLines(m_bill.rows); !complaint.isEmpty())
                throw Refusal{complaint};
            m_date = BillDate::read(m_bill.date, QStringLiteral("制单日期"));
            m_lines = okv::lines::postedLines(m_bill.rows);
            const double total = amountTotal();

            // A transaction that the server ends for a deadlock runs again
            // from the lines as entered.
            save.transact([&] {
                // Nothing of an attempt that the server ended is kept: its
                // goods rows and created rows go with it.
                GoodsStock goods(m_db, m_kind.direction != Direction::None);
                // Points to a local of this lambda, so it is valid only until the lambda returns.
                // The helpers below use it and must not be called from outside the transaction.
                m_goods = &goods;
                m_creators.clear();
                // Locks in the order every posting takes them: goods rows by
                // key, missing rows created, then numbers and ledger headers.
                readGoods();
                // Has to precede createGoods and the inserts: a shortage found here stops the save
                // before this run has written anything.
                checkStock();
                createGoods();
                // The number returned may differ from the one asked for, so the ledger header and
                // the caller are given this one.
                result.billNo = insertHeader(total);
                if (m_kind.direction != Direction::None)
                    result.ledgerNo = insertLedgerHeader(result.billNo);
                postLines();
                return m_billId;
            });
        } catch (const Refusal &r) {
            // The result may already hold a bill or ledger number from the run that was refused.
            // It is reset so that only the ID and the message go back. Only Refusal is caught; a
            // DbError passes on to the caller.
            result = PostingResult{};
            result.billId = m_billId;
            result.message = r.text;
        }
        return result;
    }

    QString control(const QString &name) const { return storedText(m_bill.controls.value(name)); }

    // Control names are sorted so that the same entry gives the same list whatever order the
    // container returns its keys in. Each value follows its name, so moving a text from one
    // control to another changes the list.
    QStringList headerAsEntered() const
    {
        QStringList fields{QString::number(m_bill.kind), m_bill.date, m_bill.total, m_bill.remark};
        QStringList names = m_bill.controls.keys();
        names.sort();
        for (const QString &name : std::as_const(names))
            fields << name << m_bill.controls.value(name);
        return fields;
    }

    double amountTotal() const
    {
        const QString t = m_bill.total.trimmed();
        if (t.isEmpty())
            return 0.0;
        bool ok = false;
        const double v = t.toDouble(&ok);
        if (!ok || !std::isfinite(v))
            throw Refusal{QStringLiteral("金额合计不是有效的数值：%1").arg(m_bill.total)};
        return round4(v);
    }

    // Every goods row the lines name, read once and, where stock moves, locked.
    void readGoods() { m_goodsOf = okv::lines::loadGoodsOf(*m_goods, m_lines); }

    // Each line on its own first, then lines of one goods row added up.
    void checkStock() const
    {
        // Incoming kinds can't run short, and their missing goods are created later. Kind 4 is
        // checked although its stock moves only at the audit, and its goods rows are read without
        // the lock.
        if (m_kind.direction == Direction::In)
            return;
        QList<GoodsStock::Take> takes;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_goodsOf.at(i);
            if (!m_goods->row(g).found)
                throw Refusal{rowText(l.row) + QStringLiteral("行货品在此仓位不存在操作被取消")};
            if (!m_goods->covers(g, l.quantity))
                throw Refusal{rowText(l.row) + stockShortText};
            takes << GoodsStock::Take{g, l.quantity};
        }
        // With 10 in stock, two lines of 6 each pass the test above but together ask for 12. Every
        // line has added exactly one take, so the index found here is also the index into m_lines.
        if (const qsizetype at = m_goods->firstShortTake(takes, GoodsStock::Tally::Running); at >= 0)
            throw Refusal{rowText(m_lines.at(at).row) + m_kind.shortageText};
    }

    QString insertHeader(double total)
    {
        // Columns and values are two parallel lists and must grow together; position i becomes
        // placeholder :v{i}. The number comes first, with an empty value, because it is settled
        // last.
        QStringList columns{numberColumn, QStringLiteral("日期"), m_kind.clerkColumn, QStringLiteral("ID"),
                            QStringLiteral("当前状态")};
        QList<QVariant> values{QVariant(), m_date->text(), control(QStringLiteral("ComboBox2")), m_billId,
                               m_kind.state};
        for (const HeaderColumn &c : m_kind.partyColumns) {
            columns << c.column;
            values << control(c.control);
        }
        columns << QStringLiteral("金额合计") << QStringLiteral("摘要") << QStringLiteral("时间");
        values << total << storedText(m_bill.remark) << utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"));

        QStringList holders;
        for (int i = 0; i < columns.size(); ++i)
            holders << QStringLiteral(":v%1").arg(i);
        Sql q(m_db, QStringLiteral("insert into %1 (%2) values (%3)")
                            .arg(m_kind.headerTable, columns.join(QLatin1Char(',')), holders.join(QLatin1Char(',')))
                        + onTakenNumberSkip(numberColumn));
        // Starts at 1 and leaves :v0 open. These bindings stay in force while the statement below
        // is executed again with another number.
        for (int i = 1; i < values.size(); ++i)
            q.query().bindValue(holders.at(i), values.at(i));

        QString number = m_bill.billNo.trimmed();
        if (number.isEmpty())
            number = nextBillNumber(m_db, m_kind.kind);
        // A number already in use makes the insert store no row instead of failing, so
        // rowsAffected tells whether n was free. On false another number can be tried without
        // ending the transaction.
        const QString stored = insertWithFreeNumber(number, [&q](const QString &n) {
            q.query().bindValue(QStringLiteral(":v0"), n);
            q.exec();
            return q.rowsAffected() > 0;
        });
        nameTransactionBill(m_db, stored);
        return stored;
    }

    // Runs after insertHeader because the ledger header quotes the stored bill number. The written
    // header is kept in m_ledger, which postLines needs for its line writer; only kinds that move
    // stock get here.
    QString insertLedgerHeader(const QString &billNo)
    {
        m_ledger = LedgerWriter(m_db).writeHeader({.kind = *m_kind.ledgerKind,
                                                   .date = *m_date,
                                                   .cause = m_kind.ledgerWord,
                                                   .billNo = billNo,
                                                   .billId = m_billId,
                                                   .madeBy = control(QStringLiteral("ComboBox2")),
                                                   .auditor = QStringLiteral(""),
                                                   .remark = storedText(m_bill.remark),
                                                   .party = control(QStringLiteral("ComboBox5")),
                                                   .partyCode = control(QStringLiteral("Edit8")),
                                                   .contact = control(QStringLiteral("Edit4")),
                                                   .phone = QStringLiteral("")});
        return m_ledger->billNo;
    }

    // An in-kind line for goods without a row at its location creates it:
    // the first such line of each goods row gives its columns.
    void createGoods()
    {
        // For the outgoing kinds and the loss report, checkStock has already refused any line
        // whose goods row is missing.
        if (m_kind.direction != Direction::In)
            return;
        m_creators = okv::lines::createMissingGoods(*m_goods, m_lines, m_goodsOf, [this](const PostedLine &l) {
            NewGoods n = okv::lines::newGoodsOf(l, l.cell(ColSupplier));
            // A return also sets the alert stock to the quantity returned.
            if (m_kind.kind == 6)
                n.alert = l.quantity;
            return n;
        });
    }

    void postLines()
    {
        if (m_kind.direction == Direction::None) {
            postPendingLines();
            return;
        }
        okv::lines::PostedLineWriter writer(m_db, m_kind.lineTable, m_billId, *m_ledger);
        // Lines hold the quantity as entered; the sign makes it a stock change, so 5 becomes -5
        // for an outgoing kind and stays 5 for an incoming one.
        const double sign = m_kind.direction == Direction::Out ? -1.0 : 1.0;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int goods = m_goodsOf.at(i);
            // Applying a creating line again would count it twice. With two lines of 5 and 3 for
            // the same new goods, the first creates the row with 5 and only the second is applied,
            // giving 8.
            if (m_creators.contains(i)) {
                // The goods row this line created holds its quantities.
                writer.writeCreated(l, l.cell(ColSupplier), m_goods->row(goods));
                continue;
            }
            const StockChange c = m_goods->apply(goods, sign * l.quantity, sign * l.auxQuantity);
            writer.write(l, l.cell(ColSupplier), l.ratio, c, m_goods->row(goods).mnemonic);
        }
        // Both flushes belong inside the transaction, so that stock, ledger and bill lines are
        // committed or dropped together with the header.
        m_goods->flush();
        writer.flush();
    }

    // A loss report keeps its lines without stock columns until its audit.
    void postPendingLines()
    {
        RowInserter rows(m_db, m_kind.lineTable,
                         {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                          QStringLiteral("辅助单位"), QStringLiteral("辅助数量"), QStringLiteral("数量"),
                          QStringLiteral("单价"), QStringLiteral("金额"), QStringLiteral("ID"), QStringLiteral("条码"),
                          QStringLiteral("仓位"), QStringLiteral("供应商"), QStringLiteral("类别"),
                          QStringLiteral("换算比率")});
        for (const PostedLine &l : std::as_const(m_lines)) {
            // Values must follow the order of the column names given to rows. Price and amount go
            // through round4, while the two quantities are stored as parsed.
            rows.add({l.cell(ColNo), l.cell(ColName), l.cell(ColSpec), l.cell(ColUnit), l.cell(ColAuxUnit),
                      l.auxQuantity, l.quantity, round4(l.price), round4(l.amount), m_billId, l.cell(ColBarcode),
                      l.cell(ColLocation), l.cell(ColSupplier), l.cell(ColCategory), numberOrNull(l.ratio)});
        }
        rows.flush();
    }

    QSqlDatabase m_db;
    // References to the caller's objects, not copies.
    const KindInfo &m_kind;
    const BillInput &m_bill;
    QString m_billId;
    std::optional<BillDate> m_date; // read before anything is stored
    std::optional<WrittenLedger> m_ledger;
    QList<PostedLine> m_lines;
    QList<int> m_goodsOf;          // per line, its row in m_goods
    QSet<qsizetype> m_creators;    // lines that created their goods row
    GoodsStock *m_goods = nullptr;  // of the current run of the transaction
};

} // namespace

// Returns an empty string when the lines pass; otherwise the complaint, which post turns into a
// Refusal. The texts begin with 行 like stockShortText, to follow the row number.
QString checkLines(const QList<GridRow> &rows)
{
    static const okv::lines::RowCheckTexts texts{
        QStringLiteral("行货品编号不能为空"), QStringLiteral("行货品名称不能为空"), QStringLiteral("行货品数量不能为空"),
        QStringLiteral("行货品单价不能为空"), QStringLiteral("行货品金额不能为空")};
    return okv::lines::checkLines(rows, texts);
}

PostingResult postInternalBill(const QSqlDatabase &db, const BillInput &bill)
{
    const KindInfo *kind = kindInfo(bill.kind);
    // An unknown kind is a caller's error and throws, unlike a bad entry, which comes back as a
    // message in the result.
    if (!kind)
        throw DbError(QStringLiteral("未知的单据类别：%1").arg(bill.kind));
    return Posting(db, *kind, bill).run();
}

} // namespace okv::internal
