// The form helpers that many windows share: the field keys, the row steps of
// a grid whose model reads its rows in batches, and the wheel variants.

#include "FormHelpers.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Rows "r0".."r<total-1>", handed out `batch` at a time as a query model does.
class BatchModel : public QAbstractListModel {
public:
    // The first batch counts as read from the start: 7 rows in batches of 3 begin with 3, an empty
    // model with 0, and 10 in batches of 10 with all of them.
    BatchModel(int total, int batch) : m_total(total), m_batch(batch), m_read(qMin(batch, total)) {}
    // Counts the rows read so far, not the total, so a test can tell from it how much has been
    // fetched.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_read; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("r%1").arg(index.row())) : QVariant();
    }
    bool canFetchMore(const QModelIndex &) const override { return m_read < m_total; }
    void fetchMore(const QModelIndex &) override
    {
        // The last batch may be short: with 6 of 7 rows read, min(3, 1) adds the single row 6.
        // Call this only while canFetchMore holds; with nothing left, the range announced below
        // would end before it begins.
        const int more = qMin(m_batch, m_total - m_read);
        // Qt requires the insertion to be announced before the row count changes, so m_read grows
        // between the two calls.
        beginInsertRows({}, m_read, m_read + more - 1);
        m_read += more;
        endInsertRows();
    }

private:
    int m_total;
    int m_batch;
    int m_read;
};

// Travels through the data columns as an int, which saves declaring a metatype.
enum Place { Grid, Search, Other };

// Sees the wheel messages that reach a widget, i.e. that nothing consumed before.
class WheelSeen : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++count;
        // Lets the event go on, so that watching does not change the outcome.
        return false;
    }
};

struct Window {
    // Declared before w and so destroyed after it: the grid, a child of w, never outlives its
    // model. All ten rows are read at once, so no fetching mixes into the wheel tests.
    BatchModel model{10, 10};
    QWidget w;
    QTableView *grid = nullptr;
    QLineEdit *search = nullptr;
    QLineEdit *other = nullptr;

    Window()
    {
        grid = okv::makeRowGrid("DBGrid1", &model, &w);
        search = new QLineEdit(&w);
        other = new QLineEdit(&w);
        auto *box = new QVBoxLayout(&w);
        box->addWidget(search);
        box->addWidget(grid);
        box->addWidget(other);
    }
    // A widget gets the keyboard focus only in an active window, so tests call this before they
    // set or check the focus.
    bool show()
    {
        w.show();
        QApplication::setActiveWindow(&w);
        return QTest::qWaitForWindowActive(&w);
    }
    // A table receives its wheel events on the viewport, so that is where they are sent and
    // watched.
    QWidget *at(int place) const
    {
        return place == Grid ? grid->viewport() : place == Search ? static_cast<QWidget *>(search) : other;
    }
    // The focus, unlike the wheel, belongs to the grid itself and not to its viewport.
    QWidget *focusTarget(int place) const
    {
        return place == Grid ? static_cast<QWidget *>(grid) : place == Search ? static_cast<QWidget *>(search) : other;
    }
    int currentRow() const { return grid->currentIndex().isValid() ? grid->currentIndex().row() : -1; }
};

// dy is the vertical angle, where 120 is one notch away from the user and -120 one notch towards.
// sendEvent delivers it before returning, so the result can be checked straight after.
void turnWheel(QWidget *target, int dy)
{
    const QPointF at(5, 5);
    QWheelEvent e(at, target->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

} // namespace

class TestFormHelpers : public QObject {
    Q_OBJECT

private slots:
    // A step of 1 goes to the next field, -1 to the one before, and 0 means the key does not move
    // between fields.
    void fieldKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("step");
        QTest::newRow("Return") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("Down") << int(Qt::Key_Down) << 1;
        QTest::newRow("Right") << int(Qt::Key_Right) << 1;
        QTest::newRow("Up") << int(Qt::Key_Up) << -1;
        QTest::newRow("Left") << int(Qt::Key_Left) << -1;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0;
        QTest::newRow("Space") << int(Qt::Key_Space) << 0;
    }
    void fieldKeys()
    {
        QFETCH(int, key);
        QFETCH(int, step);
        QCOMPARE(okv::fieldStep(key), step);
        QCOMPARE(okv::isEnterKey(key), key == Qt::Key_Return || key == Qt::Key_Enter);
    }

    // The order does not wrap round: a step off either end, or from a widget that is not in it,
    // returns false and leaves the focus where it was.
    void focusStopsAtEitherEnd()
    {
        Window win;
        QVERIFY(win.show());
        const QList<QWidget *> order{win.search, win.other};
        win.search->setFocus();
        QVERIFY(!okv::focusField(order, win.search, -1));
        QVERIFY(win.search->hasFocus());
        QVERIFY(okv::focusField(order, win.search, 1));
        QVERIFY(win.other->hasFocus());
        QVERIFY(!okv::focusField(order, win.other, 1));
        QVERIFY(win.other->hasFocus());
        QVERIFY(!okv::focusField(order, win.grid, 1)); // not in the order
        QVERIFY(win.other->hasFocus());
    }

    // A step past the rows read so far reads the next batch; the ends hold.
    void stepsReadFurtherRows()
    {
        // Three of seven rows are read at first. Stepping from row 2 brings the count to 6,
        // stepping from row 5 reads the last one, and from row 6 there is nowhere further to go.
        BatchModel model(7, 3);
        QTableView grid;
        grid.setModel(&model);
        QCOMPARE(okv::steppedRow(&grid, 1), 0); // nothing current: the first row
        okv::selectGridRow(&grid, 2, 0);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(okv::steppedRow(&grid, 1), 3);
        QCOMPARE(model.rowCount(), 6);
        okv::selectGridRow(&grid, 5, 0);
        QCOMPARE(okv::steppedRow(&grid, 1), 6);
        okv::selectGridRow(&grid, 6, 0);
        QCOMPARE(okv::steppedRow(&grid, 1), 6);
        // steppedRow only works out the target row; moving the selection there is left to the
        // caller.
        QCOMPARE(grid.currentIndex().row(), 6);
        okv::selectGridRow(&grid, 0, 0);
        QCOMPARE(okv::steppedRow(&grid, -1), 0);
        okv::selectGridRow(&grid, 9, 0); // outside the rows: nothing changes
        QCOMPARE(grid.currentIndex().row(), 0);

        BatchModel empty(0, 3);
        grid.setModel(&empty);
        // With no rows at all there is nothing to step to, hence -1 and not 0.
        QCOMPARE(okv::steppedRow(&grid, 1), -1);
    }

    void findReadsFurtherRows()
    {
        BatchModel model(7, 3);
        // r1 lies in the first batch, so nothing more is read. r6 needs all seven rows, and r7 is
        // given up only when none are left to read.
        QCOMPARE(okv::findRow(&model, 0, QStringLiteral("r1")), 1);
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(okv::findRow(&model, 0, QStringLiteral("r6")), 6);
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(okv::findRow(&model, 0, QStringLiteral("r7")), -1);
    }

    // A turn towards the user, -120, is expected as step 1, and a turn away as -1. Empty steps
    // with consumed true mean that the turn is swallowed without moving.
    void wheel_data()
    {
        QTest::addColumn<int>("when");
        QTest::addColumn<int>("over");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("dy");
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<bool>("consumed");

        // In the rows below, OverFocused wants the mouse over a source that also has the focus,
        // Over wants only the mouse there, and WhileFocused wants only the focus in the grid.
        const int overFocused = int(okv::WheelRows::OverFocused);
        const int over = int(okv::WheelRows::Over);
        const int whileFocused = int(okv::WheelRows::WhileFocused);
        QTest::newRow("focused grid, towards the user") << overFocused << int(Grid) << int(Grid) << -120
                                                        << QList<int>{1} << true;
        QTest::newRow("focused grid, away") << overFocused << int(Grid) << int(Grid) << 120 << QList<int>{-1}
                                            << true;
        QTest::newRow("grid without the focus") << overFocused << int(Grid) << int(Search) << -120 << QList<int>{}
                                                << false;
        QTest::newRow("focused search box") << overFocused << int(Search) << int(Search) << -120 << QList<int>{1}
                                            << true;
        QTest::newRow("search box without the focus") << overFocused << int(Search) << int(Grid) << -120
                                                      << QList<int>{} << false;
        QTest::newRow("no vertical turn") << overFocused << int(Search) << int(Search) << 0 << QList<int>{} << true;
        // The third field is not among the sources handed over in wheel(), so its turn passes
        // through even though it has the focus.
        QTest::newRow("not a source") << overFocused << int(Other) << int(Other) << -120 << QList<int>{} << false;
        QTest::newRow("over, focus elsewhere") << over << int(Search) << int(Other) << 120 << QList<int>{-1} << true;
        QTest::newRow("over the grid, focus elsewhere") << over << int(Grid) << int(Other) << -120 << QList<int>{1}
                                                        << true;
        QTest::newRow("anywhere while the grid has the focus")
            << whileFocused << int(Other) << int(Grid) << 120 << QList<int>{-1} << true;
        // Unlike the OverFocused row with dy 0, which takes no step, this way treats everything
        // that is not a turn away as one step forward.
        QTest::newRow("no vertical turn counts towards the user")
            << whileFocused << int(Other) << int(Grid) << 0 << QList<int>{1} << true;
        QTest::newRow("grid without the focus, anywhere")
            << whileFocused << int(Other) << int(Search) << -120 << QList<int>{} << false;
    }
    void wheel()
    {
        QFETCH(int, when);
        QFETCH(int, over);
        QFETCH(int, focus);
        QFETCH(int, dy);
        QFETCH(QList<int>, steps);
        QFETCH(bool, consumed);

        Window win;
        WheelSeen seen;
        win.at(over)->installEventFilter(&seen); // runs after the filters installed later
        QList<int> taken;
        // The step function only notes its argument, so the direction is tested apart from the
        // grid's own movement.
        okv::stepRowsOnWheel(win.grid, [&taken](int step) { taken << step; }, okv::WheelRows(when), {win.search});
        QVERIFY(win.show());
        win.focusTarget(focus)->setFocus();
        QVERIFY(win.focusTarget(focus)->hasFocus());
        turnWheel(win.at(over), dy);
        QCOMPARE(taken, steps);
        // A count of zero means that the turn was stopped before it reached the watcher.
        QCOMPARE(seen.count == 0, consumed);
    }

    // Without a step the grid gets the arrow keys; the focus ends where asked.
    void arrowKeysAndFocusAfter()
    {
        Window win;
        okv::stepRowsOnWheel(win.grid, {}, okv::WheelRows::OverFocused, {win.search}, win.search);
        QVERIFY(win.show());
        // Row 4 of ten leaves room on both sides, so neither turn is stopped by an end.
        okv::selectGridRow(win.grid, 4, 0);
        win.grid->setFocus();
        turnWheel(win.grid->viewport(), -120);
        QCOMPARE(win.currentRow(), 5);
        // The last argument sends the focus to the search box after the turn. The next turn is
        // therefore made over that box, which now has the focus that OverFocused asks for, and it
        // still moves the grid, from row 5 back to 4.
        QVERIFY(win.search->hasFocus());
        turnWheel(win.search, 120);
        QCOMPARE(win.currentRow(), 4);
        QVERIFY(win.search->hasFocus());
    }
};

QTEST_MAIN(TestFormHelpers)
#include "tst_formhelpers.moc"
