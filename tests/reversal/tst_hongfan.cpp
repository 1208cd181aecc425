// The red-ink reversal dialog as a clerk uses it: its defaults, the operator
// from the employee picker, closing without a change, 确定 on a bill that
// reverses, is refused or fails; and the five bill lists that hand a posted
// bill over to it and refuse it once it is reversed.

#include "Clock.h"
#include "InternalBillsMenu.h"
#include "PostedBills.h"
#include "PurchasingMenu.h"
#include "RedInkReversal.h"
#include "Reversal.h"
#include "ReversalRegistration.h"
#include "SalesMenu.h"
#include "TestSupport.h"
#include "TransfersMenu.h"
#include "formHongFan.h"
#include "formMain.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QDir>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

#include <unistd.h>

using namespace okv;
using namespace okvtest::posted;
using okvtest::readRow;

namespace {

const char *const clearedTables[] = {"货品目录", "出入库单",   "出入库明细", "采购入库单", "采购入库明细", "采购退货单",
                                     "采购退货明细", "借出单", "借出单明细", "货品报损单", "货品报损明细", "销售单",
                                     "销售明细",   "销售退货单", "销售退货明细", "员工目录"};

// A bill of one goods line whose stock the reversal can take back.
const QStringList oneLine = {QStringLiteral("A01,螺栓,一号仓,5,0.5,2")};

QString receiptState(const QSqlDatabase &db)
{
    return everything(db, QStringLiteral("采购入库单")).join(QLatin1Char('\n'));
}

// Types the remark's lines over what the memo holds, Enter between them.
void typeRemark(QPlainTextEdit *memo, const QStringList &lines)
{
    memo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(memo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(memo, Qt::Key_Delete);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            QTest::keyClick(memo, Qt::Key_Return);
        for (const QChar c : lines.at(i)) {
            if (c.unicode() < 0x80)
                QTest::keyClick(memo, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, memo, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// The widget of the active MDI child.
QWidget *activeList()
{
    QMdiSubWindow *sub = frmMain->mdiArea->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

int firstShownColumn(const QTableView *grid)
{
    for (int c = 0; c < grid->model()->columnCount(); ++c)
        if (!grid->isColumnHidden(c))
            return c;
    return -1;
}

} // namespace

class TestHongFan : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<QMdiArea> m_area;
    // Every test's boxes and modal dialogs: the reversal dialog is shown and
    // left open for the test to drive; an employee picker opened from it
    // picks its first employee by a double click.
    std::unique_ptr<okvtest::BoxRecorder> m_boxes;
    std::unique_ptr<okvtest::ModalRecorder> m_modal;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // Opens the dialog as a list does, with the bill's hand-over in the shared
    // state.
    TfrmHongFan *openDialog(int kind, int internalKind, const QString &billId, const QString &remark)
    {
        reversalKind = kind;
        billKind = internalKind;
        currentBillId = billId;
        reversalRemark = remark;
        reversalDialogOpener();
        return frmHongFan;
    }

    // Posts a goods receipt of oneLine and opens the dialog on it, handed
    // over as `kind`; `before` gets what a reversal may change.
    TfrmHongFan *openOnReceipt(QString *id, QString *before = nullptr, int kind = 1, int internalKind = 0)
    {
        const Posted p = post(db(), 1, 0, oneLine);
        if (!p.error.isEmpty()) {
            QTest::qFail(qPrintable(p.error), __FILE__, __LINE__);
            return nullptr;
        }
        *id = p.id;
        if (before)
            *before = receiptState(db());
        return openDialog(kind, internalKind, p.id, QStringLiteral("进货"));
    }

    static int runModal(QDialog *d)
    {
        okvtest::showActive(d);
        auto *picker = qobject_cast<TfrmYuanGongMuLu *>(d);
        if (!picker)
            return int(QDialog::Rejected);
        const QPoint first = picker->DBGrid1->visualRect(picker->DBGrid1->model()->index(0, 2)).center();
        QTest::mouseClick(picker->DBGrid1->viewport(), Qt::LeftButton, {}, first);
        QTest::mouseDClick(picker->DBGrid1->viewport(), Qt::LeftButton, {}, first);
        if (picker->isVisible())
            picker->reject();
        return picker->result();
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        appTitle = QStringLiteral("仓库系统");
        // The main window's menu and MDI area, without its start-up.
        frmMain = new TfrmMain;
        m_area.reset(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        m_area->resize(1500, 800);
        m_area->show();
        registerPurchasingMenu(frmMain);
        registerInternalBillsMenu(frmMain);
        registerSalesMenu(frmMain);
        registerTransfersMenu(frmMain);
        registerReversal();
    }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : clearedTables)
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(10, 0), Qt::UTC); });
        currentUser = QStringLiteral("管理员");
        privilegeFlags.fill(QString());
        m_boxes = std::make_unique<okvtest::BoxRecorder>();
        m_modal = std::make_unique<okvtest::ModalRecorder>();
        m_modal->handler = runModal;
    }

    void cleanup()
    {
        delete frmHongFan.data();
        for (QMdiSubWindow *sub : m_area ? m_area->subWindowList() : QList<QMdiSubWindow *>())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_modal.reset();
        m_boxes.reset();
        setClockForTesting({});
    }

    void cleanupTestCase()
    {
        m_area.reset();
        delete frmMain.data();
        reversalDialogOpener = nullptr;
        m_db.reset();
    }

    // Every control with its caption, its buttons raised; the operator and
    // the bill's remark as defaults, both editable; the status bar names the dialog; an opening
    // frees the dialog of the last one.
    void showsDefaults()
    {
        QVERIFY(bool(reversalDialogOpener));
        const QString remark = QStringLiteral("原备注'甲\n第二行");
        TfrmHongFan *d = openDialog(1, 0, QStringLiteral("ID-1"), remark);
        QCOMPARE(m_modal->shown, QStringList{"frmHongFan"});
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->windowTitle(), QStringLiteral("红字反冲"));
        QCOMPARE(d->Label1->text(), QStringLiteral("红字反冲操作员："));
        QCOMPARE(d->Label2->text(), QStringLiteral("备注："));
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("确定"));
        QCOMPARE(d->SpeedButton3->text(), QStringLiteral("取消"));
        // Drawn as buttons: captions alone on a flat face read as labels.
        QVERIFY(!d->SpeedButton1->isFlat() && !d->SpeedButton3->isFlat());
        QVERIFY(d->SpeedButton2->isVisible());
        QVERIFY(d->ComboBox1->isEditable());
        QCOMPARE(d->ComboBox1->count(), 0);
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("管理员"));
        QCOMPARE(d->Memo1->toPlainText(), remark);
        QVERIFY(!d->Memo1->isReadOnly());
        QVERIFY(d->ComboBox1->hasFocus());
        QCOMPARE(frmMain->panelText(5), QStringLiteral("仓库系统-[红字反冲]"));

        // Typing replaces the operator; the next opening starts afresh.
        okvtest::retype(d->ComboBox1->lineEdit(), QStringLiteral("E09"));
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("E09"));
        QPointer<TfrmHongFan> before = d;
        TfrmHongFan *again = openDialog(1, 0, QStringLiteral("ID-2"), QStringLiteral("乙"));
        QVERIFY(before.isNull());
        QCOMPARE(again->ComboBox1->currentText(), QStringLiteral("管理员"));
        QCOMPARE(again->Memo1->toPlainText(), QStringLiteral("乙"));
    }

    // 取消 and Esc, from either field, close the dialog without a change even
    // after the texts were edited.
    void closesWithoutChange_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("取消 clicked") << "click";
        QTest::newRow("Enter on 取消") << "enter";
        QTest::newRow("Esc in the operator field") << "escOperator";
        QTest::newRow("Esc in the remark") << "escRemark";
    }
    void closesWithoutChange()
    {
        QFETCH(QString, how);
        QString id, before;
        TfrmHongFan *d = openOnReceipt(&id, &before);
        QVERIFY(d);
        okvtest::retype(d->ComboBox1->lineEdit(), QStringLiteral("E09"));
        typeRemark(d->Memo1, {QStringLiteral("改")});
        if (how == QLatin1String("click")) {
            QTest::mouseClick(d->SpeedButton3, Qt::LeftButton);
        } else if (how == QLatin1String("enter")) {
            d->SpeedButton3->setFocus(Qt::TabFocusReason);
            QTest::keyClick(d->SpeedButton3, Qt::Key_Return);
        } else if (how == QLatin1String("escOperator")) {
            QTest::keyClick(d->ComboBox1->lineEdit(), Qt::Key_Escape);
        } else {
            QTest::keyClick(d->Memo1, Qt::Key_Escape);
        }
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(receiptState(db()), before);
    }

    // The picture button opens the employee picker for target 34; the pick
    // fills the operator field with 工号.姓名 and the reversal stores it.
    void operatorFromPicker()
    {
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values ('E07', '王五')"));
        QString id;
        TfrmHongFan *d = openOnReceipt(&id);
        QVERIFY(d);
        QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
        QCOMPARE(m_modal->shown, (QStringList{"frmHongFan", "frmYuanGongMuLu"}));
        QCOMPARE(staffPickerTarget, 34);
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("E07.王五"));
        QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("进货"));
        QVERIFY(m_boxes->boxes.isEmpty());

        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_boxes->texts(), QStringList{"红字反冲完毕"});
        const QVariantMap h = readRow(db(), QStringLiteral("select 是否红冲, 红冲操作员, 备注 from 采购入库单 where ID = :id"),
                                      {{"id", id}});
        QCOMPARE(h["是否红冲"].toInt(), 1);
        QCOMPARE(h["红冲操作员"].toString(), QStringLiteral("E07.王五"));
        QCOMPARE(h["备注"].toString(), QStringLiteral("进货"));
    }

    // 确定 reverses the bill with the texts as typed (a quote and a line
    // break included) and today's date, tells "红字反冲完毕" in a plain box
    // and closes.
    void reverses()
    {
        addGoods(fixture(), QStringLiteral("A01,螺栓,一号仓,7,0.7"));
        QString id;
        TfrmHongFan *d = openOnReceipt(&id);
        QVERIFY(d);
        QCOMPARE(goodsRows(db()), QStringList{"A01@一号仓=12/1.2"});
        okvtest::retype(d->ComboBox1->lineEdit(), QStringLiteral("O'Brien"));
        typeRemark(d->Memo1, {QStringLiteral("退回'重做'"), QStringLiteral("第二行")});
        const QString remark = QStringLiteral("退回'重做'\n第二行");
        QCOMPARE(d->Memo1->toPlainText(), remark);

        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_boxes->texts(), QStringList{"红字反冲完毕"});
        QCOMPARE(int(m_boxes->boxes.first().icon), int(okv::msg::Icon::None));
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(goodsRows(db()), QStringList{"A01@一号仓=7/0.7"});
        const QVariantMap h = readRow(
            db(), QStringLiteral("select 是否红冲, 红冲操作员, 备注, 合计应付 from 采购入库单 where ID = :id"), {{"id", id}});
        QCOMPARE(h["是否红冲"].toInt(), 1);
        QCOMPARE(h["红冲操作员"].toString(), QStringLiteral("O'Brien"));
        QCOMPARE(h["备注"].toString(), remark);
        QCOMPARE(h["合计应付"].toDouble(), 0.0);
        // Every ledger header of the bill flagged with the texts; the
        // reversal's own dated today.
        const QList<QVariantMap> ledger = okvtest::readRows(
            db(), QStringLiteral("select 是否红冲, 红冲操作员, 单据备注, 制单日期, 原因 from 出入库单 where 引用ID = :id order by 流水号"),
            {{"id", id}});
        QVERIFY(ledger.size() >= 2);
        for (const QVariantMap &l : ledger) {
            QCOMPARE(l["是否红冲"].toInt(), 1);
            QCOMPARE(l["红冲操作员"].toString(), QStringLiteral("O'Brien"));
            QCOMPARE(l["单据备注"].toString(), remark);
        }
        QCOMPARE(ledger.last()["原因"].toString(), QStringLiteral("红字反冲"));
        QCOMPARE(ledger.last()["制单日期"].toString(), QStringLiteral("2024-03-05"));
    }

    // A kind the reversal does not know: 确定 does nothing, no box, the
    // dialog stays open.
    void unknownKindDoesNothing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("internalKind");
        QTest::newRow("kind 0") << 0 << 0;
        QTest::newRow("kind 8") << 8 << 0;
        QTest::newRow("kind -1") << -1 << 1;
        QTest::newRow("internal kind 0") << 3 << 0;
        QTest::newRow("internal kind 8") << 3 << 8;
    }
    void unknownKindDoesNothing()
    {
        QFETCH(int, kind);
        QFETCH(int, internalKind);
        QString id, before;
        TfrmHongFan *d = openOnReceipt(&id, &before, kind, internalKind);
        QVERIFY(d);
        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QVERIFY(d->isVisible());
        QVERIFY(m_boxes->boxes.isEmpty());
        QCOMPARE(receiptState(db()), before);
    }

    // A receipt whose goods were sold while the dialog was open: the
    // shortage in a plain box, nothing written, the dialog open with its
    // texts; once the goods are back, 确定 again reverses it.
    void refusalKeepsTheDialog()
    {
        QString id;
        TfrmHongFan *d = openOnReceipt(&id);
        QVERIFY(d);
        const Posted sale = post(db(), 4, 0, {QStringLiteral("A01,螺栓,一号仓,3,0.3,2")});
        QVERIFY2(sale.error.isEmpty(), qPrintable(sale.error));
        const QString before = receiptState(db());
        okvtest::retype(d->ComboBox1->lineEdit(), QStringLiteral("E09"));
        typeRemark(d->Memo1, {QStringLiteral("多收")});

        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_boxes->texts(), QStringList{"货品编号:A01名称:螺栓库存不足,操作被取消"});
        QCOMPARE(int(m_boxes->boxes.first().icon), int(okv::msg::Icon::None));
        QVERIFY(d->isVisible());
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("E09"));
        QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("多收"));
        QCOMPARE(receiptState(db()), before);

        // The sale reversed elsewhere brings the goods back.
        QVERIFY(reversal::reverseBill(db(), {4, 0, sale.id, QStringLiteral("E01"), QString(), QStringLiteral("2024-03-05")})
                    .done);
        m_boxes->boxes.clear();
        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_boxes->texts(), QStringList{"红字反冲完毕"});
        QVERIFY(!d->isVisible());
        QCOMPARE(readRow(db(), QStringLiteral("select 红冲操作员 from 采购入库单 where ID = :id"), {{"id", id}})["红冲操作员"]
                     .toString(),
                 QStringLiteral("E09"));
    }

    // A database failure: the error in a warning box, nothing written, the
    // dialog open with its texts.
    void errorKeepsTheDialog()
    {
        QString id, before;
        TfrmHongFan *d = openOnReceipt(&id, &before);
        QVERIFY(d);
        typeRemark(d->Memo1, {QStringLiteral("坏")});
        {
            okvtest::InjectedFailure failure(fixture(), QStringLiteral("出入库单"), QStringLiteral("update"));
            QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        }
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(int(m_boxes->boxes.first().icon), int(okv::msg::Icon::Warning));
        QVERIFY(!m_boxes->boxes.first().text.isEmpty());
        QVERIFY(m_boxes->boxes.first().text != QStringLiteral("红字反冲完毕"));
        QVERIFY(d->isVisible());
        QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("坏"));
        QCOMPARE(receiptState(db()), before);
    }

    // A database that may not be written (an administrator's read-only
    // setting of the server's database, met by a session begun after it; an
    // SQLite file the account may only read): 确定 names the write that was
    // refused, not a reading, in a warning; nothing is written and the dialog
    // keeps its texts. The setting lifted, 确定 again reverses the sale once.
    void readOnlyRefusalNamesTheWrite()
    {
        const bool sqlite = okvtest::engine() == Driver::SQLite;
        addGoods(fixture(), QStringLiteral("A01,螺栓,一号仓,20,2"));
        const Posted sale = post(db(), 4, 0, oneLine);
        QVERIFY2(sale.error.isEmpty(), qPrintable(sale.error));
        const QString before = everything(db(), QStringLiteral("销售单")).join(QLatin1Char('\n'));
        TfrmHongFan *d = openDialog(4, 0, sale.id, QStringLiteral("退回"));
        QVERIFY(d);
        typeRemark(d->Memo1, {QStringLiteral("客户退回")});

        QSqlDatabase connection = db();
        QFile file(m_db->settings().server);
        const QString database = QStringLiteral("\"%1\"").arg(m_db->settings().database);
        const auto writable = [&](bool on) {
            if (sqlite) {
                const QFile::Permissions read = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
                if (!file.setPermissions(on ? read | QFile::WriteOwner : read))
                    return false;
            } else {
                const QString statement = on ? QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only")
                                             : QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on");
                if (!QSqlQuery(fixture()).exec(statement.arg(database)))
                    return false;
            }
            return true;
        };
        const auto lifted = qScopeGuard([&] {
            writable(true);
            connection.close();
            connection.setConnectOptions(QString());
        });
        QVERIFY(writable(false));
        // The workstation starts after the setting; root writes whatever a
        // file's mode says, so SQLite is told to open it for reading.
        connection.close();
        if (sqlite && geteuid() == 0)
            connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        reopenIfLost(connection);

        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_boxes->boxes.size(), 1);
        QCOMPARE(int(m_boxes->boxes.first().icon), int(okv::msg::Icon::Warning));
        // SQLite refuses the reversal's first write; the server its lock of the sale.
        QCOMPARE(m_boxes->boxes.first().text,
                 sqlite ? QStringLiteral("保存到出入库单失败：数据库文件是只读的，本次操作未完成。请确认本账户可以写入数据库文件 "
                                         "%1 及其所在的文件夹。")
                              .arg(QDir::toNativeSeparators(m_db->settings().server))
                        : QStringLiteral("修改销售单失败：数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。"));
        QVERIFY(d->isVisible());
        QCOMPARE(d->Memo1->toPlainText(), QStringLiteral("客户退回"));
        // Read beside the workstation, which does nothing between its two presses.
        QCOMPARE(everything(fixture(), QStringLiteral("销售单")).join(QLatin1Char('\n')), before);

        // PostgreSQL: the running program learns the end of the setting
        // itself. SQLite: the file is opened again, as at the next start.
        QVERIFY(writable(true));
        if (sqlite) {
            connection.close();
            connection.setConnectOptions(QString());
            reopenIfLost(connection);
        }
        m_boxes->boxes.clear();
        QTest::mouseClick(d->SpeedButton1, Qt::LeftButton);
        QCOMPARE(m_boxes->texts(), QStringList{"红字反冲完毕"});
        QVERIFY(!d->isVisible());
        QCOMPARE(goodsRows(db()), QStringList{"A01@一号仓=20/2"});
        const QVariantMap h = readRow(db(), QStringLiteral("select 是否红冲, 备注 from 销售单 where ID = :id"), {{"id", sale.id}});
        QCOMPARE(h["是否红冲"].toInt(), 1);
        QCOMPARE(h["备注"].toString(), QStringLiteral("客户退回"));
        QCOMPARE(okvtest::readRows(db(), QStringLiteral("select 流水号 from 出入库单 where 引用ID = :id and 原因 = '红字反冲'"),
                                   {{"id", sale.id}})
                     .size(),
                 1);
    }

    // Each list hands its posted bill over with the bill's remark; after 确定
    // a second press gives the list's refusal without opening the dialog,
    // and after a reload the bill is drawn red.
    void listsHandOver_data()
    {
        QTest::addColumn<QString>("menuItem");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("internalKind");
        QTest::addColumn<QString>("gridName");
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<QString>("headerTable");
        QTest::addColumn<QString>("remarkColumn");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("goods receipts") << "N16" << 1 << 0 << "DBGrid1" << "SpeedButton5" << "采购入库单" << "备注"
                                        << "此项采购单据已经红字反冲操作被取消";
        QTest::newRow("purchase returns") << "N17" << 2 << 0 << "DBGrid1" << "SpeedButton5" << "采购退货单" << "备注"
                                          << "此项退货单据已经红字反冲操作被取消";
        QTest::newRow("internal: lendings") << "N46" << 3 << 5 << "DBGrid1" << "SpeedButton5" << "借出单" << "摘要"
                                            << "此项单据已经红字反冲操作被取消";
        QTest::newRow("internal: loss reports") << "N29" << 3 << 4 << "DBGrid1" << "SpeedButton5" << "货品报损单"
                                                << "摘要" << "此项单据已经红字反冲操作被取消";
        QTest::newRow("sales bills") << "N39" << 4 << 0 << "DBGrid1" << "SpeedButton5" << "销售单" << "备注"
                                     << "此项销售单据已经红字反冲操作被取消";
        QTest::newRow("sales returns") << "N40" << 5 << 0 << "DBGridsalequote" << "SpeedButton7" << "销售退货单" << "备注"
                                       << "此项销售退货单据已经红字反冲操作被取消";
        QTest::newRow("workshop transfers") << "N27" << 6 << 0 << "DBGrid1" << "SpeedButton5" << "调拨单" << "摘要"
                                            << "此项单据已经红字反冲操作被取消";
        QTest::newRow("warehouse transfers") << "N60" << 7 << 0 << "DBGrid1" << "SpeedButton5" << "货品调拨单" << "摘要"
                                             << "此项单据已经红字反冲操作被取消";
    }
    void listsHandOver()
    {
        QFETCH(QString, menuItem);
        QFETCH(int, kind);
        QFETCH(int, internalKind);
        QFETCH(QString, gridName);
        QFETCH(QString, buttonName);
        QFETCH(QString, headerTable);
        QFETCH(QString, remarkColumn);
        QFETCH(QString, refusal);
        addGoods(fixture(), QStringLiteral("A01,螺栓,一号仓,20,2"));
        const Posted p = post(db(), kind, internalKind, oneLine);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        const QString remark =
            readRow(db(), QStringLiteral("select %1 from %2 where ID = :id").arg(remarkColumn, headerTable), {{"id", p.id}})
                .value(remarkColumn)
                .toString();
        QVERIFY(!remark.isEmpty());
        // The stock the bill moved at its goods row, which the reversal gives back.
        auto stock = [this] {
            return readRow(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'A01' and 仓位 = '一号仓'"))
                .value("库存")
                .toDouble();
        };
        // A workshop transfer takes in and issues again at one location: the
        // stock stays, and its receipt and requisition are reversed with it.
        const bool stockStays = kind == 6;
        QCOMPARE(stock() == 20.0, stockStays);

        QString shownOperator, shownRemark;
        m_modal->handler = [&](QDialog *d) {
            auto *dialog = qobject_cast<TfrmHongFan *>(d);
            if (!dialog)
                return int(QDialog::Rejected);
            okvtest::showActive(dialog);
            shownOperator = dialog->ComboBox1->currentText();
            shownRemark = dialog->Memo1->toPlainText();
            QTest::mouseClick(dialog->SpeedButton1, Qt::LeftButton);
            return dialog->result();
        };
        auto pressReversal = [&] {
            QWidget *list = activeList();
            QVERIFY(list);
            auto *grid = list->findChild<QTableView *>(gridName);
            auto *button = list->findChild<QPushButton *>(buttonName);
            QVERIFY(grid && button);
            QCOMPARE(button->text(), QStringLiteral("红字反冲"));
            QVERIFY(button->isEnabled());
            okvtest::clickCell(grid, 0, firstShownColumn(grid));
            QTest::mouseClick(button, Qt::LeftButton);
        };

        QAction *item = frmMain->item(menuItem);
        QVERIFY(item && item->isEnabled());
        item->trigger();
        pressReversal();
        QCOMPARE(m_modal->shown, QStringList{"frmHongFan"});
        QCOMPARE(reversalKind, kind);
        if (kind == 3)
            QCOMPARE(billKind, internalKind);
        QCOMPARE(currentBillId, p.id);
        QCOMPARE(shownOperator, QStringLiteral("管理员"));
        QCOMPARE(shownRemark, remark);
        QCOMPARE(m_boxes->texts(), QStringList{"红字反冲完毕"});
        QCOMPARE(stock(), 20.0);
        QCOMPARE(readRow(db(), QStringLiteral("select 是否红冲 from %1 where ID = :id").arg(headerTable), {{"id", p.id}})
                     .value("是否红冲")
                     .toInt(),
                 1);
        if (stockStays)
            for (const char *linked : {"成品入库单", "车间领用"})
                QCOMPARE(readRow(db(), QStringLiteral("select 是否红冲 from %1 where ID = :id").arg(QString::fromUtf8(linked)),
                                 {{"id", p.id}})
                             .value("是否红冲")
                             .toInt(),
                         1);

        // Not reloaded, the row still reads as before; the launch reads the
        // bill as stored and refuses it.
        m_boxes->boxes.clear();
        pressReversal();
        QCOMPARE(m_boxes->texts(), QStringList{refusal});
        QCOMPARE(m_modal->shown, QStringList{"frmHongFan"});

        // Reloaded: the row is red, and the list refuses it.
        for (QMdiSubWindow *sub : m_area->subWindowList())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        item->trigger();
        auto *grid = activeList()->findChild<QTableView *>(gridName);
        const QModelIndex cell = grid->model()->index(0, firstShownColumn(grid));
        QCOMPARE(qvariant_cast<QBrush>(cell.data(Qt::BackgroundRole)).color(), QColor(Qt::red));
        m_boxes->boxes.clear();
        pressReversal();
        QCOMPARE(m_boxes->texts(), QStringList{refusal});
        QCOMPARE(m_modal->shown, QStringList{"frmHongFan"});
    }
};

QTEST_MAIN(TestHongFan)
#include "tst_hongfan.moc"
