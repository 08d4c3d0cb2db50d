// The main window's keys after a dialog over it closed (no window manager
// hands the activation back here): Undo, Redo and Fit to View reach their
// actions without a click, whatever panel of the window has the focus.
#include "MainActionIds.h"
#include "NlActivationKeeper.h"
#include "NlMainWindow.h"
#include "TestSupport.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace nlaction;

namespace {

bool turnsActive(QWidget& w)
{
    return nltest::waitUntil([&w] { return QApplication::activeWindow() == &w; }, 3000);
}

// Widgets that edit text take Ctrl+Z and Ctrl+Y for their own text, as
// everywhere; every other widget leaves them to the window.
bool editsText(const QWidget* w)
{
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return qobject_cast<const QLineEdit*>(w) != nullptr || qobject_cast<const QAbstractSpinBox*>(w) != nullptr
           || (combo != nullptr && combo->isEditable());
}

// The first visible widget below `panel` that takes the keyboard focus and
// edits no text.
QWidget* focusTaker(QWidget* panel)
{
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::ClickFocus) && !editsText(w)) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

TEST(MainWindowShortcuts, EditKeysWorkAfterADialogClosedWhateverPanelHasTheFocus)
{
    nlKeepActivationAcrossWindows(*qApp);
    NlMainWindow window{NlMainWindowServices()};
    window.resize(1400, 800);
    window.show();
    // The edit mode's panels, where points are deleted and the deletion taken back.
    window.showEditWnd();
    window.activateWindow();
    ASSERT_TRUE(turnsActive(window));

    // Ctrl with these keys.
    const std::map<int, Qt::Key> keys = {
        {ACTION_EDIT_UNDO, Qt::Key_Z},
        {ACTION_EDIT_REDO, Qt::Key_Y},
        {ACTION_VIEW_FIT, Qt::Key_D},
    };
    std::map<int, int> fired;
    for (const auto& entry : keys) {
        QAction* a = window.action(entry.first);
        ASSERT_NE(a, nullptr) << entry.first;
        a->setEnabled(true);
        QObject::connect(a, &QAction::triggered, &window, [&fired, id = entry.first] { ++fired[id]; });
    }

    // The panels that can hold the focus: the docks and the central view.
    std::map<QString, QWidget*> panels;
    for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
        if (dock->isVisible() && dock->widget() != nullptr) {
            if (QWidget* w = focusTaker(dock)) {
                panels[QString::fromLatin1(dock->widget()->metaObject()->className())] = w;
            }
        }
    }
    if (QWidget* w = window.centralWidget(); w != nullptr) {
        panels[QStringLiteral("central")] = focusTaker(w) != nullptr ? focusTaker(w) : w;
    }
    ASSERT_GE(panels.size(), 3u);

    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.first.toStdString());
        // A progress dialog over the window closes: the window is active
        // again without a click.
        QDialog progress(&window);
        progress.setModal(true);
        progress.setGeometry(window.geometry().center().x() - 100, window.geometry().center().y() - 50, 200, 100);
        progress.show();
        ASSERT_TRUE(turnsActive(progress));
        progress.hide();
        EXPECT_TRUE(turnsActive(window));

        panel.second->setFocus(Qt::OtherFocusReason);
        QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
        for (const auto& entry : keys) {
            const int before = fired[entry.first];
            QTest::keyClick(focus, entry.second, Qt::ControlModifier);
            EXPECT_EQ(fired[entry.first], before + 1)
                << "Ctrl+" << QKeySequence(entry.second).toString().toStdString() << " with the focus on "
                << focus->metaObject()->className();
        }
    }
}
