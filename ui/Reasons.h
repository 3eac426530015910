// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <exception>
#include <string>

// The program speaks Russian; the image layer and the system give their
// reasons in English (or in the system's language). These turn them into the
// words the program shows.

// The system's reason for an error number, in Russian; the system's own text
// (`systemText`, or strerror when empty) for a number without a translation.
QString SystemReasonText(int errorNumber, const std::string& systemText = {});

// The error number whose strerror text is `systemText`, or 0 when none is.
// The image layer passes on the system's text only, in the locale the
// program runs in; strerror in the same process gives the same text.
int ErrorNumberOfText(const std::string& systemText);

// Why a file could not be opened as a picture, in Russian, from the image
// layer's reason ("not a BMP file (no "BM" signature)", "No such file or
// directory", ...), with the file's path in front of it or not.
QString LoadFailureReason(const std::string& reason, const std::string& path);

// What went wrong, from an exception no code expected: the system's reason
// in Russian for a system error, the exception's own text otherwise.
QString ExceptionReason(const std::exception& failure);

// "Не удалось открыть файл NAME: REASON."
QString OpenFailureMessage(const QString& fileName, const QString& reason);

// What a failed save says: the action (create or write, taken from the
// image layer's text), the full path and the reason; the error box adds the
// full stop.
QString SaveFailureMessage(const QString& path, const std::string& error, int errorNumber);

// Shown when memory runs out while opening or filtering.
QString OutOfMemoryMessage();
