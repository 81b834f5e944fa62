#pragma once
// Paints a risk level ("1" to "5") as a bar of up to five boxes, filled up to the level.

#include <QStyledItemDelegate>

namespace tarvolo::app {

class RiskDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The boxes to fill for a stored level: 0 for anything but "1".."5".
int risk_boxes(const QString& level);

} // namespace tarvolo::app
