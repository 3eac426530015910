#include "cli/FilterTool.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/ExitStatus.h"
#include "cli/ProgressBar.h"
#include "engine/FilterImage.h"
#include "imaging/BmpReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/FileBytes.h"
#include "imaging/GridFromPicture.h"
#include "imaging/ResultImage.h"

namespace orbelt {
namespace {

constexpr std::string_view kStandardStream = "-";

int Fail(int status, const std::string& message)
{
    const std::string line = std::string(kProgramName) + ": " + message + "\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    return status;
}

std::string DisplayName(const std::string& operand, const char* stream)
{
    return operand == kStandardStream ? std::string(stream) : operand;
}

}  // namespace

int RunFilterTool(const CommandLineOptions& options)
{
    const std::string inputName = DisplayName(options.input, "standard input");
    const FileBytes input =
        options.input == kStandardStream ? ReadDescriptorBytes(STDIN_FILENO) : ReadFileBytes(options.input);
    if (!input.ok)
        return Fail(kExitUnreadable, inputName + ": cannot read: " + input.error);

    BmpReadResult read = ReadBmp(input.bytes);
    if (read.verdict == BmpVerdict::Damaged)
        return Fail(kExitUnreadable, inputName + ": not a sound BMP file: " + read.reason);
    if (read.verdict == BmpVerdict::NotEightBit)
        return Fail(kExitNotEightBit, inputName + ": not an 8-bit uncompressed palette BMP: " + read.reason);

    const IndexedBitmap& source = read.bitmap;
    T2DByteArray sourceGrid = GridFromBitmap(source);
    T2DByteArray resultGrid = sourceGrid;
    std::unique_ptr<ProgressBar> bar;
    if (!options.quiet && isatty(STDERR_FILENO))
        bar = std::make_unique<ProgressBar>(STDERR_FILENO);
    FilterImage(sourceGrid, resultGrid, source.height, source.width, options.settings, bar.get(), options.threads);
    bar.reset();

    const std::vector<std::uint8_t> file = options.indexed ? EncodeBmp8(IndexedResult(resultGrid, source.palette))
                                                           : EncodeBmp32(ResultImage(resultGrid, source.palette));
    if (file.empty())
        return Fail(kExitUnwritable, DisplayName(options.output, "standard output") +
                                        ": the result is too large for a BMP file (over 4 GiB)");
    if (options.output == kStandardStream) {
        if (!WriteDescriptorBytes(STDOUT_FILENO, file))
            return Fail(kExitUnwritable, "standard output: cannot write: " + std::string(std::strerror(errno)));
        return kExitWritten;
    }
    const SaveOutcome saved = SaveFileAtomically(options.output, file);
    if (!saved.saved)
        return Fail(kExitUnwritable, options.output + ": cannot write: " + std::strerror(saved.errorNumber));
    return kExitWritten;
}

}  // namespace orbelt
