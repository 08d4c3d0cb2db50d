// The texture page on a real scan sub-project: the source choice as the
// process-wide texture mode, a texture run with its save, a scan without a
// mesh, batch mode, and both languages.

#include "EditPageFixture.h"
#include "HelpBrowser.h"
#include "LogCapture.h"
#include "QuickTestWindow.h"
#include "TestSupport.h"
#include "UiLanguage.h"

#include "AppContext.h"
#include "CommonProcessDialog.h"
#include "NaloDocument.h"
#include "NaloProjectManager.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "ProjectNode.h"
#include "ProjectPropertyId.h"
#include "QuickEditPage.h"
#include "ScanDocument.h"
#include "TexturePage.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDateTime>
#include <QFileInfo>
#include <QRadioButton>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct TextureOutput : QObject
{
    explicit TextureOutput(TexturePage& page)
    {
        connect(&page, &EditPageBase::sigDisplayReuslt, this,
                [this](QString title, QString text, QString, QString button, bool success) {
                    results << (success ? QStringLiteral("ok:") + text
                                        : QStringLiteral("fail:%1:%2:%3").arg(title, text, button));
                });
        connect(&page, &TexturePage::sigKeyTip, this, [this](QString tip) { tips << tip; });
        connect(&page, &TexturePage::sigSetColorfulByTexture, this, [this] { ++colourful; });
        connect(&page, &EditPageBase::sigExitBatchProcess, this, [this] { ++batchExits; });
    }
    QStringList results;
    QStringList tips;
    int colourful = 0;
    int batchExits = 0;
};

class TexturePageTest : public edittest::EditPageTest
{
protected:
    void SetUp() override
    {
        NaloDocument::setProcessingMode(0);
        EditPageTest::SetUp();
        appctx::setMainWindow(&m_window, [](int) { return nullptr; });
        nltest::LogCapture::instance().clear();
    }

    void TearDown() override
    {
        m_page.reset();
        appctx::clearMainWindow(&m_window);
        NaloDocument::setProcessingMode(0);
        EditPageTest::TearDown();
    }

    TexturePage& page()
    {
        if (!m_page) {
            m_page = std::make_unique<TexturePage>(nullptr, nullptr);
            m_page->setBatchProcessorFactory(
                [log = m_batch](QWidget*) { return std::make_unique<edittest::RecordingBatch>(log); });
            m_page->resize(320, 800);
        }
        return *m_page;
    }

    QDateTime written(const char* name) const
    {
        return QFileInfo(m_folder + QLatin1Char('/') + QLatin1String(name)).lastModified();
    }

    QuickTestWindow m_window;
    std::shared_ptr<nl::ProjectNode> m_node;
    std::shared_ptr<edittest::BatchLog> m_batch = std::make_shared<edittest::BatchLog>();
    std::unique_ptr<TexturePage> m_page;
};

} // namespace

TEST_F(TexturePageTest, SourceChoiceIsTheProcessWideTextureMode)
{
    page().show();
    ASSERT_TRUE(page().colourPhotosButton()->isChecked());
    EXPECT_EQ(page().sourceGroup()->id(page().colourPhotosButton()), 0);
    EXPECT_EQ(page().sourceGroup()->id(page().vertexColoursButton()), 2);
    EXPECT_EQ(NaloDocument::processingMode(), 0);

    struct Case
    {
        QRadioButton* button;
        int mode;
        int texType;
        const char* source;
    };
    const Case cases[] = {
        {page().vertexColoursButton(), 2, 1, "网格顶点色"},
        {page().colourPhotosButton(), 0, 0, "彩色照片"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        c.button->click();
        EXPECT_EQ(NaloDocument::processingMode(), c.mode);
        int unfold = -1;
        int texType = -1;
        NaloDocument::processingModeFlags(unfold, texType);
        EXPECT_EQ(unfold, 0);
        EXPECT_EQ(texType, c.texType);
        // The one-click processing shows and uses the same source.
        EXPECT_EQ(QuickEditPage::textureSourceText(), QString::fromUtf8(c.source));
    }
    // Applying without a model does nothing.
    TextureOutput output(page());
    page().applyButton()->click();
    EXPECT_TRUE(nltest::LogCapture::instance().contains("The document is null when TexturePage::generateTexture"));
    EXPECT_TRUE(output.results.isEmpty());
    EXPECT_EQ(output.colourful, 0);
}

TEST_F(TexturePageTest, TextureFromVertexColoursIsMadeAndSaved)
{
    ScanDocument* document = open(m_work, &m_node);
    ASSERT_NE(document, nullptr);
    page().show();
    TextureOutput output(page());
    std::string image;
    const std::shared_ptr<DIZ::TriMesh> textured = document->texturedMesh(image);
    ASSERT_TRUE(textured);
    const QDateTime before = written("fuse_mesh_tex.ply");
    QThread::msleep(1100);

    page().vertexColoursButton()->click();
    page().applyButton()->click();
    QCoreApplication::processEvents();

    EXPECT_EQ(output.results, QStringList{QStringLiteral("ok:贴图生成成功")});
    EXPECT_EQ(m_window.results, output.results);
    EXPECT_EQ(output.tips, QStringList{QStringLiteral("正在覆盖已编辑的贴图模型")});
    EXPECT_EQ(output.colourful, 1);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("texType: 1"));
    EXPECT_NE(document->texturedMesh(image), textured);
    EXPECT_GT(written("fuse_mesh_tex.ply"), before);
    EXPECT_TRUE(QFileInfo::exists(m_folder + QStringLiteral("/fuse_mesh_tex.jpg")));
    EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
}

TEST_F(TexturePageTest, ScanWithoutMeshFailsWithoutTexturing)
{
    ScanDocument* document = open(m_work, &m_node, {{nl::PropertyId::ScanStep, "2"}});
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(document->isMeshBlank());
    page().show();
    TextureOutput output(page());
    page().applyButton()->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(output.results, QStringList{QStringLiteral("fail:错误提示:贴图生成失败:确定")});
    EXPECT_TRUE(output.tips.isEmpty());
    EXPECT_FALSE(nltest::LogCapture::instance().contains("scan texture begin"));
}

TEST_F(TexturePageTest, CancelledTextureShowsAndSavesNothing)
{
    ScanDocument* document = open(m_work, &m_node);
    ASSERT_NE(document, nullptr);
    page().show();
    TextureOutput output(page());
    std::string image;
    const std::shared_ptr<DIZ::TriMesh> textured = document->texturedMesh(image);
    const QByteArray saved = nltest::readAll(m_folder + QStringLiteral("/property.nlproj"));
    const QDateTime before = written("fuse_mesh_tex.ply");

    QTimer watcher;
    bool pressed = false;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = page().findChild<CommonProcessDialog*>();
        if (pressed || dialog == nullptr || !dialog->isVisible()
            || !nltest::LogCapture::instance().contains("scan texture begin")) {
            return;
        }
        pressed = true;
        dialog->findChild<NlDefaultButton*>()->click();
    });
    watcher.start(5);
    page().applyButton()->click();
    watcher.stop();
    QCoreApplication::processEvents();

    ASSERT_TRUE(pressed);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("abort texture,"));
    EXPECT_TRUE(output.results.isEmpty()) << output.results.join('|').toStdString();
    EXPECT_EQ(document->texturedMesh(image), textured);
    EXPECT_EQ(nltest::readAll(m_folder + QStringLiteral("/property.nlproj")), saved);
    EXPECT_EQ(written("fuse_mesh_tex.ply"), before);
    EXPECT_TRUE(page().findChildren<CommonProcessDialog*>().isEmpty());
}

TEST_F(TexturePageTest, BatchModeHandsTheTextureToTheBatch)
{
    page().show();
    TextureOutput output(page());
    emit m_window.sigModelTableModeChanged(1);
    for (bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "prepared" : "refused");
        *m_batch = edittest::BatchLog();
        m_batch->accept = accept;
        const int exits = output.batchExits;
        page().applyButton()->click();
        EXPECT_EQ(m_batch->prepares, 1);
        EXPECT_EQ(m_batch->type, 3);
        EXPECT_EQ(m_batch->params.fuseType, 2);
        EXPECT_EQ(m_batch->params.dotPitch, -1.0);
        EXPECT_EQ(m_batch->params.meshLevel, -1.0);
        EXPECT_EQ(m_batch->params.clipMarkRadius, 0.0f);
        EXPECT_EQ(m_batch->params.credibleRatio, 0.0f);
        EXPECT_EQ(m_batch->params.extractPointFrameCount, 0);
        EXPECT_EQ(m_batch->params.extractIsolation, 0.0f);
        EXPECT_EQ(m_batch->runs, accept ? 1 : 0);
        EXPECT_EQ(output.batchExits, exits + (accept ? 1 : 0));
    }
    EXPECT_TRUE(output.results.isEmpty());
    EXPECT_EQ(output.colourful, 0);
}

TEST_F(TexturePageTest, BothLanguages)
{
    page().show();
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        NaloUtil::setAppStyleSheet(NlSkin::apply(*qApp));
        QCoreApplication::processEvents();
        page().grab().save(shots + QStringLiteral("/texturepage_zh.png"));
    }
    const QStringList chinese = nltest::widgetTexts(page());
    EXPECT_TRUE(chinese.join('\n').contains(QStringLiteral("网格顶点色")));
    const QString help = page().helpBrowser()->source().toString();
    EXPECT_TRUE(help.contains(QStringLiteral("texturepage")));

    ASSERT_TRUE(nltest::useEnglish(true));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    for (const QString& line : nltest::widgetTexts(page())) {
        EXPECT_FALSE(nltest::hasHan(line)) << line.toStdString();
    }
    if (!shots.isEmpty()) {
        QCoreApplication::processEvents();
        page().grab().save(shots + QStringLiteral("/texturepage_en.png"));
    }
    ASSERT_TRUE(nltest::useEnglish(false));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(nltest::widgetTexts(page()), chinese);
    EXPECT_EQ(page().helpBrowser()->source().toString(), help);
}
