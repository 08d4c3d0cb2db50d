// The smoothing, sharpening and simplification pages: configured values
// within the limits, resets, the operations on a real scan's mesh with undo,
// and both languages.

#include "EditPageFixture.h"
#include "LogCapture.h"
#include "UiLanguage.h"

#include "BlankEditPage.h"
#include "HelpBrowser.h"
#include "LanguageMgr.h"
#include "MeshSharpenPage.h"
#include "MeshSimplifyPage.h"
#include "MeshSmoothPage.h"
#include "NaloScanConfig.h"
#include "NaloScanGlobal.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "TriMesh.h"
#include "WidgetProcess.h"

#include <QApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <memory>

namespace {

using edittest::EditPageTest;
using edittest::PageOutput;

const QString kDefault = QStringLiteral("default");

// Sum of the vertex coordinates: changes when the mesh's shape changes.
double shapeOf(const NaloDocument& document)
{
    // There is no null check, so the caller must make sure that the document has a mesh.
    std::shared_ptr<DIZ::TriMesh> mesh = document.triMesh();
    double sum = 0;
    for (int v = 0; v < mesh->GetVertexCount(); ++v) {
        const DIZ::Vector3 p = mesh->GetVertexCoord(v);
        // The different weights keep shifts between axes from cancelling out: one unit more in x
        // and one less in y changes the sum by 1 - 3 = -2, where a plain sum would stay the same.
        sum += p.x * 1.0 + p.y * 3.0 + p.z * 7.0;
    }
    return sum;
}

// Enters a value as a user would, through key events. The control's window must be shown and
// active, or the spin box may not take the focus.
void typeInto(WidgetProcess* control, const QString& text)
{
    QDoubleSpinBox* spin = control->doubleSpin();
    spin->setFocus();
    // The selection makes the typed text replace the old value instead of being inserted into it.
    spin->selectAll();
    QTest::keyClicks(spin, text);
    // Tab moves the focus away, which ends the edit and commits the typed text.
    QTest::keyClick(spin, Qt::Key_Tab);
}

using MeshPagesTest = EditPageTest;

} // namespace

TEST_F(MeshPagesTest, ConfiguredDefaultsShowWithinTheLimitsAndResetRestoresThem)
{
    struct Case
    {
        const char* name;
        double weight;
        int iterations;
        double strength;
        double shownWeight;
        double shownIterations;
        double shownStrength;
    };
    // The first row mixes both directions: the weight 1.5 is cut to 1.0, while the iterations 0
    // and the strength 0.5 are raised to 1 and 1.1. The second row must pass through unchanged.
    const Case cases[] = {
        {"outside the limits", 1.5, 0, 0.5, 1.0, 1, 1.1},
        {"inside", 0.7, 12, 3.4, 0.7, 12, 3.4},
        {"above", 2.0, 40, 7.0, 1.0, 20, 5.0},
    };
    for (const Case& c : cases) {
        // The configuration is written before the pages are built, because the values are expected
        // right after construction.
        NaloScanConfig::setMeshSmoothLevel(kDefault, c.weight);
        NaloScanConfig::setMeshSmoothIterations(kDefault, c.iterations);
        NaloScanConfig::setMeshSharpStrength(kDefault, c.strength);
        MeshSmoothPage smooth(nullptr, nullptr);
        MeshSharpenPage sharpen(nullptr, nullptr);
        EXPECT_DOUBLE_EQ(smooth.weightControl()->value(), c.shownWeight) << c.name;
        // The control and its spin box are compared separately, since a clamp applied to just one
        // of them would leave the page showing another value than it uses.
        EXPECT_DOUBLE_EQ(smooth.weightControl()->doubleSpin()->value(), c.shownWeight) << c.name;
        EXPECT_DOUBLE_EQ(smooth.iterationsControl()->value(), c.shownIterations) << c.name;
        EXPECT_DOUBLE_EQ(sharpen.strengthControl()->value(), c.shownStrength) << c.name;
        EXPECT_DOUBLE_EQ(sharpen.strengthControl()->doubleSpin()->value(), c.shownStrength) << c.name;

        // Any number of changes, then reset: the configured value again,
        // the limits unchanged.
        for (double v : {0.2, 0.9, 0.5}) {
            smooth.weightControl()->setValue(v);
        }
        // 17 and 4.4 differ from the shown values of all three cases, so a reset that did nothing
        // would be noticed.
        smooth.iterationsControl()->setValue(17);
        sharpen.strengthControl()->setValue(4.4);
        smooth.weightResetButton()->click();
        smooth.iterationsResetButton()->click();
        sharpen.strengthResetButton()->click();
        EXPECT_DOUBLE_EQ(smooth.weightControl()->value(), c.shownWeight) << c.name;
        EXPECT_DOUBLE_EQ(smooth.iterationsControl()->value(), c.shownIterations) << c.name;
        EXPECT_DOUBLE_EQ(sharpen.strengthControl()->value(), c.shownStrength) << c.name;
        EXPECT_DOUBLE_EQ(sharpen.strengthControl()->doubleSpin()->maximum(), 5.0) << c.name;
    }
}

// The three operations run one after another on the same document. Each block undoes its own step
// before the next begins, so the original shape and triangle count stay the reference throughout.
TEST_F(MeshPagesTest, OperationsChangeTheMeshAndUndoRestoresIt)
{
    // Set here again so that the pages don't start from values written by another test.
    NaloScanConfig::setMeshSmoothLevel(kDefault, 0.3);
    NaloScanConfig::setMeshSmoothIterations(kDefault, 3);
    NaloScanConfig::setMeshSharpStrength(kDefault, 2.0);
    ScanDocument* document = open(m_work);
    ASSERT_NE(document, nullptr);
    // shapeOf() reads the mesh without a check, so the test has to stop here if there is none.
    ASSERT_TRUE(document->hasTriMesh());
    const int triangles = document->triangleCount();
    const double shape = shapeOf(*document);
    QUndoStack* undo = document->meshUndoStack();
    nltest::LogCapture& log = nltest::LogCapture::instance();

    // Smoothing with typed values: the count as typed, the values stay.
    {
        MeshSmoothPage page(nullptr, nullptr);
        PageOutput output(page);
        page.show();
        // Key events go to the focused spin box, and a widget gets the focus only in the active
        // window.
        QApplication::setActiveWindow(&page);
        typeInto(page.weightControl(), QStringLiteral("0.5"));
        typeInto(page.iterationsControl(), QStringLiteral("7"));
        // Cleared after typing, so the line looked for below can only come from this run.
        log.clear();
        QTest::mouseClick(page.applyButton(), Qt::LeftButton);
        // The result arrives through the event loop, so the test waits for it before looking at
        // the document.
        ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); }));
        EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:平滑成功")});
        // The log line shows that the typed values reached the operation, not just the controls.
        EXPECT_TRUE(log.contains("MeshSmoothPage smooth, weight 0.5, iterations 7"));
        EXPECT_DOUBLE_EQ(page.weightControl()->value(), 0.5);
        EXPECT_DOUBLE_EQ(page.iterationsControl()->value(), 7);
        EXPECT_NE(shapeOf(*document), shape);
        // Smoothing moves vertices but neither adds nor removes triangles.
        EXPECT_EQ(document->triangleCount(), triangles);
        ASSERT_EQ(undo->count(), 1);
        undo->undo();
        EXPECT_DOUBLE_EQ(shapeOf(*document), shape);
    }
    // Sharpening.
    {
        MeshSharpenPage page(nullptr, nullptr);
        PageOutput output(page);
        page.strengthControl()->setValue(3.0);
        page.slotApply();
        ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); }));
        EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:锐化成功")});
        EXPECT_DOUBLE_EQ(page.strengthControl()->value(), 3.0);
        EXPECT_NE(shapeOf(*document), shape);
        // The index counts the steps in effect. Undoing the smoothing took it from 1 to 0, and
        // pushing the sharpening drops that undone step and brings it to 1 again.
        ASSERT_EQ(undo->index(), 1);
        undo->undo();
        EXPECT_DOUBLE_EQ(shapeOf(*document), shape);
    }
    // Simplification at 70 % keeps about 30 % of the triangles; the ratio
    // starts at 40 % again.
    {
        MeshSimplifyPage page(nullptr, nullptr);
        PageOutput output(page);
        EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
        page.ratioControl()->setValue(70);
        page.slotApplyBtnClicked();
        ASSERT_TRUE(nltest::waitUntil([&] { return !output.results.isEmpty(); }));
        EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:网格简化成功")});
        // The bounds are wide because the simplifier need not hit the ratio exactly: of 1000
        // triangles about 300 should stay, and 201 to 399 are accepted.
        EXPECT_LT(document->triangleCount(), triangles * 0.4);
        EXPECT_GT(document->triangleCount(), triangles * 0.2);
        EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
        ASSERT_EQ(undo->index(), 1);
        undo->undo();
        EXPECT_EQ(document->triangleCount(), triangles);
        // The count alone could match a different mesh, so the coordinates are compared as well.
        EXPECT_DOUBLE_EQ(shapeOf(*document), shape);

        // Another model, or new data of this one, brings 40 % back too.
        page.ratioControl()->setValue(10);
        // The same node is announced again: choosing a model resets the ratio even when it is
        // already the current one.
        emit m_work.sigCurrentNodeChanged(document->projectNode());
        EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
        page.ratioControl()->setValue(10);
        // A frame refresh must leave the user's 10 alone; only the mesh change that follows resets
        // it to 40.
        emit document->signalDataChanged(ModelData::Frames);
        EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 10);
        emit document->signalDataChanged(ModelData::TriMesh);
        EXPECT_DOUBLE_EQ(page.ratioControl()->value(), 40);
    }
}

TEST_F(MeshPagesTest, LanguageSwitchRetranslatesAndKeepsValues)
{
    const QString langDir = QCoreApplication::applicationDirPath() + QStringLiteral("/lang");
    // The pages are built in a known language, whatever an earlier test left active.
    LanguageMgr::switchLanguage(QStringLiteral("zh_CN"), QStringLiteral("NaloScan"), langDir);
    MeshSmoothPage smooth(nullptr, nullptr);
    MeshSharpenPage sharpen(nullptr, nullptr);
    MeshSimplifyPage simplify(nullptr, nullptr);
    BlankEditPage blank(nullptr, nullptr, 705);
    const QList<EditPageBase*> pages{&smooth, &sharpen, &simplify, &blank};
    // Values that a retranslation must not touch; 55 also differs from the ratio's starting value
    // of 40.
    smooth.weightControl()->setValue(0.8);
    smooth.iterationsControl()->setValue(9);
    sharpen.strengthControl()->setValue(4.2);
    simplify.ratioControl()->setValue(55);
    // Screenshots are saved only when this variable names a folder; the checks run either way.
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    }

    // The last pass goes back to Chinese, which catches texts that change once and then stay
    // English.
    for (bool english : {false, true, false}) {
        LanguageMgr::switchLanguage(english ? QStringLiteral("en_US") : QStringLiteral("zh_CN"),
                                    QStringLiteral("NaloScan"), langDir);
        // The language change reaches widgets as posted events, so they are delivered here before
        // any text is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (EditPageBase* page : pages) {
            const QString name = QString::fromLatin1(page->metaObject()->className());
            for (QLabel* l : page->findChildren<QLabel*>()) {
                if (!l->text().isEmpty()) {
                    // Every text that isn't empty must hold Han characters in Chinese and none in
                    // English. Empty labels are skipped, since they would fail the Chinese passes.
                    EXPECT_EQ(nltest::hasHan(l->text()), !english) << name.toStdString() << ": "
                                                                   << l->text().toStdString();
                }
            }
            for (QPushButton* b : page->findChildren<QPushButton*>()) {
                if (!b->text().isEmpty()) {
                    EXPECT_EQ(nltest::hasHan(b->text()), !english) << b->text().toStdString();
                }
                if (!b->toolTip().isEmpty()) {
                    EXPECT_EQ(nltest::hasHan(b->toolTip()), !english) << b->toolTip().toStdString();
                }
            }
            if (!page->helpId().isEmpty()) {
                // The expected path is worked out after the switch, so the browser must have
                // loaded the page of the new language.
                EXPECT_EQ(page->helpBrowser()->source(),
                          QUrl::fromUserInput(NaloScanGlobal::tutorialPagePath(page->helpId())))
                    << name.toStdString();
                EXPECT_TRUE(page->helpBrowser()->source().toString().contains(LanguageMgr::currentLanguage()));
            }
            if (!shots.isEmpty()) {
                page->resize(320, 560);
                // The class name and the language make up the file name, so the third pass
                // overwrites the Chinese picture of the first.
                page->grab().save(QDir(shots).filePath(
                    QStringLiteral("%1_%2.png").arg(name, english ? QStringLiteral("en") : QStringLiteral("zh"))));
            }
        }
        // Checked after each switch, so a lost value points to the switch that lost it.
        EXPECT_DOUBLE_EQ(smooth.weightControl()->value(), 0.8);
        EXPECT_DOUBLE_EQ(smooth.iterationsControl()->value(), 9);
        EXPECT_DOUBLE_EQ(sharpen.strengthControl()->value(), 4.2);
        EXPECT_DOUBLE_EQ(simplify.ratioControl()->value(), 55);
        // The sharpening page's reset button has no tooltip in any language.
        EXPECT_TRUE(sharpen.strengthResetButton()->toolTip().isEmpty());
        // The counterpart to the check above: an empty tooltip belongs to the sharpening page, not
        // to reset buttons in general.
        EXPECT_FALSE(smooth.weightResetButton()->toolTip().isEmpty());
    }
}
