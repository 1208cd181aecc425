// What the program's windows show without cutting it off: dates as
// yyyy-MM-dd, grid columns as wide as their titles and the rows in view.

#include "UiHabits.h"

#include <QAbstractTableModel>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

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
    void initTestCase() { okv::installUiHabits(qApp); }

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
