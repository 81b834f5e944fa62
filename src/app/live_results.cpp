/*
 * Backs the live-results list. set_line writes one worker's reported state into its row, storing
 * the percent in the Status cell's UserRole and the icon code in the Domain cell's UserRole next
 * to the shown text. ProgressDelegate paints Status from that UserRole number, not from the text.
 * file_lines and set_file_lines convert all rows to and from review::LiveFileLine, so a saved list
 * loads back with the same bars and icons.
 */
#include "app/live_results.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace tarvolo::app {

QString percent_text(int percent)
{
    // Out-of-range input is clamped: 150 gives "100%", and -5 gives "0%".
    return QString::asprintf("%d%%", std::clamp(percent, 0, 100));
}

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionProgressBar bar;
    bar.rect = option.rect.adjusted(1, 1, -1, -1);
    bar.minimum = 0;
    bar.maximum = 100;
    bar.progress = std::clamp(index.data(Qt::UserRole).toInt(), 0, 100);
    bar.text = percent_text(bar.progress);
    bar.textVisible = true;
    bar.state = option.state | QStyle::State_Horizontal;
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, widget);
}

LiveResultsList::LiveResultsList(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("LiveResults"));
    setRootIsDecorated(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setHeaderLabels({tr("Domain"), tr("Machine"), tr("Status"), tr("Description")});
    setItemDelegateForColumn(ColStatus, new ProgressDelegate(this));
    header()->setStretchLastSection(true);
    setUniformRowHeights(true);
    // Initial widths in LiveColumn order; the last column also stretches with the header.
    const int widths[] = {150, 150, 115, 467};
    for (int column = 0; column < 4; ++column) {
        setColumnWidth(column, widths[column]);
    }
    m_normal_icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    m_error_icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
}

void LiveResultsList::set_line(int index, const dispatch::LiveLineState& line)
{
    if (index < 0) {
        return;
    }
    // Missing rows are created empty: with two rows and index 4, rows 2, 3 and 4 are added.
    while (topLevelItemCount() <= index) {
        new QTreeWidgetItem(this); // the list owns it
    }
    QTreeWidgetItem* item = topLevelItem(index);
    // Every change repaints the row: a report usually changes one field, so only that one is set.
    auto set_text = [item](int column, const QString& text) {
        if (item->text(column) != text) {
            item->setText(column, text);
        }
    };
    set_text(ColDomain, QString::fromStdString(line.domain));
    set_text(ColMachine, QString::fromStdString(line.machine));
    // The empty-text test covers a new row, whose unset UserRole reads as 0; without it, a first
    // report of 0 would leave the Status text blank.
    if (item->data(ColStatus, Qt::UserRole).toInt() != line.percent || item->text(ColStatus).isEmpty()) {
        item->setData(ColStatus, Qt::UserRole, line.percent);
        item->setText(ColStatus, percent_text(line.percent));
    }
    set_text(ColDescription, QString::fromStdString(line.description));
    const QVariant shown_icon = item->data(ColDomain, Qt::UserRole);
    // Same for the icon: an unset value must not pass for icon 0, or a new row would get no icon.
    if (!shown_icon.isValid() || shown_icon.toInt() != line.icon) {
        item->setData(ColDomain, Qt::UserRole, line.icon);
        item->setIcon(ColDomain, line.icon == 1 ? m_error_icon : m_normal_icon);
    }
}

std::vector<review::LiveFileLine> LiveResultsList::file_lines() const
{
    std::vector<review::LiveFileLine> lines;
    lines.reserve(static_cast<std::size_t>(topLevelItemCount()));
    for (int i = 0; i < topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = topLevelItem(i);
        const QVariant icon = item->data(ColDomain, Qt::UserRole);
        // Status goes out as its text, e.g. "42%"; a row never given an icon saves icon 0.
        lines.push_back({item->text(ColDomain).toStdString(),
                         {item->text(ColMachine).toStdString(), item->text(ColStatus).toStdString(),
                          item->text(ColDescription).toStdString()},
                         icon.isValid() ? icon.toInt() : 0});
    }
    return lines;
}

void LiveResultsList::set_file_lines(const std::vector<review::LiveFileLine>& lines)
{
    // Replaces rather than appends: every current row is removed first.
    clear();
    for (const review::LiveFileLine& line : lines) {
        auto* item = new QTreeWidgetItem(this); // the list owns it
        item->setText(ColDomain, QString::fromStdString(line.caption));
        item->setData(ColDomain, Qt::UserRole, line.icon);
        item->setIcon(ColDomain, line.icon == 1 ? m_error_icon : m_normal_icon);
        // Sub-items beyond the list's columns have no place to show; fewer leave columns empty.
        for (std::size_t i = 0; i < line.sub_items.size() && i < 3; ++i) {
            const int column = static_cast<int>(i) + 1;
            item->setText(column, QString::fromStdString(line.sub_items[i]));
        }
        // sub_items[1] is the Status text; its percent is derived with live_status_percent so the
        // bar matches the loaded text.
        if (line.sub_items.size() > 1) {
            // The progress drawing follows the status text.
            item->setData(ColStatus, Qt::UserRole, review::live_status_percent(line.sub_items[1]));
        }
    }
}

} // namespace tarvolo::app
