// The toast, the USB notice bar and the waiting dialog.
#include "NlToast.h"
#include "NlUsbToast.h"
#include "TestSupport.h"
#include "WaitingDialog.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct ToastHost {
    ToastHost()
    {
        widget.resize(800, 600);
        widget.show();
    }
    QWidget widget;
};

int textWidth(const QWidget* widget, const QString& text)
{
    return QFontMetrics(widget->font()).boundingRect(text).width();
}

} // namespace

TEST(NlToast, WidthAndPositionInsideTheParent)
{
    ToastHost host;
    const QString shortText = QStringLiteral("保存成功");
    NlToast::showToast(shortText, &host.widget, 3, 2000);
    NlToast* toast = NlToast::instance();
    EXPECT_EQ(toast->objectName(), QStringLiteral("nlToast"));
    EXPECT_EQ(toast->parentWidget(), &host.widget);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), shortText);
    EXPECT_EQ(toast->width(), textWidth(toast, shortText) + 70);

    QString longText;
    for (int i = 0; i < 20; ++i) {
        longText += QStringLiteral("the scanner lost tracking, move back ");
    }
    NlToast::showToast(longText, &host.widget, 3, 2000);
    EXPECT_EQ(toast->width(), 700);
    EXPECT_TRUE(toast->wordWrap());
    EXPECT_GT(toast->height(), 2 * QFontMetrics(toast->font()).height());

    struct Case {
        int position;
        std::function<QPoint(const QSize&)> expected;
    };
    const Case cases[] = {
        {1, [](const QSize& s) { return QPoint((800 - s.width()) / 2, 0); }},
        {2, [](const QSize&) { return QPoint(0, 300); }},
        {3, [](const QSize& s) { return QPoint((800 - s.width()) / 2, 300); }},
        {4, [](const QSize& s) { return QPoint((800 - s.width()) / 2, 600 - s.height() - 5); }},
        {9, [](const QSize&) { return QPoint(0, 0); }},
    };
    for (const Case& c : cases) {
        NlToast::showToast(shortText, &host.widget, c.position, 2000);
        EXPECT_EQ(toast->pos(), c.expected(toast->size())) << "position " << c.position;
    }
}

TEST(NlToast, NullParentLeavesThePreviousToast)
{
    ToastHost host;
    NlToast::showToast(QStringLiteral("第一条"), &host.widget, 4, 2000);
    NlToast* toast = NlToast::instance();
    const QRect geometry = toast->geometry();
    NlToast::showToast(QStringLiteral("第二条"), nullptr, 3, 2000);
    NlToast::showToastGlobal(QStringLiteral("第三条"), nullptr, QPoint(10, 10), 2000);
    EXPECT_EQ(toast->text(), QStringLiteral("第一条"));
    EXPECT_EQ(toast->geometry(), geometry);
    EXPECT_TRUE(toast->isVisible());
}

TEST(NlToast, GlobalToastCentredOnThePoint)
{
    ToastHost host;
    host.widget.move(40, 30);
    NlToast::setToastWidth(300);
    const QPoint global = host.widget.mapToGlobal(QPoint(400, 200));
    NlToast::showToastGlobal(QStringLiteral("已复制"), &host.widget, global, 2000);
    NlToast* toast = NlToast::instance();
    EXPECT_EQ(toast->width(), 300);
    EXPECT_EQ(toast->pos(), QPoint(400 - 150, 200));
}

TEST(NlToast, ShowingAgainRestartsTheFullDuration)
{
    ToastHost host;
    NlToast::showToast(QStringLiteral("一"), &host.widget, 3, 400);
    NlToast* toast = NlToast::instance();
    QTest::qWait(200);
    NlToast::showToast(QStringLiteral("二"), &host.widget, 3, 400);
    QElapsedTimer sinceSecond;
    sinceSecond.start();
    QTest::qWait(300); // past the first show's end
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(toast->text(), QStringLiteral("二"));
    ASSERT_TRUE(nltest::waitUntil([toast]() { return !toast->isVisible(); }, 5000));
    EXPECT_GE(sinceSecond.elapsed(), 360);
}

TEST(NlToast, DiesWithItsParentAndIsMadeAfresh)
{
    QPointer<NlToast> old;
    {
        ToastHost host;
        NlToast::showToast(QStringLiteral("一"), &host.widget, 3, 2000);
        old = NlToast::instance();
    }
    EXPECT_TRUE(old.isNull());
    ToastHost next;
    NlToast::showToast(QStringLiteral("二"), &next.widget, 3, 2000);
    EXPECT_EQ(NlToast::instance()->parentWidget(), &next.widget);
    EXPECT_EQ(NlToast::instance()->objectName(), QStringLiteral("nlToast"));
}

TEST(NlUsbToast, WidthRuleAndWrapping)
{
    NlUsbToast bar;
    auto* label = bar.findChild<QLabel*>(QStringLiteral("NlUsbToastLabel"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(label->font());

    const QString shortText = QStringLiteral("USB 2.0");
    bar.setText(shortText);
    const int shortWidth = metrics.boundingRect(shortText).width();
    EXPECT_EQ(bar.width(), shortWidth + 82);
    EXPECT_EQ(label->text(), shortText);
    EXPECT_EQ(label->minimumHeight(),
              metrics.boundingRect(QRect(0, 0, shortWidth, 100000), Qt::TextWordWrap, shortText).height());

    const QString longText =
        QStringLiteral("检测到连接的电脑USB 接口传输速率较低, 请使用USB 3.0接口，或去掉Type-c转接头重新尝试");
    bar.setText(longText);
    EXPECT_EQ(bar.width(), 400);
    const int wrapped = metrics.boundingRect(QRect(0, 0, 318, 100000), Qt::TextWordWrap, longText).height();
    EXPECT_EQ(label->minimumHeight(), wrapped);
    EXPECT_GT(wrapped, metrics.height());
}

// The label's height is measured in the font its style sheet gives it, so a
// long text in a larger font is not cut off.
TEST(NlUsbToast, HeightFollowsTheStyledFont)
{
    NlUsbToast bar;
    bar.setStyleSheet(QStringLiteral("QLabel#NlUsbToastLabel { font-size: 22px; }"));
    auto* label = bar.findChild<QLabel*>(QStringLiteral("NlUsbToastLabel"));
    ASSERT_NE(label, nullptr);
    const QString text = QStringLiteral("The USB port of this computer is slow. Please use a USB 3.0 port, or remove "
                                        "the Type-C adapter and try again.");
    bar.setText(text);
    const QFontMetrics styled(label->font());
    ASSERT_EQ(label->font().pixelSize(), 22);
    const int needed = styled.boundingRect(QRect(0, 0, 318, 100000), Qt::TextWordWrap, text).height();
    EXPECT_GE(label->minimumHeight(), needed);
}

TEST(NlUsbToast, CloseButtonHidesAndSignalsOnce)
{
    QWidget owner;
    owner.resize(600, 400);
    auto* bar = new NlUsbToast(&owner);
    bar->setText(QStringLiteral("USB"));
    owner.show();
    ASSERT_TRUE(bar->isVisible());
    QSignalSpy closed(bar, &NlUsbToast::sigClose);
    auto* button = bar->findChild<QPushButton*>(QStringLiteral("NlUsbToastBtn"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->size(), QSize(24, 24));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(closed.count(), 1);
}

TEST(WaitingDialog, SpinnerTextAndEscape)
{
    QWidget owner;
    WaitingDialog dialog(&owner, QStringLiteral("正在加载"));
    EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(dialog.testAttribute(Qt::WA_TranslucentBackground));
    const QList<QLabel*> labels = dialog.findChildren<QLabel*>(QStringLiteral("WaitingLabel"));
    ASSERT_EQ(labels.size(), 2);
    QMovie* movie = labels[0]->movie();
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->isValid());
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_EQ(movie->scaledSize(), QSize(25, 25));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("正在加载"));

    // Plain dialog keys: Escape rejects.
    QTimer::singleShot(0, &dialog, [&dialog]() { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}
