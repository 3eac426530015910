// SPDX-License-Identifier: GPL-3.0-or-later
// The two image views of the main window, headless through the scripted
// seam: scrolling, panning and zooming in step, the click that still opens
// and saves, what is drawn at each zoom, and the keys around them.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "ScriptedSeam.h"
#include "TestBitmaps.h"
#include "WindowFixture.h"
#include "ui/ImageView.h"
#include "ui/LinkedViews.h"
#include "ui/unMain.h"

namespace {

// A picture whose pixels differ from their neighbours, so that a view
// showing the wrong spot cannot pass for the right one.
orbelt::IndexedBitmap Pattern(int width, int height)
{
    orbelt::IndexedBitmap bitmap = UniformBitmap(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    return bitmap;
}

// Black and white pixels in turn, like a chess board of single pixels.
orbelt::IndexedBitmap Checkerboard(int width, int height)
{
    orbelt::IndexedBitmap bitmap = UniformBitmap(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            bitmap.Row(y)[x] = (x + y) % 2 == 0 ? 0 : 255;
    return bitmap;
}

void Wheel(TImageView* view, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPoint at = QPoint(50, 50))
{
    QWidget* viewport = view->viewport();
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(viewport, &wheel);
}

void Drag(TImageView* view, Qt::MouseButton button, QPoint from, QPoint to)
{
    QWidget* viewport = view->viewport();
    QTest::mousePress(viewport, button, Qt::NoModifier, from);
    // In two moves, as a hand does: the first one starts the drag.
    QTest::mouseMove(viewport, from + (to - from) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, button, Qt::NoModifier, to);
}

// The picture's point (in picture pixels) under a point of the view.
QPointF PicturePointAt(const TImageView* view, QPointF at)
{
    return (QPointF(view->Offset()) + at) / view->Zoom();
}

}  // namespace

class ImageViewsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TWindowFixture> fixture_;
    TScriptedSeam* seam_ = nullptr;
    TfmMain* main_ = nullptr;

    void Open(const orbelt::IndexedBitmap& bitmap, const QString& name = "source.bmp")
    {
        fixture_->Open(fixture_->WriteSource(name, bitmap));
        QVERIFY(!main_->img1->Empty());
    }

    void OpenAndRun(const orbelt::IndexedBitmap& bitmap)
    {
        Open(bitmap);
        main_->a_Run->trigger();
        QVERIFY(!main_->img2->Empty());
        QApplication::setActiveWindow(main_);
        QVERIFY(QTest::qWaitForWindowActive(main_));
        Settle();
    }

    // Scroll bars appear and disappear once the events queued by a change are through.
    static void Settle() { QCoreApplication::processEvents(); }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(main_, key, modifiers);
    }

    // Both views at the same zoom and the same spot.
    void VerifyInStep(double zoom, QPoint offset)
    {
        for (TImageView* view : {main_->img1, main_->img2}) {
            QCOMPARE(view->Zoom(), zoom);
            QCOMPARE(view->Offset(), offset);
        }
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        fixture_ = std::make_unique<TWindowFixture>();
        QVERIFY(fixture_->dir.isValid());
        seam_ = &fixture_->seam;
        main_ = &fixture_->windows.fmMain;
        QVERIFY(fixture_->ShowMain());
    }

    void cleanup() { fixture_.reset(); }

    void aFittingPictureShowsNoScrollBarsAndItsOwnPixels()
    {
        OpenAndRun(Pattern(5, 3));
        for (TImageView* view : {main_->img1, main_->img2}) {
            QVERIFY(!view->horizontalScrollBar()->isVisible());
            QVERIFY(!view->verticalScrollBar()->isVisible());
            QCOMPARE(view->viewport()->geometry(), view->rect());
            const QImage shown = view->viewport()->grab().toImage();
            QCOMPARE(shown.pixel(4, 2), view->Image().pixel(4, 2));
            QCOMPARE(shown.pixel(0, 0), view->Image().pixel(0, 0));
            // Around the picture: the panel's own colour.
            QCOMPARE(shown.pixel(5, 0), view->palette().color(QPalette::Window).rgb());
            QCOMPARE(shown.pixel(0, 3), view->palette().color(QPalette::Window).rgb());
        }
    }

    void aLargePictureScrollsInBothViewsTogether()
    {
        OpenAndRun(Pattern(1000, 900));
        for (TImageView* view : {main_->img1, main_->img2}) {
            QVERIFY(view->horizontalScrollBar()->isVisible());
            QVERIFY(view->verticalScrollBar()->isVisible());
        }
        const int notch = QApplication::wheelScrollLines() * main_->img1->verticalScrollBar()->singleStep();
        struct Case {
            const char* name;
            std::function<void()> act;
            QPoint offset;
        };
        TImageView* left = main_->img1;
        TImageView* right = main_->img2;
        const Case cases[] = {
            {"wheel down on the left",
             [&] {
                 Wheel(left, {0, -120});
             },
             {0, notch}},
            {"wheel down twice on the right",
             [&] {
                 Wheel(right, {0, -240});
             },
             {0, 2 * notch}},
            {"wheel up at the top",
             [&] {
                 Wheel(left, {0, 120});
             },
             {0, 0}},
            {"half notches add up",
             [&] {
                 Wheel(left, {0, -60});
                 Wheel(left, {0, -60});
             },
             {0, notch}},
            {"Shift+wheel goes sideways",
             [&] {
                 Wheel(right, {0, -120}, Qt::ShiftModifier);
             },
             {notch, 0}},
            {"a sideways wheel",
             [&] {
                 Wheel(left, {-120, 0});
             },
             {notch, 0}},
            {"middle-button drag",
             [&] {
                 Drag(left, Qt::MiddleButton, {200, 200}, {150, 120});
             },
             {50, 80}},
            {"left-button drag",
             [&] {
                 Drag(right, Qt::LeftButton, {200, 200}, {170, 100});
             },
             {30, 100}},
            {"scroll bar", [&] { right->verticalScrollBar()->setValue(123); }, {0, 123}},
            // The wider left panel reaches the end first; the right one stops with it.
            {"far past the end",
             [&] {
                 Drag(left, Qt::MiddleButton, {300, 300}, {-3000, -3000});
             },
             {left->horizontalScrollBar()->maximum(), left->verticalScrollBar()->maximum()}},
            {"far past the end on the right",
             [&] {
                 Drag(right, Qt::MiddleButton, {300, 300}, {-3000, -3000});
             },
             {left->horizontalScrollBar()->maximum(), left->verticalScrollBar()->maximum()}},
        };
        for (const Case& c : cases) {
            main_->views->Reset();
            c.act();
            for (TImageView* view : {left, right})
                QVERIFY2(view->Offset() == c.offset && view->Zoom() == 1.0,
                         qPrintable(QStringLiteral("%1: %2 at (%3, %4)")
                                        .arg(c.name, view->objectName())
                                        .arg(view->Offset().x())
                                        .arg(view->Offset().y())));
        }
        // Dragging is no click: nothing was opened or saved.
        QCOMPARE(seam_->fileQuestions.size(), 1u);
        QVERIFY(seam_->messages.empty());
    }

    void aClickStillOpensAndSaves()
    {
        OpenAndRun(Pattern(1000, 900));
        Wheel(main_->img1, {0, -120});
        const std::size_t before = seam_->fileQuestions.size();
        // A hand that trembles a little still clicks.
        Drag(main_->img1, Qt::LeftButton, {100, 100}, {102, 101});
        QCOMPARE(seam_->fileQuestions.size(), before + 1);
        QVERIFY(!seam_->fileQuestions.back().save);
        QTest::mouseClick(main_->img2->viewport(), Qt::LeftButton, Qt::NoModifier, {100, 100});
        QCOMPARE(seam_->fileQuestions.size(), before + 2);
        QVERIFY(seam_->fileQuestions.back().save);
        // The middle button never clicks.
        QTest::mouseClick(main_->img1->viewport(), Qt::MiddleButton, Qt::NoModifier, {100, 100});
        QCOMPARE(seam_->fileQuestions.size(), before + 2);
    }

    void zoomKeysAndCtrlWheelStepBothViews()
    {
        OpenAndRun(Pattern(1000, 900));
        struct Case {
            const char* name;
            std::function<void()> act;
            double zoom;
        };
        const Case cases[] = {
            {"Ctrl++", [&] { Key(Qt::Key_Plus); }, 1.5},
            {"Ctrl+=", [&] { Key(Qt::Key_Equal); }, 2.0},
            {"keypad +", [&] { Key(Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier); }, 3.0},
            {"Ctrl+wheel up",
             [&] {
                 Wheel(main_->img2, {0, 120}, Qt::ControlModifier);
             },
             4.0},
            {"Ctrl+-", [&] { Key(Qt::Key_Minus); }, 3.0},
            {"Ctrl+wheel down twice",
             [&] {
                 Wheel(main_->img1, {0, -240}, Qt::ControlModifier);
             },
             1.5},
            {"Ctrl+0", [&] { Key(Qt::Key_0); }, 1.0},
            {"Ctrl+- below 100 %", [&] { Key(Qt::Key_Minus); }, 2.0 / 3},
        };
        for (const Case& c : cases) {
            c.act();
            QVERIFY2(main_->img1->Zoom() == c.zoom, c.name);
            QCOMPARE(main_->img2->Zoom(), c.zoom);
            QCOMPARE(main_->img2->Offset(), main_->img1->Offset());
        }
    }

    void ctrlWheelZoomsAroundThePointer()
    {
        OpenAndRun(Pattern(1000, 900));
        main_->views->Reset();
        Wheel(main_->img2, {0, -360});  // somewhere in the middle
        const QPoint pointer(150, 120);
        const QPointF spot = PicturePointAt(main_->img2, pointer);
        for (const int angle : {120, 120, 120, -120}) {
            Wheel(main_->img2, {0, angle}, Qt::ControlModifier, pointer);
            const QPointF now = PicturePointAt(main_->img2, pointer);
            QVERIFY2(std::abs(now.x() - spot.x()) < 1 && std::abs(now.y() - spot.y()) < 1,
                     qPrintable(QStringLiteral("(%1, %2) moved to (%3, %4) at %5")
                                    .arg(spot.x())
                                    .arg(spot.y())
                                    .arg(now.x())
                                    .arg(now.y())
                                    .arg(main_->img2->Zoom())));
            QCOMPARE(main_->img1->Offset(), main_->img2->Offset());
        }
        QCOMPARE(main_->img1->Zoom(), 2.0);
    }

    void anEmptyResultViewKeepsTheSourcesSpot()
    {
        Open(Pattern(1000, 900));  // no run: the right view is empty
        Wheel(main_->img1, {-240, -240});
        const QPoint offset = main_->img1->Offset();
        QVERIFY(offset != QPoint(0, 0));
        // Scrolling over the empty view, or a drag there, moves nothing.
        Wheel(main_->img2, {0, -120});
        Drag(main_->img2, Qt::MiddleButton, {200, 200}, {100, 100});
        QCOMPARE(main_->img1->Offset(), offset);
        // Ctrl+wheel there zooms the source around the same point of its view.
        const QPoint pointer(120, 90);
        const QPointF spot = PicturePointAt(main_->img1, pointer);
        Wheel(main_->img2, {0, 120}, Qt::ControlModifier, pointer);
        QCOMPARE(main_->img1->Zoom(), 1.5);
        const QPointF now = PicturePointAt(main_->img1, pointer);
        QVERIFY(std::abs(now.x() - spot.x()) < 1 && std::abs(now.y() - spot.y()) < 1);
    }

    void theLowestStepFitsTheWholePictureInBothPanels()
    {
        OpenAndRun(Pattern(1000, 900));
        for (int i = 0; i < 12; ++i)
            Key(Qt::Key_Minus);
        const double fit = main_->img1->Zoom();
        QVERIFY(fit < 0.5);
        Settle();
        for (TImageView* view : {main_->img1, main_->img2}) {
            QCOMPARE(view->Zoom(), fit);
            QVERIFY(!view->horizontalScrollBar()->isVisible());
            QVERIFY(!view->verticalScrollBar()->isVisible());
            const QSize content = view->ContentSize();
            const QSize area = view->viewport()->size();
            QVERIFY(content.width() <= area.width() && content.height() <= area.height());
        }
        // One side of the narrower panel is filled.
        const QSize content = main_->img2->ContentSize();
        const QSize area = main_->img2->viewport()->size();
        QVERIFY(content.width() == area.width() || content.height() == area.height());

        // At the fit step a larger window fits the picture again.
        main_->resize(1200, 900);
        QTRY_VERIFY(main_->img1->Zoom() > fit);
        QTRY_COMPARE(main_->img1->Zoom(), main_->views->FitZoom());
        Settle();
        QVERIFY(!main_->img2->horizontalScrollBar()->isVisible());
        QVERIFY(!main_->img2->verticalScrollBar()->isVisible());
    }

    void zoomStepsRunFromTheFitToThirtyTwoTimes_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("steps");
        QTest::addColumn<double>("fit");
        QTest::addColumn<double>("expected");
        QTest::newRow("in from 100 %") << 1.0 << 1 << 0.3 << 1.5;
        QTest::newRow("out from 100 %") << 1.0 << -1 << 0.3 << 2.0 / 3;
        QTest::newRow("three in") << 1.0 << 3 << 0.3 << 3.0;
        QTest::newRow("out to the fit, not past it") << 1.0 / 3 << -1 << 0.3 << 0.3;
        QTest::newRow("out at the fit") << 0.3 << -1 << 0.3 << 0.3;
        QTest::newRow("in from the fit") << 0.3 << 1 << 0.3 << 1.0 / 3;
        QTest::newRow("in at the top") << 32.0 << 1 << 0.3 << 32.0;
        QTest::newRow("a small picture stops at 100 %") << 1.0 << -1 << 4.0 << 1.0;
        QTest::newRow("below the smallest fixed step") << 1.0 / 16 << -1 << 0.01 << 0.01;
        QTest::newRow("already below the fit stays") << 0.2 << -1 << 0.3 << 0.2;
    }

    void zoomStepsRunFromTheFitToThirtyTwoTimes()
    {
        QFETCH(double, zoom);
        QFETCH(int, steps);
        QFETCH(double, fit);
        QFETCH(double, expected);
        QCOMPARE(TLinkedViews::SteppedZoom(zoom, steps, fit), expected);
    }

    void enlargedPixelsAreSharpSquares()
    {
        orbelt::IndexedBitmap bitmap = Pattern(6, 4);
        OpenAndRun(bitmap);
        for (int i = 0; i < 6; ++i)  // 1.5, 2, 3, 4, 6, 8
            Key(Qt::Key_Plus);
        QCOMPARE(main_->img1->Zoom(), 8.0);
        for (TImageView* view : {main_->img1, main_->img2}) {
            const QImage shown = view->viewport()->grab().toImage();
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 48; ++x)
                    QVERIFY2(shown.pixel(x, y) == view->Image().pixel(x / 8, y / 8),
                             qPrintable(QStringLiteral("%1 at (%2, %3)").arg(view->objectName()).arg(x).arg(y)));
        }
    }

    void reducedPicturesAreSmooth()
    {
        // The source only: the filter turns a chess board white.
        OpenAndRun(Checkerboard(1024, 1024));
        for (int steps = 1; steps <= 4; ++steps) {  // 2/3, 1/2, 1/3 and 1/4
            Key(Qt::Key_Minus);
            for (TImageView* view : {main_->img1}) {
                const QImage shown = view->viewport()->grab().toImage();
                for (int y = 40; y < 60; ++y)
                    for (int x = 40; x < 60; ++x)
                        QVERIFY2(std::abs(qGray(shown.pixel(x, y)) - 128) < 40,
                                 qPrintable(QStringLiteral("grey %1 at (%2, %3), zoom %4")
                                                .arg(qGray(shown.pixel(x, y)))
                                                .arg(x)
                                                .arg(y)
                                                .arg(view->Zoom())));
            }
        }
    }

    void aPictureThinnerThanAViewPixelStillShows_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("one row") << QSize(3000, 1);
        QTest::newRow("three columns") << QSize(3, 3000);
    }

    void aPictureThinnerThanAViewPixelStillShows()
    {
        QFETCH(QSize, size);
        OpenAndRun(UniformBitmap(size.width(), size.height(), 0));  // black
        for (int i = 0; i < 12; ++i)
            Key(Qt::Key_Minus);
        QVERIFY(main_->img1->Zoom() * std::min(size.width(), size.height()) < 1);
        for (TImageView* view : {main_->img1, main_->img2}) {
            const QSize content = view->ContentSize();
            QCOMPARE(std::min(content.width(), content.height()), 1);
            const QImage shown = view->viewport()->grab().toImage();
            for (int i = 0; i < std::max(content.width(), content.height()); i += 10) {
                const QPoint at = content.width() == 1 ? QPoint(0, i) : QPoint(i, 0);
                QVERIFY2(qGray(shown.pixel(at)) < 60, qPrintable(QStringLiteral("%1: grey %2 at (%3, %4)")
                                                                     .arg(view->objectName())
                                                                     .arg(qGray(shown.pixel(at)))
                                                                     .arg(at.x())
                                                                     .arg(at.y())));
            }
        }
    }

    void anEightBitPictureIsDrawnThroughItsColourTable()
    {
        // Three colours; index 7 lies beyond them and is black. A view keeps
        // an 8-bit picture in its indices, so every zoom looks them up.
        const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), black = qRgb(0, 0, 0);
        QImage picture(4, 2, QImage::Format_Indexed8);
        picture.setColorTable({red, green, blue});
        const uchar rows[2][4] = {{0, 1, 2, 7}, {1, 0, 7, 7}};
        for (int y = 0; y < 2; ++y)
            std::copy(rows[y], rows[y] + 4, picture.scanLine(y));
        const QRgb colours[2][4] = {{red, green, blue, black}, {green, red, black, black}};

        TImageView view;
        view.resize(64, 32);
        view.show();
        QVERIFY(view.SetImage(picture));
        struct Case {
            double zoom;
            int scale;  // view pixels per picture pixel; 0: the halved copy
        };
        for (const Case c : {Case{1.0, 1}, Case{8.0, 8}, Case{0.5, 0}}) {
            view.SetPlace(c.zoom, {0, 0});
            const QImage shown = view.viewport()->grab().toImage();
            if (c.scale == 0) {
                // Each pixel the mean of the 2 x 2 it stands for, rounded.
                QCOMPARE(shown.pixel(0, 0), qRgb(128, 128, 0));
                QCOMPARE(shown.pixel(1, 0), qRgb(0, 0, 64));
                continue;
            }
            for (int y = 0; y < 2 * c.scale; ++y)
                for (int x = 0; x < 4 * c.scale; ++x)
                    QVERIFY2(shown.pixel(x, y) == colours[y / c.scale][x / c.scale],
                             qPrintable(QStringLiteral("(%1, %2) at zoom %3").arg(x).arg(y).arg(c.zoom)));
        }
    }

    void anEightBitPictureLooksAsItsTrueColourCopyAtEveryZoom()
    {
        // Colours that differ in every channel, in an uneven pattern.
        QImage picture(601, 403, QImage::Format_Indexed8);
        QList<QRgb> table;
        for (int i = 0; i < 256; ++i)
            table.push_back(qRgb(i, (i * 7) & 0xFF, 255 - i));
        picture.setColorTable(table);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.scanLine(y)[x] = static_cast<uchar>((x * x + 3 * y * y + x * y) % 251);
        TImageView eightBit;
        TImageView trueColour;
        for (TImageView* view : {&eightBit, &trueColour}) {
            view->resize(120, 90);
            view->show();
        }
        QVERIFY(eightBit.SetImage(picture));
        QVERIFY(trueColour.SetImage(picture.convertToFormat(QImage::Format_RGB32)));
        // Away from the picture's corner, so that the drawn part has neighbours.
        for (const double zoom : {0.3, 0.5, 2.0 / 3, 0.8, 1.0, 1.5, 8.0}) {
            for (TImageView* view : {&eightBit, &trueColour})
                view->SetPlace(zoom, {37, 23});
            QCOMPARE(eightBit.Offset(), QPoint(37, 23));
            QVERIFY2(eightBit.viewport()->grab().toImage() == trueColour.viewport()->grab().toImage(),
                     qPrintable(QStringLiteral("zoom %1").arg(zoom)));
        }
    }

    void everyPictureStartsAt100PercentFromTheTopLeft()
    {
        Key(Qt::Key_Plus);  // nothing to zoom yet
        VerifyInStep(1.0, {0, 0});
        OpenAndRun(Pattern(1000, 900));
        Key(Qt::Key_Plus);
        Wheel(main_->img1, {-120, -120});
        Open(Pattern(800, 700), "next.bmp");
        VerifyInStep(1.0, {0, 0});
    }

    void theResultTakesTheSourcesPlace()
    {
        Open(Pattern(1000, 900));
        Key(Qt::Key_Plus);
        Key(Qt::Key_Plus);
        Drag(main_->img1, Qt::MiddleButton, {200, 200}, {100, 50});
        const QPoint offset = main_->img1->Offset();
        QVERIFY(offset != QPoint(0, 0));
        main_->a_Run->trigger();
        VerifyInStep(2.0, offset);
    }

    void f10OpensTheFirstMenu()
    {
        Key(Qt::Key_F10, Qt::NoModifier);
        QTRY_VERIFY(main_->miFile->isVisible());
    }

    void tooltipsSayHowToLook()
    {
        for (TImageView* view : {main_->img1, main_->img2}) {
            const QString tip = view->toolTip();
            for (const char* words :
                 {"Колесо мыши", "Shift+колесо", "среднюю", "Ctrl+колесо", "Ctrl++", "Ctrl+0", "100 %", "вместе"})
                QVERIFY2(tip.contains(QString::fromUtf8(words)), words);
        }
        QVERIFY(main_->img1->toolTip().startsWith(QStringLiteral("Щелчок открывает")));
        QVERIFY(main_->img2->toolTip().startsWith(QStringLiteral("Щелчок сохраняет")));
    }
};

QTEST_MAIN(ImageViewsTest)
#include "ImageViewsTest.moc"
