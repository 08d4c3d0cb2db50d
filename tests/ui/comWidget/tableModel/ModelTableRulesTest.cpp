// The model table's rules as data: type status, alignability, usability by
// edit action, presses by table mode, content rectangles.
#include "ModelTableRules.h"

#include <gtest/gtest.h>

using namespace modeltable;

TEST(ModelTableRules, TypeStatusByKindAndStep)
{
    struct Case
    {
        bool hasNode;
        int kind;
        int step;
        bool meshRead;
        int mesh;
        int status;
    };
    const Case cases[] = {
        {false, 2, 3, false, 0, 0},                                                   // no node
        {true, 2, 0, false, 0, 5}, {true, 2, 1, false, 0, 5}, {true, 2, 2, false, 0, 2},
        {true, 2, 3, false, 0, 3}, {true, 2, 4, false, 0, 3}, {true, 2, 5, false, 0, 0},
        {true, 2, -1, false, 0, 0},
        {true, 3, -1, true, 0, 2}, {true, 3, -1, true, 1, 3}, {true, 3, -1, true, 7, 3},
        {true, 3, -1, false, 1, 0},                                                   // property unreadable
        {true, 4, 2, false, 0, 6}, {true, 5, 0, false, 0, 6},
        {true, 0, -1, false, 0, 0}, {true, 1, -1, false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(typeStatus(c.hasNode, c.kind, c.step, c.meshRead, c.mesh), c.status)
            << "kind " << c.kind << " step " << c.step << " mesh " << c.meshRead << "/" << c.mesh;
    }
}

TEST(ModelTableRules, AlignableFollowsTheOpenDocumentOverTheStore)
{
    struct Case
    {
        int kind;
        bool stored;
        bool document;
        bool cloud;
        int points;
        bool alignable;
    };
    const Case cases[] = {
        {2, false, false, false, 0, false}, {2, true, false, false, 0, true},
        {2, false, true, true, 10, true},   // step 1, document with points
        {2, true, true, true, 0, false},    // the document's cloud is empty
        {2, true, true, false, 0, true},    // a scan document without cloud keeps the stored answer
        {4, true, false, false, 0, true},   {5, false, true, true, 3, true},
        {3, true, false, false, 0, true},   {3, false, false, false, 0, false},
        {3, true, true, false, 0, false},   // a model document without cloud: false
        {3, false, true, true, 4, true},    {3, true, true, true, 0, false},
        {0, true, true, true, 5, false},    {1, true, false, false, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(alignable(true, c.kind, c.stored, c.document, c.cloud, c.points), c.alignable)
            << "kind " << c.kind << " stored " << c.stored << " document " << c.document << " cloud " << c.cloud
            << " points " << c.points;
    }
    EXPECT_FALSE(alignable(false, 2, true, true, true, 5));
    for (int step = -1; step <= 6; ++step) {
        EXPECT_EQ(scanStepAlignable(step), step >= 2 && step <= 4) << step;
    }
}

// Rows: a scan at step 1 (5), at step 2 (2), at step 3 coloured (3), at
// step 4 without colour, a model point cloud (2), a model mesh that can be
// textured (3), a model mesh that cannot, a marker scan (kinds 4 and 5), a
// root node (kind 0) and a null node.
TEST(ModelTableRules, UsableByEditActionAndRowKind)
{
    RowFacts scan1{true, 2, 5, true, 1, 1, false};
    RowFacts scan2{true, 2, 2, true, 1, 2, false};
    RowFacts scan3{true, 2, 3, true, 1, 3, false};
    RowFacts scan4Grey{true, 2, 3, true, 0, 4, false};
    RowFacts modelCloud{true, 3, 2, false, 0, -1, false};
    RowFacts modelMesh{true, 3, 3, false, 0, -1, true};
    RowFacts modelMeshPlain{true, 3, 3, false, 0, -1, false};
    RowFacts marker4{true, 4, 6, true, 1, 3, true};
    RowFacts marker5{true, 5, 6, true, 1, 3, true};
    RowFacts root{true, 0, 0, false, 0, -1, false};
    RowFacts none{false, 2, 3, true, 1, 3, true};
    const RowFacts rows[] = {scan1, scan2, scan3, scan4Grey, modelCloud, modelMesh, modelMeshPlain,
                             marker4, marker5, root, none};
    // One string per action: usable (1) or not (0) for the rows above.
    struct Case
    {
        int action;
        const char* usable;
    };
    const Case cases[] = {
        {0, "11111110010"},   {700, "11111110010"}, {713, "11111110010"}, {720, "11111110010"},
        {701, "11110000000"},
        {702, "01111110010"}, {704, "01111110010"}, {706, "01111110010"},
        {707, "00110110010"}, {709, "00110110010"}, {711, "00110110010"},
        {712, "00100100000"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 11; ++i) {
            EXPECT_EQ(isUsableForAction(rows[i], c.action), c.usable[i] == '1')
                << "action " << c.action << " row " << i;
        }
    }
    // A scan without a readable colour flag, and a coloured scan at step 2.
    EXPECT_FALSE(isUsableForAction(RowFacts{true, 2, 3, false, 1, 4, false}, 712));
    EXPECT_FALSE(isUsableForAction(RowFacts{true, 2, 2, true, 1, 2, false}, 712));
}

TEST(ModelTableRules, PressesByTableModeAndColumn)
{
    // For each column 0..10: c = emits and consumes, e = emits only,
    // x = consumed silently, - = neither.
    struct Case
    {
        int mode;
        bool usable;
        bool alignable;
        const char* columns;
    };
    const Case cases[] = {
        {0, false, false, "cccceeeeecc"},
        {1, true, false, "cccceeeeecc"},
        {1, false, true, "xxxxxxxxxxx"},
        {2, true, true, "cccceeeeexc"},
        {3, true, true, "cccceeeeexc"},
        {2, true, false, "xxxxxxxxxxx"},
        {5, true, true, "xxxx-----xx"},
    };
    for (const Case& c : cases) {
        for (int column = 0; column <= 10; ++column) {
            const PressOutcome outcome = modelPress(c.mode, column, c.usable, c.alignable);
            const char want = c.columns[column];
            EXPECT_EQ(outcome.emitClicked, want == 'c' || want == 'e') << "mode " << c.mode << " column " << column;
            EXPECT_EQ(outcome.consumed, want == 'c' || want == 'x') << "mode " << c.mode << " column " << column;
        }
    }
}

TEST(ModelTableRules, ContentRectanglesAndDisabledLook)
{
    const QRect cell(100, 60, 40, 60);
    struct Case
    {
        int column;
        QRect rect;
    };
    const Case cases[] = {
        {1, QRect(100, 82, 16, 16)},  {2, QRect(100, 82, 16, 16)}, {3, QRect(100, 82, 16, 16)},
        {4, QRect(100, 78, 24, 24)},  {6, QRect(108, 78, 24, 24)}, {7, QRect(110, 80, 20, 20)},
        {8, QRect(110, 80, 20, 20)},  {9, QRect(110, 80, 20, 20)}, {0, cell},
        {5, cell},                    {10, cell},                  {16, cell},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(contentRect(c.column, cell), c.rect) << c.column;
    }
    EXPECT_TRUE(drawnDisabled(false, 2, true));
    EXPECT_TRUE(drawnDisabled(false, 3, true));
    EXPECT_FALSE(drawnDisabled(false, 0, true));
    EXPECT_FALSE(drawnDisabled(false, 1, true));
    EXPECT_TRUE(drawnDisabled(true, 1, false));
    EXPECT_FALSE(drawnDisabled(true, 2, false));
    EXPECT_EQ(nextSelectAllState(0), 2);
    EXPECT_EQ(nextSelectAllState(1), 2);
    EXPECT_EQ(nextSelectAllState(2), 0);
}
