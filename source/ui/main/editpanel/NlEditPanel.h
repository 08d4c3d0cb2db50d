#pragma once

#include <QWidget>
#include <functional>

class QAction;
class QLabel;

// The edit panel in the right dock. It follows the main window's function
// actions: the operations 700-712 choose its page, 716-719 ask for an
// export and 721 launches the design application. Until the operation
// pages arrive it names the chosen operation.
class NlEditPanel : public QWidget
{
    Q_OBJECT

public:
    using ActionLookup = std::function<QAction*(int)>;

    NlEditPanel(QWidget* frame, QWidget* mainWindow, ActionLookup actions = {});
    ~NlEditPanel() override;

    // The operation action (700-712) whose page shows; 0 for none.
    int currentOperation() const { return m_operation; }

public slots:
    void slotDesignModel();

signals:
    void sigKeyTip(QString tip);
    // From the quick-edit page: switch to the coloured model.
    void sigSetColorfulByTexture();
    // From the fill-holes page: the selection tools pick holes (true) or not.
    void sigHoleDetectedEditToolbars(bool on);
    // An export action was triggered (716 all, 717 point cloud, 718 mesh,
    // 719 textured).
    void sigExportRequested(int actionId);

protected:
    void changeEvent(QEvent* event) override;

private:
    void selectOperation(int id);
    void retranslate();

    ActionLookup m_actions;
    QLabel* m_title = nullptr;
    QLabel* m_note = nullptr;
    int m_operation = 0;
};
