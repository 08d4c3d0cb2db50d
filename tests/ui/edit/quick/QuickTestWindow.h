#pragma once

#include <QStringList>
#include <QWidget>

// Stands in for the main window: the result display and the model-table
// mode and batch signals the pages are connected to.
class QuickTestWindow : public QWidget
{
    Q_OBJECT

public:
    QStringList results;

public slots:
    void slotDisplayPostProcessedReuslt(QString title, QString text, QString, QString, bool success)
    {
        results << (success ? QStringLiteral("ok:") : QStringLiteral("fail:") + title + ":") + text;
    }

signals:
    void sigModelTableModeChanged(int mode);
    void sigExitBatchProcess();
};
