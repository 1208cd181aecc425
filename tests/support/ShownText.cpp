#include "ShownText.h"

#include <QComboBox>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

namespace okvtest {

namespace {

// The characters of `text` that lie whole between `left` and `right`, the
// first one starting at `start`; a pixel of a glyph's bearing may stand out.
QString charactersWithin(const QString &text, const QFontMetrics &metrics, int start, int left, int right)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        const int from = start + metrics.horizontalAdvance(text.left(i));
        const int to = start + metrics.horizontalAdvance(text.left(i + 1));
        if (from >= left - 1 && to <= right + 2)
            shown += text.at(i);
    }
    return shown;
}

QString shownInLineEdit(QLineEdit *edit)
{
    const QString text = edit->displayText();
    if (text.isEmpty())
        return text;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    const QRect area = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit)
                           .marginsRemoved(edit->textMargins());
    // Where the edit's own scrolling puts the text: the position under a
    // point turns from 0 to 1 half the first character in.
    const QFontMetrics metrics = edit->fontMetrics();
    const int y = area.center().y();
    const int far = metrics.horizontalAdvance(text) + 10;
    int half = area.right() + far;
    for (int x = area.left() - far; x <= area.right() + far; ++x) {
        if (edit->cursorPositionAt(QPoint(x, y)) >= 1) {
            half = x;
            break;
        }
    }
    const int start = half - metrics.horizontalAdvance(text.left(1)) / 2;
    return charactersWithin(text, metrics, start, area.left(), area.right());
}

} // namespace

QString shownText(QWidget *field)
{
    field->grab(); // paints, and so scrolls the text as the field shows it
    auto *box = qobject_cast<QComboBox *>(field);
    if (box && box->lineEdit())
        return shownInLineEdit(box->lineEdit());
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        return shownInLineEdit(edit);
    if (box) {
        QStyleOptionComboBox opt;
        opt.initFrom(box);
        opt.rect = box->rect();
        opt.editable = false;
        opt.frame = box->hasFrame();
        opt.subControls = QStyle::SC_All;
        opt.currentText = box->currentText();
        // A fixed box draws its text one pixel in, clipped to the edit field.
        const QRect area = box->style()
                               ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box)
                               .adjusted(1, 0, -1, 0);
        return charactersWithin(box->currentText(), box->fontMetrics(), area.left(), area.left(), area.right());
    }
    return {};
}

QString shownCell(QAbstractItemView *grid, int row, int column)
{
    grid->grab();
    const QModelIndex index = grid->model()->index(row, column);
    const QString text = index.data().toString();
    const QRect cell = grid->visualRect(index);
    if (text.isEmpty() || cell.isEmpty())
        return {};
    // As the styles draw an item's text: a margin on each side, cut with an
    // ellipsis when it does not fit, then clipped to the view.
    const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
    const QRect area = cell.adjusted(margin, 0, -margin, 0);
    const QFontMetrics metrics = grid->fontMetrics();
    const QString drawn = QFontMetricsF(grid->font()).horizontalAdvance(text) > area.width()
                              ? metrics.elidedText(text, grid->textElideMode(), area.width())
                              : text;
    const int width = metrics.horizontalAdvance(drawn);
    const Qt::Alignment align = Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt());
    const int start = align & Qt::AlignRight ? area.right() + 1 - width
                    : align & Qt::AlignHCenter ? area.left() + (area.width() - width) / 2
                                               : area.left();
    const QRect view = grid->viewport()->rect().intersected(area);
    return charactersWithin(drawn, metrics, start, view.left(), view.right());
}

} // namespace okvtest
