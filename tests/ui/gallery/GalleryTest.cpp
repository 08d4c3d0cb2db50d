// The widget gallery: each kit widget in the states it draws, in Chinese and
// in English, grabbed with the application style sheet and fonts. Fails on a
// picture that does not load, a grab of one flat colour, a sheet that is not
// applied, a Chinese character the font lacks, or a Chinese text left in the
// English run.
#include "GallerySupport.h"

#include "AdjustWidgetSet.h"
#include "AlignProjectItemWidget.h"
#include "BaseWidget.h"
#include "ClickLabel.h"
#include "CloseClickLabel.h"
#include "ComboBoxButton.h"
#include "ComboBoxDelegate.h"
#include "ComboxListItem.h"
#include "ComboxListWidget.h"
#include "CommonDialog.h"
#include "CommonGifTip.h"
#include "CommonLoopProcessDialog.h"
#include "CommonProcessDialog.h"
#include "CommonSysMessage.h"
#include "CommonTip.h"
#include "EditMenuItem.h"
#include "ExposureSlider.h"
#include "FirstTitleWidget.h"
#include "GradeSlider.h"
#include "GuideTip.h"
#include "NlComboBox.h"
#include "NlDefaultButton.h"
#include "NlDefaultFixedButton.h"
#include "NlDialog.h"
#include "NlFuncArrowLabel.h"
#include "NlFunctionItem.h"
#include "NlFunctionLabel.h"
#include "NlFunctionMenuItem.h"
#include "NlIconMenu.h"
#include "NlImageTextButton.h"
#include "NlMaskWidget.h"
#include "NlMessageBox.h"
#include "NlNormalButton.h"
#include "NlNormalFixedButton.h"
#include "NlProgressWidget.h"
#include "NlSlider.h"
#include "NlTipButton.h"
#include "NlTitleBar.h"
#include "NlToast.h"
#include "NlUsbToast.h"
#include "NlVolatileButton.h"
#include "OperationPanel.h"
#include "OperationTipsWidget.h"
#include "PictureViewerWidget.h"
#include "QMenuWidget.h"
#include "SecondTitleWidget.h"
#include "SmoothPenSizeWidget.h"
#include "StartMenuItem.h"
#include "StripedProgressBar.h"
#include "SwitchButton.h"
#include "SwitchIconButton.h"
#include "ThirdTitleWidget.h"
#include "WaitingDialog.h"
#include "WidgetProcess.h"
#include "WidgetSlider.h"
#include "WidgetStateBar.h"
#include "WidgetTitleBar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

using gallery::Gallery;

// Makes a widget look hovered without a real pointer: styles read this flag when they paint. No
// enter event is sent, so a widget that changes its look in its event handler needs a
// QEvent::Enter instead, as some of the functions below send.
void setHover(QWidget* widget, bool on)
{
    widget->setAttribute(Qt::WA_UnderMouse, on);
    widget->update();
}

// The colour of one pixel with its alpha dropped, so it compares equal to a QColor made from red,
// green and blue alone. The point must lie inside the image.
QColor pixel(const QImage& image, int x, int y)
{
    return QColor(image.pixel(x, y)).toRgb();
}

// Takes one panel of push buttons through normal, hover and disabled, changing the same widgets
// between grabs. The later panels show the volatile button's types and the switch buttons.
void buttons(Gallery& g)
{
    g.host();
    // add() returns a plain QWidget pointer, so the button type has to be cast back.
    auto* accent = static_cast<QPushButton*>(g.add(new NlDefaultButton(g.t("确定"))));
    g.add(new NlNormalButton(g.t("取消")));
    g.add(new NlDefaultFixedButton(g.t("确定")));
    g.add(new NlNormalFixedButton(g.t("取消")));
    g.shot(QStringLiteral("Buttons"), QStringLiteral("normal"));
    // The accent face comes from the style sheet's NlDefaultButton rule.
    const QImage face = accent->grab().toImage();
    // Sampled three pixels in from the left at half height, which keeps clear of the corners and
    // of a centred text.
    EXPECT_EQ(pixel(face, 3, face.height() / 2), QColor(0xFF, 0x55, 0x57)) << "NlDefaultButton face";
    setHover(accent, true);
    g.shot(QStringLiteral("Buttons"), QStringLiteral("hover"));
    // Adding the button to the panel made the panel its parent, so this search reaches the other
    // push buttons beside it.
    for (QPushButton* b : accent->parentWidget()->findChildren<QPushButton*>()) {
        b->setEnabled(false);
    }
    g.shot(QStringLiteral("Buttons"), QStringLiteral("disabled"));

    // Deletes the panel above; accent points to a deleted button from here on.
    g.host();
    for (int type = 0; type < 4; ++type) {
        // The type number is part of the text, such as "OK 2" in English, so each face in the
        // picture can be matched to its type.
        auto* b = new NlVolatileButton(QStringLiteral("%1 %2").arg(g.t("确定")).arg(type));
        b->setButtonType(type);
        g.add(b);
    }
    g.add(new NlImageTextButton(g.t("保存"), QStringLiteral(":/res/icon/button/icon_export_file.svg")));
    g.shot(QStringLiteral("NlVolatileButton"), QStringLiteral("types"));

    g.host();
    auto* on = new SwitchButton;
    on->setText(g.t("是"));
    on->setChoose(true);
    auto* off = new SwitchButton;
    off->setText(g.t("否"));
    g.add(on);
    g.add(off);
    auto* icon = new SwitchIconButton;
    icon->setText(g.t("是"));
    icon->setChoose(true);
    g.add(icon);
    g.shot(QStringLiteral("SwitchButton"), QStringLiteral("chosen_and_not"));
}

// Shows a dark and a light title bar in one panel, then grabs the panel again after the dark bar
// is switched to its maximised look. The light bar is the same in both pictures.
void titleBars(Gallery& g)
{
    g.host();
    auto* bar = new WidgetTitleBar(nullptr, false, false);
    bar->setTitle(g.t("提示"));
    bar->setSettingBtnVisible(true);
    bar->setFeedbackBtnVisible(true);
    g.add(bar);
    auto* light = new WidgetTitleBar(nullptr, false, false);
    // The panel is dark, so the light bar brings its own light ground; the rule names QWidget and
    // therefore covers the bar's child widgets too.
    light->setStyleSheet(QStringLiteral("QWidget{ background-color: #D9D9D9; }"));
    light->setTitle(g.t("提示"));
    light->setLightStyle();
    g.add(light);
    g.shot(QStringLiteral("WidgetTitleBar"), QStringLiteral("dark_and_light"));
    bar->setMaxBtnChoose(true);
    g.shot(QStringLiteral("WidgetTitleBar"), QStringLiteral("maximised"));
}

// Grabs each dialog as a window of its own, so no host panel is needed until the USB toast at the
// end. The dialogs live in inner blocks or loop passes and are gone before the next group is
// built.
void dialogs(Gallery& g)
{
    for (int mode = 0; mode < 3; ++mode) {
        // The loop number is passed as both of the first two arguments. Only mode 1 has the extra
        // line of text, and it is also the one grabbed again in the light style.
        CommonDialog dialog(mode, mode, g.t("提示"), g.t("确定要删除所选模型吗?"),
                            mode == 1 ? g.t("删除后无法恢复") : QString(), g.t("确定"), g.t("取消"));
        const QImage image = g.shot(QStringLiteral("CommonDialog"), QStringLiteral("mode%1").arg(mode), &dialog);
        // The panel colour comes from the dialog's own painting.
        EXPECT_EQ(pixel(image, 12, image.height() - 12), QColor(0x47, 0x47, 0x47)) << "CommonDialog panel";
        if (mode == 1) {
            // Switched only after the colour check above, which expects the dark panel.
            dialog.setLightStyle();
            g.shot(QStringLiteral("CommonDialog"), QStringLiteral("light"), &dialog);
        }
    }
    {
        NlMessageBox box(g.t("提示"), g.t("确定要删除所选模型吗?"), 3, QMessageBox::Ok | QMessageBox::Cancel);
        g.shot(QStringLiteral("NlMessageBox"), QStringLiteral("error"), &box);
    }
    {
        NlDialog dialog;
        dialog.setTitle(g.t("提示"));
        auto* layout = new QVBoxLayout;
        layout->addWidget(new QLabel(g.t("确定要删除所选模型吗?")));
        dialog.setContentLayout(layout);
        dialog.resize(420, 220);
        g.shot(QStringLiteral("NlDialog"), QStringLiteral("normal"), &dialog);
    }
    {
        CommonProcessDialog progress(0, g.t("提示"), g.t("正在处理"), g.t("取消"), QString());
        // Set before the grab, because the picture's state is named after this value.
        progress.setProgressValue(40);
        g.shot(QStringLiteral("CommonProcessDialog"), QStringLiteral("40"), &progress);
        CommonLoopProcessDialog loop(g.t("提示"), g.t("正在处理"));
        g.shot(QStringLiteral("CommonLoopProcessDialog"), QStringLiteral("running"), &loop);
        WaitingDialog waiting(nullptr, g.t("正在处理"));
        waiting.resize(160, 100);
        g.shot(QStringLiteral("WaitingDialog"), QStringLiteral("normal"), &waiting);
    }
    g.host();
    auto* usb = new NlUsbToast;
    usb->setText(g.t("正在处理"));
    g.add(usb);
    g.shot(QStringLiteral("NlUsbToast"), QStringLiteral("normal"));
}

// Covers the split button, the two ways to draw a list with a separator, and the combo box closed
// and open. Each starts with a fresh panel, and hover is added to the widgets of the panel already
// grabbed.
void lists(Gallery& g)
{
    g.host();
    const struct {
        int orientation;
        bool combined;
        bool enabled;
    } looks[] = {{0, true, true}, {0, true, false}, {0, false, true}, {1, true, true}};
    QList<ComboBoxButton*> made;
    for (const auto& l : looks) {
        auto* b = new ComboBoxButton(l.orientation);
        b->ctrlButton()->setText(g.t("扫描"));
        // The two parts make up the same width in both orientations: 68 + 20 is 88 side by side at
        // height 40, while stacked parts are both 88 wide with heights of 40 and 20.
        if (l.orientation == 0) {
            b->setCtrlSize(68, 40);
            b->setComboSize(20, 40);
        } else {
            b->setCtrlSize(88, 40);
            b->setComboSize(88, 20);
        }
        b->setCombination(l.combined);
        b->setEnable(l.enabled);
        g.add(b);
        made << b;
    }
    g.shot(QStringLiteral("ComboBoxButton"), QStringLiteral("looks"));
    // The first button made is the enabled, combined one with orientation 0.
    setHover(made.first()->ctrlButton(), true);
    g.shot(QStringLiteral("ComboBoxButton"), QStringLiteral("hover"));

    g.host();
    auto* list = new ComboxListWidget(200);
    list->addItem(g.t("连续扫描"), QString(), 0);
    list->insertSeparator(1);
    list->addItem(g.t("拍照扫描"), QStringLiteral("set"), 1);
    list->setCurrentIndex(0);
    list->setFixedHeight(80);
    g.add(list);
    g.shot(QStringLiteral("ComboxListWidget"), QStringLiteral("separator_and_removable"));
    QEvent enter(QEvent::Enter);
    // The separator occupies row 1, so the second real entry is row 2. sendEvent delivers at once,
    // which is why an event on the stack will do.
    QApplication::sendEvent(list->rowWidget(2), &enter);
    g.shot(QStringLiteral("ComboxListWidget"), QStringLiteral("hover"));

    g.host();
    auto* view = new QListView;
    // The view is the model's parent, so both go when the panel is replaced.
    auto* model = new QStandardItemModel(view);
    model->appendRow(new QStandardItem(g.t("连续扫描")));
    auto* separator = new QStandardItem;
    // Qt's own combo boxes mark a separator row the same way, with this role and this text.
    separator->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
    model->appendRow(separator);
    auto* removable = new QStandardItem(g.t("拍照扫描"));
    removable->setData(QStringLiteral("set"), Qt::UserRole);
    model->appendRow(removable);
    view->setModel(model);
    view->setItemDelegate(new ComboBoxDelegate(view));
    view->setStyleSheet(QStringLiteral("QListView { background-color: #373737; border: none; }"));
    view->setFixedSize(200, 70);
    // Needs the model to be set on the view, since the index belongs to that model.
    view->setCurrentIndex(model->index(0, 0));
    g.add(view);
    g.shot(QStringLiteral("ComboBoxDelegate"), QStringLiteral("selected"));

    g.host();
    auto* box = new nl::NlComboBox;
    box->addItemWithMark(g.t("连续扫描"), 0);
    box->addItemWithMark(false, g.t("拍照扫描"), 1);
    box->addItemWithMark(g.t("扫描"), 2);
    box->slotCurrentIndexChanged(0);
    box->setFixedWidth(180);
    g.add(box);
    auto* disabled = new nl::NlComboBox;
    disabled->addItemWithMark(g.t("扫描"), 0);
    disabled->setEnabled(false);
    disabled->setFixedWidth(180);
    g.add(disabled);
    g.shot(QStringLiteral("NlComboBox"), QStringLiteral("closed_and_disabled"));
    box->showPopup();
    QTest::qWait(50);
    // An open drop-down is a top-level window of its own and would not appear in a grab of the
    // panel, so the window around the list is grabbed instead.
    g.shot(QStringLiteral("NlComboBox"), QStringLiteral("drop_down_open"), box->view()->window());
    // Closed again so that the popup does not stay open over the pictures that follow.
    box->hidePopup();
}

// Shows the menu rows in both colour schemes, then the edit and start menu items, then a real
// popup menu. Rows are put into hover by calling their own methods, while the popup gets a mouse
// move sent to it.
void menus(Gallery& g)
{
    for (bool light : {false, true}) {
        g.host();
        auto* normal = new QMenuWidget(QStringLiteral("open"), g.t("打开工程"), QStringLiteral("Ctrl+O"), nullptr,
                                       false, false, false, false, light);
        auto* hovered = new QMenuWidget(QStringLiteral("export"), g.t("导出模型"), QString(), nullptr, false, false,
                                        true, false, light);
        hovered->enterHover();
        auto* checked = new QMenuWidget(QStringLiteral("grid"), g.t("全部模型"), QString(), nullptr, false, true,
                                        false, true, light);
        checked->setChecked(true);
        auto* tip = new QMenuWidget(QStringLiteral("question"), g.t("继续扫描"), QString(), nullptr, true, false,
                                    false, false, light, true);
        auto* disabled = new QMenuWidget(QStringLiteral("delete"), g.t("删除"), QString(), nullptr, false, false,
                                         true, false, light);
        disabled->setMenuEnabled(false);
        // The list in braces needs one common type, hence the casts to QWidget.
        for (QWidget* w : {static_cast<QWidget*>(normal), static_cast<QWidget*>(hovered),
                           static_cast<QWidget*>(checked), static_cast<QWidget*>(tip), static_cast<QWidget*>(disabled)}) {
            w->setFixedWidth(260);
            g.add(w);
        }
        g.shot(QStringLiteral("QMenuWidget"), light ? QStringLiteral("light") : QStringLiteral("dark"));
    }
    g.host();
    auto* edit = new EditMenuItem(g.t("删除"), true);
    auto* editHover = new EditMenuItem(g.t("删除"), true);
    // Leaving first makes sure the item goes through the change from not hovered to hovered.
    editHover->leaveHover();
    editHover->enterHover();
    auto* editSelected = new EditMenuItem(g.t("删除"), false);
    editSelected->setSelectedStyle();
    auto* editDisabled = new EditMenuItem(g.t("删除"), true);
    editDisabled->setItemEnabled(false);
    auto* start = new StartMenuItem(g.t("删除"), true);
    auto* startHover = new StartMenuItem(g.t("删除"), true);
    startHover->hoverLeave();
    startHover->hoverEnter();
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(editHover),
                       static_cast<QWidget*>(editSelected), static_cast<QWidget*>(editDisabled),
                       static_cast<QWidget*>(start), static_cast<QWidget*>(startHover)}) {
        w->setFixedSize(200, 36);
        g.add(w);
    }
    g.shot(QStringLiteral("EditMenuItem_StartMenuItem"), QStringLiteral("normal_hover_selected_disabled"));

    NlIconMenu menu;
    QList<QPushButton*> entries;
    for (const char* text : {"连续扫描", "拍照扫描"}) {
        auto* action = new QWidgetAction(&menu);
        auto* b = new QPushButton(g.t(text));
        b->setFixedSize(160, 36);
        // The action takes ownership of the button, and the action itself is a child of the menu,
        // so the entries last as long as the menu.
        action->setDefaultWidget(b);
        menu.addWidgetAction(action);
        entries << b;
    }
    // popup() returns at once, whereas exec() would block until the menu is closed. The wait after
    // it gives the menu time to lay out its entries, whose positions are read next.
    menu.popup(QPoint(200, 200));
    QTest::qWait(50);
    // Aims ten pixels below the top of the second entry, in the menu's coordinates: with that
    // entry at y 40 the move is at y 50, inside its height of 36.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, entries[1]->y() + 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent to the menu rather than to the button, so that the menu's own handling of the pointer
    // picks the entry.
    QApplication::sendEvent(&menu, &move);
    g.shot(QStringLiteral("NlIconMenu"), QStringLiteral("open_second_hovered"), &menu);
    menu.close();
}

// Shows project rows for alignment unpicked, picked and hovered, then the three levels of section
// titles closed, open and disabled.
void rowsAndTitles(Gallery& g)
{
    g.host();
    auto* unpicked = new AlignProjectItemWidget(2, g.t("扫描1"), nullptr);
    auto* picked = new AlignProjectItemWidget(3, g.t("扫描2"), nullptr);
    picked->setPickNumber(1);
    picked->setColor(QStringLiteral("#1796E5"));
    auto* hovered = new AlignProjectItemWidget(3, g.t("扫描3"), nullptr);
    QEvent enter(QEvent::Enter);
    // An enter event rather than setHover, so the row's own event handling is what changes its
    // look.
    QApplication::sendEvent(hovered, &enter);
    for (QWidget* w : {static_cast<QWidget*>(unpicked), static_cast<QWidget*>(picked), static_cast<QWidget*>(hovered)}) {
        w->setFixedSize(280, 36);
        g.add(w);
    }
    g.shot(QStringLiteral("AlignProjectItemWidget"), QStringLiteral("unpicked_picked_hover"));

    // The panel is kept in a variable because the first-level titles take it as their parent when
    // constructed; the others get it from add().
    QWidget* host = g.host();
    auto* first = new FirstTitleWidget(host, true);
    first->setTitle(g.t("扫描1"));
    auto* firstOpen = new FirstTitleWidget(host, false);
    firstOpen->setTitle(g.t("扫描2"));
    firstOpen->setChoose(true);
    auto* second = new SecondTitleWidget(nullptr, true);
    second->setTitle(g.t("扫描3"));
    auto* secondDisabled = new SecondTitleWidget(nullptr, false);
    secondDisabled->setTitle(g.t("扫描3"));
    secondDisabled->setArrowDisabled(true);
    secondDisabled->setEnabled(false);
    auto* third = new ThirdTitleWidget(nullptr, false);
    third->setTitle(g.t("扫描1"));
    third->setChoose(true);
    for (QWidget* w : {static_cast<QWidget*>(first), static_cast<QWidget*>(firstOpen), static_cast<QWidget*>(second),
                       static_cast<QWidget*>(secondDisabled), static_cast<QWidget*>(third)}) {
        w->setFixedSize(260, 28);
        g.add(w);
    }
    g.shot(QStringLiteral("SectionTitles"), QStringLiteral("closed_open_disabled"));
}

// Puts several kinds of slider into a few panels, mostly an enabled one above a disabled one so
// that the two looks can be compared in one picture. Widths are fixed because the layout would
// otherwise stretch or shrink them with their neighbours.
void sliders(Gallery& g)
{
    g.host();
    auto* slider = new NlSlider;
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(40);
    slider->setFixedWidth(200);
    g.add(slider);
    auto* process = new WidgetProcess(nullptr, 0.5, 0.01, 1.0, 0.0);
    process->setDecimals(2);
    process->setLabelText(g.t("推荐"));
    process->setMarkedValue(0.3);
    process->setHighlighted(true);
    process->setFixedSize(220, 54);
    g.add(process);
    auto* ws = new WidgetSlider;
    ws->setValue(60);
    ws->setFixedWidth(220);
    g.add(ws);
    auto* wsDisabled = new WidgetSlider;
    wsDisabled->setValue(30);
    wsDisabled->setEnabled(false);
    wsDisabled->setFixedWidth(220);
    g.add(wsDisabled);
    g.shot(QStringLiteral("Sliders"), QStringLiteral("normal_bubble_disabled"));

    g.host();
    auto* range = new AdjustWidgetSet;
    range->setFixedSize(335, 70);
    g.add(range);
    auto* close = new AdjustWidgetSet;
    close->setFixedSize(335, 70);
    // Only this control has its high value changed; the first one is left at its defaults for
    // comparison.
    close->setHighValue(290);
    g.add(close);
    auto* off = new AdjustWidgetSet;
    off->setFixedSize(335, 70);
    off->setEnable(false);
    g.add(off);
    g.shot(QStringLiteral("AdjustWidgetSet"), QStringLiteral("normal_close_disabled"));

    g.host();
    auto* exposure = new ExposureSlider;
    exposure->setFixedWidth(300);
    exposure->setValue(60);
    g.add(exposure);
    auto* exposureOff = new ExposureSlider;
    exposureOff->setFixedWidth(300);
    exposureOff->setValue(30);
    exposureOff->setEnable(false);
    g.add(exposureOff);
    g.shot(QStringLiteral("ExposureSlider"), QStringLiteral("enabled_disabled"));

    g.host();
    auto* grades = new GradeSlider;
    for (const char* text : {"低", "中", "高"}) {
        grades->addGrade(QString::fromUtf8(text), QString::fromUtf8(text));
    }
    grades->setFixedWidth(220);
    g.add(grades);
    auto* gradesOff = new GradeSlider;
    gradesOff->addGrade(QStringLiteral("低"), 0);
    gradesOff->addGrade(QStringLiteral("高"), 1);
    gradesOff->setEnabled(false);
    gradesOff->setFixedWidth(220);
    g.add(gradesOff);
    g.shot(QStringLiteral("GradeSlider"), QStringLiteral("enabled_disabled"));

    g.host();
    g.add(new SmoothPenSizeWidget);
    g.shot(QStringLiteral("SmoothPenSizeWidget"), QStringLiteral("normal"));
}

// Shows progress and status bars, plain containers and labels, the numbered sets of operation tips
// and the picture viewer. Widgets that bring no background of their own get one here, so their
// outline can be seen on the panel.
void panels(Gallery& g)
{
    g.host();
    auto* progress = new NlProgressWidget(g.t("文件导入中…"), g.t("正在处理"));
    progress->setValue(45);
    progress->setFixedHeight(154);
    progress->setStyleSheet(QStringLiteral("NlProgressWidget { background: #474747; }"));
    // Qt does not paint a style sheet background for a plain QWidget subclass unless this
    // attribute is set, so the rule above could go unseen.
    progress->setAttribute(Qt::WA_StyledBackground);
    g.add(progress);
    auto* state = new WidgetStateBar;
    state->setFirstText(g.t("正在处理"));
    state->setSecondText(QStringLiteral("30 fps"));
    state->setThirdText(QStringLiteral("1280 x 800"));
    state->setFixedSize(900, 24);
    g.add(state);
    auto* bar = new StripedProgressBar;
    // The object name lets a style sheet rule written for that name pick out this bar.
    bar->setObjectName(QStringLiteral("comProcessBarProBar"));
    bar->setValue(60);
    bar->setTextVisible(false);
    bar->setFixedSize(300, 8);
    g.add(bar);
    g.shot(QStringLiteral("NlProgressWidget_WidgetStateBar"), QStringLiteral("45"));

    g.host();
    auto* base = new BaseWidget;
    base->setStyleSheet(QStringLiteral("BaseWidget { background-color: #474747; border: 1px solid #858585; border-radius: 6px; }"));
    base->setFixedSize(200, 60);
    g.add(base);
    auto* panel = new OperationPanel;
    panel->setStyleSheet(QStringLiteral("OperationPanel { background-color: #3D3D3D; border-radius: 4px; }"));
    panel->setFixedSize(200, 40);
    g.add(panel);
    auto* click = new ClickLabel;
    click->setText(g.t("正在处理"));
    g.add(click);
    auto* closable = new CloseClickLabel;
    closable->setText(g.t("文件导入中…"));
    closable->setFixedSize(220, 60);
    closable->setStyleSheet(QStringLiteral("CloseClickLabel { background-color: #474747; color: #FFFFFF; }"));
    g.add(closable);
    g.shot(QStringLiteral("BaseWidget_OperationPanel_Labels"), QStringLiteral("normal"));

    // The sets are numbered from 1, and each gets a panel and a picture of its own, set1 to set10.
    // A further set needs this bound raised.
    for (int set = 1; set <= 10; ++set) {
        g.host();
        auto* tips = new OperationTipsWidget;
        tips->setFixedSize(600, 200);
        tips->setTipsType(set);
        g.add(tips);
        g.shot(QStringLiteral("OperationTipsWidget"), QStringLiteral("set%1").arg(set));
    }

    g.host();
    auto* viewer = new PictureViewerWidget;
    viewer->setFixedSize(480, 300);
    g.add(viewer);
    // Grabbed before a picture is set, to show the viewer empty; the same viewer is then loaded
    // and zoomed for the second picture.
    g.shot(QStringLiteral("PictureViewerWidget"), QStringLiteral("empty_with_buttons"));
    viewer->setImage(QStringLiteral(":/res/icon/tip/img_notice_expose.png"));
    viewer->zoomIn();
    viewer->update();
    g.shot(QStringLiteral("PictureViewerWidget"), QStringLiteral("picture_zoomed"));
}

// Builds a strip of function items in which each one has its part: item 1 is checked, item 3
// disabled and item 2 hovered later, while item 0 stays normal. The second panel shows a menu item
// closed and then its open menu.
void functionItems(Gallery& g)
{
    g.host();
    auto* strip = new QWidget;
    // A property that style sheet rules can select on. It is set before the strip is shown,
    // because Qt does not apply such rules again on its own when a property changes later.
    strip->setProperty("class", QStringLiteral("NlFunctionBar"));
    auto* row = new QHBoxLayout(strip);
    row->addWidget(new NlFunctionLabel(g.t("构网")));
    QList<NlFunctionItem*> items;
    for (int i = 0; i < 4; ++i) {
        auto* item = new NlFunctionItem(QStringLiteral("meshConstructBtn"), g.t("构网"), g.t("构网"),
                                        g.t("将点云模型数据转换为三角形网格模型的过程"), strip, 8, 28);
        item->setItemWidth(64);
        item->setFixedHeight(72);
        row->addWidget(item);
        items << item;
    }
    auto* arrow = new QLabel;
    arrow->setObjectName(QStringLiteral("exportAddOnLab"));
    arrow->setFixedSize(12, 12);
    // The small arrow label is made here and handed to the item, which is the only one in the
    // strip built with such a label.
    auto* exportItem = new NlFunctionItem(arrow, QStringLiteral("exportBtn"), g.t("导出"), g.t("导出"),
                                          g.t("导出"), strip, 8, 28);
    exportItem->setPushMode(true);
    exportItem->setItemWidth(64);
    exportItem->setFixedHeight(72);
    row->addWidget(new NlFuncArrowLabel(strip, false));
    row->addWidget(exportItem);
    items[1]->setChecked(true);
    items[3]->setEnabled(false);
    g.add(strip);
    g.shot(QStringLiteral("NlFunctionItem"), QStringLiteral("normal_checked_disabled"));
    QEvent enter(QEvent::Enter);
    // The checked and disabled items keep their state, so this picture differs from the one before
    // only by the hover on item 2.
    QApplication::sendEvent(items[2], &enter);
    g.shot(QStringLiteral("NlFunctionItem"), QStringLiteral("hover"));

    g.host();
    auto* menuItem = new NlFunctionMenuItem(QStringLiteral("languageBtn"), g.t("导出"));
    // If this picture could not be loaded, Qt's warning would be collected and fail the next shot.
    menuItem->icon()->setStyleSheet(QStringLiteral("SwitchButton { border-image: url(:/res/svg/icon_start_language_normal.svg); }"));
    menuItem->addActions({g.t("构网"), g.t("导出")});
    g.add(menuItem);
    g.shot(QStringLiteral("NlFunctionMenuItem"), QStringLiteral("closed"));
    menuItem->menu()->popup(QPoint(300, 300));
    QTest::qWait(50);
    // The open menu is a separate window, so it is passed to shot() instead of the panel. It was
    // opened with popup(), which does not block.
    g.shot(QStringLiteral("NlFunctionMenuItem"), QStringLiteral("menu_open"), menuItem->menu());
    menuItem->menu()->close();
}

// Grabs the tips as windows of their own and the notices and mask inside a small window made for
// them. That window has its own dark background because it does not come from host().
void tipsAndNotices(Gallery& g)
{
    {
        CommonTip dark(g.t("提示"), g.t("将点云模型数据转换为三角形网格模型的过程"), QString(), nullptr, 350);
        g.shot(QStringLiteral("CommonTip"), QStringLiteral("dark"), &dark);
        CommonTip light(QString(), g.t("将点云模型数据转换为三角形网格模型的过程") + QLatin1Char('\n')
                                       + g.t("提示"),
                        QString(), nullptr, 300, true);
        g.shot(QStringLiteral("CommonTip"), QStringLiteral("light_two_lines"), &light);
        CommonGifTip gif;
        gif.setGifSize(80, 80);
        gif.setGif(QStringLiteral(":/res/gif/save_loading.gif"));
        g.shot(QStringLiteral("CommonGifTip"), QStringLiteral("playing"), &gif);
    }
    g.host();
    auto* help = new nl::NlTipButton(QString(), QString(), QString(), nullptr, 350, 1, 0, 0, true);
    help->setObjectName(QStringLiteral("quickTextureHelpBtn"));
    help->setFixedSize(14, 14);
    g.add(help);
    g.shot(QStringLiteral("NlTipButton"), QStringLiteral("normal"));

    for (bool titled : {true, false}) {
        // The two passes differ in title and in the third argument: with a title it is 0, without
        // one it is 1.
        auto* tip = new GuideTip(titled ? g.t("光源") : QString(), g.t("拖动小球调整光源方向"),
                                 titled ? 0 : 1, nullptr);
        tip->adjustSize();
        g.shot(QStringLiteral("GuideTip"), titled ? QStringLiteral("with_title") : QStringLiteral("arrow_right"), tip);
        tip->close();
    }

    for (int type : {1, 0}) {
        QWidget window;
        window.setObjectName(QStringLiteral("galleryWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#galleryWindow { background-color: #2B2B2B; }"));
        window.resize(420, 240);
        window.show();
        // Declared after its parent window, so it is destroyed first. The other way round, the
        // window would try to delete a child that lives on the stack.
        CommonSysMessage notice(&window);
        notice.setMessage(type, g.t("提示"), g.t("电脑正在使用电池供电"),
                          QString(), g.t("查看使用教程"), 1);
        notice.setSuccessIcon(type == 0);
        notice.showMessage(false);
        // Lets the notice settle after showMessage; the wait inside shot() is just 30 ms.
        QTest::qWait(450);
        // Grabs the whole window, so the picture also shows where the notice sits in it.
        g.shot(QStringLiteral("CommonSysMessage"), type == 1 ? QStringLiteral("notice") : QStringLiteral("with_action"),
               &window);
    }

    {
        QWidget window;
        window.setObjectName(QStringLiteral("galleryWindow"));
        window.setStyleSheet(QStringLiteral("QWidget#galleryWindow { background-color: #2B2B2B; }"));
        window.resize(420, 240);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(g.t("正在处理")));
        layout->addWidget(new NlDefaultButton(g.t("确定")));
        // Created after the label and button, so it is stacked above them. It is not in the
        // layout, hence the fixed size that repeats the window's 420 by 240.
        auto* mask = new NlMaskWidget(&window);
        mask->setFixedSize(420, 240);
        mask->show();
        window.show();
        g.shot(QStringLiteral("NlMaskWidget"), QStringLiteral("shown"), &window);
    }
}

// Writes a page with one figure for each entry, in the order given. The first string of a pair is
// the caption and the second the file name. A failed open ends this function alone; the test goes
// on with its last check.
void writeIndex(const QList<QPair<QString, QString>>& files)
{
    QFile index(QStringLiteral(NALOSCAN_GALLERY_DIR "/index.html"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>NaloScan widget "
                                  "gallery</title><style>body{background:#1E1E1E;color:#CBCBCB;font-family:sans-serif}"
                                  "figure{display:inline-block;margin:12px;vertical-align:top}</style></head><body>"
                                  "<h1>NaloScan widget gallery</h1>");
    for (const auto& f : files) {
        // The image source is the bare file name, so the page works wherever the folder is moved.
        // Passing both values in one arg() call keeps a percent sign in the first from being taken
        // for a placeholder.
        html += QStringLiteral("<figure><img src=\"%1\"><figcaption>%2</figcaption></figure>")
                    .arg(f.second.toHtmlEscaped(), f.first.toHtmlEscaped());
    }
    html += QStringLiteral("</body></html>\n");
    // UTF-8 to match the charset declared in the page's head.
    index.write(html.toUtf8());
}

} // namespace

std::vector<gallery::Part> gallery::kitParts()
{
    return {buttons, titleBars, dialogs, lists, menus, rowsAndTitles, sliders, panels, functionItems, tipsAndNotices};
}

// Collects the picture functions of every group, runs them in Chinese and then in English, and
// writes one index page for both. A failed check inside a function is recorded and the run goes
// on, so one run reports the broken pictures together.
TEST(Gallery, EveryWidgetInEveryStateInBothLanguages)
{
    // Also succeeds when the folder already exists. It has to be there before the first shot saves
    // into it.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(NALOSCAN_GALLERY_DIR)));
    gallery::applySkin();
    // Started before any gallery widget is made, so that warnings raised while a widget is being
    // built count against its shot.
    gallery::startCapturingImageWarnings();
    std::vector<gallery::Part> parts;
    for (const auto& group : {gallery::kitParts(), gallery::dialogParts(), gallery::tableParts(), gallery::gaugeParts(),
                              gallery::histogramParts(), gallery::materialParts(), gallery::helpParts(),
                              gallery::transferParts(), gallery::poseViewParts()}) {
        parts.insert(parts.end(), group.begin(), group.end());
    }
    QList<QPair<QString, QString>> files;
    for (const QString& language : {QStringLiteral("zh_CN"), QStringLiteral("en_US")}) {
        // Switched before the widgets of this run are built, so that texts translated during
        // construction come out in the right language. If the switch fails, the test stops here,
        // since the pictures would be labelled with the wrong language.
        ASSERT_TRUE(gallery::useEnglish(language == QLatin1String("en_US"))) << "English translation file";
        // Lives for one language: the last panel is destroyed at the end of the pass, before the
        // next language is set.
        Gallery g(language);
        for (const gallery::Part& part : parts) {
            // A fatal assertion inside a part returns from that part only, so the following parts
            // still run.
            part(g);
        }
        files += g.files();
    }
    // Puts the language back for tests that run later in the same process.
    gallery::useEnglish(false);
    writeIndex(files);
    // Counts both languages together. A shot adds its entry even when its checks fail, so a low
    // count means that shots were not reached.
    EXPECT_GT(files.size(), 100);
}
