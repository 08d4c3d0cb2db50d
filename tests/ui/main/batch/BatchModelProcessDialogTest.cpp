// The batch dialog with its real worker on a project of two fixture scans:
// the questions before a run, a cancelled meshing batch, a finished quick
// processing with its exports, the result views and the pictures.
#include "BatchDialogProcessor.h"
#include "BatchModelProcessDialog.h"
#include "BatchTestSupport.h"

#include "DialogAnswerer.h"
#include "ExportTypeSelectionDialog.h"
#include "LogCapture.h"
#include "NaloDocument.h"
#include "NaloUtil.h"
#include "NlDefaultButton.h"
#include "NlSkin.h"
#include "ScanPanelDeviceRules.h"
#include "ScanSubProject.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QThread>
#include <QTimer>

namespace batchdialog_test {

using batchtest::NodePtr;

// Matches the whole text, so it must be given in the language the interface currently shows.
// Hidden buttons are found too; the result is null if there is no match.
QPushButton* button(QWidget& dialog, const QString& text)
{
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

bool shown(QWidget& dialog, const QString& text)
{
    QPushButton* b = button(dialog, text);
    // isVisibleTo tells whether the button would be visible once the dialog is, so this also works
    // on a dialog that was never shown.
    return b != nullptr && b->isVisibleTo(&dialog);
}

// Gives the full text of the first label beginning with start. If that label is hidden the result
// is empty, so one comparison checks both text and visibility.
QString labelWithObjectText(QWidget& dialog, const QString& start)
{
    for (QLabel* l : dialog.findChildren<QLabel*>()) {
        if (l->text().startsWith(start)) {
            return l->isVisibleTo(&dialog) ? l->text() : QString();
        }
    }
    return QString();
}

QStringList rows(const BatchModelProcessDialog& dialog)
{
    QStringList texts;
    for (int i = 0; i < dialog.resultList()->count(); ++i) {
        texts << dialog.resultList()->item(i)->text();
    }
    return texts;
}

void shoot(QWidget& widget, const QString& name)
{
    // Pictures are saved only when this variable names a folder; an ordinary run skips them.
    const QString shots = qEnvironmentVariable("NALOSCAN_SHOT_DIR");
    if (!shots.isEmpty()) {
        widget.grab().save(QDir(shots).filePath(name + QStringLiteral(".png")));
    }
}

// What an export wrote and reported.
struct ExportLog
{
    // Counts the notices, so a test can tell that none came or that exactly one did; the other
    // fields keep the latest one.
    int notices = 0;
    QString folder;
    QStringList files;
    QString message;
};

class BatchDialogTest : public batchtest::BatchTest
{
protected:
    void SetUp() override
    {
        BatchTest::SetUp();
        NlSkin::apply(*qApp);
    }
    void TearDown() override
    {
        // Prompts and free space probe are set through static or free functions and outlive a
        // test. The prompts also refer to an ExportLog on the test's stack, so they must not be
        // left for the next test.
        BatchModelProcessDialog::setExportPrompts({});
        scandevice::setFreeSpaceProbe({});
        BatchTest::TearDown();
    }

    ModelInfoTableView* table() const { return m_table.get(); }
    // The checked rows' names in table order (the order of the run).
    QStringList checkedNames() const
    {
        QStringList names;
        for (const nlPrj::ModelInfo& record : m_table->checkedModelNodes()) {
            // The cast is not checked at run time: each record's node has to be a ProjectNode.
            names << QString::fromStdString(std::static_pointer_cast<nl::ProjectNode>(record.node)->name());
        }
        return names;
    }
    std::unique_ptr<BatchModelProcessDialog> makeDialog(NaloFrame* frame)
    {
        // The dialog asks for the table through this lambda, which captures the fixture; the
        // dialog must therefore be gone before the fixture is.
        return std::make_unique<BatchModelProcessDialog>(frame, nullptr, [this] { return table(); });
    }
    // Export prompts answering type and folder, recording the notice; a
    // negative type leaves the export type selection dialog to ask.
    void answerExports(int type, const QString& folder, ExportLog& log)
    {
        BatchModelProcessDialog::ExportPrompts prompts;
        // With a negative type chooseType stays empty, and that is what makes the real type
        // selection dialog open.
        if (type >= 0) {
            prompts.chooseType = [type] { return type; };
        }
        prompts.chooseFolder = [folder](QWidget*, const QString&, const QString&) { return folder; };
        // The log is held by reference and has to live as long as these prompts are set.
        prompts.savedNotice = [&log](const QString& f, const QStringList& files, const QString& message) {
            ++log.notices;
            log.folder = f;
            log.files = files;
            log.message = message;
        };
        BatchModelProcessDialog::setExportPrompts(prompts);
    }
};

TEST_F(BatchDialogTest, PrepareAsksBeforeItRuns)
{
    openProject(706);
    nltest::DialogAnswerer answerer;

    // Outside batch mode nothing is asked and nothing is taken.
    m_table->setTableMode(nlPrj::NormalMode);
    EXPECT_TRUE(makeDialog(m_frame.get())->prepare(2, 2, 0.0, 3.0, 0.f, 0.f, 0, 0.f));
    m_table->setTableMode(nlPrj::BatchProcessingMode);

    // No model checked.
    m_table->slotAllModelItemSelected(false);
    EXPECT_FALSE(makeDialog(m_frame.get())->prepare(2, 2, 0.0, 3.0, 0.f, 0.f, 0, 0.f));
    // The answerer has not been cleared since the start, so a count of one also proves that the
    // call outside batch mode asked nothing.
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("构网")));
    EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("请选择模型")));
    m_table->slotAllModelItemSelected(true);

    // Meshed scans: the overwrite question; declined, then accepted.
    answerer.clear();
    // Answers are used up in the order queued: Cancel makes the first prepare return false, Ok
    // lets the second return true.
    answerer.queue({QMessageBox::Cancel, QMessageBox::Ok});
    EXPECT_FALSE(makeDialog(m_frame.get())->prepare(2, 2, 0.0, 3.0, 0.f, 0.f, 0, 0.f));
    EXPECT_TRUE(makeDialog(m_frame.get())->prepare(2, 2, 0.0, 3.0, 0.f, 0.f, 0, 0.f));
    ASSERT_EQ(answerer.seen().size(), 2u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("覆盖已有模型")));
    EXPECT_TRUE(answerer.seen()[1].texts.contains(QStringLiteral("点击“确定”将覆盖已编辑的所有模型")));

    // Fused but not meshed: meshing asks nothing.
    answerer.clear();
    // The step is stored as text. Both scans must be set back, since one meshed scan among the
    // checked ones could still bring up the question.
    node("scan 1")->setProperty(nl::PropertyId::ScanStep, "2");
    node("scan 2")->setProperty(nl::PropertyId::ScanStep, "2");
    EXPECT_TRUE(makeDialog(m_frame.get())->prepare(2, 2, 0.0, 3.0, 0.f, 0.f, 0, 0.f));
    EXPECT_TRUE(answerer.seen().empty());
}

// A meshing batch cancelled while the first model is meshed closes after
// that step with result 1: that mesh saved on disk, the other model
// untouched and never opened.
TEST_F(BatchDialogTest, CancelledMeshingClosesAfterSavingTheFinishedStep)
{
    openProject(706);
    // Read before the run, because the test has to know which model is handled first and which
    // must stay untouched.
    const QStringList order = checkedNames();
    ASSERT_EQ(order.size(), 2);
    const std::string firstName = order[0].toStdString();
    const std::string secondName = order[1].toStdString();
    nltest::DialogAnswerer answerer;
    // Accepts the overwrite question that prepare asks about the scans already meshed.
    answerer.queue({QMessageBox::Ok});
    // Digests are taken before the run, so that comparing them afterwards shows which folder was
    // written to.
    const QByteArray firstBefore = batchtest::treeDigest(folderOf(firstName));
    // The project's save writes every property file again: the other
    // model's data files are compared.
    const QString properties = QStringLiteral("property.nlproj");
    const QByteArray secondBefore = batchtest::treeDigest(folderOf(secondName), properties);

    BatchDialogProcessor processor(m_frame.get(), nullptr, [this] { return table(); });
    BatchParams params;
    params.fuseType = 2;
    params.meshLevel = 3.0;
    // The dialog is taken from the processor after a successful prepare; the assertion stops the
    // test before the pointer is used otherwise.
    ASSERT_TRUE(processor.prepare(2, params));
    BatchModelProcessDialog& dialog = *processor.dialog();
    bool cancelShown = false;
    // The direct connection runs the outer lambda in the thread that emits the signal, just as
    // meshing starts. Widgets may be touched only in their own thread, so the clicks are queued to
    // the dialog's thread and run inside its exec.
    QObject::connect(dialog.worker(), &BatchModelProcess::sigMeshingStart, dialog.worker(),
                     [&dialog, &cancelShown](double, double, bool) {
                         QMetaObject::invokeMethod(
                             &dialog,
                             [&dialog, &cancelShown] {
                                 shoot(dialog, QStringLiteral("batch_run_running_zh"));
                                 button(dialog, QStringLiteral("取消"))->click();
                                 shoot(dialog, QStringLiteral("batch_run_cancelling_zh"));
                                 // Checked right after the click: while the running step is
                                 // awaited no button is offered, just the request to wait. The
                                 // flag is a local captured by reference, valid because exec
                                 // returns before the test ends.
                                 cancelShown = !shown(dialog, QStringLiteral("取消")) &&
                                               !shown(dialog, QStringLiteral("确定")) &&
                                               !shown(dialog, QStringLiteral("导出全部模型")) &&
                                               !labelWithObjectText(dialog, QStringLiteral("请等待")).isEmpty();
                             },
                             Qt::QueuedConnection);
                     },
                     Qt::DirectConnection);
    const int result = dialog.exec();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(cancelShown);
    // The step in progress at the cancel still ends and reports its row; the second model has
    // none.
    EXPECT_EQ(rows(dialog), QStringList{order[0] + QStringLiteral(": 构网成功")});
    // A cancelled batch does not count the first model as finished, although its mesh was made.
    EXPECT_EQ(dialog.finishedModels(), 0);
    EXPECT_FALSE(dialog.worker()->isRunning());

    EXPECT_NE(batchtest::treeDigest(folderOf(firstName)), firstBefore);
    EXPECT_EQ(batchtest::treeDigest(folderOf(secondName), properties), secondBefore);
    // The step the fixture gave this scan is still in place, so it was not reset for a new
    // meshing.
    EXPECT_EQ(std::dynamic_pointer_cast<nl::ScanSubProject>(node(secondName))->scanStep(), 4);
    EXPECT_EQ(m_manager.findDocument(node(secondName)), nullptr);
    NaloDocument* first = m_manager.findDocument(node(firstName));
    ASSERT_NE(first, nullptr);
    // An open document without changes means the new mesh was saved and not just kept in memory.
    EXPECT_FALSE(first->isModified());
    // A second exec of the same dialog does nothing.
    EXPECT_EQ(dialog.exec(), -1);
}

// Quick processing of both scans ends in the success view with the last
// model selected; exporting all as OBJ writes each model's point cloud,
// mesh and textured mesh with its picture, and again with "-1" names.
TEST_F(BatchDialogTest, QuickProcessingFinishesAndExportsEveryResult)
{
    openProject(700);
    const QStringList order = checkedNames();
    ASSERT_EQ(order.size(), 2);
    nltest::DialogAnswerer answerer;
    answerer.queue({QMessageBox::Ok});
    auto dialog = makeDialog(m_frame.get());
    ASSERT_TRUE(dialog->prepare(0, 2, 1.0, 3.0, 0.f, 0.f, 0, 0.f));

    const QString out = m_dir.path() + QStringLiteral("/export");
    ASSERT_TRUE(QDir().mkpath(out));
    // Both logs are captured by reference in the prompts, so they are declared outside the timer's
    // handler.
    ExportLog first;
    ExportLog second;
    bool finishedView = false;
    // exec blocks the test until the dialog closes, so the checks and exports are driven by a
    // timer that fires inside the dialog's event loop.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Waiting for the dialog to be the active modal widget as well keeps the handler from
        // acting while another dialog lies over it.
        if (!dialog->isFinished() || QApplication::activeModalWidget() != dialog.get()) {
            return;
        }
        // Stopped first, because the export below opens a dialog with its own event loop, in which
        // this timer would fire again and start the handler anew.
        poll.stop();
        shoot(*dialog, QStringLiteral("batch_run_finished_zh"));
        finishedView = shown(*dialog, QStringLiteral("导出全部模型")) && shown(*dialog, QStringLiteral("确定")) &&
                       !shown(*dialog, QStringLiteral("取消")) &&
                       labelWithObjectText(*dialog, QStringLiteral("所有模型")) == QStringLiteral("所有模型已处理完成");
        // The export type selection dialog itself answers the first time.
        QTimer chooser;
        // slotExportModel does not return while the type dialog is open, so a second timer has to
        // find that dialog, choose OBJ and confirm.
        QObject::connect(&chooser, &QTimer::timeout, [&chooser] {
            if (auto* types = qobject_cast<ExportTypeSelectionDialog*>(QApplication::activeModalWidget())) {
                chooser.stop();
                types->objButton()->click();
                types->okButton()->click();
            }
        });
        chooser.start(10);
        answerExports(-1, out, first);
        dialog->slotExportModel();
        // The second export skips the type dialog. It goes to the same folder, where the names are
        // now taken, so "-1" is added instead of overwriting.
        answerExports(1, out, second);
        dialog->slotExportModel();
        // Closes the dialog and lets the exec below return.
        button(*dialog, QStringLiteral("确定"))->click();
    });
    poll.start(20);
    EXPECT_EQ(dialog->exec(), 0);

    EXPECT_TRUE(finishedView);
    EXPECT_EQ(dialog->finishedModels(), 2);
    EXPECT_EQ(dialog->failures(), 0);
    QStringList expectedRows;
    for (const QString& name : order) {
        // Each model's three rows are put in front of the earlier ones, since the list shows the
        // newest first. For models A and B that gives B texture, B mesh, B fusion, then A texture,
        // A mesh, A fusion.
        expectedRows = QStringList{name + ": 贴图生成成功", name + ": 构网成功", name + ": 点云融合成功"} + expectedRows;
    }
    EXPECT_EQ(rows(*dialog), expectedRows);
    // The last model processed is selected.
    EXPECT_EQ(m_table->nodeOfRow(m_table->currentIndex().row()), node(order[1].toStdString()));
    // Nothing is left to save: the run stored its results itself.
    EXPECT_FALSE(m_manager.isModified());
    // The remembered folder is the one chosen, without the trailing slash that the notice's folder
    // carries.
    EXPECT_EQ(NaloUtil::lastExportDir(), out);

    ASSERT_EQ(first.notices, 1);
    EXPECT_EQ(first.folder, out + QLatin1Char('/'));
    // In the order the models were processed.
    QStringList expected;
    QStringList again;
    for (const QString& name : order) {
        // Four files per model, eight in each export. The texture picture gets the same "-1" as
        // its OBJ file in the second round.
        expected << name + "_pc.obj" << name + "_mesh.obj" << name + "_tex.obj" << name + "_tex.jpg";
        again << name + "_pc-1.obj" << name + "_mesh-1.obj" << name + "_tex-1.obj" << name + "_tex-1.jpg";
    }
    EXPECT_EQ(first.files, expected);
    // The notice says where the files went and which they are.
    EXPECT_EQ(first.message, QStringLiteral("已导出到 ") + QDir::toNativeSeparators(out + QLatin1Char('/'))
                                 + QLatin1Char('\n') + expected.join(QLatin1Char('\n')));
    ASSERT_EQ(second.notices, 1);
    EXPECT_EQ(second.files, again);
    for (const QString& f : first.files + second.files) {
        // QFileInfo gives size 0 for a missing file, so this proves both that the file exists and
        // that it has content.
        EXPECT_GT(QFileInfo(out + QLatin1Char('/') + f).size(), 0) << f.toStdString();
    }
}

// The result view as the reported steps leave it.
TEST_F(BatchDialogTest, ResultViews)
{
    // The export button depends on at least one successful step, not on all of them: one success
    // and one failure still offer it, two failures do not.
    struct Case
    {
        const char* what;
        std::vector<bool> steps; // meshing results reported
        QString label;
        bool exportShown;
    };
    const std::vector<Case> cases = {
        {"none ran", {}, QStringLiteral("处理失败"), false},
        {"all failed", {false, false}, QStringLiteral("所有模型已处理完成, 有2项处理失败"), false},
        {"some failed", {true, false}, QStringLiteral("所有模型已处理完成"), true},
        {"all ok", {true, true}, QStringLiteral("所有模型已处理完成"), true},
    };
    openProject();
    NaloDocument* document = nullptr;
    // The finish slots take an open document, so it is loaded once and used for all cases.
    ASSERT_TRUE(m_manager.loadDocument(node("scan 1")));
    document = m_manager.findDocument(node("scan 1"));
    for (const Case& c : cases) {
        auto dialog = makeDialog(m_frame.get());
        // The slots are called directly, without a run. A new dialog for each case keeps results
        // of the one before out of the count.
        dialog->setProcessParams({node("scan 1")}, 2, {});
        for (bool ok : c.steps) {
            dialog->slotMeshingFinish(document, ok);
        }
        dialog->slotBatchProcessFinish();
        // The first four characters find the label and the whole text is then compared. For
        // "所有模型已处理完成, 有2项处理失败" the search is for "所有模型", so a wrong or missing failure count still
        // shows up.
        EXPECT_EQ(labelWithObjectText(*dialog, c.label.left(4)), c.label) << c.what;
        EXPECT_EQ(shown(*dialog, QStringLiteral("导出全部模型")), c.exportShown) << c.what;
        EXPECT_TRUE(shown(*dialog, QStringLiteral("确定"))) << c.what;
        EXPECT_FALSE(shown(*dialog, QStringLiteral("取消"))) << c.what;
    }
}

TEST_F(BatchDialogTest, RefusedStartShowsTheFailureWithOk)
{
    openProject(706);
    // Cleared so that the message looked for at the end can only come from this dialog.
    nltest::LogCapture::instance().clear();
    // Without a frame the run cannot start, which is the refusal this test needs.
    auto dialog = makeDialog(nullptr);
    dialog->setProcessParams({node("scan 1")}, 2, {});
    bool view = false;
    // Fires inside exec, once the failure view is up; its click on OK is what ends exec.
    QTimer::singleShot(50, [&] {
        view = labelWithObjectText(*dialog, QStringLiteral("处理失败")) == QStringLiteral("处理失败") &&
               shown(*dialog, QStringLiteral("确定")) && !shown(*dialog, QStringLiteral("取消"));
        button(*dialog, QStringLiteral("确定"))->click();
    });
    // The return value is 0 here as after a complete run, so the view and the log are what tell
    // the failure.
    EXPECT_EQ(dialog->exec(), 0);
    EXPECT_TRUE(view);
    EXPECT_TRUE(nltest::LogCapture::instance().contains("ready process start fail!!!"));
}

// Too little room refuses the export before anything is written; a folder
// that cannot be written reports the failure and lists nothing.
TEST_F(BatchDialogTest, ExportChecksRoomAndReportsFailedWrites)
{
    openProject();
    ASSERT_TRUE(m_manager.loadDocument(node("scan 1")));
    NaloDocument* document = m_manager.findDocument(node("scan 1"));
    auto dialog = makeDialog(m_frame.get());
    dialog->setProcessParams({node("scan 1")}, 2, {});
    // Reported results give the export something to write, without the cost of a real run.
    dialog->slotPointCloudFuseFinish(document, true);
    dialog->slotMeshingFinish(document, true);
    dialog->slotBatchProcessFinish();
    nltest::DialogAnswerer answerer;

    const QString out = m_dir.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    ExportLog log;
    answerExports(0, out, log);
    // Pretends that 512 * 1024 = 524288 bytes are free, half a MiB, which must be too little for
    // the model.
    scandevice::setFreeSpaceProbe([](const QString&) { return qint64(512 * 1024); });
    dialog->slotExportModel();
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("空间不足")));
    EXPECT_EQ(log.notices, 0);
    // An empty folder shows that the room is checked before the first file is created.
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());

    // A "folder" that is a file: every write fails, even for root.
    scandevice::setFreeSpaceProbe({});
    // Forgets the question about room, so the count below covers the second export alone.
    answerer.clear();
    const QString blocker = m_dir.path() + QStringLiteral("/blocker");
    ASSERT_TRUE(nltest::writeAll(blocker, "x"));
    answerExports(0, blocker, log);
    dialog->slotExportModel();
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_TRUE(answerer.seen()[0].texts.contains(QStringLiteral("模型保存失败")));
    // The log is shared by both exports, so zero means that neither gave a success notice.
    EXPECT_EQ(log.notices, 0);
}

// Pictures of the running, cancelling and finished dialog in both
// languages; in English no Chinese is left but the model's name.
TEST_F(BatchDialogTest, BothLanguages)
{
    openProject();
    ASSERT_TRUE(m_manager.loadDocument(node("scan 1")));
    NaloDocument* document = m_manager.findDocument(node("scan 1"));
    for (bool english : {false, true}) {
        // The language is set before the dialogs are made, so they are built with their texts in
        // it.
        ASSERT_TRUE(nltest::useEnglish(english));
        const QString lang = english ? QStringLiteral("en") : QStringLiteral("zh");

        auto running = makeDialog(m_frame.get());
        running->setProcessParams({node("scan 1"), node("scan 2")}, 0, {});
        // The slots are called in the order of a run: model ready, fusion, then meshing, which is
        // left unfinished so the picture shows a step in progress.
        running->slotProcessModelReady(node("scan 1"));
        running->slotPointCloudFuseStart(0.01, true);
        running->slotPointCloudFuseFinish(document, true);
        running->slotMeshingStart(7.0, 0.45, true);
        running->show();
        shoot(*running, QStringLiteral("batch_running_") + lang);

        auto cancelling = makeDialog(m_frame.get());
        cancelling->setProcessParams({node("scan 1")}, 2, {});
        cancelling->slotProcessModelReady(node("scan 1"));
        cancelling->slotMeshingStart(3.0, 0.45, false);
        cancelling->show();
        // Cancelled after a step has started and before it ends, which leaves the dialog in its
        // waiting view.
        cancelling->slotCancelProcess();
        shoot(*cancelling, QStringLiteral("batch_cancelling_") + lang);

        auto finished = makeDialog(m_frame.get());
        finished->setProcessParams({node("scan 1")}, 2, {});
        finished->slotProcessModelReady(node("scan 1"));
        finished->slotMeshingFinish(document, true);
        // One failed step beside a successful one, so that the texts of a failure are also checked
        // for leftover Chinese.
        finished->slotTextureFinish(document, false);
        finished->slotBatchProcessFinish();
        finished->show();
        shoot(*finished, QStringLiteral("batch_finished_") + lang);

        if (english) {
            // The casts give the three dialogs one common type, which the braced list needs.
            for (QWidget* w : {static_cast<QWidget*>(running.get()), static_cast<QWidget*>(cancelling.get()),
                               static_cast<QWidget*>(finished.get())}) {
                for (const QString& line : nltest::widgetTexts(*w)) {
                    QString text = line;
                    text.remove(QStringLiteral("scan 1"));
                    EXPECT_FALSE(nltest::hasHan(text)) << line.toStdString();
                }
                // List rows are items and not widgets of their own, so they are read separately
                // through rows().
                for (const QString& row : rows(*static_cast<BatchModelProcessDialog*>(w))) {
                    EXPECT_FALSE(nltest::hasHan(row)) << row.toStdString();
                }
            }
        }
    }
    // The language holds for the whole process, and the other tests look for buttons and labels by
    // their Chinese texts.
    nltest::useEnglish(false);
}

} // namespace batchdialog_test
