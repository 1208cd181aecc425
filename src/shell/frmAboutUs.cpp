/*
 * Builds a fixed-size support dialog whose picture is painted in code instead of loaded from a
 * file. The constructor creates and places the children once. On each show, showEvent lets QDialog
 * do its part and then has FormShow pass the window title to showStatusCaption.
 */
#include "frmAboutUs.h"

#include "formMain.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

namespace {
// The shapes scale with size. For 96, the rounded square keeps a margin of 2 and has a corner
// radius of 16, and the ring follows a 48 by 48 box that starts at 24, with a pen 9.6 wide.
QPixmap emblem(int size)
{
    QPixmap pm(size, size);
    // A new QPixmap holds undefined pixels; clearing them keeps the area outside the rounded
    // corners transparent.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size, size);
    g.setColorAt(0, QColor(0x2f, 0x5d, 0x8a));
    g.setColorAt(1, QColor(0x7f, 0xaa, 0xcf));
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(2, 2, size - 4, size - 4), size / 6.0, size / 6.0);
    p.setPen(QPen(Qt::white, size / 10.0));
    p.setBrush(Qt::NoBrush);
    const qreal m = size * 0.25;
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    return pm;
}
} // namespace

TfrmAboutUs::TfrmAboutUs(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAboutUs"));
    setWindowTitle(QStringLiteral("服务支持"));
    setFixedSize(398, 287);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(emblem(96));
    Image1->setGeometry(24, 40, 96, 96);

    Label1 = new QLabel(QStringLiteral("Oskavel 软件"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont f = Label1->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    Label1->setFont(f);
    Label1->setGeometry(144, 40, 230, 36);

    Label2 = new QLabel(QStringLiteral("技术支持：请联系系统管理员\n\n"
                                       "使用中的问题与建议，请告知贵公司的系统管理员，由其转达软件供应方。"),
                        this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Label2->setWordWrap(true);
    Label2->setGeometry(144, 90, 230, 170);
}

void TfrmAboutUs::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmAboutUs::FormShow()
{
    showStatusCaption(windowTitle());
}
