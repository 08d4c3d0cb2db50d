// The recent-project list of the start page with 99 projects: how long
// until the model has its rows and both views are shown, how long until
// every size and preview has landed, what one repaint of both lists costs,
// and the GUI thread's longest stall after the views are shown.
//
//   bench_projectlist [--projects N] [--files F]
//
// N projects (99) each with a preview picture and F small files (200) in
// their scan folder, so that a size is a real folder walk.

#include "BenchUi.h"
#include "NaloProject.h"
#include "NaloScanConfig.h"
#include "ProjectFixtures.h"
#include "ProjectInfoIconView.h"
#include "ProjectInfoModel.h"
#include "ProjectInfoTableView.h"
#include "ScanSubProject.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>
#include <QWidget>

#include <cstdio>

namespace {

int argValue(const QStringList& args, const QString& name, int fallback)
{
    const int at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// A preview as the program writes it: a rendered view, not a flat colour.
QImage previewPicture(int seed)
{
    QImage picture(640, 400, QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 40));
    QPainter painter(&picture);
    QRandomGenerator random(static_cast<quint32>(seed));
    for (int i = 0; i < 400; ++i) {
        painter.setPen(QColor::fromHsv(random.bounded(360), 120, 80 + random.bounded(170)));
        painter.drawEllipse(QPoint(random.bounded(640), random.bounded(400)), random.bounded(40), random.bounded(40));
    }
    return picture;
}

// Notes when a widget has painted itself once.
class FirstPaint : public QObject
{
public:
    explicit FirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    bool painted = false;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        painted = painted || event->type() == QEvent::Paint;
        return false;
    }
};

QString makeProject(const QString& parent, int i, int files)
{
    projectfixture::ProjectShape shape;
    shape.name = QStringLiteral("Scan%1").arg(i, 3, 10, QLatin1Char('0'));
    shape.editTime = 1700000000 + static_cast<quint32>(i) * 60;
    const QString root = projectfixture::make(parent, shape);
    if (root.isEmpty()) {
        return root;
    }
    const auto project = projectfixture::open(root);
    for (const auto& node : project->children()) {
        const auto scan = std::dynamic_pointer_cast<nl::ScanSubProject>(node);
        if (!scan) {
            continue;
        }
        const QString folder = QString::fromStdString(scan->directory());
        previewPicture(i).save(folder + QStringLiteral("/preview.png"));
        QDir().mkpath(folder + QStringLiteral("/cache"));
        for (int f = 0; f < files; ++f) {
            QFile file(folder + QStringLiteral("/cache/frame%1.bin").arg(f));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray(1024 + f, 'f'));
        }
    }
    return root;
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    benchui::useOwnUserFolders(home, QStringLiteral("NaloScanBenchList"), QByteArray("{}"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("NaloScanBenchList"));
    const QStringList args = QApplication::arguments();
    const int projects = argValue(args, QStringLiteral("--projects"), 99);
    const int files = argValue(args, QStringLiteral("--files"), 200);

    QTemporaryDir store;
    QStringList recent;
    for (int i = 0; i < projects; ++i) {
        const QString root = makeProject(store.path(), i, files);
        if (root.isEmpty()) {
            std::fprintf(stderr, "cannot make project %d\n", i);
            return 1;
        }
        recent.prepend(root);
    }
    NaloScanConfig::setRecentProjects(recent);
    std::printf("projects %d, files per project %d\n", projects, files);

    benchui::StallProbe stall;
    QElapsedTimer clock;
    clock.start();

    QWidget page;
    auto* layout = new QHBoxLayout(&page);
    auto* grid = new ProjectInfoIconView(&page);
    auto* table = new ProjectInfoTableView(&page);
    auto* model = new ProjectInfoModel(&page);
    model->initPrjData();
    const qint64 filledMs = clock.elapsed();
    grid->setHideMoreBtn(false);
    grid->setModel(model);
    table->setModel(model);
    table->setupColumns();
    table->sortBySortIndicator();
    layout->addWidget(grid);
    layout->addWidget(table);
    page.resize(1280, 800);
    // Shown: both lists have painted once (the first paint is part of
    // showing the page, not a stall after it).
    FirstPaint gridPainted(grid->viewport());
    FirstPaint tablePainted(table->viewport());
    page.show();
    while ((!gridPainted.painted || !tablePainted.painted) && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    // The first frame reaches the screen on the window's next update (under
    // X the first flush of the whole window).
    QCoreApplication::processEvents();
    const qint64 shownMs = clock.elapsed();
    const int rows = model->rowCount();

    stall.start();
    while (model->pendingTasks() > 0 && clock.elapsed() < 120000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 landedMs = clock.elapsed();
    // A moment more, so that the repaints of the last results count.
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // One full repaint of both lists, as every landed result asks for.
    QElapsedTimer paintClock;
    paintClock.start();
    const int repaints = 10;
    for (int i = 0; i < repaints; ++i) {
        grid->viewport()->repaint();
        table->viewport()->repaint();
    }
    const double repaintMs = static_cast<double>(paintClock.nsecsElapsed()) / 1e6 / repaints;

    int sized = 0;
    int pictured = 0;
    for (int r = 0; r < rows; ++r) {
        const auto info = model->index(r, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>();
        sized += info.size >= 0 ? 1 : 0;
        pictured += info.preview.isNull() ? 0 : 1;
    }
    std::printf("rows %d: sizes %d, previews %d\n", rows, sized, pictured);
    std::printf("model filled (rows read and sorted): %lld ms\n", static_cast<long long>(filledMs));
    std::printf("rows and views shown: %lld ms (goal 1500)\n", static_cast<long long>(shownMs));
    std::printf("every size and preview landed: %lld ms\n", static_cast<long long>(landedMs));
    std::printf("one repaint of both lists: %.1f ms\n", repaintMs);
    std::printf("longest GUI stall after shown: %lld ms (goal 50)\n", static_cast<long long>(stall.longestMs));
    return sized == rows && pictured == rows ? 0 : 2;
}
