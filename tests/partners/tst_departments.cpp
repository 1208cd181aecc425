// The department dialog: saves with their refusals and pinyin initials, the
// row the fields follow, and the pick into the asking form's fields.

#include "CallerFields.h"
#include "Departments.h"
#include "PartnersMenu.h"
#include "TestSupport.h"
#include "frmDuty.h"

#include "core/formDataModule.h"
#include "shell/formMain.h"
#include "core/gUnitVemtrix.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using okv::execute;

namespace {

QString addRow(const QString &code, const QString &name, const QString &manager = QString())
{
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 部门资料 (部门编号, 部门名称, 部门经理) values (:c, :n, :m)"),
            {{"c", code}, {"n", name}, {"m", manager}});
    return okv::scalar(okv::db(), QStringLiteral("select 流水号 from 部门资料 where 部门编号 = :c"), {{"c", code}})
        .toString();
}

QVariant column(const QString &code, const QString &col)
{
    return okv::scalar(okv::db(), QStringLiteral("select %1 from 部门资料 where 部门编号 = :c").arg(col), {{"c", code}});
}

int departmentCount()
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 部门资料"));
}

// A stand-in for an asking form: named fields holding "old".
struct Receiver {
    QWidget form;
    Receiver(const QString &formClass, const QStringList &lineEdits, const QStringList &combos)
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
        const QPointer<QWidget> p(&form);
        okv::partners::registerCallerForm(formClass, [p] { return p.data(); });
    }
    // "field=text" for every field, in name order.
    QStringList texts() const
    {
        QStringList out;
        for (QWidget *w : form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            QString t;
            if (auto *e = qobject_cast<QLineEdit *>(w))
                t = e->text();
            else if (auto *c = qobject_cast<QComboBox *>(w))
                t = c->currentText();
            out << w->objectName() + QLatin1Char('=') + t;
        }
        out.sort();
        return out;
    }
};

} // namespace

class TestDepartments : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    TfrmDuty *openDialog(int target)
    {
        {
            okvtest::ModalRecorder modal;
            openDuty(target);
        }
        frmDuty->show();
        frmDuty->activateWindow();
        if (!QTest::qWaitForWindowActive(frmDuty))
            QTest::qFail("the department window did not become active", __FILE__, __LINE__);
        return frmDuty;
    }

    static int currentRow(TfrmDuty *d) { return d->DBGrid1->currentIndex().row(); }

    static void fill(TfrmDuty *d, const QStringList &v)
    {
        QLineEdit *edits[] = {d->Edit1, d->Edit2, d->Edit3, d->Edit4, d->Edit5};
        for (int i = 0; i < v.size() && i < 5; ++i)
            edits[i]->setText(v.at(i));
        if (v.size() > 5)
            d->Memo1->setPlainText(v.at(5));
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
        execute(m_db->fixture(), QStringLiteral("delete from 部门资料"));
        deptPickerTarget = 0;
    }

    void cleanup()
    {
        delete frmDuty.data();
    }

    void cleanupTestCase() { m_db.reset(); }

    void newModifyDeleteRoundTrip()
    {
        addRow(QStringLiteral("01"), QStringLiteral("办公室"), QStringLiteral("赵"));
        auto *d = openDialog(okv::dept::maintenanceTarget);
        QVERIFY(d->Edit1->isReadOnly());
        QCOMPARE(d->Edit2->text(), QStringLiteral("办公室"));

        okvtest::BoxRecorder boxes;
        d->SpeedButton1->click();
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("保存"));
        QVERIFY(!d->SpeedButton2->isEnabled() && !d->SpeedButton3->isEnabled());
        QVERIFY(d->Edit2->text().isEmpty() && !d->Edit2->isReadOnly());
        fill(d, {"C'1", "生产一车间", "0731-8", "装配", "钱", "第一行\n第二行"});
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{});

        QCOMPARE(departmentCount(), 2);
        QCOMPARE(column("C'1", "部门名称").toString(), QStringLiteral("生产一车间"));
        QCOMPARE(column("C'1", "联系电话").toString(), QStringLiteral("0731-8"));
        QCOMPARE(column("C'1", "职能").toString(), QStringLiteral("装配"));
        QCOMPARE(column("C'1", "部门经理").toString(), QStringLiteral("钱"));
        QCOMPARE(column("C'1", "备注").toString(), QStringLiteral("第一行\n第二行"));
        QCOMPARE(column("C'1", "助记码").toString(), QStringLiteral("SCYCJ"));
        // Browsing again, on the first department of the list.
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("新建"));
        QVERIFY(d->Edit1->isReadOnly());
        QCOMPARE(d->Edit1->text(), QStringLiteral("01"));
        QCOMPARE(currentRow(d), 0);

        // Modify the new one: it stays shown with the saved values.
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(d->Edit1->text(), QStringLiteral("C'1"));
        const QString key = d->shownRowKey();
        d->SpeedButton2->click();
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("保存"));
        QVERIFY(!d->SpeedButton1->isEnabled() && !d->SpeedButton3->isEnabled());
        QCOMPARE(d->Edit2->text(), QStringLiteral("生产一车间"));
        d->Edit1->setText(QStringLiteral("C2"));
        d->Edit2->setText(QStringLiteral("包装车间"));
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{});
        QVERIFY(!column("C'1", "部门名称").isValid());
        QCOMPARE(column("C2", "部门名称").toString(), QStringLiteral("包装车间"));
        QCOMPARE(column("C2", "部门经理").toString(), QStringLiteral("钱"));
        // The initials follow the new name.
        QCOMPARE(column("C2", "助记码").toString(), QStringLiteral("BZCJ"));
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("修改"));
        QCOMPARE(d->shownRowKey(), key);
        QCOMPARE(currentRow(d), 1);
        QCOMPARE(d->Edit2->text(), QStringLiteral("包装车间"));

        // Delete asks first.
        boxes.answers << QMessageBox::No;
        d->SpeedButton3->click();
        QCOMPARE(departmentCount(), 2);
        QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(0).text, QStringLiteral("确认要删除?"));
        QVERIFY(boxes.boxes.at(0).buttons == okv::msg::Buttons::YesNo);
        d->SpeedButton3->click();
        QCOMPARE(departmentCount(), 1);
        QVERIFY(!column("C2", "部门名称").isValid());
        QCOMPARE(d->Edit1->text(), QStringLiteral("01"));

        // Deleting the last one leaves nothing shown to act on.
        d->SpeedButton3->click();
        QCOMPARE(departmentCount(), 0);
        QVERIFY(d->shownRowKey().isEmpty());
        QVERIFY(d->Edit2->text().isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("values"); // code, name, phone, function, manager, remark
        QTest::addColumn<QString>("message");    // empty: saved
        QTest::addColumn<QString>("focus");

        const QString han = QString(100, QChar(0x4E00)); // 200 GBK bytes
        QTest::newRow("code empty") << QStringList{"", "名"} << "部门编号不能为空" << "Edit1";
        QTest::newRow("name empty") << QStringList{"D1", ""} << "部门名称不能为空" << "Edit2";
        QTest::newRow("code 200 bytes") << QStringList{han, "名"} << "" << "";
        QTest::newRow("code 202 bytes") << QStringList{han + QChar(0x4E00), "名"} << "部门编号不得超过200" << "Edit1";
        QTest::newRow("name 201") << QStringList{"D1", QString(201, 'n')} << "部门名称不得超过200" << "Edit2";
        QTest::newRow("phone 201") << QStringList{"D1", "名", QString(201, '1')} << "联系电话不得超过200" << "Edit3";
        QTest::newRow("function 201") << QStringList{"D1", "名", "", QString(201, 'f')} << "职能不得超过200" << "Edit4";
        QTest::newRow("manager 202") << QStringList{"D1", "名", "", "", han + QChar(0x4E00)}
                                     << "部门经理不得超过200" << "Edit5";
        QTest::newRow("remark 3000 bytes") << QStringList{"D1", "名", "", "", "", QString(1500, QChar(0x4E00))}
                                           << "" << "";
        QTest::newRow("remark 3001 bytes") << QStringList{"D1", "名", "", "", "", "a" + QString(1500, QChar(0x4E00))}
                                           << "备注不得超过3000" << "Memo1";
        QTest::newRow("first refusal wins") << QStringList{"D1", QString(201, 'n'), QString(201, '1')}
                                            << "部门名称不得超过200" << "Edit2";
    }

    void refusals()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        for (bool modify : {false, true}) {
            execute(m_db->fixture(), QStringLiteral("delete from 部门资料"));
            addRow(QStringLiteral("K1"), QStringLiteral("原名"));
            auto *d = openDialog(okv::dept::maintenanceTarget);
            QPushButton *save = modify ? d->SpeedButton2 : d->SpeedButton1;
            save->click();
            QStringList v = values;
            while (v.size() < 6)
                v << QString();
            fill(d, v);

            okvtest::BoxRecorder boxes;
            save->click();
            if (message.isEmpty()) {
                QCOMPARE(boxes.texts(), QStringList{});
                QCOMPARE(departmentCount(), modify ? 1 : 2);
                QCOMPARE(column(values.at(0), "部门名称").toString(), values.at(1));
                continue;
            }
            QCOMPARE(boxes.texts(), QStringList{message});
            QCOMPARE(boxes.boxes.at(0).title, QStringLiteral("Oskavel"));
            QCOMPARE(d->focusWidget()->objectName(), focus);
            QCOMPARE(save->text(), QStringLiteral("保存"));
            QCOMPARE(departmentCount(), 1);
            QCOMPARE(column("K1", "部门名称").toString(), QStringLiteral("原名"));
            QCOMPARE(d->Edit1->text(), v.at(0));
        }
    }

    void codesStayUnique()
    {
        addRow(QStringLiteral("D1"), QStringLiteral("一部"));
        addRow(QStringLiteral("D2"), QStringLiteral("二部"));
        auto *d = openDialog(okv::dept::maintenanceTarget);
        okvtest::BoxRecorder boxes;

        // A modified department cannot take another's code but keeps its own.
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(d->Edit1->text(), QStringLiteral("D2"));
        d->SpeedButton2->click();
        d->Edit1->setText(QStringLiteral("D1"));
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{"部门编号不能相同"});
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit1));
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("保存"));
        QCOMPARE(column("D1", "部门名称").toString(), QStringLiteral("一部"));
        d->Edit1->setText(QStringLiteral("D2"));
        d->Edit2->setText(QStringLiteral("二部改"));
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(column("D2", "部门名称").toString(), QStringLiteral("二部改"));

        // A new department with a stored code.
        boxes.boxes.clear();
        d->SpeedButton1->click();
        fill(d, {"D2", "重号"});
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{"部门编号不能相同"});
        QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->Edit1));
        QCOMPARE(d->SpeedButton1->text(), QStringLiteral("保存"));
        QCOMPARE(departmentCount(), 2);
        QCOMPARE(d->Edit2->text(), QStringLiteral("重号"));
    }

    void duplicateCheckComesBeforeTheEmptyCheck()
    {
        // A stored row with an empty code (from an older writer).
        addRow(QStringLiteral(""), QStringLiteral("无编号"));
        auto *d = openDialog(okv::dept::maintenanceTarget);
        d->SpeedButton1->click();
        fill(d, {"", ""});
        okvtest::BoxRecorder boxes;
        d->SpeedButton1->click();
        QCOMPARE(boxes.texts(), QStringList{"部门编号不能相同"});
        QCOMPARE(departmentCount(), 1);
    }

    void modifiedDepartmentGoneMeanwhile()
    {
        const QString key = addRow(QStringLiteral("D1"), QStringLiteral("一部"));
        auto *d = openDialog(okv::dept::maintenanceTarget);
        d->SpeedButton2->click();
        execute(m_db->fixture(), QStringLiteral("delete from 部门资料 where 流水号 = :k"), {{"k", key.toLongLong()}});
        okvtest::BoxRecorder boxes;
        d->SpeedButton2->click();
        QCOMPARE(boxes.texts(), QStringList{"该部门已不存在，修改未保存"});
        QCOMPARE(departmentCount(), 0);
        QVERIFY(d->shownRowKey().isEmpty());
    }

    void fieldsFollowTheHighlightedRow()
    {
        addRow(QStringLiteral("D1"), QStringLiteral("一部"));
        addRow(QStringLiteral("D2"), QStringLiteral("二部"));
        addRow(QStringLiteral("D3"), QStringLiteral("三部"));
        auto *d = openDialog(okv::dept::maintenanceTarget);
        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(currentRow(d), 1);
        QCOMPARE(d->Edit1->text(), QStringLiteral("D2"));
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QTest::keyClick(d->DBGrid1, Qt::Key_Up);
        QCOMPARE(d->Edit1->text(), QStringLiteral("D2"));

        const QPoint at = d->DBGrid1->viewport()->rect().center();
        QWheelEvent wheel(at, d->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QVERIFY(d->DBGrid1->hasFocus());
        QCoreApplication::sendEvent(d->DBGrid1->viewport(), &wheel);
        QCOMPARE(d->Edit1->text(), QStringLiteral("D3"));

        // 删除 removes the highlighted department.
        QTest::keyClick(d->DBGrid1, Qt::Key_Up);
        okvtest::BoxRecorder boxes;
        d->SpeedButton3->click();
        QVERIFY(!column("D2", "部门名称").isValid());
        QCOMPARE(departmentCount(), 2);
    }

    void pick_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("2 internal bill") << 2 << "TfrmDiaobo"
                                         << QStringList{"ComboBox2=old", "ComboBox5=D'2.二部", "Edit4=钱经理",
                                                        "Edit8=D'2"};
        QTest::newRow("3 workshop transfer, out") << 3 << "TfrmHuoDiao"
                                                  << QStringList{"ComboBox5=D'2.二部", "ComboBoxRen=old",
                                                                 "Edit3=D'2", "Edit4=old"};
        QTest::newRow("4 workshop transfer, in") << 4 << "TfrmHuoDiao"
                                                 << QStringList{"ComboBox5=old", "ComboBoxRen=D'2.二部",
                                                                "Edit3=old", "Edit4=D'2"};
        QTest::newRow("5 sales") << 5 << "TfrmsaleBilling"
                                 << QStringList{"Edit16=D'2.二部", "Edit17=D'2", "Edit4=old"};
    }

    void pick()
    {
        QFETCH(int, target);
        QFETCH(QString, form);
        QFETCH(QStringList, expected);
        addRow(QStringLiteral("D1"), QStringLiteral("一部"), QStringLiteral("赵经理"));
        addRow(QStringLiteral("D'2"), QStringLiteral("二部"), QStringLiteral("钱经理"));
        QStringList edits, combos;
        for (const QString &e : expected) {
            const QString name = e.section(QLatin1Char('='), 0, 0);
            (name.startsWith(QLatin1String("Combo")) ? combos : edits) << name;
        }
        Receiver receiver(form, edits, combos);

        QPointer<TfrmDuty> d = openDialog(target);
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        const QRect cell = d->DBGrid1->visualRect(d->DBGrid1->model()->index(1, okv::dept::ColName));
        // As a desktop delivers it: the view takes the double-click after a first click.
        QTest::mouseClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(d->DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(receiver.texts(), expected);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        // The picker frees itself on closing.
        QVERIFY(!frmDuty);
        QTRY_VERIFY(!d);
    }

    void pickByEnterAndInMaintenance()
    {
        addRow(QStringLiteral("D1"), QStringLiteral("一部"));
        Receiver receiver(QStringLiteral("TfrmsaleBilling"), {"Edit16", "Edit17"}, {});
        auto *d = openDialog(okv::dept::maintenanceTarget);
        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        d->DBGrid1DblClick();
        QVERIFY(d->isVisible());
        QCOMPARE(receiver.texts(), (QStringList{"Edit16=old", "Edit17=old"}));

        delete d;
        d = openDialog(5);
        d->DBGrid1->setFocus();
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        QCOMPARE(receiver.texts(), (QStringList{"Edit16=D1.一部", "Edit17=D1"}));
    }

    void emptyTable()
    {
        Receiver receiver(QStringLiteral("TfrmsaleBilling"), {"Edit16", "Edit17"}, {});
        auto *d = openDialog(5);
        QVERIFY(d->Edit1->text().isEmpty());
        QVERIFY(d->shownRowKey().isEmpty());
        okvtest::BoxRecorder boxes;
        d->SpeedButton2->click();
        d->SpeedButton3->click();
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("修改"));
        QVERIFY(boxes.texts().isEmpty());
        d->DBGrid1DblClick();
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(receiver.texts(), (QStringList{"Edit16=old", "Edit17=old"}));
    }

    void escCloses()
    {
        addRow(QStringLiteral("D1"), QStringLiteral("一部"));
        auto *d = openDialog(5);
        QTest::keyClick(d->DBGrid1, Qt::Key_Escape);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    void menuOpensTheCatalogue()
    {
        TfrmMain main;
        frmMain = &main;
        registerPartnersMenu(&main);
        QAction *item = main.item(QStringLiteral("CopyItem"));
        QVERIFY(item && item->isEnabled());
        okvtest::ModalRecorder modal;
        deptPickerTarget = 2;
        modal.handler = [](QDialog *d) {
            d->show();
            return int(QDialog::Rejected);
        };
        item->trigger();
        QCOMPARE(modal.shown, QStringList{"frmDuty"});
        QCOMPARE(deptPickerTarget, okv::dept::maintenanceTarget);
        QCOMPARE(main.panelText(5), QStringLiteral("Oskavel-[部门设置]"));
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestDepartments)
#include "tst_departments.moc"
