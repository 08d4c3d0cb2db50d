// The calibration window without a scanner: page switching, the exit
// question, closes from outside, the tracker flow, the refusal without a
// device, the order of destruction, and the step guide table.
#include "CalibScannerProxy.h"
#include "CalibScannerPageCalib.h"
#include "CalibStepGuides.h"
#include "CalibStepPlans.h"
#include "CalibrationCameraMgr.h"
#include "CalibrationMainPage.h"
#include "CalibrationScannerModel.h"
#include "CalibrationScannerPageBase.h"

#include "DialogAnswerer.h"
#include "NlMessageBox.h"
#include "TestSupport.h"
#include "UiLanguage.h"
#include "WidgetTitleBar.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <utility>

namespace {

// A page that notes when it is entered ("+id") and left ("-id"), and that
// reads the run model when it goes (the model must still be there).
class ProbePage : public CalibrationScannerPageBase
{
public:
    ProbePage(int pageId, QStringList& pageLog, CalibrationMainPage* window)
        : CalibrationScannerPageBase(window->runModel(), window, window)
        , id(pageId)
        , log(pageLog)
    {
    }
    // The reading goes into a static because the page is gone by the time a test looks at it. The
    // destructor must not write to log: that list is a member of ProbeWindow and dies before the
    // base class destructors run, while pages that are still alive then go later.
    ~ProbePage() override { lastCheckType = model->getCheckType(); }

    void enterPage() override { log << QStringLiteral("+%1").arg(id); }
    void leavePage() override { log << QStringLiteral("-%1").arg(id); }

    static int lastCheckType;

private:
    int id;
    // The list belongs to the window, so the pages of one window share it and the order across
    // pages can be checked, such as "-8" before "+7".
    QStringList& log;
};

// -1 means that no page has read the model yet. A model without a run reads 0, so the two cannot
// be confused.
int ProbePage::lastCheckType = -1;

// The window with probe pages.
class ProbeWindow : public CalibrationMainPage
{
public:
    ProbeWindow(bool tracker, QWidget* startPage)
        : CalibrationMainPage(tracker, startPage)
    {
    }

    QStringList log;

    // The page the stack shows (its id), 0 for none.
    int shownPageId() const
    {
        const auto* stack = findChild<QStackedLayout*>();
        for (int id : {PageBoardQr, PageCalib, PageEnd}) {
            // The test of page(id) is needed: an empty stack has a null current widget and an
            // unregistered id has a null page, and two nulls would compare equal and pass for a
            // shown page.
            if (stack && page(id) && stack->currentWidget() == page(id)) {
                return id;
            }
        }
        return PageNone;
    }

    QPushButton* closeButton() const { return findChild<QPushButton*>(QStringLiteral("titleCloseBtn")); }

protected:
    // Puts a probe in the place of a real page. The override is reached because the pages are
    // built in initUi, after the constructors are done; a call from the base constructor would not
    // get here.
    CalibrationPageBase* createPage(int pageId) override { return new ProbePage(pageId, log, this); }
};

// Answers the message boxes that open, in order, from a timer: each answer
// first sees the box, then gives the value (0: leave it open).
class BoxDriver
{
public:
    using Answer = std::function<int(NlMessageBox*)>;

    // The question runs its own event loop inside the call that opens it, so the test's next line
    // waits until the box closes. A timer still fires in that inner loop and can answer from
    // there.
    BoxDriver()
    {
        timer.setInterval(5);
        // The lambda keeps a bare this, which holds because the timer is a member: it stops and
        // dies together with the driver.
        QObject::connect(&timer, &QTimer::timeout, [this] { poll(); });
        timer.start();
    }

    void queue(Answer answer) { answers.push_back(std::move(answer)); }
    // Queues a fixed answer. The value goes to the box as the clicked button, except 0, which
    // delivers no click.
    void queue(int value)
    {
        queue([value](NlMessageBox*) { return value; });
    }
    int boxesSeen() const { return seen; }

    static QStringList texts(NlMessageBox* box)
    {
        QStringList all;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                all << label->text();
            }
        }
        for (QPushButton* button : box->findChildren<QPushButton*>()) {
            if (!button->text().isEmpty()) {
                all << button->text();
            }
        }
        return all;
    }

private:
    void poll()
    {
        auto* box = qobject_cast<NlMessageBox*>(QApplication::activeModalWidget());
        // A box left open is met again at each tick, 5 ms apart. Without this test it would be
        // counted again and would use up the answer meant for the next box.
        if (!box || box == answered) {
            return;
        }
        answered = box;
        ++seen;
        // With no answer queued the box is still counted but stays open, so a test that expects no
        // question must not get one, or the call that opened it does not return.
        const int value = answers.empty() ? 0 : answers.front()(box);
        if (!answers.empty()) {
            // The answer is removed before the click is delivered, so a box that opens as a result
            // of the click meets the next answer in the queue.
            answers.erase(answers.begin());
        }
        if (value != 0) {
            box->slotHandleButtonClicked(value);
        }
    }

    QTimer timer;
    std::vector<Answer> answers;
    // A QPointer turns null when the box is destroyed, so a later box that happens to get the same
    // address is not taken for the old one.
    QPointer<NlMessageBox> answered;
    int seen = 0;
};

void flushDeletes()
{
    // deleteLater() posts a DeferredDelete event, which processEvents() called from the test body
    // does not deliver. Asking for that event type by name does, and the call after it handles
    // what the deletions have posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

class CalibrationWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { startPage.show(); }
    void TearDown() override
    {
        // The pointer is null if the window has already deleted itself on close, and deleting null
        // does nothing. A test may therefore end with the window open or gone.
        delete window.data();
        flushDeletes();
    }

    // A shown scanner window on its pages (initUi done), on page pageId.
    ProbeWindow* openOnPage(int pageId)
    {
        // Created with new because WA_DeleteOnClose makes the window delete itself; the QPointer
        // in the fixture shows whether that has happened.
        auto* w = new ProbeWindow(false, &startPage);
        window = w;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->initUi();
        // Hidden here so that a visible start page later proves that the window has handed control
        // back.
        startPage.hide();
        w->show();
        // Must come after initUi, since a switch before it finds no registered page and does
        // nothing.
        w->switchPage(pageId);
        // Drops the "+id" of the page just entered, so a test sees just what its own actions
        // cause.
        w->log.clear();
        return w;
    }

    QWidget startPage;
    QPointer<CalibrationMainPage> window;
};

} // namespace

TEST_F(CalibrationWindowTest, PageSwitchingEntersAndLeavesPagesByTheRules)
{
    struct Case
    {
        const char* what;
        bool initUi;
        std::vector<int> switches;
        QStringList log;
        // The page that was entered and not yet left. It parts from shownId in two cases: before
        // the first switch, and after a switch to 0, where the stack keeps the old page.
        int currentId;
        int shownId; // the page the stack shows
    };
    const std::vector<Case> cases = {
        {"before initUi nothing is registered", false, {PageBoardQr, PageCalib}, {}, PageNone, PageNone},
        {"built, nothing entered, the board page shows", true, {}, {}, PageNone, PageBoardQr},
        {"the same page twice is entered once", true, {PageBoardQr, PageBoardQr}, {"+8"}, PageBoardQr, PageBoardQr},
        {"0 leaves without entering, the page stays shown",
         true,
         {PageCalib, PageNone},
         {"+7", "-7"},
         PageNone,
         PageCalib},
        {"back from 0 enters again", true, {PageCalib, PageNone, PageCalib}, {"+7", "-7", "+7"}, PageCalib, PageCalib},
        {"8, 7, 9 in turn", true, {PageBoardQr, PageCalib, PageEnd}, {"+8", "-8", "+7", "-7", "+9"}, PageEnd, PageEnd},
        {"unregistered ids change nothing", true, {PageCalib, PageTrackerFirst, 5}, {"+7"}, PageCalib, PageCalib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each row, so no page or log entry carries over. It lives on the stack
        // and therefore must not get WA_DeleteOnClose.
        ProbeWindow w(false, &startPage);
        if (c.initUi) {
            w.initUi();
        }
        for (int id : c.switches) {
            w.switchPage(id);
        }
        // Compares order as well as content. For 7 followed by two unregistered ids the log stays
        // at "+7": a refused switch must not leave the current page first.
        EXPECT_EQ(w.log, c.log);
        EXPECT_EQ(w.currentPageId(), c.currentId);
        EXPECT_EQ(w.shownPageId(), c.shownId);
    }
}

TEST_F(CalibrationWindowTest, BuildingTwiceKeepsOnePageEachAndTheTitleBarItsOwn)
{
    ProbeWindow* w = openOnPage(PageBoardQr);
    // The second call, after the one in openOnPage. It must neither add pages to the stack nor
    // connect the title bar's signals again.
    w->initUi();
    EXPECT_EQ(w->findChild<QStackedLayout*>()->count(), 3);
    EXPECT_EQ(w->objectName(), QStringLiteral("calibMainWidget"));
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(w->findChild<QPushButton*>(QStringLiteral("titleHideBtn"))->isVisible());
    // The bar's maximise toggles, once per signal.
    auto* bar = w->findChild<WidgetTitleBar*>();
    ASSERT_NE(bar, nullptr);
    // A doubled connection would toggle twice per signal and end where it began, so the first
    // pass, which expects maximised, would fail.
    for (const bool maximised : {true, false, true}) {
        emit bar->sigMaxOrNormal();
        EXPECT_EQ(bool(w->windowState() & Qt::WindowMaximized), maximised);
    }
    BoxDriver boxes;
    boxes.queue(CalibScannerProxy::kStayAnswer);
    w->closeButton()->click();
    // One click, one question. A close button connected twice would bring up a second box.
    EXPECT_EQ(boxes.boxesSeen(), 1);
    EXPECT_TRUE(w->isVisible());
}

TEST_F(CalibrationWindowTest, TitleBarCloseAsksExceptOnTheResultPage)
{
    struct Case
    {
        const char* what;
        int pageId;
        int answer; // 0: no question expected
        bool leaves;
    };
    const Case cases[] = {
        {"board page, cancel keeps it", PageBoardQr, CalibScannerProxy::kStayAnswer, false},
        {"capture page, cancel keeps it", PageCalib, CalibScannerProxy::kStayAnswer, false},
        {"board page, OK leaves", PageBoardQr, CalibScannerProxy::kExitAnswer, true},
        {"capture page, OK leaves", PageCalib, CalibScannerProxy::kExitAnswer, true},
        {"result page leaves without asking", PageEnd, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProbeWindow* w = openOnPage(c.pageId);
        BoxDriver boxes;
        QStringList question;
        bool maskShown = false;
        // For the result page nothing is queued; a box would show up in the count.
        if (c.answer != 0) {
            boxes.queue([&, answer = c.answer](NlMessageBox* box) {
                question = BoxDriver::texts(box);
                // Read while the box is open, because the mask is hidden again once click()
                // returns. Capturing the locals by reference works as the answer runs inside that
                // call.
                maskShown = w->maskLabel()->isVisible();
                return answer;
            });
        }
        w->closeButton()->click();
        EXPECT_EQ(boxes.boxesSeen(), c.answer != 0 ? 1 : 0);
        if (c.answer != 0) {
            EXPECT_TRUE(maskShown);
            EXPECT_TRUE(question.contains(QStringLiteral("确定退出标定")));
            EXPECT_TRUE(question.contains(QStringLiteral("点击确定将退出当前标定，已采集的数据将不会保存")));
            EXPECT_TRUE(question.contains(QStringLiteral("确定2")));
            EXPECT_TRUE(question.contains(QStringLiteral("取消")));
        }
        // Reading w is still valid after a leave: WA_DeleteOnClose defers the deletion, and the
        // window lives until flushDeletes below.
        EXPECT_FALSE(w->maskLabel()->isVisible());
        if (c.leaves) {
            // The page is left before the scanner leaves calibration mode;
            // without a scanner the leave ends at once.
            EXPECT_EQ(w->log, QStringList{QStringLiteral("-%1").arg(c.pageId)});
            EXPECT_TRUE(startPage.isVisible());
            flushDeletes();
            EXPECT_TRUE(window.isNull());
        } else {
            EXPECT_TRUE(w->log.isEmpty());
            EXPECT_EQ(w->currentPageId(), c.pageId);
            EXPECT_TRUE(w->isVisible());
            EXPECT_FALSE(startPage.isVisible());
            // A window that stayed has to go before the next row opens its own, as the fixture
            // keeps track of one window at a time.
            delete w;
        }
        // Puts back the state of SetUp for the next row.
        startPage.show();
    }
}

TEST_F(CalibrationWindowTest, TheQuestionClosesWhenTheRunEnds)
{
    ProbeWindow* w = openOnPage(PageBoardQr);
    BoxDriver boxes;
    boxes.queue([w](NlMessageBox*) {
        // The emission comes from the box's own event loop, after this answer has returned 0 and
        // left the box open. With w as context the call is dropped if the window dies first.
        QTimer::singleShot(0, w, [w] { emit w->runModel()->sigUninit(); });
        return 0;
    });
    w->slotScreenClose();
    EXPECT_EQ(boxes.boxesSeen(), 1);
    auto* proxy = qobject_cast<CalibScannerProxy*>(w->flowController());
    ASSERT_NE(proxy, nullptr);
    // Waits for the pointer to clear instead of checking at once, which leaves room for a box that
    // goes through the event loop to be removed.
    EXPECT_TRUE(nltest::waitUntil([&] { return proxy->exitQuestion() == nullptr; }, 2000));
    // Closed, not answered: the run goes on as it was.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->currentPageId(), PageBoardQr);
    EXPECT_TRUE(w->log.isEmpty());
}

TEST_F(CalibrationWindowTest, AWindowDeletedWhileItAsksTakesTheQuestionAlong)
{
    ProbeWindow* w = openOnPage(PageBoardQr);
    BoxDriver boxes;
    QPointer<NlMessageBox> question;
    boxes.queue([&](NlMessageBox* box) {
        question = box;
        // Deletes the window while slotScreenClose is still on the call stack, so that function
        // has to return without touching its own object. From here on w dangles and the test uses
        // the QPointers.
        QTimer::singleShot(0, [&] { delete window.data(); });
        return 0;
    });
    w->slotScreenClose();
    EXPECT_TRUE(window.isNull());
    flushDeletes();
    EXPECT_TRUE(question.isNull());
}

TEST_F(CalibrationWindowTest, ACloseFromOutsideAsksLikeTheTitleBar)
{
    ProbeWindow* w = openOnPage(PageCalib);
    BoxDriver boxes;
    boxes.queue(CalibScannerProxy::kStayAnswer);
    // The answers are used in order: the first close is answered with stay, the second with exit.
    boxes.queue(CalibScannerProxy::kExitAnswer);
    // The window manager's close is refused, then asked about.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(nltest::waitUntil([&] { return boxes.boxesSeen() == 1; }, 2000));
    // The driver raises its count before it delivers the click, so a count of 1 does not yet prove
    // that the answer took effect. This lets the rest run before the window is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->log.isEmpty());

    EXPECT_FALSE(w->close());
    EXPECT_TRUE(nltest::waitUntil([&] { return startPage.isVisible(); }, 2000));
    EXPECT_EQ(boxes.boxesSeen(), 2);
    flushDeletes();
    EXPECT_TRUE(window.isNull());
}

TEST_F(CalibrationWindowTest, TrackerFlowShowsTheWindowAndClosesWithoutAsking)
{
    auto* w = new ProbeWindow(true, &startPage);
    window = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Takes the place of initUi, show and switchPage in openOnPage. The stack shows its first page
    // afterwards, yet no page has been entered, which is why the log is empty and the current id
    // is PageNone.
    w->enterCalibration();
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(w->currentPageId(), PageNone);
    EXPECT_TRUE(w->log.isEmpty());
    EXPECT_EQ(w->shownPageId(), PageBoardQr);
    BoxDriver boxes;
    w->closeButton()->click();
    EXPECT_EQ(boxes.boxesSeen(), 0);
    EXPECT_TRUE(startPage.isVisible());
    flushDeletes();
    EXPECT_TRUE(window.isNull());
}

TEST_F(CalibrationWindowTest, WithoutAScannerTheRefusalEndsAtTheStartPage)
{
    for (const bool english : {false, true}) {
        SCOPED_TRACE(english ? "English" : "Chinese");
        // The language is set before the window opens because the refusal text is produced during
        // openWindow.
        ASSERT_TRUE(nltest::useEnglish(english));
        nltest::DialogAnswerer answers(QStringLiteral("calibwindow-refusal"));
        window = CalibrationMainPage::openWindow(false, &startPage);
        // Switched back before the assertions: a failed ASSERT returns from the test and would
        // otherwise leave English on for the tests that follow.
        nltest::useEnglish(false);
        // An ASSERT, because front() on an empty list is undefined.
        ASSERT_EQ(answers.seen().size(), 1u);
        const QString texts = answers.seen().front().texts;
        EXPECT_TRUE(texts.contains(english ? QStringLiteral("This device does not support calibration.")
                                           : QStringLiteral("当前设备未支持标定")))
            << texts.toStdString();
        // Checks both directions: the Chinese text must contain Han characters and the English one
        // must not.
        EXPECT_EQ(nltest::hasHan(texts), !english) << texts.toStdString();
        EXPECT_TRUE(startPage.isVisible());
        flushDeletes();
        EXPECT_TRUE(window.isNull());
    }
}

TEST_F(CalibrationWindowTest, ChildrenGoBeforeTheModelAndOnlyTheFirstWindowsManagerExists)
{
    // Reset because pages of earlier tests have written to this static too.
    ProbePage::lastCheckType = -1;
    auto* first = new ProbeWindow(false, &startPage);
    CalibrationCameraMgr* manager = CalibrationCameraMgr::instance();
    ASSERT_NE(manager, nullptr);
    auto* second = new ProbeWindow(false, &startPage);
    EXPECT_EQ(CalibrationCameraMgr::instance(), manager);
    // The second window alone gets pages, so the value read after its deletion comes from them.
    // The first has none, and its own deletion tests just the manager.
    second->initUi();
    delete second;
    // The pages read the model as they went.
    EXPECT_EQ(ProbePage::lastCheckType, 0);
    // The manager goes with the first window that created it, not with the last one alive, so
    // deleting the second must leave it in place.
    EXPECT_EQ(CalibrationCameraMgr::instance(), manager);
    delete first;
    EXPECT_EQ(CalibrationCameraMgr::instance(), nullptr);
}

TEST_F(CalibrationWindowTest, CapturePageStartsNoCheckOnAModelWithoutARun)
{
    // The real pages are built; the capture page's caption names it, and
    // a model that is not initialised takes no check type.
    CalibrationMainPage w(false, &startPage);
    w.initUi();
    w.switchPage(PageCalib);
    EXPECT_EQ(w.currentPageId(), PageCalib);
    EXPECT_EQ(w.runModel()->getCheckType(), 0);
    const auto* capture = w.findChild<CalibScannerPageCalib*>();
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(capture->titleLabel()->text(), QStringLiteral("精度检测"));
    // Leaves the capture page while the window and its model are whole, before w is destroyed at
    // the end of the scope.
    w.switchPage(PageNone);
}

// ---- step guides ----

namespace {

bool sameGuide(const CalibStepGuide& a, const CalibStepGuide& b)
{
    // The sizes must match first, since the loop below uses the index of a on b.
    if (a.checkTips.size() != b.checkTips.size()) {
        return false;
    }
    for (int i = 0; i < a.checkTips.size(); ++i) {
        const CalibCheckTip& x = a.checkTips[i];
        const CalibCheckTip& y = b.checkTips[i];
        if (x.path != y.path || x.text != y.text || x.isImage != y.isImage) {
            return false;
        }
    }
    return a.stepVideos == b.stepVideos && a.stepTexts == b.stepTexts && a.tipVideos == b.tipVideos
           && a.tipTexts == b.tipTexts && a.stepNames == b.stepNames && a.boardPosed == b.boardPosed;
}

bool sameTable(const CalibStepGuideTable& a, const CalibStepGuideTable& b)
{
    // Equal sizes, together with the lookup of each key of a in b, make the comparison work both
    // ways: an extra key in b would show in the size.
    if (a.size() != b.size()) {
        return false;
    }
    for (const auto& device : a) {
        // find() and not [], which would insert a missing key and does not work on a const map.
        const auto other = b.find(device.first);
        if (other == b.end() || other->second.size() != device.second.size()) {
            return false;
        }
        for (const auto& board : device.second) {
            const auto guide = other->second.find(board.first);
            if (guide == other->second.end() || !sameGuide(board.second, guide->second)) {
                return false;
            }
        }
    }
    return true;
}

std::set<std::pair<int, int>> keysOf(const CalibStepGuideTable& table)
{
    std::set<std::pair<int, int>> keys;
    for (const auto& device : table) {
        for (const auto& board : device.second) {
            keys.emplace(device.first, board.first);
        }
    }
    return keys;
}

// The model folder of a guide: the folder of its first step clip.
QString folderOf(const CalibStepGuide& guide)
{
    // Cuts off the last part of the path: "/m/kev3/a.mp4" gives "/m/kev3".
    return guide.stepVideos[0].section(QLatin1Char('/'), 0, -2);
}

} // namespace

TEST(CalibStepGuides, EveryWindowFillsTheSameTwentyEntries)
{
    // The table is shared by the whole process and other tests fill it by opening windows. It is
    // emptied before and after, so the result does not depend on the order of the tests.
    calibStepGuides().clear();
    QWidget startPage;
    {
        // The constructor alone fills the table, without initUi, and the entries outlast the
        // window.
        CalibrationMainPage first(false, &startPage);
    }
    const std::set<std::pair<int, int>> expected = {
        {1, 3},  {2, 3},  {4, 12}, {5, 4},  {5, 13}, {7, 4},   {8, 12},  {8, 13},  {9, 4},  {9, 13},
        {10, 4}, {10, 13}, {11, 12}, {11, 13}, {12, 4}, {12, 13}, {13, 4}, {14, 3}, {15, 4}, {16, 13},
    };
    EXPECT_EQ(keysOf(calibStepGuides()), expected);
    // A copy, as a reference would follow the second filling and compare the table with itself.
    // Check tips appended to existing entries instead of replaced would show up as a difference in
    // size.
    const CalibStepGuideTable once = calibStepGuides();
    {
        CalibrationMainPage second(false, &startPage);
    }
    EXPECT_TRUE(sameTable(calibStepGuides(), once));

    // A pair without an entry reads as an empty guide, which then stays.
    const CalibStepGuide& none = calibStepGuides()[5][12];
    EXPECT_TRUE(none.checkTips.isEmpty());
    EXPECT_FALSE(none.boardPosed);
    for (const QString& name : none.stepNames) {
        EXPECT_TRUE(name.isEmpty());
    }
    // 20 filled pairs and the one that the read of (5, 12) has inserted.
    EXPECT_EQ(keysOf(calibStepGuides()).size(), 21u);
    calibStepGuides().clear();
}

TEST(CalibStepGuides, ARunFindsItsFamilysOnlyEntryUnderAnotherBoardCode)
{
    calibStepGuides().clear();
    fillCalibStepGuides(calibStepGuides());
    // The laser scanner's board reads as code 4 before the new algorithm.
    EXPECT_EQ(&calibStepGuideOf(16, 4), &calibStepGuides()[16][13]);
    // Addresses are compared, so the lookup must return the table's own entry and not an equal
    // copy.
    EXPECT_EQ(&calibStepGuideOf(16, 13), &calibStepGuides()[16][13]);
    // A family of two entries has no single guide to fall back on, nor one
    // without any.
    EXPECT_TRUE(calibStepGuideOf(5, 12).stepNames[0].isEmpty());
    EXPECT_TRUE(calibStepGuideOf(17, 4).stepNames[0].isEmpty());
    // Asked again after the two misses: the pair must still lead to the filled entry.
    EXPECT_FALSE(calibStepGuideOf(16, 4).stepNames[0].isEmpty());
    calibStepGuides().clear();
}

TEST(CalibStepGuides, EntriesCarryTheirFamilysTextsFoldersAndChecks)
{
    CalibStepGuideTable table;
    fillCalibStepGuides(table);

    // Absolute paths beside the program.
    const QString media = calibMediaFolder();
    EXPECT_TRUE(QDir::isAbsolutePath(media));
    EXPECT_EQ(media, QCoreApplication::applicationDirPath() + QStringLiteral("/config/calibration/res"));
    EXPECT_EQ(folderOf(table[5][4]), media + QStringLiteral("/kev3"));
    EXPECT_EQ(table[5][4].tipVideos[4], media + QStringLiteral("/kev3/tip4.mp4"));

    // Shared folders.
    for (const auto& key : {std::make_pair(12, 13), std::make_pair(15, 4)}) {
        EXPECT_EQ(folderOf(table[key.first][key.second]), folderOf(table[5][13]));
    }
    EXPECT_EQ(folderOf(table[1][3]), folderOf(table[2][3]));
    EXPECT_EQ(folderOf(table[1][3]), media + QStringLiteral("/tosk"));
    // The far-camera clip lies in the far camera's folder, one spelling.
    EXPECT_EQ(calibFarCameraClip(), folderOf(table[11][12]) + QStringLiteral("/checkTipPlate.mp4"));
    EXPECT_EQ(folderOf(table[11][12]), media + QStringLiteral("/quendaF"));

    // (13, 4): level, left, forward, right, backward.
    const CalibStepGuide& forwardFirst = table[13][4];
    const std::array<QString, 5> names = {QStringLiteral("垂直"), QStringLiteral("左侧"), QStringLiteral("前侧"),
                                          QStringLiteral("右侧"), QStringLiteral("后侧")};
    EXPECT_EQ(forwardFirst.stepNames, names);
    // Steps 2 and 3 are swapped against (9, 4), which has right before forward, so the texts must
    // cross over together with the names.
    EXPECT_EQ(forwardFirst.stepTexts[2], table[9][4].stepTexts[3]);
    EXPECT_EQ(forwardFirst.stepTexts[3], table[9][4].stepTexts[2]);
    EXPECT_TRUE(forwardFirst.stepTexts[2].contains(QStringLiteral("向前俯30，")));

    // The laser scanner's board (the run reports 13): each group's name and
    // text say the tilt its plan asks (the angles its bars show), "水平放置"
    // first. A plus left/right angle is reached by tilting left, a plus
    // front/back angle by leaning forward (the move hints of the frame check).
    const CalibStepGuide& laser = table[16][13];
    EXPECT_EQ(laser.stepNames[0], QStringLiteral("水平放置"));
    EXPECT_EQ(laser.tipTexts, laser.stepTexts);
    const QJsonArray plan = QJsonDocument::fromJson(nl::builtInStepPlanText(nl::kPlanCodeLaserCalibration)).array();
    // A text that fails to parse gives an empty array, and the loop below would then pass without
    // checking anything.
    ASSERT_EQ(plan.size(), 15);
    for (const QJsonValue& value : plan) {
        const QJsonObject step = value.toObject();
        const int group = step.value(QStringLiteral("b_step")).toInt();
        // Group 0 is the level position; it has no direction to check and its name is tested
        // above.
        if (group == 0)
            continue;
        SCOPED_TRACE(testing::Message() << "group " << group);
        // The group indexes arrays of five, so a larger one must end the test here.
        ASSERT_LT(group, 5);
        const int lr = step.value(QStringLiteral("3_angleLR")).toInt();
        const int fb = step.value(QStringLiteral("4_angleFB")).toInt();
        // Exactly one of the two angles may differ from 0. That makes the sum below the tilt
        // itself: with lr = -30 and fb = 0 the angle is 30 and the text must ask for "向右倾斜30°".
        ASSERT_TRUE((lr == 0) != (fb == 0));
        const int angle = std::abs(lr + fb);
        QString name, asked;
        if (lr > 0) {
            name = QStringLiteral("左侧"), asked = QStringLiteral("向左倾斜%1°").arg(angle);
        } else if (lr < 0) {
            name = QStringLiteral("右侧"), asked = QStringLiteral("向右倾斜%1°").arg(angle);
        } else if (fb > 0) {
            // The forward text has its number without a degree sign, unlike the other three
            // directions, so the pattern leaves it out.
            name = QStringLiteral("前侧"), asked = QStringLiteral("向前俯%1").arg(angle);
        } else {
            name = QStringLiteral("后侧"), asked = QStringLiteral("向后仰%1°").arg(angle);
        }
        EXPECT_EQ(laser.stepNames[group], name);
        EXPECT_TRUE(laser.stepTexts[group].contains(asked)) << laser.stepTexts[group].toStdString();
    }

    struct ChecksCase
    {
        int device, board;
        bool boardPosed;
        int tips;
        const char* tilt;  // text of the third check
        const char* plate; // text of the fifth, if any
    };
    const char* hold = "相机倾斜调节指的是调整相机左右倾斜角度的操作，需要将相机倾斜角保持在0°";
    const char* prompt = "相机倾斜调节指的是调整相机左右倾斜角度的操作，请根据提示将红色游标移入白色指示位置";
    const char* four = "将四块标定板按图中所示形状摆放，将QUENDA相机对准十字中心进行远景相机精度检测";
    const char* one = "将一块标定板按图中所示形状摆放，将QUENDA相机对准板中心";
    const ChecksCase checks[] = {
        {5, 4, true, 4, hold, nullptr},      {7, 4, true, 4, hold, nullptr},  {12, 4, true, 4, hold, nullptr},
        {16, 13, false, 4, prompt, nullptr}, {8, 13, false, 5, hold, four},   {10, 4, false, 5, hold, one},
        {11, 13, false, 5, hold, four},      {14, 3, false, 4, prompt, nullptr},
    };
    for (const ChecksCase& c : checks) {
        SCOPED_TRACE(testing::Message() << c.device << "/" << c.board);
        const CalibStepGuide& guide = table[c.device][c.board];
        EXPECT_EQ(guide.boardPosed, c.boardPosed);
        // An ASSERT, because the third and the fifth entry are read by index below. The rows with
        // five tips are those that name a plate text.
        ASSERT_EQ(guide.checkTips.size(), c.tips);
        EXPECT_EQ(guide.checkTips[0].path, folderOf(guide) + QStringLiteral("/checkLight.png"));
        EXPECT_TRUE(guide.checkTips[0].isImage);
        for (int i = 1; i < guide.checkTips.size(); ++i) {
            EXPECT_FALSE(guide.checkTips[i].isImage);
            EXPECT_TRUE(guide.checkTips[i].path.endsWith(QStringLiteral(".mp4")));
        }
        EXPECT_EQ(guide.checkTips[2].text, QString::fromUtf8(c.tilt));
        if (c.plate) {
            EXPECT_EQ(guide.checkTips[4].text, QString::fromUtf8(c.plate));
            EXPECT_EQ(guide.checkTips[4].path, folderOf(guide) + QStringLiteral("/checkTipPlate.mp4"));
        }
    }
}

TEST(CalibStepGuides, EveryTextHasItsEnglish)
{
    ASSERT_TRUE(nltest::useEnglish(true));
    CalibStepGuideTable table;
    fillCalibStepGuides(table);
    // The texts are translated while the table is filled, so the language can go back before they
    // are checked.
    nltest::useEnglish(false);
    for (const auto& device : table) {
        for (const auto& board : device.second) {
            const CalibStepGuide& guide = board.second;
            QStringList texts;
            for (int i = 0; i < 5; ++i) {
                texts << guide.stepTexts[i] << guide.tipTexts[i] << guide.stepNames[i];
            }
            for (const CalibCheckTip& tip : guide.checkTips) {
                texts << tip.text;
            }
            for (const QString& text : texts) {
                // An empty text contains no Han characters and would pass the next check
                // unnoticed.
                EXPECT_FALSE(text.isEmpty());
                EXPECT_FALSE(nltest::hasHan(text)) << device.first << "/" << board.first << ": " << text.toStdString();
            }
        }
    }
}

TEST_F(CalibrationWindowTest, TheWindowsOwnTextsHaveTheirEnglish)
{
    ASSERT_TRUE(nltest::useEnglish(true));
    ProbeWindow* w = openOnPage(PageBoardQr);
    BoxDriver boxes;
    QStringList question;
    boxes.queue([&](NlMessageBox* box) {
        question = BoxDriver::texts(box);
        return CalibScannerProxy::kStayAnswer;
    });
    w->slotScreenClose();
    // The probe pages have no caption, so a second window with the real pages supplies it. It has
    // to be built while English is still on.
    CalibrationMainPage real(false, &startPage);
    real.initUi();
    const auto* capture = real.findChild<CalibScannerPageCalib*>();
    nltest::useEnglish(false);
    // The title, the message and two buttons make four. With a shorter list the loop below would
    // pass without having seen the question.
    ASSERT_GE(question.size(), 4);
    ASSERT_NE(capture, nullptr);
    question << capture->titleLabel()->text();
    for (const QString& text : question) {
        EXPECT_FALSE(nltest::hasHan(text)) << text.toStdString();
    }
}
