#pragma once

#include <QObject>
#include <QString>

// Swaps a push button's icon between a normal and a hover picture. The owner
// passes the button as parent and installs the watcher on it. The enter and
// leave events are consumed: the button never sees them.
class ButtonHoverWatcher : public QObject
{
    Q_OBJECT

public:
    ButtonHoverWatcher(const QString& normalIcon, const QString& hoverIcon, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_normalIcon;
    QString m_hoverIcon;
};
