#pragma once
// Printed bills: a template (reports/*.json, format in reports/README.md) is
// filled by object name and built band by band by the caller; the recorded
// bands are laid out into pages, and the same pages go to the preview, a
// printer or a PDF file.

#include <QFont>
#include <QMetaType>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <stdexcept>

class QPainter;
class QPrinter;
class QWidget;

namespace okv::report {

// A template that cannot be used or a PDF that cannot be written; the
// message names the file.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};

// All lengths are millimetres, font sizes points.
struct TextObject {
    QString name;        // empty for a fixed text nobody fills
    QRectF rect;         // within its band
    QString text;        // design text; [PAGE] and [PAGES] become page numbers
    double fontSize = 0; // 0: the template's size
    bool bold = false;
    Qt::Alignment align = Qt::AlignLeft;
    bool frame = false;
};

struct Band {
    QString name;
    double height = 0;
    bool repeat = false;     // drawn again at the top of every following page
    bool pageFooter = false; // drawn at the bottom of every page
    QList<TextObject> objects;
};

class Template {
public:
    // Throws ReportError for a missing, unreadable or malformed file.
    static Template load(const QString &path);
    // Same checks on text already read; `origin` names it in messages.
    static Template parse(const QByteArray &json, const QString &origin);

    QString path() const { return m_path; }
    QSizeF pageSize() const { return m_pageSize; }
    // left, top, right, bottom
    double margin(int side) const { return m_margins[side]; }
    QStringList fontFamilies() const { return m_families; }
    double fontSize() const { return m_fontSize; }
    const QList<Band> &bands() const { return m_bands; }

    // Names compare without regard to case; -1 when there is none.
    int bandIndex(const QString &name) const;
    bool hasObject(const QString &name) const;

private:
    QString m_path;
    QSizeF m_pageSize;
    double m_margins[4] = {0, 0, 0, 0};
    QStringList m_families;
    double m_fontSize = 10;
    QList<Band> m_bands;
};

struct TextItem {
    QString object; // empty for a fixed text
    QString band;
    QString text;
    QRectF rect;    // on the page, from its top-left corner
    QFont font;
    Qt::Alignment align;
    bool frame = false;
};

struct Page {
    int number = 0; // from 1
    QList<TextItem> items;
};

struct Layout {
    QSizeF pageSize;
    QList<Page> pages;
};

class Report {
public:
    explicit Report(Template tpl);

    const Template &reportTemplate() const { return m_template; }

    // Replaces the object's text; false (and nothing changes) when the
    // template has no such object.
    bool setText(const QString &object, const QString &text);
    // The text the object holds now: the design text until it is set.
    QString text(const QString &object) const;

    // Records the band with the texts its objects hold at this moment;
    // false when the template has no such band.
    bool outputBand(const QString &band);
    int outputCount() const { return m_outputs.size(); }

    // Bands flow top to bottom; a band that does not fit starts a new page,
    // which first repeats the repeat bands already output. The page footer
    // sits at the bottom of every page. At least one page.
    Layout layout() const;

    // Draws one page; the painter's origin must be the paper's top-left corner.
    static void paint(QPainter *painter, const Page &page);
    // Sets the printer to the template's paper and prints every page.
    void print(QPrinter *printer) const;
    // Throws ReportError when the file cannot be written.
    void writePdf(const QString &path) const;
    // The name a print job carries and a PDF file is proposed under (the
    // bill's number); the template's name until it is set.
    void setDocumentName(const QString &name);
    QString documentName() const;

    // A modal print preview (run through okv::execModal) that opens at page
    // width and zooms with Ctrl++ and Ctrl+-; returns its result. The dialog
    // carries the pages it shows as its property "reportLayout".
    int preview(QWidget *parent) const;

private:
    struct Output {
        int band;
        QStringList texts; // one per object of the band
    };
    int objectSlot(const QString &name, int *band) const;

    Template m_template;
    QString m_documentName;
    QList<QStringList> m_texts; // current texts, per band and object
    QList<Output> m_outputs;
};

} // namespace okv::report

Q_DECLARE_METATYPE(okv::report::Layout)
