#pragma once
// "Variables" (TFrmVariables): the path variables a detection or removal script may use, listed
// read-only for whoever writes one; "OK" or Escape closes it.

#include <QDialog>

class QListWidget;

namespace tarvolo::app {

class TFrmVariables final : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmVariables(QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }

private:
    QListWidget* m_list = nullptr;
};

} // namespace tarvolo::app
