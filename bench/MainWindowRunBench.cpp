// SPDX-License-Identifier: GPL-3.0-or-later
// What the progress display costs: the main window's Run action on a
// 2048 x 2048 photograph (grids, filtering with the progress window, result
// image shown), against the filtering run alone with no progress at all, as
// the command-line tool does it. Same settings, same thread count (all
// cores). Runs headless (offscreen) unless QT_QPA_PLATFORM says otherwise.
//
//   main_window_run_bench [--benchmark_...]   photographs from ORBELT_TESTDATA_DIR
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

#include <cstdlib>
#include <memory>
#include <thread>

#include "bench/QtBenchmarkMain.h"
#include "engine/FilterImage.h"
#include "imaging/GridFromPicture.h"
#include "imaging/Picture.h"
#include "imaging/ResultImage.h"
#include "ui/ImageView.h"
#include "ui/ProgramWindows.h"
#include "ui/UiSeam.h"

namespace {

QString PhotoPath()
{
    const char* folder = std::getenv("ORBELT_TESTDATA_DIR");
    return QString::fromLocal8Bit(folder ? folder : ORBELT_TESTDATA_DIR) + "/photos/bridge-2048.bmp";
}

int AllCores()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// Opens the one photograph and answers nothing else.
class TPhotoSeam : public TUiSeam {
public:
    QString AskOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return PhotoPath(); }
    QString AskSaveFileName(QWidget*, const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    QMessageBox::StandardButton ShowMessage(QWidget*, const QString& text, const QString&, QMessageBox::Icon,
                                            QMessageBox::StandardButtons) override
    {
        lastMessage = text;
        return QMessageBox::Ok;
    }
    int ExecModal(QDialog&) override { return 0; }
    QString lastMessage;
};

void MainWindowRun(benchmark::State& state)
{
    if (!QFile::exists(PhotoPath())) {
        state.SkipWithError("no photograph; set ORBELT_TESTDATA_DIR");
        return;
    }
    TPhotoSeam seam;
    TProgramWindows windows(seam);
    TfmMain& fmMain = windows.fmMain;
    fmMain.show();
    QApplication::processEvents();
    fmMain.a_Open->trigger();
    if (fmMain.img1->Empty()) {
        state.SkipWithError("the photograph did not open");
        return;
    }
    for (auto _ : state) {
        fmMain.a_Run->trigger();
        QApplication::processEvents();  // the result painted
    }
    if (!seam.lastMessage.isEmpty())
        state.SkipWithError(seam.lastMessage.toStdString().c_str());
    state.SetLabel("square 3, threshold 50, 1 pass, threads " + std::to_string(AllCores()));
}

void FilterRunAlone(benchmark::State& state)
{
    orbelt::TPicture picture;
    if (!picture.LoadFromFile(QFile::encodeName(PhotoPath()).toStdString()).loaded || !picture.IsEightBit()) {
        state.SkipWithError("no photograph; set ORBELT_TESTDATA_DIR");
        return;
    }
    const orbelt::IndexedBitmap& bitmap = picture.Bitmap8();
    for (auto _ : state) {
        orbelt::T2DByteArray source = orbelt::GridFromBitmap(bitmap);
        orbelt::T2DByteArray result = source;
        orbelt::FilterImage(source, result, bitmap.height, bitmap.width, orbelt::FilterSettings{}, nullptr, AllCores());
        benchmark::DoNotOptimize(orbelt::ResultImage(result, bitmap.palette).bgrx.data());
    }
    state.SetLabel("square 3, threshold 50, 1 pass, threads " + std::to_string(AllCores()));
}

BENCHMARK(MainWindowRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(1);
BENCHMARK(FilterRunAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(1);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
