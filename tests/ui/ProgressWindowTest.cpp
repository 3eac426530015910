// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window, and the display that feeds it during a run.
#include <QApplication>
#include <QCloseEvent>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <vector>

#include "ui/ProgressDisplay.h"
#include "ui/unProgress.h"

using namespace std::chrono_literals;

namespace {

class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

}  // namespace

class ProgressWindowTest : public QObject {
    Q_OBJECT

private slots:
    void windowHasNoWayToBeClosed()
    {
        QWidget owner;
        TfmProgress progress(&owner);
        QCOMPARE(progress.windowTitle(), QStringLiteral("Пожалуйста, подождите..."));
        QCOMPARE(progress.minimumSize(), QSize(298, 43));
        QCOMPARE(progress.maximumSize(), QSize(298, 43));
        const Qt::WindowFlags flags = progress.windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        for (Qt::WindowType button : {Qt::WindowCloseButtonHint, Qt::WindowSystemMenuHint, Qt::WindowMinimizeButtonHint,
                                      Qt::WindowMaximizeButtonHint})
            QVERIFY(!flags.testFlag(button));
        QCOMPARE(progress.pbStatus->geometry(), QRect(12, 13, 274, 17));
        QCOMPARE(progress.pbStatus->minimum(), 0);
        QCOMPARE(progress.pbStatus->maximum(), 100);
        QCOMPARE(progress.pbStatus->value(), 0);

        owner.show();
        progress.show();
        QVERIFY(QTest::qWaitForWindowExposed(&progress));
        QVERIFY(!progress.close());
        QCloseEvent fromWindowManager;
        QApplication::sendEvent(progress.windowHandle(), &fromWindowManager);
        QTest::keyClick(&progress, Qt::Key_Escape);
        QTest::keyClick(&progress, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(progress.isVisible());
        progress.hide();  // only the program itself takes it away
        QVERIFY(!progress.isVisible());
    }

    void barClimbsThroughEveryPercentageAndRepaintsOnlyOnChange()
    {
        QProgressBar bar;
        bar.setRange(0, 100);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        PaintCounter counter(bar);
        std::chrono::nanoseconds now{};
        TProgressDisplay display(
            bar, [&now] { return now += 1ms; }, [] {});
        const int total = 701;  // not a multiple of 100: some percentages last longer than others
        std::vector<int> seen;
        for (int done = 1; done <= total; ++done) {
            const int percent = done * 100 / total;
            display.Report(percent);
            QCOMPARE(bar.value(), percent);
            if (seen.empty() || seen.back() != percent)
                seen.push_back(percent);
        }
        QCOMPARE(seen.size(), 101u);
        QCOMPARE(counter.paints, 101);
    }

    void eventsAreProcessedAtOnceThenAboutEvery15ms_data()
    {
        QTest::addColumn<int>("firstHalfNanoseconds");  // time one pixel takes
        QTest::addColumn<int>("secondHalfNanoseconds");
        QTest::newRow("fast pixels") << 200 << 200;
        QTest::newRow("ordinary pixels") << 5'000 << 5'000;
        QTest::newRow("slow pixels") << 1'000'000 << 1'000'000;
        QTest::newRow("pixels slower than the interval") << 40'000'000 << 40'000'000;
        QTest::newRow("run slows down") << 200 << 3'000'000;
        QTest::newRow("run speeds up") << 3'000'000 << 200;
    }

    void eventsAreProcessedAtOnceThenAboutEvery15ms()
    {
        QFETCH(int, firstHalfNanoseconds);
        QFETCH(int, secondHalfNanoseconds);
        QProgressBar bar;
        // Time passes with the pixels the run computes, not with the clock readings.
        std::chrono::nanoseconds now{};
        std::vector<std::chrono::nanoseconds> processed;
        TProgressDisplay display(
            bar, [&now] { return now; }, [&] { processed.push_back(now); });

        const std::chrono::nanoseconds runTime = 600ms;
        const std::chrono::nanoseconds first{firstHalfNanoseconds};
        const std::chrono::nanoseconds second{secondHalfNanoseconds};
        while (now < runTime) {
            now += now < runTime / 2 ? first : second;
            display.Report(static_cast<int>(100 * now / runTime));
        }

        QVERIFY(!processed.empty());
        QCOMPARE(processed.front(), first);
        // Never more often than every 15 ms, and never later than the first
        // pixel after that.
        const std::chrono::nanoseconds longest = std::max(first, second);
        const std::chrono::nanoseconds interval = TProgressDisplay::kEventInterval;
        const std::chrono::nanoseconds latest = std::max(interval, longest) + longest;
        for (std::size_t i = 1; i < processed.size(); ++i) {
            const std::chrono::nanoseconds gap = processed[i] - processed[i - 1];
            const QString shown = QString("gap %1 us").arg(gap.count() / 1000);
            QVERIFY2(gap >= interval, qPrintable(shown));
            QVERIFY2(gap <= latest, qPrintable(shown));
        }
        QVERIFY(runTime - processed.back() <= latest);
    }
};

QTEST_MAIN(ProgressWindowTest)
#include "ProgressWindowTest.moc"
