// MDI children keep one instance per class; the date dialogs hand a plain
// yyyy-MM-dd date to the form that asked for it.

#include "FormMessages.h"
#include "UiHabits.h"
#include "WindowHelpers.h"
#include "formMain.h"
#include "frmPushTime.h"
#include "frmTime.h"
#include "gUnitVemtrix.h"
#include "xuanzeriqi.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

namespace {
// None of these classes has Q_OBJECT, so they all share QWidget's meta-object and className()
// cannot tell them apart. The C++ type, as seen by typeid, is what makes each a kind of its own.
class ChildA : public QWidget {};
class ChildB : public QWidget {};
class ChildC : public QWidget {};
class ChildD : public QWidget {};
// Another kind, even though it derives from ChildA.
class ChildA2 : public ChildA {};

// A QPointer turns null when its widget is destroyed, so the tests read these variables to see
// whether a child is really gone.
inline QPointer<ChildA> frmA;
inline QPointer<ChildB> frmB;
inline QPointer<ChildC> frmC;
inline QPointer<ChildD> frmD;
inline QPointer<ChildA2> frmA2;

// Declared ahead of the class because showEvent() below reads the variable, while the variable's
// type needs the class name.
class ShowChecker;
inline QPointer<ShowChecker> frmShowChecker;
// Its show handler reaches itself through its variable.
class ShowChecker : public QWidget {
public:
    bool foundItself = false;

protected:
    void showEvent(QShowEvent *e) override
    {
        QWidget::showEvent(e);
        // Recorded during the show itself: if the variable were assigned after show(), this would
        // stay false.
        foundItself = frmShowChecker.data() == this;
    }
};

// Stands in for a form that opened a date dialog and counts the WM_DATE_PICKED messages delivered
// to it.
class Receiver : public QWidget {
public:
    int dates = 0;

protected:
    bool event(QEvent *e) override
    {
        if (isFormMessage(e, WM_DATE_PICKED)) {
            ++dates;
            return true;
        }
        return QWidget::event(e);
    }
};

// Returns the inner widgets rather than their QMdiSubWindow frames, so results can be compared
// directly with what ShowChildForm() returned.
QList<QWidget *> openChildren()
{
    QList<QWidget *> l;
    for (QMdiSubWindow *s : frmMain->mdiArea->subWindowList())
        l << s->widget();
    return l;
}

// Objects passed to deleteLater() normally wait for the event loop. Sending the DeferredDelete
// events by hand, with nullptr for every receiver, destroys them before the next check runs.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

enum class Kind { Time, PushTime };

// The caller owns the dialog; the tests put it straight into a unique_ptr.
DatePickerDialog *makeDialog(Kind kind, QObject *opener)
{
    if (kind == Kind::Time)
        return new TfrmTime(opener);
    return new TfrmPushTime(opener);
}

// The dialogs give their buttons different object names, so the name is chosen by class: btnOK for
// a TfrmTime, Button1 for anything else.
QPushButton *okOf(DatePickerDialog *d)
{
    return d->findChild<QPushButton *>(qobject_cast<TfrmTime *>(d) ? "btnOK" : "Button1");
}

QPushButton *cancelOf(DatePickerDialog *d)
{
    return d->findChild<QPushButton *>(qobject_cast<TfrmTime *>(d) ? "btnCancel" : "Button2");
}
} // namespace

// Lets Kind travel through QVariant, which addColumn() and QFETCH need. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Kind)

class TestWindows : public QObject {
    Q_OBJECT
    std::unique_ptr<QMdiArea> area;

private slots:
    void initTestCase()
    {
        okv::installUiHabits(qApp);
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
        frmMain = new TfrmMain;
        // Showing the main window would start the log-in; its MDI area is shown on its own.
        area.reset(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
    }

    void cleanupTestCase()
    {
        // takeCentralWidget() passed ownership of the area to this class, so deleting frmMain
        // would not free it.
        area.reset();
        delete frmMain;
    }

    // Runs after every test function and every data row, so each starts with no children left over
    // from the one before.
    void cleanup()
    {
        frmMain->mdiArea->closeAllSubWindows();
        flushDeletes();
    }

    void openInstanceComesBack_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("minimised") << "minimised";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("behind another") << "behind";
    }

    void openInstanceComesBack()
    {
        QFETCH(QString, state);
        ChildA *first = ShowChildForm(frmA);
        QVERIFY(first);
        // The area was empty before this test, so the first sub-window is the one holding the new
        // ChildA.
        QMdiSubWindow *sub = frmMain->mdiArea->subWindowList().constFirst();
        if (state == QLatin1String("minimised"))
            sub->showMinimized();
        else if (state == QLatin1String("hidden"))
            sub->hide();
        else
            ShowChildForm(frmB);

        // The child is still open but its variable no longer knows it. ShowChildForm() must
        // therefore find it among the open windows and set the variable again, not create a second
        // one.
        frmA = nullptr;
        QCOMPARE(ShowChildForm(frmA), first);
        QCOMPARE(frmA.data(), first);
        QVERIFY(!sub->isMinimized());
        QVERIFY(!sub->isHidden());
        QCOMPARE(frmMain->mdiArea->activeSubWindow(), sub);
        int instancesOfA = 0;
        // Each match adds 1. In the "behind another" row a ChildB is open too and adds 0, so the
        // total is still 1.
        for (QWidget *w : openChildren())
            instancesOfA += typeid(*w) == typeid(ChildA);
        QCOMPARE(instancesOfA, 1);
    }

    void kindIsTheExactClass()
    {
        // The derived child opens first on purpose: a lookup by dynamic_cast would take it for a
        // ChildA and hand it back on the next line.
        ChildA2 *a2 = ShowChildForm(frmA2);
        ChildA *a = ShowChildForm(frmA);
        QVERIFY(a != static_cast<ChildA *>(a2));
        QCOMPARE(ShowChildForm(frmA2), a2);
        QCOMPARE(openChildren().size(), 2);

        // The ChildA2 has to close as well, although it is also a ChildA by inheritance.
        CloseOtherChildren<ChildA>();
        flushDeletes();
        QVERIFY(frmA2.isNull());
        QCOMPARE(openChildren(), QList<QWidget *>{a});
    }

    void variableIsSetBeforeTheChildShows()
    {
        ShowChecker *c = ShowChildForm(frmShowChecker);
        QVERIFY(c->foundItself);
    }

    void fourthKindClosesTheOtherThree()
    {
        ShowChildForm(frmA);
        ShowChildForm(frmB);
        ShowChildForm(frmC);
        QCOMPARE(openChildren().size(), 3);

        // Called before any ChildD exists: the kind to keep is given by the template argument, not
        // by an open window.
        CloseOtherChildren<ChildD>();
        ChildD *d = ShowChildForm(frmD);
        flushDeletes();
        QVERIFY(frmA.isNull());
        QVERIFY(frmB.isNull());
        QVERIFY(frmC.isNull());
        QCOMPARE(openChildren(), QList<QWidget *>{d});

        // Its own kind stays open.
        CloseOtherChildren<ChildD>();
        flushDeletes();
        QCOMPARE(frmD.data(), d);
    }

    // 当前页面 names the window in front; once it closes, the one left in
    // front, and the program alone when none is left. A bill form run
    // modally gives it back the same way.
    void pageCaptionFollowsTheClosedWindow()
    {
        ChildA *a = ShowChildForm(frmA);
        a->setWindowTitle(QStringLiteral("货品库存"));
        showStatusCaption(a->windowTitle());
        ChildB *b = ShowChildForm(frmB);
        b->setWindowTitle(QStringLiteral("系统日志"));
        showStatusCaption(b->windowTitle());
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[系统日志]"));

        QVERIFY(frmMain->mdiArea->currentSubWindow()->close());
        flushDeletes();
        // The caption may change only once the event loop has run, so QTRY_COMPARE keeps
        // processing events until it matches or times out.
        QTRY_COMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[货品库存]"));
        QVERIFY(frmMain->mdiArea->currentSubWindow()->close());
        flushDeletes();
        QTRY_COMPARE(frmMain->panelText(5), appTitle);

        okv::setModalHook([](QDialog *d) {
            // On failure QCOMPARE does a plain return, which would not compile in a lambda
            // returning int. The inner void lambda takes that return, so the dialog is closed even
            // when the comparison fails.
            [d] { QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[验收入库单]")); }();
            d->close();
            return int(QDialog::Rejected);
        });
        execBillForm(new QDialog, QStringLiteral("验收入库单"));
        // The hook outlives this function unless it is cleared, and would then act on later modal
        // dialogs.
        okv::setModalHook({});
        QCOMPARE(frmMain->panelText(5), appTitle);
    }

    void childClosingItselfClearsItsVariable()
    {
        ChildA *a = ShowChildForm(frmA);
        a->close();
        flushDeletes();
        QVERIFY(frmA.isNull());
        QTRY_VERIFY(frmMain->mdiArea->subWindowList().isEmpty());
        QVERIFY(ShowChildForm(frmA)); // and a new one opens
        QCOMPARE(openChildren().size(), 1);
    }

    void dateGoesToTheOpenerOnly_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<bool>("byEnter");
        QTest::newRow("TfrmTime click") << Kind::Time << false;
        QTest::newRow("TfrmTime Enter") << Kind::Time << true;
        QTest::newRow("TfrmPushTime click") << Kind::PushTime << false;
        QTest::newRow("TfrmPushTime Enter") << Kind::PushTime << true;
    }

    void dateGoesToTheOpenerOnly()
    {
        QFETCH(Kind, kind);
        QFETCH(bool, byEnter);
        // Only opener is given to the dialog; other would catch a message sent to every window.
        // Both are declared before the dialog and so outlive it.
        Receiver opener, other;
        pickedDate = {};
        std::unique_ptr<DatePickerDialog> d(makeDialog(kind, &opener));
        d->show();
        // Set after show(), because showing puts the date back to today. The one-digit month and
        // day prove the zero padding: 2024-03-05, not 2024-3-5.
        d->DateTimePicker1->setDate(QDate(2024, 3, 5));
        if (byEnter)
            QTest::keyClick(okOf(d.get()), Qt::Key_Return);
        else
            okOf(d.get())->click();

        QCOMPARE(opener.dates, 1);
        QCOMPARE(other.dates, 0);
        QCOMPARE(pickedDate.pickedDateText, QStringLiteral("2024-03-05"));
        QVERIFY(pickedDate.pickedTimeText.isEmpty());
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QVERIFY(d->isHidden());
    }

    void openerGoneIsHarmless()
    {
        auto *opener = new Receiver;
        // The dialog is on the stack and must outlive its opener, so the opener cannot be its
        // QObject parent: deleting a parent deletes its children.
        TfrmTime d(opener);
        delete opener;
        d.show();
        d.btnOK->click();
        QCOMPARE(d.result(), int(QDialog::Accepted));
    }

    void cancelLeavesEverything_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("how");
        QTest::newRow("TfrmTime 取消") << Kind::Time << "click";
        QTest::newRow("TfrmTime Esc") << Kind::Time << "Esc";
        // The default button 确定 stays still.
        QTest::newRow("TfrmTime Enter on 取消") << Kind::Time << "Enter";
        QTest::newRow("TfrmPushTime 取消") << Kind::PushTime << "click";
        QTest::newRow("TfrmPushTime Esc") << Kind::PushTime << "Esc";
        QTest::newRow("TfrmPushTime Enter on 取消") << Kind::PushTime << "Enter";
    }

    void cancelLeavesEverything()
    {
        QFETCH(Kind, kind);
        QFETCH(QString, how);
        Receiver opener;
        // An earlier pick that has to survive the cancel; the dialog shows a different date, so an
        // overwrite would be noticed.
        pickedDate.pickedDateText = QStringLiteral("2023-01-01");
        std::unique_ptr<DatePickerDialog> d(makeDialog(kind, &opener));
        d->show();
        d->DateTimePicker1->setDate(QDate(2024, 3, 5));
        if (how == "Esc") {
            // The key goes to the date field, where the focus would usually be, and must still
            // reach the dialog from there.
            QTest::keyClick(d->DateTimePicker1, Qt::Key_Escape);
        } else if (how == "Enter") {
            // A button gets real keyboard focus only in an active window, so activation is awaited
            // before the focus is moved.
            d->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(d.get()));
            cancelOf(d.get())->setFocus();
            QTest::keyClick(cancelOf(d.get()), Qt::Key_Return);
        } else {
            cancelOf(d.get())->click();
        }
        QCOMPARE(opener.dates, 0);
        QCOMPARE(pickedDate.pickedDateText, QStringLiteral("2023-01-01"));
        QCOMPARE(d->result(), int(QDialog::Rejected));
        // Rejected is 0, which is also the result of a dialog that was never finished, so this
        // check is what proves it closed.
        QVERIFY(d->isHidden());
    }

    void showStartsAtTodayWithItsStatusText_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("writesPanel5");
        QTest::newRow("TfrmTime") << 0 << "请选择时间" << true;
        QTest::newRow("TfrmPushTime") << 1 << "请选择日期" << false;
        QTest::newRow("Txuanzeriqi") << 2 << "请选择日期" << true;
    }

    void showStartsAtTodayWithItsStatusText()
    {
        QFETCH(int, which);
        QFETCH(QString, caption);
        QFETCH(bool, writesPanel5);
        // Marker texts: panel 0 must keep p0 in every row, and panel 5 keeps p5 only where
        // writesPanel5 is false.
        frmMain->setPanel(0, QStringLiteral("p0"));
        frmMain->setPanel(5, QStringLiteral("p5"));
        std::unique_ptr<DatePickerDialog> d;
        if (which == 0)
            d.reset(new TfrmTime(nullptr));
        else if (which == 1)
            d.reset(new TfrmPushTime(nullptr));
        else
            d.reset(new Txuanzeriqi(nullptr, nullptr));
        // An old date set before show(), so today's date can only come from the showing.
        d->DateTimePicker1->setDate(QDate(2001, 1, 1));
        d->show();

        QCOMPARE(d->windowTitle(), caption);
        QCOMPARE(d->DateTimePicker1->date(), QDate::currentDate());
        QCOMPARE(d->Label1->text(), QStringLiteral("日期："));
        QCOMPARE(frmMain->panelText(0), QStringLiteral("p0"));
        QCOMPARE(frmMain->panelText(5),
                 writesPanel5 ? appTitle + QStringLiteral("-[") + caption + QStringLiteral("]") : QStringLiteral("p5"));
    }

    void salesDateIsWrittenIntoTheField_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mode 2") << 2 << false << "2024-03-05";
        QTest::newRow("mode 2, 取消") << 2 << true << "old";
        QTest::newRow("other mode") << 0 << false << "old";
    }

    void salesDateIsWrittenIntoTheField()
    {
        QFETCH(int, mode);
        QFETCH(bool, cancel);
        QFETCH(QString, expected);
        QWidget form;
        auto *edit2 = new QLineEdit(QStringLiteral("old"), &form);
        auto *comboBox2 = new QComboBox(&form);
        auto *other = new QLineEdit(&form);
        form.show();
        // Starts the focus on a third field, so a move to comboBox2 can be told from no move at
        // all.
        other->setFocus();
        pickedDate.pickedDateText = QStringLiteral("untouched");
        // A global that decides whether the date is written: with 2 the field receives it, with 0
        // the old text stays even after Button1.
        datePickerMode = mode;

        Txuanzeriqi d(edit2, comboBox2);
        d.show();
        d.DateTimePicker1->setDate(QDate(2024, 3, 5));
        (cancel ? d.Button2 : d.Button1)->click();

        QCOMPARE(edit2->text(), expected);
        // A written date also moves the focus on to comboBox2; a cancel or another mode leaves it
        // on other. The cast gives both branches a common pointer type.
        QCOMPARE(form.focusWidget(), expected == QLatin1String("old") ? static_cast<QWidget *>(other) : comboBox2);
        QCOMPARE(pickedDate.pickedDateText, QStringLiteral("untouched"));
        QVERIFY(d.isHidden());
    }

    void openingReplacesTheOldDialog()
    {
        Receiver opener;
        QPointer<TfrmTime> first = renewDialog(frmTime, &opener);
        QPointer<TfrmTime> second = renewDialog(frmTime, &opener);
        // No flushDeletes() comes before this, so the old dialog must already be destroyed when
        // renewDialog() returns.
        QVERIFY(first.isNull());
        QCOMPARE(frmTime.data(), second.data());
        // cleanup() closes MDI children only, so the remaining dialog is deleted here.
        delete frmTime;
    }
};

// Creates the QApplication before the test object runs, which is why initTestCase() can use qApp
// and build widgets.
QTEST_MAIN(TestWindows)
#include "tst_windows.moc"
