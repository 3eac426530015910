// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include "engine/FilterSettings.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class TClickableLabel;
class TUpDown;

// The filter parameters dialog. Created once and only hidden between
// openings, so its controls keep their values; the main window decides after
// each opening which way the values flow (CopyControlsTo on OK,
// CopySettingsToControls otherwise).
class TfmConfig : public QDialog {
    Q_OBJECT
public:
    explicit TfmConfig(QWidget* parent = nullptr);

    // After OK: the controls become the settings. A mask type is taken only
    // from a checked radio button; an edit that holds no whole number gives
    // the start-up value (size 3, one pass).
    void CopyControlsTo(orbelt::FilterSettings& settings) const;
    // After Cancel, Esc or the close button: the controls show the settings again.
    void CopySettingsToControls(const orbelt::FilterSettings& settings);

    // The text of trbPorog's tooltip.
    static const QString& PorogHint();

    QLabel* Label3;           // "Тип маски:"
    QRadioButton* rbType1;    // square mask
    TClickableLabel* Image2;  // its picture; a click checks rbType1
    QRadioButton* rbType2;    // cross mask
    TClickableLabel* Image1;  // its picture; a click checks rbType2
    QLabel* Label1;           // "Размер первоначальной маски:", focuses edMaskSize
    QLineEdit* edMaskSize;    // UpDown1 position + 1
    TUpDown* UpDown1;         // 2..20 step 2, not attached to the edit
    QLabel* Label4;           // "Проходов:", focuses edPassNum
    QLineEdit* edPassNum;
    TUpDown* UpDown2;      // 1..20, attached to edPassNum
    QLabel* Label2;        // the threshold caption, focuses trbPorog
    QLabel* lbPorogValue;  // trbPorog position followed by "%"
    QSlider* trbPorog;     // 0..100
    QPushButton* btOK;
    QPushButton* btCancel;

protected:
    // FormShow: every opening is centred on the screen and refreshes the
    // tooltip and both displays.
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void trbPorogChange();
    void UpDown1Click();
    void Image1Click();
    void Image2Click();
};
