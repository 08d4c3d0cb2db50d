// The material settings dialog: codes it reports, pictures that follow the
// colour, apply and cancel.
#include "GaugeTestSupport.h"
#include "MaterialSettingDialog.h"
#include "NaloUtil.h"
#include "NlSkin.h"

#include <QIcon>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Drives the dialog through its buttons, found by object name, and after each step compares the
// checked codes, the pairs sent by sigChangeColorAndMaterial and the "color" property on the
// material buttons. The tables tie these together: an index in kColourButtons is the colour code
// and also the place of its word in kWords. A fresh dialog stands at colour 0 and material 1, and
// the expected pairs build on that start. The style sheet test changes application-wide state and
// puts it back at its end.
const char* const kColourButtons[] = {"materialBlueColorBtn", "materialWhiteColorBtn", "materialBrownColorBtn",
                                      "materialPurpleColorBtn"};
// The index is the material code: diffusion 0, matte 1, metal 2. The picture files count from 1
// instead, so the style sheet test adds one.
const char* const kMaterialButtons[] = {"materialDiffusionBtn", "materialMatteBtn", "materialMetalBtn"};
const char* const kWords[] = {"blue", "white", "brown", "purple"};

// findChild gives null for an unknown name and the callers use the result at once, so the names in
// the tables must match the dialog's object names exactly.
QPushButton* button(const MaterialSettingDialog& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

// The colour word every material button carries.
QStringList pictureColours(const MaterialSettingDialog& dialog)
{
    QStringList words;
    for (const char* name : kMaterialButtons) {
        words << button(dialog, name)->property("color").toString();
    }
    return words;
}

// The list pictureColours returns when the buttons agree, so one comparison fails as soon as a
// single button kept an old colour.
QStringList three(const char* word)
{
    return {QLatin1String(word), QLatin1String(word), QLatin1String(word)};
}

using Emitted = std::vector<std::pair<int, int>>;

// Unpacks each signal into (colour, material). With plain pairs, one EXPECT_EQ checks number,
// order and values of the reports together.
Emitted emitted(const QSignalSpy& spy)
{
    Emitted out;
    for (const QList<QVariant>& args : spy) {
        out.emplace_back(args.at(0).toInt(), args.at(1).toInt());
    }
    return out;
}

TEST(MaterialSettingDialog, AFreshDialogShowsBlueAndMatte)
{
    MaterialSettingDialog dialog;
    EXPECT_EQ(dialog.colorId(), 0);
    EXPECT_EQ(dialog.materialId(), 1);
    EXPECT_TRUE(button(dialog, "materialBlueColorBtn")->isChecked());
    EXPECT_TRUE(button(dialog, "materialMatteBtn")->isChecked());
    EXPECT_EQ(pictureColours(dialog), three("blue"));
    // 440 x 349 inside the base's shadow.
    EXPECT_EQ(dialog.size(), QSize(450, 359));
}

TEST(MaterialSettingDialog, EveryClickReportsTheCheckedPair)
{
    MaterialSettingDialog dialog;
    dialog.show();
    QSignalSpy spy(&dialog, &MaterialSettingDialog::sigChangeColorAndMaterial);

    // Changes nothing, yet must be reported: it is the leading {0, 1} in the expected list.
    QTest::mouseClick(button(dialog, "materialBlueColorBtn"), Qt::LeftButton);  // already checked
    QTest::mouseClick(button(dialog, "materialMetalBtn"), Qt::LeftButton);
    EXPECT_EQ(pictureColours(dialog), three("blue"));
    // Starts with blue, which is still checked, so {0, 2} appears twice: once for the metal click
    // and once for this first round.
    for (int id = 0; id < 4; ++id) {
        QTest::mouseClick(button(dialog, kColourButtons[id]), Qt::LeftButton);
        EXPECT_EQ(pictureColours(dialog), three(kWords[id])) << kWords[id];
    }
    QTest::mouseClick(button(dialog, "materialDiffusionBtn"), Qt::LeftButton);
    QTest::mouseClick(button(dialog, "materialDiffusionBtn"), Qt::LeftButton);
    EXPECT_EQ(emitted(spy), (Emitted{{0, 1}, {0, 2}, {0, 2}, {1, 2}, {2, 2}, {3, 2}, {3, 0}, {3, 0}}));
}

// The colour is reported before the new material takes hold. For (2, 0) a fresh dialog still has
// material 1, so the signal carries {2, 1} although the dialog ends at 2 and 0.
TEST(MaterialSettingDialog, SettingAPairReportsTheColourWithTheMaterialCheckedBefore)
{
    struct Case
    {
        int colour;
        int material;
        // The trailing underscore keeps the name clear of Qt's "signals" macro.
        Emitted signals_;
        int checkedColour;
        int checkedMaterial;
        const char* pictures;
    } cases[] = {
        {2, 0, {{2, 1}}, 2, 0, "brown"},
        {0, 2, {{0, 1}}, 0, 2, "blue"},
        {7, 0, {}, 0, 0, "blue"},       // no such colour: nothing but the material
        {-1, 2, {}, 0, 2, "blue"},
        {3, 5, {{3, 1}}, 3, 1, "purple"}, // no such material: the matte stays
    };
    // Each case needs its own dialog, because the expected signal holds the starting material 1.
    // Colour 0 is checked from the start and is still reported.
    for (const Case& c : cases) {
        MaterialSettingDialog dialog;
        QSignalSpy spy(&dialog, &MaterialSettingDialog::sigChangeColorAndMaterial);
        dialog.setColorAndMaterial(c.colour, c.material);
        EXPECT_EQ(emitted(spy), c.signals_) << c.colour << "," << c.material;
        EXPECT_EQ(dialog.colorId(), c.checkedColour) << c.colour << "," << c.material;
        EXPECT_EQ(dialog.materialId(), c.checkedMaterial) << c.colour << "," << c.material;
        EXPECT_EQ(pictureColours(dialog), three(c.pictures)) << c.colour << "," << c.material;
    }
}

TEST(MaterialSettingDialog, TheStyleSheetShowsThePictureOfColourAndMaterial)
{
    const QString styleBefore = qApp->styleSheet();
    NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
    {
        // The inner scope destroys the dialog before the old style sheet is put back.
        MaterialSettingDialog dialog;
        dialog.show();
        QTest::mouseClick(button(dialog, "materialBrownColorBtn"), Qt::LeftButton);
        for (int k = 0; k < 3; ++k) {
            const QPushButton* material = button(dialog, kMaterialButtons[k]);
            const QImage shown = material->icon().pixmap(QSize(114, 114)).toImage();
            const QImage expected =
                QIcon(QStringLiteral(":/res/icon/material/img_material_brown_%1@2x.png").arg(k + 1))
                    .pixmap(QSize(114, 114))
                    .toImage();
            // Two null images compare equal, so without this check a missing resource could pass
            // as a match.
            ASSERT_FALSE(expected.isNull());
            // QImage treats images of different formats as unequal, hence the common format on
            // both sides.
            EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
                << kMaterialButtons[k];
        }
    }
    NaloUtil::setAppStyleSheet(styleBefore);
}

TEST(MaterialSettingDialog, ApplyAcceptsAndCancelRejects)
{
    const std::pair<const char*, int> cases[] = {{"应用", QDialog::Accepted}, {"取消", QDialog::Rejected}};
    for (const auto& c : cases) {
        MaterialSettingDialog dialog;
        // Must be queued before exec(), which blocks; the zero timer fires once the dialog's own
        // event loop runs. Capturing c by reference is fine because exec() returns within the same
        // round of the loop.
        QTimer::singleShot(0, &dialog, [&dialog, &c] {
            for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
                if (b->text() == QString::fromUtf8(c.first)) {
                    b->click();
                }
            }
        });
        EXPECT_EQ(dialog.exec(), c.second) << c.first;
    }
}

} // namespace
