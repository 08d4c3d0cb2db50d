#pragma once

#include <QVector>
#include <QWidget>

class QAction;
class QMenu;
class QToolButton;
class SwitchButton;

// An icon button with a small drop-down arrow that opens a menu of text
// entries and reports the chosen entry.
class NlFunctionMenuItem : public QWidget
{
    Q_OBJECT

public:
    NlFunctionMenuItem(const QString& name, const QString& toolTip, QWidget* parent = nullptr);

    void addActions(const QStringList& texts);
    void setTexts(const QString& toolTip, const QStringList& texts);
    void setArrowVisible(bool visible);

    SwitchButton* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    const QVector<QAction*>& menuActions() const { return m_actions; }
    QAction* lastAction() const { return m_last; }

signals:
    void sigActionTrigged(QAction* action);

public slots:
    void slotActionTrigged();

private:
    void popupMenu();

    SwitchButton* m_icon = nullptr;
    QToolButton* m_arrow = nullptr;
    QMenu* m_menu = nullptr;
    QVector<QAction*> m_actions;
    QAction* m_last = nullptr;
};
