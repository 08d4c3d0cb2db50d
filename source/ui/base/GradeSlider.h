#pragma once

#include <QSlider>
#include <QVariant>
#include <QVector>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// The slider of a GradeSlider: a release snaps the handle to the nearest
// grade (halves go up). Keyboard and wheel move it freely and leave the
// current grade alone.
class GradeSliderImp : public QSlider
{
    Q_OBJECT

public:
    explicit GradeSliderImp(Qt::Orientation orientation, QWidget* parent = nullptr);

    int currentIndex() const { return m_currentIndex; }
    void setGradeCount(int n);
    int gradeCount() const { return m_gradeCount; }

    // The grade for a release at x on a slider of the given width. One grade
    // (or none, or a zero width) gives grade 0.
    static int gradeAt(double x, int width, int gradeCount);
    // The slider value that shows a grade.
    static int valueOfGrade(int index, int maximum, int gradeCount);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    int m_gradeCount = 2;
    int m_currentIndex = 0;
};

// A slider with a few named grades (low / medium / high) and one label per
// grade under it.
class GradeSlider : public QWidget
{
    Q_OBJECT

public:
    struct GradeItem {
        QLabel* label = nullptr;
        QString text; // untranslated
        QVariant value;
    };

    explicit GradeSlider(QWidget* parent = nullptr);

    void addGrade(const QString& text, const QVariant& value);
    QVariant currentValue() const;
    GradeSliderImp* slider() const { return m_slider; }
    const QVector<GradeItem>& grades() const { return m_grades; }

protected:
    void changeEvent(QEvent* event) override;

private:
    GradeSliderImp* m_slider = nullptr;
    QHBoxLayout* m_labelRow = nullptr;
    QVector<GradeItem> m_grades;
};
