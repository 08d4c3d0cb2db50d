#pragma once

#include <QWidget>
#include <functional>

class QAction;
class QLabel;

// A transparent overlay over the 3-D view listing the mouse and keyboard
// operations of the current situation, one per row (tip sets 0 to 10, see
// OperationTips.h). Mouse events pass through it.
class OperationTipsWidget : public QWidget
{
    Q_OBJECT

public:
    // Finds a main-window action by id (the main window passes its own).
    using ActionLookup = std::function<QAction*(int)>;

    explicit OperationTipsWidget(QWidget* parent = nullptr);

    void setActionLookup(ActionLookup lookup) { m_lookup = std::move(lookup); }
    // Shows a tip set; values outside 0..10 leave the overlay as it is.
    void setTipsType(int type);
    int tipsType() const { return m_type; }
    void clearTips();
    void setRowTexts(int row, const QString& title, const QString& key, const QString& action);
    QLabel* label(int row, int column) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    bool actionChecked(int id) const;

    QLabel* m_labels[4][3] = {};
    int m_type = 0;
    ActionLookup m_lookup;
};
