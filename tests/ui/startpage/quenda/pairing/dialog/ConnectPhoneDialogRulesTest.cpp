// The pairing dialog's page table, headings, mode texts, free-space gate
// and import failure texts, without a display.
#include "ConnectPhoneDialogRules.h"

#include <gtest/gtest.h>

namespace {

using namespace pairingdialog;

// One expected answer of pageView(page, mode). A -1 stands where the switch names no inner page or
// no state, as a null pointer does for the texts.
struct PageRow
{
    PageSwitch page;
    // 0 is the phone, 1 the QUENDA companion.
    int mode;
    int outer, inner, state;
    const char* title;  // nullptr: unchanged
    const char* tip;    // nullptr: unchanged
};

TEST(ConnectPhoneDialogRulesTest, PageTableByMode)
{
    // The mode changes texts, never pages or states. Failed reads the same in both modes and is
    // listed twice to pin that down. ToQr and ToCode set only the tip, so the title that Connect
    // set stays when the user switches between code and QR picture.
    const PageRow rows[] = {
        {PageSwitch::Connect, 1, OuterMain, InnerCode, StateConnecting, "开始连接QUENDA", "请在QUENDA输入以下验证码"},
        {PageSwitch::Connect, 0, OuterMain, InnerCode, StateConnecting, "开始连接", "请在手机端Nalo Scan输入以下验证码"},
        {PageSwitch::Receiving, 1, OuterMain, InnerReceiving, StateReceiving, "连接成功",
         "正在从QUENDA接收工程，请勿关闭当前页面"},
        {PageSwitch::Receiving, 0, OuterMain, InnerReceiving, StateReceiving, "连接成功",
         "正在从手机端接收工程，请勿关闭当前页面"},
        {PageSwitch::Finished, 1, OuterMain, InnerFinished, StateReceived, "传输完成",
         "QUENDA工程已传输完成，该工程在启动页-工程列表中展示"},
        {PageSwitch::Finished, 0, OuterMain, InnerFinished, StateReceived, "传输完成",
         "手机端工程已传输完成，该工程在启动页-工程列表中展示"},
        {PageSwitch::Failed, 0, OuterMain, InnerFailed, StateFailed, "传输失败",
         "传输中断，需重试！请检查网络是否连接至同一网络"},
        {PageSwitch::Failed, 1, OuterMain, InnerFailed, StateFailed, "传输失败",
         "传输中断，需重试！请检查网络是否连接至同一网络"},
        {PageSwitch::Waiting, 0, OuterMain, InnerWaiting, -1, nullptr, nullptr},
        {PageSwitch::ToQr, 1, OuterQr, -1, -1, nullptr, "请使用QUENDA扫描"},
        {PageSwitch::ToQr, 0, OuterQr, -1, -1, nullptr, "请使用手机端Nalo Scan扫描"},
        {PageSwitch::ToCode, 1, OuterMain, -1, -1, nullptr, "请在QUENDA输入以下验证码"},
        {PageSwitch::ToCode, 0, OuterMain, -1, -1, nullptr, "请在手机端Nalo Scan输入以下验证码"},
    };
    for (const PageRow& row : rows) {
        const PageView v = pageView(row.page, row.mode);
        SCOPED_TRACE(testing::Message() << "page " << static_cast<int>(row.page) << " mode " << row.mode);
        EXPECT_EQ(v.outer, row.outer);
        EXPECT_EQ(v.inner, row.inner);
        EXPECT_EQ(v.state, row.state);
        // The flags are checked in every row but the texts only where one is expected, so what a
        // view holds in an unset text does not matter.
        EXPECT_EQ(v.setTitle, row.title != nullptr);
        EXPECT_EQ(v.setTip, row.tip != nullptr);
        if (row.title) {
            EXPECT_EQ(v.title, QString::fromUtf8(row.title));
        }
        if (row.tip) {
            EXPECT_EQ(v.tip, QString::fromUtf8(row.tip));
        }
    }
}

TEST(ConnectPhoneDialogRulesTest, HeadingAfterALanguageChangeFollowsStateAndShownPage)
{
    // Connecting: the tip depends on the page shown; later states keep
    // their own texts whatever page stack was last shown.
    EXPECT_EQ(heading(StateConnecting, false, 0).tip, QStringLiteral("请在手机端Nalo Scan输入以下验证码"));
    // The second argument says whether the QR page is shown. With true the tip is the one ToQr
    // sets, with false the one ToCode sets, so a new language does not swap the instructions under
    // the user.
    EXPECT_EQ(heading(StateConnecting, true, 0).tip, QStringLiteral("请使用手机端Nalo Scan扫描"));
    EXPECT_EQ(heading(StateConnecting, true, 1).title, QStringLiteral("开始连接QUENDA"));
    // True again, as if the QR page had been shown last; once receiving has begun that must no
    // longer count.
    EXPECT_EQ(heading(StateReceiving, true, 1).title, QStringLiteral("连接成功"));
    EXPECT_EQ(heading(StateReceiving, true, 1).tip, QStringLiteral("正在从QUENDA接收工程，请勿关闭当前页面"));
    EXPECT_EQ(heading(StateReceived, false, 0).title, QStringLiteral("传输完成"));
    EXPECT_EQ(heading(StateFailed, false, 0).title, QStringLiteral("传输失败"));
}

TEST(ConnectPhoneDialogRulesTest, ModeTexts)
{
    // Both modes end their lower help text with this same sentence.
    const QString firewall = QStringLiteral("(Windows电脑可能需要关闭Windows Defenders防火墙后进行连接)");
    const ModeTexts phone = modeTexts(0);
    EXPECT_EQ(phone.windowTitle, QStringLiteral("连接手机端Nalo Scan"));
    EXPECT_EQ(phone.topHelp, QStringLiteral("请将手机和电脑连接至同一局域网，分享模型至本电脑"));
    EXPECT_EQ(phone.bottomHelp, QStringLiteral("选择手机Nalo Scan中的工程，点击“分享”，通过验证码或二维码扫描连接电脑。"
                                               "连接成功后自动开始传输，传输过程中请勿将手机熄屏")
                                    + firewall);
    const ModeTexts companion = modeTexts(1);
    EXPECT_EQ(companion.windowTitle, QStringLiteral("连接QUENDA"));
    EXPECT_EQ(companion.topHelp, QStringLiteral("请将QUENDA和电脑连接至同一局域网，分享模型至本电脑"));
    // Not the phone's sentence with another device name: it speaks of the code only, while the
    // phone's text also offers the QR picture.
    EXPECT_EQ(companion.bottomHelp, QStringLiteral("选择QUENDA中的工程，点击“分享”，通过验证码连接电脑。"
                                                   "连接成功后自动开始传输，传输过程中请勿将QUENDA熄屏")
                                        + firewall);
}

TEST(ConnectPhoneDialogRulesTest, FreeSpaceGate)
{
    // The limit itself is refused, so the free space has to be greater than kMinFreeBytes. A
    // negative value needs its own test before that comparison, since -1 is below the limit too
    // and would otherwise come out as TooLittle.
    const struct
    {
        qint64 free;
        SpaceVerdict verdict;
    } rows[] = {
        {kMinFreeBytes, SpaceVerdict::TooLittle},  // exactly 1 GiB is refused
        {kMinFreeBytes + 1, SpaceVerdict::Enough},
        {0, SpaceVerdict::TooLittle},
        {-1, SpaceVerdict::Unknown},  // a failed query warns, never passes silently
    };
    for (const auto& row : rows) {
        EXPECT_EQ(spaceVerdict(row.free), row.verdict) << row.free;
    }
}

TEST(ConnectPhoneDialogRulesTest, OnlyRealFailuresAreSaid)
{
    using pairing::ImportOutcome;
    // An empty text means there is nothing to tell the user. That fits a success and also a
    // transfer that brought no project.
    EXPECT_TRUE(importFailureText(ImportOutcome::Imported).isEmpty());
    EXPECT_TRUE(importFailureText(ImportOutcome::NothingReceived).isEmpty());
    // The failures are listed by hand, so a new ImportOutcome is covered only once it is added
    // here.
    for (ImportOutcome failed : {ImportOutcome::NameRefused, ImportOutcome::MoveFailed, ImportOutcome::NoProjectFile,
                                 ImportOutcome::OpenFailed, ImportOutcome::SaveFailed}) {
        // A scoped enum has no stream output, so the number is printed to show which outcome lacks
        // a text.
        EXPECT_FALSE(importFailureText(failed).isEmpty()) << static_cast<int>(failed);
    }
}

} // namespace
