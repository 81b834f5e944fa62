/*
 * Draws a risk-level cell as a bar of five small boxes. paint first lets the current style draw
 * the item's background, selection and focus with the text removed. It then outlines every box and
 * fills the first risk_boxes(text) of them. sizeHint keeps the column wide enough for the whole
 * bar.
 */
#include "app/grids/risk_delegate.h"

#include <QApplication>
#include <QPainter>

namespace tarvolo::app {

namespace {
constexpr int kBoxes = 5;
constexpr int kBox = 10;
constexpr int kGap = 2;
} // namespace

int risk_boxes(const QString& level)
{
    bool ok = false;
    const int value = level.trimmed().toInt(&ok);
    // Non-numbers and values outside 1..5 give 0, so the bar is drawn empty: " 3 " gives 3, while
    // "7" or "high" give 0.
    return ok && value >= 1 && value <= kBoxes ? value : 0;
}

void RiskDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const int filled = risk_boxes(item.text);
    item.text.clear();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);

    painter->save();
    const int top = option.rect.top() + (option.rect.height() - kBox) / 2;
    for (int i = 0; i < kBoxes; ++i) {
        const QRect box(option.rect.left() + 4 + i * (kBox + kGap), top, kBox, kBox);
        painter->setPen(option.palette.color(QPalette::Mid));
        // Higher levels shade from amber to red so that the worst stand out.
        const QColor fill = i < filled ? QColor::fromHsv(40 - i * 10, 220, 230) : option.palette.color(QPalette::Base);
        painter->fillRect(box, fill);
        painter->drawRect(box);
    }
    painter->restore();
}

QSize RiskDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Bar width plus margins: 8 + 5 × (10 + 2) = 68 pixels at least.
    size.setWidth(std::max(size.width(), 8 + kBoxes * (kBox + kGap)));
    return size;
}

} // namespace tarvolo::app
