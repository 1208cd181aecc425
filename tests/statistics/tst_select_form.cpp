// The condition builder 高级查询筛选 driven as a clerk does: the combiner
// hidden until the first condition and again after 清空条件, the list lines,
// "请增加选择条件" with nothing to apply, the summary mode applying again and
// again while it stays open, the detail mode closing, and each opening
// freeing the last builder.

#include "LedgerFixture.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formSelect.h"
#include "gUnitVemtrix.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace okv;
using namespace okv::stats;

namespace {

// Builds one condition through the widgets and presses 增加条件. An empty combiner leaves ComboBox1
// alone, which the first condition needs because that box is still hidden then. A failed QVERIFY
// leaves only this helper, so the calling test runs on and its own comparisons show the follow-up
// damage.
void addCondition(TfrmSelect *s, const QString &combiner, const QString &field, const QString &op, const QString &value)
{
    if (!combiner.isEmpty()) {
        QVERIFY(okvtest::chooseFromList(s->ComboBox1, combiner, okvtest::Choose::MouseClick));
    }
    QVERIFY(okvtest::chooseFromList(s->ComboBox2, field, okvtest::Choose::F4Keys));
    QVERIFY(okvtest::chooseFromList(s->ComboBox3, op, okvtest::Choose::MouseClick));
    // The value replaces what the previous condition left in the edit. An empty value is a real
    // case: addAndClear() types one after O'Neil and expects a line without a value.
    okvtest::retype(s->Edit1, value);
    QTest::mouseClick(s->SpeedButton2, Qt::LeftButton);
}

QStringList lines(const TfrmSelect *s)
{
    QStringList out;
    for (int i = 0; i < s->ListBox1->count(); ++i)
        out << s->ListBox1->item(i)->text();
    return out;
}

// The 单据编号 of the headers whose lines meet the condition, once each, in order.
QStringList headersMeeting(const LedgerTerm &term)
{
    // 流水号 is selected although only 单据编号 is wanted, because a select distinct may order only by
    // columns it selects. The term's clause is appended to the join, so it has to continue an
    // existing where.
    Sql q(okv::db(), QStringLiteral("select distinct 出入库单.流水号, 出入库单.单据编号 from 出入库单, 出入库明细 "
                                    "where 出入库单.ID = 出入库明细.ID%1 order by 出入库单.流水号")
                         .arg(term.andClause()));
    // The values are bound separately from the clause text and have to be in place before exec.
    term.bindTo(q);
    q.exec();
    QStringList out;
    while (q.next())
        out << q.text(1);
    return out;
}

} // namespace

// The database is made once for the class, since these tests only read the ledger; the two
// recorders are renewed for each test so that no dialog or box of an earlier one is counted. The
// modal handler runs inside openSelect, shows the dialog itself, and the number it returns becomes
// openSelect's result.
class TestSelectForm : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<okvtest::ModalRecorder> m_modal;
    std::unique_ptr<okvtest::BoxRecorder> m_boxes;

private slots:
    void initTestCase()
    {
        // Skipping here skips the whole class, so no test meets a null m_db.
        if (!okvtest::engineAvailable())
            QSKIP("test server not configured");
        appTitle = QStringLiteral("仓库系统");
        m_db = std::make_unique<okvtest::TestDatabase>();
        okvtest::insertHandWorkedLedger(m_db->fixture());
    }

    void init()
    {
        m_modal = std::make_unique<okvtest::ModalRecorder>();
        m_boxes = std::make_unique<okvtest::BoxRecorder>();
        // What an earlier builder left behind is reset on showing.
        movementConditionCount = 3;
        // 1 = 0 is met by no row, so if this term survived the opening, the bills expected in the
        // tests below would not be found.
        movementConditionText = {QStringLiteral("1 = 0"), {}};
    }

    void cleanup()
    {
        // The builder outlives openSelect, so it is deleted here, while the recorders still stand.
        // Deleting null is harmless when a test never opened one.
        delete frmSelect.data();
        m_boxes.reset();
        m_modal.reset();
    }

    void cleanupTestCase() { m_db.reset(); }

    void layout()
    {
        m_modal->handler = [](QDialog *d) {
            okvtest::showActive(d);
            auto *s = qobject_cast<TfrmSelect *>(d);
            // QCOMPARE and QVERIFY leave by a plain return, which a handler returning int cannot
            // contain. The checks therefore sit in a void lambda called on the spot, and after a
            // failure the handler still hands back a dialog result.
            [&] {
                QCOMPARE(s->windowTitle(), QStringLiteral("高级查询筛选"));
                QCOMPARE(s->size(), QSize(560, 253));
                QVERIFY(!s->ComboBox1->isVisible());
                QCOMPARE(s->ComboBox1->currentText(), QStringLiteral("并且"));
                QCOMPARE(s->ComboBox2->currentText(), QStringLiteral("单据编号"));
                QCOMPARE(s->ComboBox3->currentText(), QStringLiteral("等于(=)"));
                QStringList fields;
                for (int i = 0; i < s->ComboBox2->count(); ++i)
                    fields << s->ComboBox2->itemText(i);
                QCOMPARE(fields, (QStringList{"单据编号", "制单人", "原因", "单据类别", "相关单位", "单位编号", "货品编号",
                                              "货品名称", "货品仓位", "货品类别", "相关部门"}));
                QCOMPARE(s->ComboBox3->itemText(1), QStringLiteral("包含(like)"));
                QCOMPARE(s->ComboBox1->itemText(2), QStringLiteral("排除"));
                QStringList buttons;
                // In this order the buttons add, clear, apply and cancel; the other tests click
                // them by these member names.
                for (QPushButton *b : {s->SpeedButton2, s->SpeedButton3, s->SpeedButton1, s->SpeedButton4})
                    buttons << b->text();
                QCOMPARE(buttons, (QStringList{"增加条件", "清空条件", "按照条件查找", "取消查找"}));
                // init() left 3 and a term here, so zero and empty prove the reset on showing.
                QCOMPARE(movementConditionCount, 0);
                QVERIFY(movementConditionText.isEmpty());
            }();
            return int(QDialog::Rejected);
        };
        // The mode is a global that has to be set before openSelect; 2 is the summary, 1 the
        // detail ledger, as in modes_data().
        movementFilterMode = 2;
        openSelect({});
        QCOMPARE(m_modal->shown, QStringList{"frmSelect"});
    }

    // Adding, clearing, and 请增加选择条件 on an empty list (fresh and cleared).
    void addAndClear()
    {
        QList<LedgerTerm> applied;
        m_modal->handler = [&](QDialog *d) {
            okvtest::showActive(d);
            auto *s = qobject_cast<TfrmSelect *>(d);
            [&] {
                QTest::mouseClick(s->SpeedButton1, Qt::LeftButton);
                QCOMPARE(m_boxes->texts(), QStringList{"请增加选择条件"});
                QCOMPARE(m_boxes->boxes.first().icon, okv::msg::Icon::None);
                QCOMPARE(m_boxes->boxes.first().title, QStringLiteral("仓库系统"));

                addCondition(s, {}, QStringLiteral("货品编号"), QStringLiteral("等于(=)"), QStringLiteral("G1"));
                QVERIFY(s->ComboBox1->isVisible());
                QCOMPARE(movementConditionCount, 1);
                // The quote would end a text literal if it were pasted into the SQL. The term is
                // run further down, so this value also shows that it is treated as data.
                addCondition(s, QStringLiteral("排除"), QStringLiteral("相关单位"), QStringLiteral("包含(like)"),
                             QStringLiteral("O'Neil"));
                addCondition(s, QStringLiteral("或者"), QStringLiteral("原因"), QStringLiteral("等于(=)"), QString());
                QCOMPARE(movementConditionCount, 3);
                // The first line has seven blanks where the others have the combiner and three
                // blanks, and the empty value leaves the blanks after the operator standing.
                QCOMPARE(lines(s), (QStringList{"       货品编号  等于(=)   G1", "排除   相关单位  包含(like)   O'Neil",
                                                "或者   原因  等于(=)   "}));
                // G1 outside O'Neil's bill, or an empty 原因.
                QCOMPARE(headersMeeting(movementConditionText),
                         (QStringList{"RK-261130-001", "RK-261201-001", "RK-261214-001"}));

                QTest::mouseClick(s->SpeedButton3, Qt::LeftButton);
                QCOMPARE(lines(s), QStringList{});
                QVERIFY(!s->ComboBox1->isVisible());
                QCOMPARE(movementConditionCount, 0);
                QVERIFY(movementConditionText.isEmpty());
                // Forget the first box, so that the next comparison sees only what the cleared
                // list brings up.
                m_boxes->boxes.clear();
                QTest::mouseClick(s->SpeedButton1, Qt::LeftButton);
                QCOMPARE(m_boxes->texts(), QStringList{"请增加选择条件"});

                // After clearing, the next condition is a first one again, whatever the combiner shows.
                addCondition(s, {}, QStringLiteral("单据类别"), QStringLiteral("等于(=)"), QStringLiteral("货品销售"));
                QCOMPARE(lines(s), QStringList{"       单据类别  等于(=)   货品销售"});
                QCOMPARE(headersMeeting(movementConditionText), QStringList{"CK-261205-001"});
                QVERIFY(s->isVisible());
            }();
            return int(QDialog::Rejected);
        };
        movementFilterMode = 2;
        openSelect([&](const LedgerTerm &t) { applied << t; });
        // Both clicks on 按照条件查找 came with an empty list, and the conditions added were never
        // applied, so the callback must not have run.
        QVERIFY(applied.isEmpty());
    }

    void modes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("staysOpen");
        QTest::newRow("summary") << 2 << true;
        QTest::newRow("detail") << 1 << false;
    }
    // The summary applies each time and stays open; the detail ledger's builder closes.
    void modes()
    {
        QFETCH(int, mode);
        QFETCH(bool, staysOpen);
        QList<QStringList> applied;
        QList<bool> openAfter;
        m_modal->handler = [&](QDialog *d) {
            okvtest::showActive(d);
            auto *s = qobject_cast<TfrmSelect *>(d);
            addCondition(s, {}, QStringLiteral("制单人"), QStringLiteral("包含(like)"), QStringLiteral("张"));
            QTest::mouseClick(s->SpeedButton1, Qt::LeftButton);
            openAfter << s->isVisible();
            // In detail mode the first apply has already closed the form, leaving nothing to
            // click; openAfter then holds a single entry.
            if (s->isVisible()) {
                addCondition(s, QStringLiteral("并且"), QStringLiteral("相关部门"), QStringLiteral("等于(=)"),
                             QStringLiteral("仓储部"));
                QTest::mouseClick(s->SpeedButton1, Qt::LeftButton);
                openAfter << s->isVisible();
                QTest::mouseClick(s->SpeedButton4, Qt::LeftButton);
                openAfter << s->isVisible();
            }
            return s->result();
        };
        movementFilterMode = mode;
        // The term is run inside the callback, so each entry of applied shows the bills it
        // selected at that moment, before the next condition is added.
        const int result = openSelect([&](const LedgerTerm &t) { applied << headersMeeting(t); });
        const QStringList byZhang = {"RK-261130-001", "RK-261201-001", "RK-261206-001", "RK-261214-001",
                                     "RK-261215-001"};
        if (staysOpen) {
            // Visibility after the first apply, the second apply and 取消查找. The added 相关部门
            // condition narrows the five bills of 张 to two.
            QCOMPARE(openAfter, (QList<bool>{true, true, false}));
            QCOMPARE(applied, (QList<QStringList>{byZhang, {"RK-261130-001", "RK-261201-001"}}));
            // The result tells how the builder was left, not whether anything was applied: two
            // applies followed by 取消查找 still give Rejected.
            QCOMPARE(result, int(QDialog::Rejected));
        } else {
            QCOMPARE(openAfter, QList<bool>{false});
            QCOMPARE(applied, QList<QStringList>{byZhang});
            QCOMPARE(result, int(QDialog::Accepted));
        }
        QVERIFY(m_boxes->boxes.isEmpty());
    }

    // 取消查找 hides the builder; the next opening frees it and starts afresh.
    void nextOpeningFreesTheLast()
    {
        // A QPointer turns null when its object is destroyed, so the freeing can be seen without
        // touching the dead form.
        QPointer<TfrmSelect> first;
        int openings = 0;
        m_modal->handler = [&](QDialog *d) {
            okvtest::showActive(d);
            auto *s = qobject_cast<TfrmSelect *>(d);
            if (++openings == 1) {
                first = s;
                addCondition(s, {}, QStringLiteral("货品名称"), QStringLiteral("包含(like)"), QStringLiteral("螺"));
                QTest::mouseClick(s->SpeedButton4, Qt::LeftButton);
                return s->result();
            }
            [&] {
                    // Already null while the second builder is showing, so the old one was freed
                    // before this handler ran and not after it.
                    QVERIFY(first.isNull());
                    QCOMPARE(lines(s), QStringList{});
                    QVERIFY(!s->ComboBox1->isVisible());
                    QCOMPARE(movementConditionCount, 0);
                    QVERIFY(movementConditionText.isEmpty());
            }();
            return int(QDialog::Rejected);
        };
        movementFilterMode = 2;
        openSelect({});
        // Between the openings the first builder is hidden but alive, and frmSelect still points
        // to it.
        QVERIFY(!first.isNull());
        QVERIFY(!first->isVisible());
        QCOMPARE(frmSelect.data(), first.data());
        openSelect({});
        QVERIFY(first.isNull());
        QCOMPARE(m_modal->shown, (QStringList{"frmSelect", "frmSelect"}));
    }
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included below,
// after the class.
QTEST_MAIN(TestSelectForm)
#include "tst_select_form.moc"
