// The accessory connect dialog against simulated accessories behind the
// accessory manager: what the scan lists under each type, connecting (and
// the file of known accessories), a failed connect, replacing an accessory
// of the same kind, forgetting, the Bluetooth-off page and the ways out.

#include "AccessorySimBench.h"
#include "BluetoothManager.h"
#include "DialogAnswerer.h"
#include "PartAbleItem.h"
#include "PartAbleListWidget.h"
#include "PartConnectDialog.h"
#include "PartFindItem.h"
#include "PartFindListWidget.h"
#include "PartManagement.h"
#include "PartSettingFile.h"
#include "SimBleCentral.h"
#include "SimPeripheral.h"
#include "UiLanguage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Type = PartManagement::AccessoriesType;

using accessorysim::described;
using accessorysim::waitUntil;

const nl::SimAccessoryDescription kTable = described("dualAxisTurntable", "NALO_DUAL_AXIS_TABLE", "C0:4E:30:00:00:01");
const nl::SimAccessoryDescription kPeople = described("peopleTurntable", "NALO_QM862", "C0:4E:30:00:00:02");
const nl::SimAccessoryDescription kStab = described("stabilizer", "NALO_STABILIZER", "C0:4E:30:00:00:03");
const nl::SimAccessoryDescription kStab2 = described("stabilizer", "NALO_STABILIZER", "C0:4E:30:00:00:04");
// Neither is an accessory: no name at all, and a name of no known kind.
const nl::SimAccessoryDescription kUnnamed = described("plain", "", "C0:4E:30:00:00:05");
const nl::SimAccessoryDescription kSpeaker = described("plain", "SPEAKER_42", "C0:4E:30:00:00:06");

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

void settle(int ms = 60)
{
    waitUntil([] { return false; }, ms);
}

template <typename List>
QStringList uids(const List* list)
{
    QStringList out;
    for (const auto* row : list->items()) {
        out << row->uid();
    }
    return out;
}

// The identifiers of the rows a list shows, top to bottom.
template <typename List>
QStringList shownUids(const List* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) {
        if (!list->item(i)->isHidden()) {
            out << list->items().at(i)->uid();
        }
    }
    return out;
}

template <typename Row, typename List>
Row* row(const List* list, const std::string& uid)
{
    for (Row* r : list->items()) {
        if (r->uid() == qs(uid)) {
            return r;
        }
    }
    return nullptr;
}

QString stateText(const PartAbleItem* r)
{
    return r->findChild<QLabel*>("PartAbleItemConnectTip")->text();
}

QByteArray fileBytes()
{
    QFile file(PartSettingFile::defaultPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList fileUids()
{
    QStringList out;
    for (const KnownAccessory& k : PartSettingFile(PartSettingFile::defaultPath()).load()) {
        out << k.uid + "/" + QString::number(k.type);
    }
    return out;
}

class PartConnectDialogTest : public accessorysim::ManagerBench
{
protected:
    void SetUp() override
    {
        ManagerBench::SetUp();

        // The manager's own account, in the order the GUI thread hears it.
        links << QObject::connect(parts, &PartManagement::sigPartDevConnect, &receiver,
                                  [this](QString, QString uid, Type, bool ok) {
                                      log << "connect " + uid + (ok ? " ok" : " failed");
                                  });
        links << QObject::connect(parts, &PartManagement::sigPartDevDisconnect, &receiver,
                                  [this](QString, QString uid, Type) { log << "disconnect " + uid; });

        const QString path = PartSettingFile::defaultPath();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
    }

    void TearDown() override
    {
        unlinkAndDisconnect();
        parts->stopScanDev();
        parts->waitForWorkers();
        settle();
        restore();
        QFile::remove(PartSettingFile::defaultPath());
    }

    std::vector<std::shared_ptr<nl::SimPeripheral>> inRange(const std::vector<nl::SimAccessoryDescription>& list)
    {
        std::vector<std::shared_ptr<nl::SimPeripheral>> out;
        for (const auto& d : list) {
            out.push_back(central->addPeripheral(d));
        }
        return out;
    }

    // Runs the dialog modally; body runs inside its loop, then the dialog is
    // closed (if body left it open). The dialog's result.
    int whileOpen(PartConnectDialog& dialog, const std::function<void()>& body)
    {
        bool ran = false;
        QTimer::singleShot(0, &dialog, [&] {
            body();
            ran = true;
            if (dialog.isVisible()) {
                dialog.close();
            }
        });
        const int result = dialog.exec();
        EXPECT_TRUE(ran);
        return result;
    }

    bool found(PartConnectDialog& dialog, const nl::SimAccessoryDescription& d)
    {
        return waitUntil([&] { return uids(dialog.foundList()).contains(qs(d.address)); });
    }

    // Presses the connect button of a found row and waits for the manager.
    void connectFound(PartConnectDialog& dialog, const nl::SimAccessoryDescription& d, bool ok = true)
    {
        ASSERT_TRUE(found(dialog, d)) << d.address;
        auto* r = row<PartFindItem>(dialog.foundList(), d.address);
        r->findChild<QPushButton*>("PartFindConnectBtn")->click();
        EXPECT_TRUE(r->isWaiting());
        EXPECT_TRUE(dialog.isConnecting());
        ASSERT_TRUE(waitUntil([&] { return log.contains("connect " + qs(d.address) + (ok ? " ok" : " failed")); }));
        ASSERT_TRUE(waitUntil([&] { return !dialog.isConnecting(); }));
        settle();
    }

    QPushButton* button(QWidget& w, const char* name) { return w.findChild<QPushButton*>(name); }
};

} // namespace

// The turntable page lists only turntables of the chosen kind, an accessory
// already known never under "可用设备", the unnamed peripheral and a device
// of no known kind never at all. The title button stops the scan, empties
// "可用设备" and resets the chooser.
TEST_F(PartConnectDialogTest, ScanListsTheChosenKindOnly)
{
    ASSERT_TRUE(PartSettingFile(PartSettingFile::defaultPath()).save(qs(kStab.name), qs(kStab.address), 1));
    inRange({kTable, kUnnamed, kSpeaker, kPeople, kStab});
    PartConnectDialog dialog;
    EXPECT_EQ(uids(dialog.knownList()), QStringList{qs(kStab.address)});
    EXPECT_EQ(dialog.accessoryType(), PartManagement::kNoAccessory);
    QSignalSpy shown(&dialog, &PartConnectDialog::sigOnShow);
    dialog.setPartType(PartManagement::kDualAxisTurntable);
    dialog.setPartType(PartManagement::kNoAccessory); // changes nothing
    EXPECT_EQ(dialog.accessoryType(), PartManagement::kDualAxisTurntable);

    const int result = whileOpen(dialog, [&] {
        EXPECT_EQ(shown.count(), 1);
        EXPECT_FALSE(dialog.findChild<QLabel*>("partRefreshLabel")->isHidden()); // scanning
        ASSERT_TRUE(found(dialog, kTable));
        ASSERT_TRUE(found(dialog, kPeople));
        settle(150); // every report of the scan is in
        EXPECT_EQ(uids(dialog.foundList()), (QStringList{qs(kTable.address), qs(kPeople.address)}));
        EXPECT_EQ(shownUids(dialog.foundList()), QStringList{qs(kTable.address)});
        EXPECT_TRUE(shownUids(dialog.knownList()).isEmpty());
        // The turntable page offers both turntables, not the stabiliser.
        EXPECT_FALSE(button(dialog, "setTurntableChooseBtn")->isHidden());
        EXPECT_FALSE(button(dialog, "setHumantableChooseBtn")->isHidden());
        EXPECT_TRUE(button(dialog, "setStabilizerChooseBtn")->isHidden());
        EXPECT_EQ(button(dialog, "setTurntableChooseBtn")->styleSheet(),
                  "border-image:url(:/res/icon/button/img_device_rotarytable_select.png);");
        button(dialog, "setHumantableChooseBtn")->click();
        EXPECT_EQ(dialog.accessoryType(), PartManagement::kPeopleTurntable);
        EXPECT_EQ(shownUids(dialog.foundList()), QStringList{qs(kPeople.address)});
        EXPECT_EQ(button(dialog, "setTurntableChooseBtn")->styleSheet(),
                  "border-image:url(:/res/icon/button/icon_device_rotarytable.png);");

        button(dialog, "titleCloseBtn")->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(shown.count(), 2);
    EXPECT_FALSE(shown.last().at(0).toBool());
    EXPECT_EQ(dialog.foundList()->count(), 0);
    EXPECT_EQ(dialog.accessoryType(), PartManagement::kNoAccessory);
    EXPECT_EQ(shownUids(dialog.knownList()), QStringList{qs(kStab.address)});
    settle();
    EXPECT_TRUE(dialog.findChild<QLabel*>("partRefreshLabel")->isHidden()); // the scan ended
    EXPECT_FALSE(button(dialog, "partConnectResetButton")->isHidden());

    // The stabiliser's page stands alone.
    dialog.setPartType(PartManagement::kStabiliser);
    EXPECT_TRUE(button(dialog, "setTurntableChooseBtn")->isHidden());
    EXPECT_TRUE(button(dialog, "setHumantableChooseBtn")->isHidden());
    EXPECT_FALSE(button(dialog, "setStabilizerChooseBtn")->isHidden());
    EXPECT_EQ(shownUids(dialog.knownList()), QStringList{qs(kStab.address)});
}

// A connected accessory moves from "可用设备" to the top of "我的设备", shows
// as connected and is written to the file; a second success changes
// nothing. A failed connect shows one "连接失败" and leaves the lists usable.
TEST_F(PartConnectDialogTest, ConnectWritesTheFileAndAFailureShowsOneNotice)
{
    auto broken = kTable;
    broken.connectable = false;
    inRange({broken, kStab});
    PartConnectDialog dialog;
    nltest::DialogAnswerer answerer;
    whileOpen(dialog, [&] {
        connectFound(dialog, broken, false);
        ASSERT_EQ(answerer.seen().size(), 1u);
        EXPECT_TRUE(answerer.seen().front().texts.contains("连接失败"));
        EXPECT_TRUE(answerer.seen().front().texts.contains("当前设备连接失败，请重新连接设备"));
        auto* failed = row<PartFindItem>(dialog.foundList(), broken.address);
        ASSERT_NE(failed, nullptr);
        EXPECT_FALSE(failed->isWaiting());
        EXPECT_TRUE(failed->isHoverEnabled());
        EXPECT_FALSE(dialog.foundList()->isConnecting());
        EXPECT_TRUE(button(dialog, "partConnectResetButton")->isEnabled());
        EXPECT_EQ(dialog.knownList()->count(), 0);
        EXPECT_FALSE(QFile::exists(PartSettingFile::defaultPath()));
        EXPECT_FALSE(dialog.isTypeConnected(PartManagement::kDualAxisTurntable));
        // Another try: another notice.
        log.clear();
        connectFound(dialog, broken, false);
        EXPECT_EQ(answerer.seen().size(), 2u);

        connectFound(dialog, kStab);
        EXPECT_EQ(answerer.seen().size(), 2u);
        EXPECT_EQ(uids(dialog.knownList()), QStringList{qs(kStab.address)});
        EXPECT_EQ(stateText(dialog.knownList()->items().first()), "已连接");
        EXPECT_FALSE(uids(dialog.foundList()).contains(qs(kStab.address)));
        EXPECT_EQ(fileUids(), QStringList{qs(kStab.address) + "/1"});
        EXPECT_TRUE(dialog.isTypeConnected(PartManagement::kStabiliser));
        for (PartFindItem* r : dialog.foundList()->items()) {
            EXPECT_TRUE(r->isHoverEnabled());
        }

        const QByteArray before = fileBytes();
        dialog.slotPartConnect(qs(kStab.name), qs(kStab.address), PartManagement::kStabiliser, true);
        EXPECT_EQ(dialog.knownList()->count(), 1);
        EXPECT_EQ(fileBytes(), before);
    });
    // The known list outlives the dialog: a new one reads it from the file.
    PartConnectDialog again;
    EXPECT_EQ(uids(again.knownList()), QStringList{qs(kStab.address)});
    EXPECT_EQ(stateText(again.knownList()->items().first()), "未连接");
}

// A second stabiliser replaces the first: the dialog asks for the first
// one's disconnection, and the new one connects only once it is gone.
TEST_F(PartConnectDialogTest, ASecondAccessoryOfAKindWaitsForTheFirstToGo)
{
    inRange({kStab, kStab2});
    PartConnectDialog dialog;
    dialog.setPartType(PartManagement::kStabiliser);
    whileOpen(dialog, [&] {
        connectFound(dialog, kStab);
        connectFound(dialog, kStab2);
        ASSERT_TRUE(waitUntil([&] { return parts->isAccessoryConnected(PartManagement::kStabiliser); }));
        EXPECT_EQ(log, (QStringList{"connect " + qs(kStab.address) + " ok", "disconnect " + qs(kStab.address),
                                    "connect " + qs(kStab2.address) + " ok"}));
        EXPECT_EQ(uids(dialog.knownList()), (QStringList{qs(kStab2.address), qs(kStab.address)}));
        EXPECT_EQ(stateText(row<PartAbleItem>(dialog.knownList(), kStab2.address)), "已连接");
        EXPECT_EQ(stateText(row<PartAbleItem>(dialog.knownList(), kStab.address)), "未连接");
        EXPECT_EQ(fileUids(), (QStringList{qs(kStab.address) + "/1", qs(kStab2.address) + "/1"}));
        for (PartAbleItem* r : dialog.knownList()->items()) {
            EXPECT_TRUE(r->isHoverEnabled());
            EXPECT_TRUE(r->findChild<QPushButton*>("PartAbleMoreBtn")->isEnabled());
        }
        // The known row of the first one connects it again, in place of the second.
        log.clear();
        row<PartAbleItem>(dialog.knownList(), kStab.address)->findChild<QPushButton*>("PartAbleConnectBtn")->click();
        ASSERT_TRUE(waitUntil([&] { return log.contains("connect " + qs(kStab.address) + " ok"); }));
        settle();
        EXPECT_EQ(log, (QStringList{"disconnect " + qs(kStab2.address), "connect " + qs(kStab.address) + " ok"}));
        EXPECT_EQ(stateText(row<PartAbleItem>(dialog.knownList(), kStab.address)), "已连接");
        EXPECT_EQ(stateText(row<PartAbleItem>(dialog.knownList(), kStab2.address)), "未连接");
        EXPECT_EQ(dialog.knownList()->count(), 2);
    });
}

// The disconnections the user asked for (a known row's button, another
// accessory of the kind in its place) are told apart from a dropped link,
// each once; an action waits for the dialog to close, and runs at once
// while it is closed.
TEST_F(PartConnectDialogTest, AskedDisconnectsAreToldApartAndActionsWaitForTheClose)
{
    const auto peripherals = inRange({kTable, kStab, kStab2});
    PartConnectDialog dialog;
    int ran = 0;
    whileOpen(dialog, [&] {
        connectFound(dialog, kTable);
        dialog.runWhenClosed([&ran] { ++ran; });
        row<PartAbleItem>(dialog.knownList(), kTable.address)->findChild<QPushButton*>("PartAbleConnectBtn")->click();
        ASSERT_TRUE(waitUntil([&] { return log.contains("disconnect " + qs(kTable.address)); }));
        connectFound(dialog, kStab);
        connectFound(dialog, kStab2);
        ASSERT_TRUE(waitUntil([&] { return log.contains("disconnect " + qs(kStab.address)); }));
        EXPECT_EQ(ran, 0);
    });
    EXPECT_EQ(ran, 1);
    dialog.runWhenClosed([&ran] { ++ran; });
    EXPECT_EQ(ran, 2);

    EXPECT_TRUE(dialog.takeRequestedDisconnect(qs(kTable.address)));
    EXPECT_FALSE(dialog.takeRequestedDisconnect(qs(kTable.address)));
    EXPECT_TRUE(dialog.takeRequestedDisconnect(qs(kStab.address)));
    // The second stabiliser goes out of range: nobody asked for that.
    log.clear();
    peripherals[2]->dropLink();
    ASSERT_TRUE(waitUntil([&] { return log.contains("disconnect " + qs(kStab2.address)); }));
    EXPECT_FALSE(dialog.takeRequestedDisconnect(qs(kStab2.address)));
    EXPECT_EQ(PartConnectDialog::requestedDisconnectText(QStringLiteral("手持稳定器")), "手持稳定器已断开连接");
}

// Forgetting from the information window: a connected accessory is
// disconnected first; either way its row and its file entry go.
TEST_F(PartConnectDialogTest, ForgettingRemovesTheFileEntry)
{
    ASSERT_TRUE(PartSettingFile(PartSettingFile::defaultPath()).save(qs(kPeople.name), qs(kPeople.address), 2));
    inRange({kTable});
    PartConnectDialog dialog;
    const auto forget = [&](const std::string& uid) {
        QTimer::singleShot(0, [] {
            QWidget* info = QApplication::activeModalWidget();
            ASSERT_NE(info, nullptr);
            ASSERT_EQ(info->objectName(), "AccessoriesInfoDialog");
            info->findChild<QPushButton*>("AccessoriesInfoRightBtn")->click();
        });
        row<PartAbleItem>(dialog.knownList(), uid)->findChild<QPushButton*>("PartAbleMoreBtn")->click();
    };
    whileOpen(dialog, [&] {
        connectFound(dialog, kTable);
        EXPECT_EQ(fileUids(), (QStringList{qs(kPeople.address) + "/2", qs(kTable.address) + "/0"}));

        forget(kTable.address);
        EXPECT_EQ(uids(dialog.knownList()), QStringList{qs(kPeople.address)});
        EXPECT_EQ(fileUids(), QStringList{qs(kPeople.address) + "/2"});
        ASSERT_TRUE(waitUntil([&] { return log.contains("disconnect " + qs(kTable.address)); }));
        settle();
        EXPECT_FALSE(parts->isAccessoryConnected(PartManagement::kDualAxisTurntable));
        EXPECT_FALSE(dialog.isTypeConnected(PartManagement::kDualAxisTurntable));
        EXPECT_TRUE(row<PartAbleItem>(dialog.knownList(), kPeople.address)->isHoverEnabled());

        log.clear();
        forget(kPeople.address);
        settle();
        EXPECT_EQ(dialog.knownList()->count(), 0);
        EXPECT_TRUE(fileUids().isEmpty());
        EXPECT_TRUE(log.isEmpty()); // nothing to disconnect
    });
}

// Bluetooth off: the prompt page, no scan, and "刷新状态" does nothing until
// Bluetooth is on. The bottom button closes without resetting less than the
// title button; Escape closes and leaves the found rows and the type.
TEST_F(PartConnectDialogTest, BluetoothOffPageAndTheWaysOut)
{
    inRange({kStab});
    central->setBluetoothEnabled(false);
    PartConnectDialog dialog;
    dialog.setPartType(PartManagement::kStabiliser);
    auto* pages = dialog.findChild<QStackedWidget*>();
    ASSERT_NE(pages, nullptr);
    auto* spinner = dialog.findChild<QLabel*>("partRefreshLabel");
    whileOpen(dialog, [&] {
        EXPECT_EQ(pages->currentIndex(), 1);
        button(dialog, "partRefreshBTStatusBtn")->click();
        settle(100);
        EXPECT_EQ(pages->currentIndex(), 1);
        EXPECT_EQ(dialog.foundList()->count(), 0);
        EXPECT_TRUE(spinner->isHidden());

        central->setBluetoothEnabled(true);
        button(dialog, "partRefreshBTStatusBtn")->click();
        EXPECT_EQ(pages->currentIndex(), 0);
        EXPECT_FALSE(spinner->isHidden());
        EXPECT_TRUE(found(dialog, kStab));

        // The refresh button scans afresh.
        button(dialog, "partConnectResetButton")->click();
        EXPECT_EQ(dialog.foundList()->count(), 0);
        EXPECT_TRUE(button(dialog, "partConnectResetButton")->isHidden());
        EXPECT_TRUE(found(dialog, kStab));
        EXPECT_TRUE(waitUntil([&] { return spinner->isHidden(); })); // the timed scan ran out

        EXPECT_EQ(button(dialog, "partConnectSureBtn")->text(), "保存");
        button(dialog, "partConnectSureBtn")->click();
    });
    EXPECT_EQ(dialog.foundList()->count(), 0);
    EXPECT_EQ(dialog.accessoryType(), PartManagement::kNoAccessory);

    dialog.setPartType(PartManagement::kStabiliser);
    whileOpen(dialog, [&] {
        ASSERT_TRUE(found(dialog, kStab));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&dialog, &escape);
        EXPECT_FALSE(dialog.isVisible());
    });
    EXPECT_EQ(uids(dialog.foundList()), QStringList{qs(kStab.address)});
    EXPECT_EQ(dialog.accessoryType(), PartManagement::kStabiliser);
}

// Texts in both languages; the bottom button reads "结束" after a language
// change. With NALOSCAN_SHOT_DIR set, pictures of the dialog and of a known
// row's information window.
TEST_F(PartConnectDialogTest, TextsInBothLanguages)
{
    ASSERT_TRUE(PartSettingFile(PartSettingFile::defaultPath()).save(qs(kPeople.name), qs(kPeople.address), 2));
    inRange({kTable, kStab});
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    for (bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        ASSERT_TRUE(nltest::useEnglish(english));
        PartConnectDialog dialog;
        dialog.setPartType(PartManagement::kDualAxisTurntable);
        whileOpen(dialog, [&] {
            connectFound(dialog, kTable);
            ASSERT_TRUE(found(dialog, kStab));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
            QEvent change(QEvent::LanguageChange);
            QApplication::sendEvent(&dialog, &change);
            for (QLabel* l : dialog.findChildren<QLabel*>()) {
                const QString text = l->text();
                if (!text.isEmpty() && !text.contains("NALO") && !text.startsWith("SN : ")) {
                    EXPECT_EQ(nltest::hasHan(text), !english) << text.toStdString();
                }
            }
            QPushButton* bottom = button(dialog, "partConnectSureBtn");
            EXPECT_EQ(bottom->text(), english ? "Done" : "结束");
            const int textWidth = bottom->fontMetrics().horizontalAdvance(bottom->text());
            EXPECT_EQ(bottom->width(), textWidth < 88 ? 88 : textWidth + 10);
            if (!shots.isEmpty()) {
                QEvent enterKnown(QEvent::Enter); // the known row under the pointer
                QApplication::sendEvent(row<PartAbleItem>(dialog.knownList(), kTable.address), &enterKnown);
                dialog.grab().save(QDir(shots).filePath(QString("partconnect_%1.png").arg(english ? "en" : "zh")));
                dialog.setPartType(PartManagement::kStabiliser);
                QEvent enter(QEvent::Enter); // the found row under the pointer
                QApplication::sendEvent(row<PartFindItem>(dialog.foundList(), kStab.address), &enter);
                dialog.grab().save(QDir(shots).filePath(QString("partconnect_stab_%1.png").arg(english ? "en" : "zh")));
                QTimer::singleShot(0, [&] {
                    QWidget* info = QApplication::activeModalWidget();
                    ASSERT_NE(info, nullptr);
                    info->grab().save(QDir(shots).filePath(QString("partinfo_%1.png").arg(english ? "en" : "zh")));
                    info->close();
                });
                row<PartAbleItem>(dialog.knownList(), kTable.address)->findChild<QPushButton*>("PartAbleMoreBtn")->click();
            }
        });
        if (!shots.isEmpty()) {
            central->setBluetoothEnabled(false);
            whileOpen(dialog, [&] {
                dialog.grab().save(QDir(shots).filePath(QString("partbtoff_%1.png").arg(english ? "en" : "zh")));
            });
            central->setBluetoothEnabled(true);
        }
        parts->disConnectPartDev(qs(kTable.name), qs(kTable.address), PartManagement::kDualAxisTurntable);
        parts->waitForWorkers();
        settle();
        QFile::remove(PartSettingFile::defaultPath());
        ASSERT_TRUE(PartSettingFile(PartSettingFile::defaultPath()).save(qs(kPeople.name), qs(kPeople.address), 2));
    }
    nltest::useEnglish(false);
}
