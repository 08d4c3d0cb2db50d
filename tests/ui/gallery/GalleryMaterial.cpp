// The gallery's pictures of the material settings dialog: as it opens, and
// with another colour and material chosen.
#include "GallerySupport.h"

#include "MaterialSettingDialog.h"

#include <gtest/gtest.h>

namespace {

using gallery::Gallery;

void materialDialog(Gallery& g)
{
    {
        MaterialSettingDialog dialog;
        EXPECT_EQ(dialog.colorId(), 0);
        EXPECT_EQ(dialog.materialId(), 1);
        g.shot(QStringLiteral("MaterialSettingDialog"), QStringLiteral("default_blue_matte"), &dialog);
    }
    {
        MaterialSettingDialog dialog;
        dialog.setColorAndMaterial(2, 2);
        EXPECT_EQ(dialog.colorId(), 2);
        EXPECT_EQ(dialog.materialId(), 2);
        g.shot(QStringLiteral("MaterialSettingDialog"), QStringLiteral("brown_metal"), &dialog);
    }
}

} // namespace

std::vector<gallery::Part> gallery::materialParts()
{
    return {materialDialog};
}
