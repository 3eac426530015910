// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/UiSeam.h"

// A seam that answers from a script and remembers what was asked.
class TScriptedSeam : public TUiSeam {
public:
    struct FileQuestion {
        bool save = false;
        QString title;
        QString filter;
        QString defaultSuffix;
        QString startPath;
    };
    struct Message {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool underWaitCursor = false;  // an override cursor was on when it was shown
    };

    // Files chosen in the next dialogs; an empty string (or none left) cancels.
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    // Buttons pressed in the next message boxes; with none left the box's
    // first button of OK, No, Cancel is pressed.
    std::deque<QMessageBox::StandardButton> messageAnswers;
    // What happens to a modal dialog; by default it is cancelled.
    std::function<int(QDialog&)> execModal;
    // The memory the program is told it can get; by default it cannot tell.
    std::optional<std::uint64_t> memoryAvailable;

    std::vector<FileQuestion> fileQuestions;
    std::vector<Message> messages;
    std::vector<QDialog*> modalDialogs;

    QString AskOpenFileName(QWidget*, const QString& title, const QString& filter, const QString& startPath) override
    {
        fileQuestions.push_back({false, title, filter, {}, startPath});
        return Next(openAnswers);
    }

    QString AskSaveFileName(QWidget*, const QString& title, const QString& filter, const QString& defaultSuffix,
                            const QString& startPath) override
    {
        fileQuestions.push_back({true, title, filter, defaultSuffix, startPath});
        return Next(saveAnswers);
    }

    QMessageBox::StandardButton ShowMessage(QWidget*, const QString& text, const QString& caption,
                                            QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) override
    {
        messages.push_back({text, caption, icon, buttons, QGuiApplication::overrideCursor() != nullptr});
        if (!messageAnswers.empty()) {
            const QMessageBox::StandardButton answer = messageAnswers.front();
            messageAnswers.pop_front();
            return answer;
        }
        for (QMessageBox::StandardButton button : {QMessageBox::Ok, QMessageBox::No, QMessageBox::Cancel})
            if (buttons.testFlag(button))
                return button;
        return QMessageBox::NoButton;
    }

    std::optional<std::uint64_t> MemoryAvailable() override { return memoryAvailable; }
    int ExecModal(QDialog& dialog) override
    {
        modalDialogs.push_back(&dialog);
        return execModal ? execModal(dialog) : int(QDialog::Rejected);
    }

private:
    static QString Next(std::deque<QString>& answers)
    {
        if (answers.empty())
            return {};
        QString answer = answers.front();
        answers.pop_front();
        return answer;
    }
};
