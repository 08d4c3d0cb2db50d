/*
 * Turns a dialog step, state, mode or import result into the page numbers and translated texts the
 * dialog shows. pageView is the centre: it combines a page position with a heading chosen by mode,
 * and heading() goes back through it, so a label set on a page switch and the same label set after
 * a language change come from one place. The functions keep no state and look texts up at call
 * time, so calling them again after the translator has changed gives the new language.
 */
#include "ConnectPhoneDialogRules.h"

#include <QCoreApplication>

namespace pairingdialog {

namespace {

// Any mode other than ModeCompanion is treated as the phone.
bool companion(int mode)
{
    return mode == ModeCompanion;
}

QString enterCodeTip(int mode)
{
    // These are free functions without tr(), so the context is spelled out. It has to stay the
    // dialog's class name to share a translation context with the tr() calls in
    // ConnectPhoneDialog.
    return companion(mode) ? QCoreApplication::translate("ConnectPhoneDialog", "请在QUENDA输入以下验证码") : QCoreApplication::translate("ConnectPhoneDialog", "请在手机端Nalo Scan输入以下验证码");
}

QString scanTip(int mode)
{
    return companion(mode) ? QCoreApplication::translate("ConnectPhoneDialog", "请使用QUENDA扫描") : QCoreApplication::translate("ConnectPhoneDialog", "请使用手机端Nalo Scan扫描");
}

QString connectTitle(int mode)
{
    return companion(mode) ? QCoreApplication::translate("ConnectPhoneDialog", "开始连接QUENDA") : QCoreApplication::translate("ConnectPhoneDialog", "开始连接");
}

QString receivingTip(int mode)
{
    return companion(mode) ? QCoreApplication::translate("ConnectPhoneDialog", "正在从QUENDA接收工程，请勿关闭当前页面") : QCoreApplication::translate("ConnectPhoneDialog", "正在从手机端接收工程，请勿关闭当前页面");
}

QString finishedTip(int mode)
{
    return companion(mode) ? QCoreApplication::translate("ConnectPhoneDialog", "QUENDA工程已传输完成，该工程在启动页-工程列表中展示")
                           : QCoreApplication::translate("ConnectPhoneDialog", "手机端工程已传输完成，该工程在启动页-工程列表中展示");
}

QString failedTip()
{
    // Two separately translated sentences are joined; the same tip serves both modes.
    return QCoreApplication::translate("ConnectPhoneDialog", "传输中断，需重试！") + QCoreApplication::translate("ConnectPhoneDialog", "请检查网络是否连接至同一网络");
}

PageView view(int outer, int inner, int state)
{
    PageView v;
    v.outer = outer;
    v.inner = inner;
    v.state = state;
    return v;
}

// Sets the flags together with the texts, because the dialog goes by the flags and not by whether
// a text is empty.
PageView withHeading(PageView v, const QString& title, const QString& tip)
{
    v.setTitle = true;
    v.title = title;
    v.setTip = true;
    v.tip = tip;
    return v;
}

} // namespace

PageView pageView(PageSwitch page, int mode)
{
    switch (page) {
    case PageSwitch::Connect:
        return withHeading(view(OuterMain, InnerCode, StateConnecting), connectTitle(mode), enterCodeTip(mode));
    case PageSwitch::Receiving:
        return withHeading(view(OuterMain, InnerReceiving, StateReceiving), QCoreApplication::translate("ConnectPhoneDialog", "连接成功"), receivingTip(mode));
    case PageSwitch::Finished:
        return withHeading(view(OuterMain, InnerFinished, StateReceived), QCoreApplication::translate("ConnectPhoneDialog", "传输完成"), finishedTip(mode));
    case PageSwitch::Failed:
        return withHeading(view(OuterMain, InnerFailed, StateFailed), QCoreApplication::translate("ConnectPhoneDialog", "传输失败"), failedTip());
    case PageSwitch::Waiting:
        // No heading and no state: the dialog keeps the title, tip and transferState of the step
        // before, so a received transfer still counts as received while it waits.
        return view(OuterMain, InnerWaiting, -1);
    // Leaves the inner page and state untouched, so switching to the QR page and back with ToCode
    // returns to the same inner page.
    case PageSwitch::ToQr: {
        PageView v = view(OuterQr, -1, -1);
        v.setTip = true;
        v.tip = scanTip(mode);
        return v;
    }
    case PageSwitch::ToCode: {
        PageView v = view(OuterMain, -1, -1);
        v.setTip = true;
        v.tip = enterCodeTip(mode);
        return v;
    }
    }
    // Reached only by a value outside the enum; the default view changes nothing.
    return PageView();
}

// Works back from a state to the page switch that sets it and borrows that page's texts. State 2
// becomes Finished and yields its title and tip; StateConnecting and unknown values fall back to
// Connect.
Heading heading(int state, bool qrPageShown, int mode)
{
    PageSwitch page = PageSwitch::Connect;
    switch (state) {
    case StateReceiving:
        page = PageSwitch::Receiving;
        break;
    case StateReceived:
        page = PageSwitch::Finished;
        break;
    case StateFailed:
        page = PageSwitch::Failed;
        break;
    default:
        break;
    }
    const PageView v = pageView(page, mode);
    Heading h{v.title, v.tip};
    // Only the connecting state has two tips, one for each outer page.
    if (page == PageSwitch::Connect && qrPageShown) {
        h.tip = scanTip(mode);
    }
    return h;
}

ModeTexts modeTexts(int mode)
{
    // Said on every system: only Windows computers are meant.
    const QString firewall = QCoreApplication::translate("ConnectPhoneDialog", "(Windows电脑可能需要关闭Windows Defenders防火墙后进行连接)");
    ModeTexts texts;
    if (companion(mode)) {
        texts.windowTitle = QCoreApplication::translate("ConnectPhoneDialog", "连接QUENDA");
        texts.topHelp = QCoreApplication::translate("ConnectPhoneDialog", "请将QUENDA和电脑连接至同一局域网，分享模型至本电脑");
        // The adjacent literals form one string, and that whole string is the lookup key: changing
        // either half loses the translation.
        texts.bottomHelp = QCoreApplication::translate("ConnectPhoneDialog", "选择QUENDA中的工程，点击“分享”，通过验证码连接电脑。连接成功后自动开始传输，"
                              "传输过程中请勿将QUENDA熄屏")
                           + firewall;
    } else {
        texts.windowTitle = QCoreApplication::translate("ConnectPhoneDialog", "连接手机端Nalo Scan");
        texts.topHelp = QCoreApplication::translate("ConnectPhoneDialog", "请将手机和电脑连接至同一局域网，分享模型至本电脑");
        texts.bottomHelp = QCoreApplication::translate("ConnectPhoneDialog", "选择手机Nalo Scan中的工程，点击“分享”，通过验证码或二维码扫描连接电脑。"
                              "连接成功后自动开始传输，传输过程中请勿将手机熄屏")
                           + firewall;
    }
    return texts;
}

// The negative check must come first, or -1 would pass the comparison below as too little space.
// 1073741824 gives TooLittle, 1073741825 gives Enough.
SpaceVerdict spaceVerdict(qint64 freeBytes)
{
    if (freeBytes < 0) {
        return SpaceVerdict::Unknown;
    }
    return freeBytes <= kMinFreeBytes ? SpaceVerdict::TooLittle : SpaceVerdict::Enough;
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new outcome without a text.
QString importFailureText(pairing::ImportOutcome outcome)
{
    switch (outcome) {
    case pairing::ImportOutcome::Imported:
    case pairing::ImportOutcome::NothingReceived:
        return QString();
    case pairing::ImportOutcome::NameRefused:
        return QCoreApplication::translate("ConnectPhoneDialog", "收到的工程名称无效，工程未导入");
    case pairing::ImportOutcome::MoveFailed:
        return QCoreApplication::translate("ConnectPhoneDialog", "无法将收到的工程移入工程文件夹，工程未导入");
    case pairing::ImportOutcome::NoProjectFile:
        return QCoreApplication::translate("ConnectPhoneDialog", "收到的文件中没有工程文件，工程未导入");
    case pairing::ImportOutcome::OpenFailed:
        return QCoreApplication::translate("ConnectPhoneDialog", "收到的工程无法打开，工程未导入");
    case pairing::ImportOutcome::SaveFailed:
        return QCoreApplication::translate("ConnectPhoneDialog", "收到的工程无法保存，工程未导入");
    }
    return QString();
}

} // namespace pairingdialog
