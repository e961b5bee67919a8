#pragma once
// The language selector cbb1 draws its items itself: every entry black on
// white in the selector's font, whatever its state, each language's name in
// its own script. The form measures and paints; this forwards Qt's calls.

#include <QStyledItemDelegate>
#include <functional>

class QComboBox;

namespace orvella {

class TLanguageItemDelegate : public QStyledItemDelegate {
public:
    using TMeasure = std::function<int(int index)>;
    using TDraw = std::function<void(QPainter& painter, int index, const QRect& rect)>;

    TLanguageItemDelegate(TMeasure measure, TDraw draw, QObject* parent)
        : QStyledItemDelegate(parent), measure_(std::move(measure)), draw_(std::move(draw)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TMeasure measure_;
    TDraw draw_;
};

// Paints the closed box: its frame and arrow as the style draws them, the
// current item's face by draw. Call from the box's paint event.
void PaintClosedSelector(QComboBox& box, const TLanguageItemDelegate::TDraw& draw);

}  // namespace orvella
