// The application's look: the style sheet and every picture the widget kit
// names, and the font families its texts ask for.
#include "NlBaseResources.h"
#include "NlSkin.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QFile>
#include <QFontInfo>
#include <QImageReader>
#include <QMovie>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// One row per picture is enough however many widgets use it: the check works on path, and user
// leads a maintainer to a place where the picture is seen.
struct NamedPicture {
    const char* user; // the widget that shows it
    const char* path;
};

// Every picture path the kit's widgets and dialogs name, with a widget that
// shows it. Paths built from a pattern are listed in namedPicturePaths().
const NamedPicture kNamedPictures[] = {
    {"AboutDialog", ":res/gif/icon_dialog_loading.gif"},
    {"WaitingDialog", ":/res/gif/save_loading.gif"},
    {"NlDialog", ":/res/icon/button/closeGuide.png"},
    {"WidgetTitleBar", ":/res/icon/button/closeWithe.png"},
    {"WaitingDialog", ":/res/icon/button/close_toast.png"},
    {"FirstTitleWidget", ":/res/icon/button/defaultClose.png"},
    {"FirstTitleWidget", ":/res/icon/button/defaultOpen.png"},
    {"NlDialog", ":/res/icon/button/dialog_close.png"},
    {"NlDialog", ":/res/icon/button/dialog_close_hover.png"},
    {"FirstTitleWidget", ":/res/icon/button/disOpen.png"},
    {"ExposureSlider", ":/res/icon/button/icon_camera_exposure_disable@2x.png"},
    {"ExposureSlider", ":/res/icon/button/icon_camera_exposure_normal@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_check_delete@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_check_disable@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_check_normal@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_check_select_red@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_check_select_white@2x.png"},
    {"ComboBoxButton", ":/res/icon/button/icon_edit_more_disable.svg"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_frame.svg"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_more_disable.svg"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_net@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_net_disable@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_picture@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_pointcloud@2x.png"},
    {"ModelInfoDelegate", ":/res/icon/button/icon_engine_pointcloud_disable@2x.png"},
    {"SwitchButton", ":/res/icon/button/icon_export_file.svg"},
    {"FrameInfoDelegate", ":/res/icon/button/icon_frame_delete.svg"},
    {"GlobalMarkerInfoDelegate", ":/res/icon/button/icon_list_delete.svg"},
    {"ComboBoxButton", ":/res/icon/button/icon_scan_more.svg"},
    {"GlobalMarkerInfoDelegate", ":/res/icon/button/icon_start_more.svg"},
    {"PictureViewerWidget", ":/res/icon/button/icon_zoom_in.svg"},
    {"PictureViewerWidget", ":/res/icon/button/icon_zoom_out.svg"},
    {"PictureViewerWidget", ":/res/icon/button/icon_zoom_reset.svg"},
    {"IconButton", ":/res/icon/button/refresh_default.png"},
    {"IconButton", ":/res/icon/button/refresh_hover.png"},
    {"FirstTitleWidget", ":/res/icon/button/secondDefaultClose.png"},
    {"FirstTitleWidget", ":/res/icon/button/secondDisOpen.png"},
    {"FirstTitleWidget", ":/res/icon/button/thirdDefaultClose.png"},
    {"FirstTitleWidget", ":/res/icon/button/thirdDefaultOpen.png"},
    {"FirstTitleWidget", ":/res/icon/button/thirdDisOpen.png"},
    {"WidgetTitleBar", ":/res/icon/button/titleClose_hover.png"},
    {"CloseClickLabel", ":/res/icon/button/titleClose_normal.png"},
    {"WidgetTitleBar", ":/res/icon/button/titleClose_pressed.png"},
    {"WidgetTitleBar", ":/res/icon/button/titleFixed.png"},
    {"WidgetTitleBar", ":/res/icon/button/titleFixed_hover.png"},
    {"NlDialog", ":/res/icon/button/titleFull_hover.png"},
    {"NlDialog", ":/res/icon/button/titleFull_normal.png"},
    {"NlDialog", ":/res/icon/button/titleFull_pressed.png"},
    {"NlDialog", ":/res/icon/button/titleNormal_hover.png"},
    {"NlDialog", ":/res/icon/button/titleNormal_normal.png"},
    {"NlDialog", ":/res/icon/button/titleNormal_pressed.png"},
    {"NlDialog", ":/res/icon/button/titleZoom_hover.png"},
    {"NlDialog", ":/res/icon/button/titleZoom_normal.png"},
    {"NlDialog", ":/res/icon/button/titleZoom_pressed.png"},
    {"WidgetTitleBar", ":/res/icon/button/unTitleFixed.png"},
    {"WidgetTitleBar", ":/res/icon/button/unTitleFixed_hover.png"},
    {"MaterialSettingDialog", ":/res/icon/material/image_color_blue@2x.png"},
    {"MaterialSettingDialog", ":/res/icon/material/image_color_brown@2x.png"},
    {"MaterialSettingDialog", ":/res/icon/material/image_color_purple@2x.png"},
    {"MaterialSettingDialog", ":/res/icon/material/image_color_white@2x.png"},
    {"MaterialSettingDialog", ":/res/icon/material/img_material_blue_1@2x.png"},
    {"AlignProjectItemWidget", ":/res/icon/tip/alignItemNoSelect.png"},
    {"CommonDialog", ":/res/icon/tip/dialogErrorTip.png"},
    {"CommonDialog", ":/res/icon/tip/dialogOkTip.png"},
    {"CommonDialog", ":/res/icon/tip/dialogWarnTip.png"},
    {"FirstTitleWidget", ":/res/icon/tip/disGrid.png"},
    {"NlMessageBox", ":/res/icon/tip/error_big.png"},
    {"FirstTitleWidget", ":/res/icon/tip/grid.png"},
    {"WidgetSlider", ":res/icon/tip/handleDisable.png"},
    {"WidgetSlider", ":res/icon/tip/handleEnable.png"},
    {"NlComboBox", ":/res/icon/tip/icon_edit_select_small_disable.svg"},
    {"NlComboBox", ":/res/icon/tip/icon_edit_select_small_normal.svg"},
    {"CommonSysMessage", ":/res/icon/tip/icon_flick_notice.svg"},
    {"CommonSysMessage", ":/res/icon/tip/icon_flick_right.svg"},
    {"OperationTipsWidget", ":/res/icon/tip/img_notice_expose.png"},
    {"AboutDialog", ":/res/icon/tip/logoBig.png"},
    {"QMenuWidget", ":/res/icon/tip/menuRigthDisTip.png"},
    {"QMenuWidget", ":/res/icon/tip/menuRigthHoverTip.png"},
    {"QMenuWidget", ":/res/icon/tip/menuRigthTip.png"},
    {"QMenuWidget", ":/res/icon/tip/menuYes.png"},
    {"ComboBoxButton", ":/res/icon/tip/menuYesHover.png"},
    {"AlignProjectItemWidget", ":/res/icon/tip/projectOver.png"},
    {"AlignProjectItemWidget", ":/res/icon/tip/projectPot.png"},
    {"QMenuWidget", ":/res/icon/tip/questionDisTip.png"},
    {"QMenuWidget", ":/res/icon/tip/questionHoverTip.png"},
    {"QMenuWidget", ":/res/icon/tip/questionTip.png"},
    {"FirstTitleWidget", ":/res/icon/tip/secondDefaultOpen.png"},
    {"FirstTitleWidget", ":/res/icon/tip/secondDisOpen.png"},
    {"WidgetSlider", ":res/icon/tip/sliderDisable.png"},
    {"WidgetSlider", ":res/icon/tip/sliderGroove.png"},
    {"WidgetSlider", ":res/icon/tip/sliderSelected.png"},
    {"NlMessageBox", ":/res/icon/tip/success.png"},
    {"NlMessageBox", ":/res/icon/tip/upgrade_warning.png"},
    {"NlFunctionItem", ":/res/svg/function/icon_function_arrow_disable.svg"},
    {"NlFunctionItem", ":/res/svg/function/icon_function_arrow_normal.svg"},
    {"NlFunctionItem", ":/res/svg/function/icon_function_export_disable.svg"},
    {"NlFunctionItem", ":/res/svg/function/icon_function_export_normal.svg"},
    {"NlFunctionItem", ":/res/svg/function/icon_function_net_disable.svg"},
    {"NlFunctionItem", ":/res/svg/function/icon_function_net_normal.svg"},
    {"GuideTip", ":res/svg/icon_arrow_top.svg"},
    {"GuideTip", ":/res/svg/icon_close.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_decrease_click.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_decrease_disable.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_decrease_hover.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_decrease_normal.svg"},
    {"GradeSlider", ":res/svg/icon_edit_slide.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_increase_click.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_increase_disable.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_increase_hover.svg"},
    {"SmoothPenSizeWidget", ":/res/svg/icon_increase_normal.svg"},
    {"GlobalMarkerInfoDelegate", ":/res/svg/icon_quenda_photo.svg"},
    {"GlobalMarkerInfoDelegate", ":/res/svg/icon_quenda_point.svg"},
    {"IconButton", ":/res/svg/icon_start_add_hover.svg"},
    {"IconButton", ":/res/svg/icon_start_add_normal.svg"},
    {"CloseClickLabel", ":/res/svg/icon_start_calibration_hover.svg"},
    {"CloseClickLabel", ":/res/svg/icon_start_calibration_normal.svg"},
    {"WidgetTitleBar", ":/res/svg/icon_start_feedback_hover.svg"},
    {"WidgetTitleBar", ":/res/svg/icon_start_feedback_normal.svg"},
    {"CloseClickLabel", ":/res/svg/icon_start_language_hover.svg"},
    {"CloseClickLabel", ":/res/svg/icon_start_language_normal.svg"},
    {"WidgetTitleBar", ":/res/svg/icon_top_setting_hover.svg"},
    {"WidgetTitleBar", ":/res/svg/icon_top_setting_normal.svg"},
    {"NlComboBox", ":/res/svg/menuYesHover.svg"},
    {"QUENDACommonProcessDialog", ":res/svg/start_connect_no.svg"},
    {"QUENDACommonProcessDialog", ":res/svg/start_connect_yes.svg"},
};

QStringList namedPicturePaths()
{
    QStringList paths;
    for (const NamedPicture& picture : kNamedPictures) {
        paths << QString::fromLatin1(picture.path);
    }
    for (int n = 1; n <= 20; ++n) { // pick numbers of the alignment rows
        paths << QStringLiteral(":/res/icon/tip/align%1.png").arg(n);
    }
    for (const char* colour : {"blue", "white", "brown", "purple"}) {
        for (int k = 1; k <= 3; ++k) {
            paths << QStringLiteral(":/res/icon/material/img_material_%1_%2@2x.png").arg(QLatin1String(colour)).arg(k);
        }
    }
    return paths;
}

// Empty when the file decodes as a picture, an SVG drawing or an
// animation; otherwise why not.
QString decodeProblem(const QString& path)
{
    // Tested first so that a wrong path is told apart from a broken file. The suffix then picks
    // the decoder, and pictures that are neither svg nor gif go on to the flat colour test at the
    // end.
    if (!QFile::exists(path)) {
        return QStringLiteral("missing");
    }
    if (path.endsWith(QLatin1String(".svg"))) {
        QSvgRenderer svg(path);
        // The conditional covers the whole && expression. A drawing that parses but has an empty
        // default size is reported too, since it gives no size to draw it at.
        return svg.isValid() && !svg.defaultSize().isEmpty() ? QString() : QStringLiteral("bad svg");
    }
    if (path.endsWith(QLatin1String(".gif"))) {
        QMovie movie(path);
        // A gif with a single frame decodes but does not move, so it counts as a problem.
        return movie.isValid() && movie.frameCount() > 1 ? QString() : QStringLiteral("bad animation");
    }
    // A reader rather than QImage(path), because it can tell why decoding failed.
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        return reader.errorString();
    }
    // A picture with nothing drawn on it is a placeholder.
    const QRgb first = image.pixel(0, 0);
    // Stops at the first pixel that differs from the top left one, so a flat picture is the one
    // case read to the end. Alpha is compared too: a shape in one colour on a transparent ground
    // passes, a uniformly transparent picture does not.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != first) {
                return QString();
            }
        }
    }
    return QStringLiteral("one flat colour");
}

} // namespace

TEST(Skin, EveryNamedPictureDecodes)
{
    nlInitBaseResources();
    const QStringList paths = namedPicturePaths();
    // A floor for the list, so that the loop cannot pass on one that has shrunk a lot.
    EXPECT_GT(paths.size(), 150);
    for (const QString& path : paths) {
        // Compared with an empty string instead of a bool, so a failure prints the reason next to
        // the path.
        EXPECT_EQ(decodeProblem(path), QString()) << path.toStdString();
    }
}

TEST(Skin, DoubleSizePicturesAreTwiceTheirSmallestUse)
{
    nlInitBaseResources();
    // @2x pictures are drawn at twice the size the widgets show them.
    const struct {
        const char* path;
        // Side length in pixels at which a widget shows the picture; the ones listed here are
        // square.
        int shown;
    } cases[] = {{":/res/icon/button/icon_check_normal@2x.png", 16},
                 {":/res/icon/material/img_material_purple_3@2x.png", 114},
                 {":/res/icon/material/image_color_white@2x.png", 30},
                 {":/res/icon/button/icon_camera_exposure_normal@2x.png", 24}};
    for (const auto& c : cases) {
        // size() counts stored pixels, so a picture shown at 16 has to be 32 by 32 and one shown
        // at 114 has to be 228 by 228.
        EXPECT_EQ(QImage(QString::fromLatin1(c.path)).size(), QSize(2 * c.shown, 2 * c.shown)) << c.path;
    }
}

TEST(Skin, StyleSheetIsPlainAsciiAndEveryUrlDecodes)
{
    const QString text = NlSkin::styleSheetText();
    ASSERT_FALSE(text.isEmpty());
    // Read as Latin-1: anything beyond ASCII outside a comment would change
    // a rule.
    QString withoutComments = text;
    // The lazy .*? ends at the first closing mark, so rules between two comments are kept, and the
    // option lets a comment run over several lines.
    withoutComments.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"),
                                              QRegularExpression::DotMatchesEverythingOption));
    EXPECT_FALSE(withoutComments.contains(QRegularExpression(QStringLiteral("[^\\x00-\\x7f]"))));
    // An unclosed brace would swallow the rules after it. Braces inside comments are already gone
    // and do not disturb the count.
    EXPECT_EQ(withoutComments.count(QLatin1Char('{')), withoutComments.count(QLatin1Char('}')));

    const QRegularExpression url(QStringLiteral("url\\(([^)]+)\\)"));
    int urls = 0;
    // The full text is searched, so a picture named in a comment must decode as well. urls counts
    // matches, not distinct paths.
    for (auto it = url.globalMatch(text); it.hasNext(); ++urls) {
        // Spaces and quotes around the path go, so url( ":/a.png" ) becomes :/a.png.
        QString path = it.next().captured(1).trimmed();
        path.remove(QLatin1Char('"'));
        EXPECT_EQ(decodeProblem(path), QString()) << path.toStdString();
    }
    EXPECT_GT(urls, 80);
    // Rules the kit's look leans on.
    for (const char* selector : {"NlDefaultButton {", "SwitchButton[choose=\"true\"]", "NlMaskWidget {",
                                 "QComboBox#NlComboBox {", "QSlider#GradeSlider", "QLabel#GuideTipLabel",
                                 "QPushButton#materialMetalBtn[color=\"brown\"]", "QLabel#stateTip"}) {
        // A plain text search: the space before the brace and the quotes in the attribute have to
        // match exactly, so reformatting the sheet can fail this without a rule having changed.
        EXPECT_TRUE(text.contains(QLatin1String(selector))) << selector;
    }
}

TEST(Skin, QtParsesTheWholeStyleSheet)
{
    // Static, because a message handler is a plain function pointer: the lambda may not capture,
    // but it can use a static. The list outlives the test, hence the clear() for a repeated run in
    // the same process.
    static QStringList problems;
    problems.clear();
    // Qt reports a sheet it cannot parse through its message log and not through a return value,
    // so the log is caught while the sheet is applied.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
        problems << m;
    });
    QWidget widget;
    widget.setStyleSheet(NlSkin::styleSheetText());
    // Polishing makes the style work out the rules without showing the widget.
    widget.ensurePolished();
    // Put back before the check, so that later messages go to the earlier handler again.
    qInstallMessageHandler(previous);
    // Messages on other matters do not fail the test, but they are printed along with the rest
    // when it fails.
    EXPECT_TRUE(problems.filter(QStringLiteral("parse")).isEmpty()) << problems.join(QLatin1Char('\n')).toStdString();
}

TEST(Skin, ShortResourceFormResolvesLikeTheFullOne)
{
    nlInitBaseResources();
    // Two null images compare equal, so the comparison below says something only once this one has
    // loaded.
    EXPECT_FALSE(QImage(QStringLiteral(":res/icon/tip/sliderSelected.png")).isNull());
    EXPECT_EQ(QImage(QStringLiteral(":res/icon/tip/sliderSelected.png")),
              QImage(QStringLiteral(":/res/icon/tip/sliderSelected.png")));
}

TEST(Skin, KitFamiliesResolveToTheInstalledCjkFont)
{
    NlSkin::installFontSubstitutes();
    // The second call must not add the family again; the count of 1 below checks that.
    NlSkin::installFontSubstitutes();
    for (const char* family : {NlSkin::kFamily, NlSkin::kMediumFamily}) {
        const QFont font{QString::fromLatin1(family)};
        // QFont keeps the name asked for, while QFontInfo gives the family actually matched. The
        // test therefore needs the installed family on the machine it runs on.
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(NlSkin::kInstalledFamily)) << family;
        EXPECT_TRUE(QFontMetrics(font).inFontUcs4(0x786E)); // a Han character of the program's texts
        // The filter keeps the entries that contain the installed family, whatever the case, and
        // exactly one has to remain after two installs.
        EXPECT_EQ(QFont::substitutes(QString::fromLatin1(family)).filter(QString::fromLatin1(NlSkin::kInstalledFamily), Qt::CaseInsensitive).size(), 1);
    }
}

namespace {

// Mean grey value (0 dark .. 255 light) of a widget's picture.
double meanGrey(QWidget& widget)
{
    const QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // qGray weighs the channels as (11 r + 16 g + 5 b) / 32, so green counts most. White
            // gives 255, and a picture half black and half white has a mean of 127.5.
            sum += qGray(image.pixel(x, y));
        }
    }
    // A widget without pixels gets the divisor 1 and the result 0 instead of a division by zero.
    return sum / std::max(1, image.width() * image.height());
}

} // namespace

// The dark look reaches what the kit draws without a look of its own: the
// texts laid over the dark 3-D view are light, and menus, combo pop-ups and
// the file dialog are dark.
TEST(Skin, DarkLookReachesOverlaysMenusAndFileDialogs)
{
    // The sheet belongs to the whole application, so the earlier one is kept and set again at the
    // end. The checks in between are EXPECT ones, which do not leave the test, so that line is
    // reached even when one fails.
    const QString before = qApp->styleSheet();
    qApp->setStyleSheet(NlSkin::styleSheetText());
    QWidget host;
    for (const char* name : {"framesDispLabel", "clickScanTipLabel", "scanProcessStatusTipLabel", "renderLab",
                             "panelTitle", "panelNote"}) {
        auto* label = new QLabel(QStringLiteral("0"), &host);
        // The object name is what an id selector in the sheet matches, so it has to be set before
        // the label is polished.
        label->setObjectName(QString::fromLatin1(name));
        label->ensurePolished();
        // Lightness runs from 0 to 255. Texts have to be above 170 and the backgrounds further
        // down below 110, which leaves a clear gap between light and dark.
        EXPECT_GT(label->palette().color(label->foregroundRole()).lightness(), 170) << name;
    }

    auto* menu = new QMenu(&host);
    menu->addAction(QStringLiteral("New Project"));
    menu->addAction(QStringLiteral("Open Project"));
    auto* dialog = new QFileDialog(&host);
    // A native dialog is drawn by the platform and ignores the sheet; Qt's own widget dialog
    // follows it.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->resize(600, 400);
    auto* combo = new QComboBox(&host);
    combo->addItems({QStringLiteral("Cross-Line Scan"), QStringLiteral("Full-Field Scan")});
    // None of these is shown, so they are polished by hand for the sheet to take effect before
    // colours are read.
    host.ensurePolished();
    menu->ensurePolished();
    dialog->ensurePolished();
    combo->view()->ensurePolished();
    EXPECT_LT(meanGrey(*menu), 110);
    EXPECT_LT(meanGrey(*dialog), 110);
    // The list pops up in a window of its own, so the palette of its view is read instead of a
    // picture of the combo box.
    EXPECT_LT(combo->view()->palette().color(combo->view()->backgroundRole()).lightness(), 110);
    // A file dialog of its own, as the program asks for one.
    QFileDialog alone(nullptr);
    // Without a parent this dialog takes nothing from host; the sheet reaches it through the
    // application alone.
    alone.setOption(QFileDialog::DontUseNativeDialog);
    alone.resize(600, 400);
    alone.ensurePolished();
    EXPECT_LT(meanGrey(alone), 110);
    qApp->setStyleSheet(before);
}
