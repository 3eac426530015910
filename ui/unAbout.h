// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QUrl>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;
class TClickableLabel;

// The about box: the program's icon, name and makers, and a link to its web
// site. It has no cancel button, so Esc leaves it open; Enter presses "ОК",
// and the title bar's close button still closes it.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    // The address behind the link.
    static QUrl WebAddress();

    // Opens an address in the default browser; tests put a recorder here.
    std::function<void(const QUrl&)> openUrl;

    QWidget* Shape1;          // the white band across the top
    QLabel* Image1;           // the program's icon on the band
    QLabel* Label1;           // the program's name, bold
    QLabel* Label2;           // what the program does
    QLabel* lbVersion;        // the version, small, on the band
    QFrame* Bevel1;           // the line under the band
    QLabel* Label3;           // the paragraph about the makers
    TClickableLabel* Label4;  // the web link
    QPushButton* btOK;        // "ОК", the default button

    // Opens the web address through openUrl.
    void Label4Click();

protected:
    // Every opening is centred on the screen.
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
