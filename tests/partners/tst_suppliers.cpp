// Suppliers: codes over a controllable clock, the editor's saves and
// refusals, the list's search, delete, QQ, e-mail and export, the picker's
// hand-over, and the reload messages between them.

#include "CallerFields.h"
#include "PartnerGrid.h"
#include "PartnersMenu.h"
#include "Suppliers.h"
#include "TestSupport.h"
#include "frmChooseGYS.h"
#include "frmDanWeiXinXi.h"
#include "frmWangLaiDanWei.h"

#include "core/BillNumbers.h"
#include "core/Clock.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QTimeZone>
#include <QtTest>

using okv::execute;
using namespace okv::suppliers;

namespace {

// The fixed moment that init() installs as the clock. Supplier codes carry the day as yyMMdd, so
// with this value a new code starts with DW240301 and the expected codes in the tests can be
// written out in full.
const QDateTime day1(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC);

// Inserts a supplier the way another writer would; returns its 流水号.
QString addSupplier(const QString &id, const QString &name, const QVariantMap &more = {})
{
    // The three lists run in step: position i in columns, values and binds belongs to the same
    // column. The two fixed columns take :c0 and :c1.
    QStringList columns{QStringLiteral("ID"), QStringLiteral("单位名称")};
    QStringList values{QStringLiteral(":c0"), QStringLiteral(":c1")};
    QVariantList binds{id, name};
    for (auto it = more.begin(); it != more.end(); ++it) {
        columns << it.key();
        // The placeholder number is read before the value is appended, so it equals the index the
        // value is about to get. With code and name already in place, the first extra column
        // becomes :c2 and is bound by the loop below at i = 2.
        values << QStringLiteral(":c%1").arg(binds.size());
        binds << it.value();
    }
    // Just the column names and placeholders are joined into the statement; the values are bound.
    // Names such as 乙'厂 or 丙100% therefore need no escaping.
    okv::Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 往来单位 (%1) values (%2)")
                              .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    for (int i = 0; i < binds.size(); ++i)
        q.query().bindValue(QStringLiteral(":c%1").arg(i), binds.at(i));
    q.exec();
    // The key must be asked of this very query after it has run. It is returned as text because
    // the editor and the grids pass row keys as strings.
    return QString::number(lastInsertKey(q));
}

// Reads one field of a row straight from the table, so a test checks what was stored rather than
// what a form shows. The column name goes into the statement as it stands. For a deleted row the
// result is null, which deleteActsOnTheHighlightedRow relies on.
QVariant column(const QString &rowKey, const QString &col)
{
    return okv::scalar(okv::db(), QStringLiteral("select %1 from 往来单位 where 流水号 = :k").arg(col),
                       {{"k", rowKey.toLongLong()}});
}

// Finds a row key by code. An unknown code gives an empty string, so isEmpty() on the result tells
// whether the supplier was stored. Use it with non-empty codes only: empty ones may repeat.
QString keyOfCode(const QString &id)
{
    return okv::scalar(okv::db(), QStringLiteral("select 流水号 from 往来单位 where ID = :i"), {{"i", id}}).toString();
}

// `count` suppliers in one transaction: every third with the initials MD, the others DW.
void addManySuppliers(int count)
{
    // addSupplier writes through the same fixture connection, so its inserts fall inside this
    // transaction and are committed together at the end.
    okv::Transaction t(okvtest::TestDatabase::fixture());
    // Codes are padded to four digits, DW0001, DW0002 and so on, which keeps text order equal to
    // number order up to 9999. For 450 suppliers, 150 numbers divide by three and get MD, and 300
    // get DW.
    for (int i = 1; i <= count; ++i)
        addSupplier(QStringLiteral("DW%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("单位%1").arg(i),
                    {{"助记码", i % 3 == 0 ? QStringLiteral("MD") : QStringLiteral("DW")}});
    t.commit();
}

// Counts the whole table without a filter. init() empties it, so the number covers just what the
// running test and its forms have added.
int supplierCount()
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 往来单位"));
}

// Returns the names from top to bottom. Comparing the result with a list therefore checks the
// order of the rows as well as which ones are there.
QStringList gridNames(okv::partners::PartnerGrid *grid)
{
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->value(r, ColName).toString();
    return out;
}

// Runs the editor that `open` opens: `act` fills and saves it inside the modal run.
void withEditor(const std::function<void()> &open, const std::function<void(TfrmDanWeiXinXi *)> &act)
{
    // The recorder takes the place of the dialog's modal run: open() reaches the handler, the
    // handler runs act on the editor, and only then does open() return. The recorder must exist
    // before open() is called. Dialogs of another class are passed over.
    okvtest::ModalRecorder modal;
    modal.handler = [&act](QDialog *d) {
        if (auto *editor = qobject_cast<TfrmDanWeiXinXi *>(d))
            act(editor);
        // The opener is told Rejected even when act has saved. Rows that show the change
        // afterwards were thus refreshed without an accepted result from the dialog.
        return int(QDialog::Rejected);
    };
    open();
}

// A stand-in for the asking form of a picker target, its field holding "old".
struct Receiver {
    // The form owns the field widget as its child, so both go when the Receiver leaves its scope.
    QWidget form;
    QString field;
    Receiver(const QString &formClass, const QString &fieldName) : field(fieldName)
    {
        form.setObjectName(formClass);
        // The kind of widget follows from the name: ComboBox1 gives a combo box, EditGongMan a
        // line edit. The combo box has to be made editable first, since an edit text can't be set
        // on one that isn't.
        if (fieldName.startsWith(QLatin1String("ComboBox"))) {
            auto *c = new QComboBox(&form);
            c->setEditable(true);
            c->setEditText(QStringLiteral("old"));
            c->setObjectName(fieldName);
        } else {
            auto *e = new QLineEdit(QStringLiteral("old"), &form);
            e->setObjectName(fieldName);
        }
        // The registered function may be kept longer than this object lives. It holds a guarded
        // pointer by value, so after the form is destroyed it returns null instead of a dangling
        // address.
        const QPointer<QWidget> p(&form);
        okv::partners::registerCallerForm(formClass, [p] { return p.data(); });
    }
    QString text() const
    {
        // Looks the widget up by object name, then reads it as whichever of the two kinds the
        // constructor made. Text that is still "old" means that no pick was written here.
        QWidget *w = form.findChild<QWidget *>(field);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        return qobject_cast<QComboBox *>(w)->currentText();
    }
};

} // namespace

// QtTest runs the private slots as tests: initTestCase and cleanupTestCase once around them all,
// init and cleanup around each test and each of its data rows. A slot ending in _data fills the
// table for the slot of the same name. The openers above the slots are plain helpers and are not
// run as tests. The database in m_db is shared by the whole run, so tests are kept apart by init()
// emptying the table.
class TestSuppliers : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // Puts the window into the global pointer and shows it without a main window. cleanup()
    // deletes it through that pointer, so the test must not delete it itself.
    TfrmWangLaiDanWei *openList()
    {
        frmWangLaiDanWei = new TfrmWangLaiDanWei;
        frmWangLaiDanWei->show();
        return frmWangLaiDanWei;
    }

    // The picker as an opener shows it; the test drives the shown window.
    TfrmChooseGYS *openPicker(int target)
    {
        // Set before the picker is opened: the number decides which form and field receive the
        // pick, as pickWritesTheTargetField_data lists.
        supplierPickerTarget = target;
        {
            okvtest::ModalRecorder modal;
            modal.handler = [](QDialog *) { return int(QDialog::Rejected); };
            // The recorder does not run the dialog, so it does not close and free itself.
            openSupplierPicker();
        }
        // Shown without a modal loop, so the call returns and the test can send keys. Tests that
        // look at the focus widget need the window to be active as well.
        frmChooseGYS->show();
        frmChooseGYS->activateWindow();
        // QFAIL would need a plain return, which this function can't have, so the failure is
        // recorded by hand. The function then still returns the picker and the test carries on,
        // already marked as failed.
        if (!QTest::qWaitForWindowActive(frmChooseGYS))
            QTest::qFail("the picker did not become active", __FILE__, __LINE__);
        return frmChooseGYS;
    }

    // Opens the editor for a new supplier. The recorder keeps the opener from entering a modal
    // loop and is gone when this function returns; the editor stays reachable through
    // frmDanWeiXinXi until cleanup() deletes it.
    TfrmDanWeiXinXi *openNewEditor()
    {
        okvtest::ModalRecorder modal;
        openNewSupplierEditor();
        frmDanWeiXinXi->show();
        return frmDanWeiXinXi;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class. It has to come before the
        // database is created, because that needs the server.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Message boxes and the main window's panel show this title; the tests compare against it.
        appTitle = QStringLiteral("Oskavel");
        // A group that holds every flag: the editors' own behaviour is under test here.
        privilegeFlags.fill(QStringLiteral("True"));
    }

    void init()
    {
        // Empties the table before each data row too, so codes start at 001 again and
        // supplierCount() starts at zero.
        execute(m_db->fixture(), QStringLiteral("delete from 往来单位"));
        okv::setClockForTesting([] { return day1; });
        // The forms talk to each other through these globals. Without the reset, a picker target,
        // a picked code or an edited row key from one test would still be there in the next;
        // pickerKeysAndEscape, for one, expects an empty partner code.
        partnerEditMode = 0;
        supplierPickerTarget = 0;
        currentCustom = Custom{};
        currentFit = repairFit{};
    }

    void cleanup()
    {
        // Runs after a failed test as well, which is why windows are closed here and not in the
        // tests. A window that has already freed itself leaves a null pointer, and deleting null
        // does nothing.
        delete frmDanWeiXinXi.data();
        delete frmWangLaiDanWei.data();
        delete frmChooseGYS.data();
        // The hooks are taken out after each test. The openers installed by the tests capture
        // local variables by reference, and those no longer exist once the test has returned.
        okv::setClockForTesting({});
        okv::workbook::setOpenerForTesting({});
        setSupplierLinkOpenerForTesting({});
    }

    void cleanupTestCase() { m_db.reset(); }

    void codeProposal_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first of the day") << day1 << QStringList{} << "DW240301001";
        QTest::newRow("next of the day") << day1 << QStringList{"DW240301001"} << "DW240301002";
        // The sequence is counted per day. DW240229017 has the higher number but belongs to
        // another day, so the highest of 1 March is 004 and the proposal is 005.
        QTest::newRow("earlier days higher") << day1 << QStringList{"DW240229017", "DW240301004"} << "DW240301005";
        // The row entered last holds 003, the highest is 009: the proposal follows the highest and
        // carries to 010.
        QTest::newRow("highest, not the last entered") << day1 << QStringList{"DW240301009", "DW240301003"}
                                                       << "DW240301010";
        // ABC is no number, so that code takes no part in finding the highest; 002 leads to 003.
        QTest::newRow("typed tail skipped") << day1 << QStringList{"DW240301002", "DW240301ABC"} << "DW240301003";
        // Three digits are the least width, not the greatest: 999 is followed by 1000, which makes
        // the code one character longer.
        QTest::newRow("after 999") << day1 << QStringList{"DW240301999"} << "DW2403011000";
        // 01:00 on 2 March in UTC+8 is still 1 March in UTC.
        QTest::newRow("UTC day") << QDateTime(QDate(2024, 3, 2), QTime(1, 0), QTimeZone(8 * 3600))
                                 << QStringList{"DW240302001"} << "DW240301001";
    }

    void codeProposal()
    {
        QFETCH(QDateTime, now);
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        for (const QString &id : stored)
            addSupplier(id, QStringLiteral("甲"));
        // Replaces the clock set by init(). The time is captured by value because the function
        // stays installed after this slot has returned, until cleanup() removes it.
        okv::setClockForTesting([now] { return now; });
        QCOMPARE(proposeCode(okv::db()), expected);
    }

    // The raised code keeps letters and day and adds one to the sequence, 009 to 010 and 999 to
    // 1000. An empty result means the code doesn't have the shape of two letters, six day digits
    // and at least three sequence digits: DW24030101 has only two and is not raised.
    void raisedCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("raised");
        QTest::newRow("sequence") << "DW240301005" << "DW240301006";
        QTest::newRow("carry") << "KH240301009" << "KH240301010";
        QTest::newRow("past 999") << "DW240301999" << "DW2403011000";
        QTest::newRow("no sequence") << "DW240301" << "";
        QTest::newRow("short sequence") << "DW24030101" << "";
        QTest::newRow("typed text") << "ABC" << "";
        QTest::newRow("letters after the day") << "DW240301X01" << "";
    }

    void raisedCode()
    {
        QFETCH(QString, code);
        QFETCH(QString, raised);
        QCOMPARE(okv::raiseMasterCode(code), raised);
    }

    // Limits count bytes in GB18030, where a hanzi takes two. 500 hanzi fill the 1000 bytes of the
    // name exactly and pass, one more letter makes 1001 and is refused. An empty message column
    // stands for an accepted value.
    void limits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString han = QStringLiteral("供");
        QTest::newRow("name empty") << int(Field::Name) << "" << "单位名称不能为空！";
        QTest::newRow("name 1000 bytes") << int(Field::Name) << han.repeated(500) << "";
        QTest::newRow("name 1001 bytes") << int(Field::Name) << han.repeated(500) + "a" << "供应商单位名称不得超过1000";
        QTest::newRow("code 201") << int(Field::Code) << QString(201, 'D') << "单位编号不得超过200";
        QTest::newRow("email 501") << int(Field::Email) << QString(501, 'e') << "邮箱不得超过500";
        QTest::newRow("qq 20") << int(Field::QQ) << QString(20, '1') << "";
        QTest::newRow("qq 21") << int(Field::QQ) << QString(21, '1') << "qq不得超过20";
        // Eleven characters, but 22 bytes: over the limit of 20 even though a count of characters
        // would let it through.
        QTest::newRow("qq eleven hanzi") << int(Field::QQ) << han.repeated(11) << "qq不得超过20";
        QTest::newRow("remark 2000") << int(Field::Remark) << han.repeated(1000) << "";
        QTest::newRow("remark 2001") << int(Field::Remark) << han.repeated(1000) + "x" << "备注不得超过2000";
        QTest::newRow("address 3001") << int(Field::Address) << QString(3001, 'x') << "地址不得超过3000";
    }

    void limits()
    {
        QFETCH(int, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        Supplier s;
        // A valid name is set first, as an empty one is refused by itself and would hide the
        // result for the other fields. The name rows overwrite it.
        s.name = QStringLiteral("名");
        switch (Field(field)) {
        case Field::Name: s.name = value; break;
        case Field::Code: s.id = value; break;
        case Field::Email: s.email = value; break;
        case Field::QQ: s.qq = value; break;
        case Field::Remark: s.remark = value; break;
        case Field::Address: s.address = value; break;
        // A data row for a field without a case here fails loudly; otherwise it would validate an
        // untouched supplier.
        default: QFAIL("field not in the table");
        }
        // No refusal is turned into an empty string, which compares equal to the empty message of
        // the accepted rows.
        const std::optional<Refusal> r = validate(s);
        QCOMPARE(r ? r->message : QString(), message);
        // The field matters as much as the message, since the editor puts the focus on the refused
        // field.
        if (r)
            QCOMPARE(int(r->field), field);
    }

    void firstFailureWins()
    {
        // Over-long fax and QQ: the fax comes first in the checking order.
        Supplier s;
        s.name = QStringLiteral("名");
        // Both values are one byte over their limits, 501 against 500 and 21 against 20, so either
        // alone would be refused and the message shows which check ran first.
        s.fax = QString(501, '1');
        s.qq = QString(21, '1');
        QCOMPARE(validate(s)->message, QStringLiteral("传真不得超过500"));
    }

    void newSupplierRoundTrip()
    {
        auto *e = openNewEditor();
        // Mode 1 stands for a new supplier, mode 2 for modifying a stored one. SpeedButton1 saves
        // in the first case and SpeedButton3 in the second, and only the one in use is shown.
        QCOMPARE(partnerEditMode, 1);
        QVERIFY(e->SpeedButton1->isVisibleTo(e) && !e->SpeedButton3->isVisibleTo(e));
        QCOMPARE(e->Edit13->text(), QStringLiteral("DW240301001"));
        // A new supplier starts as 采购供应商 and not as 三包厂商. The user doesn't see the box, so this
        // default decides the role columns checked after the save.
        QVERIFY(e->CheckBox1->isChecked() && !e->CheckBox2->isChecked());
        QVERIFY(!e->CheckBox1->isVisibleTo(e));

        // The quote and the percent sign check that the name reaches the table unchanged. The
        // initials are refilled while the name changes: each hanzi gives one letter, 北京 becoming
        // BJ, and other characters are passed on as they are.
        e->Edit1->setText(QStringLiteral("北京'东方'五金 100%"));
        QCOMPARE(e->Edit14->text(), QStringLiteral("BJ'DF'WJ 100%"));
        e->Edit14->setText(QStringLiteral("BJWJ")); // typed after the name: kept
        // The values differ from field to field, so a field saved into the wrong column shows up
        // in the column checks below.
        const QList<QPair<QLineEdit *, QString>> values{
            {e->Edit2, "王_五"}, {e->Edit3, "010-1"}, {e->Edit4, "010-2"}, {e->Edit5, "100000"},
            {e->Edit6, "朝阳路"}, {e->Edit7, "a@b.cn"}, {e->Edit8, "12345"}, {e->Edit9, "6222"},
            {e->Edit10, "TAX1"}, {e->Edit11, "五金"}, {e->Edit12, "http://x.cn"}};
        for (const auto &v : values)
            v.first->setText(v.second);
        e->Memo1->setPlainText(QStringLiteral("第一行\n第二行"));

        // Must be in place before the click, so that a message box raised by the save is recorded
        // rather than shown.
        okvtest::BoxRecorder boxes;
        e->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{}); // no success message
        QCOMPARE(supplierCount(), 1);
        const QString key = keyOfCode(QStringLiteral("DW240301001"));
        QCOMPARE(column(key, "单位名称").toString(), QStringLiteral("北京'东方'五金 100%"));
        QCOMPARE(column(key, "助记码").toString(), QStringLiteral("BJWJ"));
        QCOMPARE(column(key, "联系人").toString(), QStringLiteral("王_五"));
        QCOMPARE(column(key, "Email").toString(), QStringLiteral("a@b.cn"));
        QCOMPARE(column(key, "QQ").toString(), QStringLiteral("12345"));
        QCOMPARE(column(key, "网址").toString(), QStringLiteral("http://x.cn"));
        QCOMPARE(column(key, "地址").toString(), QStringLiteral("朝阳路"));
        QCOMPARE(column(key, "备注").toString(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(column(key, "采购供应商").toInt(), 1);
        // The other three roles have to be zero. They are added up so that one comparison covers
        // them.
        QCOMPARE(column(key, "三包厂商").toInt() + column(key, "保险单位").toInt() + column(key, "车管单位").toInt(), 0);

        // Saved: read-only, "新建"; pressing it clears for the next with a fresh code.
        QCOMPARE(e->SpeedButton1->text(), QStringLiteral("新建"));
        QVERIFY(e->Edit1->isReadOnly() && e->Memo1->isReadOnly());
        // The button has changed its meaning: this click does not save but empties the form. The
        // new proposal is 002 because 001 is now stored.
        e->SpeedButton1->click();
        QCOMPARE(e->SpeedButton1->text(), QStringLiteral("保存"));
        QVERIFY(!e->Edit1->isReadOnly() && e->Edit1->text().isEmpty() && e->Memo1->toPlainText().isEmpty());
        QCOMPARE(e->Edit13->text(), QStringLiteral("DW240301002"));
    }

    // An empty second column means that the save is refused. With 001 taken the save goes through
    // as 002; with 002 taken as well there is no further attempt.
    void takenCodeIsRaisedOnce_data()
    {
        QTest::addColumn<QStringList>("takenMeanwhile");
        QTest::addColumn<QString>("stored");
        QTest::newRow("raised by one") << QStringList{"DW240301001"} << "DW240301002";
        QTest::newRow("raised one taken too") << QStringList{"DW240301001", "DW240301002"} << "";
    }

    void takenCodeIsRaisedOnce()
    {
        QFETCH(QStringList, takenMeanwhile);
        QFETCH(QString, stored);
        // The editor is opened before the other codes are stored, so its proposal of 001 is
        // already out of date when it saves.
        auto *e = openNewEditor();
        QCOMPARE(e->Edit13->text(), QStringLiteral("DW240301001"));
        // Another workstation stores codes after the proposal.
        for (const QString &id : takenMeanwhile)
            addSupplier(id, QStringLiteral("别家"));
        e->Edit1->setText(QStringLiteral("新单位"));
        okvtest::BoxRecorder boxes;
        e->SpeedButton1->click();
        if (stored.isEmpty()) {
            // After the refusal only the other workstation's rows are in the table, and the editor
            // is still in its editable state, so that the user can change the code and save again.
            QCOMPARE(boxes.texts(), QStringList{"单位编号不能相同"});
            QCOMPARE(boxes.boxes.first().title, appTitle);
            QCOMPARE(supplierCount(), takenMeanwhile.size());
            QCOMPARE(e->SpeedButton1->text(), QStringLiteral("保存"));
            QVERIFY(!e->Edit1->isReadOnly());
        } else {
            QVERIFY(boxes.texts().isEmpty());
            // The editor must show the code that was really stored, not the one it had proposed.
            QCOMPARE(e->Edit13->text(), stored);
            QCOMPARE(column(keyOfCode(stored), "单位名称").toString(), QStringLiteral("新单位"));
        }
    }

    // Two workstations save new suppliers under the same proposed code at
    // once: both are stored, under two codes.
    void twoWorkstationsGetTwoCodes()
    {
        Supplier mine, theirs;
        mine.id = theirs.id = QStringLiteral("DW240301001");
        mine.name = QStringLiteral("甲厂");
        theirs.name = QStringLiteral("乙厂");
        // Starts with a status that is not Saved, so an insert that never ran can't pass for a
        // success.
        SaveResult second{SaveStatus::NotFound, QString(), QString()};
        // The lambda runs on the second workstation's own connection once go() is called. It
        // refers to second and theirs by reference; both are declared before other and so outlive
        // it.
        okvtest::SecondWorkstation other(m_db->settings(),
                                         [&](const QSqlDatabase &c) { second = insertSupplier(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        SaveResult first{SaveStatus::NotFound, QString(), QString()};
        {
            okv::Transaction held(okv::db()); // the first save still open while the second checks
            // The row with 001 is inserted but not yet committed, so the second insert of the same
            // code has to wait for this transaction to end.
            first = insertSupplier(okv::db(), mine);
            other.go();
            // Waits until the second save is really blocked on a lock. Only then is the
            // transaction committed, so the overlap doesn't depend on timing.
            QVERIFY(okvtest::waitForLockWaiter(okv::db()));
            held.commit();
        }
        // The result in second may be read only after the join, as the other workstation writes
        // it.
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QCOMPARE(int(first.status), int(SaveStatus::Saved));
        QCOMPARE(int(second.status), int(SaveStatus::Saved));
        QCOMPARE(first.code, QStringLiteral("DW240301001"));
        // Once the first save is committed, the second finds 001 taken, raises its code by one and
        // is stored as 002.
        QCOMPARE(second.code, QStringLiteral("DW240301002"));
        QCOMPARE(column(keyOfCode(first.code), "单位名称").toString(), QStringLiteral("甲厂"));
        QCOMPARE(column(keyOfCode(second.code), "单位名称").toString(), QStringLiteral("乙厂"));
        QCOMPARE(supplierCount(), 2);
    }

    // A supplier modified to a code that another workstation stores at the
    // same moment: refused, the row as it was.
    void modifyToACodeStoredMeanwhile()
    {
        const QString key = addSupplier(QStringLiteral("DW240301005"), QStringLiteral("乙厂"));
        // A complete copy of the stored row, in which only the code is changed. It is read before
        // the other workstation starts, so the update works with what it saw earlier.
        std::optional<Supplier> theirs = readSupplier(okv::db(), key);
        QVERIFY(theirs);
        theirs->id = QStringLiteral("DW240301001");
        // Starts as Saved, the opposite of the expected outcome, so that CodeTaken can only come
        // from the update itself.
        SaveResult second{SaveStatus::Saved, QString(), QString()};
        okvtest::SecondWorkstation other(m_db->settings(),
                                         [&](const QSqlDatabase &c) { second = updateSupplier(c, *theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        {
            okv::Transaction held(okv::db());
            Supplier mine;
            mine.id = QStringLiteral("DW240301001");
            mine.name = QStringLiteral("甲厂");
            QCOMPARE(int(insertSupplier(okv::db(), mine).status), int(SaveStatus::Saved));
            other.go();
            QVERIFY(okvtest::waitForLockWaiter(okv::db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        // Unlike a new supplier, a modified one doesn't get a raised code: the clash is reported
        // and the row keeps DW240301005.
        QCOMPARE(int(second.status), int(SaveStatus::CodeTaken));
        QCOMPARE(column(key, "ID").toString(), QStringLiteral("DW240301005"));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 往来单位 where ID = 'DW240301001'")), 1);
    }

    // The index refuses one code twice, whoever writes it; empty codes may repeat.
    void codeIsUniqueWhereNotEmpty()
    {
        addSupplier(QStringLiteral("DW1"), QStringLiteral("甲"));
        addSupplier(QStringLiteral(""), QStringLiteral("乙"));
        addSupplier(QStringLiteral(""), QStringLiteral("丙"));
        QVERIFY_THROWS_EXCEPTION(okv::DbError, addSupplier(QStringLiteral("DW1"), QStringLiteral("丁")));
        // DW1 and the two suppliers with empty codes remain; the refused insert has added nothing.
        QCOMPARE(supplierCount(), 3);
    }

    // Every limited field one byte over its GB18030 limit (a hanzi counts two).
    void refusedSaveWritesNothing_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::newRow("qq of 21 digits") << "Edit8" << QString(21, '9') << "qq不得超过20";
        // One row per field: the widget's object name, its limit in bytes and the message expected
        // when it is exceeded.
        const struct {
            const char *field;
            int limit;
            const char *message;
        } limits[] = {{"Edit1", 1000, "供应商单位名称不得超过1000"}, {"Edit14", 3000, "助记码不得超过3000"},
                      {"Edit13", 200, "单位编号不得超过200"},        {"Edit2", 500, "联系人不得超过500"},
                      {"Edit3", 500, "联系电话不得超过500"},         {"Edit4", 500, "传真不得超过500"},
                      {"Edit5", 500, "邮编不得超过500"},             {"Edit7", 500, "邮箱不得超过500"},
                      {"Edit9", 100, "帐号不得超过100"},
                      {"Edit10", 100, "税号不得超过100"},            {"Edit11", 3000, "经营范围不得超过3000"},
                      {"Edit12", 500, "网址不得超过500"},            {"Edit6", 3000, "地址不得超过3000"},
                      {"Memo1", 2000, "备注不得超过2000"}};
        // Half the limit in hanzi fills it exactly, and the x goes one byte over. For Edit9 with
        // its limit of 100 that is 50 hanzi, or 100 bytes, plus 1. This works because the limits
        // in the table are even.
        for (const auto &l : limits)
            QTest::addRow("%s, %d bytes + 1", l.field, l.limit)
                << l.field << QString(l.limit / 2, QChar(u'字')) + QLatin1Char('x') << l.message;
    }

    void refusedSaveWritesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        auto *e = openNewEditor();
        // Focus is checked after the refusal, and a widget has the application's focus only while
        // its window is active.
        e->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e));
        // The name is filled first, so that the refusal is about the field under test and not
        // about an empty name.
        okvtest::pasteInto(e->Edit1, QStringLiteral("名"));
        QWidget *w = e->findChild<QWidget *>(field);
        QVERIFY(w);
        okvtest::pasteInto(w, value);
        okvtest::BoxRecorder boxes;
        e->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{message});
        // A refused save puts the cursor into the field at fault, writes no row and leaves the
        // button on 保存.
        QCOMPARE(QApplication::focusWidget(), w);
        QCOMPARE(supplierCount(), 0);
        QCOMPARE(e->SpeedButton1->text(), QStringLiteral("保存"));
    }

    void modifyKeepsRoleBitsAndChecksOnlyAChangedCode()
    {
        // The roles are the reverse of a new supplier's defaults, 0 and 1 instead of 1 and 0. A
        // save that fell back to the defaults would change them and fail the last two checks.
        const QString key = addSupplier(QStringLiteral("DW240101001"), QStringLiteral("甲厂"),
                                        {{"采购供应商", 0}, {"三包厂商", 1}, {"助记码", "JIA"}, {"备注", "旧"}});
        addSupplier(QStringLiteral("DW240101002"), QStringLiteral("甲厂分部"));
        addSupplier(QStringLiteral("DW240101009"), QStringLiteral("乙厂"));
        auto *list = openList();
        // Row 0 is 甲厂, the supplier whose key is kept above; btnModifyClick works on the current
        // row.
        list->grid()->selectRow(0);

        okvtest::BoxRecorder boxes;
        // The second lambda runs while btnModifyClick is still busy. A failing check in it leaves
        // only the lambda, and the test goes on with the checks after withEditor.
        withEditor([list] { list->btnModifyClick(); }, [&](TfrmDanWeiXinXi *e) {
            QCOMPARE(partnerEditMode, 2);
            QVERIFY(e->SpeedButton3->isVisibleTo(e) && !e->SpeedButton1->isVisibleTo(e));
            QCOMPARE(e->Label15->text(), key);
            QCOMPARE(e->Edit1->text(), QStringLiteral("甲厂"));
            QCOMPARE(e->Edit14->text(), QStringLiteral("JIA"));
            QCOMPARE(e->Edit13->text(), QStringLiteral("DW240101001"));
            QCOMPARE(e->Memo1->toPlainText(), QStringLiteral("旧"));
            QVERIFY(!e->CheckBox1->isChecked() && e->CheckBox2->isChecked());

            // The first save changes the contact only. The code is the supplier's own and must not
            // be reported as taken by itself.
            e->Edit2->setText(QStringLiteral("赵六"));
            e->SpeedButton3->click(); // unchanged code: saved
            QCOMPARE(e->SpeedButton3->text(), QStringLiteral("编辑"));
            QVERIFY(e->Edit1->isReadOnly());

            e->SpeedButton3->click(); // editable again
            QCOMPARE(e->SpeedButton3->text(), QStringLiteral("保存"));
            // This code belongs to 乙厂, so the second save is refused.
            e->Edit13->setText(QStringLiteral("DW240101009"));
            e->SpeedButton3->click();
        });
        // One message for the whole run: the first save raised none. The contact from that save
        // stays, while the code from the refused one is not written.
        QCOMPARE(boxes.texts(), QStringList{"单位编号不能相同"});
        QCOMPARE(column(key, "联系人").toString(), QStringLiteral("赵六"));
        QCOMPARE(column(key, "ID").toString(), QStringLiteral("DW240101001"));
        QCOMPARE(column(key, "采购供应商").toInt(), 0);
        QCOMPARE(column(key, "三包厂商").toInt(), 1);
    }

    void modifyOfADeletedSupplierIsNotReportedAsSaved()
    {
        const QString key = addSupplier(QStringLiteral("DW240101001"), QStringLiteral("甲厂"));
        okvtest::BoxRecorder boxes;
        withEditor([key] { openSupplierEditor(key); }, [&](TfrmDanWeiXinXi *e) {
            // The row disappears while the editor has it open, so the save finds nothing to
            // update. That must lead to a message and an editor still in its editable state, not
            // to a silent success.
            execute(m_db->fixture(), QStringLiteral("delete from 往来单位"));
            e->SpeedButton3->click();
            QCOMPARE(e->SpeedButton3->text(), QStringLiteral("保存"));
            QVERIFY(!e->Edit1->isReadOnly());
        });
        QCOMPARE(boxes.texts(), QStringList{"该供应商已不存在，可能已被删除"});
        QCOMPARE(supplierCount(), 0);
    }

    void enterInTheRemarkSavesAndGoesOn()
    {
        auto *e = openNewEditor();
        e->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(e));
        e->Edit1->setFocus();
        // The characters % & ' ( have the codes 0x25 to 0x28, the same numbers as the Windows
        // virtual keys of the four arrows. Typed as text they have to land in the field and must
        // not move the focus as the arrows do.
        QTest::keyClicks(e->Edit1, QStringLiteral("A(B'%&"));
        QCOMPARE(e->Edit1->text(), QStringLiteral("A(B'%&")); // typed, focus stays
        QCOMPARE(QApplication::focusWidget(), e->Edit1);
        // Return and Right go on to the next field, Up goes back: from the name in Edit1 to
        // Edit14, on to Edit13 and back to Edit14.
        QTest::keyClick(e->Edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), e->Edit14);
        QTest::keyClick(e->Edit14, Qt::Key_Right);
        QCOMPARE(QApplication::focusWidget(), e->Edit13);
        QTest::keyClick(e->Edit13, Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), e->Edit14);

        e->Memo1->setFocus();
        QTest::keyClick(e->Memo1, Qt::Key_Left);
        QCOMPARE(QApplication::focusWidget(), e->Edit6);
        e->Memo1->setFocus();
        // Return in the remark works the save button instead of adding a line. Afterwards the
        // supplier is stored as 001 and the form is empty again with 002 proposed.
        QTest::keyClick(e->Memo1, Qt::Key_Return);
        // Saved, then the second press of Enter readied the next supplier.
        QCOMPARE(keyOfCode(QStringLiteral("DW240301001")).isEmpty(), false);
        QCOMPARE(e->SpeedButton1->text(), QStringLiteral("保存"));
        QCOMPARE(e->Edit13->text(), QStringLiteral("DW240301002"));
        QVERIFY(e->Edit1->text().isEmpty());
    }

    // The mode is the index in ComboBox1: 0 lists all, 1 searches names, 2 contacts, 3 phones, 4
    // faxes, 5 addresses and 6 remarks. Empty text lists all suppliers in any of the seven modes.
    void listSearch_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        const QStringList all{"甲厂", "乙'厂", "丙100%"};
        for (int m = 0; m < 7; ++m)
            QTest::addRow("mode %d, empty text", m) << m << "" << all;
        QTest::newRow("all whatever the text") << 0 << "zzz" << all;
        QTest::newRow("name with a quote") << 1 << "'" << QStringList{"乙'厂"};
        QTest::newRow("percent literally") << 1 << "0%" << QStringList{"丙100%"};
        QTest::newRow("contact") << 2 << "王" << QStringList{"甲厂"};
        QTest::newRow("phone") << 3 << "010" << QStringList{"甲厂", "丙100%"};
        QTest::newRow("fax") << 4 << "88" << QStringList{"乙'厂"};
        QTest::newRow("address") << 5 << "路" << QStringList{"丙100%"};
        QTest::newRow("remark, case-insensitive") << 6 << "abc" << QStringList{"乙'厂"};
    }

    void listSearch()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        addSupplier("DW1", QStringLiteral("甲厂"), {{"联系人", "王五"}, {"联系电话", "010-1"}});
        addSupplier("DW2", QStringLiteral("乙'厂"), {{"传真", "8888"}, {"备注", "ABC"}});
        addSupplier("DW3", QStringLiteral("丙100%"), {{"联系电话", "010-2"}, {"地址", "长安路"}});
        auto *list = openList();
        QCOMPARE(list->ComboBox1->currentText(), QStringLiteral("显示全部"));
        {
            // The mode is changed with the signals blocked, so the search under test is the one
            // started by the text and not one started by the mode.
            const QSignalBlocker block(list->ComboBox1);
            list->ComboBox1->setCurrentIndex(mode);
        }
        list->Edit1->setText(text);
        QCOMPARE(gridNames(list->grid()), names);
        // After a search the first row found is current, and the remembered key, which the list's
        // actions go by, belongs to that row.
        QCOMPARE(list->grid()->currentRow(), 0);
        QCOMPARE(list->rememberedRowKey(), keyOfCode(list->grid()->value(0, ColId).toString()));
    }

    void listColumnsAndRemark()
    {
        addSupplier("DW1", QStringLiteral("甲厂"), {{"备注", "一号"}});
        addSupplier("DW2", QStringLiteral("乙厂"), {{"备注", "二号"}});
        auto *list = openList();
        QStringList shown;
        // Columns may be in the model yet hidden in the view. Only the visible ones are collected,
        // in model order, so the comparison covers both choice and order.
        for (int c = 0; c < list->grid()->model()->columnCount(); ++c)
            if (!list->DBGrid1->isColumnHidden(c))
                shown << list->grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, (QStringList{"单位名称", "联系人", "联系电话", "传真", "邮编", "地址", "Email", "QQ", "帐号",
                                     "税号", "经营范围", "网址", "ID"}));
        QCOMPARE(list->DBGrid1->columnWidth(ColName), 131);
        // The remark has no visible column; the memo shows it for the current row and has to
        // follow when the row changes.
        QCOMPARE(list->Memo1->toPlainText(), QStringLiteral("一号"));
        QVERIFY(list->Memo1->isReadOnly());
        QVERIFY(!list->btnSms->isVisibleTo(list));
        list->DBGrid1->setFocus();
        QTest::keyClick(list->DBGrid1, Qt::Key_Down);
        QCOMPARE(list->Memo1->toPlainText(), QStringLiteral("二号"));
        QCOMPARE(list->rememberedRowKey(), keyOfCode("DW2"));
    }

    void deleteActsOnTheHighlightedRow()
    {
        addSupplier("DW1", QStringLiteral("甲厂"));
        const QString second = addSupplier("DW2", QStringLiteral("乙厂"));
        addSupplier("DW3", QStringLiteral("丙厂"));
        auto *list = openList();
        list->DBGrid1->setFocus();
        // One step down from the first row, so the highlight is on 乙厂. Deleting the first row by
        // mistake would show in the remaining names.
        QTest::keyClick(list->DBGrid1, Qt::Key_Down);
        QCOMPARE(list->rememberedRowKey(), second);

        okvtest::BoxRecorder boxes;
        // Only the first question has a prepared answer, No, and leaves all three rows. The second
        // gets the recorder's default, which lets the deletion go ahead.
        boxes.answers << QMessageBox::No;
        list->btnDeleteClick();
        QCOMPARE(supplierCount(), 3);
        list->btnDeleteClick();
        QCOMPARE(boxes.texts(), (QStringList{"确认要删除?", "确认要删除?"}));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.first().buttons, okv::msg::Buttons::YesNo);
        QVERIFY(column(second, "ID").isNull());
        QCOMPARE(gridNames(list->grid()), (QStringList{"甲厂", "丙厂"}));
        // The deleted row can't stay current, so the highlight returns to the top of the reloaded
        // list.
        QCOMPARE(list->grid()->currentRow(), 0);
    }

    // A list can be empty in two ways: no supplier is stored, or one is stored but the search
    // doesn't find it. In the second case the actions must not fall back on a row that was shown
    // before.
    void emptyListDoesNothing_data()
    {
        QTest::addColumn<QString>("search");
        QTest::newRow("no suppliers") << QString();
        QTest::newRow("a search without a hit") << QStringLiteral("无此");
    }

    void emptyListDoesNothing()
    {
        QFETCH(QString, search);
        if (!search.isEmpty())
            addSupplier("DW1", QStringLiteral("甲厂"), {{"备注", "一号"}});
        auto *list = openList();
        if (!search.isEmpty()) {
            // Uses the keyboard and typed text, so the signals of the combo box and the field run
            // as they do for a user.
            QTest::keyClick(list->ComboBox1, Qt::Key_Down); // 按照名称查询
            okvtest::typeText(list->Edit1, search);
        }
        QCOMPARE(list->grid()->rowCount(), 0);
        // With no rows there is no current one: the index is -1, and the remembered key and the
        // memo must be empty too.
        QCOMPARE(list->grid()->currentRow(), -1);
        QVERIFY(list->rememberedRowKey().isEmpty());
        QVERIFY(list->Memo1->toPlainText().isEmpty());
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        bool exported = false;
        okv::workbook::setOpenerForTesting([&](const QString &) { exported = true; });
        // Only actions that need a row, or rows to export, are pressed. None may ask, open a
        // dialog or produce a file.
        for (QPushButton *b : {list->btnModify, list->btnDelete, list->btnQQ, list->btnMail, list->btnExport})
            b->click();
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(modal.shown.isEmpty());
        QVERIFY(!exported);
    }

    // Messages holds the box texts, QQ first and then mail; opened holds the links handed on. A
    // value can be shown in a box without leading to a link.
    void qqAndMail_data()
    {
        QTest::addColumn<QString>("qq");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("neither") << "" << "" << QStringList{"该单位没有QQ信息！", "该单位没有电子邮件地址信息！"}
                                 << QStringList{};
        QTest::newRow("both") << "12345" << "sales@maker.cn"
                              << QStringList{"QQ号码：12345", "电子邮件地址：sales@maker.cn"}
                              << QStringList{"tencent://message/?uin=12345", "mailto:sales@maker.cn"};
        // A stored value never becomes more than the address: no added header, no command.
        QTest::newRow("header in the address") << "1;rm -rf" << "a@b.cn?bcc=x@y.cn"
                                               << QStringList{"QQ号码：1;rm -rf", "电子邮件地址：a@b.cn?bcc=x@y.cn"}
                                               << QStringList{"mailto:a@b.cn%3Fbcc=x@y.cn"};
        QTest::newRow("no address") << "" << "not an address"
                                    << QStringList{"该单位没有QQ信息！", "电子邮件地址：not an address"}
                                    << QStringList{};
    }

    void qqAndMail()
    {
        QFETCH(QString, qq);
        QFETCH(QString, email);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, opened);
        addSupplier("DW1", QStringLiteral("甲厂"), {{"QQ", qq}, {"Email", email}});
        auto *list = openList();
        QStringList urls;
        // Stands in for the system's link handler, so no outside program starts. The fully encoded
        // form is recorded because %3F and a bare question mark must stay distinguishable.
        setSupplierLinkOpenerForTesting([&](const QUrl &u) { urls << u.toString(QUrl::FullyEncoded); });
        okvtest::BoxRecorder boxes;
        list->btnQQ->click();
        list->btnMail->click();
        QCOMPARE(boxes.texts(), messages);
        QCOMPARE(boxes.boxes.first().title, appTitle);
        QCOMPARE(urls, opened);
    }

    // Answered No: nothing written, the highlight stays where it was.
    void exportAnsweredNo()
    {
        addSupplier("DW1", QStringLiteral("甲厂"));
        addSupplier("DW2", QStringLiteral("乙厂"));
        addSupplier("DW3", QStringLiteral("丙厂"));
        auto *list = openList();
        // Placed on the first row on purpose: a completed export leaves the highlight on the last
        // row, so a highlight still at 0 shows that the export never began.
        list->grid()->selectRow(0);
        bool exported = false;
        okv::workbook::setOpenerForTesting([&](const QString &) { exported = true; });
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        list->btnExport->click();
        QCOMPARE(boxes.texts(), QStringList{"确认导出excel表吗？"});
        QVERIFY(!exported);
        QCOMPARE(list->grid()->currentRow(), 0);
    }

    void exportOfASearchedList()
    {
        // The leading zeros in phone and postcode would be lost if the cells were written as
        // numbers. Initials and role are filled so that they would show up if they were exported
        // by mistake.
        addSupplier("DW1", QStringLiteral("甲厂"), {{"联系电话", "0101"}, {"邮编", "010000"}, {"备注", "甲备注"},
                                                   {"助记码", "JC"}, {"采购供应商", 1}});
        addSupplier("DW2", QStringLiteral("乙厂"));
        addSupplier("DW3", QStringLiteral("甲二厂"), {{"网址", "w"}});
        auto *list = openList();
        {
            const QSignalBlocker block(list->ComboBox1);
            list->ComboBox1->setCurrentIndex(1);
        }
        list->Edit1->setText(QStringLiteral("甲"));

        QString written;
        // Records the path of the finished workbook instead of opening it. The path is needed to
        // check the closing message and to read the file back.
        okv::workbook::setOpenerForTesting([&](const QString &p) { written = p; });
        okvtest::BoxRecorder boxes;
        list->btnExport->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(written)}));
        // The search for 甲 finds 甲厂 and 甲二厂, so the last row has the index 1.
        QCOMPARE(list->grid()->currentRow(), 1); // the last row

        okv::xlsx::Workbook book;
        QVERIFY(book.open(written));
        const okv::xlsx::Rows rows = book.sheet(0);
        // The rows are already in memory. Removing the file before the checks means that a failing
        // one doesn't leave it behind.
        QFile::remove(written);
        QCOMPARE(rows.size(), 3); // titles and the two found, no closing row
        QStringList titles;
        for (const auto &c : rows.at(0))
            titles << c.text;
        // Thirteen titles: the columns visible in the list without ID, and the remark added at the
        // end as column 12.
        QCOMPARE(titles, (QStringList{"单位名称", "联系人", "联系电话", "传真", "邮编", "地址", "Email", "QQ", "帐号",
                                      "税号", "经营范围", "网址", "备注"}));
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 0).text, QStringLiteral("甲厂"));
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 4).text, QStringLiteral("010000"));
        // The cell has to be text: as a number, 010000 would be read back as 10000.
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 4).type, okv::xlsx::Cell::Text);
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 12).text, QStringLiteral("甲备注"));
        QCOMPARE(okv::xlsx::cellAt(rows, 2, 11).text, QStringLiteral("w"));
        // Nothing may follow the remark, although this supplier also has initials and a role
        // stored.
        QVERIFY(rows.at(1).size() <= 13);
    }

    void editorSavesReachTheOpenListAndPicker()
    {
        addSupplier("DW1", QStringLiteral("甲厂"), {{"助记码", "JC"}});
        addSupplier("DW2", QStringLiteral("乙厂"), {{"助记码", "YC"}});
        addSupplier("DW3", QStringLiteral("丙家"), {{"助记码", "BJ"}});
        auto *list = openList();
        // In mode 0 the text doesn't filter. The different text set after the mode change below is
        // what starts the search by name.
        list->Edit1->setText(QStringLiteral("乙")); // mode 显示全部: all the same
        {
            const QSignalBlocker block(list->ComboBox1);
            list->ComboBox1->setCurrentIndex(1);
        }
        list->Edit1->setText(QStringLiteral("乙厂"));
        QCOMPARE(gridNames(list->grid()), QStringList{"乙厂"});
        auto *picker = openPicker(5);
        // C occurs in the initials JC and YC but not in BJ, so 丙家 is left out.
        QTest::keyClicks(picker->Edit1, QStringLiteral("C"));
        QCOMPARE(gridNames(picker->grid()), (QStringList{"甲厂", "乙厂"}));
        picker->grid()->selectRow(1);

        // 修改 from the picker: the search stays, the changed row is current.
        withEditor([picker] { picker->btnModifyClick(); }, [](TfrmDanWeiXinXi *e) {
            e->Edit1->setText(QStringLiteral("乙厂改"));
            // Set after the name, because changing the name refills the initials. YCG still
            // contains C, so the row stays in the picker's search.
            e->Edit14->setText(QStringLiteral("YCG"));
            e->SpeedButton3->click();
        });
        // The save leaves the key of the changed row here, and the picker stands on that row again
        // after its reload.
        QCOMPARE(currentFit.editRowKey, keyOfCode("DW2"));
        QCOMPARE(gridNames(picker->grid()), (QStringList{"甲厂", "乙厂改"}));
        QCOMPARE(picker->grid()->currentRow(), 1);
        QCOMPARE(picker->Edit1->text(), QStringLiteral("C"));
        // The list drops its search and lists all.
        QCOMPARE(gridNames(list->grid()), (QStringList{"甲厂", "乙厂改", "丙家"}));
        QCOMPARE(list->grid()->currentRow(), 0);

        // 新建 from the picker: both list every supplier.
        withEditor([picker] { picker->btnNewClick(); }, [](TfrmDanWeiXinXi *e) {
            e->Edit1->setText(QStringLiteral("丁厂"));
            e->SpeedButton1->click();
        });
        // The picker has given up its search for C, as 丙家 with the initials BJ is listed again.
        // The new supplier comes last in both windows.
        QCOMPARE(gridNames(picker->grid()), (QStringList{"甲厂", "乙厂改", "丙家", "丁厂"}));
        QCOMPARE(gridNames(list->grid()), (QStringList{"甲厂", "乙厂改", "丙家", "丁厂"}));
    }

    // 300 of 450 suppliers have the initials DW: the edited one stands on the
    // second page of the picker's search.
    void pickerFindsTheEditedRowBeyondTheFirstPage()
    {
        addManySuppliers(450);
        auto *picker = openPicker(5);
        QTest::keyClicks(picker->Edit1, QStringLiteral("dw"));
        QCOMPARE(picker->grid()->rowCount(), 300);
        picker->DBGrid1->setFocus();
        // Ctrl+End goes to row 299, which is DW0449, and Up to row 298. That is DW0448: 448 leaves
        // 1 when divided by three, so its initials are DW.
        QTest::keyClick(picker->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(picker->DBGrid1, Qt::Key_Up);
        QCOMPARE(picker->grid()->currentRow(), 298);
        const QString key = keyOfCode("DW0448");
        QCOMPARE(picker->grid()->currentText(ColRowKey), key);

        withEditor([picker] { picker->btnModify->click(); }, [](TfrmDanWeiXinXi *e) {
            // The contact isn't part of the search, so the same 300 rows are found and the edited
            // one keeps its place at 298.
            e->Edit2->setText(QStringLiteral("新联系人"));
            e->SpeedButton3->click();
        });
        QCOMPARE(currentFit.editRowKey, key);
        QCOMPARE(picker->grid()->rowCount(), 300);
        QCOMPARE(picker->grid()->currentRow(), 298);
        QCOMPARE(picker->grid()->currentText(ColContact), QStringLiteral("新联系人"));

        // Initials changed out of the search: the picker stands on its first row.
        withEditor([picker] { picker->btnModify->click(); }, [](TfrmDanWeiXinXi *e) {
            // XG no longer matches dw: 299 rows are left, the edited one can't be found again, and
            // the first row, DW0001, becomes current.
            e->Edit14->setText(QStringLiteral("XG"));
            e->SpeedButton3->click();
        });
        QCOMPARE(picker->grid()->rowCount(), 299);
        QCOMPARE(picker->grid()->currentRow(), 0);
        QCOMPARE(picker->grid()->currentText(ColId), QStringLiteral("DW0001"));
    }

    // Each target number stands for one form class and the name of the field in it that takes the
    // pick.
    void pickWritesTheTargetField_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("formClass");
        QTest::addColumn<QString>("field");
        QTest::newRow("purchase order") << 0 << "TfrmPuch" << "ComboBox1";
        QTest::newRow("purchase return") << 1 << "TfrmCaiGouTui" << "ComboBox3";
        QTest::newRow("goods receipt") << 2 << "TfrmPuStore" << "ComboBox3";
        QTest::newRow("new goods") << 5 << "TfrmNewCang" << "ComboBox3";
        QTest::newRow("modify goods") << 6 << "TfrmMdfCang" << "ComboBox3";
        QTest::newRow("order audit") << 9 << "TfrmPuchAud" << "EditGongMan";
    }

    void pickWritesTheTargetField()
    {
        QFETCH(int, target);
        QFETCH(QString, formClass);
        QFETCH(QString, field);
        addSupplier("DW1", QStringLiteral("甲厂"), {{"助记码", "JC"}});
        addSupplier("DW2", QStringLiteral("乙'厂"), {{"助记码", "YC"}});
        Receiver asking(formClass, field);
        // A second form that did not ask, to show that the pick goes nowhere else. It is
        // TfrmPuchAud, unless that is the asking form; then TfrmPuch is used, so the two never
        // register the same class.
        Receiver other(QStringLiteral("TfrmPuchAud") == formClass ? QStringLiteral("TfrmPuch")
                                                                   : QStringLiteral("TfrmPuchAud"),
                       QStringLiteral("TfrmPuchAud") == formClass ? QStringLiteral("ComboBox1")
                                                                   : QStringLiteral("EditGongMan"));
        auto *picker = openPicker(target);
        QCOMPARE(picker->ComboBox1->currentText(), QStringLiteral("按照助记码查询"));
        QTest::keyClicks(picker->Edit1, QStringLiteral("yc"));
        QCOMPARE(gridNames(picker->grid()), QStringList{"乙'厂"});
        // frmChooseGYS is cleared as soon as the pick is made, while the window itself may be
        // freed a little later by the event loop. The guard of its own lets the test wait for
        // that.
        const QPointer<TfrmChooseGYS> guard(picker);
        QTest::keyClick(picker->Edit1, Qt::Key_Return);
        // The field receives code and name joined by a dot, replacing its former text.
        QCOMPARE(asking.text(), QStringLiteral("DW2.乙'厂"));
        QCOMPARE(other.text(), QStringLiteral("old"));
        QCOMPARE(currentCustom.partnerCode, QStringLiteral("DW2"));
        QVERIFY(!frmChooseGYS);
        QTRY_VERIFY(!guard); // freed
    }

    void pickerKeysAndEscape()
    {
        addSupplier("DW1", QStringLiteral("甲厂"), {{"备注", "一"}});
        addSupplier("DW2", QStringLiteral("乙厂"), {{"备注", "二"}});
        addSupplier("DW3", QStringLiteral("丙厂"), {{"备注", "三"}});
        Receiver asking(QStringLiteral("TfrmPuch"), QStringLiteral("ComboBox1"));
        auto *picker = openPicker(0);
        // Down in the search field moves the grid's row and leaves the focus in the field, so
        // typing can go on; two presses lead from row 0 to row 2. Up also moves the row but takes
        // the focus to the grid.
        QTest::keyClick(picker->Edit1, Qt::Key_Down);
        QTest::keyClick(picker->Edit1, Qt::Key_Down);
        QCOMPARE(picker->grid()->currentRow(), 2);
        QCOMPARE(picker->Memo1->toPlainText(), QStringLiteral("三"));
        QCOMPARE(QApplication::focusWidget(), picker->Edit1);
        QTest::keyClick(picker->Edit1, Qt::Key_Up);
        QCOMPARE(picker->grid()->currentRow(), 1);
        QCOMPARE(QApplication::focusWidget(), picker->DBGrid1);
        // Escape closes the picker without a pick: the asking field keeps its text, and the
        // partner code is still empty as init() left it.
        QTest::keyClick(picker->DBGrid1, Qt::Key_Escape);
        QVERIFY(!frmChooseGYS);
        QCOMPARE(asking.text(), QStringLiteral("old"));
        QVERIFY(currentCustom.partnerCode.isEmpty());
    }

    void menuOpensTheListMaximised()
    {
        addSupplier("DW1", QStringLiteral("甲厂"));
        TfrmMain main;
        // The menu's code finds the main window through this global, so it is set before the menu
        // is registered and used.
        frmMain = &main;
        // Showing the main window would start the log-in; its MDI area is shown on its own.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerPartnersMenu(&main);
        QAction *item = main.item(QStringLiteral("N8"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QVERIFY(frmWangLaiDanWei);
        QCOMPARE(main.mdiArea->subWindowList().size(), 1);
        QVERIFY(main.mdiArea->subWindowList().first()->isMaximized());
        QCOMPARE(main.panelText(5), QStringLiteral("Oskavel-[供应商目录]"));
        QCOMPARE(gridNames(frmWangLaiDanWei->grid()), QStringList{"甲厂"});
        TfrmWangLaiDanWei *first = frmWangLaiDanWei;
        // A second click on the menu item must bring up the window that is already open: same
        // pointer, still one sub-window.
        item->trigger();
        QCOMPARE(frmWangLaiDanWei.data(), first);
        QCOMPARE(main.mdiArea->subWindowList().size(), 1);
        main.mdiArea->closeAllSubWindows();
        // Closing frees the list through the event loop, so the test waits for the global pointer
        // to become null.
        QTRY_VERIFY(!frmWangLaiDanWei);
        // main ends with this function, and the global must not point to it in later tests.
        frmMain = nullptr;
    }
};

// Supplies a main function with a QApplication, which the widgets need. The moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestSuppliers)
#include "tst_suppliers.moc"
