#pragma once
// The live-results list of the "Scanning Management" page: one row per started worker with its
// Domain, Machine, Status (a progress bar reading "%d%%") and Description, and icon 0 (normal)
// or 1 (error).

#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <vector>

#include "dispatch/front_end.h"
#include "review/live_results_file.h"

namespace tarvolo::app {

enum LiveColumn
{
    ColDomain = 0,
    ColMachine = 1,
    ColStatus = 2,
    ColDescription = 3,
};

// Paints the Status column as a progress bar.
class ProgressDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class LiveResultsList final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit LiveResultsList(QWidget* parent = nullptr);
    // Adds rows up to `index` when needed and writes the line into its row.
    void set_line(int index, const dispatch::LiveLineState& line);
    // The lines as a result data file keeps them, and the list replaced by such lines.
    std::vector<review::LiveFileLine> file_lines() const;
    void set_file_lines(const std::vector<review::LiveFileLine>& lines);

private:
    QIcon m_normal_icon;
    QIcon m_error_icon;
};

// "42%" for a percent, clamped to 0..100.
QString percent_text(int percent);

} // namespace tarvolo::app
