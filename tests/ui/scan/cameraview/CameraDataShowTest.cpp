// The live camera picture: where a click puts the metering square, and how
// that square is reported in pixels of the full camera image for every
// mounting angle and digital zoom; the hover hint.
#include "CameraDataShow.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QTranslator>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

const char* const kHint = "点击画面进行局部测光";

struct Report
{
    QRect rect;
    int width;
    int height;
    int rotation;
};

// A shown view of the given size whose rotation and zoom come from the test.
class ViewFixture
{
public:
    explicit ViewFixture(QSize size)
        : spy(&view, &CameraDataShow::sigSetROIRect)
    {
        view.setScannerPropertiesSource([this] { return properties; });
        view.setZoomRatioSource([this] { return zoom; });
        view.resize(size);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    void setRotation(const char* degrees) { properties[2] = degrees; }

    void show(QSize picture)
    {
        QPixmap pixmap(picture);
        pixmap.fill(Qt::darkGreen);
        view.slotDisplayFrame(pixmap);
    }

    void click(QPoint pos) { QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, pos); }

    void move(QPoint pos)
    {
        QCursor::setPos(view.mapToGlobal(pos));
        QMouseEvent event(QEvent::MouseMove, pos, view.mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }

    Report last() const
    {
        const QList<QVariant> args = spy.last();
        return {args.at(0).toRect(), args.at(1).toInt(), args.at(2).toInt(), args.at(3).toInt()};
    }

    CameraDataShow view;
    std::map<int, std::string> properties;
    float zoom = 1.0f;
    QSignalSpy spy;
};

// A translator fed straight from a .ts file.
class TsTranslator : public QTranslator
{
public:
    bool load(const QString& path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QXmlStreamReader xml(&file);
        QString context;
        QString source;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("name"))
                context = xml.readElementText();
            else if (xml.name() == QLatin1String("source"))
                source = xml.readElementText();
            else if (xml.name() == QLatin1String("translation"))
                m_texts.insert(context + QLatin1Char('\x1f') + source, xml.readElementText());
        }
        return !xml.hasError() && !m_texts.isEmpty();
    }

    QString translate(const char* context, const char* source, const char*, int) const override
    {
        return m_texts.value(QString::fromUtf8(context) + QLatin1Char('\x1f') + QString::fromUtf8(source));
    }

    bool isEmpty() const override { return m_texts.isEmpty(); }

private:
    QHash<QString, QString> m_texts;
};

} // namespace

// A 640 x 480 camera picture in a 320 x 320 view: upright it is shown
// 320 x 240 at (0, 40), turned a quarter it is shown 240 x 320 at (40, 0);
// either way one shown pixel is two source pixels, and the square is
// 80 shown pixels wide (160 source pixels).
TEST(CameraDataShow, ClickReportsTheSquareInFullImagePixels)
{
    struct Case
    {
        const char* rotation;  // key 2 of the scanner's properties
        float zoom;
        QPoint click;
        QRect rect;
        int width;
        int height;
        int degrees;
    };
    const Case cases[] = {
        // Upright: source (200, 200) is the centre.
        {"0", 1.0f, {100, 140}, {120, 120, 160, 160}, 640, 480, 0},
        // A quarter turn: shown (100, 100) of the turned picture is
        // camera pixel (x 200, y 479 - 200).
        {"90", 1.0f, {140, 100}, {120, 200, 160, 160}, 480, 640, 90},
        {"180", 1.0f, {100, 140}, {360, 200, 160, 160}, 640, 480, 180},
        {"-90", 1.0f, {140, 100}, {360, 120, 160, 160}, 480, 640, 270},
        {"450", 1.0f, {140, 100}, {120, 200, 160, 160}, 480, 640, 90},
        // Digital zoom 2: the picture is the centre of a 1280 x 960 image.
        {"0", 2.0f, {100, 140}, {440, 360, 160, 160}, 1280, 960, 0},
        {"90", 2.0f, {140, 100}, {440, 440, 160, 160}, 960, 1280, 90},
        {"270", 2.0f, {140, 100}, {680, 360, 160, 160}, 960, 1280, 270},
        // Clicks near or past the picture's edges keep the square inside.
        {"0", 1.0f, {319, 140}, {480, 120, 160, 160}, 640, 480, 0},
        {"0", 1.0f, {1, 1}, {0, 0, 160, 160}, 640, 480, 0},
        {"0", 1.0f, {300, 300}, {480, 320, 160, 160}, 640, 480, 0},
        {"270", 1.0f, {319, 319}, {0, 320, 160, 160}, 480, 640, 270},
        {"90", 1.0f, {319, 0}, {0, 0, 160, 160}, 480, 640, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " zoom " << c.zoom << " click "
                                        << c.click.x() << "," << c.click.y());
        ViewFixture f(QSize(320, 320));
        f.setRotation(c.rotation);
        f.zoom = c.zoom;
        f.view.setMeteringEnabled(true);
        f.show(QSize(640, 480));
        f.click(c.click);
        ASSERT_EQ(f.spy.count(), 2);  // the centred square of the first picture, then the click
        const Report r = f.last();
        EXPECT_EQ(r.rect, c.rect);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
        EXPECT_EQ(r.rotation, c.degrees);
        EXPECT_TRUE(QRect(0, 0, c.degrees % 180 ? c.height : c.width, c.degrees % 180 ? c.width : c.height)
                        .contains(r.rect));
    }
}

// The picture is shown turned by the mounting angle (clockwise on the
// screen): the camera image's top-left quarter, red in a green 640 x 480
// image, lands where the angle takes it in the 320 x 320 view, and the
// opposite quarter stays green.
TEST(CameraDataShow, PictureIsShownTurnedByTheMountingAngle)
{
    const struct
    {
        const char* rotation;
        QPoint red;    // inside the turned top-left quarter as shown
        QPoint green;  // inside the opposite quarter as shown
    } cases[] = {
        {"0", {80, 100}, {240, 220}},
        {"90", {220, 80}, {100, 240}},
        {"180", {240, 220}, {80, 100}},
        {"270", {100, 240}, {220, 80}},
    };
    QPixmap picture(640, 480);
    picture.fill(Qt::green);
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, 320, 240, Qt::red);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
        ViewFixture f(QSize(320, 320));
        f.setRotation(c.rotation);
        f.view.slotDisplayFrame(picture);
        const QImage shown = f.view.grab().toImage();
        EXPECT_EQ(shown.pixelColor(c.red).name(), QColor(Qt::red).name());
        EXPECT_EQ(shown.pixelColor(c.green).name(), QColor(Qt::green).name());
    }
}

TEST(CameraDataShow, PictureFittedByHeightIsMeasuredByHeight)
{
    // An upright 640 x 480 picture in a wide 400 x 200 view is fitted to the
    // view's height (one shown pixel = 2.4 source pixels): a click in the
    // bottom-right corner reaches the camera image's corner.
    ViewFixture f(QSize(400, 200));
    f.view.setMeteringEnabled(true);
    f.show(QSize(640, 480));
    f.click(QPoint(399, 199));
    ASSERT_EQ(f.spy.count(), 2);
    const Report r = f.last();
    EXPECT_GE(r.rect.right(), 636);
    EXPECT_LE(r.rect.right(), 639);
    EXPECT_GE(r.rect.bottom(), 476);
    EXPECT_LE(r.rect.bottom(), 479);
}

TEST(CameraDataShow, SquareIsCentredForEachNewPictureSizeAndKeptOtherwise)
{
    ViewFixture f(QSize(320, 320));
    f.view.setMeteringEnabled(true);
    f.show(QSize(640, 480));
    ASSERT_EQ(f.spy.count(), 1);
    EXPECT_EQ(f.last().rect, QRect(240, 160, 160, 160));

    f.click(QPoint(50, 90));
    f.show(QSize(640, 480));  // same size: the chosen square stays, nothing reported
    EXPECT_EQ(f.spy.count(), 2);

    f.show(QSize(320, 240));  // new size: centred again
    ASSERT_EQ(f.spy.count(), 3);
    EXPECT_EQ(f.last().rect, QRect(120, 80, 80, 80));
    EXPECT_EQ(f.last().width, 320);

    f.view.clearDisplay(true);
    f.show(QSize(320, 240));
    EXPECT_EQ(f.spy.count(), 3);
    f.view.clearDisplay(false);  // forgets the square until the next picture
    f.view.setMeteringEnabled(true);
    EXPECT_EQ(f.spy.count(), 3);
    f.show(QSize(320, 240));
    ASSERT_EQ(f.spy.count(), 4);
    EXPECT_EQ(f.last().rect, QRect(120, 80, 80, 80));
}

TEST(CameraDataShow, ChosenSquareSurvivesAResize)
{
    ViewFixture f(QSize(320, 320));
    f.view.setMeteringEnabled(true);
    f.show(QSize(640, 480));
    f.click(QPoint(100, 140));
    const QRect chosen = f.last().rect;

    f.view.resize(640, 640);
    QTest::qWait(120);  // the resize settles
    f.show(QSize(640, 480));
    ASSERT_EQ(f.spy.count(), 3);
    const QRect again = f.last().rect;
    EXPECT_LE(std::abs(again.x() - chosen.x()), 1);
    EXPECT_LE(std::abs(again.y() - chosen.y()), 1);
    EXPECT_EQ(again.size(), chosen.size());
}

TEST(CameraDataShow, IgnoresPicturesWhileDisplayIsOffAndClicksWhileMeteringIsOff)
{
    ViewFixture f(QSize(320, 320));
    f.view.setDisplayEnabled(false);
    f.view.setMeteringEnabled(true);
    f.show(QSize(640, 480));
    EXPECT_EQ(f.spy.count(), 0);

    f.view.setDisplayEnabled(true);
    f.show(QSize(640, 480));
    EXPECT_EQ(f.spy.count(), 1);
    f.view.setMeteringEnabled(true);  // on again: reports the current square
    EXPECT_EQ(f.spy.count(), 2);

    f.view.setMeteringEnabled(false);
    f.click(QPoint(100, 140));
    EXPECT_EQ(f.spy.count(), 2);

    f.view.slotDisplayFrame(QPixmap());  // a failed conversion: nothing changes
    EXPECT_EQ(f.spy.count(), 2);
}

TEST(CameraDataShow, HoverHintAppearsOverThePictureButNotOverTheScaleButton)
{
    TsTranslator english;
    ASSERT_TRUE(english.load(nltest::dataDir() + QStringLiteral("/../../translations/en_US/cameraview.ts")));
    QCoreApplication::installTranslator(&english);
    const QString englishHint = QCoreApplication::translate("CameraDataShow", kHint);
    EXPECT_NE(englishHint, QString::fromUtf8(kHint));

    struct Case
    {
        const char* where;
        QPoint hover;
        QPoint restOn;
        bool hint;
    };
    const Case cases[] = {
        {"on the picture", {100, 140}, {100, 140}, true},
        {"moved onto the scale button", {100, 140}, {280, 260}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        QToolTip::hideText();
        ASSERT_TRUE(nltest::waitUntil([] { return !QToolTip::isVisible(); }, 2000));
        ViewFixture f(QSize(320, 320));
        auto* button = new QPushButton(&f.view);
        button->setObjectName(QStringLiteral("ScaleButton"));
        button->setGeometry(260, 240, 40, 40);
        button->show();
        f.view.setMeteringEnabled(true);
        f.show(QSize(640, 480));

        f.move(c.hover);
        EXPECT_EQ(f.view.cursor().hotSpot(), QPoint(10, 1));
        EXPECT_FALSE(f.view.cursor().pixmap().isNull());
        QCursor::setPos(f.view.mapToGlobal(c.restOn));
        if (c.hint) {
            ASSERT_TRUE(nltest::waitUntil([] { return QToolTip::isVisible(); }, 2000));
            EXPECT_EQ(QToolTip::text(), englishHint);
        } else {
            QTest::qWait(800);
            EXPECT_FALSE(QToolTip::isVisible());
        }
    }
    QCoreApplication::removeTranslator(&english);

    // Leaving the picture takes the hand cursor away.
    ViewFixture f(QSize(320, 320));
    f.view.setMeteringEnabled(true);
    f.show(QSize(640, 480));
    f.move(QPoint(100, 140));
    f.move(QPoint(100, 10));
    EXPECT_EQ(f.view.cursor().shape(), Qt::ArrowCursor);
}
