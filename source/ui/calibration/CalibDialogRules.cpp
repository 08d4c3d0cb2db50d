/*
 * Computes the question box's shape, the connect bar's steps and the panels' texts and caption
 * styles from the arguments alone. Nothing is stored between calls, so a caller keeps the bar's
 * value itself and passes it back on each tick.
 */
#include "CalibDialogRules.h"

#include <QCoreApplication>

#include <algorithm>

namespace calibdialogs {

ResultTipLayout resultTipLayout(const QString& rightText, const QString& leftText,
                                const QString& exportText, bool leftIsDefault)
{
    ResultTipLayout layout;
    layout.hasExport = !exportText.isEmpty();
    layout.hasLeft = !leftText.isEmpty();
    layout.hasRight = !rightText.isEmpty();
    // The accent wish counts only when a left button exists; with an empty left text the flag
    // stays false.
    layout.leftIsAccent = layout.hasLeft && leftIsDefault;
    if (layout.hasExport) {
        layout.contentWidth = kResultTipWideWidth;
        layout.infoWidth = kResultInfoWideWidth;
    }
    return layout;
}

int connectTick(int value)
{
    // From 80 the bar goes to 90, and from 85 also to 90 because the sum 95 is capped.
    // connectTickStops() then answers true for 90.
    return std::min(value + kConnectStep, kConnectHalt);
}

bool connectTickStops(int value)
{
    return value >= kConnectHalt;
}

QString waitCheckDefaultText()
{
    return QCoreApplication::translate("CalibWaitCheckWidget", "检测完成，精度计算中…");
}

QString connectTitle()
{
    return QCoreApplication::translate("CalibWaitConnectWidget", "打开标定程序");
}

QString connectText(bool entering)
{
    return entering ? QCoreApplication::translate("CalibWaitConnectWidget", "标定程序载入中，请稍等...")
                    : QCoreApplication::translate("CalibWaitConnectWidget", "正在退出标定程序，请稍等…");
}

QString farNearCaptionStyle(bool current)
{
    return current ? QStringLiteral("color: #FFFFFF;font-size: 20px;")
                   : QStringLiteral("color: #858585;font-size: 20px;");
}

} // namespace calibdialogs
