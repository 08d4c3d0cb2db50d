#pragma once

#include "EditPageBase.h"

#include <QStringList>
#include <QWidget>

#include <memory>
#include <utility>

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

// The batch processing as the page sees it: what it was handed.
struct BatchLog
{
    bool accept = true;
    int prepares = 0;
    int type = -1;
    BatchParams params;
    int runs = 0;
};

class RecordingBatch : public IBatchModelProcessor
{
public:
    explicit RecordingBatch(std::shared_ptr<BatchLog> log) : m_log(std::move(log)) {}
    bool prepare(int type, const BatchParams& params) override
    {
        ++m_log->prepares;
        m_log->type = type;
        m_log->params = params;
        return m_log->accept;
    }
    void exec() override { ++m_log->runs; }

private:
    std::shared_ptr<BatchLog> m_log;
};
