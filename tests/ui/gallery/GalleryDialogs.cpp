// The gallery's pictures of the main window's small dialogs: naming, the
// project details, the about dialog in each state of its version check
// (answered by a loopback HTTPS server), the update prompt and the
// conversion of a previous-version project.
#include "GallerySupport.h"

#include "AboutDialog.h"
#include "AttributeDialog.h"
#include "CommonSetNameDialog.h"
#include "ConvertProjectDialog.h"
#include "JsonConfig.h"
#include "LoopbackHttpsServer.h"
#include "NaloScanConfig.h"
#include "NaloUtil.h"
#include "NaloVersionTipDialog.h"
#include "NlMessageBox.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using gallery::Gallery;

// Runs step once, on the first modal widget of type T that comes up while
// the watch lives (inside the exec() of the code under test).
template <class T>
class OnModal
{
public:
    explicit OnModal(std::function<void(T*)> step)
        : m_step(std::move(step))
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() {
            auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible()) {
                return;
            }
            m_timer.stop();
            ++m_seen;
            m_step(modal);
        });
        m_timer.start();
    }
    int seen() const { return m_seen; }

private:
    std::function<void(T*)> m_step;
    QTimer m_timer;
    int m_seen = 0;
};

QPushButton* checkButton(const AboutDialog& dialog)
{
    return dialog.findChild<QPushButton*>(QStringLiteral("aboutDetectionUpdateBtn"));
}

void setServiceLink(const QString& link)
{
    NaloScanConfig::jsonConfig().setValue(QStringLiteral("common"), QStringLiteral("naloServerLink"),
                                          link.isEmpty() ? QJsonValue() : QJsonValue(link));
}

void nameDialog(Gallery& g)
{
    const struct {
        int mode;
        const char* state;
        const char* name;
    } looks[] = {{1, "two_buttons", "胸像"}, {0, "empty_name", ""}, {2, "no_buttons", "胸像"}};
    for (const auto& look : looks) {
        CommonSetNameDialog dialog(look.mode, g.pick("重命名", "Rename"),
                                   g.pick("名称不能包含下列字符：\\ / : * ? \" < > |",
                                          "A name cannot hold \\ / : * ? \" < > |"),
                                   g.t("保存"), g.t("取消"));
        dialog.setText(*look.name ? g.pick(look.name, "Bust") : QString());
        const QImage image = g.shot(QStringLiteral("CommonSetNameDialog"), QString::fromLatin1(look.state), &dialog);
        if (look.mode == 0) {
            auto* save = dialog.findChild<QPushButton*>(QStringLiteral("comSetNameRigthBtn"));
            ASSERT_NE(save, nullptr);
            EXPECT_FALSE(save->isEnabled()) << "an empty name cannot be saved";
        }
    }
}

void detailsDialog(Gallery& g)
{
    {
        AttributeDialog dialog(g.pick("/home/user/工程/胸像", "/home/user/Projects/Bust"), QString(), 4);
        g.shot(QStringLiteral("AttributeDialog"), QStringLiteral("no_picture"), &dialog);
    }
    {
        // A path longer than the row is cut short; the whole path is the tool tip.
        const QString longPath = g.pick("/home/user/工程/一个很长很长很长很长很长很长的文件夹/胸像",
                                        "/home/user/Projects/a-very-very-very-long-folder-name/Bust");
        AttributeDialog dialog(longPath, QStringLiteral(":/res/icon/tip/img_notice_expose.png"), 12);
        g.shot(QStringLiteral("AttributeDialog"), QStringLiteral("picture_long_path"), &dialog);
    }
}

void aboutDialog(Gallery& g)
{
    static const bool trusted = httptest::trustServerCertificate();
    ASSERT_TRUE(trusted) << "loopback certificate";
    httptest::LoopbackHttpsServer server;
    setServiceLink(server.url());
    const QString name = QStringLiteral("AboutDialog");
    {
        AboutDialog dialog;
        g.shot(name, QStringLiteral("idle"), &dialog);
        server.setJsonReply(200, R"({"code":1000})");
        checkButton(dialog)->click();
        EXPECT_FALSE(checkButton(dialog)->isEnabled());
        g.shot(name, QStringLiteral("newest"), &dialog);
    }
    {
        AboutDialog dialog;
        dialog.show();
        const QString reply = QStringLiteral(
                                  R"({"code":200,"data":{"target_version":"v5.7.0.12","ota_url":"https://example.com/pkg","version_desc":"%1"}})")
                                  .arg(g.pick("- 构网更快\\n- 修正了导出", "- Faster meshing\\n- Export fixes"));
        server.setJsonReply(200, reply.toUtf8());
        // While the prompt is up the dialog still shows its check running.
        OnModal<NaloVersionTipDialog> prompt([&](NaloVersionTipDialog* tip) {
            g.shot(name, QStringLiteral("checking"), &dialog);
            g.shot(QStringLiteral("NaloVersionTipDialog"), QStringLiteral("offered_by_about"), tip);
            tip->close();
        });
        checkButton(dialog)->click();
        EXPECT_EQ(prompt.seen(), 1);
    }
    {
        setServiceLink(QStringLiteral("https://127.0.0.1:%1/software/version/info").arg(httptest::closedLoopbackPort()));
        AboutDialog dialog;
        dialog.show();
        OnModal<NlMessageBox> failure([&](NlMessageBox* box) {
            g.shot(QStringLiteral("AboutDialog_NlMessageBox"), QStringLiteral("failed"), box);
            box->close();
        });
        checkButton(dialog)->click();
        EXPECT_EQ(failure.seen(), 1);
        g.shot(name, QStringLiteral("after_failure"), &dialog);
    }
    setServiceLink(QString());
}

void versionTip(Gallery& g)
{
    NaloVersionTipDialog tip;
    tip.setVersionText(g.pick("最新版本Nalo Scan 5.7.0，是否前往官网更新",
                              "Nalo Scan 5.7.0 is available. Go to the website to update?"));
    tip.setDescription(g.pick("- 构网更快\n- 修正了导出\n- 新的标志点框架", "- Faster meshing\n- Export fixes\n- New marker frames"));
    g.shot(QStringLiteral("NaloVersionTipDialog"), QStringLiteral("offered"), &tip);
}

void conversionDialog(Gallery& g)
{
    ConvertProjectDialog dialog;
    g.shot(QStringLiteral("ConvertProjectDialog"), QStringLiteral("waiting"), &dialog);
}

// A help link with no browser to open it.
void unopenedLink(Gallery& g)
{
    OnModal<NlMessageBox> box([&](NlMessageBox* shown) {
        g.shot(QStringLiteral("NlMessageBox"), QStringLiteral("unopened_link"), shown);
        shown->close();
    });
    NaloUtil::openWebLink(QUrl(QStringLiteral("https://www.naloscan.com/pages/support-download")));
    EXPECT_EQ(box.seen(), 1);
}

} // namespace

std::vector<gallery::Part> gallery::dialogParts()
{
    return {nameDialog, detailsDialog, aboutDialog, versionTip, conversionDialog, unopenedLink};
}
