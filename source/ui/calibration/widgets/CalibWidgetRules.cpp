/*
 * Works out marker positions, dot grids, line breaks and timings from the arguments alone. Picture
 * rectangles are scaled per axis, then shifted by half the room left around the picture. Board
 * points pass through normaliseGrid and then dotCentres, which takes its edge distance from
 * dotRadius. wrapTipText hands each part to wrapParagraph, which measures through the caller's
 * advance function.
 */
#include "CalibWidgetRules.h"

#include <QStringList>

#include <algorithm>

namespace calibwidgets {

namespace {

// value * num / den in integers; an empty axis (den 0) maps 1:1.
int scaleAxis(int value, int num, int den)
{
    // Multiplying first keeps the fraction: 100 * 640 / 1280 is 50, while 640 / 1280 alone would
    // be 0. The product has to fit an int.
    return den == 0 ? value : value * num / den;
}

float axisFactor(int num, int den)
{
    return den == 0 ? 1.0F : static_cast<float>(num) / static_cast<float>(den);
}

} // namespace

QRect imageRectToWidget(const QRect& imageRect, const QSize& source, const QSize& displayed,
                        const QSize& widget)
{
    const int left = scaleAxis(imageRect.x(), displayed.width(), source.width()) +
                     (widget.width() - displayed.width()) / 2;
    // For a 1280x720 picture shown at 640x360 in a 640x480 widget, y = 100 becomes 50 + 60 = 110.
    const int top = scaleAxis(imageRect.y(), displayed.height(), source.height()) +
                    (widget.height() - displayed.height()) / 2;
    const int w = scaleAxis(imageRect.width(), displayed.width(), source.width());
    const int h = scaleAxis(imageRect.height(), displayed.height(), source.height());
    return QRect(left, top, w, h);
}

QRect detectionRectToWidget(const std::vector<QPoint>& points, int padWidth, int padHeight,
                            const QSize& source, const QSize& displayed, const QSize& widget)
{
    if (points.empty()) {
        return QRect();
    }
    // The start values presume coordinates between -9999 and 9999.
    int minX = 9999;
    int minY = 9999;
    int maxX = -9999;
    int maxY = -9999;
    for (const QPoint& p : points) {
        minX = std::min(minX, p.x());
        minY = std::min(minY, p.y());
        maxX = std::max(maxX, p.x());
        maxY = std::max(maxY, p.y());
    }
    // A single point spans nothing, so the padding gives the box its size: (100, 50) with padding
    // 40 by 20 spans 80 to 120 and 40 to 60.
    if (points.size() < 2) {
        minX -= padWidth / 2;
        maxX += padWidth / 2;
        minY -= padHeight / 2;
        maxY += padHeight / 2;
    }
    // Half of the longer side serves both axes, which makes the box a square in picture pixels;
    // the spans 40 and 20 give half = 20.
    const float half = static_cast<float>(std::max(maxX - minX, maxY - minY)) * 0.5F;
    const int cx = (minX + maxX) / 2;
    const int cy = (minY + maxY) / 2;
    const float sx = axisFactor(displayed.width(), source.width());
    const float sy = axisFactor(displayed.height(), source.height());
    const int left = static_cast<int>(static_cast<float>(widget.width() - displayed.width()) * 0.5F +
                                      static_cast<float>(static_cast<int>(static_cast<float>(cx) - half)) * sx);
    const int top = static_cast<int>(static_cast<float>(widget.height() - displayed.height()) * 0.5F +
                                     static_cast<float>(static_cast<int>(static_cast<float>(cy) - half)) * sy);
    return QRect(left, top, static_cast<int>(2.0F * half * sx), static_cast<int>(2.0F * half * sy));
}

DotGrid normaliseGrid(const std::vector<QPoint>& points)
{
    DotGrid grid;
    // With no points these values survive and give -1 - 99999 + 1 = -99999 rows and columns, which
    // dotRadius and dotCentres reject as below 1.
    int minColumn = 99999;
    int minRow = 99999;
    int maxColumn = -1;
    int maxRow = -1;
    for (const QPoint& p : points) {
        minColumn = std::min(minColumn, p.x());
        minRow = std::min(minRow, p.y());
        maxColumn = std::max(maxColumn, p.x());
        maxRow = std::max(maxRow, p.y());
    }
    // Both ends count: rows 3 to 6 are four rows.
    grid.rows = maxRow - minRow + 1;
    grid.columns = maxColumn - minColumn + 1;
    grid.positions.reserve(points.size());
    for (const QPoint& p : points) {
        grid.positions.emplace_back(p.x() - minColumn, p.y() - minRow);
    }
    return grid;
}

int dotRadius(const QSize& widget, int rows, int columns)
{
    if (rows < 1 || columns < 1) {
        return 0;
    }
    // Leaves room for one dot more than the grid has on each axis, and the tighter axis decides:
    // 200x100 with 3 rows and 4 columns gives min(200 / 10, 100 / 8) = 12.
    return std::min(widget.width() / (2 * columns + 2), widget.height() / (2 * rows + 2));
}

std::vector<QPoint> dotCentres(const DotGrid& grid, const QSize& widget)
{
    std::vector<QPoint> centres;
    if (grid.positions.empty() || grid.rows < 1 || grid.columns < 1) {
        return centres;
    }
    // The first dots sit one radius from the edge, so they are not cut off. In the 200x100 example
    // the column step is (200 - 24) / 3 = 58, placing the last centre at 12 + 3 * 58 = 186; the
    // rounding remainder stays at the far edge.
    const int r = dotRadius(widget, grid.rows, grid.columns);
    const int w = widget.width();
    const int h = widget.height();
    centres.reserve(grid.positions.size());
    for (const QPoint& p : grid.positions) {
        // A single column or row has no spacing to spread over: centre it.
        const int x = grid.columns > 1 ? r + p.x() * ((w - 2 * r) / (grid.columns - 1)) : w / 2;
        const int y = grid.rows > 1 ? r + p.y() * ((h - 2 * r) / (grid.rows - 1)) : h / 2;
        centres.emplace_back(x, y);
    }
    return centres;
}

bool wrapsAtSpaces(const QString& languageCode)
{
    static const QStringList characterLanguages{QStringLiteral("zh_CN"), QStringLiteral("zh_TW"),
                                                QStringLiteral("ko_KR"), QStringLiteral("ja")};
    // The match is exact, so an unlisted or empty code wraps at spaces.
    return !characterLanguages.contains(languageCode);
}

QString wrapParagraph(const QString& paragraph, int avail, bool wrapAtSpaces, const TextAdvance& advance)
{
    // A paragraph that fits keeps its spacing; one that is wrapped at spaces loses repeated
    // spaces.
    if (advance(paragraph) <= avail) {
        return paragraph;
    }
    if (wrapAtSpaces) {
        QStringList lines;
        QString line;
        const QStringList words = paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            const QString longer = line + QLatin1Char(' ') + word;
            const QString closed = line.trimmed();
            // The check on closed avoids an empty line before an overlong first word; such a word
            // stays whole and overruns avail. At one unit per character and avail 6, "aa bb cc"
            // becomes "aa bb" and "cc".
            if (advance(longer) > avail && !closed.isEmpty()) {
                lines << closed;
                line = word;
            } else {
                line = longer;
            }
        }
        if (!line.trimmed().isEmpty()) {
            lines << line.trimmed();
        }
        return lines.join(QLatin1Char('\n'));
    }
    QString result;
    QString line;
    for (int i = 0; i < paragraph.size(); ++i) {
        // A character outside the basic plane is two code units: keep them together.
        const int n = paragraph.at(i).isHighSurrogate() && i + 1 < paragraph.size() ? 2 : 1;
        const QString character = paragraph.mid(i, n);
        i += n - 1;
        // Each line takes at least one character, even one wider than avail.
        if (advance(line + character) > avail && !line.isEmpty()) {
            result += line + QLatin1Char('\n');
            line = character;
        } else {
            line += character;
        }
    }
    if (!line.isEmpty()) {
        result += line;
    }
    return result;
}

QString wrapTipText(const QString& text, int avail, bool wrapAtSpaces, const TextAdvance& advance)
{
    QString result;
    const QStringList parts = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        if (!result.isEmpty()) {
            result += QLatin1Char('\n');
        }
        result += wrapParagraph(part, avail, wrapAtSpaces, advance);
    }
    return result;
}

QString stackedText(const QString& text)
{
    QStringList characters;
    for (int i = 0; i < text.size(); ++i) {
        const int n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        characters << text.mid(i, n);
        i += n - 1;
    }
    return characters.join(QLatin1Char('\n'));
}

int lightBandHeight(int overlayHeight)
{
    return std::max(0, overlayHeight) / 7;
}

int lightSweepMs(int overlayHeight, double speed)
{
    // The band travels its own height less than the overlay: 700 high gives a band of 100 and a
    // travel of 600, or 4000 ms at speed 0.15.
    const int travel = std::max(0, overlayHeight) - lightBandHeight(overlayHeight);
    if (travel <= 0 || speed <= 0.0) {
        return 0;
    }
    return static_cast<int>(travel / speed);
}

int framePeriodMs(double fps)
{
    // Under 1 fps (also 0 or not a number, as broken files report) there is
    // no usable period: play such clips at 25 fps.
    const int whole = fps >= 1.0 ? static_cast<int>(std::min(fps, 1000.0)) : 25;
    // The cap of 1000 fps keeps the period at 1 ms or more; 29.97 fps is cut to 29 and gives 34
    // ms.
    return 1000 / whole;
}

QRect cropRect(const QSize& frame, int margin)
{
    const QRect whole(QPoint(0, 0), frame);
    // At least one pixel must remain on each axis: a 100x80 frame with margin 10 leaves 80x60,
    // while margin 40 returns the whole frame.
    if (margin <= 0 || 2 * margin >= frame.width() || 2 * margin >= frame.height()) {
        return whole;
    }
    return whole.adjusted(margin, margin, -margin, -margin);
}

} // namespace calibwidgets
