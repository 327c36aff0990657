// Work put off until a window has painted: it waits for the paint, runs once,
// and is dropped with a window that goes before it paints.
#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <utility>

#include "ui/WindowKit.h"

namespace {

class CountingWindow : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(AfterFirstPaint, RunsOnceAfterThePaintAndNotBefore) {
    CountingWindow window;
    window.resize(120, 80);
    int runs = 0, paintsSeenByTheRun = 0;
    kit::afterFirstPaint(&window, [&] {
        ++runs;
        paintsSeenByTheRun = window.paints;
    });
    QApplication::processEvents();
    EXPECT_EQ(runs, 0) << "a window not shown yet has not painted";

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
    EXPECT_EQ(paintsSeenByTheRun, 1) << "the window's first paint is over when the work runs";

    window.repaint();
    window.update();
    QTest::qWait(50);
    EXPECT_GE(window.paints, 2);
    EXPECT_EQ(runs, 1) << "later paints do not run it again";
}

// Sees each paint of a window before the filters installed earlier do.
class PaintHook : public QObject {
public:
    PaintHook(QWidget* window, std::function<void()> painted) : painted_(std::move(painted)) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted_();
        return false;
    }

private:
    std::function<void()> painted_;
};

TEST(AfterFirstPaint, AWindowGoneBeforeTheWorkRunsTakesItAlong) {
    auto window = std::make_unique<CountingWindow>();
    window->resize(120, 80);
    int runs = 0;
    bool gone = false;
    kit::afterFirstPaint(window.get(), [&] { ++runs; });
    // Queued at the first paint ahead of the work, so the window goes between the two.
    PaintHook hook(window.get(), [&] {
        QMetaObject::invokeMethod(qApp, [&] {
            window.reset();
            gone = true;
        }, Qt::QueuedConnection);
    });
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gone; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(runs, 0);
}

}  // namespace
