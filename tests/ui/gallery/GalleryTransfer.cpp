// The gallery's pictures of the transfer panel, driven the way the import
// page drives it: copying the first project, after three results (one
// failed), and finished.
#include "GallerySupport.h"

#include "QUENDACommonProcessDialog.h"
#include "StripedProgressBar.h"

#include <QCoreApplication>
#include <QListWidget>
#include <gtest/gtest.h>

namespace {

using gallery::Gallery;

// Looks the text up under the import page's translation context, so the pictures carry that page's
// wording. With no matching translation loaded, translate() hands back the source text itself.
QString importText(const char* source)
{
    return QCoreApplication::translate("AndroidProjectManageWidget", source);
}

// One project of count started: its line format and the tip, the bar at
// percent.
void startProject(QUENDACommonProcessDialog& panel, const QString& name, int index, int count, int percent)
{
    panel.setProgressVisible(true);
    // Built by concatenation because the format must reach the panel with its %1 still in it; an
    // arg() call here would fill it. Project 2 of 4 gives "scan-2  %1  (2/4)".
    panel.setItemFormat(name + QStringLiteral("  %1  (") + QString::number(index) + QLatin1Char('/')
                        + QString::number(count) + QLatin1Char(')'));
    // Only the projects before this one count as completed, so the first of four reads 0/4.
    panel.setTipText(importText("当前导入项目:") + name + QStringLiteral("  ") + importText("已完成")
                     + QStringLiteral(" %1/%2").arg(index - 1).arg(count));
    panel.setValue(percent);
}

void transferPanel(Gallery& g)
{
    QWidget* page = g.host();
    page->setFixedSize(520, 480);
    QUENDACommonProcessDialog panel(0, importText("导入QUENDA工程"), QString(), importText("取消"), QString(), page);
    panel.move(page->rect().center() - panel.rect().center());
    panel.show();
    // Stopped once the panel is shown, so no tick of this timer can change the panel between
    // shots.
    panel.animationTimer->stop();

    startProject(panel, QStringLiteral("scan-1"), 1, 4, 35);
    g.shot(QStringLiteral("TransferPanel"), QStringLiteral("running"));

    const bool results[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        startProject(panel, QStringLiteral("scan-%1").arg(i + 1), i + 1, 4, 100);
        panel.slotTransferProjecFinished(results[i]);
    }
    startProject(panel, QStringLiteral("scan-4"), 4, 4, 60);
    // A wrong count returns from this function at once, so the two later shots are not taken.
    ASSERT_EQ(panel.resultList()->count(), 3);
    g.shot(QStringLiteral("TransferPanel"), QStringLiteral("three_results"));

    panel.slotTransferProjecFinished(true);
    panel.slotSelectedProjectTransferFinished();
    // isHidden() asks about the bar itself, whereas isVisible() would also depend on its parents.
    EXPECT_TRUE(panel.progressBar()->isHidden());
    panel.setTipText(importText("工程数据导入完成，请在启动页工程列表查看"));
    panel.setRightText(importText("确定"));
    g.shot(QStringLiteral("TransferPanel"), QStringLiteral("finished"));
}

} // namespace

std::vector<gallery::Part> gallery::transferParts()
{
    return {transferPanel};
}
