// The report renderer: templates, band-by-band building, pagination, and the
// preview, printer and PDF outputs that share one layout.

#include "AppConfig.h"
#include "BillPrint.h"
#include "Reports.h"
#include "TestSupport.h"
#include "platform/print/ReportRenderer.h"

#include <QDir>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using okv::report::Layout;
using okv::report::Page;
using okv::report::Report;
using okv::report::ReportError;
using okv::report::Template;
using okv::report::TextItem;

namespace {

// Slack in millimetres for the edge comparisons below: band positions are sums of doubles, so two
// edges meant to touch may differ in the last digits.
constexpr double kEps = 0.001;

// Matches the exact spelling, so a lookup also checks that the item carries the object's name as
// the template writes it. The items keep the page's order, which the tests rely on when they take
// the first or the last one.
QList<TextItem> named(const Page &page, const QString &object)
{
    QList<TextItem> out;
    for (const TextItem &i : page.items)
        if (i.object == object)
            out << i;
    return out;
}

// An object's name says nothing of where it was printed; tests of the order and repetition of
// bands select by band instead.
QList<TextItem> inBand(const Page &page, const QString &band)
{
    QList<TextItem> out;
    for (const TextItem &i : page.items)
        if (i.band == band)
            out << i;
    return out;
}

// The text of an object expected exactly once on the page. Otherwise the count stands in for the
// text, so the failed comparison shows what happened: three lines on a page make Memo18 give "<3
// times>", a missing object "<0 times>".
QString textOf(const Page &page, const QString &object)
{
    const auto items = named(page, object);
    return items.size() == 1 ? items.first().text : QStringLiteral("<%1 times>").arg(items.size());
}

// Padded with zeros to three digits, as 货品007 or 货品120, so the names of up to 999 lines have the
// same length and differ from each other.
QString lineName(int i)
{
    return QStringLiteral("货品%1").arg(i, 3, 10, QLatin1Char('0'));
}

// What a bill print does: header objects, the banner rule, then the bands.
void buildBill(Report &r, int lines)
{
    // Texts must be set before the band that holds them is output, since a band keeps the texts of
    // that moment. The totals are therefore already set here, although their band comes after the
    // lines.
    r.setText(QStringLiteral("Memo1"), QStringLiteral("示例公司内部领用单"));
    r.setText(QStringLiteral("Memo2"), QStringLiteral("领用单位:"));
    r.setText(QStringLiteral("Memo3"), QStringLiteral("一车间"));
    r.setText(QStringLiteral("Memo5"), QStringLiteral("2026-03-01"));
    // The apostrophe is there on purpose: oneLineBill checks that it reaches the page unchanged.
    r.setText(QStringLiteral("Memo7"), QStringLiteral("备注'1"));
    r.setText(QStringLiteral("Memo9"), QStringLiteral("NBLY-260301-001"));
    // The totals are handed over as finished texts. They follow from the fixed values of each
    // line, 2 in Memo20, 1 in Memo21 and 10 in Memo23: 120 lines give 240, 120 and 1200.
    r.setText(QStringLiteral("Memo25"), QString::number(lines * 2));
    r.setText(QStringLiteral("Memo26"), QString::number(lines));
    r.setText(QStringLiteral("Memo27"), QString::number(lines * 10));
    r.setText(QStringLiteral("Memo28"), QStringLiteral("部门经理:张三"));
    // The banner is read first and written only when it differs, so Memo4 ends with the same text
    // whether or not the template already had it.
    if (r.text(QStringLiteral("Memo4")) != QStringLiteral("横幅"))
        r.setText(QStringLiteral("Memo4"), QStringLiteral("横幅"));

    // QVERIFY leaves only this function when it fails. The calling test goes on with a shorter
    // report, but is already marked as failed.
    QVERIFY(r.outputBand(QStringLiteral("报表标题1")));
    QVERIFY(r.outputBand(QStringLiteral("主项头1")));
    QVERIFY(r.outputBand(QStringLiteral("主项头3")));
    for (int i = 1; i <= lines; ++i) {
        // The same seven objects are filled again for each line. The output at the end of the loop
        // body fixes their values before the next round overwrites them; Memo24 grows by 10 a
        // line.
        r.setText(QStringLiteral("Memo18"), lineName(i));
        r.setText(QStringLiteral("Memo19"), QStringLiteral("规格%1").arg(i));
        r.setText(QStringLiteral("Memo20"), QStringLiteral("2"));
        r.setText(QStringLiteral("Memo21"), QStringLiteral("1"));
        r.setText(QStringLiteral("Memo22"), QStringLiteral("箱"));
        r.setText(QStringLiteral("Memo23"), QStringLiteral("10"));
        r.setText(QStringLiteral("Memo24"), QString::number(10 * i));
        QVERIFY(r.outputBand(QStringLiteral("主项数据1")));
    }
    QVERIFY(r.outputBand(QStringLiteral("主项脚1")));
    // Output once and last, yet it belongs on each page: the layout has to know of the footer
    // before it places the first line, to keep its height free.
    QVERIFY(r.outputBand(QStringLiteral("页脚1")));
}

// A small page so that breaks come after a few bands.
const char *kSmall = R"({
  "format": "oskavel-report", "version": 1,
  "page": {"width": 100, "height": 100, "margins": {"left": 10, "top": 10, "right": 10, "bottom": 10}},
  "font": {"families": ["WenQuanYi Micro Hei", "sans-serif"], "size": 10},
  "bands": [
    {"name": "Title", "height": 10, "repeat": true, "objects": [
      {"name": "Memo1", "x": 0, "y": 0, "width": 80, "height": 10, "text": "design title"}]},
    {"name": "Head", "height": 10, "objects": [
      {"name": "Memo4", "x": 0, "y": 0, "width": 80, "height": 10, "text": "template banner"}]},
    {"name": "Line", "height": 10, "objects": [
      {"name": "Memo18", "x": 0, "y": 0, "width": 80, "height": 10}]},
    {"name": "Totals", "height": 25, "objects": [
      {"name": "Memo27", "x": 0, "y": 0, "width": 80, "height": 10}]},
    {"name": "Foot", "height": 10, "pageFooter": true, "objects": [
      {"name": "PageNumber", "x": 0, "y": 0, "width": 80, "height": 10, "text": "[PAGE]/[PAGES]"}]}
  ]})";

// The usable height runs from 10 to 90. Foot takes 80 to 90 when it is output, which leaves 70 for
// the other bands: the title and six bands of 10. The positions expected by the tests follow from
// these numbers.
Template small()
{
    return Template::parse(QByteArray(kSmall), QStringLiteral("small.json"));
}

} // namespace

// Tests of layout set texts, output bands and then read the positions and texts of the finished
// Layout, without drawing anything. Tests of PDF, printer and preview compare their page counts
// with that same Layout, so a difference points to the output and not to the page breaks.
class TestReport : public QObject {
    Q_OBJECT
private slots:
    // The simplest whole bill, on the installed template: the texts set and the texts left alone,
    // the order of the bands, the margins and the look of a few objects.
    void oneLineBill()
    {
        Report r(Template::load(okv::reportPath(QStringLiteral("tongyong.json"))));
        buildBill(r, 1);
        const Layout layout = r.layout();
        QCOMPARE(layout.pageSize, QSizeF(210, 297));
        QCOMPARE(layout.pages.size(), 1);
        const Page &p = layout.pages.first();
        QCOMPARE(p.number, 1);

        QCOMPARE(textOf(p, QStringLiteral("Memo1")), QStringLiteral("示例公司内部领用单"));
        QCOMPARE(textOf(p, QStringLiteral("Memo9")), QStringLiteral("NBLY-260301-001"));
        QCOMPARE(textOf(p, QStringLiteral("Memo7")), QStringLiteral("备注'1"));
        QCOMPARE(textOf(p, QStringLiteral("Memo18")), lineName(1));
        QCOMPARE(textOf(p, QStringLiteral("Memo22")), QStringLiteral("箱"));
        QCOMPARE(textOf(p, QStringLiteral("Memo27")), QStringLiteral("10"));
        QCOMPARE(textOf(p, QStringLiteral("Memo28")), QStringLiteral("部门经理:张三"));
        // Not set by this bill: the template's own text stays.
        QCOMPARE(textOf(p, QStringLiteral("Memo29")), QStringLiteral("经手人:"));
        QCOMPARE(textOf(p, QStringLiteral("Memo4")), QStringLiteral("横幅"));
        QCOMPARE(textOf(p, QStringLiteral("PageNumber")), QStringLiteral("第 1 页 / 共 1 页"));

        // Bands follow each other in output order, the page footer sits on the bottom margin.
        const QStringList order{QStringLiteral("报表标题1"), QStringLiteral("主项头1"), QStringLiteral("主项头3"),
                                QStringLiteral("主项数据1"), QStringLiteral("主项脚1"), QStringLiteral("页脚1")};
        // Takes the bands in the order they were output and finds the outer top and bottom of each
        // one's items. Each band must begin at or below the end of the one before, so an overlap
        // or a swap fails with the band's name.
        double previousBottom = 0;
        for (const QString &band : order) {
            const auto items = inBand(p, band);
            QVERIFY2(!items.isEmpty(), qPrintable(band));
            double top = 1e9, bottom = 0;
            for (const TextItem &i : items) {
                top = qMin(top, i.rect.top());
                bottom = qMax(bottom, i.rect.bottom());
            }
            QVERIFY2(top >= previousBottom - kEps, qPrintable(band));
            previousBottom = bottom;
        }
        // The footer was the last band of the loop, so this is its lower edge: 285, the page
        // height less the bottom margin of 12.
        QCOMPARE(previousBottom, 297.0 - 12.0);
        // The side margins are 15, so items must lie between 15 and 195 on a page 210 wide, and
        // not above the top margin of 12.
        for (const TextItem &i : p.items)
            QVERIFY2(i.rect.left() >= 15 - kEps && i.rect.right() <= 195 + kEps && i.rect.top() >= 12 - kEps,
                     qPrintable(i.object + i.text));

        // One amount cell stands for the line's formatting: frame, alignment and font size come
        // from the template and must survive into the layout.
        const TextItem line = named(p, QStringLiteral("Memo24")).first();
        QVERIFY(line.frame);
        QVERIFY(line.align & Qt::AlignRight);
        QCOMPARE(line.font.pointSizeF(), 9.0);
        QVERIFY(named(p, QStringLiteral("Memo1")).first().font.bold());
    }

    // Enough lines for a first, a middle and a last page, since each kind has rules of its own for
    // the bill header, the headings and the totals.
    void longBillBreaksPages()
    {
        const int lines = 120;
        Report r(Template::load(okv::reportPath(QStringLiteral("tongyong.json"))));
        buildBill(r, lines);
        const Layout layout = r.layout();
        const int pages = layout.pages.size();
        // With only two pages there would be none that is neither first nor last, and the checks
        // of the middle pages would test nothing.
        QVERIFY(pages > 2);

        // The limit for the lines: the bottom margin's edge at 285 less the footer's height. The
        // height is read from the template, so a changed footer does not need a changed test.
        const double footerTop = 297.0 - 12.0
            - r.reportTemplate().bands().at(r.reportTemplate().bandIndex(QStringLiteral("页脚1"))).height;
        // Gathers the line names over all pages in print order. The comparison after the loop then
        // finds a line lost, doubled or swapped at a page break.
        QStringList printed;
        for (const Page &p : layout.pages) {
            QCOMPARE(textOf(p, QStringLiteral("PageNumber")),
                     QStringLiteral("第 %1 页 / 共 %2 页").arg(p.number).arg(pages));
            // Title and column headings open every page; the bill header only the first.
            QCOMPARE(textOf(p, QStringLiteral("Memo1")), QStringLiteral("示例公司内部领用单"));
            // The whole rectangle is compared, so a repeated title must stand at the same place
            // and in the same size as on the first page.
            QCOMPARE(named(p, QStringLiteral("Memo1")).first().rect,
                     named(layout.pages.first(), QStringLiteral("Memo1")).first().rect);
            const auto headings = inBand(p, QStringLiteral("主项头3"));
            QCOMPARE(headings.size(), 7);
            QCOMPARE(headings.first().text, QStringLiteral("名称"));
            QCOMPARE(named(p, QStringLiteral("Memo9")).size(), p.number == 1 ? 1 : 0);

            const auto names = named(p, QStringLiteral("Memo18"));
            QVERIFY(!names.isEmpty());
            QVERIFY(names.first().rect.top() >= headings.first().rect.bottom() - kEps);
            for (int i = 0; i < names.size(); ++i) {
                printed << names.at(i).text;
                QVERIFY(names.at(i).rect.bottom() <= footerTop + kEps);
                // Lines on a page touch exactly, with no gap and no overlap; the first has no line
                // above it and was checked against the headings instead.
                if (i > 0)
                    QCOMPARE(names.at(i).rect.top(), names.at(i - 1).rect.bottom());
            }
            // A page ends only when the next line would not fit.
            if (p.number < pages)
                QVERIFY(names.last().rect.bottom() + names.last().rect.height() > footerTop + kEps);
            // The totals were output once, after the lines, and must appear on the last page
            // alone.
            QCOMPARE(named(p, QStringLiteral("Memo27")).size(), p.number == pages ? 1 : 0);
        }
        QStringList expected;
        for (int i = 1; i <= lines; ++i)
            expected << lineName(i);
        QCOMPARE(printed, expected);

        // On the last page the totals must also stand below the last line, not merely be present.
        const Page &last = layout.pages.last();
        QVERIFY(named(last, QStringLiteral("Memo27")).first().rect.top()
                >= named(last, QStringLiteral("Memo18")).last().rect.bottom() - kEps);
        QCOMPARE(textOf(last, QStringLiteral("Memo27")), QString::number(lines * 10));
    }

    // Each band keeps the texts of the moment it was output; later changes
    // touch only later bands, and the renderer itself never rewrites a text.
    void bandsSnapshotTheirTexts()
    {
        Report r(small());
        // Before any setText, reading an object gives the text written in the template.
        QCOMPARE(r.text(QStringLiteral("Memo4")), QStringLiteral("template banner"));
        QVERIFY(r.outputBand(QStringLiteral("Title")));
        QVERIFY(r.outputBand(QStringLiteral("Head")));
        for (int i = 1; i <= 8; ++i) {
            QVERIFY(r.setText(QStringLiteral("Memo18"), QString::number(i)));
            QVERIFY(r.outputBand(QStringLiteral("Line")));
        }
        // Memo1 belongs to Title, which is already output. Page 2 repeats Title after this change
        // and must still show the old text, because the repeat uses the stored texts and not the
        // current ones.
        QVERIFY(r.setText(QStringLiteral("Memo1"), QStringLiteral("changed late")));
        QVERIFY(r.setText(QStringLiteral("Memo27"), QStringLiteral("total")));
        QVERIFY(r.outputBand(QStringLiteral("Totals")));
        QVERIFY(r.outputBand(QStringLiteral("Foot")));

        // 80 mm usable, 10 for the footer: title, head, 5 lines | title, 3 lines, totals.
        const Layout layout = r.layout();
        QCOMPARE(layout.pages.size(), 2);
        const Page &p1 = layout.pages.at(0), &p2 = layout.pages.at(1);
        // Title and Head take 10 to 30 on the first page, and five lines fill 30 to 80, where the
        // footer begins. The sixth would end at 90, so it opens the second page.
        QCOMPARE(named(p1, QStringLiteral("Memo18")).size(), 5);
        QCOMPARE(named(p2, QStringLiteral("Memo18")).first().text, QStringLiteral("6"));
        // The top margin of 10 and the repeated title of 10 put the first line at 20.
        QCOMPARE(named(p2, QStringLiteral("Memo18")).first().rect.top(), 20.0);
        QCOMPARE(textOf(p1, QStringLiteral("Memo1")), QStringLiteral("design title"));
        QCOMPARE(textOf(p2, QStringLiteral("Memo1")), QStringLiteral("design title"));
        QCOMPARE(textOf(p1, QStringLiteral("Memo4")), QStringLiteral("template banner"));
        // Head is not marked as repeated, so it stays on the first page.
        QCOMPARE(named(p2, QStringLiteral("Memo4")).size(), 0);
        QCOMPARE(textOf(p2, QStringLiteral("Memo27")), QStringLiteral("total"));
        // Three lines of 10 from 20 end at 50, and the totals follow directly.
        QCOMPARE(named(p2, QStringLiteral("Memo27")).first().rect.top(), 50.0);
        QCOMPARE(textOf(p1, QStringLiteral("PageNumber")), QStringLiteral("1/2"));
        // The footer keeps to the bottom, 100 less the margin of 10 less its height of 10,
        // although the totals end at 75.
        QCOMPARE(named(p2, QStringLiteral("PageNumber")).first().rect.top(), 80.0);
    }

    void breaksAndLookups()
    {
        // Totals that do not fit below the last line move to a page of their own, under the repeated title.
        {
            // The title and five lines end at 70. The totals need 25 and would end at 95, past the
            // footer's top at 80, so the whole band moves on and is not cut.
            Report r(small());
            r.outputBand(QStringLiteral("Title"));
            for (int i = 0; i < 5; ++i)
                r.outputBand(QStringLiteral("Line"));
            r.outputBand(QStringLiteral("Totals"));
            r.outputBand(QStringLiteral("Foot"));
            const Layout layout = r.layout();
            QCOMPARE(layout.pages.size(), 2);
            QCOMPARE(inBand(layout.pages.at(1), QStringLiteral("Line")).size(), 0);
            QCOMPARE(named(layout.pages.at(1), QStringLiteral("Memo1")).size(), 1);
            QCOMPARE(named(layout.pages.at(1), QStringLiteral("Memo27")).first().rect.top(), 20.0);
        }
        // Without a page footer output the bands use the whole page and no number prints.
        {
            // Eight lines of 10 fill 10 to 90 to the last millimetre. A band that ends exactly on
            // the limit still fits, and no room is kept for a footer that was not output.
            Report r(small());
            for (int i = 0; i < 8; ++i)
                r.outputBand(QStringLiteral("Line"));
            const Layout layout = r.layout();
            QCOMPARE(layout.pages.size(), 1);
            QCOMPARE(named(layout.pages.first(), QStringLiteral("PageNumber")).size(), 0);
        }
        // Names are found regardless of case; unknown names change nothing.
        {
            Report r(small());
            QVERIFY(r.setText(QStringLiteral("memo18"), QStringLiteral("x")));
            QCOMPARE(r.text(QStringLiteral("MEMO18")), QStringLiteral("x"));
            QVERIFY(r.outputBand(QStringLiteral("LINE")));
            QVERIFY(!r.setText(QStringLiteral("Memo35"), QStringLiteral("y")));
            QCOMPARE(r.text(QStringLiteral("Memo35")), QString());
            QVERIFY(!r.outputBand(QStringLiteral("主项头2")));
            // The refused band is not counted, so only the Line output above remains.
            QCOMPARE(r.outputCount(), 1);
            QCOMPARE(textOf(r.layout().pages.first(), QStringLiteral("Memo18")), QStringLiteral("x"));
        }
        // Nothing output still gives one (empty) page to print.
        {
            const Layout layout = Report(small()).layout();
            QCOMPARE(layout.pages.size(), 1);
            QVERIFY(layout.pages.first().items.isEmpty());
        }
    }

    // Each row breaks one thing in the small template, which is otherwise valid, so the reason
    // expected in the message can come from that change alone.
    void badTemplates_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("reason");
        const QByteArray good(kSmall);
        // Replaces each occurrence of the given text in a fresh copy. The text must match the
        // template to the letter, blanks included: a replacement that finds nothing leaves a valid
        // template, and the row fails because it loads.
        auto with = [&](const char *from, const char *to) {
            QByteArray b = good;
            b.replace(from, to);
            return b;
        };
        QTest::newRow("missing") << QByteArray() << QStringLiteral("找不到报表模板文件");
        // A single blank and not an empty array, since empty content means that no file is
        // written.
        QTest::newRow("empty file") << QByteArray(" ") << QStringLiteral("格式错误");
        QTest::newRow("not json") << QByteArray("<frf/>") << QStringLiteral("格式错误");
        QTest::newRow("other json") << QByteArray(R"({"bands": []})") << QStringLiteral("不是报表模板");
        QTest::newRow("no bands") << with(R"("bands": [)", R"("none": [)") << QStringLiteral("没有带区");
        // Moved down by 5, the object of height 10 ends at 15 in a band only 10 high.
        QTest::newRow("object outside band") << with(R"("x": 0, "y": 0, "width": 80, "height": 10, "text": "design)",
                                                     R"("x": 0, "y": 5, "width": 80, "height": 10, "text": "design)")
                                             << QStringLiteral("Memo1");
        // Differs from the existing Memo18 only in case. Names are looked up regardless of case,
        // so the two could not be told apart; the message must show the second one's spelling.
        QTest::newRow("duplicate object") << with(R"("name": "Memo27")", R"("name": "memo18")")
                                          << QStringLiteral("memo18");
        QTest::newRow("duplicate band") << with(R"("name": "Head")", R"("name": "title")") << QStringLiteral("title");
        // Margins of 95 and 10 make 105 on a page 100 wide, leaving no width to print on.
        QTest::newRow("margins eat page") << with(R"("left": 10,)", R"("left": 95,)") << QStringLiteral("页边距");
        // With Totals repeated as well, the repeated bands need 10 and 75, more than the 80
        // usable, so no page would have room for a line.
        QTest::newRow("repeats fill page") << with(R"("name": "Totals", "height": 25,)",
                                                   R"("name": "Totals", "height": 75, "repeat": true,)")
                                           << QStringLiteral("占满");
    }

    void badTemplates()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tongyong.json"));
        if (!content.isEmpty()) {
            // The file object ends with this block, which closes the file and puts the bytes on
            // disk before the template is loaded.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        try {
            // Loading must throw. If it returns, the next line fails the test, so a bad template
            // accepted in silence is noticed.
            Template::load(path);
            QFAIL("loaded");
        } catch (const ReportError &e) {
            // The user has to learn which file is at fault and why, so the message must hold both
            // the full path and the reason.
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            QVERIFY2(e.message().contains(reason), qPrintable(e.message()));
        }
    }

    // The path exists but cannot be read as a file, a different case from a missing one. The error
    // must still name the path.
    void unreadableTemplate()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("pandian.json"));
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        try {
            Template::load(path);
            QFAIL("loaded");
        } catch (const ReportError &e) {
            QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        }
    }

    // Every name any print fills or outputs is in the installed templates.
    void installedTemplates_data()
    {
        // The rows list what the prints use, not all that the templates contain: extra objects in
        // a template do no harm here. lineObjects are those whose values change with each line.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("bands");
        QTest::addColumn<QStringList>("objects");
        QTest::addColumn<QStringList>("lineObjects");
        // Spells out the numbered names: memos({1, 5}) gives Memo1 and Memo5.
        auto memos = [](std::initializer_list<int> numbers) {
            QStringList out;
            for (int n : numbers)
                out << QStringLiteral("Memo%1").arg(n);
            return out;
        };
        const QStringList bills{QStringLiteral("报表标题1"), QStringLiteral("主项头1"), QStringLiteral("主项头3"),
                                QStringLiteral("主项数据1"), QStringLiteral("主项脚1"), QStringLiteral("页脚1")};
        QTest::newRow("tongyong") << QStringLiteral("tongyong.json") << bills
                                  << memos({1, 2, 3, 4, 5, 7, 9, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31})
                                  << memos({18, 19, 20, 21, 22, 23, 24});
        QTest::newRow("tongyong2") << QStringLiteral("tongyong2.json") << bills
                                   << memos({1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
                                             29, 30, 31})
                                   << memos({18, 19, 20, 21, 22, 23, 24});
        // The shared list is constant, so the extra heading band is added to a copy.
        QTest::newRow("tongyong1") << QStringLiteral("tongyong1.json") << (QStringList(bills) << QStringLiteral("主项头2"))
                                   << memos({1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24,
                                             25, 26, 27, 28, 29, 30, 31, 33, 35})
                                   << memos({18, 19, 20, 21, 22, 23, 24, 35});
        QTest::newRow("pandian") << QStringLiteral("pandian.json")
                                 << QStringList{QStringLiteral("报表标题1"), QStringLiteral("主项头3"),
                                                QStringLiteral("主项数据1"), QStringLiteral("主项脚1"),
                                                QStringLiteral("页脚1")}
                                 << memos({1, 5, 6, 7, 8, 9, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 33})
                                 << memos({5, 6, 7, 18, 19, 20, 21, 22, 23, 24, 33});
    }

    void installedTemplates()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, bands);
        QFETCH(QStringList, objects);
        QFETCH(QStringList, lineObjects);
        const Template t = Template::load(okv::reportPath(file));
        QCOMPARE(t.pageSize(), QSizeF(210, 297));
        // Bands are checked first. Each row includes 主项数据1, so its index is known to be valid when
        // the line band is fetched below.
        for (const QString &b : bands)
            QVERIFY2(t.bandIndex(b) >= 0, qPrintable(b));
        for (const QString &o : objects)
            QVERIFY2(t.hasObject(o), qPrintable(o));
        // A line value outside the line band would not print with its own line.
        const auto &line = t.bands().at(t.bandIndex(QStringLiteral("主项数据1")));
        // This comparison is case-sensitive, unlike the report's own lookup, so the line band must
        // spell these names exactly as listed.
        QStringList inLine;
        for (const auto &o : line.objects)
            inLine << o.name;
        for (const QString &o : lineObjects)
            QVERIFY2(inLine.contains(o), qPrintable(o));
    }

    void reportPathFollowsExecutableDir()
    {
        // The folder is a setting of the whole program. It is put back before the comparison,
        // because a failed comparison leaves the test at once and later tests would look for their
        // templates in the wrong place.
        okv::config::setExecutableDir(QStringLiteral("/opt/okv"));
        const QString path = okv::reportPath(QStringLiteral("pandian.json"));
        okv::config::setExecutableDir(QString());
        QCOMPARE(path, QStringLiteral("/opt/okv/reports/pandian.json"));
    }

    void pdfAndPrinterShareTheLayout()
    {
        Report r(Template::load(okv::reportPath(QStringLiteral("tongyong.json"))));
        buildBill(r, 120);
        // The page count of the layout is the measure for both files below.
        const int pages = r.layout().pages.size();
        QTemporaryDir dir;

        const QString pdf = dir.filePath(QStringLiteral("bill.pdf"));
        r.writePdf(pdf);
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        QCOMPARE(pageObjects(bytes), pages);

        QPrinter printer;
        // Printing to a PDF file goes through the printer's path without needing a real printer,
        // and leaves a file whose pages can be counted.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("printed.pdf")));
        r.print(&printer);
        // The template's 210 by 297 must have reached the printer as A4.
        QCOMPARE(printer.pageLayout().pageSize().id(), QPageSize::A4);
        QFile printed(printer.outputFileName());
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QCOMPARE(pageObjects(printed.readAll()), pages);

        // The warning is expected when the target folder does not exist. It must be announced
        // before the call, and the test fails if it does not come.
        QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
        try {
            r.writePdf(dir.filePath(QStringLiteral("no/such/folder/bill.pdf")));
            QFAIL("written");
        } catch (const ReportError &e) {
            QVERIFY(e.message().contains(QStringLiteral("no/such/folder/bill.pdf")));
        }
    }

    void previewRunsThroughTheModalHook()
    {
        Report r(Template::load(okv::reportPath(QStringLiteral("tongyong.json"))));
        buildBill(r, 40);
        okvtest::ModalRecorder modal;
        // Stays at -1 if the dialog holds no preview widget, so that case cannot pass for a page
        // count.
        int previewPages = -1;
        modal.handler = [&](QDialog *d) {
            auto *preview = d->findChild<QPrintPreviewWidget *>();
            if (preview) {
                // The handler does not show the dialog, so the pages are built here on request;
                // the count is read only after that.
                preview->updatePreview();
                previewPages = preview->pageCount();
            }
            return int(QDialog::Accepted);
        };
        // The handler's answer must come back through preview as its own result.
        QCOMPARE(r.preview(nullptr), int(QDialog::Accepted));
        QCOMPARE(modal.shown, QStringList{QStringLiteral("ReportPreview")});
        QCOMPARE(previewPages, r.layout().pages.size());
        // With a single page the equal counts would say little about page breaks in the preview.
        QVERIFY(previewPages > 1);
    }

    // A person reads the bill at once, zooms from the keyboard, and printing
    // to a file proposes the bill's number.
    void previewOpensAtPageWidthAndZoomsFromKeys()
    {
        Report r(Template::load(okv::reportPath(QStringLiteral("tongyong.json"))));
        buildBill(r, 3);
        // The blanks around the number must be gone from the name the printer gets.
        r.setDocumentName(QStringLiteral(" RK260115-007 "));
        okvtest::ModalRecorder modal;
        QString docName;
        double atOpening = 0, afterIn = 0, afterEqual = 0, afterOut = 0, wholePage = 0;
        QPrintPreviewWidget::ZoomMode mode = QPrintPreviewWidget::CustomZoom;
        modal.handler = [&](QDialog *d) {
            docName = static_cast<QPrintPreviewDialog *>(d)->printer()->docName();
            auto *preview = d->findChild<QPrintPreviewWidget *>();
            d->show();
            d->activateWindow();
            // Key presses need an active window. The failure is reported by qFail and an explicit
            // return, because QVERIFY returns no value and cannot stand in a function that gives
            // back an int.
            if (!preview || !QTest::qWaitForWindowActive(d)) {
                QTest::qFail("the preview did not become active", __FILE__, __LINE__);
                return int(QDialog::Rejected);
            }
            // Mode and factor are read before the first key, as zooming changes both.
            mode = preview->zoomMode();
            atOpening = preview->zoomFactor();
            QTest::keyClick(preview, Qt::Key_Plus, Qt::ControlModifier);
            afterIn = preview->zoomFactor();
            // On many keyboards plus is the shifted equals key, so Ctrl with equals must zoom in
            // as well, without Shift.
            QTest::keyClick(preview, Qt::Key_Equal, Qt::ControlModifier);
            afterEqual = preview->zoomFactor();
            // Two steps out after two steps in: the result must fall below even the first step in,
            // which a single step out would not show.
            QTest::keyClick(preview, Qt::Key_Minus, Qt::ControlModifier);
            QTest::keyClick(preview, Qt::Key_Minus, Qt::ControlModifier);
            afterOut = preview->zoomFactor();
            // Fits the whole page into the same window, to give a measure for the factor at
            // opening that does not depend on the screen.
            preview->fitInView();
            wholePage = preview->zoomFactor();
            d->hide();
            return int(QDialog::Accepted);
        };
        QCOMPARE(r.preview(nullptr), int(QDialog::Accepted));
        QCOMPARE(docName, QStringLiteral("RK260115-007"));
        QCOMPARE(mode, QPrintPreviewWidget::FitToWidth);
        // A portrait page at its width is larger than the whole page in view.
        QVERIFY2(atOpening > wholePage * 1.2, qPrintable(QStringLiteral("%1 %2").arg(atOpening).arg(wholePage)));
        QVERIFY(afterIn > atOpening);
        QVERIFY(afterEqual > afterIn);
        QVERIFY(afterOut < afterEqual);
        QVERIFY(afterOut < afterIn);
    }

    // A printed bill carries its number into the print job.
    void billPrintNamesItsNumber()
    {
        okv::billprint::PartyBillHeader h;
        h.title = QStringLiteral("验收入库单");
        h.billNo = QStringLiteral("RK260115-003");
        // The header alone is enough: the number must be carried over even for a bill without
        // lines. The second builder takes its template by name and must carry the number too.
        QCOMPARE(okv::billprint::buildPartyBillReport(h, {}).documentName(), h.billNo);
        okv::billprint::BillPrint p;
        p.templateName = QStringLiteral("tongyong.json");
        p.billNo = QStringLiteral("DB260115-004");
        QCOMPARE(okv::billprint::buildBillReport(p).documentName(), p.billNo);
    }

    // A number with a folder separator still makes one file name; a bill
    // without a number keeps the template's name.
    void documentNameIsAFileName_data()
    {
        // The source's "A/B\\C" is A/B\C, so both kinds of separator become a hyphen. A number of
        // blanks only counts as none, and the name is then that of the template file without its
        // ending.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::newRow("number") << QStringLiteral("XS260115-012") << QStringLiteral("XS260115-012");
        QTest::newRow("separators") << QStringLiteral("A/B\\C") << QStringLiteral("A-B-C");
        QTest::newRow("none") << QStringLiteral("  ") << QStringLiteral("tongyong");
    }
    void documentNameIsAFileName()
    {
        QFETCH(QString, number);
        QFETCH(QString, name);
        Report r(Template::load(okv::reportPath(QStringLiteral("tongyong.json"))));
        r.setDocumentName(number);
        QCOMPARE(r.documentName(), name);
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        QTemporaryDir dir;
        // Even a print made only for its name writes a file; it goes to the temporary folder,
        // which is removed with the test.
        printer.setOutputFileName(dir.filePath(QStringLiteral("x.pdf")));
        buildBill(r, 1);
        // The name must hold in the print job too, not just in the report.
        r.print(&printer);
        QCOMPARE(printer.docName(), name);
    }

private:
    // Counts the pages of a PDF by its page objects, without a PDF reader.
    static int pageObjects(const QByteArray &pdf)
    {
        int n = 0;
        // The lookahead leaves out /Type /Pages, the node that groups the pages, which would
        // otherwise add to the count. Blanks between the two words are optional. Latin-1 turns
        // each byte into one character, so binary data in the file cannot upset the search.
        auto it = QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)")).globalMatch(QString::fromLatin1(pdf));
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    }
};

// Supplies the main function with the application object that the printer and the preview dialog
// need.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
