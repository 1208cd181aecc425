// The goods picker: its list and search, the hand-over into currentFit and
// WM_GOODS_PICKED, the reload messages, the keys, and the audit-line insert.

#include "FormMessages.h"
#include "GoodsPicker.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QScrollBar>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::picker;

namespace {

// A bill form standing in for the receivers: keeps what it was handed.
class BillForm : public QWidget {
public:
    // Copies, not references: each entry freezes currentFit as it stood when the message arrived,
    // so later picks do not change earlier entries.
    QList<repairFit> received;

protected:
    // Returning true marks the pick message as handled; everything else goes to QWidget, so the
    // form still behaves as a normal widget.
    bool event(QEvent *e) override
    {
        if (isFormMessage(e, WM_GOODS_PICKED)) {
            received << currentFit;
            return true;
        }
        return QWidget::event(e);
    }
};

// An audit standing in for the four audits: records its messages and how many
// lines its bill had when each arrived.
class AuditForm : public QWidget {
public:
    // Holds "added:n" and "deleted:n" from event() and "editor" from the line editor callback set
    // in initTestCase. One shared list makes the order between messages and editor testable.
    QStringList log;

protected:
    bool event(QEvent *e) override
    {
        const int type = int(e->type());
        if (isFormMessage(e, WM_AUDIT_LINE_ADDED) || isFormMessage(e, WM_AUDIT_LINE_DELETED)) {
            // Counted while the message is still being handled, so the number shows whether the
            // new line was already stored when the audit was told. Only lines of currentBillId
            // count.
            const int lines = scalar(okv::db(), QStringLiteral("select count(*) from 货品报损明细 where ID = :b"),
                                     {{"b", currentBillId}}).toInt();
            log << QStringLiteral("%1:%2").arg(type == WM_AUDIT_LINE_ADDED ? "added" : "deleted").arg(lines);
            return true;
        }
        return QWidget::event(e);
    }
};

// QPointers turn null when their widget is deleted. The lookups registered in initTestCase read
// them on each call, so a closed form yields nullptr instead of a dangling pointer.
inline QPointer<BillForm> frmBill;
inline QPointer<AuditForm> frmAudit;

// Inserts a goods row; an invalid value is stored as NULL. Returns its 流水号.
QString addGoods(const QVariantMap &values)
{
    // Columns and placeholders are built in the map's key order, and the binding loop below walks
    // the same map again. That shared order is what keeps :p0, :p1 and so on matched to their
    // columns.
    QStringList columns, holders;
    int i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
        columns << it.key();
        holders << QStringLiteral(":p%1").arg(i);
    }
    const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
    QSqlQuery q(fixture);
    q.prepare(QStringLiteral("insert into 货品目录 (%1) values (%2)").arg(columns.join(','), holders.join(',')));
    i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i)
        q.bindValue(QStringLiteral(":p%1").arg(i), it.value());
    // qFatal ends the whole test run: a case without its goods row would only report misleading
    // failures.
    if (!q.exec())
        qFatal("goods insert failed: %s", qPrintable(q.lastError().text()));
    // The new key is found through 编号, so callers must pass an 编号 that no other row holds at that
    // moment.
    return scalar(fixture, QStringLiteral("select 流水号 from 货品目录 where 编号 = :n"), {{"n", values.value("编号")}})
        .toString();
}

// Empty text becomes an invalid QVariant, which addGoods stores as NULL, while "0" becomes the
// number 0. The hand-over cases need the two kept apart: a ratio of 0 and a missing ratio give
// different auxiliary quantities.
QVariant num(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text.toDouble());
}

// Runs a query through a list model of its own, with no window, so the SQL conditions can be
// checked apart from the picker form.
QStringList listed(const okv::paged::ListQuery &query)
{
    okv::paged::PagedListModel list(okv::db());
    list.fill(query);
    QStringList numbers;
    for (int r = 0; r < list.rowCount(); ++r)
        numbers << list.field(r, ColNo).toString();
    return numbers;
}

// Reads through the model the grid shows, so the result is the displayed rows in their displayed
// order.
QStringList gridNumbers(const TfrmSelectFit *picker)
{
    auto *model = picker->DBGrid1->model();
    QStringList numbers;
    for (int r = 0; r < model->rowCount(); ++r)
        numbers << model->index(r, ColNo).data().toString();
    return numbers;
}

// Gives -1 when the grid has no current cell.
int currentGridRow(const TfrmSelectFit *picker)
{
    return picker->DBGrid1->currentIndex().row();
}

// Objects given to deleteLater are normally freed by a running event loop. The cases run none of
// their own between steps, so the pending deletions are forced here.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The opener's modes for a bill entry form of target 5 (sales, 出货价).
void salesModes()
{
    // Target 5 must match the number registered for frmBill in initTestCase, or picks would not
    // reach it. auditKind and currentBillId are not touched here.
    fitPickerTarget = 5;
    fitPriceBasis = 1;
    fitListFilter = 1;
    fitHandover = 1;
    fitListLayout = 2;
}

// The modes that the audits' add-line button sets for a loss report.
void lossAuditModes(const QString &billId)
{
    // auditKind 4 must match the number registered for frmAudit. currentBillId names the bill that
    // gets the line and is also the bill whose lines AuditForm counts.
    fitListLayout = 2;
    fitPickerTarget = 14;
    fitPriceBasis = 2;
    fitHandover = 1;
    fitListFilter = 1;
    auditKind = 4;
    currentBillId = billId;
}

} // namespace

class TestPicker : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // The detailRowKey in currentFit at each opening of the line editor. Its length therefore also
    // tells how often the editor opened; init clears it.
    QStringList m_editorOpenedWith;

    // Opens the picker as an opener does; the modal run is replaced so that the
    // test drives the shown window.
    TfrmSelectFit *openPicker()
    {
        {
            // The recorder lives only in this block, so it covers the openGoodsPicker call and
            // nothing that the test does with the window afterwards.
            okvtest::ModalRecorder modal;
            openGoodsPicker();
        }
        frmSelectFit->show();
        frmSelectFit->activateWindow();
        // Key events and focus checks need an active window. qFail records the failure but does
        // not leave this function, so the picker is still returned.
        if (!QTest::qWaitForWindowActive(frmSelectFit))
            QTest::qFail("the picker did not become active", __FILE__, __LINE__);
        return frmSelectFit;
    }

    // Five rows for the list and search cases: 编号, 助记码, 库存, 警戒库存.
    void addSearchRows()
    {
        // The mnemonics are chosen to expose unescaped wildcards: as a LIKE pattern, a contained
        // A%B would match all five rows and a contained A_B all but ABC. The stocks cover below (1
        // of 5, 0 of 3), equal (5 of 5, 2 of 2) and above (9 of 5) the alert level.
        const struct { const char *no, *mnemonic; double stock, alert; } rows[] = {
            {"G1", "ABC", 1, 5}, {"G2", "A'B", 5, 5}, {"G3", "A%B", 9, 5}, {"G4", "A_B", 0, 3}, {"G5", "AXB", 2, 2},
        };
        for (const auto &r : rows)
            addGoods({{"编号", r.no}, {"名称", QStringLiteral("货品") + r.no}, {"助记码", r.mnemonic},
                      {"库存", r.stock}, {"警戒库存", r.alert}, {"仓位", QStringLiteral("一号库")}});
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every case of the class, so none of them runs with m_db
        // unset.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // The lambdas look the form up at call time. One registration therefore serves the new
        // forms that init creates for each case.
        registerPickerReceiver(5, [] { return frmBill.data(); });
        registerAuditForm(4, [] { return frmAudit.data(); });
        // Takes the place of the real line editor: it notes which line it was opened on and
        // returns at once. The audit may be gone, hence the check before logging.
        setAuditLineEditor([this] {
            m_editorOpenedWith << currentFit.detailRowKey;
            if (frmAudit)
                frmAudit->log << QStringLiteral("editor");
        });
    }

    void init()
    {
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录"));
        execute(m_db->fixture(), QStringLiteral("delete from 货品报损明细"));
        execute(m_db->fixture(), QStringLiteral("delete from 货品报损单"));
        // currentFit is a global shared by the picker and its receivers, so values left by one
        // case would otherwise show up in the next.
        currentFit = repairFit{};
        m_editorOpenedWith.clear();
        salesModes();
        frmBill = new BillForm;
        frmAudit = new AuditForm;
    }

    void cleanup()
    {
        // Deleting a null pointer does nothing, so cases that already closed the picker or deleted
        // a form need no special handling here.
        delete frmSelectFit.data();
        delete frmBill.data();
        delete frmAudit.data();
        // modifySeam installs a lambda that refers to one of its local variables. Left in place,
        // it would point at a dead variable in later cases.
        newGoodsDialogOpener = {};
        modifyGoodsDialogOpener = {};
        // A picker that a case closed may still be waiting for its deletion; it must be gone
        // before the next case opens one.
        flushDeletes();
    }

    void list_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The enum values travel as int because the column is declared int; list() casts them
        // back.
        const int all = int(SearchMode::ShowAll), mnemonic = int(SearchMode::ByMnemonic);
        QTest::newRow("every row") << 1 << all << "" << QStringList{"G1", "G2", "G3", "G4", "G5"};
        QTest::newRow("show-all ignores the text") << 1 << all << "A%B" << QStringList{"G1", "G2", "G3", "G4", "G5"};
        // G1 (1 < 5) and G4 (0 < 3) qualify. G2 and G5 stand exactly at their alert level and stay
        // out, as does G3 with 9 over 5.
        QTest::newRow("strictly below alert stock") << 2 << all << "" << QStringList{"G1", "G4"};
        // Every mnemonic contains A, so the search alone would give all five rows; that only two
        // remain is the work of the filter.
        QTest::newRow("search keeps the alert filter") << 2 << mnemonic << "A" << QStringList{"G1", "G4"};
        QTest::newRow("percent is literal") << 1 << mnemonic << "A%B" << QStringList{"G3"};
        QTest::newRow("underscore is literal") << 1 << mnemonic << "A_B" << QStringList{"G4"};
        QTest::newRow("quote is literal, any case") << 1 << mnemonic << "a'b" << QStringList{"G2"};
        QTest::newRow("contained text") << 1 << mnemonic << "B" << QStringList{"G1", "G2", "G3", "G4", "G5"};
        QTest::newRow("no match") << 1 << mnemonic << "Q" << QStringList{};
    }

    void list()
    {
        QFETCH(int, filter);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        addSearchRows();
        // The string lists are compared element by element, so the order of the rows is checked as
        // well as the selection.
        QCOMPARE(listed(listQuery(okv::db(), filter, SearchMode(mode), text)), expected);
    }

    // Typing searches at once; clearing and 显示全部 bring the whole list back.
    void searchAsYouType()
    {
        addSearchRows();
        TfrmSelectFit *picker = openPicker();
        // The mnemonic search is the starting choice, so typing filters without touching the combo
        // box first.
        QCOMPARE(picker->ComboBoxQuery->currentText(), QStringLiteral("按照助记码查询"));
        QCOMPARE(gridNumbers(picker).size(), 5);
        QCOMPARE(currentGridRow(picker), 0);

        // Only G3 contains the literal text "A%". Taken as a wildcard, the percent sign would let
        // all five rows through.
        QTest::keyClicks(picker->EditContent, "A%");
        QCOMPARE(gridNumbers(picker), QStringList{"G3"});
        picker->EditContent->clear();
        QCOMPARE(gridNumbers(picker).size(), 5);

        // setText emits textChanged but not textEdited, so this also pins down that the search
        // follows changes made by code, not just keystrokes.
        picker->EditContent->setText(QStringLiteral("A_B"));
        QCOMPARE(gridNumbers(picker), QStringList{"G4"});
        // Index 0 shows everything but leaves "A_B" in the field. That remaining text is what the
        // click on btnQuery below searches for.
        picker->ComboBoxQuery->setCurrentIndex(0);
        QCOMPARE(gridNumbers(picker).size(), 5);
        // Choosing the mnemonic search again waits for a change or 查询.
        picker->ComboBoxQuery->setCurrentIndex(1);
        QCOMPARE(gridNumbers(picker).size(), 5);
        QTest::mouseClick(picker->btnQuery, Qt::LeftButton);
        QCOMPARE(gridNumbers(picker), QStringList{"G4"});
    }

    // The search field shows a typed code whole, and the list its codes and names.
    void roomToType()
    {
        const QString no = QStringLiteral("DW261214001");
        const QString name = QStringLiteral("不锈钢六角螺栓M12x80");
        addGoods({{"编号", no}, {"名称", name}, {"仓位", QStringLiteral("一号库")}});
        TfrmSelectFit *picker = openPicker();
        QTest::keyClicks(picker->EditContent, "BXGLJLS12");
        const QFontMetrics fm = picker->EditContent->fontMetrics();
        // The text must fit with more than 20 pixels to spare, since the field's width also
        // includes its frame and margins.
        QVERIFY(picker->EditContent->width() > fm.horizontalAdvance(QStringLiteral("BXGLJLS12")) + 20);
        // QTRY_VERIFY keeps processing events until the width is right or time runs out, as
        // columns may be sized only after the window is shown. The name column is then checked
        // once.
        QTRY_VERIFY(picker->DBGrid1->columnWidth(okv::picker::ColNo) > fm.horizontalAdvance(no));
        QVERIFY(picker->DBGrid1->columnWidth(okv::picker::ColName) > fm.horizontalAdvance(name));
    }

    void lowStockPicker()
    {
        addSearchRows();
        // Overrides the filter set by init, and has to happen before the picker is opened.
        fitListFilter = 2;
        TfrmSelectFit *picker = openPicker();
        QCOMPARE(gridNumbers(picker), (QStringList{"G1", "G4"}));
        // B occurs in all five mnemonics, so an unchanged list proves that the search is combined
        // with the low-stock filter and does not replace it.
        picker->EditContent->setText(QStringLiteral("B"));
        QCOMPARE(gridNumbers(picker), (QStringList{"G1", "G4"}));
    }

    void handOver_data()
    {
        // The first four columns are input, the last four the expected texts in currentFit. With
        // quantity 1 the amount equals the unit price and the auxiliary quantity is 1 / ratio, so
        // ratio 4 gives 0.25. A missing price gives "0" as unit price, yet fitPurchasePrice stays
        // empty.
        QTest::addColumn<int>("basis");
        QTest::addColumn<QString>("salePrice");
        QTest::addColumn<QString>("purchasePrice");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("auxQuantity");
        QTest::addColumn<QString>("purchaseOut");
        QTest::newRow("sale price") << 1 << "12.5" << "8" << "4" << "12.5" << "12.5" << "0.25" << "8";
        QTest::newRow("purchase price") << 2 << "12.5" << "8" << "4" << "8" << "8" << "0.25" << "8";
        // 1 / 3 written with 15 significant digits; the comparison is on text, so the number
        // format matters too.
        QTest::newRow("ratio 3") << 2 << "" << "2" << "3" << "2" << "2" << "0.333333333333333" << "2";
        QTest::newRow("ratio 0: aux = quantity") << 1 << "5" << "" << "0" << "5" << "5" << "1" << "";
        QTest::newRow("ratio empty: aux 0") << 1 << "5" << "" << "" << "5" << "5" << "0" << "";
        QTest::newRow("empty sale price") << 1 << "" << "8" << "2" << "0" << "0" << "0.5" << "8";
        QTest::newRow("empty purchase price") << 2 << "9" << "" << "0.5" << "0" << "0" << "2" << "";
        QTest::newRow("decimal price") << 1 << "0.1" << "" << "1" << "0.1" << "0.1" << "1" << "";
    }

    // Through the stored row and the message, on both engines.
    void handOver()
    {
        QFETCH(int, basis);
        QFETCH(QString, salePrice);
        QFETCH(QString, purchasePrice);
        QFETCH(QString, ratio);
        fitPriceBasis = basis;
        // A line handed over before must not leak into this one.
        currentFit.fitAuxQuantity = QStringLiteral("7");
        currentFit.fitUnitPrice = QStringLiteral("99");
        currentFit.fitPurchasePrice = QStringLiteral("99");
        const QString key = addGoods({{"编号", "HP1"}, {"名称", "螺丝"}, {"出货价", num(salePrice)},
                                      {"进货价", num(purchasePrice)}, {"换算比率", num(ratio)}});

        // Called without a picker window: the key finds the stored row, and the message goes to
        // the form registered for fitPickerTarget.
        QCOMPARE(pickGoodsRow(okv::db(), key, "HP1", "螺丝"), PickOutcome::Sent);
        QCOMPARE(frmBill->received.size(), 1);
        const repairFit &got = frmBill->received.first();
        QTEST(got.fitUnitPrice, "unitPrice");
        QTEST(got.fitAmount, "amount");
        QTEST(got.fitAuxQuantity, "auxQuantity");
        QTEST(got.fitPurchasePrice, "purchaseOut");
        QCOMPARE(got.fitQuantity, QStringLiteral("1"));
        // The ratio comes back as it was stored: "0" stays "0" and a missing one stays empty, even
        // where the auxiliary quantity treats it specially.
        QCOMPARE(got.fitConversionRate, ratio);
    }

    // Every field of the hand-over, through the form's three ways of picking.
    void pickReachesReceiver()
    {
        const QString key = addGoods({{"ID", "GID000000000000000000001"}, {"编号", "HP240301001"}, {"名称", "轴承"},
                                      {"助记码", "ZC"}, {"类别", "五金"}, {"规格", "6204"}, {"单位", "个"},
                                      {"辅助单位", "箱"}, {"换算比率", 20.0}, {"库存", 3.0}, {"进货价", 4.0},
                                      {"出货价", 6.5}, {"仓位", "一号库"}, {"供应商", "DW001.华东轴承"},
                                      {"条码", "6901234567892"}});
        addGoods({{"编号", "HP240301002"}, {"名称", "垫片"}, {"出货价", 1.0}});
        // Starts at 2 so that the pick has to continue the count to 3 instead of starting it anew.
        currentFit.fitLineCount = 2;
        currentFit.editRowKey = QStringLiteral("41");
        currentFit.fitLinePrice = QStringLiteral("3.3");
        TfrmSelectFit *picker = openPicker();

        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
        QCOMPARE(frmBill->received.size(), 1);
        // Refers to an element inside received. Later picks append to that list and may move its
        // elements, so got is read only before them.
        const repairFit &got = frmBill->received.first();
        QCOMPARE(got.fitLineCount, 3);
        QCOMPARE(got.goodsRowKey, key);
        QCOMPARE(got.fitNo, QStringLiteral("HP240301001"));
        QCOMPARE(got.fitName, QStringLiteral("轴承"));
        QCOMPARE(got.fitSpec, QStringLiteral("6204"));
        QCOMPARE(got.fitCategory, QStringLiteral("五金"));
        QCOMPARE(got.fitUnit, QStringLiteral("个"));
        QCOMPARE(got.fitAuxUnit, QStringLiteral("箱"));
        // 1 / 20, the quantity of one piece expressed in the auxiliary unit.
        QCOMPARE(got.fitAuxQuantity, QStringLiteral("0.05"));
        QCOMPARE(got.fitQuantity, QStringLiteral("1"));
        QCOMPARE(got.fitUnitPrice, QStringLiteral("6.5"));
        QCOMPARE(got.fitAmount, QStringLiteral("6.5"));
        QCOMPARE(got.fitPurchasePrice, QStringLiteral("4"));
        QCOMPARE(got.fitLocation, QStringLiteral("一号库"));
        QCOMPARE(got.fitSupplier, QStringLiteral("DW001.华东轴承"));
        QCOMPARE(got.fitBarcode, QStringLiteral("6901234567892"));
        QCOMPARE(got.fitGoodsId, QStringLiteral("GID000000000000000000001"));
        QCOMPARE(got.fitConversionRate, QStringLiteral("20"));
        // Fields outside the hand-over keep their values.
        QCOMPARE(got.editRowKey, QStringLiteral("41"));
        QCOMPARE(got.fitLinePrice, QStringLiteral("3.3"));
        // A pick leaves the window open, which is what lets several goods be handed over in a row.
        QVERIFY(picker->isVisible());

        // The same row again, then the second row by Enter and by double-click.
        QTest::keyClick(picker->EditContent, Qt::Key_Return);
        QTest::keyClick(picker->EditContent, Qt::Key_Down);
        QTest::keyClick(picker->EditContent, Qt::Key_Enter);
        // visualRect gives viewport coordinates, so the mouse events must go to the viewport and
        // not to the grid itself.
        const QRect cell = picker->DBGrid1->visualRect(picker->DBGrid1->model()->index(0, ColNo));
        QTest::mouseClick(picker->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(picker->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        // Button, Return, Enter and double-click make four. The single click before the
        // double-click only selects the row; if it picked as well, there would be more.
        QCOMPARE(frmBill->received.size(), 4);
        QCOMPARE(frmBill->received[1].fitNo, QStringLiteral("HP240301001"));
        QCOMPARE(frmBill->received[2].fitNo, QStringLiteral("HP240301002"));
        QCOMPARE(frmBill->received[3].fitNo, QStringLiteral("HP240301001"));
        // 2 at the start plus one for each of the four picks.
        QCOMPARE(currentFit.fitLineCount, 6);
        // Even after the mouse was used in the grid, focus is back in the search field, ready for
        // the next search.
        QCOMPARE(picker->focusWidget(), picker->EditContent);
    }

    void pickWithoutHandOver()
    {
        const QString noNumber = addGoods({{"编号", ""}, {"名称", "无编号"}, {"出货价", 2.0}});
        const QString numbered = addGoods({{"编号", "HP9"}, {"名称", "有编号"}, {"出货价", 2.0}});
        currentFit.fitLineCount = 4;

        // Empty 编号: the fields are read, nothing is counted or sent.
        QCOMPARE(pickGoodsRow(okv::db(), noNumber, "", "无编号"), PickOutcome::NoNumber);
        QCOMPARE(currentFit.fitName, QStringLiteral("无编号"));
        QCOMPARE(currentFit.fitLineCount, 4);

        // A row deleted since the list was loaded hands nothing over.
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录 where 流水号 = :k"), {{"k", numbered.toLongLong()}});
        QCOMPARE(pickGoodsRow(okv::db(), numbered, "HP9", "有编号"), PickOutcome::Ignored);
        QCOMPARE(currentFit.fitLineCount, 4);

        // The receiver closed: the pick raises nothing.
        const QString other = addGoods({{"编号", "HP10"}, {"名称", "另一个"}, {"出货价", 2.0}});
        // The registered lookup now returns nullptr, which is how the pick learns that nobody is
        // there to receive it.
        delete frmBill.data();
        QCOMPARE(pickGoodsRow(okv::db(), other, "HP10", "另一个"), PickOutcome::NotSent);
        // The line is counted, from 4 to 5, although it was not delivered: unlike a missing 编号 or
        // a missing row, a closed receiver is noticed after the counting.
        QCOMPARE(currentFit.fitLineCount, 5);
        QVERIFY(frmBill.isNull());
    }

    void reloadMessages()
    {
        addSearchRows();
        TfrmSelectFit *picker = openPicker();
        picker->EditContent->setText(QStringLiteral("A%B"));
        QCOMPARE(gridNumbers(picker), QStringList{"G3"});

        // New goods: the whole list again, whatever the search text says.
        addGoods({{"编号", "G6"}, {"名称", "新货品"}, {"助记码", "XHP"}});
        QVERIFY(sendFormMessage(frmSelectFit, WM_GOODS_ADDED));
        QCOMPARE(gridNumbers(picker), (QStringList{"G1", "G2", "G3", "G4", "G5", "G6"}));
        // The text stays although the list no longer follows it, so field and grid may disagree
        // after this message until the next search.
        QCOMPARE(picker->EditContent->text(), QStringLiteral("A%B"));

        // A changed row: re-read and located.
        const QString key = scalar(okv::db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'G4'")).toString();
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set 名称 = :n where 流水号 = :k"),
                {{"n", QStringLiteral("改名")}, {"k", key.toLongLong()}});
        // The message itself carries no row; the picker takes the one to look for from
        // currentFit.goodsRowKey, so this must be set before sending.
        currentFit.goodsRowKey = key;
        QVERIFY(sendFormMessage(frmSelectFit, WM_GOODS_CHANGED));
        // G4 is the fourth of the six rows, index 3. The search text still reads "A%B", so the row
        // is located in the whole list.
        QCOMPARE(currentGridRow(picker), 3);
        QVERIFY(picker->DBGrid1->selectionModel()->isRowSelected(3, {}));
        QCOMPARE(picker->currentRowKey(), key);
        QCOMPARE(picker->DBGrid1->model()->index(3, ColName).data().toString(), QStringLiteral("改名"));

        // Closed: the variable is empty and messages go nowhere.
        QTest::mouseClick(picker->btnCancel, Qt::LeftButton);
        // Checked before flushDeletes, so the variable must be empty as soon as the picker closes
        // and not only once a pending deletion has run.
        QVERIFY(frmSelectFit.isNull());
        flushDeletes();
        QVERIFY(!sendFormMessage(frmSelectFit, WM_GOODS_ADDED));
    }

    // A changed row on the third page of 450 is found again and shown changed.
    void changedRowBeyondTheFirstPage()
    {
        QString key;
        {
            // One transaction around all 450 inserts saves a commit for each row. It is committed
            // before the picker opens, so the list finds every row in place.
            okv::Transaction t(m_db->fixture());
            for (int i = 1; i <= 450; ++i) {
                // Padding to three digits makes text order equal numeric order: G420 is the 420th
                // row and so has index 419, which the checks below rely on.
                const QString k = addGoods({{"编号", QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'))},
                                            {"名称", QStringLiteral("货品%1").arg(i)}, {"助记码", "HP"}});
                if (i == 420)
                    key = k;
            }
            t.commit();
        }
        TfrmSelectFit *picker = openPicker();
        // The model reports the full number of rows straight after opening, even though it works
        // in pages.
        QCOMPARE(picker->DBGrid1->model()->rowCount(), 450);
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set 名称 = :n where 流水号 = :k"),
                {{"n", QStringLiteral("改名")}, {"k", key.toLongLong()}});
        currentFit.goodsRowKey = key;
        QVERIFY(sendFormMessage(frmSelectFit, WM_GOODS_CHANGED));
        QCOMPARE(currentGridRow(picker), 419);
        QCOMPARE(picker->currentRowKey(), key);
        QCOMPARE(picker->DBGrid1->model()->index(419, ColName).data().toString(), QStringLiteral("改名"));

        // A row no longer there: the list stands on its first row.
        execute(m_db->fixture(), QStringLiteral("delete from 货品目录 where 流水号 = :k"), {{"k", key.toLongLong()}});
        QVERIFY(sendFormMessage(frmSelectFit, WM_GOODS_CHANGED));
        // currentFit.goodsRowKey still holds the deleted key, so the search for it must run
        // through the whole list and then fall back to the first row.
        QCOMPARE(picker->DBGrid1->model()->rowCount(), 449);
        QCOMPARE(currentGridRow(picker), 0);
    }

    // Ctrl+End in the grid of 450 goods: the last row, its name in view.
    void ctrlEndKeepsTheNamesInView()
    {
        {
            okv::Transaction t(m_db->fixture());
            for (int i = 1; i <= 450; ++i)
                addGoods({{"编号", QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0'))},
                          {"名称", QStringLiteral("货品%1").arg(i)}, {"助记码", "HP"},
                          {"规格", QStringLiteral("长规格").repeated(20)}});
            t.commit();
        }
        TfrmSelectFit *picker = openPicker();
        QTableView *grid = picker->DBGrid1;
        // Lets pending layout work finish, so that the scroll bar's range below belongs to the
        // final column widths.
        QCoreApplication::processEvents();
        // Long 规格 texts widen their column beyond the picker.
        QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
        // By default, Ctrl+End in a QTableView goes to the last column as well as the last row,
        // which would scroll sideways. The column is kept here to show that the picker's grid
        // changes only the row.
        const int column = grid->currentIndex().column();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(currentGridRow(picker), 449);
        QCOMPARE(grid->currentIndex().column(), column);
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
        QCOMPARE(grid->model()->index(449, ColName).data().toString(), QStringLiteral("货品450"));
        // The whole name cell has to lie inside the visible area, both across and down; partly
        // visible is not enough.
        QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(449, ColName))));
    }

    // The real modal run: closing ends it and frees the picker.
    void modalRunFreesPicker()
    {
        addSearchRows();
        // Follows the picker object itself, whereas frmSelectFit can be emptied while the object
        // still exists. Only this pointer can show that it was really freed.
        QPointer<TfrmSelectFit> shown;
        QTimer escape; // this test's own, so that it never fires into another
        escape.setSingleShot(true);
        // Runs inside the picker's own event loop, while openGoodsPicker below has not yet
        // returned.
        QObject::connect(&escape, &QTimer::timeout, [&shown] {
            shown = frmSelectFit;
            QTest::keyClick(frmSelectFit->EditContent, Qt::Key_Escape);
        });
        // Must be started first: openGoodsPicker blocks until the picker closes, so nothing placed
        // after it could close the window.
        escape.start(0);
        QCOMPARE(openGoodsPicker(), int(QDialog::Rejected));
        QVERIFY(frmSelectFit.isNull());
        flushDeletes();
        QVERIFY(shown.isNull());
    }

    void keysAndWheel()
    {
        addSearchRows();
        TfrmSelectFit *picker = openPicker();
        picker->EditContent->setFocus();
        QCOMPARE(currentGridRow(picker), 0);

        // Down moves the grid's current row although the key goes to the search field, which keeps
        // the focus.
        QTest::keyClick(picker->EditContent, Qt::Key_Down);
        QTest::keyClick(picker->EditContent, Qt::Key_Down);
        QCOMPARE(currentGridRow(picker), 2);
        QVERIFY(picker->DBGrid1->selectionModel()->isRowSelected(2, {}));
        QCOMPARE(picker->focusWidget(), picker->EditContent);

        // Press and release are sent apart because they do different things: the press moves the
        // row, and after the release the grid has the focus.
        QTest::keyPress(picker->EditContent, Qt::Key_Up);
        QCOMPARE(currentGridRow(picker), 1);
        QTest::keyRelease(picker->EditContent, Qt::Key_Up);
        QCOMPARE(picker->focusWidget(), picker->DBGrid1);

        // Wheel towards the operator: one row down per message; away: up.
        QWheelEvent down(QPointF(5, 5), picker->DBGrid1->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(),
                         QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // A delta of -120 is one notch of a usual wheel; it moves the current row from 1 to 2.
        QVERIFY(QCoreApplication::sendEvent(picker->DBGrid1->viewport(), &down));
        QCOMPARE(currentGridRow(picker), 2);
        QWheelEvent up(QPointF(5, 5), picker->EditContent->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // The Up key left the focus in the grid, so it is put back before the wheel is tried over
        // the search field.
        picker->EditContent->setFocus();
        QCoreApplication::sendEvent(picker->EditContent, &up);
        QCOMPARE(currentGridRow(picker), 1);

        QTest::keyClick(picker->EditContent, Qt::Key_Escape);
        QVERIFY(frmSelectFit.isNull());
        // Escape closes the picker without handing over the row that was current.
        QVERIFY(frmBill->received.isEmpty());
    }

    void modifySeam()
    {
        addSearchRows();
        TfrmSelectFit *picker = openPicker();
        // cleanup leaves both openers empty, so the buttons start disabled: there is no dialog for
        // them to open.
        QVERIFY(!picker->btnNew->isEnabled());
        QVERIFY(!picker->btnModify->isEnabled());
        // The first picker is removed so that openPicker creates a new one with the opener already
        // set.
        delete frmSelectFit.data();

        QString handed;
        // Reads currentFit at the moment of the call, so the picker must have stored the current
        // row's key before it calls the opener.
        modifyGoodsDialogOpener = [&handed] { handed = currentFit.goodsRowKey; };
        picker = openPicker();
        QVERIFY(picker->btnModify->isEnabled());
        QTest::keyClick(picker->EditContent, Qt::Key_Down);
        QTest::mouseClick(picker->btnModify, Qt::LeftButton);
        QCOMPARE(handed, scalar(okv::db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'G2'")).toString());
    }

    void auditInsert_data()
    {
        QTest::addColumn<QVariant>("purchasePrice");
        QTest::addColumn<QVariant>("ratio");
        QTest::addColumn<double>("price");
        QTest::addColumn<QVariant>("auxQuantity");
        QTest::newRow("purchase price, ratio 2") << QVariant(7.5) << QVariant(2.0) << 7.5 << QVariant(0.5);
        // 1.23456 becomes 1.2346, and a missing ratio gives an auxiliary quantity of 0, as in the
        // hand-over to a bill form.
        QTest::newRow("rounded to 4 decimals, no ratio") << QVariant(1.23456) << QVariant() << 1.2346 << QVariant(0.0);
    }

    // A loss report's audit adds a line: stored at once with quantity 1, the
    // audit told twice with the line already there, then the editor opens on it.
    void auditInsert()
    {
        QFETCH(QVariant, purchasePrice);
        QFETCH(QVariant, ratio);
        QFETCH(double, price);
        QFETCH(QVariant, auxQuantity);
        // The bill starts with one line, OLD. A count of 2 in the audit's log thus means that the
        // new line was already stored.
        execute(m_db->fixture(), QStringLiteral("insert into 货品报损单 (ID, 单据编号, 当前状态) values ('B1', 'HPBS-240301-001', '待审核')"));
        execute(m_db->fixture(), QStringLiteral("insert into 货品报损明细 (ID, 编号, 数量) values ('B1', 'OLD', 3)"));
        // The blanks around HP7 must be gone in the stored line. The sale price of 99 differs from
        // both purchase prices, so using the wrong price basis would show.
        addGoods({{"ID", "GID7"}, {"编号", " HP7 "}, {"名称", "钢管"}, {"规格", "DN20"}, {"单位", "根"},
                  {"辅助单位", "捆"}, {"类别", "管材"}, {"供应商", "DW9.钢厂"}, {"条码", "123"}, {"仓位", "二号库"},
                  {"进货价", purchasePrice}, {"出货价", 99.0}, {"换算比率", ratio}});
        lossAuditModes(QStringLiteral("B1"));
        TfrmSelectFit *picker = openPicker();
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);

        QCOMPARE(frmAudit->log, (QStringList{"added:2", "deleted:2", "editor"}));
        // The checks below address the columns by position, 0 for 流水号 to 14 for 换算比率, so a change
        // in this list has to be carried over to them.
        Sql q(okv::db(), QStringLiteral("select 流水号, 编号, 名称, 规格, 单位, 单价, 数量, 金额, 仓位, 辅助数量, 辅助单位, "
                                        "类别, 供应商, 条码, 换算比率 from 货品报损明细 where ID = 'B1' and 编号 <> 'OLD'"));
        q.exec();
        QVERIFY(q.next());
        // Comparing with a one-element list checks two things: the editor opened exactly once, and
        // on the line just stored.
        QCOMPARE(m_editorOpenedWith, QStringList{q.text(0)});
        QCOMPARE(currentFit.detailRowKey, q.text(0));
        QCOMPARE(q.text(1), QStringLiteral("HP7"));
        QCOMPARE(q.text(2), QStringLiteral("钢管"));
        QCOMPARE(q.text(3), QStringLiteral("DN20"));
        QCOMPARE(q.text(4), QStringLiteral("根"));
        QCOMPARE(q.value(5).toDouble(), price);
        QCOMPARE(q.value(6).toDouble(), 1.0);
        QCOMPARE(q.value(7).toDouble(), price);
        QCOMPARE(q.text(8), QStringLiteral("二号库"));
        QCOMPARE(q.value(9).toDouble(), auxQuantity.toDouble());
        QCOMPARE(q.text(10), QStringLiteral("捆"));
        QCOMPARE(q.text(11), QStringLiteral("管材"));
        QCOMPARE(q.text(12), QStringLiteral("DW9.钢厂"));
        QCOMPARE(q.text(13), QStringLiteral("123"));
        // A missing ratio is stored as NULL and not as 0, although the auxiliary quantity computed
        // from it is 0.
        QCOMPARE(q.query().isNull(14), ratio.isNull());
        if (!ratio.isNull())
            QCOMPARE(q.value(14).toDouble(), ratio.toDouble());
        // Exactly one line was added.
        QVERIFY(!q.next());
        // Nothing went to a bill form.
        QVERIFY(frmBill->received.isEmpty());
    }

    // No purchase price: the pick stops with an error before anything is stored.
    void auditInsertRefused()
    {
        // Declared before the pick so that it is in place to record the message box, which would
        // otherwise wait for a click.
        okvtest::BoxRecorder boxes;
        // A sale price is present, but the audit modes use price basis 2, so it must not stand in
        // for the missing purchase price.
        addGoods({{"编号", "HP8"}, {"名称", "无进价"}, {"出货价", 5.0}});
        lossAuditModes(QStringLiteral("B2"));
        TfrmSelectFit *picker = openPicker();
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY(frmAudit->log.isEmpty());
        QVERIFY(m_editorOpenedWith.isEmpty());
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品报损明细")), 0);
        QVERIFY(picker->isVisible());

        // An audit kind outside 1..4 inserts nothing either.
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set 进货价 = 3"));
        // The goods now have a purchase price, so the audit kind is the only thing left that can
        // stop the insert.
        auditKind = 5;
        QTest::mouseClick(picker->btnOK, Qt::LeftButton);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品报损明细")), 0);
        QVERIFY(frmAudit->log.isEmpty());
    }
};

// Supplies main with an application object and runs the private slots as cases. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPicker)
#include "tst_picker.moc"
