/*
 * Drives the container's close button, title and near/far camera switch, finding the child widgets
 * by object name and watching the signals with spies. Clicks must emit, while setting the camera
 * state from code must only change the label.
 */
#include "ASGLWidgetContainer.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ContainerOverlay, CloseButtonTitleAndCameraSwitch)
{
    ASGLWidgetContainer container;
    QSignalSpy closed(&container, &ASGLWidgetContainer::signalCloseModel);
    auto* closeButton = container.findChild<QPushButton*>("modelCloseBtn");
    ASSERT_NE(closeButton, nullptr);
    closeButton->click();  // no name stored yet: still emitted
    container.setModelName("pig");
    container.setModelIndex(1);
    closeButton->click();
    ASSERT_EQ(closed.count(), 2);
    EXPECT_EQ(closed.at(0).at(0).toString(), QString());
    EXPECT_EQ(closed.at(1).at(0).toString(), QStringLiteral("pig"));
    EXPECT_TRUE(closed.at(1).at(1).toString().isEmpty());

    // The title counts models from one, so index 1 shows as model 2.
    container.showModelTitle(true);
    EXPECT_EQ(container.modelTitle(), QStringLiteral("模型2: pig"));

    QSignalSpy switched(&container, &ASGLWidgetContainer::sigCameraSceneSwitchBtnClicked);
    container.setCameraSceneState(true);  // programmatic: no signal
    EXPECT_EQ(switched.count(), 0);
    auto* label = container.findChild<QLabel*>("CameraSceneLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("近景"));

    auto* box = container.findChild<QCheckBox*>("CameraSceneSwitchBtn");
    ASSERT_NE(box, nullptr);
    // The box stands at near from the call above, so one click turns it to far and the signal
    // carries false.
    box->click();  // to the far camera
    ASSERT_EQ(switched.count(), 1);
    EXPECT_FALSE(switched.at(0).at(0).toBool());
    EXPECT_EQ(label->text(), QStringLiteral("远景"));
}

} // namespace
