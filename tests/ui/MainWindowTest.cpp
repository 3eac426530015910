// SPDX-License-Identifier: GPL-3.0-or-later
// The main window driven headless through a scripted seam: the real about
// box, parameters dialog and progress window, real BMP files in a temporary
// folder, and every question the window asks answered by the script.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <sys/resource.h>

#include <cstdio>
#include <functional>
#include <memory>

#include "ScriptedSeam.h"
#include "TestBitmaps.h"
#include "WindowFixture.h"
#include "ui/ClickableLabel.h"
#include "ui/Icons.h"
#include "ui/ImageView.h"
#include "ui/ProgramWindows.h"
#include "ui/UiFont.h"
#include "ui/UpDown.h"
#include "ui/unAbout.h"
#include "ui/unConfig.h"
#include "ui/unMain.h"
#include "ui/unProgress.h"

using orbelt::FilterSettings;

namespace {

const QString kNotSet = QStringLiteral("Исходное изображение не задано!");
const QString kNotEightBit = QStringLiteral("Исходное изображение должно быть 8-битным!");
const QString kNothingToSave = QStringLiteral("Обработанное изображение пустое!");
const QString kReallyClose = QStringLiteral("Вы действительно хотите закрыть это приложение?");

// Runs `check` the first time the run lets events through, i.e. in the middle of it.
void DuringRun(std::function<void()> check)
{
    QTimer::singleShot(0, std::move(check));
}

// While it lives, the process may map only `headroom` bytes more than it has
// mapped already, so that the next large allocation fails.
class AddressSpaceLimit {
public:
    explicit AddressSpaceLimit(rlim_t headroom)
    {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = MappedBytes() + headroom;
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &saved_); }

private:
    static rlim_t MappedBytes()
    {
        unsigned long long kilobytes = 0;
        if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::sscanf(line, "VmSize: %llu kB", &kilobytes) == 1)
                    break;
            std::fclose(status);
        }
        return static_cast<rlim_t>(kilobytes) * 1024;
    }
    rlimit saved_{};
};

// Records the bar's value each time the progress window appears.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(TfmProgress& progress) : progress_(progress) { progress.installEventFilter(this); }
    std::vector<int> valuesAtShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &progress_ && event->type() == QEvent::Show)
            valuesAtShow.push_back(progress_.pbStatus->value());
        return false;
    }

private:
    TfmProgress& progress_;
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TWindowFixture> fixture_;
    QTemporaryDir* dir_ = nullptr;
    TScriptedSeam* seam_ = nullptr;
    TfmMain* main_ = nullptr;
    TfmAbout* about_ = nullptr;
    TfmConfig* config_ = nullptr;
    TfmProgress* progress_ = nullptr;

    QString File(const QString& name) const { return fixture_->File(name); }
    QString WriteSource(const QString& name, const orbelt::IndexedBitmap& bitmap) const
    {
        return fixture_->WriteSource(name, bitmap);
    }
    void Open(const QString& path) { fixture_->Open(path); }

    void OpenAndRun(const orbelt::IndexedBitmap& bitmap)
    {
        Open(WriteSource("source.bmp", bitmap));
        QVERIFY(!main_->img1->Empty());
        main_->a_Run->trigger();
        QVERIFY(!main_->img2->Empty());
    }

    std::vector<QString> MessageTexts() const
    {
        std::vector<QString> texts;
        for (const auto& message : seam_->messages)
            texts.push_back(message.text);
        return texts;
    }

    void VerifyOneError(const QString& text)
    {
        QCOMPARE(seam_->messages.size(), 1u);
        QCOMPARE(seam_->messages[0].text, text);
        QCOMPARE(seam_->messages[0].caption, QStringLiteral("Ошибка"));
        QCOMPARE(seam_->messages[0].icon, QMessageBox::Critical);
        QCOMPARE(seam_->messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!seam_->messages[0].underWaitCursor);
    }

private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void init()
    {
        fixture_ = std::make_unique<TWindowFixture>();
        dir_ = &fixture_->dir;
        QVERIFY(dir_->isValid());
        seam_ = &fixture_->seam;
        main_ = &fixture_->windows.fmMain;
        about_ = &fixture_->windows.fmAbout;
        config_ = &fixture_->windows.fmConfig;
        progress_ = &fixture_->windows.fmProgress;
        QVERIFY(fixture_->ShowMain());
    }

    void cleanup()
    {
        // Whatever a test did, the wait cursor of a long open, run or save is gone.
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
        fixture_.reset();
    }

    void startsWithStartUpSettingsAndEmptyViews()
    {
        QCOMPARE(main_->Settings(), (FilterSettings{1, 3, 50, 1}));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Orbelt 2005 [адаптивная медианная фильтрация]"));
        QCOMPARE(main_->size(), QSize(640, 480));
        QCOMPARE(main_->minimumSize(), QSize(640, 480));
        QCOMPARE(main_->font(), OrbeltUiFont());
        QVERIFY(!main_->windowIcon().isNull());
        QVERIFY(main_->isEnabled());
        QVERIFY(!about_->isVisible());
        QVERIFY(!config_->isVisible());
        QVERIFY(!progress_->isVisible());
        for (TImageView* view : {main_->img1, main_->img2}) {
            QVERIFY(view->Empty());
            QCOMPARE(view->cursor().shape(), Qt::PointingHandCursor);
        }
        QVERIFY(seam_->messages.empty());
    }

    void showingAgainKeepsTheChosenSettings()
    {
        seam_->execModal = [](QDialog& dialog) {
            static_cast<TfmConfig&>(dialog).rbType2->setChecked(true);
            return int(QDialog::Accepted);
        };
        main_->a_Param->trigger();
        main_->showMinimized();
        main_->showNormal();
        main_->hide();
        main_->show();
        QCOMPARE(main_->Settings().MaskType, orbelt::kMaskCross);
    }

    void actionsCarryCaptionsHintsIconsAndShortcuts()
    {
        struct Case {
            QAction* action;
            const char* name;
            QString caption;
            QString hint;
            int icon;
            QKeySequence shortcut;
        };
        const Case cases[] = {
            {main_->a_Open, "a_Open", "&Открыть исходное изображение...", "Открыть исходное изображение из файла", 1,
             QKeySequence("Ctrl+O")},
            {main_->a_Save, "a_Save", "&Сохранить обработанное изображение...",
             "Сохранить обработанное изображение в файл", 0, QKeySequence("Ctrl+S")},
            {main_->a_Run, "a_Run", "&Запустить фильтрацию", "Запустить фильтрацию", 4, QKeySequence("Ctrl+R")},
            {main_->a_Param, "a_Param", "&Параметры фильтрации...", "Настроить параметры фильтрации", 3,
             QKeySequence("Ctrl+P")},
            {main_->a_Exit, "a_Exit", "Вы&ход", "Выход из приложения", 2, QKeySequence("Alt+F4")},
            {main_->a_About, "a_About", "&О программе...", "Сведения о программе", -1, QKeySequence()},
        };
        for (const Case& c : cases) {
            QCOMPARE(main_->findChild<QAction*>(c.name), c.action);
            QCOMPARE(c.action->text(), c.caption);
            QCOMPARE(c.action->toolTip(), c.hint);
            QCOMPARE(c.action->statusTip(), c.hint);
            QCOMPARE(c.action->shortcut(), c.shortcut);
            if (c.icon < 0) {
                QVERIFY(c.action->icon().isNull());
            } else {
                QCOMPARE(c.action->icon().pixmap(16, 16).toImage(), OrbeltActionIcon(c.icon).pixmap(16, 16).toImage());
            }
        }
    }

    void menusAndToolbarHoldTheActionsInOrder()
    {
        const auto menuLayout = [](QMenu* menu) {
            QStringList names;
            for (QAction* action : menu->actions())
                names << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
            return names;
        };
        QStringList menus;
        for (QAction* action : main_->menuBar()->actions())
            menus << action->text();
        QCOMPARE(menus, (QStringList{"&Файл", "&Сервис", "&Помощь"}));
        QCOMPARE(menuLayout(main_->miFile), (QStringList{"a_Open", "a_Save", "-", "a_Exit"}));
        QCOMPARE(menuLayout(main_->miService), (QStringList{"a_Run", "-", "a_Param"}));
        QCOMPARE(menuLayout(main_->miHelp), (QStringList{"a_About"}));

        // Toolbar: Open, Save, an 8-pixel separator, Run, Parameters; buttons 24 x 23, left to right.
        QList<QWidget*> items;
        for (QAction* action : main_->ToolBar1->actions())
            items << main_->ToolBar1->widgetForAction(action);
        QCOMPARE(items.size(), 5);
        const QAction* expected[] = {main_->a_Open, main_->a_Save, nullptr, main_->a_Run, main_->a_Param};
        for (int i = 0; i < 5; ++i) {
            if (expected[i]) {
                auto* button = qobject_cast<QToolButton*>(items[i]);
                QVERIFY(button);
                QCOMPARE(button->defaultAction(), expected[i]);
                QCOMPARE(button->size(), QSize(24, 23));
                QVERIFY(button->autoRaise());
            } else {
                QCOMPARE(items[i]->width(), 8);
            }
            if (i > 0)
                QVERIFY(items[i]->x() >= items[i - 1]->x() + items[i - 1]->width());
        }
        QCOMPARE(main_->CoolBar1->geometry(), QRect(0, 0, main_->client->width(), 28));
        QVERIFY(main_->ToolBar1->geometry().bottom() < 28);
    }

    void resizeSplitsTheClientAreaBetweenThePanels_data()
    {
        QTest::addColumn<int>("clientWidth");
        QTest::addColumn<int>("leftWidth");
        QTest::addColumn<int>("rightLeft");
        QTest::addColumn<int>("rightWidth");
        QTest::newRow("odd width") << 1001 << 500 << 503 << 498;
        QTest::newRow("even width") << 1000 << 500 << 503 << 498;
        QTest::newRow("minimum") << 640 << 320 << 323 << 318;
    }

    void resizeSplitsTheClientAreaBetweenThePanels()
    {
        QFETCH(int, clientWidth);
        QFETCH(int, leftWidth);
        QFETCH(int, rightLeft);
        QFETCH(int, rightWidth);
        QCOMPARE(PanelGeometryFor(clientWidth), (TPanelGeometry{leftWidth, rightLeft, rightWidth}));

        main_->resize(clientWidth, 700);
        QTRY_COMPARE(main_->client->width(), clientWidth);
        const int clientHeight = main_->client->height();
        QCOMPARE(main_->client->y(), main_->menuBar()->geometry().bottom() + 1);
        QCOMPARE(main_->panLeft->geometry(), QRect(0, 30, leftWidth, clientHeight - 30));
        QCOMPARE(main_->panRight->geometry(), QRect(rightLeft, 30, rightWidth, clientHeight - 30));
        // Each view fills its panel inside the 1-pixel bevel.
        QCOMPARE(main_->img1->geometry(), main_->panLeft->rect().adjusted(1, 1, -1, -1));
        QCOMPARE(main_->img2->geometry(), main_->panRight->rect().adjusted(1, 1, -1, -1));
    }

    void clickOnEmptyViewsOpensAndSaves()
    {
        QTest::mouseClick(main_->img1->viewport(), Qt::LeftButton);
        QCOMPARE(seam_->fileQuestions.size(), 1u);
        QVERIFY(!seam_->fileQuestions[0].save);
        QCOMPARE(seam_->fileQuestions[0].title, QStringLiteral("Выбор исходного изображения"));
        QCOMPARE(seam_->fileQuestions[0].filter, QStringLiteral("Bitmaps (*.bmp)"));
        QVERIFY(seam_->messages.empty());  // cancelled: nothing else happens

        QTest::mouseClick(main_->img2->viewport(), Qt::LeftButton);
        VerifyOneError(kNothingToSave);
        QCOMPARE(seam_->fileQuestions.size(), 1u);

        // A right click is not a click on the view.
        QTest::mouseClick(main_->img1->viewport(), Qt::RightButton);
        QCOMPARE(seam_->fileQuestions.size(), 1u);
    }

    void closingAsksFirstOnEveryPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("yes");
        for (const char* path : {"title bar", "Alt+F4", "Exit action", "Exit menu item"}) {
            QTest::newRow(qPrintable(QString(path) + ", yes")) << QString(path) << true;
            QTest::newRow(qPrintable(QString(path) + ", no")) << QString(path) << false;
        }
    }

    void closingAsksFirstOnEveryPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, yes);
        seam_->messageAnswers.push_back(yes ? QMessageBox::Yes : QMessageBox::No);
        if (path == "title bar") {
            // What the window manager's close button delivers.
            QCloseEvent close;
            QApplication::sendEvent(main_->windowHandle(), &close);
        } else if (path == "Alt+F4") {
            QTest::keyClick(main_, Qt::Key_F4, Qt::AltModifier);
        } else if (path == "Exit action") {
            main_->a_Exit->trigger();
        } else {
            main_->miFile->popup(main_->mapToGlobal(QPoint(0, 0)));
            QVERIFY(QTest::qWaitForWindowExposed(main_->miFile));
            QTest::keyClick(main_->miFile, Qt::Key_Up);  // the last item: Exit
            QTest::keyClick(main_->miFile, Qt::Key_Return);
        }
        QTRY_COMPARE(seam_->messages.size(), 1u);
        QCOMPARE(seam_->messages[0].text, kReallyClose);
        QCOMPARE(seam_->messages[0].caption, QStringLiteral("Подтверждение"));
        QCOMPARE(seam_->messages[0].icon, QMessageBox::Question);
        QCOMPARE(seam_->messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(main_->isVisible(), !yes);
    }

    void runWithoutSourceSaysSoAndStaysEnabled()
    {
        QTest::keyClick(main_, Qt::Key_R, Qt::ControlModifier);
        VerifyOneError(kNotSet);
        QVERIFY(main_->isEnabled());
        QVERIFY(main_->a_Run->isEnabled());
        QVERIFY(!progress_->isVisible());
        QVERIFY(main_->img2->Empty());
    }

    void runDisablesTheWindowAndShowsProgressUntilItEnds()
    {
        Open(WriteSource("source.bmp", UniformBitmap(300, 300, 90)));
        bool observed = false;
        DuringRun([&] {
            observed = true;
            QVERIFY(main_->Running());
            QVERIFY(!main_->isEnabled());
            QVERIFY(progress_->isVisible());
            QVERIFY(progress_->isEnabled());
            for (QAction* action :
                 {main_->a_Open, main_->a_Save, main_->a_Run, main_->a_Param, main_->a_Exit, main_->a_About})
                QVERIFY(!action->isEnabled());
            // Nothing starts in the middle, and the window cannot be closed: no question, no close.
            main_->a_Run->trigger();
            QTest::keyClick(main_, Qt::Key_O, Qt::ControlModifier);
            QVERIFY(!main_->close());
            QCloseEvent close;
            QApplication::sendEvent(main_->windowHandle(), &close);
            QVERIFY(main_->isVisible());
        });
        main_->a_Run->trigger();
        QVERIFY(observed);
        QVERIFY(seam_->messages.empty());
        QCOMPARE(seam_->fileQuestions.size(), 1u);  // only the Open before the run
        QVERIFY(!main_->Running());
        QVERIFY(main_->isEnabled());
        QVERIFY(main_->a_Run->isEnabled());
        QVERIFY(!progress_->isVisible());
        QCOMPARE(progress_->pbStatus->value(), 100);
        QCOMPARE(main_->img2->Image().size(), QSize(300, 300));
        QCOMPARE(main_->img2->Image().pixel(299, 299), qRgb(90, 90, 90));
    }

    void everyRunStartsTheBarAtZero()
    {
        ShowWatcher watcher(*progress_);
        OpenAndRun(UniformBitmap(20, 10, 5));
        OpenAndRun(UniformBitmap(20, 10, 6));
        QCOMPARE(watcher.valuesAtShow, (std::vector<int>{0, 0}));
    }

    void smallerRunLeavesOnlyTheNewResult()
    {
        OpenAndRun(UniformBitmap(300, 300, 200));
        OpenAndRun(UniformBitmap(200, 100, 10));
        const QImage shown = main_->img2->Image();
        QCOMPARE(shown.size(), QSize(200, 100));
        QCOMPARE(shown.pixel(0, 0), qRgb(10, 10, 10));
        QCOMPARE(shown.pixel(199, 99), qRgb(10, 10, 10));
    }

    void saveBeforeAnyRunSaysThereIsNothing_data()
    {
        QTest::addColumn<bool>("withSource");
        QTest::newRow("nothing open") << false;
        QTest::newRow("source open") << true;
    }

    void saveBeforeAnyRunSaysThereIsNothing()
    {
        QFETCH(bool, withSource);
        if (withSource)
            Open(WriteSource("source.bmp", UniformBitmap(5, 3, 7)));
        const std::size_t questions = seam_->fileQuestions.size();
        QTest::keyClick(main_, Qt::Key_S, Qt::ControlModifier);
        VerifyOneError(kNothingToSave);
        QCOMPARE(seam_->fileQuestions.size(), questions);
    }

    void saveWritesTheResultInThePaletteColours()
    {
        // Index 7 is a colour that is not grey, so indices and colours cannot be confused.
        orbelt::Palette palette = GreyPalette(16);
        palette[7] = {30, 10, 200};
        OpenAndRun(UniformBitmap(4, 2, 7, palette));
        QCOMPARE(main_->img2->Image().pixel(3, 1), qRgb(200, 10, 30));

        const QString target = File("result.bmp");
        seam_->saveAnswers.push_back(target);
        main_->a_Save->trigger();
        QVERIFY(seam_->messages.empty());
        const auto& question = seam_->fileQuestions.back();
        QVERIFY(question.save);
        QCOMPARE(question.title, QStringLiteral("Сохранить выходное изображение"));
        QCOMPARE(question.filter, QStringLiteral("Bitmaps (*.bmp)"));
        QCOMPARE(question.defaultSuffix, QStringLiteral("bmp"));

        const std::vector<std::uint8_t> saved = ReadBytes(target);
        QCOMPARE(saved.size(), 86u);
        QCOMPARE(saved[28], std::uint8_t{32});  // bits per pixel
        for (std::size_t at = 54; at < saved.size(); at += 4)
            QCOMPARE((std::vector<std::uint8_t>(saved.begin() + at, saved.begin() + at + 4)),
                     (std::vector<std::uint8_t>{30, 10, 200, 0}));

        // The next save starts where this one went; a 32-bit result is no source.
        seam_->saveAnswers.push_back({});
        main_->a_Save->trigger();
        QCOMPARE(seam_->fileQuestions.back().startPath, target);
        Open(target);
        VerifyOneError(kNotEightBit);
        QVERIFY(main_->img1->Empty());
    }

    void failedSaveShowsTheReasonAndKeepsWhatWasThere_data()
    {
        QTest::addColumn<QString>("blocker");  // what is already there
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("reason");
        QTest::newRow("folder is a file")
            << QString("taken") << QString("taken/result.bmp") << QString("часть пути не является папкой");
        QTest::newRow("name is a folder") << QString("taken.bmp/") << QString("taken.bmp") << QString("это папка");
    }

    void failedSaveShowsTheReasonAndKeepsWhatWasThere()
    {
        QFETCH(QString, blocker);
        QFETCH(QString, target);
        QFETCH(QString, reason);
        const std::vector<std::uint8_t> before{'o', 'l', 'd'};
        if (blocker.endsWith('/')) {
            QVERIFY(QDir(dir_->path()).mkpath(blocker + "inside"));
            WriteBytes(File(blocker + "inside/kept.txt"), before);
        } else {
            WriteBytes(File(blocker), before);
        }
        OpenAndRun(UniformBitmap(4, 2, 9));
        seam_->saveAnswers.push_back(File(target));
        main_->a_Save->trigger();

        QCOMPARE(seam_->messages.size(), 1u);
        const auto& message = seam_->messages[0];
        QCOMPARE(message.caption, QStringLiteral("Orbelt 2005"));
        QCOMPARE(message.icon, QMessageBox::Critical);
        QCOMPARE(message.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(message.text, QStringLiteral("Не удалось создать файл %1: %2.").arg(File(target), reason));
        QVERIFY(!message.underWaitCursor);
        if (blocker.endsWith('/'))
            QCOMPARE(ReadBytes(File(blocker + "inside/kept.txt")), before);
        else
            QCOMPARE(ReadBytes(File(blocker)), before);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 (QStringList{"source.bmp", blocker.endsWith('/') ? blocker.chopped(1) : blocker}));
        QVERIFY(!main_->img2->Empty());
        QVERIFY(main_->isEnabled());
    }

    void openShowsThePictureWithItsColourTable()
    {
        // 16 colours, and one pixel beyond them.
        orbelt::IndexedBitmap bitmap = UniformBitmap(5, 3, 2, GreyPalette(16));
        bitmap.palette[2] = {0, 0, 255};
        bitmap.Row(0)[4] = 200;
        bitmap.Row(2)[0] = 15;
        const QString path = WriteSource("five by three.bmp", bitmap);
        Open(path);
        QVERIFY(seam_->messages.empty());
        const QImage shown = main_->img1->Image();
        QCOMPARE(shown.format(), QImage::Format_Indexed8);
        QCOMPARE(shown.size(), QSize(5, 3));
        QCOMPARE(shown.pixelIndex(4, 0), 200);
        QCOMPARE(shown.pixel(4, 0), qRgb(0, 0, 0));
        QCOMPARE(shown.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(shown.pixel(0, 2), qRgb(15, 15, 15));

        // The next Open starts at the file chosen last.
        main_->a_Open->trigger();
        QCOMPARE(seam_->fileQuestions.back().startPath, path);
    }

    void openingANonEightBitFileClearsTheView()
    {
        Open(WriteSource("good.bmp", UniformBitmap(5, 3, 7)));
        QVERIFY(!main_->img1->Empty());
        WriteBmp24(File("colour.bmp"), 4, 2);
        Open(File("colour.bmp"));
        VerifyOneError(kNotEightBit);
        QVERIFY(main_->img1->Empty());
        main_->a_Run->trigger();
        QCOMPARE(seam_->messages.back().text, kNotSet);
    }

    void unreadableFilesAreRefusedWithTheReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // none: the name is not made; "folder": a folder of that name
        QTest::addColumn<QString>("message");
        QTest::newRow("not a bmp name") << QString("photo.jpg") << QByteArray("\xFF\xD8\xFF\xE0 JFIF")
                                        << QString("Не удалось открыть файл photo.jpg: это не файл BMP.");
        QTest::newRow("no extension") << QString("picture") << QByteArray("BM")
                                      << QString("Не удалось открыть файл picture: это не файл BMP.");
        QTest::newRow("text named bmp") << QString("notes.bmp") << QByteArray("just some text\n")
                                        << QString("Не удалось открыть файл notes.bmp: это не файл BMP.");
        // The file header and 8 bytes of a 40-byte information header.
        QTest::newRow("cut short") << QString("cut.bmp")
                                   << QByteArray("BM\x46\0\0\0\0\0\0\0\x36\4\0\0\x28\0\0\0\5\0\0\0", 22)
                                   << QString("Не удалось открыть файл cut.bmp: файл обрезан посреди заголовка.");
        QTest::newRow("missing file") << QString("gone.bmp") << QByteArray()
                                      << QString("Не удалось открыть файл gone.bmp: нет такого файла или папки.");
        QTest::newRow("folder") << QString("folder.bmp") << QByteArray("folder")
                                << QString("Не удалось открыть файл folder.bmp: это папка.");
    }

    void unreadableFilesAreRefusedWithTheReason()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        OpenAndRun(UniformBitmap(5, 3, 7));
        const QImage before = main_->img1->Image();
        if (content == "folder")
            QVERIFY(QDir(dir_->path()).mkdir(name));
        else if (!content.isEmpty())
            WriteBytes(File(name), std::vector<std::uint8_t>(content.begin(), content.end()));
        Open(File(name));
        VerifyOneError(message);
        // The source and its result stay as they were, and the source still runs.
        QCOMPARE(main_->img1->Image(), before);
        QCOMPARE(main_->img2->Image().size(), QSize(5, 3));
        main_->a_Run->trigger();
        QCOMPARE(seam_->messages.size(), 1u);
        QCOMPARE(main_->img2->Image().size(), QSize(5, 3));
    }

    void damagedHeadersAreRefusedInRussian_data()
    {
        QTest::addColumn<int>("at");    // where a sound 5 x 3 file is changed; -1: its end is cut off
        QTest::addColumn<int>("size");  // bytes written there (2 or 4), or cut off
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("reason");
        QTest::newRow("planes") << 26 << 2 << 2 << QString("файл повреждён: число плоскостей 2 вместо 1");
        QTest::newRow("bit count") << 28 << 2 << 7 << QString("файл повреждён: 7 бит на точку не бывает в файлах BMP");
        QTest::newRow("header size") << 14 << 4 << 20
                                     << QString("файл повреждён: заголовок размером 20 байт не бывает в файлах BMP");
        QTest::newRow("width") << 18 << 4 << 0 << QString("файл повреждён: недопустимая ширина 0");
        QTest::newRow("colour count")
            << 46 << 4 << 300 << QString("файл повреждён: 300 цветов в палитре 8-битного изображения (не больше 256)");
        QTest::newRow("pixels cut short")
            << -1 << 8 << 0 << QString("файл обрезан, в нём не хватает точек изображения");
    }

    void damagedHeadersAreRefusedInRussian()
    {
        QFETCH(int, at);
        QFETCH(int, size);
        QFETCH(int, value);
        QFETCH(QString, reason);
        std::vector<std::uint8_t> bytes = ReadBytes(WriteSource("sound.bmp", UniformBitmap(5, 3, 7)));
        if (at < 0) {
            bytes.resize(bytes.size() - static_cast<std::size_t>(size));
        } else {
            for (int i = 0; i < size; ++i)
                bytes[static_cast<std::size_t>(at + i)] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        WriteBytes(File("damaged.bmp"), bytes);
        Open(File("damaged.bmp"));
        VerifyOneError(QStringLiteral("Не удалось открыть файл damaged.bmp: %1.").arg(reason));
        QVERIFY(main_->img1->Empty());
    }

    void openingANewSourceClearsTheResult_data()
    {
        QTest::addColumn<bool>("eightBit");
        QTest::newRow("8-bit source") << true;
        QTest::newRow("refused 24-bit file") << false;
    }

    void openingANewSourceClearsTheResult()
    {
        QFETCH(bool, eightBit);
        OpenAndRun(UniformBitmap(5, 3, 7));
        if (eightBit) {
            Open(WriteSource("next.bmp", UniformBitmap(6, 4, 9)));
        } else {
            WriteBmp24(File("colour.bmp"), 4, 2);
            Open(File("colour.bmp"));
            seam_->messages.clear();
        }
        QVERIFY(main_->img2->Empty());
        const std::size_t questions = seam_->fileQuestions.size();
        main_->a_Save->trigger();
        VerifyOneError(kNothingToSave);
        QCOMPARE(seam_->fileQuestions.size(), questions);
    }

    // Too little memory for a picture: refused before it takes any when the
    // system tells how much there is (here the seam's figure, three bytes a
    // pixel: less than the picture, its view's copies and the run's grids
    // take), else once an allocation fails (under an address-space limit,
    // which AddressSanitizer's own mappings leave no room for).
    void runningOutOfMemoryKeepsThePreviousState_data()
    {
        QTest::addColumn<bool>("whileOpening");
        QTest::addColumn<bool>("told");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
#ifndef ORBELT_ADDRESS_SANITIZER
        // Before the rows that run with memory to spare, whose freed blocks
        // the next allocations could take without any mapping.
        QTest::newRow("open, limited") << true << false << 3000 << 3000;
        // One long row, so that the run's first allocation is a large one
        // and fails before the run lets any event through.
        QTest::newRow("run, limited") << false << false << 4000000 << 1;
#endif
        QTest::newRow("open, told") << true << true << 300 << 200;
        QTest::newRow("run, told") << false << true << 300 << 200;
    }

    void runningOutOfMemoryKeepsThePreviousState()
    {
        QFETCH(bool, whileOpening);
        QFETCH(bool, told);
        QFETCH(int, width);
        QFETCH(int, height);
        OpenAndRun(UniformBitmap(5, 3, 7));
        const QString large = WriteSource("large.bmp", UniformBitmap(width, height, 9));
        if (!whileOpening)
            Open(large);
        const QImage source = main_->img1->Image();
        const QImage result = main_->img2->Image();
        const auto tryIt = [&] {
            if (whileOpening)
                Open(large);
            else
                main_->a_Run->trigger();
        };
        if (told) {
            seam_->memoryAvailable = 3 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
            tryIt();
        } else {
            const AddressSpaceLimit limit(1 << 20);
            tryIt();
        }
        QCOMPARE(seam_->messages.size(), 1u);
        QCOMPARE(seam_->messages[0].text, QStringLiteral("Недостаточно памяти для этого изображения."));
        QCOMPARE(seam_->messages[0].caption, QStringLiteral("Orbelt 2005"));
        QCOMPARE(seam_->messages[0].icon, QMessageBox::Critical);
        QCOMPARE(seam_->messages[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(!seam_->messages[0].underWaitCursor);
        QCOMPARE(main_->img1->Image(), source);
        QCOMPARE(main_->img2->Image(), result);
        QVERIFY(main_->isEnabled());
        QVERIFY(!main_->Running());
        QVERIFY(!progress_->isVisible());
        // With memory again, the same picture opens, or the run goes ahead.
        seam_->memoryAvailable = std::uint64_t{1} << 40;
        tryIt();
        QCOMPARE(seam_->messages.size(), 1u);
        QCOMPARE((whileOpening ? main_->img1 : main_->img2)->Image().size(), QSize(width, height));
    }

    void droppingABitmapOpensItLikeOpen()
    {
        const auto drop = [this](const QString& path) {
            QMimeData mime;
            mime.setUrls({QUrl::fromLocalFile(path)});
            const QPoint at = main_->img1->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(main_->img1, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(main_->img1, &dropped);
            QCoreApplication::processEvents();
            return true;
        };
        QVERIFY(drop(WriteSource("dropped.BMP", UniformBitmap(6, 4, 3))));
        QCOMPARE(main_->img1->Image().size(), QSize(6, 4));
        QVERIFY(seam_->messages.empty());

        WriteBmp24(File("colour.bmp"), 4, 2);
        QVERIFY(drop(File("colour.bmp")));
        VerifyOneError(kNotEightBit);
        QVERIFY(main_->img1->Empty());

        WriteBytes(File("notes.txt"), {'x'});
        QVERIFY(!drop(File("notes.txt")));
        QCOMPARE(seam_->messages.size(), 1u);
        QVERIFY(seam_->fileQuestions.empty());
    }

    void parametersOkTakesTheControlsAndCancelRestoresThem()
    {
        // OK without touching anything keeps the start-up settings, threshold included.
        seam_->execModal = [](QDialog&) { return int(QDialog::Accepted); };
        main_->a_Param->trigger();
        QCOMPARE(main_->Settings(), (FilterSettings{1, 3, 50, 1}));

        // Cross, size 7, threshold 10, 3 passes, as a person sets them.
        seam_->execModal = [](QDialog& dialog) {
            auto& config = static_cast<TfmConfig&>(dialog);
            config.show();
            QTest::mouseClick(config.Image1, Qt::LeftButton);
            QTest::mouseClick(config.UpDown1->UpButton(), Qt::LeftButton);
            QTest::mouseClick(config.UpDown1->UpButton(), Qt::LeftButton);
            config.trbPorog->setValue(10);
            QTest::mouseClick(config.UpDown2->UpButton(), Qt::LeftButton);
            QTest::mouseClick(config.UpDown2->UpButton(), Qt::LeftButton);
            config.done(QDialog::Accepted);
            return config.result();
        };
        main_->a_Param->trigger();
        QCOMPARE(main_->Settings(), (FilterSettings{2, 7, 10, 3}));
        QVERIFY(!config_->isVisible());

        // Everything changed, then cancelled: the settings stay and the controls show them again.
        seam_->execModal = [](QDialog& dialog) {
            auto& config = static_cast<TfmConfig&>(dialog);
            config.show();
            QTest::mouseClick(config.Image2, Qt::LeftButton);
            QTest::mouseClick(config.UpDown1->UpButton(), Qt::LeftButton);
            config.trbPorog->setValue(90);
            QTest::mouseClick(config.UpDown2->DownButton(), Qt::LeftButton);
            config.done(QDialog::Rejected);
            return config.result();
        };
        main_->a_Param->trigger();
        QCOMPARE(main_->Settings(), (FilterSettings{2, 7, 10, 3}));
        QVERIFY(config_->rbType2->isChecked());
        QVERIFY(!config_->rbType1->isChecked());
        QCOMPARE(config_->edMaskSize->text(), QStringLiteral("7"));
        QCOMPARE(config_->edPassNum->text(), QStringLiteral("3"));
        QCOMPARE(config_->trbPorog->value(), 10);
        QCOMPARE(seam_->modalDialogs, (std::vector<QDialog*>{config_, config_, config_}));
    }

    void aboutShowsTheAboutBoxModally()
    {
        QVERIFY(QTest::qWaitForWindowActive(main_));
        main_->miHelp->popup(main_->mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(main_->miHelp));
        QTest::keyClick(main_->miHelp, Qt::Key_Down);
        QTest::keyClick(main_->miHelp, Qt::Key_Return);
        QTRY_COMPARE(seam_->modalDialogs.size(), 1u);
        QCOMPARE(seam_->modalDialogs[0], about_);
        QVERIFY(seam_->messages.empty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
