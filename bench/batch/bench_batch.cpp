// Quick processing (fusion, meshing, texture) of three real scans through
// the batch dialog with its worker, against three runs of the same dialog
// on one scan each: total time and peak memory of each.
//
// Every run is a child process of its own (so that each peak is its own):
// a project with N copies of the document tests' synthetic scan (made once
// beside the program), the model table in batch mode with all rows
// checked, and the batch dialog run until its result view shows. Prints one
// line per run and a summary. Asserts no time; the exit code is not 0 only
// when a run failed.
//
// Run from a Release build: bench_batch [pitch=1.0] [level=3.0]
// (no display needed: QT_QPA_PLATFORM=offscreen is set when none is given).

#include "../support/BenchView.h"
#include "../support/BenchProgram.h"
#include "../support/BenchUi.h"
#include "RecordingContainer.h"
#include "ScanProjectFixture.h"

#include "AppContext.h"
#include "FrameHost.h"
#include "BatchModelProcessDialog.h"
#include "ModelInfoModel.h"
#include "ModelInfoTableView.h"
#include "NaloFrame.h"
#include "NaloProjectManager.h"
#include "ProjectNode.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Serves as both driver and worker: started plainly, main starts this same program again with
// "run" and three values, and each such child builds a project in runBatch, drives the batch
// dialog and prints one result line. child() waits for that process and turns the line into a Run.
// The driver drops a first run, then compares one run over three models with three runs over one.
// copyTree, which makeProject uses to multiply the scan, stops at the first folder or file it
// cannot make, and QFile::copy does not replace a file that exists.
bool copyTree(const QString& from, const QString& to)
{
    if (!QDir().mkpath(to)) {
        return false;
    }
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = to + path.mid(from.size());
        if (it.fileInfo().isDir() ? !QDir().mkpath(target) : !QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

// A file that cannot be opened and one that holds no valid JSON object both give an empty object,
// without an error of their own.
QJsonObject readJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// Truncate matters when the new text is shorter than the old, whose end would otherwise stay in
// the file. A write of no bytes counts as a failure.
bool writeJson(const QString& path, const QJsonObject& o)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(o).toJson()) > 0;
}

// The fixture's project with its scan copied until it holds count scans.
bool makeProject(const std::string& folder, int count, std::string& rootFile, std::string& why)
{
    scanfixture::ScanProject scan;
    if (!scanfixture::makeScanProject(folder, scan, why)) {
        return false;
    }
    rootFile = scan.rootFile;
    const QString from = QString::fromStdString(scan.subFolder);
    // Lets go of whatever the fixture's struct still holds before the project's files are edited;
    // the two paths needed later were copied out above.
    scan = scanfixture::ScanProject();
    QJsonObject project = readJson(QString::fromStdString(rootFile));
    QJsonArray nodes = project[QStringLiteral("nodes")].toArray();
    // The fixture's own scan is number 1, so a count of 3 makes two copies, and a count of 1 makes
    // none and only writes the same node list back.
    for (int i = 2; i <= count; ++i) {
        // One new id per copy, used in three places that have to agree: the name of the folder
        // below data, the guid in its property file and the guid of its node in the root file.
        const QString guid = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        const QString to = QString::fromStdString(folder) + QStringLiteral("/data/") + guid;
        if (!copyTree(from, to)) {
            why = "cannot copy the scan";
            return false;
        }
        QJsonObject props = readJson(to + QStringLiteral("/property.nlproj"));
        props[QStringLiteral("guid")] = guid;
        // toObject gives a copy, so the changes leave the first node as it is and the other values
        // carry over.
        QJsonObject node = nodes.at(0).toObject();
        node[QStringLiteral("guid")] = guid;
        node[QStringLiteral("name")] = QStringLiteral("scan %1").arg(i);
        nodes.append(node);
        if (!writeJson(to + QStringLiteral("/property.nlproj"), props)) {
            why = "cannot write a property file";
            return false;
        }
    }
    // nodes is a copy as well; without this assignment the added scans would not reach the root
    // file.
    project[QStringLiteral("nodes")] = nodes;
    if (!writeJson(QString::fromStdString(rootFile), project)) {
        why = "cannot write the root file";
        return false;
    }
    return true;
}

// Gives the frame a plain, empty widget as its view, so no real rendering view is made here. The
// widget is created with the parent passed in, and a parent widget deletes its children.
class BenchView : public RecordingContainer
{
public:
    explicit BenchView(QWidget* parent) : m_widget(new QWidget(parent)) {}
    QWidget* widget() override { return m_widget; }

private:
    QWidget* m_widget;
};

// Answers the frame's questions about its surroundings with null, except for the current project
// manager. That pointer is not owned and has to be set before the frame is built.
struct NoHost : IFrameHost
{
    NaloProjectManager* currentProjectManager() const override { return manager; }
    NaloProjectManager* globalMarkerProjectManager() const override { return nullptr; }
    IRendererHost* rendererHost() const override { return nullptr; }
    QWidget* dialogParent() const override { return nullptr; }
    NaloProjectManager* manager = nullptr;
};

// One batch over count scans in this process: "run <count> <pitch> <level>".
int runBatch(int argc, char** argv, int count, double pitch, double level)
{
    // Declared before the application, as work below is before the manager: locals are destroyed
    // in reverse order, so the folders outlive the objects that use them.
    QTemporaryDir home;
    benchui::useOwnProgramFolders(home);
    QApplication app(argc, argv);
    benchui::logWarningsOnly();

    QTemporaryDir work;
    std::string rootFile;
    std::string why;
    if (!makeProject(work.path().toStdString() + "/p", count, rootFile, why)) {
        std::fprintf(stderr, "project: %s\n", why.c_str());
        return 1;
    }
    NaloProjectManager manager;
    appctx::Managers managers;
    managers.workProjects = &manager;
    managers.projectMode = [] { return 1; };
    appctx::setManagers(managers);
    ModelInfoModel model([&manager] { return &manager; }, nullptr);
    if (!manager.openProject(QString::fromStdString(rootFile))) {
        std::fprintf(stderr, "cannot open %s\n", rootFile.c_str());
        return 1;
    }
    NoHost host;
    host.manager = &manager;
    NaloFrameServices services;
    services.host = &host;
    services.makeContainer = [](bool, QWidget* parent) { return new BenchView(parent); };
    NaloFrame frame(nullptr, services);
    ModelInfoTableView table;
    table.setModel(&model);
    table.initModelView();
    table.setEditAction(700);
    table.setTableMode(nlPrj::BatchProcessingMode);
    // The checked rows are what checkedModelNodes returns below, so this makes the batch cover
    // every row of the table.
    table.slotAllModelItemSelected(true);

    BatchModelProcessDialog dialog(&frame, nullptr, [&table] { return &table; });
    QList<std::shared_ptr<nl::ProjectNode>> nodes;
    for (const nlPrj::ModelInfo& row : table.checkedModelNodes()) {
        // The cast is not checked at run time; it relies on the rows' nodes being ProjectNode
        // objects.
        nodes << std::static_pointer_cast<nl::ProjectNode>(row.node);
    }
    BatchModelProcess::Params params;
    params.fuseType = 2;
    params.dotPitch = pitch;
    params.meshLevel = level;
    dialog.setProcessParams(nodes, 0, params);
    QTimer poll;
    // exec() below blocks in an event loop of its own, and this timer fires inside that loop to
    // close the dialog once it has finished. Without it exec() would wait for a user. The polling
    // can add about 10 ms to the measured time.
    QObject::connect(&poll, &QTimer::timeout, [&dialog] {
        if (dialog.isFinished()) {
            dialog.close();
        }
    });
    poll.start(10);
    // Read after the project is open and the dialog is built, so the figure shows what the process
    // already holds before the processing starts.
    const double rssBefore = benchview::residentMb();
    const auto start = std::chrono::steady_clock::now();
    dialog.exec();
    const double seconds = benchui::secondsSince(start);
    // Both tests are needed: a dialog that closed early can have no failures and yet fewer
    // finished models than nodes.
    const bool ok = dialog.failures() == 0 && dialog.finishedModels() == nodes.size();
    // child() reads this line with sscanf, so the word, the order and the types of the five values
    // have to match the format there.
    std::printf("RESULT %d %.3f %.1f %.1f %d\n", static_cast<int>(nodes.size()), seconds, benchview::peakMb(),
                rssBefore, ok ? 1 : 0);
    manager.closeProject();
    appctx::clearManagers();
    return ok ? 0 : 1;
}

struct Run
{
    int models = 0;
    double seconds = 0.0;
    double peakMb = 0.0;
    double startMb = 0.0;
    bool ok = false;
};

// Returns false only when there is no result to read: the process did not start or printed no
// result line. A run whose processing failed still returns true, with its figures filled in and
// run.ok false.
bool child(const QString& program, int count, const QString& pitch, const QString& level, Run& run)
{
    QProcess p;
    // The child's errors go straight to the console, while its standard output stays readable here
    // for the result line.
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, {QStringLiteral("run"), QString::number(count), pitch, level});
    if (!p.waitForFinished(-1)) {
        return false;
    }
    // Other output of the child is skipped; only a line from which all five values can be read
    // counts.
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        int ok = 0;
        if (std::sscanf(line.constData(), "RESULT %d %lf %lf %lf %d", &run.models, &run.seconds, &run.peakMb,
                        &run.startMb, &ok) == 5) {
            // The exit code is tested too, so a child that reported success but then ended with an
            // error counts as failed.
            run.ok = ok != 0 && p.exitCode() == 0;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    benchui::startBenchProcess(argc, argv);
    if (argc >= 5 && std::string(argv[1]) == "run") {
        return runBatch(argc, argv, std::atoi(argv[2]), std::atof(argv[3]), std::atof(argv[4]));
    }
    // Both values stay text on their way to the children, which convert them with atof, so every
    // run gets exactly the same input.
    const QString pitch = QString::fromLatin1(argc > 1 ? argv[1] : "1.0");
    const QString level = QString::fromLatin1(argc > 2 ? argv[2] : "3.0");
    const QString program = QString::fromLocal8Bit(argv[0]);

    // The scan template is made by the first child when missing; a warm-up
    // run keeps its making out of the figures.
    Run warm;
    if (!child(program, 1, pitch, level, warm)) {
        std::fprintf(stderr, "the warm-up run failed\n");
        return 1;
    }
    std::printf("quick processing (pitch %s mm, level %s) of the %dx%d synthetic scan\n", qPrintable(pitch),
                qPrintable(level), scanfixture::kWidth, scanfixture::kHeight);
    Run batch;
    if (!child(program, 3, pitch, level, batch)) {
        std::fprintf(stderr, "the batch of three failed to run\n");
        return 1;
    }
    std::printf("batch of 3:   %.2f s, peak %.0f MB (%.0f MB before the run)%s\n", batch.seconds, batch.peakMb,
                batch.startMb, batch.ok ? "" : "  FAILED");
    double singles = 0.0;
    double singlePeak = 0.0;
    // A failed run is remembered and the remaining ones still go on, so the summary is complete;
    // only a run without a result ends the program early.
    bool allOk = batch.ok;
    for (int i = 1; i <= 3; ++i) {
        Run single;
        if (!child(program, 1, pitch, level, single)) {
            std::fprintf(stderr, "single run %d failed to run\n", i);
            return 1;
        }
        std::printf("single run %d: %.2f s, peak %.0f MB (%.0f MB before the run)%s\n", i, single.seconds,
                    single.peakMb, single.startMb, single.ok ? "" : "  FAILED");
        singles += single.seconds;
        // The singles run one after the other, so their times add up but their memory does not:
        // the batch's peak is set against the highest single peak. With singles of 20 s each and a
        // batch of 45 s, the time ratio is 45 / 60 = 0.75.
        singlePeak = std::max(singlePeak, single.peakMb);
        allOk = allOk && single.ok;
    }
    std::printf("three singles: %.2f s in all, highest peak %.0f MB\n", singles, singlePeak);
    std::printf("batch / singles: time %.2f, peak %.2f\n", singles > 0 ? batch.seconds / singles : 0.0,
                singlePeak > 0 ? batch.peakMb / singlePeak : 0.0);
    return allOk ? 0 : 1;
}
