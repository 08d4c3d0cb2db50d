#include "AlignmentPanel.h"
#include "ModelInfoTableView.h"
#include "ProjectPanel.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>

TEST(ProjectPanelTest, TablesSignalsAndFlags)
{
    QWidget frame;
    ProjectPanel panel(&frame);
    ASSERT_NE(panel.modelInfoTableView(), nullptr);
    ASSERT_NE(panel.frameInfoTableView(), nullptr);
    ASSERT_NE(panel.globalMarkerInfoTableView(), nullptr);
    EXPECT_EQ(panel.modelInfoTableView()->rowCount(), 0);
    EXPECT_FALSE(panel.isFramePlaying());

    panel.setBatchFlag(true);
    panel.clearBatchFlag();
    EXPECT_FALSE(panel.batchFlag());

    for (const char* s : {"sigEnterFrameMode()", "sigExitFrameMode()", "sigEnterSingleFrameEdit()",
                          "sigEnterOriginEdit()", "sigExitFrameEdit()", "sigRedoActFinsh()", "sigDeleteFinsh()",
                          "sigNewFrameworkMarker()", "sigGoOnScan(std::shared_ptr<nl::ProjectNode>)"}) {
        EXPECT_GE(panel.metaObject()->indexOfSignal(QMetaObject::normalizedSignature(s)), 0) << s;
    }
    for (const char* s : {"slotPreviousFrameTriggered()", "slotNextFrameTriggered()"}) {
        EXPECT_GE(panel.metaObject()->indexOfSlot(s), 0) << s;
    }
    // The main window connects the table's delete request by name.
    QObject receiver;
    EXPECT_TRUE(QObject::connect(panel.modelInfoTableView(), SIGNAL(sigDeleteAct(QString, std::shared_ptr<void>)),
                                 &receiver, SLOT(deleteLater())));
    EXPECT_TRUE(QObject::connect(panel.globalMarkerInfoTableView(),
                                 SIGNAL(sigUseFrameworkScanTriggered(QString, std::shared_ptr<void>)), &receiver,
                                 SLOT(deleteLater())));

    // The table mode is announced only when it changes.
    QSignalSpy modes(panel.modelInfoTableView(), &ModelInfoTableView::sigModelTableModeChanged);
    panel.modelInfoTableView()->setModelTableMode(nlPrj::BatchProcessingMode);
    panel.modelInfoTableView()->setModelTableMode(nlPrj::BatchProcessingMode);
    EXPECT_EQ(modes.count(), 1);
    EXPECT_EQ(panel.modelInfoTableView()->modelTableMode(), nlPrj::BatchProcessingMode);
}

TEST(ProjectPanelTest, TextsInBothLanguages)
{
    QWidget frame;
    ProjectPanel project(&frame);
    AlignmentPanel align(&frame);
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        for (QWidget* panel : {static_cast<QWidget*>(&project), static_cast<QWidget*>(&align)}) {
            panel->resize(320, 480);
            for (QLabel* l : panel->findChildren<QLabel*>()) {
                EXPECT_EQ(nltest::hasHan(l->text()), !english) << l->text().toStdString();
            }
            if (!shots.isEmpty()) {
                const QString name = QString("%1_%2.png").arg(panel == &project ? "projectpanel" : "alignmentpanel",
                                                              english ? "en" : "zh");
                panel->grab().save(QDir(shots).filePath(name));
            }
        }
    }
    nltest::useEnglish(false);
}
