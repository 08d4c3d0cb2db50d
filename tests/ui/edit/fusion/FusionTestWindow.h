#pragma once

#include <QStringList>
#include <QWidget>

// Stands in for the main window: the result display and the batch signals
// the fusion page is connected to.
class FusionTestWindow : public QWidget
{
    Q_OBJECT

public:
    QStringList results;
    int batchExits = 0;

public slots:
    void slotDisplayPostProcessedReuslt(QString title, QString text, QString, QString, bool success)
    {
        results << (success ? QStringLiteral("ok:") : QStringLiteral("fail:") + title + ":") + text;
    }

signals:
    void sigModelTableModeChanged(int mode);
    void sigEnterBatchProcess();
    void sigExitBatchProcess();
};
