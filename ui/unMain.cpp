// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/unMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/FilterImage.h"
#include "imaging/BmpFileWriter.h"
#include "imaging/BmpWriter.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ResultImage.h"
#include "imaging/SystemMemory.h"
#include "ui/Icons.h"
#include "ui/ImageView.h"
#include "ui/LinkedViews.h"
#include "ui/PictureImages.h"
#include "ui/ProgressDisplay.h"
#include "ui/Reasons.h"
#include "ui/UiFont.h"
#include "ui/UiSeam.h"
#include "ui/unAbout.h"
#include "ui/unConfig.h"
#include "ui/unProgress.h"

namespace {

constexpr int kCoolBarHeight = 28;
constexpr int kPanelTop = kCoolBarHeight + 2;  // under the cool bar and its 2-pixel spacer
constexpr QSize kToolButtonSize{24, 23};
constexpr int kToolSeparatorWidth = 8;

const QString kBitmapFilter = QStringLiteral("Bitmaps (*.bmp)");

// The file a drop brings, when it is exactly one local .bmp file.
QString DroppedBitmap(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1)
        return {};
    const QUrl url = mime->urls().first();
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    return QFileInfo(path).suffix().compare(QStringLiteral("bmp"), Qt::CaseInsensitive) == 0 ? path : QString();
}

std::filesystem::path FileSystemPath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// The wait cursor over the program's windows while it reads, converts or
// writes a picture, which takes seconds for the largest ones; gone before
// any message is shown.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { End(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    void End()
    {
        if (on_)
            QGuiApplication::restoreOverrideCursor();
        on_ = false;
    }

private:
    bool on_ = true;
};

int FilterThreads()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

// Opening an 8-bit BMP takes the file's bytes while its pixels are copied
// out of them, then the picture and what its view shows.
std::uint64_t OpenNeed(const orbelt::BmpLayout& layout)
{
    const auto pixels = static_cast<std::uint64_t>(layout.width) * static_cast<std::uint64_t>(layout.height);
    const std::uint64_t shown = TImageView::MemoryToShowIndexed(static_cast<int>(layout.width),
                                                                static_cast<int>(layout.height));
    return pixels + std::max(layout.PaddedEnd(), shown);
}

// A run takes the source and result grids and the workers' share, and the
// result picture made from them; then, the grids gone, what its view shows.
std::uint64_t RunNeed(int width, int height, int workers)
{
    const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    const std::uint64_t grids = 2 * pixels + orbelt::WorkersMemory(workers, static_cast<std::uint64_t>(height));
    return pixels + std::max(grids, TImageView::MemoryToShowIndexed(width, height));
}

}  // namespace

QString ApplicationTitle()
{
    return QStringLiteral("Orbelt 2005");
}

TPanelGeometry PanelGeometryFor(int clientWidth)
{
    const int half = clientWidth / 2;
    return {half, half + 3, half - 2};
}

TfmMain::TfmMain(TUiSeam& seam, QWidget* parent) : QMainWindow(parent), seam_(seam)
{
    setObjectName("fmMain");
    setWindowTitle(QStringLiteral("Orbelt 2005 [адаптивная медианная фильтрация]"));
    setWindowIcon(OrbeltAppIcon());
    setFont(OrbeltUiFont());
    setAcceptDrops(true);

    CreateActions();
    CreateMenus();
    CreateClientArea();
    CreateViewKeys();

    // F10 opens the first menu, as on the desktop this program was made for.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (!running_)
            menuBar()->setActiveAction(miFile->menuAction());
    });

    // The frame belongs to the window manager; these sizes are the window's own.
    setMinimumSize(640, 480);
    resize(640, 480);
    if (const QScreen* screen = this->screen())
        move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()).topLeft());
}

TfmMain::~TfmMain() = default;

void TfmMain::SetWindows(TfmAbout* about, TfmConfig* config, TfmProgress* progress)
{
    fmAbout_ = about;
    fmConfig_ = config;
    fmProgress_ = progress;
}

void TfmMain::CreateActions()
{
    struct ActionInfo {
        QAction** action;
        const char* name;
        QString caption;
        QString hint;
        int icon;  // index in the action pictures, -1 for none
        QKeySequence shortcut;
        void (TfmMain::*execute)();
    };
    const ActionInfo infos[] = {
        {&a_Open, "a_Open", QStringLiteral("&Открыть исходное изображение..."),
         QStringLiteral("Открыть исходное изображение из файла"), 1, QKeySequence(Qt::CTRL | Qt::Key_O),
         &TfmMain::a_OpenExecute},
        {&a_Save, "a_Save", QStringLiteral("&Сохранить обработанное изображение..."),
         QStringLiteral("Сохранить обработанное изображение в файл"), 0, QKeySequence(Qt::CTRL | Qt::Key_S),
         &TfmMain::a_SaveExecute},
        {&a_Run, "a_Run", QStringLiteral("&Запустить фильтрацию"), QStringLiteral("Запустить фильтрацию"), 4,
         QKeySequence(Qt::CTRL | Qt::Key_R), &TfmMain::a_RunExecute},
        {&a_Param, "a_Param", QStringLiteral("&Параметры фильтрации..."),
         QStringLiteral("Настроить параметры фильтрации"), 3, QKeySequence(Qt::CTRL | Qt::Key_P),
         &TfmMain::a_ParamExecute},
        {&a_Exit, "a_Exit", QStringLiteral("Вы&ход"), QStringLiteral("Выход из приложения"), 2,
         QKeySequence(Qt::ALT | Qt::Key_F4), &TfmMain::a_ExitExecute},
        {&a_About, "a_About", QStringLiteral("&О программе..."), QStringLiteral("Сведения о программе"), -1,
         QKeySequence(), &TfmMain::N4Click},
    };
    for (const ActionInfo& info : infos) {
        QAction* action = new QAction(info.caption, this);
        action->setObjectName(info.name);
        action->setToolTip(info.hint);
        action->setStatusTip(info.hint);
        if (info.icon >= 0)
            action->setIcon(OrbeltActionIcon(info.icon));
        action->setShortcut(info.shortcut);
        connect(action, &QAction::triggered, this, info.execute);
        addAction(action);
        *info.action = action;
    }
}

void TfmMain::CreateMenus()
{
    miFile = menuBar()->addMenu(QStringLiteral("&Файл"));
    miFile->setObjectName("miFile");
    miFile->addAction(a_Open);
    miFile->addAction(a_Save);
    miFile->addSeparator();
    miFile->addAction(a_Exit);

    miService = menuBar()->addMenu(QStringLiteral("&Сервис"));
    miService->setObjectName("miService");
    miService->addAction(a_Run);
    miService->addSeparator();
    miService->addAction(a_Param);

    miHelp = menuBar()->addMenu(QStringLiteral("&Помощь"));
    miHelp->setObjectName("miHelp");
    miHelp->addAction(a_About);
}

void TfmMain::CreateClientArea()
{
    client = new QWidget(this);
    client->setObjectName("client");
    setCentralWidget(client);
    client->installEventFilter(this);

    // The cool bar: an etched edge at the top and at the bottom, the toolbar between.
    CoolBar1 = new QFrame(client);
    CoolBar1->setObjectName("CoolBar1");
    auto* coolLayout = new QVBoxLayout(CoolBar1);
    coolLayout->setContentsMargins(0, 0, 0, 0);
    coolLayout->setSpacing(0);
    auto* topEdge = new QFrame(CoolBar1);
    topEdge->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    topEdge->setFixedHeight(2);
    auto* bottomEdge = new QFrame(CoolBar1);
    bottomEdge->setFrameStyle(QFrame::HLine | QFrame::Sunken);
    bottomEdge->setFixedHeight(2);

    ToolBar1 = new QToolBar(CoolBar1);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: 0px; padding: 0px 2px; spacing: 0px; }"));
    const auto addButton = [this](QAction* action) {
        ToolBar1->addAction(action);
        QWidget* button = ToolBar1->widgetForAction(action);
        button->setFixedSize(kToolButtonSize);
        button->setObjectName(QStringLiteral("tb_") + action->objectName().mid(2));
    };
    addButton(a_Open);
    addButton(a_Save);
    auto* separator = new QFrame(ToolBar1);
    separator->setObjectName("ToolSeparator1");
    separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    separator->setFixedSize(kToolSeparatorWidth, kToolButtonSize.height());
    ToolBar1->addWidget(separator);
    addButton(a_Run);
    addButton(a_Param);

    coolLayout->addWidget(topEdge);
    coolLayout->addWidget(ToolBar1, 1);
    coolLayout->addWidget(bottomEdge);

    const auto makePanel = [this](const char* panelName, const char* viewName, TImageView*& view) {
        auto* panel = new QFrame(client);
        panel->setObjectName(panelName);
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        panel->setLineWidth(1);
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new TImageView(panel);
        view->setObjectName(viewName);
        layout->addWidget(view);
        return panel;
    };
    panLeft = makePanel("panLeft", "img1", img1);
    panRight = makePanel("panRight", "img2", img2);
    connect(img1, &TImageView::clicked, this, &TfmMain::img1Click);
    connect(img2, &TImageView::clicked, this, &TfmMain::img2Click);
    views = new TLinkedViews(*img1, *img2, this);

    const QString howToLook = QStringLiteral(
        "\nКолесо мыши прокручивает изображение вверх и вниз, Shift+колесо \u2014 влево и вправо;\n"
        "его можно перетащить, держа нажатой среднюю или левую кнопку мыши.\n"
        "Ctrl+колесо, Ctrl++ и Ctrl+\u2212 увеличивают и уменьшают его (до размера панели),\n"
        "Ctrl+0 возвращает к 100 %. Оба изображения прокручиваются и масштабируются вместе.");
    img1->setToolTip(QStringLiteral("Щелчок открывает исходное изображение.") + howToLook);
    img2->setToolTip(QStringLiteral("Щелчок сохраняет обработанное изображение.") + howToLook);
}

void TfmMain::CreateViewKeys()
{
    struct ViewKey {
        QAction** action;
        const char* name;
        QList<QKeySequence> keys;
        void (TLinkedViews::*does)();
    };
    const ViewKey keys[] = {
        {&a_ZoomIn,
         "a_ZoomIn",
         {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus))},
         &TLinkedViews::ZoomIn},
        {&a_ZoomOut,
         "a_ZoomOut",
         {QKeySequence(Qt::CTRL | Qt::Key_Minus),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus))},
         &TLinkedViews::ZoomOut},
        {&a_ZoomActual,
         "a_ZoomActual",
         {QKeySequence(Qt::CTRL | Qt::Key_0),
          QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_0))},
         &TLinkedViews::ZoomActual},
    };
    for (const ViewKey& key : keys) {
        auto* action = new QAction(this);
        action->setObjectName(key.name);
        action->setShortcuts(key.keys);
        connect(action, &QAction::triggered, views, key.does);
        addAction(action);
        *key.action = action;
    }
}

bool TfmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client && event->type() == QEvent::Resize)
        FormResize();
    return QMainWindow::eventFilter(watched, event);
}

void TfmMain::FormResize()
{
    const int width = client->width();
    const int panelHeight = std::max(client->height() - kPanelTop, 0);
    const TPanelGeometry geometry = PanelGeometryFor(width);
    CoolBar1->setGeometry(0, 0, width, kCoolBarHeight);
    panLeft->setGeometry(0, kPanelTop, geometry.leftWidth, panelHeight);
    panRight->setGeometry(geometry.rightLeft, kPanelTop, geometry.rightWidth, panelHeight);
}

void TfmMain::showEvent(QShowEvent* event)
{
    // The start-up settings, once: showing the window again after it was
    // minimised must not reset what the user chose.
    if (!shownOnce_ && !event->spontaneous()) {
        shownOnce_ = true;
        settings_ = orbelt::FilterSettings{};
    }
    QMainWindow::showEvent(event);
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    // A run processes events while it works; a close then would end the
    // program in the middle of it, so it is refused without asking.
    if (running_) {
        event->ignore();
        return;
    }
    const QMessageBox::StandardButton answer = seam_.ShowMessage(
        this, QStringLiteral("Вы действительно хотите закрыть это приложение?"), QStringLiteral("Подтверждение"),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        event->accept();
    else
        event->ignore();
}

void TfmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!running_ && !DroppedBitmap(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfmMain::dragMoveEvent(QDragMoveEvent* event)
{
    if (!running_ && !DroppedBitmap(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfmMain::dropEvent(QDropEvent* event)
{
    const QString path = DroppedBitmap(event->mimeData());
    if (running_ || path.isEmpty())
        return;
    event->acceptProposedAction();
    // Opened after the drop has finished, so that the program a file came
    // from is not kept waiting while a message box is up.
    QMetaObject::invokeMethod(
        this, [this, path] { OpenSourceFile(path); }, Qt::QueuedConnection);
}

void TfmMain::a_OpenExecute()
{
    const QString path = seam_.AskOpenFileName(this, QStringLiteral("Выбор исходного изображения"), kBitmapFilter,
                                               lastOpenPath_);
    if (path.isEmpty())
        return;
    lastOpenPath_ = path;
    OpenSourceFile(path);
}

void TfmMain::OpenSourceFile(const QString& path)
{
    // The run reads the source picture while it processes events.
    if (running_)
        return;
    // The new picture replaces the old one only once it is read and shown,
    // so a file that cannot be read or shown leaves everything as it was.
    try {
        BusyCursor busy;
        const std::filesystem::path file = FileSystemPath(path);
        orbelt::TPicture picture;
        // Refused before its pixels are read when they cannot all be held:
        // beyond the memory there is, the system would end the program.
        const auto enoughMemory = [this](const orbelt::BmpLayout& layout) {
            const std::optional<std::uint64_t> available = seam_.MemoryAvailable();
            return !available || OpenNeed(layout) <= *available;
        };
        const orbelt::LoadOutcome outcome = picture.LoadFromFile(file, enoughMemory);
        if (outcome.refused) {
            busy.End();
            ShowFailure(OutOfMemoryMessage());
            return;
        }
        if (!outcome.loaded) {
            busy.End();
            ShowError(OpenFailureMessage(QFileInfo(path).fileName(), LoadFailureReason(outcome.reason, file.string())));
            return;
        }
        if (!picture.IsEightBit()) {
            img1->Clear();
            ClearResult();
            busy.End();
            ShowError(QStringLiteral("Исходное изображение должно быть 8-битным!"));
            sourcePicture_.Clear();
            return;
        }
        const QImage shown = IndexedQImage(picture.Bitmap8());
        if (shown.isNull() || !img1->SetImage(shown))
            throw std::bad_alloc();
        views->Reset();
        sourcePicture_ = std::move(picture);
        // The result belongs to the picture it was made from.
        ClearResult();
    } catch (const std::bad_alloc&) {
        ShowFailure(OutOfMemoryMessage());
    } catch (const std::length_error&) {  // a size no container can hold
        ShowFailure(OutOfMemoryMessage());
    } catch (const std::exception& failure) {
        ShowFailure(OpenFailureMessage(QFileInfo(path).fileName(), ExceptionReason(failure)));
    }
}

void TfmMain::ClearResult()
{
    result_ = {};
    img2->Clear();
}

void TfmMain::a_SaveExecute()
{
    if (result_.Empty()) {
        ShowError(QStringLiteral("Обработанное изображение пустое!"));
        return;
    }
    const QString path = seam_.AskSaveFileName(this, QStringLiteral("Сохранить выходное изображение"), kBitmapFilter,
                                               QStringLiteral("bmp"), lastSavePath_);
    if (path.isEmpty())
        return;
    lastSavePath_ = path;
    using Encoder = orbelt::BmpStreamEncoder;
    if (Encoder::FileSize(Encoder::Kind::TrueColour, result_.width, result_.height, 0) > orbelt::kLargestBmpFile) {
        ShowFailure(QStringLiteral("Обработанное изображение слишком велико для файла BMP (больше 4 ГиБ)"));
        return;
    }
    orbelt::SaveOutcome outcome;
    {
        BusyCursor busy;
        outcome = orbelt::SaveBmp32(FileSystemPath(path), result_);
    }
    if (!outcome.saved)
        ShowFailure(SaveFailureMessage(path, outcome.error, outcome.errorNumber));
}

void TfmMain::a_RunExecute()
{
    if (running_)
        return;
    if (!sourcePicture_.IsEightBit()) {
        ShowError(QStringLiteral("Исходное изображение не задано!"));
        return;
    }
    const orbelt::IndexedBitmap& bitmap = sourcePicture_.Bitmap8();
    if (const std::optional<std::uint64_t> available = seam_.MemoryAvailable();
        available && RunNeed(bitmap.width, bitmap.height, FilterThreads()) > *available) {
        ShowFailure(OutOfMemoryMessage());
        return;
    }
    try {
        // From the end of the run until its result is shown.
        std::optional<BusyCursor> busy;
        orbelt::IndexedBitmap filtered;
        {
            orbelt::T2DByteArray source = orbelt::GridFromBitmap(bitmap);
            orbelt::T2DByteArray result = source;
            {
                // Back to idle however the run ends.
                struct RunningScope {
                    TfmMain& window;
                    explicit RunningScope(TfmMain& w) : window(w) { window.SetRunning(true); }
                    ~RunningScope() { window.SetRunning(false); }
                } running(*this);
                TProgressDisplay display(*fmProgress_->pbStatus);
                orbelt::FilterImage(source, result, bitmap.height, bitmap.width, settings_, &display, FilterThreads());
            }
            busy.emplace();
            // The grids go before the view's copies are made.
            filtered = orbelt::IndexedResult(result, bitmap.palette);
        }
        // The previous result stays until the new one can be shown.
        const QImage shown = IndexedQImage(filtered);
        if (shown.isNull() || !img2->SetImage(shown))
            throw std::bad_alloc();
        views->Follow(*img1);
        result_ = std::move(filtered);
    } catch (const std::bad_alloc&) {
        ShowFailure(OutOfMemoryMessage());
    } catch (const std::length_error&) {
        ShowFailure(OutOfMemoryMessage());
    } catch (const std::exception& failure) {
        ShowFailure(QStringLiteral("Не удалось выполнить фильтрацию: ") + ExceptionReason(failure));
    }
}

void TfmMain::SetRunning(bool running)
{
    running_ = running;
    if (running) {
        fmProgress_->pbStatus->setValue(0);
        fmProgress_->show();
    }
    setEnabled(!running);
    for (QAction* action : {a_Open, a_Save, a_Run, a_Param, a_Exit, a_About, a_ZoomIn, a_ZoomOut, a_ZoomActual})
        action->setEnabled(!running);
    if (running) {
        // A child window is disabled with its parent; the progress window must not look it.
        fmProgress_->setEnabled(true);
    } else {
        fmProgress_->hide();
        activateWindow();
    }
}

void TfmMain::a_ParamExecute()
{
    if (seam_.ExecModal(*fmConfig_) == QDialog::Accepted)
        fmConfig_->CopyControlsTo(settings_);
    else
        fmConfig_->CopySettingsToControls(settings_);
}

void TfmMain::a_ExitExecute()
{
    close();
}

void TfmMain::N4Click()
{
    seam_.ExecModal(*fmAbout_);
}

void TfmMain::img1Click()
{
    a_Open->trigger();
}

void TfmMain::img2Click()
{
    a_Save->trigger();
}

void TfmMain::ShowError(const QString& text)
{
    seam_.ShowMessage(this, text, QStringLiteral("Ошибка"), QMessageBox::Critical, QMessageBox::Ok);
}

// What the program says about a failure no action handles itself.
void TfmMain::ShowFailure(const QString& text)
{
    QString sentence = text.trimmed();
    if (!sentence.endsWith(QLatin1Char('.')))
        sentence += QLatin1Char('.');
    seam_.ShowMessage(this, sentence, ApplicationTitle(), QMessageBox::Critical, QMessageBox::Ok);
}
