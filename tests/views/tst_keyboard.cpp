// The program's keyboard habits on plain widgets: fields entered by the
// keyboard or a form's Enter chain select their text, Tab leaves grids, and
// Enter presses the focused button once, with its focus shown.

#include "UiHabits.h"

#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// A form with an Enter chain like the program's: Enter in a field gives the
// next field the focus through setFocus. `box` refills its list whenever it
// is entered, as the staff and unit drop-downs do.
class ChainForm : public QDialog {
public:
    QLineEdit *first = new QLineEdit(QStringLiteral("abc"), this);
    QLineEdit *price = new QLineEdit(QStringLiteral("0.1"), this);
    QComboBox *box = new QComboBox(this);
    QSpinBox *spin = new QSpinBox(this);
    QLineEdit *last = new QLineEdit(QStringLiteral("last"), this);

    ChainForm()
    {
        box->setEditable(true);
        box->setEditText(QStringLiteral("件"));
        spin->setRange(0, 999);
        spin->setValue(15);
        auto *l = new QVBoxLayout(this);
        for (QWidget *w : chain())
            l->addWidget(w);
        for (QWidget *w : chain()) {
            w->installEventFilter(this);
            if (auto *b = qobject_cast<QComboBox *>(w))
                b->lineEdit()->installEventFilter(this);
        }
    }

    QList<QWidget *> chain() const { return {first, price, box, spin, last}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QObject *field = watched == box->lineEdit() ? box : watched;
        if (event->type() == QEvent::KeyPress) {
            const int k = static_cast<QKeyEvent *>(event)->key();
            const qsizetype at = chain().indexOf(static_cast<QWidget *>(field));
            if ((k == Qt::Key_Return || k == Qt::Key_Enter) && at >= 0 && at + 1 < chain().size()) {
                chain().at(at + 1)->setFocus();
                return true;
            }
        }
        if (event->type() == QEvent::FocusIn && watched == box) {
            const QString shown = box->currentText();
            box->clear();
            box->addItems({QStringLiteral("个"), QStringLiteral("件")});
            box->setEditText(shown);
        }
        return QDialog::eventFilter(watched, event);
    }
};

void showActive(QWidget *w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

// The text a field shows.
QString shownText(QWidget *w)
{
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    if (auto *b = qobject_cast<QComboBox *>(w))
        return b->currentText();
    if (auto *s = qobject_cast<QSpinBox *>(w))
        return s->text();
    return QString();
}

} // namespace

class TestKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        okv::installUiHabits(qApp);
        okv::installUiHabits(qApp); // a second call adds nothing
    }

    // Typing into a field that the keyboard or the form moved into replaces
    // its text; a mouse click keeps the caret where it lands.
    void typingReplaces_data()
    {
        QTest::addColumn<int>("field"); // index in the chain
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("result");
        QTest::newRow("Enter chain into a text") << 1 << "enter" << "0.12" << "0.12";
        QTest::newRow("Enter chain into a refilled drop-down") << 2 << "enter" << "box" << "box";
        QTest::newRow("Enter chain into a spin box") << 3 << "enter" << "42" << "42";
        QTest::newRow("Tab") << 1 << "tab" << "7" << "7";
        QTest::newRow("Tab into a refilled drop-down") << 2 << "tab" << "box" << "box";
        QTest::newRow("Shift+Tab") << 3 << "backtab" << "9" << "9";
        QTest::newRow("setFocus") << 4 << "program" << "x" << "x";
        QTest::newRow("mouse click at the end") << 1 << "mouse" << "2" << "0.12";
    }

    void typingReplaces()
    {
        QFETCH(int, field);
        QFETCH(QString, how);
        QFETCH(QString, typed);
        QFETCH(QString, result);
        ChainForm form;
        showActive(&form);
        const QList<QWidget *> chain = form.chain();
        QWidget *target = chain.at(field);
        if (how == "enter") {
            chain.first()->setFocus();
            for (int i = 0; i < field; ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        } else if (how == "tab") {
            chain.at(field - 1)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        } else if (how == "backtab") {
            chain.at(field + 1)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        } else if (how == "program") {
            target->setFocus();
        } else {
            auto *edit = qobject_cast<QLineEdit *>(target);
            QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(edit->width() - 4, edit->height() / 2));
        }
        QCOMPARE(QApplication::focusWidget(), target->focusProxy() ? target->focusProxy() : target);
        QTest::keyClicks(QApplication::focusWidget(), typed);
        QCOMPARE(shownText(target), result);
    }

    // A window that gets the focus back keeps what the field had selected.
    void returningWindowKeepsTheCaret()
    {
        ChainForm form;
        showActive(&form);
        form.price->setFocus();
        form.price->setCursorPosition(1);
        QDialog other;
        showActive(&other);
        showActive(&form);
        QCOMPARE(QApplication::focusWidget(), form.price);
        QVERIFY(!form.price->hasSelectedText());
        QCOMPARE(form.price->cursorPosition(), 1);
    }

    // Tab leaves a grid for the next control and Shift+Tab for the previous
    // one, wherever the grid's current cell is; the current cell stays.
    void tabLeavesGrid_data()
    {
        QTest::addColumn<bool>("widget"); // QTableWidget, else a QTableView over a model
        QTest::addColumn<bool>("forward");
        QTest::newRow("table widget, Tab") << true << true;
        QTest::newRow("table widget, Shift+Tab") << true << false;
        QTest::newRow("table view, Tab") << false << true;
        QTest::newRow("table view, Shift+Tab") << false << false;
    }

    void tabLeavesGrid()
    {
        QFETCH(bool, widget);
        QFETCH(bool, forward);
        QDialog form;
        auto *before = new QLineEdit(&form);
        QTableView *grid = nullptr;
        QStandardItemModel model(3, 4);
        if (widget) {
            grid = new QTableWidget(3, 4, &form);
        } else {
            grid = new QTableView(&form);
            grid->setModel(&model);
        }
        auto *after = new QLineEdit(&form);
        auto *l = new QVBoxLayout(&form);
        l->addWidget(before);
        l->addWidget(grid);
        l->addWidget(after);
        showActive(&form);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(1, 1));
        QTest::keyClick(grid, forward ? Qt::Key_Tab : Qt::Key_Backtab, forward ? Qt::NoModifier : Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), forward ? after : before);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
        // And back into the grid from the other side.
        QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Backtab : Qt::Key_Tab,
                        forward ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(QApplication::focusWidget(), grid);
    }

    // Enter on a focused button presses that button once; the dialog's
    // default button does not fire with it.
    void enterPressesFocusedButton_data()
    {
        QTest::addColumn<bool>("autoDefault");
        QTest::addColumn<int>("key");
        QTest::newRow("plain button, Return") << false << int(Qt::Key_Return);
        QTest::newRow("plain button, keypad Enter") << false << int(Qt::Key_Enter);
        QTest::newRow("auto-default button, Return") << true << int(Qt::Key_Return);
        QTest::newRow("auto-default button, keypad Enter") << true << int(Qt::Key_Enter);
    }

    void enterPressesFocusedButton()
    {
        QFETCH(bool, autoDefault);
        QFETCH(int, key);
        QDialog form;
        auto *field = new QLineEdit(&form);
        auto *ok = new QPushButton(QStringLiteral("确定"), &form);
        ok->setDefault(true);
        auto *other = new QPushButton(QStringLiteral("删除"), &form);
        other->setAutoDefault(autoDefault);
        auto *l = new QVBoxLayout(&form);
        l->addWidget(field);
        l->addWidget(ok);
        l->addWidget(other);
        int okPressed = 0;
        int otherPressed = 0;
        connect(ok, &QPushButton::clicked, [&] { ++okPressed; });
        connect(other, &QPushButton::clicked, [&] { ++otherPressed; });
        showActive(&form);
        other->setFocus();
        const Qt::KeyboardModifiers modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(other, Qt::Key(key), modifiers);
        QCOMPARE(otherPressed, 1);
        QCOMPARE(okPressed, 0);
        QVERIFY(form.isVisible());
        // A held key presses once.
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(other, &repeat);
        QCOMPARE(otherPressed, 1);
        // Enter in a field is left to the field and the dialog.
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(okPressed, 1);
        QCOMPARE(otherPressed, 1);
    }

    // A form that takes Enter on its buttons for its own purpose keeps it:
    // the button is not pressed as well.
    void formsOwnEnterComesFirst()
    {
        QDialog form;
        auto *cancel = new QPushButton(QStringLiteral("取消"), &form);
        cancel->setAutoDefault(false);
        auto *l = new QVBoxLayout(&form);
        l->addWidget(new QLineEdit(&form));
        l->addWidget(cancel);
        int picked = 0;
        int cancelled = 0;
        connect(cancel, &QPushButton::clicked, [&] { ++cancelled; });
        struct PickOnEnter : QObject {
            int *picked;
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent *>(e)->key() != Qt::Key_Return)
                    return false;
                ++*picked;
                return true;
            }
        } pickOnEnter;
        pickOnEnter.picked = &picked;
        cancel->installEventFilter(&pickOnEnter);
        showActive(&form);
        cancel->setFocus();
        QTest::keyClick(cancel, Qt::Key_Return);
        QCOMPARE(picked, 1);
        QCOMPARE(cancelled, 0);
    }

    // A button that the keyboard or the form focuses is drawn differently
    // from the same button without the focus.
    void buttonFocusShows_data()
    {
        QTest::addColumn<bool>("byTab");
        QTest::newRow("Tab") << true;
        QTest::newRow("setFocus") << false;
    }

    void buttonFocusShows()
    {
        QFETCH(bool, byTab);
        QDialog form;
        auto *field = new QLineEdit(&form);
        auto *button = new QPushButton(QStringLiteral("保存"), &form);
        button->setAutoDefault(false);
        auto *l = new QVBoxLayout(&form);
        l->addWidget(field);
        l->addWidget(button);
        showActive(&form);
        field->setFocus();
        const QImage plain = button->grab().toImage();
        if (byTab)
            QTest::keyClick(field, Qt::Key_Tab);
        else
            button->setFocus();
        QCOMPARE(QApplication::focusWidget(), button);
        QVERIFY(button->grab().toImage() != plain);
    }
};

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
