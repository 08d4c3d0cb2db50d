#pragma once

#include "MediaFileInfo.h"

#include <QList>
#include <QModelIndex>
#include <QWidget>

class MediaFileInfoDelegate;
class MediaFileInfoModel;
class QCheckBox;
class QLabel;
class QListView;
class QPushButton;
class QStackedLayout;

// One file page of the companion import page (media files, measurements or
// frameworks): the card list, its loading and empty views, the select-all
// box and the save-as button. The rows' check marks, the box's three states
// and the button's enabled state follow one another here.
//
// The save-as button is made with the page as parent; the holder of the
// pages moves it to the bottom corner of its own window.
class QuendaFilePage : public QWidget
{
    Q_OBJECT

public:
    enum View {
        LoadingView,
        EmptyView,
        ListView,
    };

    explicit QuendaFilePage(QWidget* parent = nullptr);

    MediaFileInfoModel* model() const { return m_model; }
    MediaFileInfoDelegate* delegate() const { return m_delegate; }
    QListView* view() const { return m_view; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    QPushButton* saveAsButton() const { return m_saveAs; }
    // The retry link under the empty view; made without text.
    QLabel* reloadTipLabel() const { return m_reloadTip; }
    View currentView() const;

    // The loading view; the select-all box disabled.
    void showLoading();
    // The empty view, or the list with the select-all box enabled.
    void showLoaded(bool empty);
    // Replaces the rows; the selection starts empty.
    void setRows(const QList<MediaFileInfo>& rows);
    QList<MediaFileInfo> rows() const;

    // Inverts the row's check mark; the box shows none, some or all, and
    // save-as is enabled while any row is checked.
    void toggleRow(const QModelIndex& index);
    // After a click on the select-all box: every row takes the box's
    // isChecked(), the box shows checked or unchecked, save-as follows.
    void applySelectAll();
    // Every row unchecked, the box unchecked, save-as disabled.
    void clearSelection();
    // The list, the box and save-as (save-as only while a row is checked).
    void setControlsEnabled(bool enabled);
    // The page's texts in the current language.
    void retranslate();

private:
    void applyState(Qt::CheckState state);

    MediaFileInfoModel* m_model = nullptr;
    MediaFileInfoDelegate* m_delegate = nullptr;
    QListView* m_view = nullptr;
    QStackedLayout* m_views = nullptr;
    QWidget* m_loadingView = nullptr;
    QLabel* m_loadingText = nullptr;
    QWidget* m_emptyView = nullptr;
    QLabel* m_emptyText = nullptr;
    QLabel* m_reloadTip = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QPushButton* m_saveAs = nullptr;
};
