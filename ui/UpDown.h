// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// A bare up-down spinner: two arrow buttons over a position that moves by a
// fixed increment between a minimum and a maximum. Qt only offers it fused
// with an edit (QSpinBox); here the edit is separate and optional.
//
// With an associated edit, the edit always shows the position, and the Up,
// Down, Page Up and Page Down keys in the edit move it. An edit can also lend
// its keys without showing the position (SetKeyEdit); then Click tells the
// owner to show it in its own way.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    enum class Button { Up, Down };

    explicit TUpDown(QWidget* parent = nullptr);

    void SetRange(int minimum, int maximum);
    void SetIncrement(int increment);
    int Min() const { return minimum_; }
    int Max() const { return maximum_; }
    int Increment() const { return increment_; }

    int Position() const { return position_; }
    // Clamped to the range. Does not emit Click: that is for the user's clicks.
    void SetPosition(int position);

    // The edit that shows the position; it is updated at once.
    void SetAssociate(QLineEdit* edit);
    QLineEdit* Associate() const { return associate_; }
    // The edit whose arrow and page keys move the position; the associated
    // edit is one.
    void SetKeyEdit(QLineEdit* edit);

    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    QSize sizeHint() const override;

signals:
    // After every press of an arrow (mouse or key), even at the end of the range.
    void Click(TUpDown::Button button);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Step(Button button);
    void ShowPosition();

    QToolButton* up_;
    QToolButton* down_;
    QLineEdit* associate_ = nullptr;
    QLineEdit* keyEdit_ = nullptr;
    int minimum_ = 0;
    int maximum_ = 100;
    int increment_ = 1;
    int position_ = 0;
};
