// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QString>

#include "engine/FilterSettings.h"
#include "imaging/Bitmap.h"
#include "imaging/Picture.h"

class QAction;
class QFrame;
class QMenu;
class QToolBar;
class TImageView;
class TLinkedViews;
class TUiSeam;
class TfmAbout;
class TfmConfig;
class TfmProgress;

// The program's title: the caption of its own error boxes.
QString ApplicationTitle();

// Where the two image panels go for a client area `clientWidth` pixels wide:
// the left one takes half, the right one starts 3 pixels after it and is
// 2 pixels narrower than half.
struct TPanelGeometry {
    int leftWidth;
    int rightLeft;
    int rightWidth;
    friend bool operator==(const TPanelGeometry&, const TPanelGeometry&) = default;
};
TPanelGeometry PanelGeometryFor(int clientWidth);

// The main window: the source picture on the left, the result on the right,
// and the six actions that open, filter, save and configure. It owns the
// filter settings for the whole run of the program. Everything it asks of
// the person in front of it goes through the seam.
class TfmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMain(TUiSeam& seam, QWidget* parent = nullptr);
    ~TfmMain() override;

    // The other windows are created after this one (about box, parameters,
    // progress) and live as long as it does.
    void SetWindows(TfmAbout* about, TfmConfig* config, TfmProgress* progress);

    const orbelt::FilterSettings& Settings() const { return settings_; }
    bool Running() const { return running_; }

    // Loads a file into the left view as Open does after its dialog: a file
    // that cannot be read changes nothing; one that is not an 8-bit bitmap
    // is refused with a message and leaves the view empty.
    void OpenSourceFile(const QString& path);

    QAction* a_Open;
    QAction* a_Save;
    QAction* a_Run;
    QAction* a_Param;
    QAction* a_Exit;
    QAction* a_About;
    // Zoom keys of the two views; on the window, in no menu.
    QAction* a_ZoomIn;
    QAction* a_ZoomOut;
    QAction* a_ZoomActual;

    QMenu* miFile;
    QMenu* miService;
    QMenu* miHelp;
    QWidget* client;  // everything below the menu bar
    QFrame* CoolBar1;
    QToolBar* ToolBar1;
    QFrame* panLeft;
    QFrame* panRight;
    TImageView* img1;
    TImageView* img2;
    TLinkedViews* views;  // the two views scroll and zoom together

public slots:
    void a_OpenExecute();
    void a_SaveExecute();
    void a_RunExecute();
    void a_ParamExecute();
    void a_ExitExecute();
    void N4Click();
    void img1Click();
    void img2Click();

protected:
    // FormShow
    void showEvent(QShowEvent* event) override;
    // FormCloseQuery
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateClientArea();
    void CreateViewKeys();
    void FormResize();
    // The one switch between idle and running.
    void SetRunning(bool running);
    void ClearResult();
    void ShowError(const QString& text);
    void ShowFailure(const QString& text);

    TUiSeam& seam_;
    TfmAbout* fmAbout_ = nullptr;
    TfmConfig* fmConfig_ = nullptr;
    TfmProgress* fmProgress_ = nullptr;

    orbelt::FilterSettings settings_;
    orbelt::TPicture sourcePicture_;
    // The filtered picture, in the source's palette.
    orbelt::IndexedBitmap result_;
    QString lastOpenPath_;
    QString lastSavePath_;
    bool running_ = false;
    bool shownOnce_ = false;
};
