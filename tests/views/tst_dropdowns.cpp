// Every drop-down whose choice a form stores, driven as a person does it:
// open the list (mouse, F4, Alt+Down), pick the entry, leave the field with
// Tab, save; the row read back holds the entry chosen.

#include "TestSupport.h"

#include "admin/formUser.h"
#include "core/Clock.h"
#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "catalog/GoodsDialogs.h"
#include "catalog/frmMdfCang.h"
#include "catalog/frmNewCang.h"
#include "internal_bills/frmDiaobo.h"
#include "partners/Employees.h"
#include "partners/frmMdfCustomer.h"
#include "partners/frmNewCustomer.h"
#include "partners/frmYuanGongMuLu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using okv::execute;
using okvtest::Choose;

namespace {

// Opens one form per data row, picks an entry from one of its drop-downs, saves, and compares the
// value read back from the database with the entry. choiceIsStored_data crosses a table of forms
// and fields with the ways to open a list, and choiceIsStored passes each row to the method for
// its form. Those methods fill in what else the form needs and go through chooseAndSave, which
// leaves m_listOffered and m_chosen for the final checks. init empties and refills the tables
// before each row, which lets most selects do without a condition. Windows are activated before
// they are driven, because typed keys and focus depend on it.
bool activate(QWidget *w)
{
    w->show();
    w->activateWindow();
    return QTest::qWaitForWindowActive(w);
}

// Types into a field as a person does, the old text replaced.
void type(QLineEdit *e, const QString &text)
{
    okvtest::pasteInto(e, text);
}

// A wrong name ends the whole run with a message instead of giving null, so callers use the result
// without a check.
QComboBox *box(QWidget *form, const QString &name)
{
    auto *b = form->findChild<QComboBox *>(name);
    if (!b)
        qFatal("no drop-down %s", qPrintable(name));
    return b;
}

// Reads through the program's own connection, whereas the rows of the set-up are written through
// the fixture's. A select that finds several rows would not say which one is meant, so each has to
// match just the row under test.
QString storedText(const QString &select)
{
    return okv::scalar(okv::db(), select).toString();
}

} // namespace

class TestDropDowns : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // What the drop-down showed after the pick and before the save.
    QString m_chosen;
    // Set back to false by init, so a row that never reaches chooseAndSave fails the check instead
    // of passing on an old value.
    bool m_listOffered = false;

    // Picks `value` in the form's drop-down `field`, then saves with `save`.
    void chooseAndSave(QWidget *form, const QString &field, Choose how, const QString &value,
                       QPushButton *save)
    {
        // The result and the shown text are both taken before the click, since a form may close or
        // clear itself once it has saved.
        m_listOffered = okvtest::chooseFromList(box(form, field), value, how);
        m_chosen = box(form, field)->currentText();
        save->click();
    }

    void newGoods(const QString &field, Choose how, const QString &value)
    {
        {
            // The recorder covers only the opening; the form stays reachable through frmNewCang
            // and is filled in afterwards.
            okvtest::ModalRecorder modal;
            openNewGoodsDialog();
        }
        TfrmNewCang *d = frmNewCang;
        QVERIFY(activate(d));
        type(d->EditName, QStringLiteral("螺丝刀"));
        d->EditType->setText(QStringLiteral("五金")); // read-only: its picker fills it
        for (QLineEdit *e : {d->EditJin, d->Edit6, d->Edit4, d->Edit3, d->EditJing, d->Edit5})
            type(e, QStringLiteral("1"));
        chooseAndSave(d, field, how, value, d->BitBtn1);
    }

    void modifyGoods(const QString &field, Choose how, const QString &value)
    {
        // The row starts with other entries than the ones picked later: unit 件 against 箱, second
        // unit 箱 against 打, place 一号库 against 三号库. A choice that was not saved therefore cannot
        // pass for a stored one.
        execute(m_db->fixture(),
                QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 类别, 单位, 辅助单位, 仓位, 保修期, 供应商, 进货价, "
                               "出货价, 换算比率, 库存, 辅助库存, 警戒库存) values (:id, :no, :name, :cat, :unit, :aux, :loc, "
                               ":warranty, :sup, 1, 2, 1, 3, 3, 0)"),
                {{"id", "G1"}, {"no", "HP1"}, {"name", "扳手"}, {"cat", "五金"}, {"unit", "件"}, {"aux", "箱"},
                 {"loc", "一号库"}, {"warranty", "无保修"}, {"sup", ""}});
        // The insert gives no 流水号, so the key is read back. The condition is needed because HP0
        // from init is in the table too.
        currentFit.goodsRowKey = storedText(QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP1'"));
        openModifyGoodsDialog(false);
        TfrmMdfCang *d = frmMdfCang;
        QVERIFY(activate(d));
        chooseAndSave(d, field, how, value, d->BitBtn1);
    }

    // Serves both customer editors. The work is done in the handler, while open() is still
    // running, so the locals it captures by reference are all still there.
    template <class Editor>
    void customer(void (*open)(), const QString &field, Choose how, const QString &value)
    {
        okvtest::ModalRecorder modal;
        modal.handler = [&](QDialog *d) {
            auto *e = qobject_cast<Editor *>(d);
            // A dialog of another type is turned away, so it is not mistaken for the editor.
            if (!e)
                return int(QDialog::Rejected);
            if (!activate(e)) {
                // QVERIFY cannot be used here: it returns without a value, and this lambda has to
                // return an int.
                QTest::qFail("the customer editor did not become active", __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            // Empty only for a new customer. When one is modified, 客户乙 is already filled in and
            // stays as it is.
            if (e->Edit1->text().isEmpty()) {
                type(e->Edit1, QStringLiteral("客户甲"));
                type(e->Edit14, QStringLiteral("1"));
            }
            chooseAndSave(e, field, how, value, e->btnSave);
            return int(QDialog::Rejected);
        };
        open();
    }

    void employee(const QString &field, Choose how, const QString &value)
    {
        {
            okvtest::ModalRecorder modal;
            openYuanGongMuLu(okv::staff::directoryTarget);
        }
        TfrmYuanGongMuLu *d = frmYuanGongMuLu;
        QVERIFY(activate(d));
        d->SpeedButton1->click(); // 新建
        type(d->Edit1, QStringLiteral("A9"));
        type(d->Edit2, QStringLiteral("赵九"));
        // The same button that began the new entry now saves it, so it has to be clicked exactly
        // twice.
        chooseAndSave(d, field, how, value, d->SpeedButton1);
    }

    void operatorEntry(const QString &field, Choose how, const QString &value)
    {
        auto *f = new TfrmUser;
        // The close() at the end deletes the form, which is why no pointer to it is kept.
        f->setAttribute(Qt::WA_DeleteOnClose);
        QVERIFY(activate(f));
        f->SpeedButton1->click(); // 新建
        // The other list gets its entry the same way.
        const bool name = field == QLatin1String("ComboBox1");
        // The entries used for the other list, 仓管 and 001.张三, differ from the tested 审计 and
        // 002.李四, so a value stored from the wrong row of a list would show.
        QVERIFY(okvtest::chooseFromList(name ? f->ComboBox2 : f->ComboBox1,
                                        name ? QStringLiteral("仓管") : QStringLiteral("001.张三"), how));
        type(f->Edit1, QStringLiteral("pw"));
        chooseAndSave(f, field, how, value, f->SpeedButton1);
        f->close();
    }

    void requisition(const QString &field, Choose how, const QString &value)
    {
        billKind = 1;
        auto form = std::make_unique<TfrmDiaobo>();
        frmDiaobo = form.get();
        QVERIFY(activate(form.get()));
        {
            okvtest::ModalRecorder modal; // the line editor that a scanned line opens
            // 690001 is the bar code that init gives to the goods HP0, so the scan finds an
            // article and the bill gets a line.
            type(form->Edit6, QStringLiteral("690001"));
            QTest::keyClick(form->Edit6, Qt::Key_Return);
        }
        chooseAndSave(form.get(), field, how, value, form->BitBtn1);
        // The global only borrows the form, which the unique_ptr deletes on return; left set, it
        // would point to a form that is gone.
        frmDiaobo = nullptr;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        appTitle = QStringLiteral("Oskavel");
        // A group that holds every flag: the editors' own behaviour is under test here.
        privilegeFlags.fill(QStringLiteral("True"));
        frmMain = new TfrmMain;
        registerGoodsDialogs();
        // Fixes the time at 10:00 UTC on 1 March 2024, so that nothing a form does with the date
        // depends on the day of the run.
        okv::setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        okv::setClockForTesting({});
        delete frmMain;
    }

    void init()
    {
        // Selects such as the one for 姓名 from 用户管理 have no condition and rely on these tables
        // being empty before the form saves.
        for (const char *t : {"货品目录", "单位", "仓位目录", "往来单位", "客户目录", "客户地域", "员工目录", "部门资料",
                              "用户管理", "权限组", "车间领用", "车间领用明细", "出入库单", "出入库明细"})
            execute(m_db->fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        for (const char *u : {"件", "箱", "打"})
            execute(m_db->fixture(), QStringLiteral("insert into 单位 (单位名称) values (:n)"), {{"n", QString::fromUtf8(u)}});
        for (const char *l : {"一号库", "二号库", "三号库"})
            execute(m_db->fixture(), QStringLiteral("insert into 仓位目录 (仓位) values (:n)"), {{"n", QString::fromUtf8(l)}});
        execute(m_db->fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 采购供应商) values ('DW1', '甲厂', 1), "
                                          "('DW2', '乙厂', 1)"));
        execute(m_db->fixture(), QStringLiteral("insert into 客户地域 (地域) values ('华北'), ('华南'), ('西北')"));
        execute(m_db->fixture(), QStringLiteral("insert into 部门资料 (部门编号, 部门名称) values ('D1', '生产部'), "
                                          "('D2', '质检部')"));
        // The lists show number and name joined by a point, so '002' and '李四' are picked as
        // "002.李四". Both employees carry all three role flags, so either can be offered for each
        // role on the requisition.
        execute(m_db->fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 领料员, 发货员, 复核员) values "
                                          "('001', '张三', 1, 1, 1), ('002', '李四', 1, 1, 1)"));
        execute(m_db->fixture(), QStringLiteral("insert into 权限组 (组, 描述) values ('仓管', ''), ('审计', '')"));
        // Stock for the requisition to draw on. It stays in the table for the goods forms too, so
        // their select has to leave HP0 out.
        execute(m_db->fixture(),
                QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 条码, 库存, 辅助库存, 换算比率, 进货价, 出货价, "
                               "单位) values ('G0', 'HP0', '螺栓', '一号库', '690001', 50, 0, 1, 2, 3, '个')"));
        // Drops the row keys that an earlier row set for the modify dialogs.
        currentFit = repairFit{};
        m_chosen.clear();
        m_listOffered = false;
    }

    // Deleting a null pointer does nothing, so it does not matter which of the forms the row
    // opened. The posted deletions are run at once, so that a form closed in this row is gone
    // before the next one begins.
    void cleanup()
    {
        delete frmNewCang.data();
        delete frmMdfCang.data();
        delete frmYuanGongMuLu.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Nineteen table rows times three ways of opening the list give 57 tests.
    void choiceIsStored_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("stored"); // select of the stored value
        QTest::addColumn<int>("how");         // okvtest::Choose
        struct Row {
            const char *form, *field, *value, *stored;
        };
        // For the goods forms the table names just a column: 仓位 becomes "select 仓位 from 货品目录 where
        // 编号 <> 'HP0'", which leaves the one article the test made or changed.
        const QString goods = QStringLiteral("select %1 from 货品目录 where 编号 <> 'HP0'");
        const Row rows[] = {
            {"TfrmNewCang", "ComboBox6", "打", "辅助单位"},
            {"TfrmNewCang", "ComboBox2", "箱", "单位"},
            {"TfrmNewCang", "ComboBox1", "两年", "保修期"},
            {"TfrmNewCang", "ComboBox4", "二号库", "仓位"},
            {"TfrmNewCang", "ComboBox3", "DW2.乙厂", "供应商"},
            {"TfrmMdfCang", "ComboBox6", "打", "辅助单位"},
            {"TfrmMdfCang", "ComboBox2", "箱", "单位"},
            {"TfrmMdfCang", "ComboBox1", "两年", "保修期"},
            {"TfrmMdfCang", "ComboBox4", "三号库", "仓位"},
            {"TfrmMdfCang", "ComboBox3", "DW2.乙厂", "供应商"},
            {"TfrmNewCustomer", "ComboBox2", "华南", "select 地域 from 客户目录"},
            {"TfrmMdfCustomer", "ComboBox2", "西北", "select 地域 from 客户目录"},
            {"TfrmYuanGongMuLu", "ComboBox1", "质检部", "select 部门 from 员工目录 where 工号 = 'A9'"},
            {"TfrmUser", "ComboBox1", "002.李四", "select 姓名 from 用户管理"},
            {"TfrmUser", "ComboBox2", "审计", "select 权限 from 用户管理"},
            {"TfrmDiaobo", "ComboBox2", "002.李四", "select 经办人 from 车间领用"},
            {"TfrmDiaobo", "ComboBox6", "002.李四", "select 领用员 from 车间领用"},
            {"TfrmDiaobo", "ComboBox7", "002.李四", "select 发货员 from 车间领用"},
            {"TfrmDiaobo", "ComboBox10", "002.李四", "select 复核员 from 车间领用"},
        };
        const struct {
            Choose how;
            const char *name;
        } ways[] = {{Choose::MouseClick, "mouse"}, {Choose::F4Keys, "F4"}, {Choose::AltDownKeys, "Alt+Down"}};
        for (const Row &r : rows) {
            // Text that begins with "select" is used as it stands; anything else is taken for a
            // column and put into the goods query.
            const QString stored = QString::fromUtf8(r.stored);
            for (const auto &w : ways)
                QTest::addRow("%s %s %s, %s", r.form, r.field, r.value, w.name)
                    << QString::fromUtf8(r.form) << QString::fromUtf8(r.field) << QString::fromUtf8(r.value)
                    << (stored.startsWith(QLatin1String("select")) ? stored : goods.arg(stored)) << int(w.how);
        }
    }

    void choiceIsStored()
    {
        QFETCH(QString, form);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, stored);
        QFETCH(int, how);
        const Choose way = Choose(how);
        // Keeps the texts of message boxes, which are printed below if the stored value is wrong.
        okvtest::BoxRecorder boxes;
        if (form == QLatin1String("TfrmNewCang"))
            newGoods(field, way, value);
        else if (form == QLatin1String("TfrmMdfCang"))
            modifyGoods(field, way, value);
        else if (form == QLatin1String("TfrmNewCustomer"))
            customer<TfrmNewCustomer>(openNewCustomer, field, way, value);
        else if (form == QLatin1String("TfrmMdfCustomer")) {
            // Starts in 华北, so finding 西北 afterwards proves that the new choice was saved.
            execute(m_db->fixture(), QStringLiteral("insert into 客户目录 (客户编号, 客户名称, 客户折扣, 地域) values "
                                              "('KH1', '客户乙', 1, '华北')"));
            currentFit.editRowKey = storedText(QStringLiteral("select 流水号 from 客户目录"));
            customer<TfrmMdfCustomer>(openMdfCustomer, field, way, value);
        } else if (form == QLatin1String("TfrmYuanGongMuLu"))
            employee(field, way, value);
        else if (form == QLatin1String("TfrmUser"))
            operatorEntry(field, way, value);
        else if (form == QLatin1String("TfrmDiaobo"))
            requisition(field, way, value);
        // A failed QVERIFY in a helper leaves only that helper; without this check the test would
        // go on and report follow-on errors.
        if (QTest::currentTestFailed())
            return;
        // Checked first, because a missing entry would otherwise show up only as a wrong value
        // further down. A form name that matches no branch is caught here as well.
        QVERIFY2(m_listOffered, "the list did not offer the entry");
        QCOMPARE(m_chosen, value);
        if (storedText(stored) != value)
            qWarning() << boxes.texts();
        QCOMPARE(storedText(stored), value);
    }
};

QTEST_MAIN(TestDropDowns)
#include "tst_dropdowns.moc"
