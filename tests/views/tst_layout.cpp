// What the program's windows show without cutting it off: dates as
// yyyy-MM-dd, grid columns as wide as their titles and the rows in view,
// fields as wide as what they hold, long numbers from their first digit,
// message boxes as wide as their titles, selected reversed rows readable,
// and the program's icon on its windows.

#include "BillList.h"
#include "BillListWindow.h"
#include "FormHelpers.h"
#include "GoodsLineGrid.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "UiHabits.h"
#include "platform/MessageBox.h"

#include <QAbstractTableModel>
#include <QDateEdit>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace {

// A list read page by page, like the stock view's: 200 rows at a time.
class PagedModel : public QAbstractTableModel {
public:
    int loaded = 200;
    int total = 100000;
    int fetches = 0;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : loaded; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        // The rows past the first page are wider: measuring them would show.
        if (index.column() == 0)
            return index.row() < 200 ? QStringLiteral("DW2612140%1").arg(index.row(), 3, 10, QLatin1Char('0'))
                                     : QString(60, QLatin1Char('W'));
        return QStringLiteral("一号仓库");
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override
    {
        if (role != Qt::DisplayRole || o != Qt::Horizontal)
            return {};
        return section == 0 ? QStringLiteral("编号") : QStringLiteral("仓位");
    }
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && loaded < total; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid())
            return;
        ++fetches;
        beginInsertRows({}, loaded, loaded + 199);
        loaded += 200;
        endInsertRows();
    }
};

int textWidth(const QTableView *grid, const QString &text)
{
    return grid->fontMetrics().horizontalAdvance(text);
}

// Relative luminance of a colour on a screen (sRGB), 0 for black, 1 for white.
double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// 1 for equal colours, 21 for black on white; 4.5 is what running text needs.
double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct DrawnCell {
    QColor background, text;
};

// The colours a grid draws a cell in: its background beside the text, and
// the pixel of its text that stands out most from that.
DrawnCell drawnCell(QTableView *grid, int row, int column)
{
    const QImage image = grid->viewport()->grab().toImage();
    const QRect cell = grid->visualRect(grid->model()->index(row, column));
    const QString text = grid->model()->index(row, column).data().toString();
    DrawnCell drawn;
    drawn.background = image.pixelColor(cell.right() - 3, cell.center().y());
    const int textRight = std::min(cell.right() - 6, cell.left() + 8 + grid->fontMetrics().horizontalAdvance(text));
    double best = 0;
    for (int x = cell.left() + 2; x < textRight; ++x) {
        for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y) {
            const QColor c = image.pixelColor(x, y);
            if (const double k = contrast(c, drawn.background); k > best) {
                best = k;
                drawn.text = c;
            }
        }
    }
    return drawn;
}

bool reddish(const QColor &c)
{
    return c.red() > 2 * c.green() && c.red() > 2 * c.blue();
}

// A field with its caption, and the field after it if any, in a window
// squeezed as narrow as it goes.
struct SqueezedField {
    QWidget window;
    explicit SqueezedField(QWidget *field, QWidget *after = nullptr)
    {
        auto *row = new QHBoxLayout(&window);
        row->addWidget(new QLabel(QStringLiteral("经办人："), &window));
        row->addWidget(field);
        if (after)
            row->addWidget(after);
        window.resize(10, 10);
        okvtest::showActive(&window);
    }
};

void showGrid(QTableView *grid)
{
    grid->resize(700, 400);
    grid->show();
    QVERIFY(QTest::qWaitForWindowExposed(grid));
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        okv::installUiHabits(qApp);
        // Widths below are measured in the project's CJK font, not a fallback.
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")));
    }

    // A field fitted to its kind shows that kind's sample whole, entered as a
    // person enters it, however narrow its window; the same field unfitted
    // cuts it, which is what the fitting mends.
    void fittedFieldShowsItsSample_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<int>("kind");
        for (const char *widget : {"line edit", "drop-down", "editable drop-down"}) {
            QTest::newRow(QByteArray(widget).append(", staff").constData())
                << widget << int(okv::FieldKind::Staff);
            QTest::newRow(QByteArray(widget).append(", goods name").constData())
                << widget << int(okv::FieldKind::GoodsName);
        }
        QTest::newRow("line edit, date") << "line edit" << int(okv::FieldKind::Date);
        QTest::newRow("line edit, amount") << "line edit" << int(okv::FieldKind::Amount);
        QTest::newRow("line edit, barcode") << "line edit" << int(okv::FieldKind::Barcode);
    }
    void fittedFieldShowsItsSample()
    {
        QFETCH(QString, widget);
        QFETCH(int, kind);
        const QString sample = okv::fieldSample(okv::FieldKind(kind));
        for (const bool fitted : {true, false}) {
            QWidget *field = nullptr;
            if (widget == QStringLiteral("line edit")) {
                field = new QLineEdit;
            } else {
                auto *box = new QComboBox;
                box->setEditable(widget == QStringLiteral("editable drop-down"));
                box->addItems({QString(), sample});
                // The narrow box that a form built for another font gives.
                box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
                box->setMinimumContentsLength(3);
                field = box;
            }
            if (fitted)
                okv::fitField(field, okv::FieldKind(kind));
            SqueezedField squeezed(field);
            if (auto *box = qobject_cast<QComboBox *>(field))
                QVERIFY(okvtest::chooseFromList(box, sample, okvtest::Choose::F4Keys));
            else
                okvtest::typeText(static_cast<QLineEdit *>(field), sample);
            field->clearFocus();
            if (fitted)
                QCOMPARE(okvtest::shownText(field), sample);
            else
                QVERIFY2(okvtest::shownText(field) != sample, qPrintable(okvtest::shownText(field)));
        }
    }

    // A number longer than its field shows from its first digit: written by
    // the program into a field without the focus, and typed into one that
    // the focus then leaves.
    void longNumberShowsFromItsFirstDigit_data()
    {
        QTest::addColumn<bool>("typed");
        QTest::newRow("written by the program") << false;
        QTest::newRow("typed, then left with Tab") << true;
    }
    void longNumberShowsFromItsFirstDigit()
    {
        QFETCH(bool, typed);
        const QString number = QStringLiteral("123456789012345.428889");
        auto *field = new QLineEdit;
        okv::fitField(field, okv::FieldKind::Amount);
        field->setMaximumWidth(field->minimumWidth());
        auto *next = new QLineEdit;
        SqueezedField squeezed(field, next);
        if (typed) {
            field->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(field, number);
            QVERIFY(!okvtest::shownText(field).startsWith(QLatin1Char('1'))); // the cursor's end, while typing
            QTest::keyClick(field, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        } else {
            next->setFocus();
            field->setText(QStringLiteral("0"));
            field->setText(number);
            field->setText(number); // the same again: no change signalled, yet the cursor moves
        }
        const QString shown = okvtest::shownText(field);
        QVERIFY2(shown.size() >= 8 && number.startsWith(shown), qPrintable(shown));
        QCOMPARE(field->text(), number);
    }

    // A box is at least as wide as its title, which the title bar shows
    // beside its icon and buttons; a plain box with the same short text is
    // narrower than that.
    void messageBoxIsAsWideAsItsTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("application title") << "Oskavel商业进销存-标准版" << "保存成功";
        QTest::newRow("sales title") << "Quillon仓库管理" << "OK";
        QTest::newRow("question") << "删除多条记录" << "该节点删除吗?";
    }
    void messageBoxIsAsWideAsItsTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        const QFontMetrics metrics(font);
        const int barParts = 4 * qApp->style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int needed = metrics.horizontalAdvance(title) + barParts;

        // The box as the program shows it, measured once it is up, then answered.
        int width = 0;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                width = box->width();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(10);
        okv::msg::inform(nullptr, title, text);
        // Left going, it would answer the plain box below too, which is modal as well.
        answer.stop();
        QVERIFY2(width >= needed, qPrintable(QStringLiteral("%1 < %2").arg(width).arg(needed)));

        QMessageBox plain;
        plain.setWindowTitle(title);
        plain.setText(text);
        plain.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plain));
        QVERIFY(plain.width() < needed);
    }

    // A reversed row stays readable when selected and still shows that it
    // is reversed: a red of its own, not the selection colour of other rows;
    // unselected it is red with readable text, too.
    void reversedRowReadable_data()
    {
        QTest::addColumn<bool>("focused");
        QTest::newRow("grid focused") << true;
        QTest::newRow("another window active") << false;
    }
    void reversedRowReadable()
    {
        QFETCH(bool, focused);
        QStandardItemModel model(3, 2);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 2; ++c) {
                auto *item = new QStandardItem(c == 0 ? QStringLiteral("RK-261215-00%1").arg(r)
                                                      : QStringLiteral("张三"));
                // As the bill lists give them.
                for (int role : {int(okv::billlist::ReversedRole), int(Qt::BackgroundRole)}) {
                    const QVariant v = okv::billlist::reversedRowData(r == 1, role);
                    if (v.isValid())
                        item->setData(v, role);
                }
                model.setItem(r, c, item);
            }
        }
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *grid = okv::makeRowGrid("DBGrid1", &model, &window);
        column->addWidget(grid);
        okv::billlist::showReversedRows(grid);
        window.resize(500, 300);
        okvtest::showActive(&window);
        // Another window active: the grid's window draws its inactive colours.
        QWidget elsewhere;
        elsewhere.resize(100, 100);
        auto select = [&](int row) {
            okvtest::showActive(&window);
            okvtest::clickCell(grid, row, 0);
            if (!focused)
                okvtest::showActive(&elsewhere);
        };

        select(0);
        const DrawnCell plainSelected = drawnCell(grid, 0, 0);
        const DrawnCell reversed = drawnCell(grid, 1, 0);
        select(1);
        const DrawnCell reversedSelected = drawnCell(grid, 1, 0);

        QVERIFY2(contrast(reversed.text, reversed.background) >= 4.5,
                 qPrintable(reversed.text.name() + " on " + reversed.background.name()));
        QVERIFY(reddish(reversed.background));
        QVERIFY2(contrast(reversedSelected.text, reversedSelected.background) >= 4.5,
                 qPrintable(reversedSelected.text.name() + " on " + reversedSelected.background.name()));
        QVERIFY(reddish(reversedSelected.background));
        QVERIFY(reversedSelected.background != reversed.background);
        QVERIFY(reversedSelected.background != plainSelected.background);
    }

    // Windows show the program's icon, also a maximised MDI child, whose
    // icon the main window's menu bar then shows.
    void windowsShowTheProgramIcon()
    {
        const QIcon icon = okv::programIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(QApplication::windowIcon().cacheKey(), icon.cacheKey());
        QMdiArea area;
        QMdiSubWindow *sub = area.addSubWindow(new QWidget);
        area.resize(1280, 800);
        okvtest::showActive(&area);
        sub->showMaximized();
        QCOMPARE(sub->windowIcon().cacheKey(), icon.cacheKey());
        QCOMPARE(area.windowIcon().cacheKey(), icon.cacheKey());
    }

    // Every date field shows the full year, month and day, whatever its
    // format was; a field with a time keeps its own.
    void datesShowFullYear_data()
    {
        QTest::addColumn<QString>("format"); // empty: the locale's own
        QTest::addColumn<QString>("shown");
        QTest::newRow("no format") << "" << "2026-12-04";
        QTest::newRow("two-digit year") << "yy-MM-dd" << "2026-12-04";
        QTest::newRow("day first") << "d/M/yyyy" << "2026-12-04";
        QTest::newRow("with a time") << "yy-MM-dd hh:mm" << "26-12-04 09:30";
    }

    void datesShowFullYear()
    {
        QFETCH(QString, format);
        QFETCH(QString, shown);
        std::unique_ptr<QDateTimeEdit> edit;
        if (format.contains(QLatin1String("hh")))
            edit = std::make_unique<QDateTimeEdit>(QDateTime(QDate(2026, 12, 4), QTime(9, 30)));
        else
            edit = std::make_unique<QDateEdit>(QDate(2026, 12, 4));
        if (!format.isEmpty())
            edit->setDisplayFormat(format);
        edit->show();
        QCOMPARE(edit->text(), shown);
        QVERIFY(edit->width() >= edit->fontMetrics().horizontalAdvance(shown));
    }

    // Columns too narrow for their title or the rows in view grow to them,
    // at most to a bound; wider columns keep their width.
    void columnsWidenToWhatTheyShow()
    {
        QStandardItemModel model(3, 4);
        const QString code = QStringLiteral("DW261214001.上海紧固件有限公司");
        model.setHorizontalHeaderLabels({QStringLiteral("供应商"), QStringLiteral("警戒库存"), QStringLiteral("单位"),
                                         QStringLiteral("备注")});
        QTableView grid;
        grid.setModel(&model);
        for (int c = 0; c < 4; ++c)
            grid.setColumnWidth(c, 30);
        grid.setColumnWidth(2, 150);
        showGrid(&grid);
        model.setItem(1, 0, new QStandardItem(code));
        model.setItem(1, 2, new QStandardItem(QStringLiteral("件")));
        model.setItem(1, 3, new QStandardItem(QString(400, QLatin1Char('x'))));
        QTRY_VERIFY(grid.columnWidth(0) > textWidth(&grid, code));
        QVERIFY(grid.columnWidth(1) >= grid.horizontalHeader()->sectionSizeHint(1));
        QCOMPARE(grid.columnWidth(2), 150);
        QVERIFY(grid.columnWidth(3) > 100 && grid.columnWidth(3) < 400);
    }

    // A grid filled after it shows, line by line as a bill's lines, widens
    // with the lines.
    void billGridWidensWithItsLines()
    {
        QTableWidget grid(1, 3);
        for (int c = 0; c < 3; ++c)
            grid.setColumnWidth(c, 60);
        showGrid(&grid);
        QTest::qWait(0);
        const QString supplier = QStringLiteral("DW261214001.上海紧固件有限公司");
        grid.setRowCount(2);
        grid.setItem(0, 1, new QTableWidgetItem(supplier));
        QTRY_VERIFY(grid.columnWidth(1) > textWidth(&grid, supplier));
        QCOMPARE(grid.columnWidth(0), 60);
    }

    // A bill's lines show their goods name, price, total and supplier whole
    // in the project's font, also the last of twenty lines placed at once (as
    // an imported order places them), which comes into view only when the
    // clerk goes down to it: the widening to the rows in view never saw it.
    void billGridShowsLinesScrolledIntoView_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("名称") << "名称" << "不锈钢六角螺栓M8×30";
        QTest::newRow("单价") << "单价" << "1003135.428889";
        QTest::newRow("金额") << "金额" << "12037625.1467";
        QTest::newRow("供应商") << "供应商" << "DW261215001.上海紧固";
        QTest::newRow("sales grid, 折后金额") << "折后金额" << "11435743.8893";
    }
    void billGridShowsLinesScrolledIntoView()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QTableWidget grid;
        // The sales form's grid has columns of its own, with their widths.
        const okv::lines::GridHeader sales[] = {{"", 15}, {"编号", 120}, {"名称", 120}, {"金额", 60}, {"折后金额", 70}};
        if (title == QStringLiteral("折后金额"))
            okv::lines::setupLineGrid(&grid, sales);
        else
            okv::lines::setupGoodsGrid(&grid, false);
        int column = 0;
        while (grid.horizontalHeaderItem(column)->text() != title)
            ++column;
        grid.resize(700, 200);
        showGrid(&grid);
        for (int line = 1; line <= 20; ++line) {
            QStringList cells(grid.columnCount() - 1, QStringLiteral("1"));
            cells[column - 1] = line == 20 ? text : QStringLiteral("2.5");
            okv::lines::placeGridLine(&grid, line, cells);
        }
        QTest::qWait(20); // the grid widens to the rows in view
        QVERIFY(grid.rowViewportPosition(19) < 0 || grid.rowViewportPosition(19) > grid.viewport()->height());
        okvtest::clickCell(&grid, 19, column);
        QCOMPARE(okvtest::shownCell(&grid, 19, column), text);
    }

    // A paged list is measured on the rows it has loaded and in view: no
    // further page is read for it, and the wider rows of later pages do not
    // count.
    void pagedListIsNotReadFurther()
    {
        PagedModel model;
        QTableView grid;
        grid.setModel(&model);
        grid.setColumnWidth(0, 40);
        showGrid(&grid);
        const QString firstCode = QStringLiteral("DW2612140000");
        QTRY_VERIFY(grid.columnWidth(0) > textWidth(&grid, firstCode));
        QCOMPARE(model.fetches, 0);
        QCOMPARE(model.loaded, 200);
        QVERIFY(grid.columnWidth(0) < textWidth(&grid, QString(60, QLatin1Char('W'))));
    }
};

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
