/*
 * Holds the style rules of the scan panel and strip as one text and re-evaluates them for a single
 * widget. styleSheetFragment hands the text to the application for its own sheet; from then on Qt
 * matches the rules by object name, by state such as hover or disabled, and by the properties
 * type, choose and connectMode. Qt does not look at a changed property again by itself, so code
 * that sets one of these calls repolish straight after. Names and property values must match the
 * rules exactly; a mismatch raises no error, the widget just misses that look.
 */
#include "ScanPanelLook.h"

#include <QStyle>
#include <QWidget>

namespace scanpanel {

namespace {

// Kept ASCII like the rest of the application's style sheet.
const char* const kRules = R"qss(
/* ---- Scan panel: ground, scroll bar, split lines ---- */
ScanPanel, QWidget#scanPanelContentWidget, QWidget#scanContentWidget {
    background-color: #3D3D3D;
    border: none;
}
ScanPanel QScrollBar:vertical {
    width: 6px;
    margin: 0px;
    background: transparent;
}
ScanPanel QScrollBar::handle:vertical {
    min-height: 30px;
    border-radius: 3px;
    background: #5C5C5C;
}
ScanPanel QScrollBar::handle:vertical:hover {
    background: #858585;
}
ScanPanel QScrollBar::add-line:vertical, ScanPanel QScrollBar::sub-line:vertical {
    height: 0px;
}
ScanPanel QScrollBar::add-page:vertical, ScanPanel QScrollBar::sub-page:vertical {
    background: transparent;
}
QLabel#scanSplit, QLabel#scanSetSplit, QLabel#otherSplit {
    background-color: #4D4D4D;
    border: none;
}

/* ---- Connection row ---- */
QWidget#ScanConnectionHolder {
    background-color: transparent;
}
QLabel#devTemp {
    color: #B2B2B2;
    font-size: 12px;
    background-color: transparent;
}
QWidget#ConnectDevHolder {
    background-color: #333333;
    border-radius: 4px;
}
QLabel#ConnectDevNameLab {
    color: #FFFFFF;
    background-color: transparent;
}
QLabel#ConnectDevNameLab[type="normal"] {
    font-size: 14px;
}
QLabel#ConnectDevNameLab[type="long"] {
    font-size: 12px;
}
QLabel#ConnectTypeLab {
    color: transparent;
    background-color: transparent;
}
QLabel#ConnectTypeLab[connectMode="USB"] {
    image: url(:/res/svg/icon_bottom_connect.svg);
}
QLabel#ConnectTypeLab[connectMode="Wi-Fi"] {
    image: url(:/res/svg/icon_connect_wifi.svg);
}
QPushButton#ConnectTutorialBtn {
    border: none;
    background-color: transparent;
    image: url(:/res/icon/button/icon_connect_tutorial_normal.svg);
}
QPushButton#ConnectTutorialBtn:hover, QPushButton#ConnectTutorialBtn:pressed {
    image: url(:/res/icon/button/icon_connect_tutorial_hover.svg);
}

/* ---- Scan buttons: the panel's 88 x 40 and the strip's 44 x 44 ----
   The ground is a border image: the preview stack's own transparent
   background must not take the preview and cancel buttons' colour. */
SwitchButton#scanpPreviewBtn, SwitchButton#sideScanPreviewBtn,
SwitchButton#scanCancelBtn, SwitchButton#sideScanCancelBtn,
SwitchButton#scanpEndBtn, SwitchButton#sideScanpEndBtn {
    border-width: 6px;
    background-color: transparent;
}
SwitchButton#scanpPreviewBtn, SwitchButton#sideScanPreviewBtn {
    border-image: url(:/res/icon/button/scan_ground_red.svg) 6 6 6 6 stretch stretch;
    image: url(:/res/icon/button/icon_scan_preview_normal.svg);
}
SwitchButton#scanpPreviewBtn[type="framework"] {
    image: url(:/res/icon/button/icon_scan_cloud_normal.svg);
}
SwitchButton#scanpPreviewBtn:hover, SwitchButton#sideScanPreviewBtn:hover {
    border-image: url(:/res/icon/button/scan_ground_red_hover.svg) 6 6 6 6 stretch stretch;
}
SwitchButton#scanpPreviewBtn:pressed, SwitchButton#sideScanPreviewBtn:pressed {
    border-image: url(:/res/icon/button/scan_ground_red_pressed.svg) 6 6 6 6 stretch stretch;
}
SwitchButton#scanCancelBtn, SwitchButton#sideScanCancelBtn,
SwitchButton#scanpEndBtn, SwitchButton#sideScanpEndBtn {
    border-image: url(:/res/icon/button/scan_ground_grey.svg) 6 6 6 6 stretch stretch;
}
SwitchButton#scanCancelBtn, SwitchButton#sideScanCancelBtn {
    image: url(:/res/icon/button/icon_scan_cancel_normal.svg);
}
SwitchButton#scanpEndBtn, SwitchButton#sideScanpEndBtn {
    image: url(:/res/icon/button/icon_scan_end_normal.svg);
}
SwitchButton#scanCancelBtn:hover, SwitchButton#sideScanCancelBtn:hover,
SwitchButton#scanpEndBtn:hover, SwitchButton#sideScanpEndBtn:hover {
    border-image: url(:/res/icon/button/scan_ground_grey_hover.svg) 6 6 6 6 stretch stretch;
}
SwitchButton#scanCancelBtn:pressed, SwitchButton#sideScanCancelBtn:pressed,
SwitchButton#scanpEndBtn:pressed, SwitchButton#sideScanpEndBtn:pressed {
    border-image: url(:/res/icon/button/scan_ground_grey_pressed.svg) 6 6 6 6 stretch stretch;
}
SwitchButton#scanpPreviewBtn:disabled, SwitchButton#sideScanPreviewBtn:disabled,
SwitchButton#scanCancelBtn:disabled, SwitchButton#sideScanCancelBtn:disabled,
SwitchButton#scanpEndBtn:disabled, SwitchButton#sideScanpEndBtn:disabled {
    border-image: url(:/res/icon/button/scan_ground_disable.svg) 6 6 6 6 stretch stretch;
}
SwitchButton#scanpPreviewBtn:disabled, SwitchButton#sideScanPreviewBtn:disabled {
    image: url(:/res/icon/button/icon_scan_preview_disable.svg);
}
SwitchButton#scanpPreviewBtn[type="framework"]:disabled {
    image: url(:/res/icon/button/icon_scan_cloud_disable.svg);
}
SwitchButton#scanCancelBtn:disabled, SwitchButton#sideScanCancelBtn:disabled {
    image: url(:/res/icon/button/icon_scan_cancel_disable.svg);
}
SwitchButton#scanpEndBtn:disabled, SwitchButton#sideScanpEndBtn:disabled {
    image: url(:/res/icon/button/icon_scan_end_disable.svg);
}
QLabel#scanpPreviewTip, QLabel#scanpStartTip, QLabel#scanpEndTip {
    color: #B2B2B2;
    font-size: 14px;
    background-color: transparent;
}

/* ---- Settings: titles, captions, help buttons ---- */
QLabel#scanSceneTitle, QLabel#editPageInstructionLabel {
    color: #FFFFFF;
    font-size: 16px;
    font-weight: bold;
    background-color: transparent;
}
QLabel#scanPrecisionLabel, QLabel#scanModelLabel, QLabel#scanObjectLabel, QLabel#scanTextureLabel,
QLabel#scanDeleteLabel, QLabel#scanAdjustLabel, QLabel#scanCubeFilterLabel, QLabel#scanTurntableLabel {
    color: #FFFFFF;
    font-size: 14px;
    background-color: transparent;
}
QLabel#scanPrecisionLabel:disabled, QLabel#scanModelLabel:disabled, QLabel#scanObjectLabel:disabled,
QLabel#scanTextureLabel:disabled, QLabel#scanDeleteLabel:disabled, QLabel#scanAdjustLabel:disabled,
QLabel#scanCubeFilterLabel:disabled, QLabel#scanTurntableLabel:disabled {
    color: #666666;
}
QPushButton#pointDistanceHelpButton, QPushButton#scanmodelHelpButton, QPushButton#precisionHelpButton,
QPushButton#objectHelpButton, QPushButton#textureHelpButton, QPushButton#deleteHelpButton,
QPushButton#adjustHelpButton, QPushButton#scanCubeFilterHelpButton {
    border: none;
    background-color: transparent;
    border-image: url(:/res/icon/tip/questionTip.png);
}
QPushButton#pointDistanceHelpButton:hover, QPushButton#scanmodelHelpButton:hover,
QPushButton#precisionHelpButton:hover, QPushButton#objectHelpButton:hover, QPushButton#textureHelpButton:hover,
QPushButton#deleteHelpButton:hover, QPushButton#adjustHelpButton:hover, QPushButton#scanCubeFilterHelpButton:hover {
    border-image: url(:/res/icon/tip/questionHoverTip.png);
}
QPushButton#pointDistanceHelpButton:disabled, QPushButton#scanmodelHelpButton:disabled,
QPushButton#precisionHelpButton:disabled, QPushButton#objectHelpButton:disabled,
QPushButton#textureHelpButton:disabled, QPushButton#deleteHelpButton:disabled,
QPushButton#adjustHelpButton:disabled, QPushButton#scanCubeFilterHelpButton:disabled {
    border-image: url(:/res/icon/tip/questionDisTip.png);
}
QPushButton#scanCubeFilterResetBtn {
    min-width: 14px;
    max-width: 14px;
    min-height: 14px;
    max-height: 14px;
    border: none;
    background-color: transparent;
    border-image: url(:/res/icon/button/refresh_default.png);
}
QPushButton#scanCubeFilterResetBtn:hover {
    border-image: url(:/res/icon/button/refresh_hover.png);
}

/* ---- Switches and the settings' expand button ---- */
SwitchButton#textureButton, SwitchButton#deleteButton, SwitchButton#scanCubeFilterButton {
    border: none;
    background-color: transparent;
    border-image: url(:/res/icon/button/icon_switch_off.svg);
}
SwitchButton#textureButton[choose="true"], SwitchButton#deleteButton[choose="true"],
SwitchButton#scanCubeFilterButton[choose="true"] {
    border-image: url(:/res/icon/button/icon_switch_on.svg);
}
SwitchButton#textureButton:disabled, SwitchButton#deleteButton:disabled,
SwitchButton#scanCubeFilterButton:disabled {
    border-image: url(:/res/icon/button/icon_switch_off_disable.svg);
}
SwitchButton#textureButton[choose="true"]:disabled, SwitchButton#deleteButton[choose="true"]:disabled,
SwitchButton#scanCubeFilterButton[choose="true"]:disabled {
    border-image: url(:/res/icon/button/icon_switch_on_disable.svg);
}
SwitchButton#scanSetExpandBtn {
    border: none;
    background-color: transparent;
    image: url(:/res/icon/button/icon_expand_down.svg);
}
SwitchButton#scanSetExpandBtn:hover {
    image: url(:/res/icon/button/icon_expand_down_hover.svg);
}
SwitchButton#scanSetExpandBtn[choose="true"] {
    image: url(:/res/icon/button/icon_expand_up.svg);
}
SwitchButton#scanSetExpandBtn[choose="true"]:hover {
    image: url(:/res/icon/button/icon_expand_up_hover.svg);
}

/* ---- Instructions ---- */
ScanPanel QTextBrowser {
    border: none;
    background-color: transparent;
    color: #B2B2B2;
    font-size: 12px;
}
)qss";

} // namespace

// The order of the rules is part of the look: where two match with equal weight, the later one
// wins. A pressed button is usually hovered as well, so its :pressed rule stands after :hover. A
// disabled preview button of type framework matches both the framework image and the :disabled
// image, which weigh the same; the later one would show the plain disabled icon, so a rule with
// both conditions, which weighs more, brings the cloud icon back. A new state for a button with
// choose or type needs such a combined rule too.
QString styleSheetFragment()
{
    // fromLatin1 turns each byte into one character. In a UTF-8 source that is right for ASCII
    // only: a sign such as ℃ in the rules takes three bytes and would arrive as three wrong
    // characters. Each call builds a new string from the constant, so the caller may change its
    // copy freely.
    return QString::fromLatin1(kRules);
}

// Call it after setProperty, not before: the rules are matched against the value the widget has at
// that moment. Only this widget is matched again, not its children, which is enough here because
// each property selector in the rules tests the same widget it styles. For example, when
// connectMode goes from USB to Wi-Fi, ConnectTypeLab keeps the old icon until this runs. The
// widget must not be null, and like other widget work this belongs on the GUI thread.
void repolish(QWidget* widget)
{
    // Takes the style off first, so that the polish below starts afresh and not from what was
    // matched for the old property value.
    widget->style()->unpolish(widget);
    // Matches the rules again, now with the present property values. It must follow unpolish,
    // since the pair in the other order would leave the widget unpolished.
    widget->style()->polish(widget);
    // Only asks for a repaint, which happens when control is back in the event loop; several
    // requests before that are merged, so changing two properties in a row paints once.
    widget->update();
}

} // namespace scanpanel
