// Customers: codes over a controllable clock, the two editors' saves and
// refusals, the list's search, delete and export, the picker's hand-over
// into currentCustom, and the reload messages between them.

#include "CustomerEditor.h"
#include "Customers.h"
#include "PartnerGrid.h"
#include "PartnersMenu.h"
#include "TestSupport.h"
#include "frmChooseCustom.h"
#include "frmCustom.h"
#include "frmMdfCustomer.h"
#include "frmNewCustomer.h"

#include "core/Clock.h"
#include "views/FormMessages.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimeZone>
#include <QtTest>

using okv::execute;
using namespace okv::customers;

namespace {

// The hour matters where a local date is compared: 10:00 UTC is still 1 March in most zones, but
// already 2 March at UTC+14.
const QDateTime day1(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

// Inserts a customer the way another writer would; returns its 流水号.
QString addCustomer(const QString &code, const QString &name, const QVariantMap &more = {})
{
    // Column names are spliced into the statement and must be literals of the test. The values are
    // bound, so names with quotes or wildcards arrive unchanged.
    QStringList columns{QStringLiteral("客户编号"), QStringLiteral("客户名称")};
    QStringList values{QStringLiteral(":c0"), QStringLiteral(":c1")};
    QVariantList binds{code, name};
    for (auto it = more.begin(); it != more.end(); ++it) {
        // The placeholder takes its number from binds.size() before the value is appended. With
        // code and name at 0 and 1, the first extra column becomes :c2 and its value lands at
        // index 2. Appending to binds first would shift the names against the values.
        columns << it.key();
        values << QStringLiteral(":c%1").arg(binds.size());
        binds << it.value();
    }
    okv::Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 客户目录 (%1) values (%2)")
                              .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    for (int i = 0; i < binds.size(); ++i)
        q.query().bindValue(QStringLiteral(":c%1").arg(i), binds.at(i));
    q.exec();
    // The key is returned as text because currentFit.editRowKey and the grid's key column are
    // compared as text.
    return QString::number(lastInsertKey(q));
}

// `col` is spliced in and must be a plain column name, while the code is bound. For a code that no
// longer exists the result is null, which the delete test uses to see that the row is gone.
QVariant column(const QString &code, const QString &col)
{
    return okv::scalar(okv::db(), QStringLiteral("select %1 from 客户目录 where 客户编号 = :c").arg(col),
                       {{"c", code}});
}

// `count` customers in one transaction: every third a 门店, the others 客户.
void addManyCustomers(int count)
{
    // addCustomer writes through fixture() as well, so its inserts fall under this transaction and
    // stand together at the commit. Returning before the commit would roll them back.
    okv::Transaction t(okvtest::TestDatabase::fixture());
    // The tests count on this pattern. For 450 customers, 150 are 门店 and 300 are 客户; number 448
    // leaves 1 when divided by 3 and so becomes KH0448, 客户448. The four-digit padding keeps code
    // order equal to number order.
    for (int i = 1; i <= count; ++i)
        addCustomer(QStringLiteral("KH%1").arg(i, 4, 10, QLatin1Char('0')),
                    (i % 3 == 0 ? QStringLiteral("门店%1") : QStringLiteral("客户%1")).arg(i));
    t.commit();
}

int customerCount()
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 客户目录"));
}

// Reads the rows the grid has loaded so far. A paged grid may hold more in the table, so
// whole-list comparisons use it with a few customers only.
QStringList gridNames(okv::partners::PartnerGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, ColName).toString();
    return out;
}

// Runs the editor that `open` opens; `act` works on it inside the modal run.
template <class Editor>
void withEditor(const std::function<void()> &open, const std::function<void(Editor *)> &act)
{
    // The recorder takes over modal dialogs for the length of the open() call and passes them to
    // the handler, so no user is needed. The handler holds `act` by reference, which is valid
    // because open() returns before withEditor does.
    okvtest::ModalRecorder modal;
    modal.handler = [&act](QDialog *d) {
        // A dialog of another type is dismissed without running `act`, and nothing fails here. The
        // caller notices through its later checks, such as a missing message box.
        if (auto *editor = qobject_cast<Editor *>(d)) {
            editor->show();
            act(editor);
        }
        // The result is Rejected even after a save; the tests judge by boxes and stored rows
        // instead. A failing QCOMPARE or QVERIFY inside `act` marks the test as failed but leaves
        // only the lambda, so the test body goes on.
        return int(QDialog::Rejected);
    };
    open();
}

// Fills the editor's text fields; name first, so that the initials follow it.
void fill(CustomerEditorForm *e, const QMap<QString, QString> &values)
{
    // QMap walks its keys in string order, not in the order written: Edit1, Edit10, up to Edit16,
    // then Edit2. The name in Edit1 is therefore set before the initials in Edit16, and a value
    // given for Edit16 is not overwritten by the ones derived from the name.
    for (auto it = values.begin(); it != values.end(); ++it) {
        // Fields are found by object name, and an unknown name only prints a warning. setText also
        // works on a read-only field, which lets modifyRefusals put a value into the code that a
        // user could not type.
        QWidget *w = e->findChild<QWidget *>(it.key());
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            edit->setText(it.value());
        else if (auto *memo = qobject_cast<QPlainTextEdit *>(w))
            memo->setPlainText(it.value());
        else
            qWarning() << "no field" << it.key();
    }
}

// The sales form's stand-in: counts WM_CUSTOMER_PICKED and keeps the block it saw.
class SalesForm : public QWidget {
public:
    int picked = 0;
    Custom seen;
protected:
    // The message itself brings no customer, so the shared currentCustom is copied at the moment
    // it arrives. `seen` then proves that the block was filled before the message was sent, and
    // later changes to the block do not reach it.
    bool event(QEvent *e) override
    {
        if (isFormMessage(e, WM_CUSTOMER_PICKED)) {
            ++picked;
            seen = currentCustom;
            return true;
        }
        return QWidget::event(e);
    }
};

} // namespace

// The tests share one database and the program's global form pointers. init() empties the tables
// and resets the shared blocks, and cleanup() deletes the forms, so no test depends on the one
// before it.
class TestCustomers : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The form is stored in the global frmCustom, as in the program, because cleanup() deletes it
    // from there. The pointer is a guarded one and turns null when the form is deleted elsewhere.
    TfrmCustom *openList()
    {
        frmCustom = new TfrmCustom;
        frmCustom->show();
        return frmCustom;
    }

    TfrmChooseCustom *openPicker()
    {
        {
            // The program opens the picker modally. With no handler set the recorder ends that run
            // at once, and the picker that stays behind in frmChooseCustom is then shown as an
            // ordinary window, so the test can send keys to it.
            okvtest::ModalRecorder modal;
            openCustomerPicker();
        }
        frmChooseCustom->show();
        frmChooseCustom->activateWindow();
        // Focus is checked and moved in the picker tests, and both need an active window. qFail
        // records the failure without returning, so the caller still gets the form.
        if (!QTest::qWaitForWindowActive(frmChooseCustom))
            QTest::qFail("the picker did not become active", __FILE__, __LINE__);
        return frmChooseCustom;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // The title is set before the tests run because they compare against it: the boxes carry
        // it, and the main window's panel shows it before the list's name.
        appTitle = QStringLiteral("Oskavel");
        // A group that holds every flag: the editors' own behaviour is under test here.
        privilegeFlags.fill(QStringLiteral("True"));
    }

    void init()
    {
        execute(m_db->fixture(), QStringLiteral("delete from 客户目录"));
        execute(m_db->fixture(), QStringLiteral("delete from 客户地域"));
        okv::setClockForTesting([] { return day1; });
        // Both blocks are globals that outlive a test. A customer number or row key left in them
        // could make a later test pass on old values.
        currentCustom = Custom{};
        currentFit = repairFit{};
        // With no receiver a pick only fills currentCustom. Tests that want the message set their
        // own receiver.
        customerPickReceiver = nullptr;
    }

    void cleanup()
    {
        // Editors that closed themselves have already turned these pointers null, and deleting
        // null does nothing. The forms go before the database does, as cleanupTestCase() runs
        // after the last cleanup().
        delete frmNewCustomer.data();
        delete frmMdfCustomer.data();
        delete frmCustom.data();
        delete frmChooseCustom.data();
        okv::setClockForTesting({});
        // The test openers capture local variables of the test by reference. They must be dropped
        // now that those variables are gone.
        okv::workbook::setOpenerForTesting({});
    }

    void cleanupTestCase() { m_db.reset(); }

    void codeProposal_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        // The number starts at 001 for a day that has no codes yet.
        QTest::newRow("first of the day") << day1 << QStringList{} << "KH240301001";
        QTest::newRow("after 009") << day1 << QStringList{"KH240301009"} << "KH240301010";
        // The higher number of 29 February does not count: for 1 March the highest is 002, so 003
        // follows.
        QTest::newRow("other days ignored") << day1 << QStringList{"KH240229050", "KH240301002"} << "KH240301003";
        // The counter is not cut at three digits: after 999 comes 1000, and the code grows by one
        // character.
        QTest::newRow("after 999") << day1 << QStringList{"KH240301999"} << "KH2403011000";
        // 07:59 on 2 March at UTC+8 is 23:59 on 1 March in UTC, so the code still carries 240301.
        QTest::newRow("UTC day") << QDateTime(QDate(2024, 3, 2), QTime(7, 59), QTimeZone(8 * 3600))
                                 << QStringList{} << "KH240301001";
    }

    void codeProposal()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        for (const QString &c : stored)
            addCustomer(c, QStringLiteral("客"));
        // The clock is replaced per row; init() puts day1 back for the next one.
        okv::setClockForTesting([now] { return now; });
        QCOMPARE(proposeCode(okv::db()), expected);
    }

    void newCustomerRoundTrip()
    {
        execute(m_db->fixture(), QStringLiteral("insert into 客户地域 (地域) values ('华北'), ('华南')"));
        // Registered on the local date of 1 March, 10:00 UTC.
        const QString today = day1.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
        okvtest::BoxRecorder boxes;
        withEditor<TfrmNewCustomer>([] { openNewCustomer(); }, [](TfrmNewCustomer *e) {
            // The proposed code is in the field as soon as the editor opens, and unlike in the
            // modify editor it can be changed.
            QCOMPARE(e->Edit15->text(), QStringLiteral("KH240301001"));
            QVERIFY(!e->Edit15->isReadOnly());
            // The blanks and the quote are deliberate. The initials follow the name character by
            // character and keep both, while saving trims the name but not the initials, as the
            // stored values below show.
            e->Edit1->setText(QStringLiteral("  张三'商行 "));
            QCOMPARE(e->Edit16->text(), QStringLiteral("  ZS'SX "));
            e->ComboBox2->setFocus();
            // The handler that loads the regions is called directly, since setFocus brings no
            // focus event while the window is not active. The count of 2 also shows that a region
            // is not listed twice if both happen.
            e->ComboBox2Enter();
            QCOMPARE(e->ComboBox2->count(), 2);
            e->ComboBox2->setCurrentIndex(1);
            // The phone number has blanks around it and is stored without them. The discount is
            // typed as text and compared as a number below.
            fill(e, {{"Edit14", "0.8"}, {"Edit4", " 010-1 "}, {"Edit5", "010-2"}, {"Edit2", "VIP1"},
                     {"Edit7", "139"}, {"Edit9", "100000"}, {"Edit3", "李四"}, {"Edit8", "a@b.cn"},
                     {"Edit13", "TAX"}, {"Edit6", "010-3"}, {"Edit10", "长安街"}, {"Edit11", "地铁1号线"},
                     {"Edit12", "6222"}, {"Memo1", "备注%_"}});
            e->btnSave->click();
        });
        QCOMPARE(boxes.texts(), QStringList{"客户信息添加成功"});
        QCOMPARE(boxes.boxes.first().title, appTitle);
        QVERIFY(!frmNewCustomer); // closed and freed
        const QString code = QStringLiteral("KH240301001");
        QCOMPARE(column(code, "客户名称").toString(), QStringLiteral("张三'商行"));
        QCOMPARE(column(code, "助记码").toString(), QStringLiteral("  ZS'SX ")); // as typed
        QCOMPARE(column(code, "客户折扣").toDouble(), 0.8);
        QCOMPARE(column(code, "地域").toString(), QStringLiteral("华南"));
        QCOMPARE(column(code, "联系电话").toString(), QStringLiteral("010-1"));
        QCOMPARE(column(code, "会员编号").toString(), QStringLiteral("VIP1"));
        QCOMPARE(column(code, "联系人").toString(), QStringLiteral("李四"));
        QCOMPARE(column(code, "乘车路线").toString(), QStringLiteral("地铁1号线"));
        QCOMPARE(column(code, "备注").toString(), QStringLiteral("备注%_"));
        QCOMPARE(column(code, "登记时间").toString(), today);
    }

    void newCustomerRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        // `focus` names the field a refusal jumps to. An empty value means that the refusal leaves
        // the focus where it was, or that the save went through.
        QTest::addColumn<QString>("focus");
        QTest::newRow("name empty") << "Edit1" << "" << "客户名称不能为空，请输入" << "";
        QTest::newRow("discount empty") << "Edit14" << "" << "客户折扣不能为空" << "";
        QTest::newRow("code empty") << "Edit15" << "" << "客户编号不能为空，请输入" << "Edit15";
        QTest::newRow("discount 0") << "Edit14" << "0" << "请输入客户折扣，此折扣不能为0" << "";
        // A lone point passes as input but is no number, so it gets its own message and the focus.
        QTest::newRow("discount a lone point") << "Edit14" << "." << "'.' 不是有效的数值" << "Edit14";
        QTest::newRow("remark 3001") << "Memo1" << QString(3001, 'x') << "备注不得超过3000" << "Memo1";
        QTest::newRow("mobile 51") << "Edit7" << QString(51, '1') << "手机号码不得超过50" << "Edit7";
        // 101 hanzi are 202 bytes, over the limit of 200, although a count of characters would
        // find only 101.
        QTest::newRow("name 101 hanzi") << "Edit1" << QStringLiteral("客").repeated(101) << "客户名称不得大于200"
                                        << "Edit1";
        QTest::newRow("email 201") << "Edit8" << QString(201, 'e') << "电子邮箱不得超过200" << "Edit8";
        // Every other limited field, one byte over (GB18030: a hanzi counts two).
        const struct {
            const char *field;
            int limit;
            const char *message;
        } limits[] = {{"Edit15", 100, "客户编号不得超过100"}, {"Edit4", 200, "联系电话不得超过200"},
                      {"Edit5", 200, "传真不得超过200"},       {"Edit2", 200, "会员编号不得超过200"},
                      {"Edit9", 100, "邮编不得超过100"},       {"Edit3", 200, "联系人不得超过200"},
                      {"Edit13", 100, "税号不得超过100"},      {"Edit6", 100, "备用电话不得超过100"},
                      {"Edit10", 100, "地址不得超过100"},      {"Edit11", 250, "乘车路线不得超过250"},
                      {"Edit12", 100, "帐号不得超过100"},      {"Edit16", 200, "助记码不得大于200"}};
        // Half the limit in hanzi plus one letter is one byte too many: for 100 that is 50 hanzi
        // and an x, 101 bytes in 51 characters. The mix tells a byte count from a character count.
        // The halving loses nothing because the limits are even.
        for (const auto &l : limits)
            QTest::addRow("%s, %d bytes + 1", l.field, l.limit)
                << l.field << QString(l.limit / 2, QChar(u'字')) + QLatin1Char('x') << l.message << l.field;
        // Exactly 3000 is still accepted, which together with the 3001 row pins the limit.
        QTest::newRow("remark 3000") << "Memo1" << QString(3000, 'x') << "客户信息添加成功" << "";
        // The zero refusal goes by the text 0 alone: 0.0 and 00 are saved.
        QTest::newRow("discount 0.0") << "Edit14" << "0.0" << "客户信息添加成功" << "";
        QTest::newRow("discount 00") << "Edit14" << "00" << "客户信息添加成功" << "";
    }

    void newCustomerRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // The expected message decides whether one row or none must be stored afterwards.
        const bool saves = message == QStringLiteral("客户信息添加成功");
        okvtest::BoxRecorder boxes;
        QString focused;
        withEditor<TfrmNewCustomer>([] { openNewCustomer(); }, [&](TfrmNewCustomer *e) {
            e->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(e));
            // A valid form comes first and the value under test second, in a call of its own. One
            // map could not hold both, as the tested field may itself be Edit1 or Edit14.
            fill(e, {{"Edit1", "客户"}, {"Edit14", "1"}});
            fill(e, {{field, value}});
            e->btnClose->setFocus(); // not a field: a refusal without focus leaves it here
            e->btnSave->click();
            // After a save the form is closed, so isVisible() is false and `focused` stays empty,
            // even if the focus has gone to some other widget.
            QWidget *f = QApplication::focusWidget();
            if (f && f != e->btnClose && e->isVisible())
                focused = f->objectName();
        });
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(customerCount(), saves ? 1 : 0);
        QCOMPARE(focused, focus);
    }

    void takenCodeIsRaisedOnce_data()
    {
        QTest::addColumn<QStringList>("takenMeanwhile");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shownCode");
        // The editor proposed 001 when it opened. Taken since then, it is raised to 002 and saved
        // without a word about it.
        QTest::newRow("raised and saved") << QStringList{"KH240301001"} << "客户信息添加成功" << "KH240301002";
        // The raise happens once only. With 002 taken as well the save is refused, and the field
        // keeps showing 002.
        QTest::newRow("raised one taken too") << QStringList{"KH240301001", "KH240301002"} << "客户编号不能相同"
                                              << "KH240301002";
        // A code the user typed is not replaced by another one; the save is refused.
        QTest::newRow("typed code taken") << QStringList{"VIP"} << "客户编号不能相同" << "VIP";
    }

    void takenCodeIsRaisedOnce()
    {
        QFETCH(QStringList, takenMeanwhile);
        QFETCH(QString, message);
        QFETCH(QString, shownCode);
        okvtest::BoxRecorder boxes;
        QString shown;
        withEditor<TfrmNewCustomer>([] { openNewCustomer(); }, [&](TfrmNewCustomer *e) {
            // The rows are added while the editor is open, after it has proposed its code. Added
            // earlier, they would have changed the proposal itself and nothing would collide.
            for (const QString &c : takenMeanwhile)
                addCustomer(c, QStringLiteral("别家"));
            fill(e, {{"Edit1", "新客户"}, {"Edit14", "1"}});
            if (takenMeanwhile == QStringList{"VIP"})
                e->Edit15->setText(QStringLiteral("VIP"));
            e->btnSave->click();
            shown = e->Edit15->text();
        });
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(shown, shownCode);
        // Reads who owns the shown code at the end: the new customer after a save, the other one
        // after a refusal. That proves a refused save did not overwrite the existing row.
        QCOMPARE(column(shownCode, "客户名称").toString(),
                 message == QStringLiteral("客户信息添加成功") ? QStringLiteral("新客户") : QStringLiteral("别家"));
    }

    void modifyRoundTrip()
    {
        execute(m_db->fixture(), QStringLiteral("insert into 客户地域 (地域) values ('华北')"));
        // The region 旧区 is absent from the region table on purpose, which holds 华北 only. The
        // editor still has to show it and keep it on saving.
        const QString key = addCustomer(QStringLiteral("KH240101001"), QStringLiteral("王五"),
                                        {{"助记码", "WW"}, {"客户折扣", 0.9}, {"地域", "旧区"}, {"备注", "老客户"},
                                         {"登记时间", "2024-01-01"}, {"手机号码", "137"}});
        // openMdfCustomer takes no argument: the row to edit is read from this shared key, which
        // has to be set before the call.
        currentFit.editRowKey = key;
        okvtest::BoxRecorder boxes;
        withEditor<TfrmMdfCustomer>([] { openMdfCustomer(); }, [](TfrmMdfCustomer *e) {
            QCOMPARE(e->Edit1->text(), QStringLiteral("王五"));
            QCOMPARE(e->Edit16->text(), QStringLiteral("WW"));
            QCOMPARE(e->Edit14->text(), QStringLiteral("0.9"));
            QCOMPARE(e->ComboBox2->currentText(), QStringLiteral("旧区"));
            QCOMPARE(e->Edit7->text(), QStringLiteral("137"));
            QCOMPARE(e->Memo1->toPlainText(), QStringLiteral("老客户"));
            QVERIFY(e->Edit15->isReadOnly());
            // The blanks stay in the stored name here, whereas the editor for new customers trims
            // them. The initials are derived anew from the changed text.
            e->Edit1->setText(QStringLiteral(" 王五' "));
            e->Edit14->setText(QStringLiteral("1"));
            e->btnSave->click();
        });
        QCOMPARE(boxes.texts(), QStringList{"客户更新成功"});
        const QString code = QStringLiteral("KH240101001");
        QCOMPARE(column(code, "客户名称").toString(), QStringLiteral(" 王五' ")); // as typed
        QCOMPARE(column(code, "客户折扣").toDouble(), 1.0);
        QCOMPARE(column(code, "地域").toString(), QStringLiteral("旧区"));
        // The registration date stays that of the first save, although the test clock stands on 1
        // March.
        QCOMPARE(column(code, "登记时间").toString(), QStringLiteral("2024-01-01"));
        QCOMPARE(column(code, "助记码").toString(), QStringLiteral(" WW' "));
    }

    void modifyRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("name empty") << "Edit1" << "" << "客户名称不能为空，请输入";
        QTest::newRow("discount empty") << "Edit14" << "" << "客户折扣不能为空，请输入";
        // The code field is read-only for the user; fill() can still empty it, which reaches the
        // check behind it.
        QTest::newRow("code empty") << "Edit15" << "" << "客户编号不能为空，请输入";
        // This code belongs to the second customer the test adds. Saving a customer under its own
        // unchanged code is covered by modifyRoundTrip.
        QTest::newRow("another's code") << "Edit15" << "KH240101002" << "客户编号不能相同";
        QTest::newRow("discount 0 before limits") << "Edit14" << "0" << "请输入客户折扣，此折扣不能为0";
        QTest::newRow("address 101") << "Edit10" << QString(101, 'a') << "地址不得超过100";
    }

    void modifyRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // The stored customer is valid, with a discount of 1, so the one changed field is the only
        // cause for a refusal.
        const QString key = addCustomer(QStringLiteral("KH240101001"), QStringLiteral("王五"), {{"客户折扣", 1}});
        addCustomer(QStringLiteral("KH240101002"), QStringLiteral("赵六"));
        currentFit.editRowKey = key;
        okvtest::BoxRecorder boxes;
        bool stillOpen = false;
        withEditor<TfrmMdfCustomer>([] { openMdfCustomer(); }, [&](TfrmMdfCustomer *e) {
            fill(e, {{field, value}});
            e->btnSave->click();
            // Read inside the modal run, while the editor is sure to exist. A refusal must leave
            // it open with the user's input.
            stillOpen = e->isVisible();
        });
        QCOMPARE(boxes.texts(), QStringList{message});
        QVERIFY(stillOpen);
        QCOMPARE(column(QStringLiteral("KH240101001"), "客户名称").toString(), QStringLiteral("王五"));
    }

    void modifyOfADeletedCustomerIsNotReportedAsSaved()
    {
        const QString key = addCustomer(QStringLiteral("KH240101001"), QStringLiteral("王五"), {{"客户折扣", 1}});
        currentFit.editRowKey = key;
        // The list is opened before the delete and loads one row. It would drop to none if the
        // editor sent its reload message after the failed save.
        auto *list = openList();
        okvtest::BoxRecorder boxes;
        withEditor<TfrmMdfCustomer>([] { openMdfCustomer(); }, [](TfrmMdfCustomer *e) {
            // Another writer removes the customer while the editor is open, so the save finds no
            // row to change and has to say so instead of reporting success.
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("delete from 客户目录"));
            e->btnSave->click();
        });
        QCOMPARE(boxes.texts(), QStringList{"该客户已不存在，可能已被删除"});
        QCOMPARE(customerCount(), 0);
        QCOMPARE(list->grid()->rowCount(), 1); // told nothing
    }

    void editorKeys()
    {
        // The region gives the combo box something to choose. Without one, the checks that typing
        // and Down leave it empty would prove nothing.
        execute(m_db->fixture(), QStringLiteral("insert into 客户地域 (地域) values ('华北')"));
        withEditor<TfrmNewCustomer>([] { openNewCustomer(); }, [](TfrmNewCustomer *e) {
            e->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(e));
            e->Edit16->setFocus();
            // The keys walk from Edit16 to Edit14, ComboBox2 and Edit15, and back again. Enter,
            // Right and Down go forward, Left and Up go back.
            QTest::keyClick(e->Edit16, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), e->Edit14);
            // Of the six keys, the second point and the letter are dropped: "0.8.5a" leaves 0.85.
            QTest::keyClicks(e->Edit14, QStringLiteral("0.8.5a"));
            QCOMPARE(e->Edit14->text(), QStringLiteral("0.85")); // one point, digits only
            QTest::keyClick(e->Edit14, Qt::Key_Right);
            QCOMPARE(QApplication::focusWidget(), e->ComboBox2);
            QTest::keyClicks(e->ComboBox2, QStringLiteral("xy"));
            QCOMPARE(e->ComboBox2->currentText(), QString()); // typing chooses nothing
            QTest::keyClick(e->ComboBox2, Qt::Key_Down);
            QCOMPARE(QApplication::focusWidget(), e->Edit15); // next field, not the next region
            QCOMPARE(e->ComboBox2->currentText(), QString());
            QTest::keyClick(e->Edit15, Qt::Key_Left);
            QCOMPARE(QApplication::focusWidget(), e->ComboBox2);
            QTest::keyClick(e->ComboBox2, Qt::Key_Up);
            QCOMPARE(QApplication::focusWidget(), e->Edit14);
        });

        // In the remark Enter saves.
        okvtest::BoxRecorder boxes;
        withEditor<TfrmNewCustomer>([] { openNewCustomer(); }, [](TfrmNewCustomer *e) {
            fill(e, {{"Edit1", "客户"}, {"Edit14", "1"}});
            // The memo is a multi-line field where Enter would normally add a line, so the key has
            // to be caught before the memo handles it.
            QTest::keyClick(e->Memo1, Qt::Key_Return);
        });
        QCOMPARE(boxes.texts(), QStringList{"客户信息添加成功"});
    }

    void listSearch_data()
    {
        // `mode` is the index in ComboBox1: 0 lists all, then come name, contact, phone, address,
        // fax and remark.
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QStringList all{"甲商行", "乙'商店", "丙公司"};
        QTest::newRow("all, typed text ignored") << 0 << "x" << all;
        QTest::newRow("name") << 1 << "商" << QStringList{"甲商行", "乙'商店"};
        QTest::newRow("name with a quote") << 1 << "'" << QStringList{"乙'商店"};
        QTest::newRow("contact") << 2 << "李" << QStringList{"丙公司"};
        QTest::newRow("phone") << 3 << "021" << QStringList{"乙'商店"};
        QTest::newRow("address") << 4 << "路" << QStringList{"甲商行"};
        QTest::newRow("fax") << 5 << "99" << QStringList{"丙公司"};
        // One remark is a_b and another ab. As a LIKE wildcard the underscore would match any
        // character and find both.
        QTest::newRow("remark, underscore literal") << 6 << "_" << QStringList{"甲商行"};
        QTest::newRow("no hit") << 1 << "丁" << QStringList{};
    }

    void listSearch()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        addCustomer("KH1", QStringLiteral("甲商行"), {{"地址", "中山路"}, {"备注", "a_b"}});
        addCustomer("KH2", QStringLiteral("乙'商店"), {{"联系电话", "021-1"}, {"备注", "ab"}});
        addCustomer("KH3", QStringLiteral("丙公司"), {{"联系人", "李四"}, {"传真", "999"}});
        auto *list = openList();
        QCOMPARE(list->ComboBox1->currentText(), QStringLiteral("显示全部"));
        {
            // The mode changes without its signal, so the query checked below is the one that the
            // text change runs.
            const QSignalBlocker block(list->ComboBox1);
            list->ComboBox1->setCurrentIndex(mode);
        }
        list->Edit1->setText(text);
        QCOMPARE(gridNames(list->grid()), names);
    }

    void enterWithAnEmptySearchDoesNothing()
    {
        addCustomer("KH1", QStringLiteral("甲商行"));
        auto *list = openList();
        list->ComboBox1->setCurrentIndex(1);
        // The table is emptied behind the list's back, which turns the row count into a probe: it
        // stays 1 until a query runs. Enter and the button with an empty text leave it at 1, while
        // the typed letter brings it to 0.
        execute(m_db->fixture(), QStringLiteral("delete from 客户目录"));
        QTest::keyClick(list->Edit1, Qt::Key_Return);
        list->btnQuery->click();
        QCOMPARE(list->grid()->rowCount(), 1); // not run again
        QTest::keyClick(list->Edit1, Qt::Key_A);
        QCOMPARE(list->grid()->rowCount(), 0);
    }

    void listColumnsDeleteAndEmptyList()
    {
        addCustomer("KH1", QStringLiteral("甲"), {{"客户折扣", 0.8}});
        const QString last = addCustomer("KH2", QStringLiteral("乙"));
        auto *list = openList();
        QStringList shown;
        // Hidden columns are skipped. The row key 流水号 is among them, although the export writes
        // it.
        for (int c = 0; c < list->grid()->model()->columnCount(); ++c)
            if (!list->DBGrid1->isColumnHidden(c))
                shown << list->grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, (QStringList{"客户名称", "联系人", "联系电话", "地址", "传真", "邮编", "Email", "会员编号",
                                     "客户折扣", "客户编号", "备注"}));
        QCOMPARE(list->grid()->value(0, ColDiscount).toDouble(), 0.8);

        okvtest::BoxRecorder boxes;
        list->grid()->selectRow(1);
        // No answer is queued, and the recorder then confirms the question. The second call needs
        // no new selection: after the reload the remaining row is the current one.
        list->btnDeleteClick();
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.texts(), QStringList{"您确实要删除吗?"});
        QVERIFY(column("KH2", "流水号").isNull());
        list->btnDeleteClick();
        QCOMPARE(customerCount(), 0);
        QCOMPARE(list->grid()->rowCount(), 0);

        // Nothing to act on now.
        boxes.boxes.clear();
        // The three buttons must stay silent on an empty list: no question, no editor and no
        // workbook. The boxes are cleared first so that those of the deletions do not count.
        okvtest::ModalRecorder modal;
        bool exported = false;
        okv::workbook::setOpenerForTesting([&](const QString &) { exported = true; });
        list->btnModify->click();
        list->btnDelete->click();
        list->btnExport->click();
        QVERIFY(boxes.boxes.isEmpty() && modal.shown.isEmpty() && !exported);
        Q_UNUSED(last);
    }

    // Answered No: nothing written, the highlight stays where it was.
    void exportAnsweredNo()
    {
        addCustomer("KH1", QStringLiteral("甲"));
        addCustomer("KH2", QStringLiteral("乙"));
        addCustomer("KH3", QStringLiteral("丙"));
        auto *list = openList();
        list->grid()->selectRow(0);
        bool exported = false;
        okv::workbook::setOpenerForTesting([&](const QString &) { exported = true; });
        okvtest::BoxRecorder boxes;
        // The queued answer is given to the next box, the export question.
        boxes.answers << QMessageBox::No;
        list->btnExport->click();
        QCOMPARE(boxes.texts(), QStringList{"确认导出excel表吗？"});
        QVERIFY(!exported);
        // A confirmed export leaves the cursor on the last row, as the next test shows. Staying on
        // row 0 means that the export did not start to walk the list.
        QCOMPARE(list->grid()->currentRow(), 0);
    }

    void exportWithTheCountRow()
    {
        const QString k1 = addCustomer("KH1", QStringLiteral("甲"), {{"客户折扣", 0.8}, {"联系电话", "0101"},
                                                                    {"备注", "一"}});
        addCustomer("KH2", QStringLiteral("乙"), {{"客户折扣", 1}});
        addCustomer("KH3", QStringLiteral("丙甲"));
        auto *list = openList();
        {
            const QSignalBlocker block(list->ComboBox1);
            list->ComboBox1->setCurrentIndex(1);
        }
        list->Edit1->setText(QStringLiteral("甲"));
        QString written;
        // The opener receives the path of the finished workbook instead of a spreadsheet program,
        // so the test can read the workbook itself.
        okv::workbook::setOpenerForTesting([&](const QString &p) { written = p; });
        okvtest::BoxRecorder boxes;
        list->btnExport->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(written)}));
        QCOMPARE(list->grid()->currentRow(), 1);

        okv::xlsx::Workbook book;
        QVERIFY(book.open(written));
        const okv::xlsx::Rows rows = book.sheet(0);
        // Removed before the comparisons, because a failing QCOMPARE returns from the test and
        // would leave the workbook on disk.
        QFile::remove(written);
        // One title row, two customers with 甲 in the name and the count row make four.
        QCOMPARE(rows.size(), 4);
        QStringList titles;
        for (const auto &c : rows.at(0))
            titles << c.text;
        QCOMPARE(titles, (QStringList{"客户名称", "联系人", "联系电话", "地址", "传真", "邮编", "Email", "会员编号",
                                      "客户折扣", "客户编号", "流水号", "备注"}));
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 0).text, QStringLiteral("甲"));
        // The phone number stays text and keeps its leading zero, while the discount two checks
        // below is a real number cell.
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 2).text, QStringLiteral("0101"));
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 8).type, okv::xlsx::Cell::Number);
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 8).number, 0.8);
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 9).text, QStringLiteral("KH1"));
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 10).text, k1);
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 11).text, QStringLiteral("一"));
        QCOMPARE(okv::xlsx::cellAt(rows, 2, 0).text, QStringLiteral("丙甲"));
        QCOMPARE(okv::xlsx::cellAt(rows, 3, 0).text, QStringLiteral("满足条件记录的总数为：2条"));
    }

    // 300 of 450 customers hold 客户 in their names: the edited one stands on
    // the second page of the search.
    void editedRowBeyondTheFirstPageIsFoundAgain()
    {
        addManyCustomers(450);
        auto *list = openList();
        QTest::keyClick(list->ComboBox1, Qt::Key_Down); // 按照客户名称查询
        okvtest::typeText(list->Edit1, QStringLiteral("客户"));
        QCOMPARE(list->grid()->rowCount(), 300);
        list->DBGrid1->setFocus();
        // Ctrl+End goes to row 299, and two steps up lead to 297. The search has two 客户 for every
        // three numbers: row 297 is the second of pair 148, and 148 times 3 plus 2 gives 客户446.
        QTest::keyClick(list->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(list->DBGrid1, Qt::Key_Up);
        QTest::keyClick(list->DBGrid1, Qt::Key_Up);
        QCOMPARE(list->grid()->currentRow(), 297);
        const QString key = list->grid()->currentText(ColRowKey);
        QCOMPARE(list->grid()->currentText(ColName), QStringLiteral("客户446"));

        okvtest::BoxRecorder boxes;
        // The editor is opened by the list's own button, so the list has to hand over the key of
        // its current row.
        withEditor<TfrmMdfCustomer>([list] { list->btnModify->click(); }, [](TfrmMdfCustomer *e) {
            e->Edit3->setText(QStringLiteral("新联系人"));
            e->btnSave->click();
        });
        QCOMPARE(boxes.texts(), QStringList{"客户更新成功"});
        QCOMPARE(list->grid()->rowCount(), 300);
        // The save makes the list query again, which starts from the first page. It has to read on
        // until the edited key turns up and then put cursor and selection back on it.
        QCOMPARE(list->grid()->currentRow(), 297);
        QCOMPARE(list->grid()->currentText(ColRowKey), key);
        QCOMPARE(list->grid()->currentText(ColContact), QStringLiteral("新联系人"));
        QVERIFY(list->DBGrid1->selectionModel()->isRowSelected(297, {}));

        // Renamed out of the search: the list stands on its first row.
        withEditor<TfrmMdfCustomer>([list] { list->btnModify->click(); }, [](TfrmMdfCustomer *e) {
            e->Edit1->setText(QStringLiteral("门店改"));
            e->btnSave->click();
        });
        // The new name holds no 客户, so the search loses one row and the edited key cannot be found
        // again.
        QCOMPARE(list->grid()->rowCount(), 299);
        QCOMPARE(list->grid()->currentRow(), 0);
        QCOMPARE(list->grid()->currentText(ColName), QStringLiteral("客户1"));
    }

    // The export holds every row of the search, not only the pages shown.
    void exportWritesRowsBeyondTheShownPages()
    {
        addManyCustomers(450);
        auto *list = openList();
        QTest::keyClick(list->ComboBox1, Qt::Key_Down);
        okvtest::typeText(list->Edit1, QStringLiteral("客户"));
        QCOMPARE(list->grid()->rowCount(), 300);
        QString written;
        okv::workbook::setOpenerForTesting([&](const QString &p) { written = p; });
        okvtest::BoxRecorder boxes;
        list->btnExport->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(written)}));
        // The cursor ends on the last of the 300 rows. Number 449 is the last 客户, because 450
        // divides by three and is a 门店.
        QCOMPARE(list->grid()->currentRow(), 299);
        QCOMPARE(list->grid()->currentText(ColName), QStringLiteral("客户449"));

        okv::xlsx::Workbook book;
        QVERIFY(book.open(written));
        const okv::xlsx::Rows rows = book.sheet(0);
        QFile::remove(written);
        // A title row, 300 customers and the count row.
        QCOMPARE(rows.size(), 302);
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 0).text, QStringLiteral("客户1"));
        // Sheet row 201 is list row 200, the first of pair 100: 100 times 3 plus 1 gives 301. A
        // gap or a repeat where pages meet would shift this name.
        QCOMPARE(okv::xlsx::cellAt(rows, 201, 0).text, QStringLiteral("客户301"));
        QCOMPARE(okv::xlsx::cellAt(rows, 300, 0).text, QStringLiteral("客户449"));
        QCOMPARE(okv::xlsx::cellAt(rows, 301, 0).text, QStringLiteral("满足条件记录的总数为：300条"));
    }

    void editorSavesReachTheOpenListAndPicker()
    {
        addCustomer("KH1", QStringLiteral("甲"), {{"助记码", "J"}, {"客户折扣", 1}});
        const QString k2 = addCustomer("KH2", QStringLiteral("乙甲"), {{"助记码", "YJ"}, {"客户折扣", 1}});
        addCustomer("KH3", QStringLiteral("丙"), {{"助记码", "B"}, {"客户折扣", 1}});
        auto *list = openList();
        {
            const QSignalBlocker block(list->ComboBox1);
            list->ComboBox1->setCurrentIndex(1);
        }
        list->Edit1->setText(QStringLiteral("甲"));
        list->grid()->selectRow(1);
        auto *picker = openPicker();
        okvtest::BoxRecorder boxes;
        // The small j finds the initials J and YJ, but not B, so the picker starts with fewer rows
        // than the table has. Only then does the full list after the save prove a reload.
        QTest::keyClicks(picker->Edit1, QStringLiteral("j"));
        QCOMPARE(gridNames(picker->grid()), (QStringList{"甲", "乙甲"}));

        // 修改 from the list: its search stays, the row is current; the picker lists all.
        withEditor<TfrmMdfCustomer>([list] { list->btnModifyClick(); }, [](TfrmMdfCustomer *e) {
            e->Edit3->setText(QStringLiteral("联系人"));
            e->btnSave->click();
        });
        QCOMPARE(boxes.texts(), QStringList{"客户更新成功"});
        // The list put the key of its selected row into the shared block before it opened the
        // editor.
        QCOMPARE(currentFit.editRowKey, k2);
        QCOMPARE(gridNames(list->grid()), (QStringList{"甲", "乙甲"}));
        QCOMPARE(list->grid()->currentRow(), 1);
        QCOMPARE(list->grid()->value(1, ColContact).toString(), QStringLiteral("联系人"));
        QCOMPARE(gridNames(picker->grid()), (QStringList{"甲", "乙甲", "丙"}));

        // 新建 from the picker: both list the whole table; the list keeps its search text.
        picker->Edit1->setText(QStringLiteral("b"));
        // The picker is narrowed to 丙 before this, so four rows afterwards can only come from a
        // new query without the search text.
        withEditor<TfrmNewCustomer>([picker] { picker->btnNewClick(); }, [](TfrmNewCustomer *e) {
            fill(e, {{"Edit1", "丁"}, {"Edit14", "1"}});
            e->btnSave->click();
        });
        QCOMPARE(gridNames(list->grid()), (QStringList{"甲", "乙甲", "丙", "丁"}));
        QCOMPARE(list->Edit1->text(), QStringLiteral("甲"));
        QCOMPARE(gridNames(picker->grid()), (QStringList{"甲", "乙甲", "丙", "丁"}));
        // The new one can be picked at once.
        picker->grid()->selectRow(3);
        QTest::keyClick(picker->DBGrid1, Qt::Key_Space);
        QCOMPARE(currentCustom.custName, QStringLiteral("丁"));
        // The stored codes KH1 to KH3 do not belong to the day of the clock, so the new customer
        // gets the first number of that day.
        QCOMPARE(currentCustom.custNo, QStringLiteral("KH240301001"));
    }

    void pickHandsTheCustomerOver()
    {
        addCustomer("KH1", QStringLiteral("张三商行"), {{"助记码", "ZSSH"}, {"客户折扣", 0.85}, {"联系人", "张三"},
                                                     {"联系电话", "010"}, {"地址", "北京"}});
        addCustomer("KH2", QStringLiteral("李四"), {{"助记码", "LS"}, {"客户折扣", 1}});
        SalesForm sales;
        // The receiver looks the window up through a guarded pointer, so it yields null rather
        // than a dead address once the local form is gone.
        const QPointer<QWidget> salesVar(&sales);
        customerPickReceiver = [salesVar] { return salesVar.data(); };
        // Set beforehand to show that a pick fills in the customer's fields and leaves this one as
        // it was.
        currentCustom.partnerCode = QStringLiteral("DW1");

        auto *picker = openPicker();
        QCOMPARE(gridNames(picker->grid()), (QStringList{"张三商行", "李四"}));
        QTest::keyClicks(picker->Edit1, QStringLiteral("zs"));
        QCOMPARE(gridNames(picker->grid()), QStringList{"张三商行"});
        QTest::keyClick(picker->Edit1, Qt::Key_Return);
        QCOMPARE(sales.picked, 1);
        QCOMPARE(sales.seen.custNo, QStringLiteral("KH1"));
        QCOMPARE(sales.seen.custName, QStringLiteral("张三商行"));
        QCOMPARE(sales.seen.custContact, QStringLiteral("张三"));
        QCOMPARE(sales.seen.custPhone, QStringLiteral("010"));
        QCOMPARE(sales.seen.custAddress, QStringLiteral("北京"));
        // The discount is handed over as text, in the short form 0.85.
        QCOMPARE(sales.seen.custDiscount, QStringLiteral("0.85"));
        QCOMPARE(sales.seen.partnerCode, QStringLiteral("DW1")); // not the picker's
        QVERIFY(!picker->isVisible());
    }

    // What the picker's search finds: any of 客户编号, 客户名称, 助记码, 地址,
    // 联系人 and 联系电话 containing the text in any letter case, the text's
    // own % and _ taken as they are, never a match across two columns.
    void pickerSearchesSixColumns_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("mnemonic, other case") << "zs" << QStringList{"张三商行"};
        QTest::newRow("code, other case") << "kh2" << QStringList{"Ab_c%公司"};
        QTest::newRow("address, hanzi alone") << "北京" << QStringList{"张三商行"};
        QTest::newRow("address, digits and hanzi") << "12号" << QStringList{"张三商行"};
        QTest::newRow("contact") << "王五" << QStringList{"李四"};
        QTest::newRow("phone") << "010-8" << QStringList{"张三商行"};
        QTest::newRow("wildcards as text, other case") << "B_C%公" << QStringList{"Ab_c%公司"};
        // As a wildcard, b%c would match the b_c in the second name. Taken literally it occurs
        // nowhere.
        QTest::newRow("a wildcard matches itself only") << "b%c" << QStringList{};
        // KH1 is followed by 张 if code and name are joined without a separator, so a search over
        // such a joined text would find this. The next row tries the same between name and
        // initials.
        QTest::newRow("across code and name") << "1张" << QStringList{};
        QTest::newRow("across name and mnemonic") << "行zs" << QStringList{};
        QTest::newRow("fax and remark are not searched") << "777" << QStringList{};
        QTest::newRow("many rows") << "kh" << QStringList{"张三商行", "Ab_c%公司", "李四"};
    }

    void pickerSearchesSixColumns()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, names);
        addCustomer("KH1", QStringLiteral("张三商行"), {{"助记码", "ZSSH"}, {"联系人", "张三"}, {"联系电话", "010-8"},
                                                     {"地址", QStringLiteral("北京路12号")}});
        // The phone is null here, not empty. The row must still be found by its other columns,
        // which a comparison spoiled by the null would prevent.
        addCustomer("KH2", QStringLiteral("Ab_c%公司"), {{"助记码", "ABC"}, {"联系电话", QVariant()}});
        // Fax and remark hold 777, and the remark also 北京. Neither is searched, so 777 finds
        // nothing and 北京 finds the first customer alone.
        addCustomer("KH3", QStringLiteral("李四"), {{"联系人", QStringLiteral("王五")}, {"传真", "777"},
                                                  {"备注", QStringLiteral("北京 777")}});
        auto *picker = openPicker();
        okvtest::typeText(picker->Edit1, typed);
        QCOMPARE(gridNames(picker->grid()), names);
    }

    void pickOnAnEmptyListDoesNothing()
    {
        SalesForm sales;
        const QPointer<QWidget> salesVar(&sales);
        customerPickReceiver = [salesVar] { return salesVar.data(); };
        addCustomer("KH1", QStringLiteral("甲"), {{"助记码", "J"}});
        auto *picker = openPicker();
        QTest::keyClicks(picker->Edit1, QStringLiteral("zzz"));
        QCOMPARE(picker->grid()->rowCount(), 0);
        // With no current row Enter must neither send the message nor touch currentCustom, and the
        // picker stays open for another search.
        QTest::keyClick(picker->Edit1, Qt::Key_Return);
        QCOMPARE(sales.picked, 0);
        QVERIFY(picker->isVisible());
        QVERIFY(currentCustom.custNo.isEmpty());
        QTest::keyClick(picker->Edit1, Qt::Key_Escape);
        QVERIFY(!picker->isVisible());
    }

    void pickerKeysMoveThroughTheList()
    {
        addCustomer("KH1", QStringLiteral("甲"));
        addCustomer("KH2", QStringLiteral("乙"));
        addCustomer("KH3", QStringLiteral("丙"));
        auto *picker = openPicker();
        QTest::keyClick(picker->Edit1, Qt::Key_Down);
        QTest::keyClick(picker->Edit1, Qt::Key_Down);
        QCOMPARE(picker->grid()->currentRow(), 2);
        // Down moves the list's cursor but leaves the focus in the search box, so the user can go
        // on typing. Up moves the focus into the list, and for that reason the Enter below is sent
        // to the list.
        QCOMPARE(QApplication::focusWidget(), picker->Edit1);
        QTest::keyClick(picker->Edit1, Qt::Key_Up);
        QCOMPARE(picker->grid()->currentRow(), 1);
        QCOMPARE(QApplication::focusWidget(), picker->DBGrid1);
        QTest::keyClick(picker->DBGrid1, Qt::Key_Return);
        QCOMPARE(currentCustom.custName, QStringLiteral("乙"));
    }

    // The picker shows no count: a search most customers meet shows its first
    // page at once, and the rows beyond come as Down reaches them.
    void pickerReachesRowsBeyondTheFirstPage()
    {
        addManyCustomers(450);
        auto *picker = openPicker();
        okvtest::typeText(picker->Edit1, QStringLiteral("客户"));
        // Only the first page is loaded after typing, unlike in the customer list, which has all
        // 300 rows for the same search.
        QCOMPARE(picker->grid()->rowCount(), int(okv::paged::PagedListModel::pageSize));
        // 299 steps reach the last row. The eleven further ones must stay there and neither wrap
        // around nor add rows.
        for (int i = 0; i < 310; ++i)
            QTest::keyClick(picker->Edit1, Qt::Key_Down);
        QCOMPARE(picker->grid()->rowCount(), 300);
        QCOMPARE(picker->grid()->currentRow(), 299);
        // Moves to row 298 and takes the focus into the list. Row 298 is the first of pair 149:
        // 149 times 3 plus 1 gives 448.
        QTest::keyClick(picker->Edit1, Qt::Key_Up);
        QTest::keyClick(picker->DBGrid1, Qt::Key_Return);
        QCOMPARE(currentCustom.custName, QStringLiteral("客户448"));
        QCOMPARE(currentCustom.custNo, QStringLiteral("KH0448"));
    }

    // Maximised in the main window, whose title then reads
    // "Oskavel - [客户目录]": the export is named after the list alone.
    void exportNamedAfterTheList()
    {
        addCustomer("KH1", QStringLiteral("甲"));
        QMainWindow shell;
        shell.setWindowTitle(appTitle);
        shell.menuBar()->addMenu(QStringLiteral("基础信息"));
        auto *area = new QMdiArea;
        shell.setCentralWidget(area);
        shell.show();
        // The list becomes a child of the area and so of the local window, which deletes it when
        // the test ends. The guarded frmCustom turns null then, and cleanup() does not delete it
        // again.
        area->addSubWindow(openList())->showMaximized();
        // Makes sure that the window title really holds the list's title in brackets. Without that
        // the check of the workbook's name would have nothing to rule out.
        QVERIFY2(shell.windowTitle().contains(QLatin1Char('[')), qPrintable(shell.windowTitle()));
        QString written;
        okv::workbook::setOpenerForTesting([&](const QString &p) { written = p; });
        okvtest::BoxRecorder boxes;
        frmCustom->btnExport->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(written)}));
        QFile::remove(written);
        const QString name = QFileInfo(written).fileName();
        // The pattern is anchored at both ends, so no part of the program's title can slip in
        // before or after the list's name.
        QVERIFY2(QRegularExpression(QStringLiteral(R"(^客户目录-\d{8}-\d{6}\.xlsx$)")).match(name).hasMatch(),
                 qPrintable(name));
    }

    // Ctrl+End and the scroll bar dragged to its end reach the last of 403
    // customers in one step, although the picker reads its rows a page at a
    // time; the search box keeps its rows counted as it does.
    void pickerReachesItsLastRowInOneStep_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Ctrl+End") << true;
        QTest::newRow("scroll bar dragged to its end") << false;
    }
    void pickerReachesItsLastRowInOneStep()
    {
        QFETCH(bool, byKey);
        addManyCustomers(403);
        auto *picker = openPicker();
        QTableView *grid = picker->DBGrid1;
        QCOMPARE(picker->grid()->rowCount(), int(okv::paged::PagedListModel::pageSize));
        // Wider than the picker: the last columns lie out of view.
        QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
        // Kept for the later check, because Ctrl+End in a plain QTableView also moves to the last
        // column.
        const int column = grid->currentIndex().column();
        if (byKey) {
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(picker->grid()->currentRow(), 402);
            QCOMPARE(picker->grid()->currentText(ColName), QStringLiteral("客户403"));
        } else {
            QScrollBar *bar = grid->verticalScrollBar();
            // The option is filled by hand because the scroll bar's own initStyleOption is
            // protected. The style needs range, position and page step to work out where the
            // slider lies.
            QStyleOptionSlider opt;
            opt.initFrom(bar);
            opt.orientation = Qt::Vertical;
            opt.minimum = bar->minimum();
            opt.maximum = bar->maximum();
            opt.sliderPosition = opt.sliderValue = bar->value();
            opt.pageStep = bar->pageStep();
            opt.singleStep = bar->singleStep();
            const QStyle *style = bar->style();
            const QRect slider = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
            const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarGroove, bar);
            QVERIFY(!slider.isEmpty());
            QTest::mousePress(bar, Qt::LeftButton, {}, slider.center());
            // The pointer moves in steps of 8 pixels and ends 20 below the groove, as a hand
            // overshoots. It keeps the slider's x, because some styles snap the slider back when
            // the pointer strays too far sideways.
            for (int y = slider.center().y(); y <= groove.bottom() + 20; y += 8)
                QTest::mouseMove(bar, QPoint(slider.center().x(), y));
            QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(slider.center().x(), groove.bottom() + 20));
            // Loading rows makes the bar's range grow, so the slider has to end at the new maximum
            // and not at the one it had when it was pressed.
            QCOMPARE(bar->value(), bar->maximum());
        }
        QCOMPARE(picker->grid()->rowCount(), 403);
        // Lets pending layout and scroll events run, since the checks below measure positions on
        // screen.
        QCoreApplication::processEvents();
        // The columns stay in view: the key keeps the cursor's column.
        if (byKey)
            QCOMPARE(grid->currentIndex().column(), column);
        // The grid is wider than the picker, as checked above, so a jump to the last column would
        // have moved this bar away from 0.
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
        QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(402, ColName))));
        QCOMPARE(grid->model()->index(402, ColName).data().toString(), QStringLiteral("客户403"));
    }

    void menuOpensTheListMaximised()
    {
        addCustomer("KH1", QStringLiteral("甲"));
        TfrmMain main;
        frmMain = &main;
        // takeCentralWidget passes ownership to the caller, hence the unique_ptr. It is declared
        // after `main` and so is destroyed before it. The area is shown by itself and the main
        // window stays hidden.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerPartnersMenu(&main);
        QAction *item = main.item(QStringLiteral("N7"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QVERIFY(frmCustom);
        QVERIFY(main.mdiArea->subWindowList().first()->isMaximized());
        QCOMPARE(main.panelText(5), QStringLiteral("Oskavel-[客户目录]"));
        QCOMPARE(gridNames(frmCustom->grid()), QStringList{"甲"});
        // The supplier list replaces it.
        main.item(QStringLiteral("N8"))->trigger();
        // The replaced list is freed through the event loop, so the pointer is polled instead of
        // checked once.
        QTRY_VERIFY(!frmCustom);
        QCOMPARE(main.mdiArea->subWindowList().size(), 1);
        // The children are closed while the area and the main window still exist. The global is
        // cleared next because `main` is a local that ends with this test.
        main.mdiArea->closeAllSubWindows();
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestCustomers)
#include "tst_customers.moc"
