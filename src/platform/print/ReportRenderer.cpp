/*
 * Turns a JSON report template and the texts filled into it into pages, and paints these to a
 * printer, a PDF file or a preview. Template::load and parse check the file and reject a bad one
 * with a ReportError, so the later steps rely on valid sizes and unique names. A caller then sets
 * object texts and outputs bands in reading order; each output keeps the texts of that moment.
 * Layout places the recorded outputs on pages in millimetres, and paint converts them to the
 * device's units, so the three ways of output share one page division.
 */
#include "ReportRenderer.h"

#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QToolBar>

namespace okv::report {

namespace {

const QString kFormat = QStringLiteral("oskavel-report");
// Rounding in hand-written templates must not turn a fitting object into an error.
constexpr double kSlack = 0.001;

QString malformed(const QString &origin, const QString &detail)
{
    return QStringLiteral("报表模板文件格式错误：%1（%2）").arg(origin, detail);
}

// A missing value, or one that is not a JSON number (such as "210" in quotes), gives the fallback.
// The default of -1 lets the callers' range checks reject an absent size or position with the same
// test as a negative one.
double number(const QJsonObject &o, const char *key, double fallback = -1)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toDouble() : fallback;
}

// An absent alignment means left. An unknown word clears `ok`, so that the parser refuses it
// instead of quietly printing to the left.
Qt::Alignment alignmentOf(const QString &word, bool *ok)
{
    *ok = true;
    if (word.isEmpty() || word == QLatin1String("left"))
        return Qt::AlignLeft;
    if (word == QLatin1String("center"))
        return Qt::AlignHCenter;
    if (word == QLatin1String("right"))
        return Qt::AlignRight;
    *ok = false;
    return Qt::AlignLeft;
}

QFont fontFor(const Template &t, const TextObject &o)
{
    QFont f;
    f.setFamilies(t.fontFamilies());
    // An object's size of 0, which the parser sets when none is given, falls back to the
    // template's.
    f.setPointSizeF(o.fontSize > 0 ? o.fontSize : t.fontSize());
    f.setBold(o.bold);
    return f;
}

// The printer's own margins would shift our layout; we place everything
// from the paper's corner.
void setPaper(QPrinter *printer, const Template &t, const QString &documentName)
{
    const QSizeF s = t.pageSize();
    const bool landscape = s.width() > s.height();
    // The paper is given upright and turned by the orientation: a 297 x 210 template becomes a 210
    // x 297 page set to landscape. Passing the wide size together with landscape would turn it
    // twice.
    const QSizeF portrait = landscape ? s.transposed() : s;
    printer->setPageSize(QPageSize(portrait, QPageSize::Millimeter));
    printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setFullPage(true);
    printer->setDocName(documentName);
}

void printLayout(QPrinter *printer, const Layout &layout)
{
    QPainter painter;
    if (!painter.begin(printer))
        throw ReportError(QStringLiteral("无法开始打印：%1").arg(printer->printerName()));
    for (int i = 0; i < layout.pages.size(); ++i) {
        // Beginning to paint has already opened the first page; a new page before it would leave a
        // blank sheet.
        if (i > 0)
            printer->newPage();
        Report::paint(&painter, layout.pages.at(i));
    }
    painter.end();
}

} // namespace

Template Template::load(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        throw ReportError(QStringLiteral("找不到报表模板文件：%1").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("报表模板文件无法打开：%1（%2）").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    // readAll returns what it got before an error, so the error is asked for separately, lest a
    // cut-off file be reported as malformed JSON.
    if (file.error() != QFileDevice::NoError)
        throw ReportError(QStringLiteral("报表模板文件无法读取：%1（%2）").arg(path, file.errorString()));
    return parse(data, path);
}

// Builds the template from the outside in: page, margins, font, then bands with their objects,
// because the inner checks need the content size worked out before them. `origin` names the
// template in error messages and becomes its path, from which a default document name is made.
Template Template::parse(const QByteArray &json, const QString &origin)
{
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
    if (perr.error != QJsonParseError::NoError)
        throw ReportError(malformed(origin, QStringLiteral("第 %1 个字符处：%2").arg(perr.offset).arg(perr.errorString())));
    if (!doc.isObject())
        throw ReportError(malformed(origin, QStringLiteral("不是报表模板")));
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != kFormat)
        throw ReportError(malformed(origin, QStringLiteral("不是报表模板")));
    if (root.value(QLatin1String("version")).toInt() != 1)
        throw ReportError(malformed(origin, QStringLiteral("不支持的版本")));

    Template t;
    t.m_path = origin;

    const QJsonObject page = root.value(QLatin1String("page")).toObject();
    const double pw = number(page, "width"), ph = number(page, "height");
    if (pw <= 0 || ph <= 0)
        throw ReportError(malformed(origin, QStringLiteral("纸张大小无效")));
    t.m_pageSize = QSizeF(pw, ph);
    const QJsonObject margins = page.value(QLatin1String("margins")).toObject();
    // This order fixes the indexes of m_margins; layout reads 0 as left, 1 as top and 3 as bottom.
    // A margin not given is 0.
    const char *sides[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        t.m_margins[i] = number(margins, sides[i], 0);
        if (t.m_margins[i] < 0)
            throw ReportError(malformed(origin, QStringLiteral("页边距无效")));
    }
    // The area inside the margins, to which bands and objects are held. A page 210 wide with
    // margins of 10 on both sides leaves 190.
    const double contentWidth = pw - t.m_margins[0] - t.m_margins[2];
    const double contentHeight = ph - t.m_margins[1] - t.m_margins[3];
    if (contentWidth <= 0 || contentHeight <= 0)
        throw ReportError(malformed(origin, QStringLiteral("页边距无效")));

    const QJsonObject font = root.value(QLatin1String("font")).toObject();
    for (const QJsonValue &f : font.value(QLatin1String("families")).toArray())
        if (!f.toString().isEmpty())
            t.m_families << f.toString();
    // Empty names and values that are no strings were dropped above, so a list holding only such
    // entries is refused too.
    if (t.m_families.isEmpty())
        throw ReportError(malformed(origin, QStringLiteral("缺少字体")));
    t.m_fontSize = number(font, "size", 10);
    if (t.m_fontSize <= 0)
        throw ReportError(malformed(origin, QStringLiteral("字号无效")));

    const QJsonValue bandsValue = root.value(QLatin1String("bands"));
    if (!bandsValue.isArray() || bandsValue.toArray().isEmpty())
        throw ReportError(malformed(origin, QStringLiteral("没有带区")));

    QSet<QString> bandNames, objectNames;
    bool haveFooter = false;
    double footerHeight = 0, repeatHeight = 0;
    for (const QJsonValue &bv : bandsValue.toArray()) {
        const QJsonObject bo = bv.toObject();
        Band band;
        band.name = bo.value(QLatin1String("name")).toString();
        if (band.name.isEmpty())
            throw ReportError(malformed(origin, QStringLiteral("带区缺少名称")));
        // Names are compared in folded case because bandIndex finds a band without regard to case;
        // two names differing only in case would hide the second.
        if (bandNames.contains(band.name.toCaseFolded()))
            throw ReportError(malformed(origin, QStringLiteral("带区名称重复：%1").arg(band.name)));
        bandNames.insert(band.name.toCaseFolded());
        band.height = number(bo, "height");
        if (band.height <= 0 || band.height > contentHeight + kSlack)
            throw ReportError(malformed(origin, QStringLiteral("带区 %1 的高度无效").arg(band.name)));
        band.repeat = bo.value(QLatin1String("repeat")).toBool();
        band.pageFooter = bo.value(QLatin1String("pageFooter")).toBool();
        if (band.pageFooter) {
            // The footer has a fixed place at the bottom of the page, while a repeated band flows
            // from the top, so one band cannot be both.
            if (haveFooter || band.repeat)
                throw ReportError(malformed(origin, QStringLiteral("带区 %1：页脚只能有一个且不能重复").arg(band.name)));
            haveFooter = true;
            footerHeight = band.height;
        }
        if (band.repeat)
            repeatHeight += band.height;

        for (const QJsonValue &ov : bo.value(QLatin1String("objects")).toArray()) {
            const QJsonObject oo = ov.toObject();
            TextObject obj;
            obj.name = oo.value(QLatin1String("name")).toString();
            // An object without a name is allowed; its errors then name the band it stands in.
            const QString where = obj.name.isEmpty() ? band.name : obj.name;
            if (!obj.name.isEmpty()) {
                // Object names are unique over the whole template, not just within a band, since
                // setText looks an object up by its name alone.
                if (objectNames.contains(obj.name.toCaseFolded()))
                    throw ReportError(malformed(origin, QStringLiteral("对象名称重复：%1").arg(obj.name)));
                objectNames.insert(obj.name.toCaseFolded());
            }
            const double x = number(oo, "x"), y = number(oo, "y");
            const double w = number(oo, "width"), h = number(oo, "height");
            // Positions count from the left margin and the band's top edge. With a content width
            // of 190, x 100 and width 90.0005 pass within the slack, while width 90.01 is refused.
            // An absent x, y, width or height arrives as -1 and fails here.
            if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > contentWidth + kSlack
                || y + h > band.height + kSlack)
                throw ReportError(malformed(origin, QStringLiteral("对象 %1 的位置或大小超出带区").arg(where)));
            obj.rect = QRectF(x, y, w, h);
            obj.text = oo.value(QLatin1String("text")).toString();
            obj.fontSize = number(oo, "fontSize", 0);
            obj.bold = oo.value(QLatin1String("bold")).toBool();
            bool ok = false;
            // Text is always centred vertically; the template chooses only the horizontal side.
            obj.align = alignmentOf(oo.value(QLatin1String("align")).toString(), &ok) | Qt::AlignVCenter;
            if (!ok)
                throw ReportError(malformed(origin, QStringLiteral("对象 %1 的对齐方式无效").arg(where)));
            obj.frame = oo.value(QLatin1String("frame")).toBool();
            band.objects << obj;
        }
        t.m_bands << band;
    }
    // Otherwise a continuation page would have no room for a single line.
    if (repeatHeight + footerHeight >= contentHeight)
        throw ReportError(malformed(origin, QStringLiteral("重复带区和页脚占满了整页")));
    return t;
}

int Template::bandIndex(const QString &name) const
{
    for (int i = 0; i < m_bands.size(); ++i)
        if (m_bands.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool Template::hasObject(const QString &name) const
{
    for (const Band &b : m_bands)
        for (const TextObject &o : b.objects)
            if (!o.name.isEmpty() && o.name.compare(name, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

Report::Report(Template tpl) : m_template(std::move(tpl))
{
    // Starts m_texts with the template's own texts, in the same order as bands and objects, so
    // that m_texts[band][slot] belongs to the object at those indexes. objectSlot, setText and
    // layout depend on this match.
    for (const Band &b : m_template.bands()) {
        QStringList texts;
        for (const TextObject &o : b.objects)
            texts << o.text;
        m_texts << texts;
    }
}

int Report::objectSlot(const QString &name, int *band) const
{
    // Without this test an empty name would match the first unnamed object and its text could be
    // overwritten.
    if (name.isEmpty())
        return -1;
    const auto &bands = m_template.bands();
    for (int b = 0; b < bands.size(); ++b)
        for (int i = 0; i < bands.at(b).objects.size(); ++i)
            if (bands.at(b).objects.at(i).name.compare(name, Qt::CaseInsensitive) == 0) {
                *band = b;
                return i;
            }
    return -1;
}

bool Report::setText(const QString &object, const QString &text)
{
    int band = -1;
    const int slot = objectSlot(object, &band);
    if (slot < 0)
        return false;
    // The text stays until it is set again, so a band output for several rows carries over what a
    // row does not set. Bands already output are not changed.
    m_texts[band][slot] = text;
    return true;
}

QString Report::text(const QString &object) const
{
    int band = -1;
    const int slot = objectSlot(object, &band);
    return slot < 0 ? QString() : m_texts.at(band).at(slot);
}

bool Report::outputBand(const QString &band)
{
    const int b = m_template.bandIndex(band);
    if (b < 0)
        return false;
    // Records the band with a copy of its present texts; nothing is placed yet. This lets a caller
    // output one band again and again with new texts between.
    m_outputs.append(Output{b, m_texts.at(b)});
    return true;
}

// Works from the recorded outputs without changing them, so it can be called again. It runs twice
// over the pages: the first pass places the flow and finds the number of pages, the second adds
// the footer and fills in page numbers.
Layout Report::layout() const
{
    const Template &t = m_template;
    const auto &bands = t.bands();
    const double left = t.margin(0), top = t.margin(1);

    // The last page footer output is the one every page carries.
    int footer = -1;
    for (int i = 0; i < m_outputs.size(); ++i)
        if (bands.at(m_outputs.at(i).band).pageFooter)
            footer = i;
    // The flow must end here. On a page 297 high with a bottom margin of 10 and a footer of 8,
    // that is 279; without a footer it is 287.
    const double footerTop = t.pageSize().height() - t.margin(3)
        - (footer >= 0 ? bands.at(m_outputs.at(footer).band).height : 0);

    Layout layout;
    layout.pageSize = t.pageSize();
    layout.pages.append(Page{});
    double y = top;
    bool onlyRepeats = true; // nothing of the flow on this page yet

    // Adds a band's objects to a page, moved from band to paper coordinates. Callers fetch the
    // page anew by last(), because appending a page may move the list's elements and leave an
    // older reference dangling.
    auto place = [&](Page &page, int b, const QStringList &texts, double at) {
        const Band &band = bands.at(b);
        for (int i = 0; i < band.objects.size(); ++i) {
            const TextObject &o = band.objects.at(i);
            page.items.append(TextItem{o.name, band.name, texts.at(i),
                                       o.rect.translated(left, at), fontFor(t, o), o.align, o.frame});
        }
    };

    QList<int> repeatOrder;
    QHash<int, QStringList> repeatTexts;
    for (const Output &out : m_outputs) {
        const Band &band = bands.at(out.band);
        if (band.pageFooter)
            continue;
        // The first band of the flow does not break the page, or the report would begin with an
        // empty one. After a break the band is placed without a second check, so one output opens
        // at most one page.
        if (y + band.height > footerTop + kSlack && !onlyRepeats) {
            layout.pages.append(Page{});
            y = top;
            for (int r : repeatOrder) {
                // The band being output follows directly below; repeating it here as well would
                // print it twice.
                if (r == out.band)
                    continue;
                place(layout.pages.last(), r, repeatTexts.value(r), y);
                y += bands.at(r).height;
            }
        }
        place(layout.pages.last(), out.band, out.texts, y);
        y += band.height;
        onlyRepeats = false;
        if (band.repeat) {
            if (!repeatOrder.contains(out.band))
                repeatOrder.append(out.band);
            // Later pages repeat the newest texts of the band, while its place among the repeated
            // bands stays that of its first output.
            repeatTexts.insert(out.band, out.texts);
        }
    }

    // The total is known only now that the flow is placed, which is why the numbers are not filled
    // in earlier.
    const QString total = QString::number(layout.pages.size());
    for (int p = 0; p < layout.pages.size(); ++p) {
        Page &page = layout.pages[p];
        page.number = p + 1;
        if (footer >= 0)
            place(page, m_outputs.at(footer).band, m_outputs.at(footer).texts, footerTop);
        for (TextItem &item : page.items) {
            // Replaced in bands of the flow as well as in the footer. The closing bracket keeps
            // [PAGE] from matching inside [PAGES]: on page 2 of 3, "[PAGE]/[PAGES]" becomes "2/3".
            item.text.replace(QLatin1String("[PAGE]"), QString::number(page.number));
            item.text.replace(QLatin1String("[PAGES]"), total);
        }
    }
    return layout;
}

void Report::paint(QPainter *painter, const Page &page)
{
    // Device units per millimetre: at 300 dpi, 300 / 25.4 = 11.8, which makes the frame's 0.2 mm
    // line about 2.4 units wide. Fonts are not scaled here, as their point sizes already follow
    // the device's resolution.
    const double sx = painter->device()->logicalDpiX() / 25.4;
    const double sy = painter->device()->logicalDpiY() / 25.4;
    painter->save();
    QPen framePen(Qt::black);
    framePen.setWidthF(0.2 * sx);
    // Text keeps a little distance from its frame.
    const double pad = 0.8;
    for (const TextItem &item : page.items) {
        const QRectF r(item.rect.x() * sx, item.rect.y() * sy, item.rect.width() * sx, item.rect.height() * sy);
        if (item.frame) {
            painter->setPen(framePen);
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(r);
        }
        if (!item.text.isEmpty()) {
            painter->setPen(Qt::black);
            painter->setFont(item.font);
            painter->drawText(r.adjusted(pad * sx, 0, -pad * sx, 0), int(item.align) | Qt::TextWordWrap, item.text);
        }
    }
    painter->restore();
}

void Report::setDocumentName(const QString &name)
{
    m_documentName = name;
}

QString Report::documentName() const
{
    // The print dialog proposes it as a file name: no folder separators.
    QString name = m_documentName.trimmed();
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char('\\'), QLatin1Char('-'));
    // A name that is empty or only spaces gives way to the template's file name without folder and
    // last suffix.
    return name.isEmpty() ? QFileInfo(m_template.path()).completeBaseName() : name;
}

void Report::print(QPrinter *printer) const
{
    // The paper is set before painting begins, since beginning opens the first page with the
    // layout in force.
    setPaper(printer, m_template, documentName());
    printLayout(printer, layout());
}

void Report::writePdf(const QString &path) const
{
    const Layout pages = layout();
    {
        QPdfWriter writer(path);
        const QSizeF s = m_template.pageSize();
        const bool landscape = s.width() > s.height();
        writer.setPageSize(QPageSize(landscape ? s.transposed() : s, QPageSize::Millimeter));
        writer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // Without margins the painter's origin is the paper's corner, which the positions in the
        // layout count from.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setResolution(300);
        writer.setTitle(documentName());
        QPainter painter;
        if (!painter.begin(&writer))
            throw ReportError(QStringLiteral("PDF 文件无法写入：%1").arg(path));
        for (int i = 0; i < pages.pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            paint(&painter, pages.pages.at(i));
        }
        painter.end();
    }
    // Looked at only after the block has destroyed the writer and so closed the file; before that
    // the content might not have been written out. A missing file has size 0 and is reported too.
    if (QFileInfo(path).size() <= 0)
        throw ReportError(QStringLiteral("PDF 文件无法写入：%1").arg(path));
}

int Report::preview(QWidget *parent) const
{
    QPrinter printer(QPrinter::HighResolution);
    setPaper(&printer, m_template, documentName());
    // Laid out once for the dialog's lifetime. The paint handler below refers to this local, so
    // the dialog must finish before this method returns.
    const Layout pages = layout();
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("ReportPreview"));
    dialog.setWindowTitle(QStringLiteral("打印预览"));
    dialog.setProperty("reportLayout", QVariant::fromValue(pages));
    // Readable at once: most of the screen, the page as wide as the window.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        dialog.resize(screen->availableSize() * 0.9);
    // Found by the name Qt gives the action inside its dialog; where there is none, the preview
    // keeps its usual zoom.
    if (auto *fitWidth = dialog.findChild<QAction *>(QStringLiteral("fitWidthAction")))
        fitWidth->trigger();
    // The keys press the dialog's own zoom buttons (Qt zooms on their click,
    // not on their action), found by the caption Qt gives them; Ctrl+= is
    // Ctrl++ without Shift.
    const QString zoomIn = QCoreApplication::translate("QPrintPreviewDialog", "Zoom in");
    // Translated in Qt's own context, so that the captions compare equal in whatever language the
    // dialog is shown.
    const QString zoomOut = QCoreApplication::translate("QPrintPreviewDialog", "Zoom out");
    if (auto *toolbar = dialog.findChild<QToolBar *>()) {
        for (QAction *action : toolbar->actions()) {
            auto *button = qobject_cast<QAbstractButton *>(toolbar->widgetForAction(action));
            // Separators and the toolbar's other widgets are no buttons and get no key.
            if (!button)
                continue;
            QList<QKeySequence> keys;
            if (action->text() == zoomIn)
                keys = {QKeySequence(QKeySequence::ZoomIn), QKeySequence(Qt::CTRL | Qt::Key_Equal)};
            else if (action->text() == zoomOut)
                keys = {QKeySequence(QKeySequence::ZoomOut)};
            for (const QKeySequence &k : keys)
                QObject::connect(new QShortcut(k, &dialog), &QShortcut::activated, button, &QAbstractButton::click);
        }
    }
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this, &pages, &dialog](QPrinter *target) {
                         // An exception must not cross the dialog's event loop.
                         try {
                             // The dialog asks for painting again whenever it renews its pages and
                             // when it prints. The template's paper is set each time, because the
                             // pages were laid out for that size and the user can alter the page
                             // setup in the dialog.
                             setPaper(target, m_template, documentName());
                             printLayout(target, pages);
                         } catch (const ReportError &e) {
                             okv::msg::warn(&dialog, QStringLiteral("打印"), e.message());
                         }
                     });
    return okv::execModal(&dialog);
}

} // namespace okv::report
