/*
 * Shows a page without parameters for one edit operation, chosen by its action number. The icon
 * and help topic come from a constant table and go to the base constructor; the title comes from a
 * separate switch that runs again at each retranslation. An action added to the table needs a case
 * in the switch too, or its page has an icon but no title.
 */
#include "BlankEditPage.h"

#include <QLabel>

namespace {

struct Entry
{
    int actionId;
    const char* icon;
    const char* help; // empty: no help page
};

constexpr Entry kEntries[] = {
    {700, "icon_function_deal_normal.svg", ""},
    {701, "icon_function_pointcloud_normal.svg", "pointcloudfusionpage"},
    {702, "icon_function_pointisolated_normal.svg", "pointcloudisolationpage"},
    {703, "icon_function_retest_normal.svg", "pointcloudoverlappage"},
    {704, "icon_function_pointsmooth_normal.svg", "pointcloudsmoothpage"},
    {705, "icon_function_pointsimple_normal.svg", "pointcloudsimplifypage"},
    {706, "icon_function_net_normal.svg", "meshingpage"},
    {707, "icon_function_netisolated_normal.svg", "meshisolatepage"},
    {708, "icon_function_hole_normal.svg", "meshfillholespage"},
    {709, "icon_function_netsmooth_normal.svg", "meshsmoothpage"},
    {710, "icon_function_sharpen_normal.svg", "meshsharpenpage"},
    {711, "icon_function_netsimple_normal.svg", "meshsimplifypage"},
    {712, "icon_function_picture_normal.svg", "texturepage"},
};

const Entry* entryOf(int actionId)
{
    for (const Entry& e : kEntries) {
        if (e.actionId == actionId) {
            return &e;
        }
    }
    return nullptr;
}

} // namespace

QString BlankEditPage::iconFile(int actionId)
{
    const Entry* e = entryOf(actionId);
    return e != nullptr ? QString::fromLatin1(e->icon) : QString();
}

QString BlankEditPage::helpTopic(int actionId)
{
    const Entry* e = entryOf(actionId);
    return e != nullptr ? QString::fromLatin1(e->help) : QString();
}

// iconFile and helpTopic are static, so they can run before the base exists. finishSetup comes
// last because it ends in retranslatePage, which reads m_actionId. Action 700 has an empty topic,
// so the base hides its instructions.
BlankEditPage::BlankEditPage(NaloFrame* frame, QWidget* parent, int actionId)
    : EditPageBase(frame, parent, iconFile(actionId), helpTopic(actionId))
    , m_actionId(actionId)
{
    // No rows are added here, so the panel would otherwise show as an empty box.
    parameterPanel()->hide();
    finishSetup();
}

void BlankEditPage::retranslatePage()
{
    // Stays empty for an action without a case, which blanks the label.
    QString title;
    switch (m_actionId) {
    case 700: title = tr("一键处理"); break;
    case 701: title = tr("点云融合"); break;
    case 702:
    case 707: title = tr("孤立项"); break;
    case 703: title = tr("重叠检测 1"); break;
    case 704:
    case 709: title = tr("平滑"); break;
    case 705:
    case 711: title = tr("简化"); break;
    case 706: title = tr("构网"); break;
    case 708: title = tr("手动补洞"); break;
    case 710: title = tr("锐化"); break;
    case 712: title = tr("纹理贴图"); break;
    default: break;
    }
    titleLabel()->setText(title);
}
