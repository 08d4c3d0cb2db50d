/*
 * Places camera views, pose bars and their labels by computed geometry instead of leaving them to
 * Qt's layouts. The only widgets in the main layout are two empty holders; updateLayout reads
 * their rectangles, has the calibbars functions turn them into places for views and bar groups,
 * then places scale labels and hint strip from those results, so that order matters. Resizes, a
 * change of view count and the height bar's zone signals lead back to updateLayout. The zone
 * signals also keep one label per zone key in m_heightLabels, while tilt and pitch labels are made
 * once.
 */
#include "ShowFrameInfo.h"

#include "CalibBarRules.h"
#include "CalibShowImg.h"
#include "CalibSlider.h"
#include "CalibVLabel.h"
#include "PropertyLabel.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QStyle>
#include <QVariant>

namespace {

// Stretch weights count against each other: with the two outer stretches of 1, two holders share
// 266 parts, so at 1330 pixels, spacing aside, each side gets 5 and each holder 660.
constexpr int kFrameItemStretch = 132;
// Part of the 44 in the group sizes: the tilt group stacks its name, a space of 16 and this 28.
constexpr int kFrameBarThickness = 28;
constexpr int kFrameLabelHeight = 20;
constexpr int kFrameHintHeight = 64;

// With a parent the layout installs itself on that widget; without one it must be handed to
// addLayout, which takes ownership. Zero margins keep the style's default ones out of the computed
// sizes.
QVBoxLayout* frameVBox(QWidget* parent = nullptr)
{
    auto* box = new QVBoxLayout(parent);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}

QHBoxLayout* frameHBox(QWidget* parent = nullptr)
{
    auto* box = new QHBoxLayout(parent);
    box->setContentsMargins(0, 0, 0, 0);
    return box;
}

QWidget* frameGroup(QWidget* parent)
{
    auto* group = new QWidget(parent);
    group->setAttribute(Qt::WA_TranslucentBackground);
    return group;
}

// Lays a group's children out now, so that the bar's place inside the group
// is known before the group gets its resize event.
void settleGroup(QWidget* group)
{
    if (group->layout() != nullptr) {
        group->layout()->setGeometry(QRect(QPoint(0, 0), group->size()));
    }
}

} // namespace

ShowFrameInfo::ShowFrameInfo(int barGap, int tiltGap, int labelGap, int nameSize, bool testNames,
                             QWidget* parent)
    : QWidget(parent)
    , m_barGap(barGap)
    , m_tiltGap(tiltGap)
    , m_labelGap(labelGap)
    , m_nameSize(nameSize)
    , m_testNames(testNames)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Creates the sliders that the lines below use, and itself reads m_nameSize, m_tiltGap and
    // m_testNames, which the initialiser list has set by now.
    initUi();
    styleBar(m_tiltSlider);
    styleBar(m_pitchSlider);
    styleBar(m_heightSlider);
    m_tiltSlider->setTicksVisible(true);
    m_pitchSlider->setTicksVisible(true);
    m_heightSlider->setTicksVisible(false);
    // Greater heights lie higher up.
    m_heightSlider->setReversed(true);
    // Height zones come and go at run time, so their labels follow these signals; tilt and pitch
    // have the fixed labels made in initUi.
    connect(m_heightSlider, &CalibSlider::sigValidPosAdd, this, &ShowFrameInfo::slotValidPosAdd);
    connect(m_heightSlider, &CalibSlider::sigValidPosErase, this, &ShowFrameInfo::slotValidPosErase);
    connect(m_heightSlider, &CalibSlider::sigValidPosClear, this, &ShowFrameInfo::slotValidPosClear);
    connect(m_heightSlider, &CalibSlider::sigValidUpdate, this, &ShowFrameInfo::slotValidUpdate);
    updateLayout();
}

// The maps hold plain pointers; the labels are children of this widget, which deletes them.
ShowFrameInfo::~ShowFrameInfo() = default;

// Builds the child widgets once. Views, groups and scale labels are children of this widget
// outside its main layout, so they stay where updateLayout moves them; the layouts inside a group
// arrange just its name and bar.
void ShowFrameInfo::initUi()
{
    m_leftHolder = new QWidget(this);
    m_rightHolder = new QWidget(this);
    for (QWidget* holder : {m_leftHolder, m_rightHolder}) {
        holder->setAttribute(Qt::WA_TranslucentBackground);
        holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    m_leftView = new CalibShowImg(this);
    m_rightView = new CalibShowImg(this);

    QVBoxLayout* main = frameVBox(this);
    // Keeps the top free for the tilt group, m_nameSize + 44 high, and the gap below it: a name
    // size of 24 and a tilt gap of 10 reserve 78 pixels.
    main->addSpacing(m_nameSize + m_tiltGap + 44);
    QHBoxLayout* views = frameHBox();
    views->addStretch(1);
    views->addWidget(m_leftHolder, kFrameItemStretch);
    views->addWidget(m_rightHolder, kFrameItemStretch);
    views->addStretch(1);
    main->addLayout(views, kFrameItemStretch);

    const QString nameObject = m_testNames ? QStringLiteral("calibFrameAngleHighNameLabelTest")
                                           : QStringLiteral("calibFrameAngleHighNameLabel");

    // Tilt: name above the horizontal bar.
    m_tiltGroup = frameGroup(this);
    QVBoxLayout* tiltBox = frameVBox(m_tiltGroup);
    tiltBox->setSpacing(0);
    m_tiltName = new QLabel(m_tiltGroup);
    m_tiltName->setObjectName(nameObject);
    m_tiltName->setFixedHeight(m_nameSize);
    m_tiltName->setAlignment(Qt::AlignCenter);
    m_tiltName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tiltBox->addWidget(m_tiltName, kFrameItemStretch);
    tiltBox->addSpacing(16);
    QHBoxLayout* tiltBarBox = frameHBox();
    m_tiltSlider = new CalibSlider(m_tiltGroup);
    m_tiltSlider->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tiltSlider->setHorizontal(true);
    m_tiltSlider->setFixedHeight(kFrameBarThickness);
    tiltBarBox->addWidget(m_tiltSlider, kFrameItemStretch);
    tiltBox->addLayout(tiltBarBox, kFrameItemStretch);
    m_tiltGroup->setFixedHeight(m_nameSize + 44);

    // Pitch: vertical name, then the bar.
    m_pitchGroup = frameGroup(this);
    QHBoxLayout* pitchBox = frameHBox(m_pitchGroup);
    pitchBox->setSpacing(0);
    QVBoxLayout* pitchNameBox = frameVBox();
    m_pitchName = new CalibVLabel(QString(), m_pitchGroup);
    m_pitchName->setObjectName(nameObject);
    m_pitchName->setFixedWidth(m_nameSize);
    m_pitchName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pitchNameBox->addWidget(m_pitchName, kFrameItemStretch);
    pitchBox->addLayout(pitchNameBox, kFrameItemStretch);
    pitchBox->addSpacing(8);
    QVBoxLayout* pitchBarBox = frameVBox();
    m_pitchSlider = new CalibSlider(m_pitchGroup);
    m_pitchSlider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_pitchSlider->setHorizontal(false);
    m_pitchSlider->setFixedWidth(kFrameBarThickness);
    pitchBarBox->addWidget(m_pitchSlider, kFrameItemStretch);
    pitchBox->addLayout(pitchBarBox, kFrameItemStretch);
    // The layout input carries this width but not the height group's, which is fixed to the same
    // value below.
    m_pitchGroup->setFixedWidth(m_nameSize + 44);

    // Height: the bar, then the vertical name.
    m_heightGroup = frameGroup(this);
    QHBoxLayout* heightBox = frameHBox(m_heightGroup);
    heightBox->setSpacing(0);
    QVBoxLayout* heightBarBox = frameVBox();
    m_heightSlider = new CalibSlider(m_heightGroup);
    m_heightSlider->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_heightSlider->setHorizontal(false);
    m_heightSlider->setFixedWidth(kFrameBarThickness);
    heightBarBox->addWidget(m_heightSlider, kFrameItemStretch);
    heightBox->addLayout(heightBarBox, kFrameItemStretch);
    heightBox->addSpacing(8);
    QVBoxLayout* heightNameBox = frameVBox();
    m_heightName = new CalibVLabel(QString(), m_heightGroup);
    m_heightName->setObjectName(nameObject);
    m_heightName->setFixedWidth(m_nameSize);
    m_heightName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    heightNameBox->addWidget(m_heightName, kFrameItemStretch);
    heightBox->addLayout(heightNameBox, kFrameItemStretch);
    m_heightGroup->setFixedWidth(m_nameSize + 44);

    // The move hint over the lower edge of the views.
    m_hintStrip = new QWidget(this);
    m_hintStrip->setAttribute(Qt::WA_TranslucentBackground);
    QVBoxLayout* hintOuter = frameVBox(m_hintStrip);
    QHBoxLayout* hintInner = frameHBox();
    m_hintLabel = new QLabel(m_hintStrip);
    m_hintLabel->setObjectName(QStringLiteral("calibStepTipLabel"));
    m_hintLabel->setFixedHeight(kFrameHintHeight);
    m_hintLabel->setAlignment(Qt::AlignCenter);
    m_hintLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    hintInner->addWidget(m_hintLabel);
    hintOuter->addLayout(hintInner);
    // Lifts the strip above the views and groups created before it; the scale labels come later
    // and so stack above the strip.
    m_hintStrip->raise();
    m_hintStrip->hide();

    retranslate();

    m_tiltSlider->setScale(-45, 45);
    m_pitchSlider->setScale(-45, 45);
    addScaleLabel(m_tiltLabels, -30, QStringLiteral("-30°"));
    addScaleLabel(m_tiltLabels, 0, QStringLiteral("0°"));
    addScaleLabel(m_tiltLabels, 30, QStringLiteral("+30°"));
    addScaleLabel(m_pitchLabels, -30, QStringLiteral("-30°"));
    addScaleLabel(m_pitchLabels, 0, QStringLiteral("0°"));
    addScaleLabel(m_pitchLabels, 30, QStringLiteral("+30°"));

    setMoveHint(QString());
}

// Runs at construction and on a language change, and needs the three name labels to exist. The
// scale labels hold numbers and the hint text comes from the owner, so neither is set here.
void ShowFrameInfo::retranslate()
{
    m_tiltName->setText(tr("相机倾斜调节"));
    m_pitchName->setVText(tr("相机俯仰调节"));
    m_heightName->setVText(tr("相机高度调节"));
}

// Gives the three bars one palette. Done and target zones share a fill of 63/255, about a quarter
// opaque, and differ by border alone.
void ShowFrameInfo::styleBar(CalibSlider* bar)
{
    bar->setGrooveColor(QColor(0x00, 0x00, 0x00));
    bar->setZoneColor(QColor(0x85, 0x85, 0x85));
    bar->setZoneBorderColor(QColor(0xC8, 0xC8, 0xC8));
    bar->setDoneZoneColor(QColor(115, 201, 0, 63));
    bar->setDoneZoneBorderColor(QColor(59, 103, 0, 255));
    bar->setTargetZoneColor(QColor(115, 201, 0, 63));
    bar->setTargetZoneBorderColor(QColor(115, 201, 0, 255));
    bar->setHandleColor(QColor(255, 85, 87, 140));
    bar->setHandleBorderColor(QColor(0xFF, 0x55, 0x57));
    bar->setHandleInZoneColor(QColor(119, 187, 28, 140));
    bar->setHandleInZoneBorderColor(QColor(0x73, 0xC9, 0x00));
    bar->setTickLength(8, 12);
}

// Add a value once per map: a second label for it would take the first one's entry, and the first
// would stay on screen without being moved any more.
void ShowFrameInfo::addScaleLabel(std::map<int, PropertyLabel*>& labels, int value, const QString& text)
{
    auto* label = new PropertyLabel(text, this);
    label->setProperty("statusNormal", true);
    label->setObjectName(QStringLiteral("calibFrameAngleHighLabel"));
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(0);
    label->adjustSize();
    label->setFixedHeight(kFrameLabelHeight);
    labels[value] = label;
}

// Recomputes the whole arrangement from the current size. The steps build on each other: holder
// visibility decides the holders' rectangles, these decide views and groups, and labels and strip
// are placed relative to those.
void ShowFrameInfo::updateLayout()
{
    if (m_singleView) {
        m_rightHolder->hide();
    } else {
        m_rightHolder->show();
    }
    // Bring the holders to their places for the views shown now.
    layout()->activate();
    if (m_singleView) {
        layoutOneView();
    } else {
        layoutTwoViews();
    }
    placeScaleLabels();
    placeHintStrip();
}

// Copies the present geometry into a plain input, lets calibbars compute and applies the result.
// The side groups' height and the tilt group's width are set here, while their other dimension
// keeps the value fixed in initUi.
void ShowFrameInfo::layoutTwoViews()
{
    calibbars::FrameLayoutInput in;
    in.leftHolder = m_leftHolder->geometry();
    in.rightHolder = m_rightHolder->geometry();
    in.barGap = m_barGap;
    in.tiltGap = m_tiltGap;
    in.pitchGroupWidth = m_pitchGroup->width();
    in.tiltGroupHeight = m_tiltGroup->height();
    const calibbars::FrameLayout out = calibbars::layoutTwoViews(in);
    m_leftView->setGeometry(out.leftView);
    m_rightView->setGeometry(out.rightView);
    m_pitchGroup->setFixedHeight(out.sideGroupHeight);
    m_heightGroup->setFixedHeight(out.sideGroupHeight);
    m_tiltGroup->setFixedWidth(out.tiltGroupWidth);
    m_pitchGroup->move(out.pitchGroupPos);
    m_heightGroup->move(out.heightGroupPos);
    m_tiltGroup->move(out.tiltGroupPos);
}

void ShowFrameInfo::layoutOneView()
{
    calibbars::FrameLayoutInput in;
    in.leftHolder = m_leftHolder->geometry();
    in.barGap = m_barGap;
    in.tiltGap = m_tiltGap;
    in.pitchGroupWidth = m_pitchGroup->width();
    in.tiltGroupHeight = m_tiltGroup->height();
    const calibbars::FrameLayout out = calibbars::layoutOneView(in);
    m_leftView->setGeometry(out.leftView);
    m_tiltGroup->setFixedWidth(out.tiltGroupWidth);
    m_pitchGroup->setFixedHeight(out.sideGroupHeight);
    m_heightGroup->setFixedHeight(out.sideGroupHeight);
    m_tiltGroup->move(out.tiltGroupPos);
    m_pitchGroup->move(out.pitchGroupPos);
    m_heightGroup->move(out.heightGroupPos);
}

// Labels belong to this widget but bars to their groups, so the group's position goes in along
// with the bar's geometry. When a helper returns false, its label keeps its place.
void ShowFrameInfo::placeScaleLabels()
{
    settleGroup(m_tiltGroup);
    settleGroup(m_pitchGroup);
    settleGroup(m_heightGroup);
    QPoint place;
    for (const auto& entry : m_tiltLabels) {
        if (calibbars::tiltLabelPos(m_tiltSlider->valueToPos(entry.first), m_tiltGroup->pos(),
                                    m_tiltSlider->geometry(), entry.second->size(), m_labelGap, place)) {
            entry.second->move(place);
        }
    }
    for (const auto& entry : m_pitchLabels) {
        if (calibbars::pitchLabelPos(m_pitchSlider->valueToPos(entry.first), m_pitchGroup->pos(),
                                     m_pitchSlider->geometry(), entry.second->size(), m_labelGap, place)) {
            entry.second->move(place);
        }
    }
    for (const auto& entry : m_heightLabels) {
        // A zone whose middle is off the scale keeps its label where it was,
        // on either end of the bar.
        const calibbars::ValidPos zone = m_heightSlider->validPos(entry.first);
        const bool onScale = calibbars::zoneCentreOnScale(zone.start, zone.end, m_heightSlider->scaleMin(),
                                                          m_heightSlider->scaleMax());
        const int pos = onScale ? m_heightSlider->validPosCenter(entry.first) : -1;
        if (calibbars::heightLabelPos(pos, m_heightGroup->pos(),
                                      m_heightSlider->geometry(), entry.second->size(), m_labelGap,
                                      place)) {
            entry.second->move(place);
        }
    }
}

// Reads the views' geometry, so it must run after layoutOneView or layoutTwoViews.
void ShowFrameInfo::placeHintStrip()
{
    const QRect strip =
        calibbars::hintStripRect(m_leftView->geometry(), m_rightView->geometry(), m_singleView);
    m_hintStrip->move(strip.topLeft());
    m_hintStrip->resize(strip.size());
}

void ShowFrameInfo::setSingleView(bool single)
{
    if (single == m_singleView) {
        return;
    }
    m_singleView = single;
    m_rightView->setVisible(!single);
    // Shrinking by a pixel and back, say 640 by 480 to 639 by 479, sends a visible widget two
    // resize events, each running updateLayout. A hidden widget gets its resize event when shown,
    // so the call below still lays it out now.
    const QSize now = size();
    resize(now - QSize(1, 1));
    resize(now);
    updateLayout();
}

void ShowFrameInfo::setMoveHint(const QString& text)
{
    m_hintLabel->setText(text);
    m_hintStrip->setVisible(!text.isEmpty());
}

QString ShowFrameInfo::moveHint() const
{
    return m_hintLabel->text();
}

// The owner has to call this after zone states change, as the class doesn't do so itself. A label
// added by slotValidPosAdd starts with statusNormal false until then.
void ShowFrameInfo::refreshHeightLabels()
{
    for (const auto& entry : m_heightLabels) {
        PropertyLabel* label = entry.second;
        label->setProperty("statusNormal", m_heightSlider->isValidPosVisible(entry.first) &&
                                               !m_heightSlider->isValidPosDone(entry.first));
        // A style sheet rule on a property isn't applied again when the property changes; unpolish
        // and polish make the style evaluate it anew.
        label->style()->unpolish(label);
        label->style()->polish(label);
        label->update();
    }
}

void ShowFrameInfo::resizeEvent(QResizeEvent* /*event*/)
{
    updateLayout();
}

void ShowFrameInfo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    }
    QWidget::changeEvent(event);
}

// A known key keeps its label and gets the new text; a new key gets a new label, which needs
// show() because a child made after its parent was shown stays hidden.
void ShowFrameInfo::slotValidPosAdd(int key, float value)
{
    auto it = m_heightLabels.find(key);
    if (it == m_heightLabels.end()) {
        auto* label = new PropertyLabel(this);
        label->setObjectName(QStringLiteral("calibFrameAngleHighLabel"));
        it = m_heightLabels.emplace(key, label).first;
    }
    PropertyLabel* label = it->second;
    label->setText(calibbars::heightLabelText(value));
    label->show();
    label->adjustSize();
    label->setFixedHeight(kFrameLabelHeight);
    updateLayout();
}

// The label leaves the map before updateLayout, which asks the slider for the zone of each key
// still in it. An unknown key just leads to a new layout.
void ShowFrameInfo::slotValidPosErase(int key)
{
    const auto it = m_heightLabels.find(key);
    if (it != m_heightLabels.end()) {
        delete it->second;
        m_heightLabels.erase(it);
    }
    updateLayout();
}

void ShowFrameInfo::slotValidPosClear()
{
    for (const auto& entry : m_heightLabels) {
        delete entry.second;
    }
    // Drops the pointers just deleted before updateLayout walks the map.
    m_heightLabels.clear();
    updateLayout();
}

void ShowFrameInfo::slotValidUpdate()
{
    updateLayout();
}
