#include "NlApplication.h"

#include "CustomToolTipStyle.h"
#include "NlActivationKeeper.h"
#include "NaloUtil.h"
#include "NlMainWindow.h"
#include "NlSkin.h"
#include "ScanPanelLook.h"

#include <QDir>
#include <QFont>
#include <QFontDatabase>

void NlApplication::applyLook(QApplication& app, const QString& fontFolder)
{
    // The dark style sheet, kept for the editors that set it themselves.
    NaloUtil::setAppStyleSheet(NlSkin::apply(app));
    // The main window's bars bring their own rules.
    app.setStyleSheet(app.styleSheet() + QLatin1Char('\n') + NlMainWindow::styleSheetFragment());
    app.setStyleSheet(app.styleSheet() + QLatin1Char('\n') + scanpanel::styleSheetFragment());
    QApplication::setStyle(new CustomToolTipStyle(QApplication::style()));
    // File dialogs are the kit's own, in the dark look, on every desktop.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // A closing dialog gives the activation back, so the window below keeps
    // taking its shortcuts on every desktop.
    nlKeepActivationAcrossWindows(app);
    loadApplicationFonts(fontFolder);
}

bool NlApplication::loadApplicationFonts(const QString& folder)
{
    const QDir dir(folder);
    bool applied = false;
    const int medium = QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("SourceHanSansCN-Medium.ttf")));
    if (medium != -1) {
        const QStringList families = QFontDatabase::applicationFontFamilies(medium);
        if (!families.isEmpty()) {
            QFont font(families.first(), -1, -1, false);
            font.setPixelSize(14);
            QApplication::setFont(font);
            applied = true;
        }
    }
    // Their families serve the style sheet's rules that name them.
    QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("SourceHanSansCN-Regular.ttf")));
    QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("HarmonyOS_Sans_Regular.ttf")));
    return applied;
}
