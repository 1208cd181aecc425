// The employee directory and picker: saves with their refusals, the rows the
// fields follow, the export, and the pick into the asking form's field; and
// the code that another workstation stores during a save, for the directory
// and the department dialog, whose saves are one.

#include "CallerFields.h"
#include "Employees.h"
#include "PartnersMenu.h"
#include "Departments.h"
#include "TestSupport.h"
#include "frmDuty.h"
#include "frmYuanGongMuLu.h"

#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest>

using okv::execute;

namespace {

// Inserts an employee the way another writer would; returns its 流水号.
QString addRow(const QString &code, const QString &name, const QVariantMap &more = {})
{
    QStringList columns{QStringLiteral("工号"), QStringLiteral("姓名")};
    QStringList values{QStringLiteral(":c0"), QStringLiteral(":c1")};
    QVariantList binds{code, name};
    for (auto it = more.begin(); it != more.end(); ++it) {
        columns << (it.key().contains(QLatin1Char('/')) ? QLatin1Char('"') + it.key() + QLatin1Char('"') : it.key());
        values << QStringLiteral(":c%1").arg(binds.size());
        binds << it.value();
    }
    okv::Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 员工目录 (%1) values (%2)")
                              .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
    for (int i = 0; i < binds.size(); ++i)
        q.query().bindValue(QStringLiteral(":c%1").arg(i), binds.at(i));
    q.exec();
    return okv::scalar(okv::db(), QStringLiteral("select 流水号 from 员工目录 where 工号 = :c"), {{"c", code}})
        .toString();
}

QVariant column(const QString &code, const QString &col)
{
    const QString c = col.contains(QLatin1Char('/')) ? QLatin1Char('"') + col + QLatin1Char('"') : col;
    return okv::scalar(okv::db(), QStringLiteral("select %1 from 员工目录 where 工号 = :c").arg(c), {{"c", code}});
}

int employeeCount()
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 员工目录"));
}

// A stand-in for an asking form: named fields holding "old".
struct Receiver {
    QWidget form;
    Receiver(const QString &formClass, const QStringList &lineEdits, const QStringList &combos,
             const QStringList &lists = {})
    {
        form.setObjectName(formClass);
        for (const QString &n : lineEdits) {
            auto *e = new QLineEdit(QStringLiteral("old"), &form);
            e->setObjectName(n);
        }
        for (const QString &n : combos) {
            auto *c = new QComboBox(&form);
            c->setObjectName(n);
            c->setEditable(true);
            c->setEditText(QStringLiteral("old"));
        }
        for (const QString &n : lists) {
            auto *c = new QComboBox(&form);
            c->setObjectName(n);
            c->addItems({QStringLiteral("old"), QStringLiteral("7.其他")});
        }
        const QPointer<QWidget> p(&form);
        okv::partners::registerCallerForm(formClass, [p] { return p.data(); });
    }
    QString text(const QString &field) const
    {
        QWidget *w = form.findChild<QWidget *>(field);
        if (auto *e = qobject_cast<QLineEdit *>(w))
            return e->text();
        if (auto *c = qobject_cast<QComboBox *>(w))
            return c->currentText();
        return QStringLiteral("<missing>");
    }
    QStringList fieldNames() const
    {
        QStringList out;
        for (QWidget *w : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            out << w->objectName();
        return out;
    }
};

} // namespace

class TestEmployees : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // The dialog as an opener shows it; the modal run is replaced so that the
    // test drives the shown window.
    TfrmYuanGongMuLu *openDialog(int target)
    {
        {
            okvtest::ModalRecorder modal;
            openYuanGongMuLu(target);
            if (modal.shown != QStringList{QStringLiteral("frmYuanGongMuLu")})
                qWarning() << "opened:" << modal.shown;
        }
        frmYuanGongMuLu->show();
        frmYuanGongMuLu->activateWindow();
        if (!QTest::qWaitForWindowActive(frmYuanGongMuLu))
            QTest::qFail("the directory window did not become active", __FILE__, __LINE__);
        return frmYuanGongMuLu;
    }

    static int currentRow(TfrmYuanGongMuLu *d) { return d->DBGrid1->currentIndex().row(); }

    static void fill(TfrmYuanGongMuLu *d, const QStringList &values)
    {
        QLineEdit *edits[] = {d->Edit1, d->Edit2, d->Edit3, d->Edit4, d->Edit5, d->Edit6,
                              d->Edit7, d->Edit8, d->Edit9, d->Edit10, d->Edit11};
        for (int i = 0; i < values.size() && i < 11; ++i)
            edits[i]->setText(values.at(i));
    }

    static QStringList checkedBoxes(TfrmYuanGongMuLu *d)
    {
        QStringList out;
        for (int i = 1; i <= 15; ++i)
            if (d->findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(i))->isChecked())
                out << QStringLiteral("CheckBox%1").arg(i);
        return out;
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
    }

    void init()
    {
        execute(m_db->fixture(), QStringLiteral("delete from 员工目录"));
        execute(m_db->fixture(), QStringLiteral("delete from 部门资料"));
        staffPickerTarget = 0;
    }

    void cleanup()
    {
        delete frmYuanGongMuLu.data();
        delete frmDuty.data();
        okv::workbook::setOpenerForTesting({});
    }

    void cleanupTestCase() { m_db.reset(); }

    void newEmployeeIsStoredAndTheFirstRowShown()
    {
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        auto *d = openDialog(okv::staff::directoryTarget);
        QVERIFY(d->Edit1->isReadOnly());
        QVERIFY(!d->GroupBox1->isEnabled());

        okvtest::BoxRecorder boxes;
        d->SpeedButton1->click();
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("保存"));
        QVERIFY(!d->SpeedButton2->isEnabled());
        QVERIFY(!d->SpeedButton3->isEnabled());
        QVERIFY(d->Edit1->text().isEmpty() && !d->Edit1->isReadOnly());
        QVERIFY(checkedBoxes(d).isEmpty());

        fill(d, {"B'02", "李四", "男", "1990-05", "河北", "130101199005050011", "010-1234", "13800000000",
                 "", "", "北京 \"朝阳\""});
        d->ComboBox1->setEditText(QStringLiteral("生产部"));
        d->Memo1->setPlainText(QStringLiteral("第一行\n第二行"));
        for (const char *box : {"CheckBox1", "CheckBox5", "CheckBox7", "CheckBox15"})
            d->findChild<QCheckBox *>(QLatin1String(box))->setChecked(true);
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{});

        const QString code = QStringLiteral("B'02");
        QCOMPARE(employeeCount(), 2);
        QCOMPARE(column(code, "姓名").toString(), QStringLiteral("李四"));
        QCOMPARE(column(code, "部门").toString(), QStringLiteral("生产部"));
        QCOMPARE(column(code, "住址").toString(), QStringLiteral("北京 \"朝阳\""));
        QCOMPARE(column(code, "备注").toString(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(column(code, "身份证号").toString(), QStringLiteral("130101199005050011"));
        // Empty money fields store 0.
        QCOMPARE(column(code, "底薪").toDouble(), 0.0);
        QCOMPARE(column(code, "津贴").toDouble(), 0.0);
        const QStringList set{"技术员", "结算/出纳", "领料员", "销售员"};
        for (const char *c : {"技术员", "仓库管理员", "业务员", "回访员", "结算/出纳", "领料员", "报价员", "开票员",
                              "发货员", "复核员", "送货员", "验收员", "收货员", "销售员", "接车员", "协调员"})
            QCOMPARE(column(code, QString::fromUtf8(c)).toInt(), set.contains(QString::fromUtf8(c)) ? 1 : 0);

        // Back to browsing on the table's first employee, not the new one.
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("新建"));
        QVERIFY(d->SpeedButton2->isEnabled() && d->SpeedButton3->isEnabled());
        QVERIFY(d->Edit1->isReadOnly());
        QCOMPARE(d->Edit1->text(), QStringLiteral("A01"));
        QCOMPARE(currentRow(d), 0);

        // The saved employee reads back into the fields.
        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(d->Edit1->text(), code);
        QCOMPARE(d->Edit11->text(), QStringLiteral("北京 \"朝阳\""));
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("生产部"));
        QCOMPARE(checkedBoxes(d), (QStringList{"CheckBox1", "CheckBox5", "CheckBox7", "CheckBox15"}));
        // 销售员 is the one role column the grid shows, as its text.
        QCOMPARE(d->DBGrid1->model()->index(1, okv::staff::ColSeller).data().toString(), QStringLiteral("True"));
    }

    void modificationKeepsSelectionAndUnmanagedColumns()
    {
        const QByteArray photo("\x89PNG\r\n\x1a\n\x00\xff\xfe", 11);
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        const QString key = addRow(QStringLiteral("A02"), QStringLiteral("王五"),
                                   {{"接车员", 1}, {"协调员", 1}, {"照片", photo}, {"接车提成公式", "x*0.1"},
                                    {"开票员", 1}, {"底薪", 1500.5}});
        auto *d = openDialog(okv::staff::directoryTarget);
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(d->selectedRowKey(), key);
        QCOMPARE(d->Edit9->text(), QStringLiteral("1500.5"));
        // 接车员 is never shown.
        QVERIFY(!d->CheckBox6->isChecked());
        QCOMPARE(checkedBoxes(d), QStringList{"CheckBox9"});

        okvtest::BoxRecorder boxes;
        d->SpeedButton2->click();
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("保存"));
        QVERIFY(!d->SpeedButton1->isEnabled() && !d->SpeedButton3->isEnabled());
        QCOMPARE(d->Edit2->text(), QStringLiteral("王五"));
        d->Edit2->setText(QStringLiteral("王五'改"));
        d->Edit10->setText(QStringLiteral("20.25"));
        d->CheckBox9->setChecked(false);
        d->CheckBox14->setChecked(true);
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{});

        QCOMPARE(column("A02", "姓名").toString(), QStringLiteral("王五'改"));
        QCOMPARE(column("A02", "底薪").toDouble(), 1500.5);
        QCOMPARE(column("A02", "津贴").toDouble(), 20.25);
        QCOMPARE(column("A02", "开票员").toInt(), 0);
        QCOMPARE(column("A02", "收货员").toInt(), 1);
        QCOMPARE(column("A02", "接车员").toInt(), 1);
        QCOMPARE(column("A02", "协调员").toInt(), 1);
        QCOMPARE(column("A02", "接车提成公式").toString(), QStringLiteral("x*0.1"));
        // The photo, which the directory does not edit, reads back unchanged.
        QCOMPARE(column("A02", "照片").toByteArray(), photo);

        // The modified employee stays selected and shown.
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("修改"));
        QCOMPARE(currentRow(d), 1);
        QCOMPARE(d->selectedRowKey(), key);
        QCOMPARE(d->Edit2->text(), QStringLiteral("王五'改"));
        QCOMPARE(checkedBoxes(d), QStringList{"CheckBox14"});
        QVERIFY(!d->CheckBox6->isChecked());
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: saved

        const QString han25 = QString(25, QChar(0x4E00)); // 50 GBK bytes
        QTest::newRow("code empty") << "Edit1" << "" << "工号不能为空！";
        QTest::newRow("code 50 bytes") << "Edit1" << han25 << "";
        QTest::newRow("code 52 bytes") << "Edit1" << han25 + QChar(0x4E00) << "工号长度不得超过50请重新输入";
        QTest::newRow("code 51 ascii") << "Edit1" << QString(51, 'a') << "工号长度不得超过50请重新输入";
        QTest::newRow("department 201") << "ComboBox1" << QString(201, 'd') << "所在部门不得超过200";
        QTest::newRow("name 200") << "Edit2" << QString(100, QChar(0x4E00)) << "";
        QTest::newRow("name 202") << "Edit2" << QString(101, QChar(0x4E00)) << "员工姓名不得超过200";
        QTest::newRow("sex two characters") << "Edit3" << "男女" << "";
        QTest::newRow("sex three characters") << "Edit3" << "男男男" << "请输入男或者女";
        QTest::newRow("birth 51") << "Edit4" << QString(51, '1') << "出生年月日不得超过50 请重新输入";
        QTest::newRow("native place 51") << "Edit5" << QString(51, 'x') << "籍贯不得超过50 请重新输入";
        QTest::newRow("id card 51") << "Edit6" << QString(51, '1') << "身份证号不得超过50 请重新输入";
        QTest::newRow("phone 51") << "Edit7" << QString(51, '1') << "电话不得超过50 请重新输入";
        QTest::newRow("mobile 51") << "Edit8" << QString(51, '1') << "手机不得超过50 请重新输入";
        QTest::newRow("address 100") << "Edit11" << QString(50, QChar(0x4E00)) << "";
        QTest::newRow("address 102") << "Edit11" << QString(51, QChar(0x4E00)) << "住址不得超过100 请重新输入";
        QTest::newRow("base pay a lone point") << "Edit9" << "." << "底薪必须是数字";
        QTest::newRow("allowance a lone point") << "Edit10" << "." << "津贴必须是数字";
        QTest::newRow("base pay 12.") << "Edit9" << "12." << "";
    }

    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        for (bool modify : {false, true}) {
            execute(m_db->fixture(), QStringLiteral("delete from 员工目录"));
            addRow(QStringLiteral("K1"), QStringLiteral("原名"));
            auto *d = openDialog(okv::staff::directoryTarget);
            QPushButton *save = modify ? d->SpeedButton2 : d->SpeedButton1;
            save->click();
            fill(d, {modify ? "K1" : "K2", "某人"});
            QWidget *w = d->findChild<QWidget *>(field);
            if (auto *e = qobject_cast<QLineEdit *>(w))
                e->setText(text);
            else
                d->ComboBox1->setEditText(text);

            okvtest::BoxRecorder boxes;
            save->click();
            const QString what = modify ? QStringLiteral("modify") : QStringLiteral("new");
            if (message.isEmpty()) {
                QVERIFY2(boxes.texts().isEmpty(), qPrintable(what + boxes.texts().join(',')));
                QCOMPARE(save->text(), modify ? QStringLiteral("修改") : QStringLiteral("新建"));
                QCOMPARE(employeeCount(), modify ? 1 : 2);
                continue;
            }
            QCOMPARE(boxes.texts(), QStringList{message});
            QCOMPARE(boxes.boxes[0].title, QStringLiteral("Oskavel"));
            QCOMPARE(d->focusWidget(), w);
            // Nothing saved, the state kept with what was typed.
            QCOMPARE(save->text(), QStringLiteral("保存"));
            QCOMPARE(employeeCount(), 1);
            QCOMPARE(column("K1", "姓名").toString(), QStringLiteral("原名"));
            const auto *edit = qobject_cast<QLineEdit *>(w);
            QCOMPARE(edit ? edit->text() : d->ComboBox1->currentText(), text);
        }
    }

    void refusalsFollowTheFieldOrder()
    {
        auto *d = openDialog(okv::staff::directoryTarget);
        d->SpeedButton1->click();
        fill(d, {"K9", QString(101, QChar(0x4E00)), "男男男"});
        d->Edit11->setText(QString(101, 'a'));
        okvtest::BoxRecorder boxes;
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{"员工姓名不得超过200"});
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit2));
    }

    void codesStayUnique()
    {
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        const QString b = addRow(QStringLiteral("A02"), QStringLiteral("李四"));
        auto *d = openDialog(okv::staff::directoryTarget);
        okvtest::BoxRecorder boxes;

        // A new employee with a stored code.
        d->SpeedButton1->click();
        fill(d, {"A02", "重号"});
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{"工号不能相同！"});
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("保存"));
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit1));
        QCOMPARE(employeeCount(), 2);
        // Codes compare exactly: a differently cased one is another code.
        d->Edit1->setText(QStringLiteral("a02"));
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(employeeCount(), 3);

        // A modification cannot take another employee's code...
        boxes.boxes.clear();
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(d->selectedRowKey(), b);
        d->SpeedButton2->click();
        d->Edit1->setText(QStringLiteral("A01"));
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{"工号不能相同！"});
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("保存"));
        QCOMPARE(column("A01", "姓名").toString(), QStringLiteral("张三"));
        QCOMPARE(column("A02", "姓名").toString(), QStringLiteral("李四"));
        // ...but keeps its own.
        d->Edit1->setText(QStringLiteral("A02"));
        d->Edit2->setText(QStringLiteral("李四四"));
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(column("A02", "姓名").toString(), QStringLiteral("李四四"));
    }

    void codeTakenMeanwhile_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("codeColumn");
        QTest::addColumn<QString>("nameColumn");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("modify");
        for (const bool modify : {false, true}) {
            const char *how = modify ? "modified" : "new";
            QTest::addRow("%s employee", how) << "员工目录" << "工号" << "姓名" << "工号不能相同！" << modify;
            QTest::addRow("%s department", how) << "部门资料" << "部门编号" << "部门名称" << "部门编号不能相同" << modify;
        }
    }
    // Another workstation stores the code after this save checked it, while
    // the save waits for that workstation: the save is refused as for a code
    // stored before, and nothing of it is kept.
    void codeTakenMeanwhile()
    {
        QFETCH(QString, table);
        QFETCH(QString, codeColumn);
        QFETCH(QString, nameColumn);
        QFETCH(QString, refusal);
        QFETCH(bool, modify);
        const QString insert = QStringLiteral("insert into %1 (%2, %3) values (:c, :n)").arg(table, codeColumn, nameColumn);
        const auto nameOf = [&](const char *code) {
            return okv::scalar(okv::db(), QStringLiteral("select %1 from %2 where %3 = :c").arg(nameColumn, table, codeColumn),
                               {{"c", QString::fromUtf8(code)}})
                .toString();
        };
        execute(okvtest::TestDatabase::fixture(), insert, {{"c", QStringLiteral("K1")}, {"n", QStringLiteral("本来")}});

        QWidget *dialog = nullptr;
        if (table == QStringLiteral("员工目录")) {
            dialog = openDialog(okv::staff::directoryTarget);
        } else {
            {
                okvtest::ModalRecorder modal; // the test drives the shown window
                openDuty(okv::dept::maintenanceTarget);
            }
            dialog = frmDuty;
            okvtest::showActive(dialog);
        }
        QPushButton *save = dialog->findChild<QPushButton *>(modify ? QStringLiteral("SpeedButton2")
                                                                    : QStringLiteral("SpeedButton1"));
        auto *code = dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("Edit2"));
        QVERIFY(save && code && name);
        save->click(); // 新建 or 修改: the fields open for typing
        okvtest::typeText(code, QStringLiteral("K9"));
        okvtest::typeText(name, QStringLiteral("本处"));

        QSemaphore held;
        bool waited = false;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) {
            okv::Transaction t(c);
            execute(c, insert, {{"c", QStringLiteral("K9")}, {"n", QStringLiteral("别处")}});
            held.release();
            waited = okvtest::waitForLockWaiter(c);
            t.commit();
        });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        other.go();
        QVERIFY(held.tryAcquire(1, 60000));
        okvtest::BoxRecorder boxes;
        save->click();
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY(waited);

        QCOMPARE(boxes.texts(), QStringList{refusal});
        QCOMPARE(dialog->focusWidget(), static_cast<QWidget *>(code));
        QCOMPARE(save->text(), QStringLiteral("保存"));
        QCOMPARE(name->text(), QStringLiteral("本处"));
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from %1").arg(table)), 2);
        QCOMPARE(nameOf("K9"), QStringLiteral("别处"));
        QCOMPARE(nameOf("K1"), QStringLiteral("本来"));
    }

    void modifiedEmployeeGoneMeanwhile()
    {
        const QString key = addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        auto *d = openDialog(okv::staff::directoryTarget);
        d->SpeedButton2->click();
        execute(m_db->fixture(), QStringLiteral("delete from 员工目录 where 流水号 = :k"), {{"k", key.toLongLong()}});
        d->Edit2->setText(QStringLiteral("新名"));
        okvtest::BoxRecorder boxes;
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{"该员工已不存在，修改未保存"});
        QCOMPARE(employeeCount(), 0);
        QVERIFY(d->selectedRowKey().isEmpty());
        QVERIFY(d->Edit2->text().isEmpty());
    }

    void fieldsFollowTheHighlightedRow()
    {
        addRow(QStringLiteral("E1"), QStringLiteral("一"), {{"技术员", 1}, {"复核员", 1}});
        const QString second = addRow(QStringLiteral("E2"), QStringLiteral("二"), {{"送货员", 1}});
        const QString third = addRow(QStringLiteral("E3"), QStringLiteral("三"), {});
        auto *d = openDialog(okv::staff::directoryTarget);
        QCOMPARE(checkedBoxes(d), (QStringList{"CheckBox1", "CheckBox11"}));

        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(currentRow(d), 1);
        QCOMPARE(d->Edit1->text(), QStringLiteral("E2"));
        QCOMPARE(d->selectedRowKey(), second);
        QCOMPARE(checkedBoxes(d), QStringList{"CheckBox12"});

        // One wheel step toward the user moves one row down; no box of the row before stays checked.
        QVERIFY(d->DBGrid1->hasFocus());
        const QPoint at = d->DBGrid1->viewport()->rect().center();
        QWheelEvent down(at, d->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(QCoreApplication::sendEvent(d->DBGrid1->viewport(), &down));
        QVERIFY(down.isAccepted());
        QCOMPARE(currentRow(d), 2);
        QCOMPARE(d->selectedRowKey(), third);
        QCOMPARE(checkedBoxes(d), QStringList{});
        QWheelEvent up(at, d->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(d->DBGrid1->viewport(), &up);
        QCOMPARE(d->Edit1->text(), QStringLiteral("E2"));

        // 删除 takes the highlighted row, after asking.
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        d->SpeedButton3->click();
        QCOMPARE(employeeCount(), 3);
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("确认要删除?"));
        QVERIFY(boxes.boxes.at(0).buttons == okv::msg::Buttons::YesNo);
        d->SpeedButton3->click();
        QCOMPARE(employeeCount(), 2);
        QVERIFY(!column("E2", "姓名").isValid());
        QCOMPARE(d->Edit1->text(), QStringLiteral("E1"));
        QCOMPARE(currentRow(d), 0);

        // A click on a row during a new entry shows it, also the current one; the state stays.
        d->SpeedButton1->click();
        QVERIFY(d->Edit1->text().isEmpty());
        for (int row : {1, 1}) {
            const QRect cell = d->DBGrid1->visualRect(d->DBGrid1->model()->index(row, okv::staff::ColCode));
            QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(d->Edit1->text(), QStringLiteral("E3"));
            QCOMPARE(d->selectedRowKey(), third);
            d->Edit1->setText(QStringLiteral("typed"));
        }
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("保存"));
    }

    void keyboard()
    {
        const auto addDepartment = [](const char *code, const char *name) {
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 部门资料 (部门编号, 部门名称) values (:c, :n)"),
                    {{"c", QString::fromUtf8(code)}, {"n", QString::fromUtf8(name)}});
        };
        addDepartment("2", "仓库");
        addDepartment("1", "车间");
        auto *d = openDialog(okv::staff::directoryTarget);
        d->SpeedButton1->click();

        // The department box offers the departments read on entry and refuses typing.
        d->ComboBox1->setEditText(QStringLiteral("旧部门"));
        d->ComboBox1->setFocus();
        QTRY_VERIFY(d->ComboBox1->hasFocus());
        QCOMPARE(d->ComboBox1->count(), 2);
        QCOMPARE(d->ComboBox1->itemText(0), QStringLiteral("仓库"));
        QCOMPARE(d->ComboBox1->itemText(1), QStringLiteral("车间"));
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("旧部门"));
        QTest::keyClicks(d->ComboBox1, QStringLiteral("xy"));
        QCOMPARE(d->ComboBox1->currentText(), QStringLiteral("旧部门"));
        addDepartment("3", "新部");
        QTest::keyClick(d->ComboBox1, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit2));
        d->ComboBox1->setFocus();
        QTRY_COMPARE(d->ComboBox1->count(), 3);

        // The money fields take digits and one point.
        d->Edit9->setFocus();
        QTest::keyClicks(d->Edit9, QStringLiteral("1a2.5.x6"));
        QCOMPARE(d->Edit9->text(), QStringLiteral("12.56"));
        QTest::keyClick(d->Edit9, Qt::Key_Return);
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit10));
        QTest::keyClick(d->Edit10, Qt::Key_Enter);
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit11));

        // Esc closes without a pick.
        QTest::keyClick(d->Edit11, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    void pickWritesIntoTheAskingField_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("field");
        QTest::newRow("1 purchase order 负责人") << 1 << "TfrmPuch" << "ComboBox2";
        QTest::newRow("3 purchase order 开票员") << 3 << "TfrmPuch" << "ComboBox4";
        QTest::newRow("5 receipt 送货员") << 5 << "TfrmPuStore" << "ComboBox1";
        QTest::newRow("8 receipt 复核员") << 8 << "TfrmPuStore" << "ComboBox7";
        QTest::newRow("11 purchase return 发货员") << 11 << "TfrmCaiGouTui" << "ComboBox6";
        QTest::newRow("13 receipt 领用员") << 13 << "TfrmPuStore" << "ComboBox8";
        QTest::newRow("14 receipt 发货员") << 14 << "TfrmPuStore" << "ComboBox9";
        QTest::newRow("15 internal bill 开单员") << 15 << "TfrmDiaobo" << "ComboBox2";
        QTest::newRow("19 internal bill 财务") << 19 << "TfrmDiaobo" << "ComboBox9";
        QTest::newRow("21 internal bill 销售员") << 21 << "TfrmDiaobo" << "ComboBox4";
        QTest::newRow("22 internal bill 开票员") << 22 << "TfrmDiaobo" << "ComboBox11";
        QTest::newRow("25 workshop transfer 收货员") << 25 << "TfrmHuoDiao" << "ComboBox4";
        QTest::newRow("26 workshop transfer 复核员") << 26 << "TfrmHuoDiao" << "ComboBox3";
        QTest::newRow("27 sales 经办人") << 27 << "TfrmsaleBilling" << "ComboBox1";
        QTest::newRow("31 sales 开票员") << 31 << "TfrmsaleBilling" << "ComboBox5";
        QTest::newRow("32 purchase-return audit 审核人") << 32 << "TfrmJinTuiAud" << "Edit2";
        QTest::newRow("33 loss audit 审核人") << 33 << "TfrmBaoSunAud" << "Edit2";
        QTest::newRow("34 reversal operator") << 34 << "TfrmHongFan" << "ComboBox1";
        QTest::newRow("37 warehouse transfer 负责人") << 37 << "TfrmHuoPinDiao" << "ComboBox2";
    }

    void pickWritesIntoTheAskingField()
    {
        QFETCH(int, target);
        QFETCH(QString, form);
        QFETCH(QString, field);
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        addRow(QStringLiteral("O'7"), QStringLiteral("李.四"));
        // The asking form with all of its staff fields, and a few more.
        QStringList combos{"ComboBox1", "ComboBox2", "ComboBox3", "ComboBox4", "ComboBox5", "ComboBox6",
                           "ComboBox7", "ComboBox8", "ComboBox9", "ComboBox10", "ComboBox11"};
        QStringList edits{"Edit1", "Edit2", "Edit3"};
        Receiver receiver(form, edits, combos);
        Receiver other(form == QLatin1String("TfrmPuch") ? "TfrmPuStore" : "TfrmPuch", edits, combos);

        auto *d = openDialog(target);
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        const QRect cell = d->DBGrid1->visualRect(d->DBGrid1->model()->index(1, okv::staff::ColName));
        // As a desktop delivers it: the view takes the double-click after a first click.
        QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());

        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(staffPickerTarget, target);
        for (const QString &n : receiver.fieldNames())
            QCOMPARE(receiver.text(n), n == field ? QStringLiteral("O'7.李.四") : QStringLiteral("old"));
        for (const QString &n : other.fieldNames())
            QCOMPARE(other.text(n), QStringLiteral("old"));
    }

    void pickByEnterAndIntoAListBox()
    {
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        Receiver receiver(QStringLiteral("TfrmHongFan"), {}, {}, {"ComboBox1"});
        auto *d = openDialog(34);
        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        QVERIFY(!d->isVisible());
        QCOMPARE(receiver.text("ComboBox1"), QStringLiteral("A01.张三"));
        // Closing keeps the instance until the next opening frees it.
        QVERIFY(frmYuanGongMuLu);
        QPointer<TfrmYuanGongMuLu> before = frmYuanGongMuLu;
        openDialog(34);
        QVERIFY(!before);
    }

    void pickInTheDirectoryDoesNothing()
    {
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        Receiver receiver(QStringLiteral("TfrmPuch"), {}, {"ComboBox2"});
        auto *d = openDialog(okv::staff::directoryTarget);
        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        d->DBGrid1DblClick();
        QVERIFY(d->isVisible());
        QCOMPARE(receiver.text("ComboBox2"), QStringLiteral("old"));
    }

    void pickFromAnEmptyTableOnlyCloses()
    {
        Receiver receiver(QStringLiteral("TfrmPuch"), {}, {"ComboBox2"});
        auto *d = openDialog(1);
        QVERIFY(d->selectedRowKey().isEmpty());
        QVERIFY(d->Edit1->text().isEmpty());
        d->DBGrid1DblClick();
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(receiver.text("ComboBox2"), QStringLiteral("old"));
        // 修改 and 删除 have no row to act on.
        d->show();
        okvtest::BoxRecorder boxes;
        d->SpeedButton2->click();
        d->SpeedButton3->click();
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("修改"));
        QVERIFY(boxes.texts().isEmpty());
    }

    void exportListsEveryEmployee()
    {
        addRow(QStringLiteral("007"), QStringLiteral("张三"),
               {{"部门", "车间"}, {"籍贯", "湖南"}, {"性别", "男"}, {"出生年月", "1980-1"}, {"身份证号", "0430"},
                {"电话", "0731-1"}, {"手机", "139"}, {"住址", "长沙"}, {"底薪", 1200.5}, {"津贴", 30},
                {"备注", "不导出"}, {"技术员", 1}});
        auto *d = openDialog(okv::staff::directoryTarget);
        // Added at another workstation after the grid was read.
        addRow(QStringLiteral("008"), QStringLiteral("李四"));
        QCOMPARE(d->DBGrid1->model()->rowCount(), 1);

        QString written;
        okv::workbook::setOpenerForTesting([&](const QString &path) { written = path; });
        okvtest::BoxRecorder boxes;
        d->SpeedButton4->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(written)}));
        QVERIFY(!written.isEmpty());
        QCOMPARE(currentRow(d), 0);

        okv::xlsx::Workbook wb;
        QVERIFY(wb.open(written));
        const okv::xlsx::Rows rows = wb.sheet(0);
        QFile::remove(written);
        QCOMPARE(rows.size(), 3); // titles, two employees, no closing row
        QStringList titles;
        for (const auto &c : rows.at(0))
            titles << c.text;
        QCOMPARE(titles, (QStringList{"部门", "工号", "姓名", "籍贯", "性别", "出生年月", "身份证号", "电话", "手机",
                                      "住址", "底薪", "津贴"}));
        QStringList first;
        for (int c = 0; c < 12; ++c)
            first << okv::xlsx::cellAt(rows, 1, c).text;
        QCOMPARE(first, (QStringList{"车间", "007", "张三", "湖南", "男", "1980-1", "0430", "0731-1", "139", "长沙",
                                     "1200.5", "30"}));
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 1).type, okv::xlsx::Cell::Text);
        QCOMPARE(okv::xlsx::cellAt(rows, 1, 10).type, okv::xlsx::Cell::Number);
        QCOMPARE(okv::xlsx::cellAt(rows, 2, 1).text, QStringLiteral("008"));
        QCOMPARE(okv::xlsx::cellAt(rows, 2, 10).number, 0.0);
        QVERIFY(rows.at(1).size() <= 12);
    }

    void exportOfAnEmptyListAsksNothing()
    {
        auto *d = openDialog(okv::staff::directoryTarget);
        addRow(QStringLiteral("008"), QStringLiteral("李四"));
        bool opened = false;
        okv::workbook::setOpenerForTesting([&](const QString &) { opened = true; });
        okvtest::BoxRecorder boxes;
        d->SpeedButton4->click();
        QVERIFY(boxes.texts().isEmpty());
        QVERIFY(!opened);
    }

    void exportCancelled()
    {
        addRow(QStringLiteral("A01"), QStringLiteral("张三"));
        auto *d = openDialog(okv::staff::directoryTarget);
        bool opened = false;
        okv::workbook::setOpenerForTesting([&](const QString &) { opened = true; });
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Cancel;
        d->SpeedButton4->click();
        QCOMPARE(boxes.texts(), QStringList{"确认导出excel表吗？"});
        QVERIFY(!opened);
    }

    void menuOpensTheDirectory()
    {
        TfrmMain main;
        frmMain = &main;
        registerPartnersMenu(&main);
        QAction *item = main.item(QStringLiteral("PasteItem"));
        QVERIFY(item && item->isEnabled());
        okvtest::ModalRecorder modal;
        staffPickerTarget = 5;
        modal.handler = [](QDialog *d) {
            d->show();
            return int(QDialog::Rejected);
        };
        item->trigger();
        QCOMPARE(modal.shown, QStringList{"frmYuanGongMuLu"});
        QCOMPARE(staffPickerTarget, okv::staff::directoryTarget);
        QCOMPARE(main.panelText(5), QStringLiteral("Oskavel-[员工目录]"));
        QCOMPARE(main.panelText(0), QStringLiteral("登陆时间"));
        delete frmYuanGongMuLu.data();
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestEmployees)
#include "tst_employees.moc"
