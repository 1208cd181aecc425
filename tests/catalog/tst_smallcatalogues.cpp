// The units, locations and regions lists: their name rules, browsing, new,
// modify and delete, the menu items that open them, and the picks that do not
// go to the goods dialogs (menu modes and the warehouse transfer).

#include "CatalogMenu.h"
#include "FormMessages.h"
#include "SmallCatalogues.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmCamgWei.h"
#include "frmKeHu.h"
#include "frmSelectDan.h"
#include "gUnitVemtrix.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQueryModel>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest>

using namespace okv::smallcat;
using okv::execute;

namespace {

// Stands in for the warehouse transfer: records the messages it receives and
// the name handed with each.
class TransferForm : public QWidget {
public:
    // One "message:name" entry for each pick, in the order of arrival.
    QStringList received;

protected:
    // The message itself carries no name; it is read from currentFit at the moment of arrival, so
    // the sender has to fill currentFit first. Returning true marks the message as handled, and
    // other events keep their normal QWidget treatment.
    bool event(QEvent *e) override
    {
        for (int m : {int(WM_LOCATION_PICKED), int(WM_LOCATION2_PICKED)})
            if (isFormMessage(e, m)) {
                received << QStringLiteral("%1:%2").arg(m).arg(currentFit.fitLocation);
                return true;
            }
        return QWidget::event(e);
    }
};

// Turns null by itself when the form is deleted, which is how the registered receiver reports that
// no transfer is open.
inline QPointer<TransferForm> frmTransfer;

// The tests expect the names in the order they were added, so a changed sort order in names()
// would show up here.
QStringList storedNames(Kind kind)
{
    return names(okv::db(), kind);
}

// Names may repeat, so the smallest key is taken: the row stored first. Table and column cannot be
// bound as values and are put into the text, while the name is bound. For a name that is not
// stored, min() yields NULL and the result is an empty string.
QString keyOf(Kind kind, const QString &name)
{
    const Catalogue &c = catalogue(kind);
    return okv::scalar(okv::db(),
                       QStringLiteral("select min(流水号) from %1 where %2 = :n")
                           .arg(QString::fromUtf8(c.table), QString::fromUtf8(c.column)),
                       {{"n", name}})
        .toString();
}

// Opens the list of the given kind and keeps it in that kind's global pointer, through which
// cleanup() deletes it. The window must become active because later steps check the keyboard
// focus.
SmallCatalogueDialog *openList(Kind kind)
{
    SmallCatalogueDialog *d = nullptr;
    switch (kind) {
    case Kind::Units: d = frmSelectDan = new TfrmSelectDan; break;
    case Kind::Locations: d = frmCamgWei = new TfrmCamgWei; break;
    case Kind::Regions: d = frmKeHu = new TfrmKeHu; break;
    }
    d->show();
    d->activateWindow();
    // qFail() records the failure but does not leave the calling test, so the dialog is returned
    // in either case.
    if (!QTest::qWaitForWindowActive(d))
        QTest::qFail("the list did not become active", __FILE__, __LINE__);
    return d;
}

// Moves the current row without any key or mouse event, so the field and the remembered key have
// to follow the change of row itself.
void selectRow(SmallCatalogueDialog *d, int row)
{
    d->DBGrid1->setCurrentIndex(d->DBGrid1->model()->index(row, 1));
}

// Sends one wheel event straight to the viewport, where an item view receives its wheel input. dy
// is the angle in eighths of a degree: 120 is one notch, positive towards the first row and
// negative towards the last.
void wheel(SmallCatalogueDialog *d, int dy)
{
    QWidget *vp = d->DBGrid1->viewport();
    const QPointF at = vp->rect().center();
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QApplication::sendEvent(vp, &e);
}

// What a desktop delivers for a double-click on a row.
void doubleClickRow(SmallCatalogueDialog *d, int row)
{
    // The cell's position is in viewport coordinates and exists only once the view is laid out, so
    // the list has to be shown first.
    QWidget *vp = d->DBGrid1->viewport();
    const QPoint at = d->DBGrid1->visualRect(d->DBGrid1->model()->index(row, 1)).center();
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
    QTest::mousePress(vp, Qt::LeftButton, {}, at);
    // The double-click event is built and sent by hand after the second press, and the release
    // that follows completes the sequence.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, vp->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(vp, &dbl);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, at);
}

// Each of these characters takes two bytes in GBK, so 100 of them reach the limit exactly and one
// more ASCII letter makes 201.
const QString hanzi100 = QString(100, QChar(0x4E00)); // 200 GBK bytes

} // namespace

class TestSmallCatalogues : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    // Runs once. A skip here skips every test, and the database made here serves the whole class;
    // init() empties its tables instead of creating a new one each time.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        appTitle = QStringLiteral("Oskavel");
        // A group that holds every flag: the editors' own behaviour is under test here.
        privilegeFlags.fill(QStringLiteral("True"));
        // A function is registered rather than a pointer, so each pick looks up the form that is
        // open at that moment and gets null when there is none.
        registerPickReceiver(QStringLiteral("TfrmHuoPinDiao"), [] { return frmTransfer.data(); });
    }

    // Runs before every data row. The four tables are emptied and the last picked name is cleared;
    // otherwise a name left by an earlier pick could satisfy, or spoil, the checks on currentFit.
    void init()
    {
        for (const char *t : {"单位", "仓位目录", "客户地域", "货品目录"})
            execute(m_db->fixture(), QStringLiteral("delete from %1").arg(QString::fromUtf8(t)));
        currentFit = repairFit();
    }

    // Most tests open only some of these windows. The pointers of the others are null, and
    // deleting null does nothing.
    void cleanup()
    {
        delete frmSelectDan.data();
        delete frmCamgWei.data();
        delete frmKeHu.data();
        delete frmTransfer.data();
    }

    // An empty message means that the name is stored. focusField tells whether a refused name
    // moves the focus into the field.
    void nameRules_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<bool>("focusField");
        const int u = int(Kind::Units), l = int(Kind::Locations), r = int(Kind::Regions);
        const QString over = hanzi100 + QLatin1Char('a');
        // The limit counts bytes, not characters, and includes 200: 100 characters of two bytes
        // each still pass.
        QTest::newRow("unit, 200 bytes") << u << true << hanzi100 << "" << false;
        // The quote has to arrive in the table as part of the name, so the name must not be pasted
        // into the SQL text.
        QTest::newRow("unit, quote is text") << u << true << "O'Brien" << "" << false;
        QTest::newRow("unit, 201 bytes") << u << true << over << "单位名称长度不得超过200" << false;
        QTest::newRow("unit, 201 bytes on modify") << u << false << over << "单位名称长度不得超过200" << false;
        QTest::newRow("unit, empty") << u << true << "" << "单位不能为空！" << true;
        QTest::newRow("unit, empty on modify") << u << false << "" << "单位不能为空！" << true;
        QTest::newRow("location, 200 bytes on modify") << l << false << hanzi100 << "" << false;
        QTest::newRow("location, 201 bytes") << l << true << over << "仓位长度不得超过200 请从新输入" << false;
        QTest::newRow("location, 201 bytes on modify") << l << false << over << "仓位长度不得超过200 请从新输入"
                                                       << false;
        QTest::newRow("location, empty") << l << true << "" << "仓位不能为空！" << true;
        QTest::newRow("region, 201 bytes") << r << true << over << "客户地域长度太长请修改" << false;
        // The region list words this message differently for a new name and for a changed one, so
        // both need a row of their own.
        QTest::newRow("region, 201 bytes on modify") << r << false << over << "客户地域长度太长请从新输入" << false;
        // The other two lists put the focus into the field after an empty name; this one leaves it
        // on the grid.
        QTest::newRow("region, empty keeps the focus") << r << false << "" << "客户地域不能为空！" << false;
    }
    // One button does both halves of an edit: the first click opens the field and turns the label
    // to 保存, the second one saves. A refused name leaves that state in place, so the user can
    // correct the name and press again.
    void nameRules()
    {
        QFETCH(int, kind);
        QFETCH(bool, isNew);
        QFETCH(QString, name);
        QFETCH(QString, message);
        QFETCH(bool, focusField);
        const Kind k = Kind(kind);
        // Gives 修改 a row to work on. It is also the name that must still be stored, alone, after a
        // refusal.
        addName(okv::db(), k, QStringLiteral("旧名"));
        SmallCatalogueDialog *d = openList(k);
        QPushButton *button = isNew ? d->SpeedButton1 : d->SpeedButton2;
        button->click();
        QCOMPARE(button->text(), QStringLiteral("保存"));
        QVERIFY(!d->Edit1->isReadOnly());
        d->Edit1->setText(name);
        // The focus is moved away from the field on purpose: if it is found there after the click,
        // the dialog has put it there.
        d->DBGrid1->setFocus();
        okvtest::BoxRecorder boxes;
        button->click();
        if (message.isEmpty()) {
            QVERIFY(boxes.boxes.isEmpty());
            // A new name comes after the old one; a modified name replaces it, so one row remains.
            QCOMPARE(storedNames(k), isNew ? QStringList({QStringLiteral("旧名"), name}) : QStringList{name});
            QCOMPARE(button->text(), isNew ? QStringLiteral("新建") : QStringLiteral("修改"));
            QVERIFY(d->Edit1->isReadOnly());
        } else {
            QCOMPARE(boxes.texts(), QStringList{message});
            QCOMPARE(boxes.boxes.first().title, appTitle);
            QCOMPARE(storedNames(k), QStringList{QStringLiteral("旧名")});
            QCOMPARE(button->text(), QStringLiteral("保存"));
            // Compares the two truth values, so a focus that moves without need fails just as one
            // that stays away.
            QCOMPARE(QApplication::focusWidget() == d->Edit1, focusField);
        }
    }

    void browseNewModifyDelete_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("units") << int(Kind::Units);
        QTest::newRow("locations") << int(Kind::Locations);
        QTest::newRow("regions") << int(Kind::Regions);
    }
    // One long walk through a list of three names. Each part starts from the row, the buttons and
    // the remembered key that the part before has left, so the order of the parts matters.
    void browseNewModifyDelete()
    {
        QFETCH(int, kind);
        const Kind k = Kind(kind);
        for (const char *n : {"甲", "乙", "丙"})
            addName(okv::db(), k, QString::fromUtf8(n));
        // A goods row that copied the location name keeps it when the name changes.
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 仓位) values ('G1', '货', '乙')"));
        SmallCatalogueDialog *d = openList(k);
        QCOMPARE(d->windowTitle(), QString::fromUtf8(catalogue(k).caption));
        QCOMPARE(d->Edit1->text(), QStringLiteral("甲"));
        QVERIFY(d->Edit1->isReadOnly());
        // Opening the list shows the first name in the field but remembers no row yet. 删除 goes by
        // the remembered key and therefore has nothing to delete.
        QVERIFY(d->rememberedKey().isEmpty());

        // 删除 before any row was moved to deletes nothing.
        {
            // No answer is queued, and further down the same unanswered question does delete a
            // row. The three names stay because no row is remembered, not because the question was
            // declined.
            okvtest::BoxRecorder boxes;
            d->SpeedButton3->click();
            QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确认要删除?")});
            QCOMPARE(boxes.boxes.first().title, QStringLiteral("系统提示"));
            QCOMPARE(boxes.boxes.first().buttons, okv::msg::Buttons::YesNo);
        }
        QCOMPARE(storedNames(k).size(), 3);

        // The field and the remembered row follow the grid after each move.
        d->DBGrid1->setFocus();
        // From row 0, two steps down reach 丙 in row 2, and the step up returns to 乙 in row 1.
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QTest::keyClick(d->DBGrid1, Qt::Key_Down);
        QCOMPARE(d->Edit1->text(), QStringLiteral("丙"));
        QTest::keyClick(d->DBGrid1, Qt::Key_Up);
        QCOMPARE(d->Edit1->text(), QStringLiteral("乙"));
        QCOMPARE(d->rememberedKey(), keyOf(k, QStringLiteral("乙")));
        // One notch down moves from row 1 to row 2, and one notch up goes back, as the arrow keys
        // do.
        wheel(d, -120);
        QCOMPARE(d->Edit1->text(), QStringLiteral("丙"));
        wheel(d, 120);
        QCOMPARE(d->Edit1->text(), QStringLiteral("乙"));

        // 修改 renames the row the field shows.
        d->SpeedButton2->click();
        // While a change is open the other two buttons are locked, so no second action can start
        // before it is saved.
        QVERIFY(!d->SpeedButton1->isEnabled());
        QVERIFY(!d->SpeedButton3->isEnabled());
        QCOMPARE(d->Edit1->text(), QStringLiteral("乙"));
        d->Edit1->setText(QStringLiteral("乙二"));
        d->SpeedButton2->click();
        // The row is renamed in place: it stays second in the list, and the grid returns to row 1
        // after saving.
        QCOMPARE(storedNames(k), (QStringList{"甲", "乙二", "丙"}));
        QCOMPARE(d->Edit1->text(), QStringLiteral("乙二"));
        QCOMPARE(d->currentRow(), 1);
        QCOMPARE(d->SpeedButton2->text(), QStringLiteral("修改"));
        QVERIFY(d->SpeedButton1->isEnabled() && d->SpeedButton3->isEnabled());
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select 仓位 from 货品目录")).toString(), QStringLiteral("乙"));

        // Names may repeat; after 新建 the first row is the remembered one.
        d->SpeedButton1->click();
        QVERIFY(d->Edit1->text().isEmpty());
        QVERIFY(!d->SpeedButton2->isEnabled());
        d->Edit1->setText(QStringLiteral("甲"));
        d->SpeedButton1->click();
        QCOMPARE(storedNames(k), (QStringList{"甲", "乙二", "丙", "甲"}));
        // The second 甲 is stored as row 3, yet the grid goes back to row 0. keyOf() returns the
        // smaller key, so the remembered row is the old 甲 and not the one just added.
        QCOMPARE(d->currentRow(), 0);
        QCOMPARE(d->rememberedKey(), keyOf(k, QStringLiteral("甲")));

        // 删除 of the row moved to; No keeps it.
        selectRow(d, 3);
        // Two rows now share the name 甲 and differ only in their key, so the deletion must go by
        // key. The check below makes sure that the second one is really selected.
        const QString second = d->rememberedKey();
        QVERIFY(second != keyOf(k, QStringLiteral("甲")));
        {
            okvtest::BoxRecorder boxes;
            boxes.answers << QMessageBox::No;
            d->SpeedButton3->click();
        }
        QCOMPARE(storedNames(k).size(), 4);
        {
            okvtest::BoxRecorder boxes;
            d->SpeedButton3->click();
        }
        QCOMPARE(storedNames(k), (QStringList{"甲", "乙二", "丙"}));
        // Looks for the deleted key itself, because the names alone could not tell a deletion by
        // key from one by name and position.
        QCOMPARE(okv::scalar(okv::db(), QStringLiteral("select count(*) from %1 where 流水号 = :k")
                                            .arg(QString::fromUtf8(catalogue(k).table)),
                             {{"k", second}})
                     .toInt(),
                 0);
        QCOMPARE(d->currentRow(), 0);
        QCOMPARE(d->Edit1->text(), QStringLiteral("甲"));
        QCOMPARE(d->rememberedKey(), keyOf(k, QStringLiteral("甲")));
    }

    void menuItems()
    {
        TfrmMain main;
        // The global points at a window on the stack and has to be cleared again before this
        // function ends.
        frmMain = &main;
        registerCatalogMenu(&main);
        const struct {
            const char *item;
            const char *dialog;
            int mode; // -1: left as it was
        } items[] = {{"N58", "frmSelectDan", 24}, {"N57", "frmCamgWei", 23}, {"N56", "frmKeHu", -1}};
        for (const auto &i : items) {
            QAction *a = main.item(QString::fromUtf8(i.item));
            QVERIFY2(a && a->isEnabled(), i.item);
            // 99 is a mark that none of the items sets. Finding it after N56 shows that the region
            // list leaves the mode alone, while N58 and N57 must replace it with 24 and 23.
            catalogPickerMode = 99;
            okvtest::ModalRecorder modal;
            a->trigger();
            QCOMPARE(modal.shown, QStringList{QString::fromUtf8(i.dialog)});
            QCOMPARE(catalogPickerMode, i.mode < 0 ? 99 : i.mode);
        }
        frmMain = nullptr;
    }

    // Picks that no goods dialog receives.
    void picksOutsideGoodsDialogs_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("transferOpen");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("received");
        QTest::addColumn<bool>("closes");
        const int u = int(Kind::Units), l = int(Kind::Locations), r = int(Kind::Regions);
        QTest::newRow("transfer source") << l << 24 << true << "enter" << QStringList{"2258:二号库"} << true;
        QTest::newRow("transfer target") << l << 25 << true << "double" << QStringList{"2248:二号库"} << true;
        // With no transfer open the pick reaches nobody, but the list still closes.
        QTest::newRow("transfer closed") << l << 25 << false << "enter" << QStringList{} << true;
        QTest::newRow("location list from the menu") << l << 23 << true << "double" << QStringList{} << false;
        QTest::newRow("unit list from the menu") << u << 24 << true << "double" << QStringList{} << false;
        QTest::newRow("unit list, transfer's mode") << u << 25 << true << "enter" << QStringList{} << false;
        QTest::newRow("region list never picks") << r << 24 << true << "double" << QStringList{} << false;
    }
    // Picks the second of two names by Enter or double-click, then checks three results
    // separately: what the transfer received, whether the list closed, and which name was left in
    // currentFit.
    void picksOutsideGoodsDialogs()
    {
        QFETCH(int, kind);
        QFETCH(int, mode);
        QFETCH(bool, transferOpen);
        QFETCH(QString, how);
        QFETCH(QStringList, received);
        QFETCH(bool, closes);
        const Kind k = Kind(kind);
        addName(okv::db(), k, QStringLiteral("一号库"));
        addName(okv::db(), k, QStringLiteral("二号库"));
        if (transferOpen)
            frmTransfer = new TransferForm;
        catalogPickerMode = mode;
        SmallCatalogueDialog *d = openList(k);
        selectRow(d, 1);
        d->DBGrid1->setFocus();
        if (how == "enter")
            QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        else
            doubleClickRow(d, 1);
        // Without a transfer form an empty list stands in for its record, so the same comparison
        // serves every row.
        QCOMPARE(frmTransfer ? frmTransfer->received : QStringList{}, received);
        QCOMPARE(d->isVisible(), !closes);
        // Units and locations leave the chosen name in currentFit even when no form receives it
        // and the list stays open.
        if (k != Kind::Regions)
            QCOMPARE(currentFit.fitLocation, QStringLiteral("二号库"));
    }

    // Enter on an empty list still closes it and hands over no name. Here currentRow() is -1, so
    // there is no row to read from.
    void emptyListPickCloses()
    {
        catalogPickerMode = 4;
        SmallCatalogueDialog *d = openList(Kind::Locations);
        QCOMPARE(d->currentRow(), -1);
        QTest::keyClick(d->DBGrid1, Qt::Key_Return);
        QVERIFY(!d->isVisible());
        QVERIFY(currentFit.fitLocation.isEmpty());
        // 修改 and 删除 do nothing without a row.
        openList(Kind::Units);
        okvtest::BoxRecorder boxes;
        frmSelectDan->SpeedButton2->click();
        frmSelectDan->SpeedButton3->click();
        // The label shows that no edit was started, and the empty record below shows that 删除 did
        // not even ask.
        QCOMPARE(frmSelectDan->SpeedButton2->text(), QStringLiteral("修改"));
        QVERIFY(boxes.boxes.isEmpty());
    }
};

QTEST_MAIN(TestSmallCatalogues)
#include "tst_smallcatalogues.moc"
