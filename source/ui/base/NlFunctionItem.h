#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QSpacerItem;
class SwitchButton;

// One operation button of the function bar: an icon above a one-line
// caption, a two-part rich tool tip, painted hover and checked looks, and
// two click modes. Toggle mode (default): a press on an unchecked item
// checks it and emits clicked(); the item never unchecks itself. Push mode:
// the pressed look while the left button is held, clicked() on a release
// inside the item.
class NlFunctionItem : public QWidget
{
    Q_OBJECT

public:
    NlFunctionItem(const QString& name, const QString& text, const QString& tipTitle, const QString& tipText,
                   QWidget* parent = nullptr, int spacing = 8, int iconSize = 28);
    NlFunctionItem(QWidget* extra, const QString& name, const QString& text, const QString& tipTitle,
                   const QString& tipText, QWidget* parent = nullptr, int spacing = 8, int iconSize = 28);

    void setEnabled(bool enabled);
    void setChecked(bool checked);
    void setPushMode(bool push);
    void setIconSize(int spacing, int iconSize);
    void setItemWidth(int width);
    void setTextVisible(bool visible);
    void setTextWithTip(const QString& text, const QString& tipTitle, const QString& tipText);
    bool isTextOverflowing() const;

    bool isChecked() const { return m_checked; }
    bool isHovered() const { return m_hovered; }
    bool isItemEnabled() const { return m_enabled; }
    bool isPushMode() const { return m_pushMode; }
    SwitchButton* icon() const { return m_icon; }
    QLabel* caption() const { return m_caption; }
    QWidget* extra() const { return m_extra; }

    // The rich tool tip of an item.
    static QString toolTipText(const QString& tipTitle, const QString& tipText);
    // The fill colour for a state.
    static QColor fillColour(bool checked, bool hovered, bool enabled);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build(const QString& name, const QString& text, const QString& tipTitle, const QString& tipText);

    SwitchButton* m_icon = nullptr;
    QLabel* m_caption = nullptr;
    bool m_checked = false;
    bool m_hovered = false;
    bool m_enabled = true;
    bool m_pushMode = false;
    QWidget* m_extra = nullptr;
    int m_spacing = 8;
    int m_iconSize = 28;
    QSpacerItem* m_topSpacer = nullptr;
    QSpacerItem* m_bottomSpacer = nullptr;
    QString m_text;
};

// The text broken into lines: a line ends as soon as it is at least
// maxWidth px wide in the font; the characters after the last break form
// the last line.
QString wrapTextByWidth(const QString& text, const QFont& font, int maxWidth);
