/*
 * Holds the status text, repainting on change, and draws it in the window's font without bold,
 * italic or underline, clipped to the panel.
 */
#include "app/StatusTextPanel.h"

#include <QPainter>

namespace orvella {

TStatusTextPanel::TStatusTextPanel(QWidget* parent) : QWidget(parent) { setObjectName("sbMainTextPanel"); }

void TStatusTextPanel::SetText(const QString& text) {
    text_ = text;
    // Schedules a repaint; the text is drawn only in paintEvent.
    update();
}

void TStatusTextPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = window()->font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setClipRect(rect());
    painter.drawText(rect().adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace orvella
