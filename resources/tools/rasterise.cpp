// Renders SVG drawings to PNG files: rasterise <in.svg> <out.png> <width> <height> [...]
// Used by draw_kit_pictures.py; not part of the program.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

// Arguments come in groups of four, so argc is 5 for one drawing and 9 for two. The first failure
// ends the run with 1, leaving the images already saved; wrong usage gives 2.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 5 || (argc - 1) % 4 != 0) {
        std::fprintf(stderr, "usage: rasterise in.svg out.png width height [...]\n");
        return 2;
    }
    for (int i = 1; i + 3 < argc; i += 4) {
        QSvgRenderer svg(QString::fromLocal8Bit(argv[i]));
        if (!svg.isValid()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        QImage image(atoi(argv[i + 2]), atoi(argv[i + 3]), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels, so it is cleared before anything is drawn.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // Painting must be finished before the image is saved.
        painter.end();
        if (!image.save(QString::fromLocal8Bit(argv[i + 1]))) {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
