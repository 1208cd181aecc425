// The hooks in the shell that bill forms of several subsystems meet through:
// the bill picker's line receivers, the reversal hand-over, the line editor
// and the audits' line loop.

#include "AuditLines.h"
#include "BillPicker.h"
#include "FormMessages.h"
#include "LineEditorOpener.h"
#include "Reversal.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QDialog>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>

namespace {

// Counts the imported lines it receives, with the line number it saw.
class Receiver : public QObject {
public:
    QList<int> lines;
    QStringList *taken = nullptr; // objectName of each receiver as it takes a line

protected:
    bool event(QEvent *e) override
    {
        if (isFormMessage(e, WM_BILL_LINE_IMPORTED)) {
            lines << currentFit.fitLineCount;
            if (taken)
                *taken << objectName();
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

class TestBillSeams : public QObject {
    Q_OBJECT

private slots:
    // Every open receiver of the mode takes the line, in registration order;
    // closed ones and other modes are skipped.
    void importedLinesReachOpenReceivers()
    {
        QPointer<Receiver> first, second, other;
        QList<QString> order;
        okv::billpicker::registerLineReceiver(2, [&] { order << "first"; return first.data(); });
        okv::billpicker::registerLineReceiver(2, [&] { order << "second"; return second.data(); });
        okv::billpicker::registerLineReceiver(3, [&] { return other.data(); });

        QCOMPARE(okv::billpicker::sendImportedLine(2), 0); // nothing open
        auto *b = new Receiver;
        second = b;
        other = new Receiver;
        currentFit.fitLineCount = 1;
        QCOMPARE(okv::billpicker::sendImportedLine(2), 1);
        currentFit.fitLineCount = 2;
        QCOMPARE(okv::billpicker::sendImportedLine(2), 1);
        QCOMPARE(b->lines, (QList<int>{1, 2}));
        QVERIFY(other->lines.isEmpty());
        QCOMPARE(order, (QList<QString>{"first", "second", "first", "second", "first", "second"}));
        QCOMPARE(okv::billpicker::sendImportedLine(5), 0);
        delete b;
        delete other.data();
    }

    // The order set for a mode, by objectName, decides which open receiver
    // takes a line first, whatever the order of registration; unnamed ones follow.
    void receiverOrderByObjectName()
    {
        QStringList taken;
        Receiver diaobo, returns, stranger;
        diaobo.setObjectName(QStringLiteral("frmDiaobo"));
        returns.setObjectName(QStringLiteral("frmCaiGouTui"));
        stranger.setObjectName(QStringLiteral("frmOther"));
        for (Receiver *r : {&diaobo, &returns, &stranger})
            r->taken = &taken;
        okv::billpicker::registerLineReceiver(7, [&] { return &stranger; });
        okv::billpicker::registerLineReceiver(7, [&] { return &diaobo; });
        okv::billpicker::registerLineReceiver(7, [&] { return &returns; });
        okv::billpicker::setReceiverOrder(7, {QStringLiteral("frmCaiGouTui"), QStringLiteral("frmDiaobo")});
        QCOMPARE(okv::billpicker::sendImportedLine(7), 3);
        QCOMPARE(taken, (QStringList{"frmCaiGouTui", "frmDiaobo", "frmOther"}));
    }

    void reversalHandOver_data()
    {
        QTest::addColumn<bool>("opener");
        QTest::addColumn<QString>("billId");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<int>("internalKind");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("billKindAfter");
        QTest::newRow("goods receipt") << true << "ID-1" << false << 0 << true << QStringList{} << 9;
        QTest::newRow("internal bill sets its kind") << true << "ID-1" << false << 6 << true << QStringList{} << 6;
        QTest::newRow("already reversed") << true << "ID-1" << true << 6 << false << QStringList{"此项单据已经红字反冲操作被取消"} << 9;
        QTest::newRow("no bill (合计 row)") << true << "" << false << 0 << false << QStringList{} << 9;
        QTest::newRow("no dialog yet") << false << "ID-1" << true << 0 << false << QStringList{} << 9;
    }
    void reversalHandOver()
    {
        QFETCH(bool, opener);
        QFETCH(QString, billId);
        QFETCH(bool, reversed);
        QFETCH(int, internalKind);
        QFETCH(bool, runs);
        QFETCH(QStringList, boxes);
        QFETCH(int, billKindAfter);
        int opened = 0;
        reversalDialogOpener = opener ? std::function<void()>([&opened] { ++opened; }) : nullptr;
        currentBillId = QStringLiteral("before");
        reversalRemark = QStringLiteral("before");
        reversalKind = 0;
        billKind = 9;
        okvtest::BoxRecorder recorder;
        const bool ran = okv::reversal::openReversal(
            nullptr, {internalKind ? 3 : 1, internalKind, billId, QStringLiteral("备注'"), reversed});
        QCOMPARE(ran, runs);
        QCOMPARE(opened, runs ? 1 : 0);
        QCOMPARE(recorder.texts(), boxes);
        QCOMPARE(currentBillId, runs ? billId : QStringLiteral("before"));
        QCOMPARE(reversalRemark, runs ? QStringLiteral("备注'") : QStringLiteral("before"));
        QCOMPARE(reversalKind, runs ? (internalKind ? 3 : 1) : 0);
        QCOMPARE(billKind, billKindAfter);
        reversalDialogOpener = nullptr;
    }

    // Without the editor and the picker the loops open nothing; given, they
    // run with the mode, the line and the picker settings of the audit.
    void lineEditorAndAuditLoop()
    {
        QCOMPARE(openLineEditor(2, nullptr), int(QDialog::Rejected));
        QCOMPARE(lineEditorMode, 2);
        QCOMPARE(shenhexinjian(), int(QDialog::Rejected));

        QTableWidget grid(3, 16);
        QList<std::pair<int, QString>> calls;
        okv::lineeditor::setLineEditorOpener([&](int mode, std::shared_ptr<okv::lineeditor::GridLine> line) {
            calls.append({mode, line ? line->cell(1) : QStringLiteral("none")});
            if (line)
                line->setCell(7, QStringLiteral("5"));
            return int(QDialog::Accepted);
        });
        grid.setItem(1, 1, new QTableWidgetItem(QStringLiteral("HP-1")));
        QCOMPARE(openLineEditor(3, &grid, 1), int(QDialog::Accepted));
        QCOMPARE(grid.item(1, 7)->text(), QStringLiteral("5"));
        QCOMPARE(shenhe(), int(QDialog::Accepted));
        QCOMPARE(lineEditorMode, 8);
        QCOMPARE(calls, (QList<std::pair<int, QString>>{{3, "HP-1"}, {8, "none"}}));
        // A cell outside the grid is ignored, not added.
        okv::lineeditor::TableWidgetLine outside(&grid, 5);
        outside.setCell(1, QStringLiteral("x"));
        QCOMPARE(grid.rowCount(), 3);

        int pickerRuns = 0;
        setAuditGoodsPicker([&] {
            ++pickerRuns;
            return int(QDialog::Accepted);
        });
        auditKind = 2;
        fitPickerTarget = 0;
        QCOMPARE(shenhexinjian(), int(QDialog::Accepted));
        QCOMPARE(pickerRuns, 1);
        QCOMPARE(fitPickerTarget, 14);
        QCOMPARE(fitPriceBasis, 1);
        okv::lineeditor::setLineEditorOpener({});
        setAuditGoodsPicker({});
    }
};

QTEST_MAIN(TestBillSeams)
#include "tst_bill_seams.moc"
