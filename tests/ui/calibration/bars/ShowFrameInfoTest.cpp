// The pose indicator: construction, the height bar's zone labels, one and two
// views, and pictures of it with zones and handles in Chinese and English.

#include "CalibShowImg.h"
#include "CalibSlider.h"
#include "CalibVLabel.h"
#include "CalibWidgetStyle.h"
#include "LanguageMgr.h"
#include "PropertyLabel.h"
#include "ShowFrameInfo.h"
#include "UiLanguage.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

void switchFrameLanguage(const QString& code)
{
    LanguageMgr::switchLanguage(code, QStringLiteral("NaloScan"),
                                QCoreApplication::applicationDirPath() + QStringLiteral("/lang"));
    QCoreApplication::processEvents();
}

// The indicator in a dark frame with the widgets' style rules, shown.
struct FrameHost
{
    QWidget frame;
    ShowFrameInfo* info = nullptr;

    explicit FrameHost(bool practice = false, QSize size = QSize(1160, 540))
    {
        frame.setObjectName(QStringLiteral("barsFrame"));
        frame.setAttribute(Qt::WA_StyledBackground);
        frame.setStyleSheet(calibwidgets::styleSheet() +
                            QStringLiteral("QWidget#barsFrame { background: #2B2B2B; }"));
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        info = practice ? new ShowFrameInfo(87, 44, 8, 24, true, &frame)
                        : new ShowFrameInfo(80, 52, 12, 30, false, &frame);
        layout->addWidget(info);
        frame.resize(size);
        frame.show();
        QCoreApplication::processEvents();
    }
};

QPixmap cameraPicture(const QColor& colour)
{
    QPixmap pixmap(1280, 1024);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setBrush(Qt::white);
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 9; ++col) {
            painter.drawEllipse(QPoint(320 + col * 80, 272 + row * 80), 14, 14);
        }
    }
    return pixmap;
}

// The capture page's zones for one pose: angles around their targets, the
// heights of a group of three configurations, the first done, the middle one
// current.
void poseZones(ShowFrameInfo& info)
{
    info.tiltSlider()->addValidPos(0, 20, 40, true, false, true);
    info.pitchSlider()->addValidPos(0, -10, 10, true, false, true);
    CalibSlider* height = info.heightSlider();
    height->addValidPos(0, 1480, 1520, false, true, true);
    height->addValidPos(1, 1980, 2020, false, false, true);
    height->addValidPos(2, 2480, 2520, false, false, true);
    height->setScale(1400, 2600);
    height->setAllValidPosVisible(false);
    height->setValidPosVisible(1, true);
    height->setValidPosVisible(0, true); // a finished zone, with its check icon
    info.refreshHeightLabels();
    info.tiltSlider()->setValue(31.0F);   // inside: green handle
    info.pitchSlider()->setValue(-25.0F); // outside: red handle
    height->setValue(1850.0F);
    info.setMoveHint(QStringLiteral("↑ 1.8°"));
}

} // namespace

TEST(ShowFrameInfo, BuildsItsBarsAndWiresOnlyTheHeightBar)
{
    FrameHost host;
    ShowFrameInfo& info = *host.info;
    EXPECT_TRUE(info.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(info.tiltSlider()->isHorizontal());
    EXPECT_FALSE(info.pitchSlider()->isHorizontal());
    EXPECT_FALSE(info.heightSlider()->isHorizontal());
    EXPECT_TRUE(info.tiltSlider()->ticksVisible());
    EXPECT_TRUE(info.pitchSlider()->ticksVisible());
    EXPECT_FALSE(info.heightSlider()->ticksVisible());
    EXPECT_TRUE(info.heightSlider()->isReversed());
    EXPECT_FALSE(info.tiltSlider()->isReversed());
    EXPECT_FALSE(info.pitchSlider()->isReversed());
    EXPECT_EQ(info.tiltSlider()->scaleMin(), -45);
    EXPECT_EQ(info.pitchSlider()->scaleMax(), 45);
    EXPECT_FALSE(info.hintStrip()->isVisible());
    EXPECT_EQ(info.hintLabel()->objectName(), QStringLiteral("calibStepTipLabel"));

    QStringList scaleTexts;
    for (const auto& entry : info.tiltLabels()) {
        scaleTexts << entry.second->text();
    }
    for (const auto& entry : info.pitchLabels()) {
        scaleTexts << entry.second->text();
        EXPECT_TRUE(entry.second->property("statusNormal").toBool());
    }
    // One degree sign throughout (the ordinal sign looks alike but is not one).
    EXPECT_EQ(scaleTexts, (QStringList{"-30°", "0°", "+30°", "-30°", "0°", "+30°"}));

    // Zones on bars 1 and 2 reach no label; zones on bar 3 do.
    info.tiltSlider()->addValidPos(5, 10, 20, true, false, true);
    info.pitchSlider()->addValidPos(5, 10, 20, true, false, true);
    info.tiltSlider()->clearValidPos();
    EXPECT_TRUE(info.heightLabels().empty());
    info.heightSlider()->setScale(1000, 2000);
    info.heightSlider()->addValidPos(3, 1480, 1520, true, false, true);
    ASSERT_EQ(info.heightLabels().size(), 1U);
    EXPECT_EQ(info.heightLabels().at(3)->text(), QStringLiteral("150cm"));
    EXPECT_EQ(info.heightLabels().at(3)->objectName(), QStringLiteral("calibFrameAngleHighLabel"));
}

TEST(ShowFrameInfo, HeightLabelsFollowTheZones)
{
    FrameHost host;
    ShowFrameInfo& info = *host.info;
    CalibSlider* height = info.heightSlider();
    height->setScale(1000, 2000);

    // Added twice under one key: one label, the last text, placed left of
    // the bar at the zone's middle (greater heights higher up).
    height->addValidPos(1, 1480, 1520, true, false, true);
    height->addValidPos(1, 1680, 1720, true, false, true);
    height->addValidPos(2, 1280, 1320, true, false, true);
    ASSERT_EQ(info.heightLabels().size(), 2U);
    PropertyLabel* upper = info.heightLabels().at(1);
    PropertyLabel* lower = info.heightLabels().at(2);
    EXPECT_EQ(upper->text(), QStringLiteral("170cm"));
    EXPECT_EQ(lower->text(), QStringLiteral("130cm"));
    EXPECT_LT(upper->geometry().center().y(), lower->geometry().center().y());
    const QRect bar(info.heightGroup()->mapTo(&info, height->geometry().topLeft()), height->size());
    EXPECT_EQ(upper->geometry().right() + 1 + 12, bar.left());
    EXPECT_NEAR(upper->geometry().center().y(), bar.top() + height->validPosCenter(1), 1);
    EXPECT_EQ(upper->height(), 20);

    // Zones whose middles leave the scale (above and below) keep their
    // labels where they were.
    const QPoint upperBefore = upper->pos();
    const QPoint lowerBefore = lower->pos();
    height->setScale(1400, 1600);
    EXPECT_EQ(upper->pos(), upperBefore);
    EXPECT_EQ(lower->pos(), lowerBefore);

    // Normal text only for visible zones not yet done.
    height->setValidPosDone(2, true);
    info.refreshHeightLabels();
    EXPECT_TRUE(upper->property("statusNormal").toBool());
    EXPECT_FALSE(lower->property("statusNormal").toBool());
    height->setValidPosVisible(1, false);
    info.refreshHeightLabels();
    EXPECT_FALSE(upper->property("statusNormal").toBool());

    // Erasing an unknown key only relayouts; erase and clear remove labels.
    height->eraseValidPos(9);
    EXPECT_EQ(info.heightLabels().size(), 2U);
    height->eraseValidPos(2);
    EXPECT_EQ(info.heightLabels().size(), 1U);
    height->clearValidPos();
    EXPECT_TRUE(info.heightLabels().empty());
}

TEST(ShowFrameInfo, OneViewOrTwo)
{
    struct Case
    {
        bool practice;
        QSize size;
        bool twoViewsFit; // wide enough for the side bars beside two views
    };
    // The capture page's middle without the video tip, the practice's page
    // (shown with one view), a maximised window.
    const Case cases[] = {
        {false, QSize(1160, 540), true}, {true, QSize(900, 560), false}, {false, QSize(1840, 800), true}};
    for (const Case& c : cases) {
        FrameHost host(c.practice, c.size);
        ShowFrameInfo& info = *host.info;
        const int barGap = c.practice ? 87 : 80;
        const int tiltGap = c.practice ? 44 : 52;
        info.setMoveHint(QStringLiteral("hint"));
        ASSERT_TRUE(info.hintStrip()->isVisible());

        // Two square views side by side, bars around them.
        const QRect left = info.leftView()->geometry();
        const QRect right = info.rightView()->geometry();
        EXPECT_EQ(left.width(), left.height());
        EXPECT_EQ(right.width(), right.height());
        // Adjacent holders: the views meet in the middle, the box's spacing apart.
        EXPECT_GE(right.left() - left.right() - 1, 0);
        EXPECT_LE(right.left() - left.right() - 1, 12);
        EXPECT_EQ(info.pitchGroup()->geometry().right() + 1 + barGap, left.left());
        EXPECT_EQ(info.heightGroup()->x(), right.right() + 1 + barGap);
        EXPECT_EQ(info.tiltGroup()->geometry().bottom() + 1 + tiltGap, left.top());
        EXPECT_EQ(info.pitchGroup()->height(), left.height());
        if (c.twoViewsFit) {
            EXPECT_GE(info.pitchGroup()->x(), 0);
            EXPECT_LE(info.heightGroup()->geometry().right(), info.width());
        }
        EXPECT_EQ(info.hintStrip()->geometry(),
                  QRect(left.left(), left.bottom() - 80, right.right() - left.left(), 80));
        // The tilt bar's scale labels sit under their values.
        const PropertyLabel* zero = info.tiltLabels().at(0);
        const int zeroX = info.tiltGroup()->x() + info.tiltSlider()->x() + info.tiltSlider()->valueToPos(0);
        EXPECT_NEAR(zero->geometry().center().x(), zeroX, 1);

        // One view: centred, the strip over it alone.
        info.setSingleView(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(info.isSingleView());
        EXPECT_FALSE(info.rightView()->isVisible());
        const QRect single = info.leftView()->geometry();
        EXPECT_EQ(single.width(), single.height());
        EXPECT_NEAR(single.center().x(), info.width() / 2, 2);
        EXPECT_EQ(info.tiltGroup()->x(), single.x());
        EXPECT_EQ(info.tiltGroup()->width(), single.width());
        EXPECT_EQ(info.heightGroup()->x(), single.right() + 1 + barGap);
        EXPECT_GE(info.pitchGroup()->x(), 0);
        EXPECT_LE(info.heightGroup()->geometry().right(), info.width());
        EXPECT_EQ(info.hintStrip()->geometry(),
                  QRect(single.left(), single.bottom() - 80, single.width() - 1, 80));

        info.setSingleView(false);
        QCoreApplication::processEvents();
        EXPECT_TRUE(info.rightView()->isVisible());
        EXPECT_EQ(info.leftView()->geometry(), left);
        EXPECT_EQ(info.rightView()->geometry(), right);

        info.setMoveHint(QString());
        EXPECT_FALSE(info.hintStrip()->isVisible());
    }
}

TEST(ShowFrameInfo, PicturesInChineseAndEnglish)
{
    struct Case
    {
        const char* language;
        bool practice;
        const char* file;
    };
    const Case cases[] = {
        {"zh_CN", false, "/tmp/calibbars-frameinfo-zh.png"},
        {"en_US", false, "/tmp/calibbars-frameinfo-en.png"},
        {"en_US", true, "/tmp/calibbars-frameinfo-practice-en.png"},
    };
    for (const Case& c : cases) {
        switchFrameLanguage(QString::fromLatin1(c.language));
        FrameHost host(c.practice, c.practice ? QSize(900, 560) : QSize(1160, 540));
        ShowFrameInfo& info = *host.info;
        info.leftView()->setImage(cameraPicture(QColor(70, 70, 80)), QSize(1280, 1024));
        info.rightView()->setImage(cameraPicture(QColor(60, 60, 70)), QSize(1280, 1024));
        if (c.practice) {
            info.setSingleView(true);
        }
        poseZones(info);
        QCoreApplication::processEvents();
        QTest::qWait(400); // the handles glide to their values

        const QStringList texts = nltest::widgetTexts(info);
        const bool english = QString::fromLatin1(c.language) == QStringLiteral("en_US");
        EXPECT_EQ(nltest::hasHan(texts.join(QLatin1Char('\n'))), !english) << c.language;
        const auto* pitchName = dynamic_cast<CalibVLabel*>(info.pitchGroup()->findChild<QLabel*>());
        ASSERT_NE(pitchName, nullptr);
        EXPECT_EQ(pitchName->plainText(), english ? QStringLiteral("Camera pitch") : QStringLiteral("相机俯仰调节"));
        EXPECT_EQ(pitchName->objectName(), c.practice ? QStringLiteral("calibFrameAngleHighNameLabelTest")
                                                      : QStringLiteral("calibFrameAngleHighNameLabel"));
        EXPECT_EQ(info.heightLabels().at(1)->text(), QStringLiteral("200cm"));
        EXPECT_TRUE(info.heightLabels().at(1)->property("statusNormal").toBool());
        EXPECT_FALSE(info.heightLabels().at(0)->property("statusNormal").toBool());
        EXPECT_TRUE(host.frame.grab().save(QString::fromLatin1(c.file)));
    }
    switchFrameLanguage(QStringLiteral("zh_CN"));
}
