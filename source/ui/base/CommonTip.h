#pragma once

#include <QDialog>

class QFontMetrics;
class QLabel;
class QMovie;
class QVBoxLayout;
class WidgetTitleBar;

// A small frameless help bubble with a title bar and a text, dark or light.
// Its window flags are FramelessWindowHint alone after construction; the
// owner adds Qt::Window or Qt::ToolTip before showing it.
class CommonTip : public QDialog
{
    Q_OBJECT

public:
    CommonTip(const QString& title, const QString& text, const QString& linkText, QWidget* parent = nullptr,
              int width = 350, bool light = false);

    void setTitle(const QString& title);
    void setText(const QString& text);
    void setContent(const QString& title, const QString& text, const QString& linkText, int width);
    void updateLinkWidth();
    void setTitleVisible(bool visible);
    void setTextVisible(bool visible);
    void setCloseBtnHidden(bool hidden);
    void setGif(const QString& path);
    void setGifSize(int w, int h);

    int tipWidth() const { return m_tipWidth; }
    bool isLight() const { return m_light; }

    // Height of a tip of the given width for a text, measured with the
    // label font's metrics (87 or 57 for the text, plus the wrapped lines,
    // plus 45 for the title and margins). *wraps tells whether the label
    // wraps at width - 40.
    static int heightFor(const QString& text, int width, const QFontMetrics& metrics, bool* wraps = nullptr);
    // Web page the link line opens.
    static QString linkAddress();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyText(const QString& text);
    // The link label from the link text (the address is always the help page).
    void setLinkLabelText(const QString& linkText);

    QVBoxLayout* m_layout = nullptr;
    QString m_title;
    QString m_text;
    QString m_linkText;
    WidgetTitleBar* m_titleBar = nullptr;
    QLabel* m_textLabel = nullptr;
    QLabel* m_linkLabel = nullptr;
    QLabel* m_gifLabel = nullptr;
    QMovie* m_movie = nullptr;
    int m_shadowWidth = 6;
    int m_tipWidth = 350;
    bool m_light = false;
};
