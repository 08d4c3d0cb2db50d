// The global-marker list on a real library project and its manager.
#include "GlobalMarkerInfoDelegate.h"
#include "GlobalMarkerInfoModel.h"
#include "LogCapture.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"
#include "ScanSubProject.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <QValidator>
#include <gtest/gtest.h>

namespace {

class GlobalMarkerInfoModelTest : public ::testing::Test
{
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without an
    // open library.
    void SetUp() override
    {
        ASSERT_TRUE(m_library.newProject(m_dir.path() + QStringLiteral("/lib"), QStringLiteral("GlobalMarkerLibrary")));
    }

    // Reads column 2 from top to bottom. A record without node would give an empty string here,
    // since its variant is invalid.
    QStringList names(const QAbstractItemModel& model) const
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            out << model.data(model.index(row, 2)).toString();
        }
        return out;
    }

    // Declared before the manager, and members are destroyed in reverse order, so the directory is
    // still there while the manager shuts down.
    nltest::TempDir m_dir;
    NaloProjectManager m_library;
};

TEST_F(GlobalMarkerInfoModelTest, FollowsTheLibraryManager)
{
    auto first = m_library.createScanSubProject(QStringLiteral("框架1"));
    auto second = m_library.createScanSubProject(QStringLiteral("框架2"));
    ASSERT_TRUE(first && second);

    // Both nodes exist before the model does, so it has not heard of them and the loop below has
    // to add them.
    GlobalMarkerInfoModel model(&m_library, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The panel fills it from the library, each at the top.
    for (const auto& node : m_library.nodeList()) {
        // Adding each node at the top turns the library's order round: 框架1 goes in first and ends
        // up at the bottom.
        model.addNode(node, true);
    }
    EXPECT_EQ(names(model), (QStringList{"框架2", "框架1"}));

    QListView view;
    view.setModel(&model);
    // Row 0 holds 框架2 now. The insertion below has to carry the current index along to row 1.
    view.setCurrentIndex(model.index(0, 2));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    // Nothing calls addNode for this one. Creating it through the manager is enough for the model
    // to insert it, once and at row 0.
    auto third = m_library.createScanSubProject(QStringLiteral("框架3"));
    ASSERT_TRUE(third);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.first().at(1).toInt(), 0);
    EXPECT_EQ(names(model), (QStringList{"框架3", "框架2", "框架1"}));
    EXPECT_EQ(view.currentIndex().row(), 1) << "the current row moves down with its record";
    EXPECT_EQ(model.data(model.index(0, 8)).toString(), QString::fromStdString(third->guid()));
    EXPECT_EQ(model.data(model.index(0, 7)).toInt(), 0);

    // Emptied so that the message found below can only come from this removal.
    nltest::LogCapture::instance().clear();
    ASSERT_TRUE(m_library.removeNode(second));
    EXPECT_EQ(names(model), (QStringList{"框架3", "框架1"}));
    // The message is the tag, the name, two spaces and the guid.
    EXPECT_TRUE(nltest::LogCapture::instance().contains("[globalMarkerInfo remove]框架2  " + second->guid()));

    // A node the list does not hold only logs.
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    // Calls the slot directly with the node that has just been removed. The lookup finds no row,
    // so no removal signal may go out.
    model.slotModelDataRemoved(second);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
}

TEST_F(GlobalMarkerInfoModelTest, RenamesTheNodeAndRefusesBadRemovalsSilently)
{
    auto node = m_library.createScanSubProject(QStringLiteral("旧名"));
    GlobalMarkerInfoModel model(&m_library, nullptr);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.addNode(node, true);
    // The false flag puts the record below the first one, so row 0 has a node and row 1 has none.
    model.addNode(nullptr, false);  // a record without node
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The name is read back from the node itself: a rename goes through the model to the node and
    // marks it modified.
    ASSERT_TRUE(model.setData(model.index(0, 2), QStringLiteral("新名")));
    EXPECT_EQ(node->name(), "新名");
    EXPECT_TRUE(node->isModified());
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("新名"));
    // Column 5 answers with the same name, here under the edit role.
    EXPECT_EQ(model.data(model.index(0, 5), Qt::EditRole).toString(), QStringLiteral("新名"));
    EXPECT_EQ(model.data(model.index(0, 2), Qt::ToolTipRole).toString(), QStringLiteral("新名"));
    // The tooltip belongs to the name column; column 3 has none.
    EXPECT_FALSE(model.data(model.index(0, 3), Qt::ToolTipRole).isValid());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().at(0).toModelIndex(), model.index(0, 2));

    // A write to another column leaves the name alone but still returns true and sends
    // dataChanged, so neither tells a listener that a value changed.
    EXPECT_TRUE(model.setData(model.index(0, 4), QStringLiteral("x"), Qt::DisplayRole));
    EXPECT_EQ(node->name(), "新名");
    EXPECT_EQ(changed.count(), 2);

    // The record without node shows no name and no tooltip.
    EXPECT_FALSE(model.data(model.index(1, 2)).isValid());
    EXPECT_FALSE(model.data(model.index(1, 2), Qt::ToolTipRole).isValid());
    // Accepted even though there is no node to rename, so the rename path has to check for null
    // first.
    EXPECT_TRUE(model.setData(model.index(1, 2), QStringLiteral("y")));

    QSignalSpy aboutToRemove(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    // With two rows, {1, 2} ends one past the last row. In {1, 0x7fffffff} the sum of row and
    // count would overflow an int.
    const int bad[][2] = {{-1, 1}, {2, 1}, {1, 2}, {0, 0}, {0, 3}, {1, 0x7fffffff}};
    for (const auto& b : bad) {
        EXPECT_FALSE(model.removeRows(b[0], b[1])) << b[0] << "," << b[1];
    }
    EXPECT_EQ(aboutToRemove.count(), 0);
    EXPECT_EQ(model.rowCount(), 2);
    // Taking the whole list is allowed and sends one signal. The next request meets an empty model
    // and is refused, so the count stays at 1.
    EXPECT_TRUE(model.removeRows(0, 2));
    EXPECT_FALSE(model.removeRows(0, 1));
    EXPECT_EQ(aboutToRemove.count(), 1);
}

TEST_F(GlobalMarkerInfoModelTest, NameEditorRefusesPathCharactersAndPressesKeepSelection)
{
    GlobalMarkerInfoModel model(&m_library, nullptr);
    model.addNode(m_library.createScanSubProject(QStringLiteral("a")), true);
    // Added last and at the top, so "b" is row 0 and "a" is row 1 in the checks below.
    model.addNode(m_library.createScanSubProject(QStringLiteral("b")), true);
    QTableView view;
    auto* delegate = new GlobalMarkerInfoDelegate(&view);
    view.setItemDelegate(delegate);
    view.setModel(&model);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    view.setSelectionMode(QAbstractItemView::SingleSelection);
    view.resize(700, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QStyleOptionViewItem option;
    option.rect = view.visualRect(model.index(0, 2));
    // The delegate gives no editor for column 1, which keeps that cell read-only in the view.
    EXPECT_EQ(delegate->createEditor(view.viewport(), option, model.index(0, 1)), nullptr);
    // No view opened this editor, so the test owns it. It is destroyed before the view whose
    // viewport is its parent, which avoids a double delete.
    std::unique_ptr<QWidget> widget(delegate->createEditor(view.viewport(), option, model.index(0, 2)));
    auto* editor = qobject_cast<QLineEdit*>(widget.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->objectName(), QStringLiteral("ModelNameEditor"));
    EXPECT_EQ(editor->maxLength(), 32);
    for (const QString bad : {"\\", "/", "?", "*", ":", "\"", "<", ">", "|", "a/b"}) {
        // validate() takes its text by non-const reference, so it needs a variable of its own.
        QString text = bad;
        int pos = 0;
        // Invalid, not Intermediate, is what makes a line edit reject the character as it is
        // typed. The "a/b" entry shows that its place in the text does not matter.
        EXPECT_EQ(editor->validator()->validate(text, pos), QValidator::Invalid) << bad.toStdString();
    }
    QString empty;
    int pos = 0;
    // An empty name may be typed through, but it must not count as a finished one.
    EXPECT_NE(editor->validator()->validate(empty, pos), QValidator::Acceptable);
    delegate->setEditorData(editor, model.index(0, 2));
    // Selects the text as a view does when it opens an editor. Running the event loop then lets
    // anything the delegate has queued take effect before the check.
    editor->selectAll();
    QApplication::processEvents();
    EXPECT_EQ(editor->text(), QStringLiteral("b"));
    EXPECT_FALSE(editor->hasSelectedText()) << "the editor opens with nothing selected";
    delegate->updateEditorGeometry(editor, option, model.index(0, 2));
    // The editor keeps the cell's left edge and is 8 pixels narrower than the cell.
    EXPECT_EQ(editor->width(), option.rect.width() - 8);
    EXPECT_EQ(editor->x(), option.rect.x());

    QSignalSpy finished(delegate, &GlobalMarkerInfoDelegate::sigEidtedFinish);
    editor->setText(QStringLiteral("新"));
    // The delegate only sends the index and the new text through its signal. Whoever receives it
    // decides about the rename, so the model still says "b".
    delegate->setModelData(editor, &model, model.index(0, 2));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.first().at(1).toString(), QStringLiteral("新"));
    EXPECT_EQ(model.data(model.index(0, 2)).toString(), QStringLiteral("b")) << "the delegate never writes";

    view.selectRow(0);
    QSignalSpy clicked(delegate, &GlobalMarkerInfoDelegate::sigClicked);
    // A press in column 3 of the other row is reported, but row 0 stays selected.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(model.index(1, 3)).center());
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(0, 0)});
    // The same row pressed in the name column is reported and becomes selected.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(model.index(1, 2)).center());
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(1, 0)});
}

} // namespace
