// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this))
{
    const auto setUp = [this](QToolButton* button, Qt::ArrowType arrow, Button which, const char* name) {
        button->setObjectName(QString::fromLatin1(name));
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, which] { Step(which); });
    };
    setUp(up_, Qt::UpArrow, Button::Up, "up");
    setUp(down_, Qt::DownArrow, Button::Down, "down");
    setFocusPolicy(Qt::NoFocus);
}

void TUpDown::SetRange(int minimum, int maximum)
{
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    SetPosition(position_);
}

void TUpDown::SetIncrement(int increment)
{
    increment_ = std::max(1, increment);
}

void TUpDown::SetPosition(int position)
{
    position_ = std::clamp(position, minimum_, maximum_);
    ShowPosition();
}

void TUpDown::SetAssociate(QLineEdit* edit)
{
    associate_ = edit;
    SetKeyEdit(edit);
    ShowPosition();
}

void TUpDown::SetKeyEdit(QLineEdit* edit)
{
    if (keyEdit_ != nullptr) {
        keyEdit_->removeEventFilter(this);
    }
    keyEdit_ = edit;
    if (keyEdit_ != nullptr) {
        keyEdit_->installEventFilter(this);
    }
}

QSize TUpDown::sizeHint() const
{
    return {16, 21};
}

bool TUpDown::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == keyEdit_ && event->type() == QEvent::KeyPress && isEnabled()) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_PageUp: Step(Button::Up); return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown: Step(Button::Down); return true;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TUpDown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int upHeight = (height() + 1) / 2;
    up_->setGeometry(0, 0, width(), upHeight);
    down_->setGeometry(0, upHeight, width(), height() - upHeight);
}

void TUpDown::Step(Button button)
{
    SetPosition(button == Button::Up ? position_ + increment_ : position_ - increment_);
    emit Click(button);
}

void TUpDown::ShowPosition()
{
    if (associate_ != nullptr) {
        associate_->setText(QString::number(position_));
    }
}
