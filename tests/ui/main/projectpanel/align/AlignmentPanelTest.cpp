// The alignment panel: the order of the models taking part, button looks,
// the message for each outcome, and preview and merge over a real project.
#include "AlignmentPanel.h"
#include "AlignmentRules.h"
#include "AppContext.h"
#include "FrameTestSupport.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "ModelTableRules.h"
#include "NaloRenderer.h"
#include "NlNormalButton.h"
#include "NlVolatileButton.h"
#include "ProjectNode.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using alignrules::AccentButton;
using alignrules::FeatureType;
using alignrules::MarkerType;
using alignrules::OutlinedButton;
using NodePtr = std::shared_ptr<nl::ProjectNode>;

// The guid is built from the name, so "A" gets "guid-A". Each call makes a new object, and shared
// pointers compare by address, so a test has to keep and reuse the pointer it wants to find again.
NodePtr node(const char* name)
{
    return std::make_shared<nl::ProjectNode>(std::string("guid-") + name, name);
}

// ---- rules

TEST(AlignmentRulesTest, ModelsFollowTheCheckOrder)
{
    const NodePtr a = node("A");
    const NodePtr b = node("B");
    const NodePtr c = node("C");
    const struct
    {
        // Each row pairs a node with its check order number. The expected list is sorted by that
        // number, not by position: orders 2, 3, 1 for a, b, c give c, a, b.
        QList<alignrules::CheckedRow> rows;
        QList<NodePtr> expected;
    } cases[] = {
        {{}, {}},
        {{{a, 2}, {b, 3}, {c, 1}}, {c, a, b}},
        {{{a, 1}, {b, 2}}, {a, b}},
        // A row without a node takes no place.
        {{{a, 2}, {nullptr, 1}, {b, 3}}, {a, b}},
        // An order the table never gives: after the others.
        {{{a, 7}, {b, 1}}, {b, a}},
    };
    for (const auto& c : cases) {
        QList<NodePtr> got = alignrules::orderedModels(c.rows);
        EXPECT_EQ(got, c.expected);
    }
    // Plain numbers are used here rather than the table's constants, so moving a column makes the
    // test fail. Feature comes before marker among the check columns (2, 3), but after it among
    // the order columns (15, 14).
    EXPECT_EQ(alignrules::checkColumn(FeatureType), 2);
    EXPECT_EQ(alignrules::checkColumn(MarkerType), 3);
    EXPECT_EQ(alignrules::colourColumn(MarkerType), 8);
    EXPECT_EQ(alignrules::orderColumn(FeatureType), 15);
    EXPECT_EQ(alignrules::orderColumn(MarkerType), 14);
}

TEST(AlignmentRulesTest, ButtonsPerCheckedCountAndType)
{
    const struct
    {
        int count;
        int type;
        bool enabled;
        // -1 is a filler for the disabled cases: the look is compared only when the buttons are
        // enabled.
        int generate;
    } cases[] = {
        {0, FeatureType, false, -1}, {1, MarkerType, false, -1}, {2, FeatureType, true, OutlinedButton},
        {2, MarkerType, true, AccentButton}, {9, FeatureType, true, OutlinedButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count * 10 + c.type);
        const alignrules::ButtonState s = alignrules::buttonState(c.count, c.type);
        EXPECT_EQ(s.enabled, c.enabled);
        // Below two models the rule gives no looks at all, so the two button types in the result
        // mean something only when setLooks is true.
        EXPECT_EQ(s.setLooks, c.enabled);
        if (c.enabled) {
            EXPECT_EQ(s.previewType, AccentButton);
            EXPECT_EQ(s.generateType, c.generate);
        }
    }
}

TEST(AlignmentRulesTest, MessagePerOutcome)
{
    using Op = alignrules::Operation;
    // This code gives the same overlap text for both types and both operations; only the title
    // differs. The codes below that are neither zero nor this one give a text that depends on type
    // and operation.
    const quint32 low = 0x305000F;
    const quint32 other = 0x3050000;
    const struct
    {
        Op op;
        quint32 code;
        int type;
        // A successful preview shows nothing, so its texts are empty. A successful merge is shown
        // with a text but without title or button, and is the only outcome with success set.
        bool shown;
        const char* title;
        const char* text;
        const char* button;
        bool success;
    } cases[] = {
        {Op::Preview, 0, FeatureType, false, "", "", "", false},
        {Op::Preview, 0, MarkerType, false, "", "", "", false},
        {Op::Preview, low, FeatureType, true, "对齐失败", "模型重叠率低于10%", "确定", false},
        {Op::Preview, low, MarkerType, true, "对齐失败", "模型重叠率低于10%", "确定", false},
        {Op::Preview, other, MarkerType, true, "对齐失败", "请将标记点调整至各模型相对应的位置", "确定", false},
        {Op::Preview, 1, FeatureType, true, "对齐失败", "特征对齐失败", "确定", false},
        {Op::Generate, 0, FeatureType, true, "", "对齐融合已完成", "", true},
        {Op::Generate, 0, MarkerType, true, "", "对齐融合已完成", "", true},
        {Op::Generate, low, FeatureType, true, "错误提示", "模型重叠率低于10%", "确定", false},
        {Op::Generate, low, MarkerType, true, "错误提示", "模型重叠率低于10%", "确定", false},
        {Op::Generate, other, MarkerType, true, "错误提示", "标记对齐失败", "确定", false},
        {Op::Generate, 1, FeatureType, true, "错误提示", "特征对齐失败", "确定", false},
    };
    // The trace prints the index counted from 0, so a failure traced as 4 is the preview row with
    // the code in other and MarkerType.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        const alignrules::Message m = alignrules::resultMessage(c.op, c.code, c.type);
        EXPECT_EQ(m.shown, c.shown);
        EXPECT_EQ(m.title, QString::fromUtf8(c.title));
        EXPECT_EQ(m.text, QString::fromUtf8(c.text));
        EXPECT_EQ(m.button, QString::fromUtf8(c.button));
        EXPECT_EQ(m.success, c.success);
    }
}

// ---- the panel

class AlignmentPanelTest : public frametest::FrameFixture
{
protected:
    // The base fixture goes first because the panel needs its frame. The table mode is set before
    // the panel is built, so each test starts in feature alignment with three open, unchecked
    // models.
    void SetUp() override
    {
        frametest::FrameFixture::SetUp();
        appctx::Managers managers;
        managers.workProjects = &m_manager;
        managers.projectMode = [] { return 1; };
        appctx::setManagers(managers);
        m_model = std::make_unique<ModelInfoModel>([this] { return &m_manager; }, nullptr);
        m_table = std::make_unique<ModelInfoTableView>();
        m_table->setModel(m_model.get());
        m_table->initModelView();
        m_a = openModel(QStringLiteral("A"));
        m_b = openModel(QStringLiteral("B"));
        m_c = openModel(QStringLiteral("C"));
        m_table->setTableMode(nlPrj::FeatureAlignMode);
        // The panel gets the table through a callback rather than a pointer, so the table has to
        // live as long as the panel may call it.
        m_panel = std::make_unique<AlignmentPanel>(m_frame.get(), [this] { return m_table.get(); });
    }
    // Everything is released in reverse order of creation: the panel uses the table, and the table
    // uses the model. The explicit resets matter because the members' own destructors would run
    // only after the managers and the base fixture are already torn down.
    void TearDown() override
    {
        m_panel.reset();
        m_table.reset();
        m_model.reset();
        appctx::clearManagers();
        frametest::FrameFixture::TearDown();
    }

    // Returns the first row whose node has this name, or -1 when there is none. Rows without a
    // node are skipped. The row is looked up afresh on each call, so tests need not track rows
    // when models are added.
    int rowOf(const std::string& name) const
    {
        for (int r = 0; r < m_table->rowCount(); ++r) {
            if (const NodePtr n = m_table->nodeOfRow(r); n && n->name() == name) {
                return r;
            }
        }
        return -1;
    }
    // The table's row number is used directly on the model, which works because the table is set
    // on the model without a proxy between them.
    QVariant cell(const std::string& name, int column) const
    {
        return m_model->index(rowOf(name), column).data(Qt::DisplayRole);
    }
    // Goes through the table's click slot, as a user's click would, instead of writing to the
    // model. The column and slot follow the panel's current type, so switch the alignment type
    // before calling this.
    void check(const std::string& name)
    {
        const int type = m_panel->alignType();
        const QModelIndex index = m_model->index(rowOf(name), alignrules::checkColumn(type));
        if (type == MarkerType) {
            m_table->slotItemAlignMarkerCheckboxClicked(index);
        } else {
            m_table->slotItemAlignFeatureCheckboxClicked(index);
        }
    }
    QStringList checkedNames() const
    {
        QStringList names;
        for (const NodePtr& n : m_panel->checkedAlignModels()) {
            names << QString::fromStdString(n->name());
        }
        return names;
    }
    // Compares style sheets, since the look is judged by what is applied to the button. It can
    // tell two types apart only while their sheets differ.
    static bool hasType(QPushButton* button, int type)
    {
        return button->styleSheet() == NlVolatileButton::typeStyleSheet(type);
    }

    std::unique_ptr<ModelInfoModel> m_model;
    std::unique_ptr<ModelInfoTableView> m_table;
    std::unique_ptr<AlignmentPanel> m_panel;
    NodePtr m_a;
    NodePtr m_b;
    NodePtr m_c;
};

// One panel is taken through feature, marker and back to feature alignment, and each stage relies
// on the checks left by the one before.
TEST_F(AlignmentPanelTest, ChecksDecideModelsButtonsAndShownColours)
{
    AlignmentPanel& p = *m_panel;
    EXPECT_FALSE(p.previewButton()->isEnabled());
    EXPECT_FALSE(p.generateButton()->isEnabled());
    EXPECT_FALSE(p.clearMarksButton()->isEnabled());
    EXPECT_TRUE(hasType(p.previewButton(), AccentButton));
    EXPECT_TRUE(hasType(p.generateButton(), OutlinedButton));

    // B is checked before A, against the order in which they were opened, so the expected B, A can
    // only come from the check order. One check leaves the buttons disabled; the second enables
    // them.
    check("B");
    EXPECT_FALSE(p.previewButton()->isEnabled());
    check("A");
    EXPECT_EQ(checkedNames(), (QStringList{"B", "A"}));
    EXPECT_TRUE(p.previewButton()->isEnabled());
    EXPECT_TRUE(p.generateButton()->isEnabled());
    EXPECT_TRUE(hasType(p.previewButton(), AccentButton));
    EXPECT_TRUE(hasType(p.generateButton(), OutlinedButton));
    // Each checked model is shown in its row's colour in the feature view.
    EXPECT_EQ(cell("B", modeltable::FeatureColourColumn).value<QColor>(), QColor(QStringLiteral("#EBBD38")));
    EXPECT_EQ(cell("A", modeltable::FeatureColourColumn).value<QColor>(), QColor(QStringLiteral("#544AE5")));
    EXPECT_NE(m_frame->featureRenderers().rendererOfNode(m_b), nullptr);
    EXPECT_NE(m_frame->featureRenderers().rendererOfNode(m_a), nullptr);

    // Marker alignment: its own checks, no preview button, generate first.
    p.markerButton()->click();
    EXPECT_EQ(m_frame->alignMode(), NaloFrame::Align_MODE_MARKER);
    EXPECT_EQ(m_table->modelTableMode(), nlPrj::MarkerAlignMode);
    EXPECT_TRUE(p.previewButton()->isHidden());
    EXPECT_FALSE(p.generateButton()->isEnabled());
    check("C");
    check("A");
    EXPECT_EQ(checkedNames(), (QStringList{"C", "A"}));
    EXPECT_TRUE(p.generateButton()->isEnabled());
    EXPECT_TRUE(hasType(p.generateButton(), AccentButton));

    p.featureButton()->click();
    EXPECT_EQ(m_frame->alignMode(), NaloFrame::Align_MODE_FEATURE);
    EXPECT_FALSE(p.previewButton()->isHidden());
    EXPECT_TRUE(hasType(p.generateButton(), OutlinedButton));
    EXPECT_FALSE(p.clearMarksButton()->isEnabled());
    // The feature checks survived the marker stage, where C and A were checked instead.
    EXPECT_EQ(checkedNames(), (QStringList{"B", "A"}));

    // A model closed in a view loses its check.
    m_panel->slotCloseModel(QStringLiteral("B"), QString());
    EXPECT_EQ(checkedNames(), (QStringList{"A"}));
    // One model is left, below the two that alignment needs.
    EXPECT_FALSE(p.previewButton()->isEnabled());
}

TEST_F(AlignmentPanelTest, PreviewMovesTheModelsOrReportsOnce)
{
    QSignalSpy messages(m_panel.get(), &AlignmentPanel::sigDisplayReuslt);
    check("A");
    check("B");
    // The matrices follow the check order: A takes the first and B the second, which is the one
    // looked for in the view below.
    m_aligner.matrices = {frametest::translation(0), frametest::translation(0, 4)};
    m_panel->slotClickAlignBtn();
    EXPECT_EQ(messages.count(), 0);
    // A successful preview swaps the accent from the preview button to the merge button.
    EXPECT_TRUE(hasType(m_panel->generateButton(), AccentButton));
    EXPECT_TRUE(hasType(m_panel->previewButton(), OutlinedButton));
    NaloRenderer* shownB = m_frame->featureRenderers().rendererOfNode(m_b);
    ASSERT_NE(shownB, nullptr);
    EXPECT_EQ(view(1).matrices.value(shownB->pointCloudGeode()), frametest::translation(0, 4).ToVector());

    m_aligner.alignCode = 0x305000F;
    m_panel->slotClickAlignBtn();
    QCoreApplication::processEvents();
    // The spy has not been cleared, so a count of one also shows that the successful preview sent
    // nothing late.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("对齐失败"));
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("模型重叠率低于10%"));
}

TEST_F(AlignmentPanelTest, MergeSavesAndLeavesOnlyTheNewModelChecked)
{
    QSignalSpy messages(m_panel.get(), &AlignmentPanel::sigDisplayReuslt);
    QSignalSpy saves(&m_manager, &NaloProjectManager::sigSave);
    QSignalSpy over(m_panel.get(), &AlignmentPanel::sigShowAlignOverGuide);
    check("B");
    check("A");
    // Merging works straight from the checks, with no preview before it.
    m_panel->slotClickMergeBtn();
    QCoreApplication::processEvents();

    ASSERT_NE(rowOf("Merge_01"), -1);
    EXPECT_EQ(checkedNames(), (QStringList{"Merge_01"}));
    // The numbering starts again at 1, although B and A had been checked first and second.
    EXPECT_EQ(cell("Merge_01", modeltable::FeatureOrderColumn).toInt(), 1);
    EXPECT_FALSE(cell("A", modeltable::FeatureCheckColumn).toBool());
    EXPECT_FALSE(cell("B", modeltable::FeatureCheckColumn).toBool());
    EXPECT_EQ(saves.count(), 1);
    EXPECT_EQ(over.count(), 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(1).toString(), QStringLiteral("对齐融合已完成"));
    EXPECT_TRUE(messages.at(0).at(4).toBool());
    // The merged model is the only one checked, so the count is below two again.
    EXPECT_FALSE(m_panel->generateButton()->isEnabled());
}

TEST_F(AlignmentPanelTest, FailedMergeAddsAndSavesNothing)
{
    QSignalSpy messages(m_panel.get(), &AlignmentPanel::sigDisplayReuslt);
    QSignalSpy saves(&m_manager, &NaloProjectManager::sigSave);
    // The type is switched first because the checks below go to the column of the current type.
    m_panel->markerButton()->click();
    check("A");
    check("B");
    const QStringList before = m_manager.nodeNames();
    const struct
    {
        // Alignment and merge fail separately: in the third case alignment succeeds with 0 and
        // only the merge step returns an error.
        int alignCode;
        int mergeCode;
        const char* text;
    } cases[] = {{0x3050013, 0, "标记对齐失败"}, {0x305000F, 0, "模型重叠率低于10%"}, {0, 0x3050000, "标记对齐失败"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Messages are counted afresh for each case, while saves are never cleared, so their zero
        // covers all the cases so far.
        messages.clear();
        m_aligner.alignCode = c.alignCode;
        m_aligner.mergeCode = c.mergeCode;
        m_panel->slotClickMergeBtn();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_manager.nodeNames(), before);
        EXPECT_EQ(saves.count(), 0);
        // The checks outlast a failure, which is what lets the next case click merge again without
        // checking anything.
        EXPECT_EQ(checkedNames(), (QStringList{"A", "B"}));
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("错误提示"));
        EXPECT_EQ(messages.at(0).at(1).toString(), QString::fromUtf8(c.text));
    }
}

} // namespace
