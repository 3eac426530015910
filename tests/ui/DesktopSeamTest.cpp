// SPDX-License-Identifier: GPL-3.0-or-later
// The real dialogs and boxes behind the seam, answered the way a person
// would: the test reaches into the modal window that is up and presses its
// buttons.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

#include "ui/UiSeam.h"

namespace {

// Runs the steps one after another, each once a new modal window is up.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget& modal)>;

    explicit ModalScript(std::vector<Step> steps) : steps_(std::move(steps))
    {
        QTimer::singleShot(0, this, [this] { Next(); });
    }

    bool Finished() const { return next_ == steps_.size(); }

private:
    void Next()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (next_ == steps_.size())
            return;
        if (!modal || modal == last_ || !modal->isVisible()) {
            QTimer::singleShot(10, this, [this] { Next(); });
            return;
        }
        last_ = modal;
        steps_[next_++](*modal);
        if (QTest::currentTestFailed()) {
            // A failed check leaves its window open; close everything so that the test ends.
            next_ = steps_.size();
            for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
                QApplication::activeModalWidget()->hide();
            return;
        }
        QTimer::singleShot(10, this, [this] { Next(); });
    }

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    QPointer<QWidget> last_;
};

QAbstractButton* Button(QWidget& box, QMessageBox::StandardButton which)
{
    auto* message = qobject_cast<QMessageBox*>(&box);
    return message ? message->button(which) : nullptr;
}

}  // namespace

class DesktopSeamTest : public QObject {
    Q_OBJECT

private slots:
    // The test's temporary files, and whatever a seam might leave there, go to a folder of the test's own.
    void initTestCase()
    {
        QVERIFY(temp_.isValid());
        qputenv("TMPDIR", temp_.path().toLocal8Bit());
    }

    void messageBoxIsApplicationModalWithTheGivenCaptionIconAndButtons()
    {
        TDesktopSeam seam;
        QWidget owner;
        owner.show();
        ModalScript script({[](QWidget& modal) {
            auto* box = qobject_cast<QMessageBox*>(&modal);
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("Подтверждение"));
            QCOMPARE(box->text(), QStringLiteral("Закрыть?"));
            QCOMPARE(box->icon(), QMessageBox::Question);
            QCOMPARE(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            QCOMPARE(box->windowModality(), Qt::ApplicationModal);
            QVERIFY(!box->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
            QVERIFY(!box->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
            Button(modal, QMessageBox::No)->click();
        }});
        QCOMPARE(seam.ShowMessage(&owner, "Закрыть?", "Подтверждение", QMessageBox::Question,
                                  QMessageBox::Yes | QMessageBox::No),
                 QMessageBox::No);
        QVERIFY(script.Finished());
    }

    void openDialogStartsAtTheLastFileAndOffersOnlyBitmaps()
    {
        QTemporaryDir dir;
        const QString last = dir.filePath("last.bmp");
        QFile(last).open(QIODevice::WriteOnly);
        TDesktopSeam seam;
        ModalScript script({[&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Выбор исходного изображения"));
            QCOMPARE(dialog->nameFilters(), QStringList{"Bitmaps (*.bmp)"});
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            QCOMPARE(dialog->selectedFiles().value(0), last);
            static_cast<QDialog*>(dialog)->accept();
        }});
        QCOMPARE(seam.AskOpenFileName(nullptr, "Выбор исходного изображения", "Bitmaps (*.bmp)", last), last);
        QVERIFY(script.Finished());
    }

    void fileDialogsLeaveNothingForTheNextStart()
    {
        // Where Qt keeps a user's settings unless told otherwise.
        const QString userSettings = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                     "/QtProject.conf";
        const auto contents = [&userSettings] {
            QFile file(userSettings);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
        };
        const QByteArray before = contents();
        QTemporaryDir dir;
        {
            TDesktopSeam seam;
            ModalScript script({[&](QWidget& modal) {
                auto* dialog = qobject_cast<QFileDialog*>(&modal);
                QVERIFY(dialog);
                dialog->setDirectory(dir.path());
                dialog->reject();
            }});
            QCOMPARE(seam.AskOpenFileName(nullptr, "Выбор исходного изображения", "Bitmaps (*.bmp)", {}), QString());
            QVERIFY(script.Finished());
            QVERIFY(QSettings(QSettings::UserScope, "QtProject").fileName() != userSettings);
            // Nor in the temporary folder, where a killed program would leave them.
            QCOMPARE(QDir(temp_.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
                     QStringList{QFileInfo(dir.path()).fileName()});
        }
        QCOMPARE(contents(), before);
    }

    // Within a run the next dialog keeps the person's view and the folders
    // visited, and still starts where it is asked to.
    void fileDialogsKeepTheirViewAndHistoryWithinARun()
    {
        QTemporaryDir visited, start;
        const QString startFile = start.filePath("result.bmp");
        TDesktopSeam seam;
        ModalScript first({[&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->viewMode(), QFileDialog::Detail);
            dialog->setViewMode(QFileDialog::List);
            dialog->setDirectory(visited.path());
            dialog->reject();
        }});
        QCOMPARE(seam.AskOpenFileName(nullptr, "Выбор исходного изображения", "Bitmaps (*.bmp)", {}), QString());
        QVERIFY(first.Finished());
        ModalScript second({[&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->viewMode(), QFileDialog::List);
            QVERIFY(dialog->history().contains(visited.path()));
            QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(start.path()).canonicalPath());
            QCOMPARE(dialog->selectedFiles().value(0), startFile);
            dialog->reject();
        }});
        QCOMPARE(seam.AskSaveFileName(nullptr, "Сохранить выходное изображение", "Bitmaps (*.bmp)", "bmp", startFile),
                 QString());
        QVERIFY(second.Finished());
    }

    void saveDialogAddsTheSuffix()
    {
        QTemporaryDir dir;
        TDesktopSeam seam;
        ModalScript script({[&](QWidget& modal) {
            auto* dialog = qobject_cast<QFileDialog*>(&modal);
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Сохранить выходное изображение"));
            QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
            QCOMPARE(dialog->nameFilters(), QStringList{"Bitmaps (*.bmp)"});
            dialog->selectFile(dir.filePath("result"));
            static_cast<QDialog*>(dialog)->accept();
        }});
        QCOMPARE(seam.AskSaveFileName(nullptr, "Сохранить выходное изображение", "Bitmaps (*.bmp)", "bmp",
                                      dir.filePath("x.bmp")),
                 dir.filePath("result.bmp"));
        QVERIFY(script.Finished());
    }

    // Each time the dialog refuses to close and says why; the person then gives up.
    void saveDialogAsksBeforeReplacingAndRefusesAMissingFolder_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::newRow("existing file, not replaced") << QString("existing.bmp") << QMessageBox::No;
        QTest::newRow("folder that does not exist") << QString("missing/result.bmp") << QMessageBox::Ok;
    }

    void saveDialogAsksBeforeReplacingAndRefusesAMissingFolder()
    {
        QFETCH(QString, chosen);
        QFETCH(QMessageBox::StandardButton, answer);
        QTemporaryDir dir;
        QFile existing(dir.filePath("existing.bmp"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
        existing.close();
        TDesktopSeam seam;
        QPointer<QFileDialog> dialog;
        ModalScript script({
            [&](QWidget& modal) {
                dialog = qobject_cast<QFileDialog*>(&modal);
                QVERIFY(dialog);
                dialog->selectFile(dir.filePath(chosen));
                // accept() itself opens the box, so it is pressed from the event loop.
                QTimer::singleShot(0, dialog.data(), [&] { static_cast<QDialog*>(dialog.data())->accept(); });
            },
            [&](QWidget& modal) {
                QAbstractButton* button = Button(modal, answer);
                QVERIFY2(button, qPrintable(modal.metaObject()->className()));
                button->click();
                QTimer::singleShot(50, dialog.data(), [&] {
                    QVERIFY(dialog->isVisible());
                    dialog->reject();
                });
            },
        });
        QCOMPARE(seam.AskSaveFileName(nullptr, "Сохранить выходное изображение", "Bitmaps (*.bmp)", "bmp", {}),
                 QString());
        QVERIFY(script.Finished());
        QVERIFY(!QDir(dir.path()).exists("missing"));
    }

private:
    QTemporaryDir temp_;
};

QTEST_MAIN(DesktopSeamTest)
#include "DesktopSeamTest.moc"
