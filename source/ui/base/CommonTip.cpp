/*
 * Shows a tip with a title bar, a text, an optional link and an optional animation, and sizes
 * itself to the text. The constructor and setText both go through applyText, which sets the width
 * from m_tipWidth and the height from heightFor. The link and animation labels start hidden:
 * setTextVisible reveals the first, setGif the second. The light or dark look is chosen at
 * construction, and paintEvent uses the same colour as the style sheet.
 */
#include "CommonTip.h"

#include "NlShadowPanel.h"
#include "WidgetTitleBar.h"

#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QVBoxLayout>

CommonTip::CommonTip(const QString& title, const QString& text, const QString& linkText, QWidget* parent,
                     int width, bool light)
    : QDialog(parent)
    , m_title(title)
    , m_text(text)
    , m_linkText(linkText)
    , m_tipWidth(width)
    , m_light(light)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint);
    setStyleSheet(light ? QStringLiteral("QWidget{ background-color: #D9D9D9; }")
                        : QStringLiteral("QWidget{ background-color: #474747; }"));
    setFixedWidth(width + 6);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(7, 7, 7, 7);
    m_layout->setSpacing(0);

    m_titleBar = new WidgetTitleBar(this, false, false);
    connect(m_titleBar, &WidgetTitleBar::sigClose, this, &QWidget::close);
    if (light) {
        m_titleBar->setLightStyle();
    }
    m_titleBar->setTitle(title);
    m_titleBar->setMaxBtnHidden(true);
    m_titleBar->setHideBtnHidden(true);
    m_layout->addWidget(m_titleBar);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(17, 15, 17, 0);
    content->setSpacing(10);
    m_textLabel = new QLabel(this);
    m_textLabel->setStyleSheet(light ? QStringLiteral("QLabel{ color: #222222; font-size: 12px;}")
                                     : QStringLiteral("QLabel{ color: #FFFFFF; font-size: 12px;}"));
    content->addWidget(m_textLabel);
    m_linkLabel = new QLabel(this);
    m_linkLabel->setMaximumWidth(width - 40);
    setLinkLabelText(linkText);
    m_linkLabel->setOpenExternalLinks(true);
    content->addWidget(m_linkLabel);
    content->addStretch();
    m_layout->addLayout(content);
    m_gifLabel = new QLabel(this);
    m_layout->addWidget(m_gifLabel);
    m_gifLabel->hide();
    m_linkLabel->hide();
    // Comes last because it measures with the text label's font, so the label and its style sheet
    // must exist.
    applyText(text);
}

QString CommonTip::linkAddress()
{
    return QStringLiteral("https://www.naloscan.com/help");
}

void CommonTip::setLinkLabelText(const QString& linkText)
{
    // A tip without a link text holds no link.
    if (linkText.isEmpty()) {
        m_linkLabel->clear();
        return;
    }
    // The link text is escaped to keep its characters out of the markup. Both values are filled in
    // by one arg call, so a "%1" inside the link text is left alone.
    m_linkLabel->setText(QStringLiteral("<a style='color: #999999; font-size: 9px;' href='%1'>%2</a>")
                             .arg(linkAddress(), linkText.toHtmlEscaped()));
}

// Starts from 57, or 87 if the text has a line break, adds the wrapped lines and then 45. At width
// 300, a text of 600 with a line height of 15 gives 600 / 260 + 1 = 3 lines, so 57 + 45 + 45 =
// 147. The test for width > 40 keeps the divisor positive; wraps may be null.
int CommonTip::heightFor(const QString& text, int width, const QFontMetrics& metrics, bool* wraps)
{
    int base = text.contains(QLatin1Char('\n')) ? 87 : 57;
    const int w = metrics.boundingRect(text).width();
    const bool wrap = w > width - 30 && width > 40;
    if (wrap) {
        base += (w / (width - 40) + 1) * metrics.height();
    }
    if (wraps) {
        *wraps = wrap;
    }
    return base + 45;
}

void CommonTip::applyText(const QString& text)
{
    m_text = text;
    setFixedWidth(m_tipWidth + 6);
    m_textLabel->setMaximumWidth(m_tipWidth - 40);
    m_textLabel->setText(text);
    // The font size comes from the style sheet, which Qt applies on polishing. Without this call a
    // tip not yet shown could be measured in the default font and get the wrong height.
    m_textLabel->ensurePolished();
    bool wraps = false;
    const int height = heightFor(text, m_tipWidth, QFontMetrics(m_textLabel->font()), &wraps);
    if (wraps) {
        m_textLabel->setFixedWidth(m_tipWidth - 40);
        m_textLabel->setWordWrap(true);
    }
    setFixedHeight(height);
}

void CommonTip::setTitle(const QString& title)
{
    m_title = title;
    m_titleBar->setTitle(title);
}

void CommonTip::setText(const QString& text)
{
    applyText(text);
}

void CommonTip::setContent(const QString& title, const QString& text, const QString& linkText, int width)
{
    // The width has to be stored before setText, since applyText derives the label width, wrapping
    // and height from it.
    m_tipWidth = width;
    m_linkText = linkText;
    setLinkLabelText(linkText);
    setTitle(title);
    setText(text);
    updateLinkWidth();
}

void CommonTip::updateLinkWidth()
{
    m_linkLabel->setMaximumWidth(m_tipWidth - 40);
}

void CommonTip::setTitleVisible(bool visible)
{
    m_titleBar->setVisible(visible);
}

void CommonTip::setTextVisible(bool visible)
{
    m_textLabel->setVisible(visible);
    // The link follows the text: no other call in this class makes the link label visible.
    m_linkLabel->setVisible(visible);
}

void CommonTip::setCloseBtnHidden(bool hidden)
{
    m_titleBar->setCloseBtnHidden(hidden);
}

void CommonTip::setGif(const QString& path)
{
    m_movie = new QMovie(path, QByteArray(), this);
    m_gifLabel->show();
    m_movie->setScaledSize(m_gifLabel->size());
    m_gifLabel->setMovie(m_movie);
    m_movie->start();
}

// Works before or after setGif, which reads the label's size when it creates the movie. The tip's
// own fixed size is not changed here.
void CommonTip::setGifSize(int w, int h)
{
    m_gifLabel->setFixedSize(w, h);
    if (m_movie) {
        m_movie->setScaledSize(m_gifLabel->size());
    }
}

void CommonTip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintShadowedPanel(painter, size(), m_shadowWidth, m_light ? QColor(0xD9, 0xD9, 0xD9) : QColor(0x47, 0x47, 0x47),
                       4.0, 4.0);
}
