// SPDX-License-Identifier: GPL-3.0-or-later
// What one repaint of an image view costs with a 4096 x 4096 picture: a
// panel of a maximised window on a 1920 x 1080 screen, scrolled to the
// picture's bottom-right corner, at every kind of zoom (the fit, reduced
// steps, 100 %, enlarged steps). A frame at 60 Hz leaves 16.7 ms. Also what
// setting the picture costs (its drawing copies are made then). Runs
// headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
//
//   image_view_paint_bench [--benchmark_...]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

#include "bench/QtBenchmarkMain.h"
#include "ui/ImageView.h"

namespace {

constexpr int kPictureSide = 4096;
constexpr QSize kPanel(958, 1001);  // inside the bevel, scroll bars included

// Something like a photograph for the eye and the caches: smooth shading
// with a fine texture, in the 8-bit palette form a source is shown in.
const QImage& Picture()
{
    static const QImage picture = [] {
        QImage image(kPictureSide, kPictureSide, QImage::Format_Indexed8);
        QList<QRgb> grey(256);
        for (int i = 0; i < 256; ++i)
            grey[i] = qRgb(i, i, i);
        image.setColorTable(grey);
        for (int y = 0; y < kPictureSide; ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < kPictureSide; ++x)
                row[x] = static_cast<uchar>(((x >> 4) + (y >> 4) + ((x * 31 + y * 17) & 15)) & 0xFF);
        }
        return image;
    }();
    return picture;
}

std::unique_ptr<TImageView> MakeView()
{
    auto view = std::make_unique<TImageView>();
    view->resize(kPanel);
    view->show();
    view->SetImage(Picture());
    QCoreApplication::processEvents();
    return view;
}

// Zoom in thousandths; 0 stands for the fit step.
void Repaint(benchmark::State& state)
{
    auto view = MakeView();
    const double zoom = state.range(0) == 0 ? view->FitZoom() : state.range(0) / 1000.0;
    view->SetPlace(zoom, {1 << 30, 1 << 30});  // the bottom-right corner
    QCoreApplication::processEvents();
    QImage frame(view->viewport()->size(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&frame);
        view->viewport()->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.counters["zoom_percent"] = zoom * 100;
    state.SetLabel(QStringLiteral("%1 x %2 view").arg(frame.width()).arg(frame.height()).toStdString());
}
BENCHMARK(Repaint)
    ->ArgName("zoom_x1000")
    ->Arg(0)
    ->Arg(62)
    ->Arg(125)
    ->Arg(250)
    ->Arg(333)
    ->Arg(500)
    ->Arg(667)
    ->Arg(1000)
    ->Arg(1500)
    ->Arg(2000)
    ->Arg(3000)
    ->Arg(8000)
    ->Arg(32000)
    ->Unit(benchmark::kMillisecond);

// A zoom step and the repaint it brings, the way Ctrl+wheel goes.
void ZoomStepAndRepaint(benchmark::State& state)
{
    auto view = MakeView();
    const double zooms[] = {view->FitZoom(), 0.25, 0.5, 1.0, 2.0, 8.0};
    QImage frame(view->viewport()->size(), QImage::Format_RGB32);
    std::size_t next = 0;
    for (auto _ : state) {
        view->SetPlace(zooms[next], {1 << 30, 1 << 30});
        next = (next + 1) % std::size(zooms);
        QPainter painter(&frame);
        view->viewport()->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}
BENCHMARK(ZoomStepAndRepaint)->Unit(benchmark::kMillisecond);

// Once per opened picture and per result: the copies the view draws from.
void SetImage(benchmark::State& state)
{
    TImageView view;
    view.resize(kPanel);
    for (auto _ : state) {
        view.SetImage(Picture());
        state.PauseTiming();
        view.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(SetImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
