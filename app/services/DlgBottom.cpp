/*
 * Fills the strip's whole area with a grey gradient each time Qt repaints it.
 */
#include "DlgBottom.h"
#include <QPainter>
#include "UIStyle.h"

CDlgBottom::CDlgBottom(QWidget* parent) : QDialog(parent, Qt::Widget)
{
}

void CDlgBottom::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawVerticalGradient(&dc, rect(), RGB(227, 227, 227), RGB(177, 177, 177));
}
