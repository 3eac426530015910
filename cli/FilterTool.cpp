#include "cli/FilterTool.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/BatchMode.h"
#include "cli/ExitStatus.h"
#include "cli/ProgressBar.h"
#include "engine/FilterImage.h"
#include "imaging/BmpWriter.h"
#include "imaging/FileBytes.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ImageFile.h"
#include "imaging/ResultImage.h"

namespace orbelt {
namespace {

constexpr std::string_view kStandardStream = "-";

std::string DisplayName(const std::string& operand, const char* stream)
{
    return operand == kStandardStream ? std::string(stream) : operand;
}

void WriteLine(const std::string& message)
{
    const std::string line = message + "\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

int FilterOneFile(const CommandLineOptions& options, const std::string& input, const std::string& output,
                  ProgressSink* progress, ThreadShare* share, const LineSink& say)
{
    const std::string prefix = std::string(kProgramName) + ": ";
    const auto fail = [&](int status, const std::string& message) {
        say(prefix + message);
        return status;
    };
    const std::string inputName = DisplayName(input, "standard input");
    const std::string outputName = DisplayName(output, "standard output");
    const FileBytes file = input == kStandardStream ? ReadDescriptorBytes(STDIN_FILENO) : ReadFileBytes(input);
    if (!file.ok)
        return fail(kExitUnreadable, inputName + ": cannot read: " + file.error);

    const DecodedImage source = DecodeImage(file.bytes);
    if (source.verdict == ImageVerdict::Damaged)
        return fail(kExitUnreadable, inputName + ": " + source.reason);
    if (source.verdict == ImageVerdict::NotEightBit)
        return fail(kExitNotEightBit, inputName + ": " + source.reason);

    ImageFormat format = source.format.value_or(ImageFormat::Bmp);
    if (options.format)
        format = *options.format;
    else if (output != kStandardStream)
        format = FormatFromFileName(output).value_or(format);
    if (format == ImageFormat::Pgm && !HoldsExactGreys(source))
        return fail(kExitUnwritable, outputName + ": cannot write a PGM file: " + inputName +
                                         " has a palette of colours that are not its own greys "
                                         "(write PNG, TIFF or BMP instead)");
    if (!options.quiet) {
        if (const auto problem = PaletteOrderProblem(source))
            say(prefix + inputName + ": warning: " + *problem +
                "; the filter works on palette indices, so it is filtered by index, not by brightness");
    }

    const IndexedBitmap& bitmap = source.bitmap;
    T2DByteArray sourceGrid = GridFromBitmap(bitmap);
    T2DByteArray resultGrid = sourceGrid;
    const std::uint64_t cells = std::uint64_t{bitmap.pixels.size()};
    const int threads = share ? share->Acquire(cells) : options.threads;
    FilterImage(sourceGrid, resultGrid, bitmap.height, bitmap.width, options.settings, progress, threads);
    if (share)
        share->Release(threads);
    sourceGrid = {};

    const EncodedImage encoded =
        EncodeImage(format, source, IndexedResult(resultGrid, bitmap.palette), options.indexed);
    if (!encoded.Ok())
        return fail(kExitUnwritable, outputName + ": " + encoded.error);
    if (output == kStandardStream) {
        if (!WriteDescriptorBytes(STDOUT_FILENO, encoded.bytes))
            return fail(kExitUnwritable, "standard output: cannot write: " + std::string(std::strerror(errno)));
        return kExitWritten;
    }
    const SaveOutcome saved = SaveFileAtomically(output, encoded.bytes);
    if (!saved.saved)
        return fail(kExitUnwritable, output + ": cannot write: " + std::strerror(saved.errorNumber));
    return kExitWritten;
}

int RunFilterTool(const CommandLineOptions& options)
{
    if (!options.outputFolder.empty())
        return RunBatch(options);
    std::unique_ptr<ProgressBar> bar;
    if (!options.quiet && isatty(STDERR_FILENO))
        bar = std::make_unique<ProgressBar>(STDERR_FILENO);
    // A warning or failure line starts on a line of its own.
    const LineSink say = [&](const std::string& line) {
        if (bar)
            bar->Interrupt();
        WriteLine(line);
    };
    return FilterOneFile(options, options.input, options.output, bar.get(), nullptr, say);
}

}  // namespace orbelt
