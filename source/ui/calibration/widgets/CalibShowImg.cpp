/*
 * Scales a picture to the label and keeps the markers lying over it in step with it. setImage
 * records the source size and the displayed size, and later marker rectangles are mapped with
 * both, so a picture should be set before markers are placed. Which marker shows follows from the
 * stored flags: the setters change a flag and then let updateTargetMarkers or updateDetectedMarker
 * decide. Marker geometry is not recomputed when a new picture arrives.
 */
#include "CalibShowImg.h"

#include "CalibBigCircleLabel.h"
#include "CalibWidgetRules.h"
#include "CircleLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

CalibShowImg::CalibShowImg(QWidget* parent)
    : QLabel(parent)
{
    setWindowFlag(Qt::FramelessWindowHint);

    m_targetCircle = new CircleLabel(this);
    m_detectionCircle = new CircleLabel(this);
    m_grid = new CalibBigCircleLabel(this);
    m_tipLabel = new QLabel(this);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(0);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_tipLabel, 132);
    column->addLayout(row, 132);
    column->addSpacing(16);

    m_targetCircle->setColors(QColor(115, 201, 0), QColor(255, 255, 255));
    m_detectionCircle->setColors(QColor(238, 86, 87), QColor(238, 86, 87));
    m_targetCircle->setAngle(0.0F);
    m_detectionCircle->setAngle(0.0F);
    // Child widgets appear together with their parent unless hidden explicitly, so each marker
    // needs an initial hide; this one fits the starting state of grid mode with no board found.
    m_detectionCircle->hide();

    setAlignment(Qt::AlignCenter);
    setObjectName(QStringLiteral("blackLabel"));

    m_tipLabel->setObjectName(QStringLiteral("calibStepTipLabel"));
    m_tipLabel->setFixedHeight(64);
    m_tipLabel->setAlignment(Qt::AlignCenter);
    m_tipLabel->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setTipText(QString());

    updateTargetMarkers();
}

void CalibShowImg::setImage(QPixmap image, QSize sourceSize)
{
    // A null picture leaves the last one and both recorded sizes in place, so the marker mapping
    // stays valid.
    if (image.isNull()) {
        return;
    }
    if (!m_translucentSet) {
        setAttribute(Qt::WA_TranslucentBackground);
        m_translucentSet = true;
    }
    m_sourceSize = sourceSize;
    // The scaled size can be smaller than the label in one direction: a 1600x900 picture in an
    // 800x600 label becomes 800x450, and that is the size the markers are mapped with.
    const QPixmap scaled = image.scaled(size(), Qt::KeepAspectRatio, Qt::FastTransformation);
    setPixmap(scaled);
    m_displayedSize = scaled.size();
}

void CalibShowImg::setTargetVisible(bool visible)
{
    if (visible == m_targetVisible) {
        return;
    }
    m_targetVisible = visible;
    updateTargetMarkers();
}

void CalibShowImg::setGridMode(bool gridMode)
{
    if (gridMode == m_gridMode) {
        return;
    }
    m_gridMode = gridMode;
    updateTargetMarkers();
    // The detection circle belongs to the single-circle mode only.
    updateDetectedMarker();
}

void CalibShowImg::setTargetRect(int x, int y, int width, int height)
{
    // A rectangle given while the target is hidden is dropped and not remembered, so
    // setTargetVisible(true) has to come first.
    if (!m_targetVisible) {
        return;
    }
    const QRect placed = calibwidgets::imageRectToWidget(QRect(x, y, width, height), m_sourceSize,
                                                         m_displayedSize, size());
    // Both target markers get the same place, so switching the grid mode needs no new rectangle.
    m_grid->setGeometry(placed);
    m_targetCircle->setGeometry(placed);
}

void CalibShowImg::setCirclePositions(const std::vector<QPoint>& positions)
{
    m_grid->setCirclePositions(positions);
}

void CalibShowImg::setBoardFound(bool found)
{
    if (found == m_boardFound) {
        return;
    }
    m_boardFound = found;
    updateDetectedMarker();
}

void CalibShowImg::setPassed(bool passed)
{
    m_grid->setPassed(passed);
    m_targetCircle->setPassed(passed);
    m_detectionCircle->setPassed(passed);
    // This must follow setPassed on the detection circle, because the visibility rule reads the
    // passed state back from it.
    updateDetectedMarker();
}

void CalibShowImg::setError(bool error)
{
    m_grid->setError(error);
}

void CalibShowImg::setDetectedPoints(const std::vector<QPoint>& points, int padWidth, int padHeight)
{
    if (points.empty()) {
        return; // nothing detected: the circle stays where it was
    }
    m_detectionCircle->setGeometry(calibwidgets::detectionRectToWidget(points, padWidth, padHeight, m_sourceSize,
                                                                       m_displayedSize, size()));
}

void CalibShowImg::setDetectedAngle(float degrees)
{
    m_detectionCircle->setAngle(degrees);
}

void CalibShowImg::setTargetAngle(float degrees)
{
    m_targetCircle->setAngle(degrees);
}

void CalibShowImg::setTipText(const QString& text)
{
    m_tipLabel->setText(text);
    m_tipLabel->setVisible(!text.isEmpty());
}

void CalibShowImg::updateTargetMarkers()
{
    if (!m_targetVisible) {
        m_grid->hide();
        m_targetCircle->hide();
    } else if (m_gridMode) {
        m_grid->show();
        m_targetCircle->hide();
    } else {
        m_grid->hide();
        m_targetCircle->show();
    }
}

void CalibShowImg::updateDetectedMarker()
{
    // The circle needs single-circle mode, a found board and a state that is not yet passed;
    // losing any one of these hides it, but its geometry is kept.
    m_detectionCircle->setVisible(!m_gridMode && !m_detectionCircle->isPassed() && m_boardFound);
}
