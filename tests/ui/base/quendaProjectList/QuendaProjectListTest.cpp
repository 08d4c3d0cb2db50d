/*
 * Checks a card grid of projects at several levels: the press rules as plain functions, the
 * model's order and data, the delegate's texts and badge size, and the view's signals and painted
 * pixels. A fixture fills a model with three projects and shows it in a view, so tests can send
 * mouse events to the viewport or sample a grab of it. Expected positions come from the same rule
 * functions the first test pins down. The interface language and the application style sheet are
 * shared by the whole process, so tests that change them put them back.
 */
#include "NlSkin.h"
#include "ProjectInfo.h"
#include "QUENDAProjectInfoIconDelegate.h"
#include "QUENDAProjectInfoIconView.h"
#include "QuendaCardRules.h"
#include "QuendaProjectInfoModel.h"
#include "UiLanguage.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// The item size the application style sheet gives the companion grid.
const char* const kGridSheet =
    "QListView#QuendaProjectInfoIconView { background: transparent; border: none; }"
    "QListView#QuendaProjectInfoIconView::item { width: 228px; height: 212px; padding-right: 16px; "
    "padding-bottom: 16px; }";

// The sheet's 228 x 212 item plus its 16 pixels of right and bottom padding. The card itself
// therefore covers x 0 to 227, and x 228 to 243 is padding.
const QRect kItem(0, 0, 244, 228);

nlPrj::ProjectInfo project(const QString& name, quint32 editTime, qint64 size = 1024)
{
    nlPrj::ProjectInfo info;
    info.name = name;
    info.sourceName = name;
    info.editTime = editTime;
    info.size = size;
    return info;
}

// Reads the names through the model's public data in row order, so one comparison checks both the
// sorting and what UserRole delivers.
QStringList names(const QAbstractItemModel& model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        out << model.index(row, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>().name;
    }
    return out;
}

// Maps a point to a code and the code to an action. Codes 0 and 1 both toggle the check mark, yet
// only 0 counts as handled, so the two must stay distinct.
TEST(QuendaCardRulesTest, PressPositionsGiveCodesAndActions)
{
    using quendacard::Press;
    struct Case
    {
        // Appears in the trace of a failing row, as the loop gives all rows the same source line.
        const char* where;
        QPoint pos;
        int code;
        Press press;
    };
    const QRect check = quendacard::area(kItem, quendacard::CheckArea);
    const QRect button = quendacard::area(kItem, quendacard::ButtonArea);
    const Case cases[] = {
        {"check mark", check.center(), 0, Press::ToggleCheck},
        {"check area's lower right corner", check.bottomRight(), 0, Press::ToggleCheck},
        // The button place lies inside the check area: the check mark wins.
        {"button place", button.topLeft(), 0, Press::ToggleCheck},
        {"picture", QPoint(20, 20), 1, Press::ToggleCheck},
        {"picture's last row", QPoint(20, 147), 1, Press::ToggleCheck},
        {"name", QPoint(20, 160), -1, Press::None},
        {"info line", QPoint(20, 190), -1, Press::None},
        {"right padding", QPoint(235, 20), -1, Press::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        const int code = quendacard::hitCode(kItem, c.pos);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(quendacard::pressFor(code), c.press);
        EXPECT_EQ(quendacard::handled(code), c.code == 0);
    }
    // These codes come from no position in the table, so the mapping to an action is tested
    // directly. Code 2 stands for a number without an action.
    EXPECT_EQ(quendacard::pressFor(5), Press::More);
    EXPECT_EQ(quendacard::pressFor(7), Press::Delete);
    EXPECT_EQ(quendacard::pressFor(2), Press::None);
}

// Googletest builds a new fixture for each test, so check marks set in one test do not reach the
// next.
class QuendaGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The edit times set the row order the tests rely on: newest first gives Imported in row
        // 0, Plain in row 1 and Broken in row 2, the reverse of the order passed in.
        nlPrj::ProjectInfo failed = project(QStringLiteral("Broken"), 1710000000);
        failed.fetchFailed = true;
        nlPrj::ProjectInfo imported = project(QStringLiteral("Imported"), 1710300000, 52428800);
        imported.imported = true;
        imported.preview = QPixmap(340, 200);
        imported.preview.fill(QColor(0x3A, 0x6E, 0xA5));
        model.setProjectInfoList({failed, project(QStringLiteral("Plain"), 1710200000, -1), imported});

        view.setStyleSheet(QString::fromLatin1(kGridSheet));
        view.setHideMoreBtn(true);
        view.setHideDeleteBtn(true);
        view.setModel(&model);
        // Three items of 244 pixels take 732 of the 760, so they can share one line.
        view.resize(760, 300);
        view.show();
        // Lets the pending show and layout events run before any test asks for item rectangles.
        QCoreApplication::processEvents();
    }

    // The rectangle is in viewport coordinates, which suits both the mouse events sent to the
    // viewport and the pixels grabbed from it.
    QRect itemRect(int row) const { return view.visualRect(model.index(row, 0)); }
    bool checked(int row) const { return model.index(row, 0).data(Qt::DisplayRole).toBool(); }

    // Declared before the view so that it is destroyed after it; the view never outlives the model
    // it shows.
    QuendaProjectInfoModel model;
    QUENDAProjectInfoIconView view;
};

TEST_F(QuendaGridTest, PressesOnTheCardReachTheGridSignals)
{
    ASSERT_EQ(names(model), QStringList({"Imported", "Plain", "Broken"}));
    // Ties the real grid to the size of kItem. If the sheet no longer applied, the fixed offsets
    // below would hit other parts of the card.
    ASSERT_EQ(itemRect(1).size(), QSize(244, 228));
    QSignalSpy checks(&view, &QUENDAProjectInfoIconView::sigItemCheckboxClicked);
    QSignalSpy more(&view, &QUENDAProjectInfoIconView::sigItemMoreBtnClicked);
    QSignalSpy deletes(&view, &QUENDAProjectInfoIconView::sigItemDeleteBtnClicked);
    QSignalSpy doubles(&view, &QUENDAProjectInfoIconView::sigItemDoubleClicked);

    const QRect item = itemRect(1);
    const QPoint onCheck = quendacard::area(item, quendacard::CheckArea).center();
    const QPoint onPicture = item.topLeft() + QPoint(30, 30);
    const QPoint onName = item.topLeft() + QPoint(30, 165);

    // Three clicks, two toggles: the check mark turns the row on, the picture turns it off again,
    // and the name changes nothing. That is why two check signals are expected.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onCheck);
    EXPECT_TRUE(checked(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onPicture);
    EXPECT_FALSE(checked(1));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onName);
    EXPECT_FALSE(checked(1));
    ASSERT_EQ(checks.count(), 2);
    EXPECT_EQ(checks.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(more.count(), 0);

    // A double click counts on the picture only; on the check mark its
    // press toggles and nothing opens.
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onCheck);
    EXPECT_EQ(doubles.count(), 0);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, onPicture);
    EXPECT_EQ(doubles.count(), 1);

    // The codes the view understands beyond those a press gives.
    view.slotItemMousePressed(model.index(0, 0), QRect(), quendacard::MoreCode);
    // A different row from the call above, so the index in each signal shows which call caused it.
    view.slotItemMousePressed(model.index(2, 0), QRect(), quendacard::DeleteCode);
    // Taken only now because the double clicks above can add check signals too. The comparison
    // then covers the NoCode call alone.
    const int checksBefore = checks.count();
    view.slotItemMousePressed(model.index(0, 0), QRect(), quendacard::NoCode);
    ASSERT_EQ(more.count(), 1);
    EXPECT_EQ(more.at(0).at(0).value<QModelIndex>().row(), 0);
    ASSERT_EQ(deletes.count(), 1);
    EXPECT_EQ(deletes.at(0).at(0).value<QModelIndex>().row(), 2);
    EXPECT_EQ(checks.count(), checksBefore);
}

TEST_F(QuendaGridTest, FailedAndImportedCardsPaintTheirAreas)
{
    // Sampling by view coordinates holds while one image pixel equals one view pixel, that is, at
    // a device pixel ratio of 1.
    const QImage shot = view.viewport()->grab().toImage();
    const QColor card(0x29, 0x29, 0x29);
    const QColor badge(0xE6, 0x45, 0x45);
    auto colourAt = [&](QPoint p) { return QColor(shot.pixel(p)); };
    // QRect's bottom and right are inclusive, hence the <= in the loops. A result of 0 means the
    // area has one flat colour.
    auto countOther = [&](const QRect& area, const QColor& colour) {
        int other = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                other += QColor(shot.pixel(x, y)) != colour ? 1 : 0;
            }
        }
        return other;
    };
    auto countWhite = [&](const QRect& area) {
        int white = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                // Text edges are blended with the background, so a lightness limit is used instead
                // of pure white. The card colour, at 41, stays far below it.
                white += QColor(shot.pixel(x, y)).lightness() > 200 ? 1 : 0;
            }
        }
        return white;
    };

    // Failed card: failure picture and text, its name; no check mark, no
    // info line.
    const QRect failed = itemRect(2);
    // Around the check icon, clear of the picture's rounded corner.
    auto checkIcon = [](const QRect& item) {
        return quendacard::area(item, quendacard::CheckArea).adjusted(8, 8, -8, -8);
    };
    EXPECT_EQ(countOther(checkIcon(failed), card), 0);
    EXPECT_EQ(countWhite(quendacard::area(failed, quendacard::InfoArea)), 0);
    EXPECT_GT(countWhite(quendacard::area(failed, quendacard::NameArea)), 0);
    const QRect image = quendacard::area(failed, quendacard::FailureImageArea);
    int red = 0;
    for (int x = image.left(); x <= image.right(); ++x) {
        for (int y = image.top(); y <= image.bottom(); ++y) {
            const QColor c(shot.pixel(x, y));
            // White fails on its green part and the card colour on its red part, so only clearly
            // reddish pixels count.
            red += (c.red() > 180 && c.green() < 110) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 0);
    // The strip between the failure image and the end of the picture, without the right padding.
    // If the image ended at y 99, it would start at 100, be 48 high and end at 147. The 148 is a
    // viewport position here, so the row has to start at y 0.
    EXPECT_GT(countWhite(QRect(failed.x(), image.bottom() + 1, failed.width() - 16, 148 - image.bottom() - 1)), 0);

    // Plain card: check mark and info line, no badge.
    const QRect plain = itemRect(1);
    EXPECT_GT(countOther(checkIcon(plain), card), 0);
    EXPECT_GT(countWhite(quendacard::area(plain, quendacard::InfoArea)), 0);
    // x 220 is still inside the 228 pixel wide card, close to its right edge, where a badge would
    // show.
    EXPECT_EQ(colourAt(plain.topLeft() + QPoint(plain.width() - 24, 2)), card);

    // Imported card: the badge at the top right corner, over the picture.
    const QRect imported = itemRect(0);
    EXPECT_EQ(colourAt(imported.topLeft() + QPoint(imported.width() - 30, 2)), badge);
}

TEST(QuendaProjectInfoModelTest, RowsAreItsOwnAndSortWithoutBackgroundWork)
{
    // The recent-project list is empty: the rows still stay, and no size
    // or preview task is started for them.
    QuendaProjectInfoModel model;
    // Connected before the first fill so that its reset is counted as well.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    // b and c share an edit time and a and d share a size, so the expected orders also fix how
    // ties come out.
    model.setProjectInfoList({project("b", 20, 300), project("a", 30, 100), project("c", 20, 200), project("d", 10, 100)});
    EXPECT_EQ(names(model), QStringList({"a", "b", "c", "d"}));
    EXPECT_EQ(model.pendingTasks(), 0);

    model.sort(ProjectInfoModel::SizeColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(model), QStringList({"a", "d", "c", "b"}));
    model.sort(ProjectInfoModel::NameColumn, Qt::DescendingOrder);
    EXPECT_EQ(names(model), QStringList({"d", "c", "b", "a"}));
    // The projects have no path set, and the order left by the name sort is expected to stay.
    model.sort(ProjectInfoModel::PathColumn, Qt::AscendingOrder);
    EXPECT_EQ(names(model), QStringList({"d", "c", "b", "a"}));
    EXPECT_EQ(model.pendingTasks(), 0);
    // One fill and three sorts make four; further resets are accepted.
    EXPECT_GE(resets.count(), 4);

    // Check marks go through the base's column 0.
    EXPECT_TRUE(model.setData(model.index(1, 0), true, Qt::DisplayRole));
    EXPECT_TRUE(model.index(1, 0).data(Qt::UserRole).value<nlPrj::ProjectInfo>().checked);
}

TEST(QuendaProjectInfoIconDelegateTest, BadgeGrowsWithTheTranslatedText)
{
    ASSERT_TRUE(nltest::useEnglish(true));
    // Both texts are fetched while English is active and kept, because the language is switched
    // back before they are checked.
    const QString english = QUENDAProjectInfoIconDelegate::importedText();
    const QString failure = QUENDAProjectInfoIconDelegate::failureText();
    nltest::useEnglish(false);
    EXPECT_FALSE(nltest::hasHan(english));
    EXPECT_FALSE(nltest::hasHan(failure));
    EXPECT_EQ(QUENDAProjectInfoIconDelegate::importedText(), QStringLiteral("已导入"));
    // A text 40 wide gives a badge 56 wide. It starts at 244 - 72 = 172 and ends at 228, flush
    // with the card's right edge and clear of the padding.
    EXPECT_EQ(quendacard::importedBadge(kItem, 40), QRect(244 - 72, 0, 56, 19));
}

// Writes one picture per language for viewing. The pictures are not compared with anything; only
// the saving is checked.
TEST_F(QuendaGridTest, PicturesInChineseAndEnglish)
{
    const QString folder =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("artefacts/quendaprojectlist"));
    QDir().mkpath(folder);
    const QString previousSheet = qApp->styleSheet();
    NlSkin::apply(*qApp);
    // Checks the middle card so that the pictures show both states of the mark.
    model.setData(model.index(1, 0), true, Qt::DisplayRole);
    // The import page's dark background behind the transparent grid.
    QWidget host;
    host.setObjectName(QStringLiteral("host"));
    host.setStyleSheet(QStringLiteral("QWidget#host { background: #1E1E1E; }"));
    host.setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(&host);
    view.setParent(&host);
    layout->addWidget(&view);
    host.resize(800, 300);
    host.show();
    for (bool english : {false, true}) {
        ASSERT_TRUE(nltest::useEnglish(english));
        view.viewport()->update();
        QCoreApplication::processEvents();
        EXPECT_TRUE(host.grab().save(
            QDir(folder).filePath(english ? QStringLiteral("quendaGrid_en.png") : QStringLiteral("quendaGrid_zh.png"))));
    }
    nltest::useEnglish(false);
    qApp->setStyleSheet(previousSheet);
    layout->removeWidget(&view);
    // The view is a fixture member, while a QWidget deletes its children when destroyed. It has to
    // leave the host before the host goes out of scope, or it would be destroyed twice.
    view.setParent(nullptr);
}

} // namespace
