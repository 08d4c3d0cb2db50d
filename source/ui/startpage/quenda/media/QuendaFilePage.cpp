/*
 * Shows one list of file cards with its loading and empty views, and keeps the check marks, the
 * select-all box and the save-as button in step. The checked flags live in the model's rows;
 * toggleRow, applySelectAll and setRows change them and then pass the resulting state to
 * applyState, which updates box, button and cards together. The page does not connect the box or
 * the delegate itself, so its owner has to call toggleRow and applySelectAll on clicks.
 */
#include "QuendaFilePage.h"

#include "MediaFileInfoDelegate.h"
#include "MediaFileInfoModel.h"
#include "QuendaMediaRules.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

QuendaFilePage::QuendaFilePage(QWidget* parent) : QWidget(parent)
{
    m_model = new MediaFileInfoModel(this);
    m_delegate = new MediaFileInfoDelegate(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(20, 0, 20, 0);
    m_selectAll = new QCheckBox(this);
    m_selectAll->setObjectName(QStringLiteral("selectAllCheckBox"));
    m_selectAll->setEnabled(false);
    top->addWidget(m_selectAll);
    top->addStretch(1);
    layout->addLayout(top);

    m_views = new QStackedLayout;
    m_loadingView = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    m_loadingText = new QLabel(m_loadingView);
    m_loadingText->setObjectName(QStringLiteral("loadingLabel"));
    m_loadingText->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(m_loadingText);

    m_emptyView = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_emptyView);
    emptyLayout->addStretch(1);
    m_emptyText = new QLabel(m_emptyView);
    m_emptyText->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyText);
    m_reloadTip = new QLabel(m_emptyView);
    m_reloadTip->setObjectName(QStringLiteral("reloadTipLabel"));
    m_reloadTip->setAlignment(Qt::AlignCenter);
    m_reloadTip->setTextFormat(Qt::RichText);
    emptyLayout->addWidget(m_reloadTip);
    emptyLayout->addStretch(1);

    m_view = new QListView(this);
    m_view->setObjectName(QStringLiteral("MediaFileInfoIconView"));
    m_view->setViewMode(QListView::IconMode);
    m_view->setResizeMode(QListView::Adjust);
    m_view->setMovement(QListView::Static);
    // Qt's own selection is switched off because the choice is kept in each row's checked flag.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setModel(m_model);
    m_view->setItemDelegate(m_delegate);

    m_views->addWidget(m_loadingView);
    m_views->addWidget(m_emptyView);
    m_views->addWidget(m_view);
    m_views->setCurrentWidget(m_emptyView);
    layout->addLayout(m_views, 1);

    // Put into no layout, which leaves the holder of the page to reparent and position it.
    m_saveAs = new QPushButton(this);
    m_saveAs->setObjectName(QStringLiteral("ImportBtn"));
    m_saveAs->setEnabled(false);

    // Runs last, since it writes to the box, button and labels made above.
    retranslate();
}

QuendaFilePage::View QuendaFilePage::currentView() const
{
    if (m_views->currentWidget() == m_loadingView) {
        return LoadingView;
    }
    return m_views->currentWidget() == m_emptyView ? EmptyView : ListView;
}

void QuendaFilePage::showLoading()
{
    m_views->setCurrentWidget(m_loadingView);
    m_selectAll->setEnabled(false);
}

void QuendaFilePage::showLoaded(bool empty)
{
    if (empty) {
        // The box is left as it was, which after showLoading() means disabled: there is nothing to
        // select.
        m_views->setCurrentWidget(m_emptyView);
        return;
    }
    m_views->setCurrentWidget(m_view);
    m_selectAll->setEnabled(true);
}

void QuendaFilePage::setRows(const QList<MediaFileInfo>& rows)
{
    m_model->setMediaFileList(rows);
    // The state comes from the flags in the rows given, so rows that arrive checked also set the
    // box and enable save-as.
    applyState(quendamedia::selectionState(rows));
}

QList<MediaFileInfo> QuendaFilePage::rows() const
{
    return m_model->mediaFileList();
}

void QuendaFilePage::toggleRow(const QModelIndex& index)
{
    // An index from another page's model is refused; its row number would mean a different file
    // here.
    if (!index.isValid() || index.model() != m_model) {
        return;
    }
    // value() yields a copy, so the changed row has to be written back through setData.
    MediaFileInfo info = index.data(Qt::UserRole).value<MediaFileInfo>();
    info.checked = !info.checked;
    m_model->setData(index, QVariant::fromValue(info), Qt::UserRole);
    applyState(quendamedia::selectionState(m_model->mediaFileList()));
}

void QuendaFilePage::applySelectAll()
{
    // Once a QCheckBox has shown the partial state, clicks cycle through it, and isChecked() is
    // true for partial too. A click from unchecked may thus land on partial: it counts as on,
    // every row is checked, and applyState below turns the box to fully checked.
    const bool on = m_selectAll->isChecked();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QModelIndex index = m_model->index(row);
        MediaFileInfo info = index.data(Qt::UserRole).value<MediaFileInfo>();
        info.checked = on;
        m_model->setData(index, QVariant::fromValue(info), Qt::UserRole);
    }
    // With no rows the box falls back to unchecked even after a click that turned it on, so
    // save-as stays disabled.
    applyState(on && m_model->rowCount() > 0 ? Qt::Checked : Qt::Unchecked);
}

void QuendaFilePage::clearSelection()
{
    // Must come before applySelectAll(), which reads the box. Setting the state in code does not
    // emit clicked, so a slot on that signal is not run.
    m_selectAll->setCheckState(Qt::Unchecked);
    applySelectAll();
}

void QuendaFilePage::setControlsEnabled(bool enabled)
{
    m_view->setEnabled(enabled);
    m_selectAll->setEnabled(enabled);
    // isChecked() is also true for the partial state, so one checked row of several is enough to
    // enable save-as.
    m_saveAs->setEnabled(enabled && m_selectAll->isChecked());
}

void QuendaFilePage::applyState(Qt::CheckState state)
{
    m_selectAll->setCheckState(state);
    m_saveAs->setEnabled(state != Qt::Unchecked);
    m_view->viewport()->update();
}

void QuendaFilePage::retranslate()
{
    m_selectAll->setText(tr("全选"));
    m_saveAs->setText(tr("另存为"));
    m_loadingText->setText(tr("正在加载文件..."));
    m_emptyText->setText(tr("无数据"));
}
