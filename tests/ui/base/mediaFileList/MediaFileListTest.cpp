/*
 * Checks the media list from its records up to the finished picture on screen. The record helper
 * builds entries, the model stores and sorts them, and the delegate takes each record from a model
 * index to paint a card and to decide which presses count. Most tests drive the model or delegate
 * directly without a view, reading names through the display role or probing single pixels of a
 * painted image. The last test joins model, delegate and a list view, and saves one picture per
 * language. It changes the application's style sheet and language, which other tests share, so it
 * puts both back at the end.
 */
#include "MediaFileInfo.h"
#include "MediaFileInfoDelegate.h"
#include "MediaFileInfoModel.h"
#include "NlSkin.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The item size the application style sheet gives the media lists.
const char* const kListSheet =
    "QListView#MediaFileInfoIconView { background: transparent; border: none; }"
    "QListView#MediaFileInfoIconView::item { width: 228px; height: 184px; padding-right: 16px; "
    "padding-bottom: 16px; }";

// Fields not set here keep their defaults, such as a size of -1 and an unchecked state, and tests
// set the others they need.
MediaFileInfo record(const QString& name, quint64 time, int kind = MediaFileInfo::Screenshot)
{
    MediaFileInfo info;
    info.name = name;
    info.time = time;
    info.kind = kind;
    return info;
}

// Reads the names through the display role, as a view would, so it checks the row order the model
// presents and not its internal list.
QStringList names(const MediaFileInfoModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << model.index(row).data(Qt::DisplayRole).toString();
    }
    return out;
}

TEST(MediaFileInfoModelTest, SortsByTimeBothWaysAndKeepsEqualTimesInOrder)
{
    MediaFileInfoModel model;
    // 2^32 + 1 is newer than every 32-bit time: the sort compares 64 bits.
    model.setMediaFileList({record("b", 200), record("old", 100), record("c", 200),
                            record("huge", (quint64(1) << 32) + 1), record("new", 300)});
    // Created after the list is set, because setting it resets the model as well. The count of 2
    // then belongs to the two sorts.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

    model.sort(0, Qt::DescendingOrder);
    // b and c share time 200 and keep their inserted order in both directions, so a descending
    // sort is not simply the ascending one reversed. Cut to 32 bits, the time of huge would be 1
    // and it would land last here.
    EXPECT_EQ(names(model), QStringList({"huge", "new", "b", "c", "old"}));
    // The list has one sort key, so a column of 5 gives the same time sort as column 0.
    model.sort(5, Qt::AscendingOrder);
    EXPECT_EQ(names(model), QStringList({"old", "b", "c", "new", "huge"}));
    EXPECT_EQ(resets.count(), 2);
}

TEST(MediaFileInfoModelTest, SortingAnEmptyOrSingleListStillResets)
{
    MediaFileInfoModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.sort(0, Qt::DescendingOrder);
    model.setMediaFileList({record("only", 5)});
    model.sort(0, Qt::AscendingOrder);
    // One reset each for sorting the empty model, setting the list and sorting the single entry. A
    // sort with nothing to reorder must not skip its reset.
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(names(model), QStringList({"only"}));
}

TEST(MediaFileInfoModelTest, SetDataChangesOnlyRowsThatExist)
{
    MediaFileInfoModel model;
    model.setMediaFileList({record("a", 1), record("b", 2)});
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

    // Row -1 and row == rowCount are outside; an index of another model
    // carries its row only.
    MediaFileInfoModel other;
    other.setMediaFileList({record("x", 1), record("y", 2), record("z", 3)});
    EXPECT_FALSE(model.setData(QModelIndex(), QStringLiteral("no"), Qt::DisplayRole));
    EXPECT_FALSE(model.setData(other.index(2), QStringLiteral("no"), Qt::DisplayRole));
    EXPECT_EQ(names(model), QStringList({"a", "b"}));

    // The display role writes only the name of the record, while the user role below replaces the
    // whole record, its name included.
    EXPECT_TRUE(model.setData(model.index(1), QStringLiteral("renamed"), Qt::DisplayRole));
    MediaFileInfo checked = record("c", 9, MediaFileInfo::ScreenRecording);
    checked.checked = true;
    EXPECT_TRUE(model.setData(model.index(0), QVariant::fromValue(checked), Qt::UserRole));
    // True here means that the row exists, not that anything changed, so callers cannot use the
    // result to detect an edit.
    EXPECT_TRUE(model.setData(model.index(1), 42, Qt::DecorationRole)); // other roles change nothing
    EXPECT_EQ(names(model), QStringList({"c", "renamed"}));
    EXPECT_TRUE(model.index(0).data(Qt::UserRole).value<MediaFileInfo>().checked);

    // A value without a record gives a default one.
    EXPECT_TRUE(model.setData(model.index(0), QStringLiteral("text"), Qt::UserRole));
    const MediaFileInfo reset = model.index(0).data(Qt::UserRole).value<MediaFileInfo>();
    EXPECT_FALSE(reset.checked);
    // -1 marks an unknown size, which the delegate shows as dashes, so a default record is not
    // mistaken for an empty file.
    EXPECT_EQ(reset.size, -1);
    EXPECT_EQ(reset.kind, 0);
    // Not one of the accepted writes above emits dataChanged, so a view gets no notice of them
    // through this signal.
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(model.index(0).data(Qt::DecorationRole).isValid());
}

// Paints one card of a 244 by 200 item into an image.
QImage paintCard(const MediaFileInfo& info)
{
    MediaFileInfoModel model;
    model.setMediaFileList({info});
    MediaFileInfoDelegate delegate;
    QImage image(244, 200, QImage::Format_ARGB32);
    // Black differs from both the card and the badge colour, so a pixel the delegate failed to
    // paint cannot pass for either.
    image.fill(Qt::black);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    // The same size an item gets in the real list: 228 + 16 by 184 + 16.
    option.rect = QRect(0, 0, 244, 200);
    delegate.paint(&painter, option, model.index(0));
    // The painter must finish before the image is returned, since an image should not be copied or
    // read while it is still being painted on.
    painter.end();
    return image;
}

// A point inside the duration badge, left of its text.
QPoint badgeProbe()
{
    // The card rectangle comes from the delegate, so the probe follows its layout. The badge
    // starts 12 from the card's left and 30 above its bottom, and the probe lies 2 and 10 pixels
    // inside that corner.
    const QRect card = MediaFileInfoDelegate::cardArea(QRect(0, 0, 244, 200), MediaFileInfoDelegate::CardArea);
    return QPoint(card.x() + 12 + 2, card.y() + card.height() - 30 + 10);
}

TEST(MediaFileInfoDelegateTest, OnlyRecordingsCarryTheDurationBadge)
{
    const QColor badge(0x1E, 0x1E, 0x1E);
    const QColor card(0x29, 0x29, 0x29);
    struct Case
    {
        int kind;
        bool thumbnail;
        bool badge;
    };
    // The badge depends on the kind alone: a recording has it with or without a thumbnail, and the
    // other kinds, 0 included, do not.
    for (const Case& c : {Case{MediaFileInfo::Screenshot, false, false}, Case{MediaFileInfo::ScreenRecording, false, true},
                          Case{MediaFileInfo::ScreenRecording, true, true}, Case{MediaFileInfo::FrameworkEntry, false, false},
                          Case{MediaFileInfo::FrameworkEntryOther, false, false}, Case{0, false, false}}) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " thumbnail " << c.thumbnail);
        MediaFileInfo info = record(QStringLiteral("clip"), 1700000000, c.kind);
        // Every kind gets a duration text, so a missing badge is due to the kind and not to an
        // empty text.
        info.durationText = QStringLiteral("01:05");
        if (c.thumbnail) {
            // Narrow, so that the probe left of it shows the card.
            info.thumbnail = QPixmap(40, 20);
            info.thumbnail.fill(Qt::blue);
        }
        EXPECT_EQ(MediaFileInfoDelegate::showsDurationBadge(info), c.badge);
        EXPECT_EQ(MediaFileInfoDelegate::showsRecordingPicture(info),
                  c.kind == MediaFileInfo::ScreenRecording && !c.thumbnail);
        EXPECT_EQ(paintCard(info).pixelColor(badgeProbe()), c.badge ? badge : card);
    }
}

TEST(MediaFileInfoDelegateTest, PressesCountOnTheCardOnly)
{
    MediaFileInfoModel model;
    model.setMediaFileList({record("a", 1)});
    MediaFileInfoDelegate delegate;
    QSignalSpy pressed(&delegate, &MediaFileInfoDelegate::sigMousePressed);
    QSignalSpy released(&delegate, &MediaFileInfoDelegate::sigMouseReleased);
    QSignalSpy doubled(&delegate, &MediaFileInfoDelegate::sigDoubleClicked);
    QStyleOptionViewItem option;
    option.rect = QRect(10, 20, 244, 200);
    const QModelIndex index = model.index(0);
    // Calls editorEvent directly, without a view, so the return value shows whether the delegate
    // took the event.
    auto send = [&](QEvent::Type type, QPoint pos) {
        QMouseEvent event(type, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        return delegate.editorEvent(&event, &model, option, index);
    };

    const QPoint onCard(20, 30);
    // The item starts at y = 20, so offsets of 128 and 156 plus 10 land in the name line at 158
    // and the info line at 186, both below the card.
    const QPoint onName(20, 20 + 128 + 10);
    const QPoint onInfo(20, 20 + 156 + 10);
    EXPECT_TRUE(send(QEvent::MouseButtonPress, onCard));
    EXPECT_TRUE(send(QEvent::MouseButtonRelease, onCard));
    // The double click is taken, yet sigDoubleClicked stays silent, as the count of 0 at the end
    // shows.
    EXPECT_TRUE(send(QEvent::MouseButtonDblClick, onCard));
    EXPECT_FALSE(send(QEvent::MouseButtonPress, onName));
    EXPECT_FALSE(send(QEvent::MouseButtonPress, onInfo));
    // A plain QEvent, not a mouse event, so the delegate has to check the type before it reads a
    // position.
    QEvent other(QEvent::HoverEnter);
    EXPECT_FALSE(delegate.editorEvent(&other, &model, option, index));

    ASSERT_EQ(pressed.count(), 1);
    // The signal carries the rectangle of the whole item, not that of the card on which the press
    // has to land.
    EXPECT_EQ(pressed.at(0).at(1).toRect(), option.rect);
    EXPECT_EQ(pressed.at(0).at(2).toInt(), 0);
    EXPECT_EQ(released.count(), 1);
    EXPECT_EQ(doubled.count(), 0);
}

TEST(MediaFileInfoDelegateTest, UnknownSizeShowsDashes)
{
    EXPECT_EQ(MediaFileInfoDelegate::sizeText(-1), QStringLiteral("--"));
    // 2048 / 1024 = 2, shown with two decimals and no space before the unit.
    EXPECT_EQ(MediaFileInfoDelegate::sizeText(2048), QStringLiteral("2.00KB"));
}

TEST(MediaFileInfoDelegateTest, PicturesInChineseAndEnglish)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/mediafilelist"));
    QDir().mkpath(folder);
    // Kept because the skin is applied to the whole application and would otherwise stay on for
    // later tests.
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);

    QPixmap screenshot(480, 270);
    screenshot.fill(QColor(0x3A, 0x6E, 0xA5));
    QList<MediaFileInfo> list;
    MediaFileInfo shot = record(QStringLiteral("Screenshot_20240312_101500.png"), 1710238500);
    shot.size = 734003;
    shot.thumbnail = screenshot.scaledToWidth(240);
    shot.checked = true;
    MediaFileInfo recording = record(QStringLiteral("Record_20240312.mp4"), 1710238800, MediaFileInfo::ScreenRecording);
    recording.size = 52428800;
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The text is set separately, so the two
    // must be kept in step by hand.
    recording.duration = 3725;
    recording.durationText = QStringLiteral("01:02:05");
    MediaFileInfo framework = record(QStringLiteral("fuse.mkf"), 1710239000, MediaFileInfo::FrameworkEntry);
    // Added oldest first, so the descending sort below has to turn the order round before the
    // picture is taken.
    list << shot << recording << framework;

    for (bool english : {false, true}) {
        // Set before the widgets are built, so that they start out in the right language.
        ASSERT_TRUE(nltest::useEnglish(english));
        // The start page's dark background behind the transparent list.
        QWidget host;
        host.setStyleSheet(QStringLiteral("QWidget#host { background: #1E1E1E; }"));
        host.setObjectName(QStringLiteral("host"));
        host.setAttribute(Qt::WA_StyledBackground, true);
        auto* layout = new QVBoxLayout(&host);
        // The host owns the view, while the model and delegate below are locals, because a view
        // takes ownership of neither.
        QListView& view = *new QListView(&host);
        layout->addWidget(&view);
        view.setObjectName(QStringLiteral("MediaFileInfoIconView"));
        view.setViewMode(QListView::IconMode);
        view.setResizeMode(QListView::Adjust);
        view.setWrapping(true);
        view.setStyleSheet(QString::fromLatin1(kListSheet));
        MediaFileInfoModel model;
        MediaFileInfoDelegate delegate;
        view.setItemDelegate(&delegate);
        view.setModel(&model);
        // Filled only after the view is attached, so the view has to pick up the entries and the
        // sort through the model's resets.
        model.setMediaFileList(list);
        model.sort(0, Qt::DescendingOrder);
        host.resize(800, 460);
        host.show();
        // Lets the show and layout events run, as the item rectangles are not settled before that.
        QCoreApplication::processEvents();
        // The style sheet's item size plus its padding, 228 + 16 by 184 + 16, which is the size
        // the painting tests above assume.
        EXPECT_EQ(view.visualRect(model.index(0)).size(), QSize(244, 200));
        EXPECT_TRUE(host.grab().save(
            QDir(folder).filePath(english ? QStringLiteral("mediaList_en.png") : QStringLiteral("mediaList_zh.png"))));
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
}

} // namespace
