#include "ProjectPanel.h"

#include "ModelInfoTableView.h"
#include "PanelNote.h"

#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

ProjectPanel::ProjectPanel(QWidget* frame)
    : QWidget(frame)
{
    QVBoxLayout* layout = panelnote::makePanelColumn(this, m_title, m_note);
    m_modelTable = new ModelInfoTableView(this);
    m_frameTable = new QTableView(this);
    m_frameTable->setObjectName(QStringLiteral("frameInfoTableView"));
    m_frameTable->hide();
    m_markerTable = new GlobalMarkerInfoTableView(this);
    m_markerTable->hide();
    layout->addWidget(m_modelTable, 1);
    layout->addWidget(m_frameTable, 1);
    layout->addWidget(m_markerTable, 1);
    retranslate();
}

ProjectPanel::~ProjectPanel() = default;

void ProjectPanel::showModelListPage()
{
    m_frameTable->hide();
    m_markerTable->hide();
    m_modelTable->show();
}

void ProjectPanel::selectFrames(const std::vector<int>& frames)
{
    qDebug() << "ProjectPanel::selectFrames" << frames.size();
}

void ProjectPanel::selectFramesOfPoints(const std::vector<int>& indexes)
{
    qDebug() << "ProjectPanel::selectFramesOfPoints" << indexes.size();
}

void ProjectPanel::clearFrameSelection()
{
    m_frameTable->clearSelection();
}

void ProjectPanel::slotPreviousFrameTriggered()
{
    // Frame playback is not offered yet.
}

void ProjectPanel::slotNextFrameTriggered()
{
    // Frame playback is not offered yet.
}

void ProjectPanel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

void ProjectPanel::retranslate()
{
    m_title->setText(tr("工程"));
    m_note->setText(tr("工程的模型列表将在此处显示"));
}
