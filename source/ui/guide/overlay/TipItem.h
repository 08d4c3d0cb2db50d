#pragma once

#include <QObject>
#include <QRect>
#include <QString>

class QWidget;

// One tip of a guide as the guide page reads it over the web channel: the
// highlight (in anchor coordinates), where the tip text sits beside it, the
// text and the text of its button. The values are fixed before the page
// reads them, so the change signals are never emitted.
class TipItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int x READ x NOTIFY xChanged)
    Q_PROPERTY(int y READ y NOTIFY yChanged)
    Q_PROPERTY(int width READ width NOTIFY widthChanged)
    Q_PROPERTY(int height READ height NOTIFY heightChanged)
    Q_PROPERTY(QString position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString tip READ tip NOTIFY tipChanged)
    Q_PROPERTY(QString rightBtnText READ rightBtnText NOTIFY rightBtnTextChanged)

public:
    enum PositionType
    {
        WholeWidget = 1, // the highlight is the whole widget
        SubRect = 2,     // the highlight is a rectangle inside the widget
    };

    TipItem(const QString& tip, const QString& rightBtnText, int x, int y, int width, int height,
            const QString& position, TipItem::PositionType type, const QString& objectName, const QRect& subRect,
            QObject* parent = nullptr);
    explicit TipItem(QObject* parent = nullptr);
    ~TipItem() override;

    int x() const { return m_x; }
    int y() const { return m_y; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    QString position() const { return m_position; }
    QString tip() const { return m_tip; }
    QString rightBtnText() const { return m_rightBtnText; }

    PositionType positionType() const { return m_type; }
    QString targetName() const { return m_objectName; }
    QRect subRect() const { return m_subRect; }

    // Places the highlight over the first descendant of root named
    // targetName(), in root's coordinates: the whole widget, or the
    // sub-rectangle moved by the widget's place. A name that is not found
    // leaves the highlight as it is.
    void updateGeometry(QWidget* root);

signals:
    void positionChanged(const QString& position);
    void xChanged(int x);
    void yChanged(int y);
    void widthChanged(int width);
    void heightChanged(int height);
    void tipChanged(const QString& tip);
    void rightBtnTextChanged(const QString& rightBtnText);

private:
    QString m_tip;
    QString m_rightBtnText;
    int m_x = 0;
    int m_y = 0;
    int m_width = 0;
    int m_height = 0;
    QString m_position;
    PositionType m_type = WholeWidget;
    QString m_objectName;
    QRect m_subRect;
};
