/*
 * Offers a few named grades on a slider running from 0 to 100. addGrade adds a label and tells the
 * inner slider the new count; a mouse release there picks the nearest grade and snaps the handle
 * to it. currentValue then looks that index up in m_grades, so the grades and the count must grow
 * together.
 */
#include "GradeSlider.h"

#include "LogRecord.h"
#include "NlBaseResources.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

GradeSliderImp::GradeSliderImp(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
}

void GradeSliderImp::setGradeCount(int n)
{
    // A negative count falls back to 2; 0 is kept, and the grade functions treat it like a single
    // grade.
    m_gradeCount = n < 0 ? 2 : n;
}

int GradeSliderImp::gradeAt(double x, int width, int gradeCount)
{
    if (gradeCount <= 1 || width <= 0) {
        return 0;
    }
    const double r = x / width;
    // Rounds to the nearest grade by working in half steps. With 3 grades and width 200, x = 40
    // gives (1 + 0) / 2 = 0, and x = 50 gives (1 + 1) / 2 = 1. The checks below catch releases
    // beyond either end.
    int index = (1 + static_cast<int>(2.0 * (gradeCount - 1) * r)) / 2;
    if (index < 0) {
        index = 0;
    }
    if (index >= gradeCount) {
        index = gradeCount - 1;
    }
    return index;
}

int GradeSliderImp::valueOfGrade(int index, int maximum, int gradeCount)
{
    if (gradeCount <= 1) {
        return 0;
    }
    // Integer division: 4 grades over a maximum of 100 sit at 0, 33, 66 and 100.
    return index * maximum / (gradeCount - 1);
}

void GradeSliderImp::mousePressEvent(QMouseEvent* event)
{
    m_pressed = true;
    QSlider::mousePressEvent(event);
}

void GradeSliderImp::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressed) {
        const int index = gradeAt(event->pos().x(), width(), m_gradeCount);
        setValue(valueOfGrade(index, maximum(), m_gradeCount));
        // Set before the base class handles the release, so a slot on sliderReleased reads the new
        // grade.
        m_currentIndex = index;
    }
    m_pressed = false;
    QSlider::mouseReleaseEvent(event);
}

GradeSlider::GradeSlider(QWidget* parent)
    : QWidget(parent)
{
    nlInitBaseResources();
    m_slider = new GradeSliderImp(Qt::Horizontal, this);
    m_slider->setFixedHeight(16);
    m_slider->setObjectName(QStringLiteral("GradeSlider"));
    m_slider->setRange(0, 100);
    // With tracking off, valueChanged stays quiet during a drag.
    m_slider->setTracking(false);
    m_labelRow = new QHBoxLayout;
    m_labelRow->setContentsMargins(0, 0, 0, 0);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_slider);
    layout->addLayout(m_labelRow);
}

void GradeSlider::addGrade(const QString& text, const QVariant& value)
{
    const int n = m_grades.size();
    auto* label = new QLabel(tr(text.toUtf8().constData()), this);
    label->setObjectName(QStringLiteral("fusionDotPitchLabel"));
    if (n == 0) {
        m_labelRow->addWidget(label, 1, Qt::AlignLeft);
    } else if (n == 1) {
        m_labelRow->addWidget(label, 1, Qt::AlignRight);
    } else {
        QLabel* last = m_grades.last().label;
        // The former last label moves from the right edge to the middle: with low, medium and
        // high, medium is right-aligned until high arrives. Being last in the row, it keeps its
        // place when added again.
        m_labelRow->removeWidget(last);
        m_labelRow->addWidget(last, 1, Qt::AlignHCenter);
        m_labelRow->addWidget(label, 1, Qt::AlignRight);
    }
    m_grades.append(GradeItem{label, text, value});
    m_slider->setGradeCount(m_grades.size());
}

QVariant GradeSlider::currentValue() const
{
    const int index = m_slider->currentIndex();
    if (index < 0 || index >= m_grades.size()) {
        NL_ERROR << "grade slider value is " << index;
        return QVariant();
    }
    return m_grades.at(index).value;
}

void GradeSlider::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        for (const GradeItem& grade : m_grades) {
            // The stored text is the untranslated source, so it can be looked up again in the new
            // language.
            grade.label->setText(tr(grade.text.toUtf8().constData()));
        }
    }
    QWidget::changeEvent(event);
}
