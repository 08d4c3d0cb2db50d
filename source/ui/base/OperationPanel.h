#pragma once

#include "BaseWidget.h"

#include <QMap>
#include <QString>
#include <QVariant>

// Base of side panels that run an operation and report on it: the status,
// progress and message signals such a panel needs and a map of named
// parameters.
class OperationPanel : public BaseWidget
{
    Q_OBJECT

public:
    using Parameters = QMap<QString, QVariant>;

    explicit OperationPanel(QWidget* parent = nullptr);

    void setContext(void* context) { m_context = context; }
    void* context() const { return m_context; }
    virtual void setParameters(const Parameters& parameters);
    const Parameters& parameters() const { return m_parameters; }

signals:
    void sigStatusText(QString text);
    void sigProgress(QString text, int percent);
    void sigPushMessage(QString message);
    void sigBeginProcessing();
    void sigEndProcessing();

private:
    void* m_context = nullptr;
    Parameters m_parameters;
};
