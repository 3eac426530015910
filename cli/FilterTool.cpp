#include "cli/FilterTool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "cli/ExitStatus.h"
#include "cli/MemoryBudget.h"
#include "cli/Messages.h"
#include "cli/ProgressBar.h"
#include "engine/FilterImage.h"
#include "engine/WorkerPool.h"
#include "imaging/BmpFileReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/ByteBlock.h"
#include "imaging/OutputFile.h"

namespace orbelt {
namespace {

// The output file is encoded and written this much at a time.
constexpr std::uint64_t kOutputChunk = std::uint64_t{8} << 20;
// A worker encodes at least this much of a chunk; smaller files are done on one thread.
constexpr std::size_t kEncodePiece = std::size_t{256} << 10;

// More workers than cores would only take memory and time.
int WorkerCount(int requested)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(requested, 1, cores);
}

// Bytes [offset, offset + out.size()) of the file, split over the workers.
void EncodeInParallel(const BmpStreamEncoder& encoder, std::uint64_t offset, std::span<std::uint8_t> out,
                      int workers)
{
    const int pieces = static_cast<int>(std::clamp<std::size_t>(out.size() / kEncodePiece, 1, workers));
    if (pieces == 1) {
        encoder.Encode(offset, out);
        return;
    }
    const std::size_t piece = (out.size() / pieces + 63) / 64 * 64;
    const auto task = [&](int index) {
        const std::size_t from = std::min(out.size(), piece * static_cast<std::size_t>(index));
        const std::size_t to = std::min(out.size(), from + piece);
        encoder.Encode(offset + from, out.subspan(from, to - from));
    };
    const int started = WorkerPool::Shared().Run(pieces, task, [] {}, std::chrono::milliseconds(1000));
    for (int index = started; index < pieces; ++index)
        task(index);
}

bool WriteEncoded(const BmpStreamEncoder& encoder, OutputFile& output, ByteBlock& buffer, int workers)
{
    const std::uint64_t size = encoder.FileSize();
    buffer.Resize(static_cast<std::size_t>(std::min(size, kOutputChunk)));
    for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        const std::span<std::uint8_t> bytes(buffer.data(), part);
        EncodeInParallel(encoder, offset, bytes, workers);
        if (!output.Write(bytes))
            return false;
    }
    return true;
}

// The descriptor of the input operand; standard input stays open.
class InputFile {
public:
    explicit InputFile(const std::string& operand)
        : fd_(operand == "-" ? STDIN_FILENO : open(operand.c_str(), O_RDONLY | O_CLOEXEC)), owned_(operand != "-")
    {
    }
    ~InputFile()
    {
        if (owned_ && fd_ >= 0)
            close(fd_);
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
    bool owned_;
};

struct Run {
    const CommandLineOptions& options;
    std::string inputName;
    std::string outputName;
    std::uint64_t need = 0;  // the memory the run was found to need, once known
};

int FilterOneFile(Run& run, bool exitWhenDone)
{
    const CommandLineOptions& options = run.options;
    const InputFile input(options.input);
    if (input.fd() < 0)
        return Fail(kExitUnreadable, run.inputName + ": cannot read: " + std::strerror(errno));
    BmpFileReader reader(input.fd());
    if (!reader.ReadHeaders())
        return Fail(kExitUnreadable, run.inputName + ": cannot read: " + reader.ReadError());

    // The refusals in their order: a damaged file (for a stream that can
    // only be told once its pixels are in), then an output too large for
    // its format, then a run that cannot have the memory it needs.
    const auto refused = [&]() -> int {
        const BmpHeadersResult& headers = reader.Headers();
        if (headers.verdict == BmpVerdict::Damaged)
            return Fail(kExitUnreadable, run.inputName + ": not a sound BMP file: " + headers.reason);
        if (headers.verdict == BmpVerdict::NotEightBit)
            return Fail(kExitNotEightBit,
                        run.inputName + ": not an 8-bit uncompressed palette BMP: " + headers.reason);
        return kExitWritten;
    };
    if (const int status = refused(); status != kExitWritten)
        return status;
    const bool stream = !reader.SizeKnown();
    if (stream && !reader.ReadPixels()) {
        if (!reader.ReadError().empty())
            return Fail(kExitUnreadable, run.inputName + ": cannot read: " + reader.ReadError());
        return refused();
    }

    const BmpLayout& layout = reader.Headers().layout;
    const auto kind = options.indexed ? BmpStreamEncoder::Kind::Indexed : BmpStreamEncoder::Kind::TrueColour;
    const auto width = static_cast<std::uint64_t>(layout.width);
    const auto height = static_cast<std::uint64_t>(layout.height);
    const std::uint64_t outputSize = BmpStreamEncoder::FileSize(kind, width, height, layout.palette.size());
    if (outputSize > kLargestBmpFile)
        return Fail(kExitUnwritable, run.outputName + ": the result is too large for a BMP file (over 4 GiB)");

    const int workers = WorkerCount(options.threads);
    run.need = FilterRunNeed(stream ? 0 : layout.End(), width, height, std::min(outputSize, kOutputChunk), workers);
    if (const auto available = MemoryAvailable(); available && run.need > *available)
        return Fail(kExitOutOfMemory, run.inputName + ": " + MemoryShortage(run.need, *available));

    if (!stream && !reader.ReadPixels()) {
        if (!reader.ReadError().empty())
            return Fail(kExitUnreadable, run.inputName + ": cannot read: " + reader.ReadError());
        return refused();
    }
    const Palette palette = layout.palette;
    OutputFile output;
    // Like other command-line tools it leaves the disk to the system; the
    // replacement is still all or nothing.
    if (!output.Open(options.output, false))
        return Fail(kExitUnwritable, run.outputName + ": cannot write: " + std::strerror(output.ErrorNumber()));

    // The file's own bytes are filtered where they lie; only the result
    // takes a picture's worth of memory of its own.
    const PixelPlane work = reader.Plane();
    ByteBlock resultBytes;
    PixelPlane result = work;
    if (options.settings.PassNum > 0) {
        resultBytes.Resize(static_cast<std::size_t>(width * height));
        result = PixelPlane{resultBytes.data(), static_cast<std::ptrdiff_t>(width), work.width, work.height};
        std::unique_ptr<ProgressBar> bar;
        if (!options.quiet && isatty(STDERR_FILENO))
            bar = std::make_unique<ProgressBar>(STDERR_FILENO);
        FilterPlanes(work, result, options.settings, bar.get(), workers);
    }

    const BmpStreamEncoder encoder(kind, ConstPixelPlane{result.data, result.stride, result.width, result.height},
                                   palette);
    if (!encoder.Fits())  // the palette grew with indices beyond it
        return Fail(kExitUnwritable, run.outputName + ": the result is too large for a BMP file (over 4 GiB)");
    ByteBlock buffer;
    if (!WriteEncoded(encoder, output, buffer, workers) || !output.Commit())
        return Fail(kExitUnwritable, run.outputName + ": cannot write: " + std::strerror(output.ErrorNumber()));
    if (exitWhenDone) {
        // The memory goes back with the process; freeing it and stopping
        // the workers would only make the caller wait.
        _exit(kExitWritten);
    }
    return kExitWritten;
}

}  // namespace

int RunFilterTool(const CommandLineOptions& options, bool exitWhenDone)
{
    Run run{options, DisplayName(options.input, "standard input"), DisplayName(options.output, "standard output")};
    try {
        return FilterOneFile(run, exitWhenDone);
    } catch (const std::bad_alloc&) {
        const std::optional<std::uint64_t> available = MemoryAvailable();
        if (run.need > 0 && available)
            return Fail(kExitOutOfMemory, run.inputName + ": " + MemoryShortage(run.need, *available));
        return Fail(kExitOutOfMemory, run.inputName + ": not enough memory");
    } catch (const std::exception& failure) {
        return Fail(kExitUnexpected, run.inputName + ": " + failure.what());
    }
}

}  // namespace orbelt
