// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Reasons.h"

#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

struct ErrorText {
    int number;
    const char* text;
};

// The reasons a person can meet while opening and saving files.
constexpr ErrorText kErrorTexts[] = {
    {EPERM, "операция не разрешена"},
    {ENOENT, "нет такого файла или папки"},
    {EIO, "ошибка ввода-вывода"},
    {ENXIO, "нет такого устройства или адреса"},
    {E2BIG, "слишком длинный список аргументов"},
    {EBADF, "неверный дескриптор файла"},
    {EAGAIN, "ресурс временно недоступен"},
    {ENOMEM, "недостаточно памяти"},
    {EACCES, "доступ запрещён"},
    {EFAULT, "неверный адрес"},
    {EBUSY, "устройство или ресурс занято"},
    {EEXIST, "файл уже существует"},
    {EXDEV, "ссылка между разными устройствами"},
    {ENODEV, "нет такого устройства"},
    {ENOTDIR, "часть пути не является папкой"},
    {EISDIR, "это папка"},
    {EINVAL, "недопустимый аргумент"},
    {ENFILE, "в системе открыто слишком много файлов"},
    {EMFILE, "открыто слишком много файлов"},
    {ETXTBSY, "файл занят"},
    {EFBIG, "файл слишком велик"},
    {ENOSPC, "на устройстве не осталось места"},
    {ESPIPE, "недопустимое перемещение по файлу"},
    {EROFS, "файловая система доступна только для чтения"},
    {EMLINK, "слишком много ссылок"},
    {EPIPE, "канал закрыт с другой стороны"},
    {ENAMETOOLONG, "слишком длинное имя файла"},
    {ENOTEMPTY, "папка не пуста"},
    {ELOOP, "слишком много уровней символических ссылок"},
    {EOVERFLOW, "значение слишком велико для этого типа данных"},
    {ENOTSUP, "операция не поддерживается"},
    {ETIMEDOUT, "время ожидания истекло"},
    {ESTALE, "устаревший дескриптор файла"},
    {EDQUOT, "превышена дисковая квота"},
    {ECANCELED, "операция отменена"},
    {EINTR, "операция прервана"},
};

QString Russian(const char* text)
{
    return QString::fromUtf8(text);
}

// The image layer's reason without the path it starts with.
std::string WithoutPath(const std::string& reason, const std::string& path)
{
    const std::string prefix = path + ": ";
    if (!path.empty() && reason.compare(0, prefix.size(), prefix) == 0)
        return reason.substr(prefix.size());
    return reason;
}

// The BMP reader's verdicts on a damaged file, in Russian; `%1` takes the
// number the reader names.
struct ReaderReason {
    const char* pattern;
    const char* text;
};
constexpr ReaderReason kReaderReasons[] = {
    {R"(^no file name extension$)", "это не файл BMP"},
    {R"(^unknown picture type)", "это не файл BMP"},
    {R"(^not a BMP file)", "это не файл BMP"},
    {R"(^file header cut short)", "файл обрезан, в нём нет даже заголовка BMP"},
    {R"(^information header cut short)", "файл обрезан посреди заголовка"},
    {R"(^colour table cut short)", "файл обрезан посреди таблицы цветов"},
    {R"(^pixel data cut short)", "файл обрезан, в нём не хватает точек изображения"},
    {R"(^information header size (\d+) is not a BMP header)",
     "файл повреждён: заголовок размером %1 байт не бывает в файлах BMP"},
    {R"(^(\d+) planes)", "файл повреждён: число плоскостей %1 вместо 1"},
    {R"(^width (-?\d+))", "файл повреждён: недопустимая ширина %1"},
    {R"(^height (-?\d+))", "файл повреждён: недопустимая высота %1"},
    {R"(^(\d+) bits per pixel is not a BMP bit count)", "файл повреждён: %1 бит на точку не бывает в файлах BMP"},
    {R"(^(\d+) palette entries)", "файл повреждён: %1 цветов в палитре 8-битного изображения (не больше 256)"},
    {R"(^pixel data offset)", "файл повреждён: точки изображения начинаются внутри заголовков"},
};

}  // namespace

QString SystemReasonText(int errorNumber, const std::string& systemText)
{
    for (const ErrorText& entry : kErrorTexts)
        if (entry.number == errorNumber)
            return Russian(entry.text);
    if (!systemText.empty())
        return QString::fromLocal8Bit(systemText.c_str());
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

int ErrorNumberOfText(const std::string& systemText)
{
    if (systemText.empty())
        return 0;
    for (const ErrorText& entry : kErrorTexts)
        if (systemText == std::strerror(entry.number))
            return entry.number;
    return 0;
}

QString LoadFailureReason(const std::string& reason, const std::string& path)
{
    const std::string why = WithoutPath(reason, path);
    if (const int number = ErrorNumberOfText(why))
        return SystemReasonText(number);
    const QString text = QString::fromStdString(why);
    for (const ReaderReason& entry : kReaderReasons) {
        const QRegularExpressionMatch match = QRegularExpression(QString::fromLatin1(entry.pattern)).match(text);
        if (match.hasMatch()) {
            QString russian = Russian(entry.text);
            return match.lastCapturedIndex() >= 1 ? russian.arg(match.captured(1)) : russian;
        }
    }
    return Russian("файл повреждён или это не файл BMP");
}

QString ExceptionReason(const std::exception& failure)
{
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
        const std::error_code code = system->code();
        if (code.category() == std::generic_category() || code.category() == std::system_category())
            return SystemReasonText(code.value(), code.message());
    }
    return QString::fromLocal8Bit(failure.what());
}

QString OpenFailureMessage(const QString& fileName, const QString& reason)
{
    return Russian("Не удалось открыть файл %1: %2.").arg(fileName, reason);
}

QString SaveFailureMessage(const QString& path, const std::string& error, int errorNumber)
{
    // The image layer says whether the file could not be created at all, or
    // was created and could not be written in full.
    const bool written = error.rfind("Cannot write", 0) == 0;
    const QString action = written ? Russian("записать") : Russian("создать");
    const auto colon = error.rfind(": ");
    const std::string systemText = colon == std::string::npos ? std::string() : error.substr(colon + 2);
    const int number = errorNumber != 0 ? errorNumber : ErrorNumberOfText(systemText);
    QString reason = number != 0 ? SystemReasonText(number, systemText) : QString::fromLocal8Bit(systemText.c_str());
    if (reason.isEmpty())
        reason = Russian("причина неизвестна");
    return Russian("Не удалось %1 файл %2: %3").arg(action, path, reason);
}

QString OutOfMemoryMessage()
{
    return Russian("Недостаточно памяти для этого изображения.");
}
