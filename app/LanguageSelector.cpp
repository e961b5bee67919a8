/*
 * Hands a combo box's drawing to callbacks from the form. The delegate answers Qt's row size and
 * paint requests through measure_ and draw_, passing the row number. PaintClosedSelector lets the
 * style draw the frame and arrow, then gives the edit-field rectangle to draw.
 */
#include "app/LanguageSelector.h"

#include <QComboBox>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace orvella {

QSize TLanguageItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return {option.rect.width(), measure_(index.row())};
}

void TLanguageItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Keeps pen, font or clip changes made by draw_ out of the next row.
    painter->save();
    draw_(*painter, index.row(), option.rect);
    painter->restore();
}

void PaintClosedSelector(QComboBox& box, const TLanguageItemDelegate::TDraw& draw) {
    QStylePainter painter(&box);
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = false;
    option.frame = true;
    option.subControls = QStyle::SC_All;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect face = box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    if (box.currentIndex() >= 0) draw(painter, box.currentIndex(), face);
    else painter.fillRect(face, Qt::white);
}

}  // namespace orvella
