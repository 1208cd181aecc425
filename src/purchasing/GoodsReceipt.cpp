/*
 * Posts a purchase receipt: its header, its lines, a matching stock ledger entry and the received
 * goods quantities go through one transaction. postGoodsReceipt builds a Posting, whose run hands
 * post to saveBill as the callback that does the work. post first checks and parses the input into
 * members, then the transaction body finds or creates the goods rows, inserts the receipt header,
 * the ledger header and last the lines. That order matters, because the ledger header needs the
 * receipt's number and the lines need the ledger header.
 */
#include "GoodsReceipt.h"

#include "BatchWrites.h"
#include "BillDate.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "PostingLines.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"
#include "StockLedger.h"
#include "gUnitVemtrix.h"

#include <QSet>
#include <QStringList>
#include <cmath>
#include <optional>

namespace okv::purchasing {

namespace {

using okv::lines::PostedLine;
using okv::lines::Refusal;
using okv::lines::storedText;
using enum okv::lines::GridColumn;

const QString &headerTable = receiptTable;
const QString numberColumn = QStringLiteral("单据编号");
const QString numberPrefix = QStringLiteral("CGJH-");
const QString ledgerWord = QStringLiteral("采购进货");

// One object serves one posting: post fills the members, and the insert steps read them instead of
// taking parameters.
class Posting {
public:
    // The receipt is held by reference, so it must live until run returns.
    Posting(const QSqlDatabase &db, const ReceiptInput &receipt) : m_db(db), m_in(receipt) {}

    ReceiptResult run()
    {
        // A header field added to ReceiptInput must be added to this list too if it is to count as
        // part of the bill's content.
        const BillPress press{m_in.entry,
                              billContent({m_in.date, m_in.clerk, m_in.supplier, m_in.supplierCode, m_in.remark,
                                           m_in.deliverer, m_in.inspector, m_in.receiver, m_in.checker,
                                           m_in.originalNo, m_in.payable, m_in.paid, m_in.owed},
                                          m_in.rows),
                              m_in.billNo};
        return saveBill<ReceiptResult>(m_db, {.table = headerTable, .reversible = true}, press,
                                       [&](BillSave &save) { return post(save); });
    }

private:
    ReceiptResult post(BillSave &save)
    {
        ReceiptResult result = checkReceipt(m_in);
        // The ID is settled before the transaction starts, so a rerun stores the receipt under the
        // same ID as the ended attempt.
        m_billId = m_in.billId.isEmpty() ? newRecordId() : m_in.billId;
        result.billId = m_billId;
        if (!result.message.isEmpty())
            return result;
        try {
            // Parsing comes before the transaction, so a Refusal over a bad date, line or amount
            // turns into a message with nothing written yet.
            m_date = BillDate::read(m_in.date, QStringLiteral("制单日期"));
            m_lines = okv::lines::postedLines(m_in.rows);
            m_payable = okv::lines::fieldAmount(m_in.payable, QStringLiteral("合计应付金额"), std::nullopt);
            m_paid = okv::lines::fieldAmount(m_in.paid, QStringLiteral("实际付款"), std::nullopt);
            // checkReceipt has already refused an empty payable or paid amount but lets an empty
            // owed amount pass, so this call alone is given 0.0.
            m_owed = okv::lines::fieldAmount(m_in.owed, QStringLiteral("挂账金额"), 0.0);
        } catch (const Refusal &r) {
            result.message = r.text;
            return result;
        }

        // A transaction that the server ends for a deadlock runs again from
        // the lines as entered; nothing of the ended attempt is kept.
        save.transact([&] {
            std::optional<GoodsStock> goods;
            goods.emplace(m_db, true);
            // Points into a local of this lambda, so the helpers that use m_goods may be called
            // only from inside it.
            m_goods = &*goods;
            m_creators.clear();
            m_goodsOf.clear();
            // Locks in the order every posting takes them: goods rows by
            // key, missing rows created, then numbers and ledger headers.
            m_goodsOf = okv::lines::loadGoodsOf(*m_goods, m_lines);
            // The first line of each goods row without a row creates it.
            m_creators = okv::lines::createMissingGoods(*m_goods, m_lines, m_goodsOf, [this](const PostedLine &l) {
                return okv::lines::newGoodsOf(l, storedText(m_in.supplier));
            });
            // The ledger takes the number insertHeader returns, not the one entered, since the two
            // can differ when the number was left blank.
            result.billNo = insertHeader();
            result.ledgerNo = insertLedgerHeader(result.billNo);
            postLines();
            return m_billId;
        });
        return result;
    }

private:
    // The supplier's ID goes only with a supplier.
    QString supplierCode() const { return m_in.supplier.trimmed().isEmpty() ? QStringLiteral("") : storedText(m_in.supplierCode); }

    // Inserts the receipt header and returns the number it was stored under. A blank entered
    // number is replaced by the next one in the series.
    QString insertHeader()
    {
        QString number = m_in.billNo.trimmed();
        if (number.isEmpty())
            number = nextReceiptNumber(m_db);
        const std::optional<QString> stored = insertNumberedRow(
            m_db, headerTable, numberColumn, number,
            {{QStringLiteral("开单日期"), m_date->text()},
             {QStringLiteral("开单人"), storedText(m_in.clerk)},
             {QStringLiteral("ID"), m_billId},
             {QStringLiteral("当前状态"), QStringLiteral("已入库")},
             {QStringLiteral("备注"), storedText(m_in.remark)},
             {QStringLiteral("供应商"), storedText(m_in.supplier)},
             {QStringLiteral("合计应付"), m_payable},
             {QStringLiteral("供应商编号"), supplierCode()},
             {QStringLiteral("送货员"), storedText(m_in.deliverer)},
             {QStringLiteral("验收员"), storedText(m_in.inspector)},
             {QStringLiteral("收货员"), storedText(m_in.receiver)},
             {QStringLiteral("复核员"), storedText(m_in.checker)},
             {QStringLiteral("原始编号"), storedText(m_in.originalNo)},
             {QStringLiteral("实际付款"), m_paid},
             {QStringLiteral("挂账金额"), m_owed},
             {QStringLiteral("时间"), utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"))}});
        // Goods rows may have been created by now, so this throws to leave the transaction body; a
        // plain return would go on to write the ledger and the lines.
        if (!stored)
            throw DbError(QStringLiteral("入库单号已被占用：%1").arg(number));
        return *stored;
    }

    // Keeps the written header in m_ledger, which postLines dereferences, so it must run first. It
    // returns the ledger entry's own number, not the receipt's.
    QString insertLedgerHeader(const QString &billNo)
    {
        m_ledger = LedgerWriter(m_db).writeHeader({.kind = LedgerKind::In,
                                                   .date = *m_date,
                                                   .cause = ledgerWord,
                                                   .billNo = billNo,
                                                   .billId = m_billId,
                                                   .madeBy = storedText(m_in.clerk),
                                                   .auditor = QStringLiteral(""),
                                                   .remark = storedText(m_in.remark),
                                                   .party = storedText(m_in.supplier),
                                                   .partyCode = supplierCode(),
                                                   .contact = QStringLiteral(""),
                                                   .phone = QStringLiteral("")});
        return m_ledger->billNo;
    }

    void postLines()
    {
        const QString supplier = storedText(m_in.supplier);
        okv::lines::PostedLineWriter writer(m_db, receiptLineTable, m_billId, *m_ledger);
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            const PostedLine &l = m_lines.at(i);
            const int g = m_goodsOf.at(i);
            // Calling receive for such a line as well would count its quantity twice.
            if (m_creators.contains(i)) {
                // The goods row this line created holds its quantities.
                writer.writeCreated(l, supplier, m_goods->row(g));
                continue;
            }
            // receive comes before write because the stored line includes the stock change it
            // returns.
            const StockChange c = m_goods->receive(g, l.quantity, l.auxQuantity, l.price, supplier);
            writer.write(l, supplier, l.ratio, c, m_goods->row(g).mnemonic);
        }
        // Both flushes belong after the loop and inside the transaction, so that stock and lines
        // are kept or dropped together.
        m_goods->flush();
        writer.flush();
    }

    QSqlDatabase m_db;
    const ReceiptInput &m_in;
    QString m_billId;
    std::optional<BillDate> m_date; // read before anything is stored
    // Empty until insertLedgerHeader has run.
    std::optional<WrittenLedger> m_ledger;
    QList<PostedLine> m_lines;
    double m_payable = 0.0, m_paid = 0.0, m_owed = 0.0;
    QList<int> m_goodsOf;         // per line, its row in m_goods
    QSet<qsizetype> m_creators;   // lines that created their goods row
    GoodsStock *m_goods = nullptr; // of the current run of the transaction
};

} // namespace

QString nextReceiptNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, headerTable, numberColumn, numberPrefix);
}

// Reports the first problem found, lines before amounts; an empty message means the receipt
// passed. Amounts are tested only for being blank: "  " is refused here, while "abc" passes and is
// left to the parsing in post.
ReceiptResult checkReceipt(const ReceiptInput &receipt)
{
    static const okv::lines::RowCheckTexts texts{
        QStringLiteral("行货品不能为空"), QStringLiteral("行货品名称不能为空"), QStringLiteral("行货品数量不能为空"),
        QStringLiteral("行货品单价不能为空"), QStringLiteral("行货品金额不能为空")};
    ReceiptResult r;
    r.message = okv::lines::checkLines(receipt.rows, texts);
    if (!r.message.isEmpty())
        return r;
    if (receipt.payable.trimmed().isEmpty()) {
        r.message = QStringLiteral("合计应付金额不能为空");
        // focus names the header field at fault, beside the message.
        r.focus = QStringLiteral("合计应付");
    } else if (receipt.paid.trimmed().isEmpty()) {
        r.message = QStringLiteral("实际应付金额不能为空");
        r.focus = QStringLiteral("实际付款");
    }
    return r;
}

ReceiptResult postGoodsReceipt(const QSqlDatabase &db, const ReceiptInput &receipt)
{
    return Posting(db, receipt).run();
}

} // namespace okv::purchasing
