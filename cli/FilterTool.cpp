// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/FilterTool.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "cli/BatchMode.h"
#include "cli/ExitStatus.h"
#include "cli/MemoryBudget.h"
#include "cli/Messages.h"
#include "cli/ProgressBar.h"
#include "engine/FilterImage.h"
#include "engine/WorkerPool.h"
#include "imaging/BmpFileReader.h"
#include "imaging/BmpWriter.h"
#include "imaging/ByteBlock.h"
#include "imaging/ImageFile.h"
#include "imaging/OutputFile.h"

namespace orbelt {
namespace {

constexpr std::string_view kStandardStream = "-";
// A BMP result is encoded and written this much at a time.
constexpr std::uint64_t kOutputChunk = std::uint64_t{8} << 20;
// A worker encodes at least this much of a chunk; smaller files are done on one thread.
constexpr std::size_t kEncodePiece = std::size_t{256} << 10;
// Rows written as the filter finishes them are encoded this much at a time
// by the thread that finished them.
constexpr std::size_t kFinishedRowsChunk = std::size_t{1} << 20;
// Enough of a file's start to tell every format DecodeImage knows.
constexpr std::uint64_t kSignatureBytes = 12;

// More workers than cores would only take memory and time.
int WorkerCount(int requested)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(requested, 1, cores);
}

// Bytes [offset, offset + out.size()) of the file, split over the workers.
void EncodeInParallel(const BmpStreamEncoder& encoder, std::uint64_t offset, std::span<std::uint8_t> out, int workers)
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
    const int started = WorkerPool::Shared().Run(
        pieces, task, [] {}, std::chrono::milliseconds(1000));
    for (int index = started; index < pieces; ++index)
        task(index);
}

// Bytes [from, to) of the file, encoded a buffer's worth at a time (split
// over `workers` where the pool is free) and handed to put(offset, bytes).
template <class Put>
bool EncodeThrough(const BmpStreamEncoder& encoder, const ByteBlock& buffer, std::uint64_t from, std::uint64_t to,
                   int workers, const Put& put)
{
    for (std::uint64_t offset = from; offset < to; offset += buffer.size()) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - offset));
        const std::span<std::uint8_t> bytes(buffer.data(), part);
        EncodeInParallel(encoder, offset, bytes, workers);
        if (!put(offset, bytes))
            return false;
    }
    return true;
}

bool WriteEncoded(const BmpStreamEncoder& encoder, OutputFile& output, int workers)
{
    const std::uint64_t size = encoder.FileSize();
    const ByteBlock buffer(static_cast<std::size_t>(std::min(size, kOutputChunk)));
    return EncodeThrough(encoder, buffer, 0, size, workers,
                         [&](std::uint64_t, std::span<const std::uint8_t> bytes) { return output.Write(bytes); });
}

// Writes the rows of a 32-bit BMP result into a temporary output file as
// the filter finishes them, so that the writing goes on while the rest of
// the picture is filtered. (An 8-bit file's colour table depends on the
// whole result, so it is written after the run.)
class FinishedRowsWriter : public FinishedRows {
public:
    FinishedRowsWriter(const BmpStreamEncoder& encoder, OutputFile& output, int workers)
        : encoder_(encoder), output_(output), workers_(workers)
    {
    }

    // Thrown from RowsFinished once a write has failed (the output file
    // keeps the reason), so that the run ends there rather than filtering
    // the rest of the picture for nothing.
    struct Failed {};

    // The headers go first, as the rows may come in any order.
    bool Start() { return Write(0, encoder_.HeaderSize()); }

    void RowsFinished(int firstRow, int endRow) override
    {
        // Rows are stored bottom row first, so rows [firstRow, endRow) are
        // one stretch of the file.
        const auto height = static_cast<std::uint64_t>(encoder_.Height());
        const std::uint64_t from = encoder_.HeaderSize() +
                                   (height - static_cast<std::uint64_t>(endRow)) * encoder_.RowBytes();
        const std::uint64_t to = encoder_.HeaderSize() +
                                 (height - static_cast<std::uint64_t>(firstRow)) * encoder_.RowBytes();
        if (firstRow == 0 && endRow == encoder_.Height() && workers_ > 1) {
            // The whole picture at once (after an even number of passes), on
            // the calling thread: the encoding is spread over the workers.
            if (!WriteThrough(ByteBlock(static_cast<std::size_t>(std::min(to - from, kOutputChunk))), from, to,
                              workers_))
                throw Failed{};
            return;
        }
        if (!Write(from, to))
            throw Failed{};
    }

private:
    bool Write(std::uint64_t from, std::uint64_t to)
    {
        // Each thread keeps its own block from run to run.
        thread_local ByteBlock buffer;
        if (buffer.size() < kFinishedRowsChunk)
            buffer.Resize(kFinishedRowsChunk);
        return WriteThrough(buffer, from, to, 1);
    }

    bool WriteThrough(const ByteBlock& buffer, std::uint64_t from, std::uint64_t to, int workers)
    {
        return EncodeThrough(
            encoder_, buffer, from, to, workers,
            [&](std::uint64_t offset, std::span<const std::uint8_t> bytes) { return output_.WriteAt(offset, bytes); });
    }

    const BmpStreamEncoder& encoder_;
    OutputFile& output_;
    int workers_;
};

std::uint8_t LargestIndex(const ConstPixelPlane& plane)
{
    std::uint8_t largest = 0;
    for (int row = 0; row < plane.height; ++row) {
        const std::uint8_t* cells = plane.Row(row);
        for (int column = 0; column < plane.width; ++column)
            largest = std::max(largest, cells[column]);
    }
    return largest;
}

// The descriptor of an input operand; standard input stays open.
class InputFile {
public:
    explicit InputFile(const std::string& operand)
        : owned_(operand != kStandardStream), fd_(owned_ ? open(operand.c_str(), O_RDONLY | O_CLOEXEC) : STDIN_FILENO)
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
    bool owned_;
    int fd_;
};

// One file's run, step by step: the operands, how they are named in
// messages, what the header told, and the memory the run was found to need
// once that is known.
class FileRun {
public:
    FileRun(const CommandLineOptions& options, const std::string& input, const std::string& output,
            ProgressSink* progress, ThreadShare* share, const LineSink& say)
        : options_(options), input_(input), output_(output), progress_(progress), share_(share), say_(say),
          inputName_(DisplayName(input, "standard input")), outputName_(DisplayName(output, "standard output"))
    {
    }

    int Run(bool exitWhenDone);
    int OutOfMemory() const;
    const std::string& InputName() const { return inputName_; }
    int Fail(int status, const std::string& message) const
    {
        say_(std::string(kProgramName) + ": " + Escaped(message));
        return status;
    }

private:
    int ReadSource(BmpFileReader& reader);
    void Plan(const BmpFileReader& reader);
    int CheckBeforeTheWork(BmpFileReader& reader);
    int CheckTheOutputFormat();
    void Filter(OutputFile& output);
    int WriteResult(OutputFile& output);

    int Refused(const BmpFileReader& reader) const;
    int ReadFailure(const BmpFileReader& reader) const
    {
        return Fail(kExitUnreadable, inputName_ + ": cannot read: " + reader.ReadError());
    }
    int WriteFailure(const OutputFile& output) const
    {
        return Fail(kExitUnwritable, outputName_ + ": cannot write: " + std::strerror(output.ErrorNumber()));
    }
    int TooLarge() const
    {
        return Fail(kExitUnwritable, outputName_ + ": the result is too large for a BMP file (over 4 GiB)");
    }
    ImageFormat OutputFormat(ImageFormat sourceFormat) const;

    const CommandLineOptions& options_;
    const std::string& input_;
    const std::string& output_;
    ProgressSink* progress_;
    ThreadShare* share_;
    const LineSink& say_;
    std::string inputName_;
    std::string outputName_;
    std::uint64_t need_ = 0;

    bool bmp_ = false;      // a BMP source, read in two steps
    bool stream_ = false;   // a BMP source whose size is not known before it is read
    bool written_ = false;  // the result's file was written as it was filtered
    DecodedImage other_;    // the source of another format, decoded; or a BMP source for another format
    std::uint64_t width_ = 0;
    std::uint64_t height_ = 0;
    Palette palette_;
    ImageFormat format_ = ImageFormat::Bmp;
    BmpStreamEncoder::Kind kind_ = BmpStreamEncoder::Kind::TrueColour;
    std::uint64_t outputSize_ = 0;  // BMP outputs only
    int threads_ = 1;
    PixelPlane work_;
    PixelPlane result_;
    ByteBlock resultBytes_;
};

int FileRun::Refused(const BmpFileReader& reader) const
{
    const BmpHeadersResult& headers = reader.Headers();
    if (headers.verdict == BmpVerdict::Accepted)
        return kExitWritten;
    const int status = headers.verdict == BmpVerdict::Damaged ? kExitUnreadable : kExitNotEightBit;
    return Fail(status, inputName_ + ": " + BmpRefusal(headers.verdict, headers.reason, reader.Bytes().empty()));
}

ImageFormat FileRun::OutputFormat(ImageFormat sourceFormat) const
{
    if (options_.format)
        return *options_.format;
    if (output_ != kStandardStream)
        return FormatFromFileName(output_).value_or(sourceFormat);
    return sourceFormat;
}

int FileRun::OutOfMemory() const
{
    const std::optional<std::uint64_t> available = MemoryAvailable();
    if (need_ > 0 && available)
        return Fail(kExitOutOfMemory, inputName_ + ": " + MemoryShortage(need_, *available));
    return Fail(kExitOutOfMemory, inputName_ + ": not enough memory");
}

// A BMP file is read in two steps, its pixels only once the header has
// shown that the run can succeed; other formats are told by their first
// bytes, refused at once when unknown, and read whole.
int FileRun::ReadSource(BmpFileReader& reader)
{
    if (!reader.ReadHeaders())
        return ReadFailure(reader);
    bmp_ = reader.StartsLikeBmp();
    if (bmp_)
        return Refused(reader);
    if (!reader.ReadUpTo(kSignatureBytes))
        return ReadFailure(reader);
    const DecodedImage probe = DecodeImage(reader.Bytes());
    if (!probe.format)
        return Fail(probe.verdict == ImageVerdict::NotEightBit ? kExitNotEightBit : kExitUnreadable,
                    inputName_ + ": " + probe.reason);
    if (!reader.ReadToEnd())
        return ReadFailure(reader);
    other_ = DecodeImage(reader.Bytes());
    reader.TakeBytes();  // the decoded pixels are all that is needed now
    if (other_.verdict != ImageVerdict::Accepted)
        return Fail(other_.verdict == ImageVerdict::Damaged ? kExitUnreadable : kExitNotEightBit,
                    inputName_ + ": " + other_.reason);
    return kExitWritten;
}

// What the run will make and need, from the header (or the decoded picture).
void FileRun::Plan(const BmpFileReader& reader)
{
    const BmpLayout& layout = reader.Headers().layout;
    width_ = bmp_ ? static_cast<std::uint64_t>(layout.width) : static_cast<std::uint64_t>(other_.bitmap.width);
    height_ = bmp_ ? static_cast<std::uint64_t>(layout.height) : static_cast<std::uint64_t>(other_.bitmap.height);
    palette_ = bmp_ ? layout.palette : other_.bitmap.palette;
    format_ = OutputFormat(bmp_ ? ImageFormat::Bmp : *other_.format);
    kind_ = options_.indexed ? BmpStreamEncoder::Kind::Indexed : BmpStreamEncoder::Kind::TrueColour;
    const bool bmpOutput = format_ == ImageFormat::Bmp;
    outputSize_ = bmpOutput ? BmpStreamEncoder::FileSize(kind_, width_, height_, palette_.size()) : 0;
    threads_ = WorkerCount(options_.threads);
    // A BMP file is encoded a chunk at a time, or by every worker a piece at
    // a time; the writers of other formats take the result as a bitmap and
    // give the file in one piece (for a BMP source, a bitmap of it as well).
    const std::uint64_t outputBuffer = bmpOutput
                                           ? std::min(outputSize_,
                                                      std::max(kOutputChunk, std::uint64_t{kFinishedRowsChunk} *
                                                                                 static_cast<std::uint64_t>(threads_)))
                                           : (bmp_ ? 3 : 2) * width_ * height_;
    stream_ = bmp_ && !reader.SizeKnown();
    need_ = FilterRunNeed(bmp_ ? layout.End() : 0, width_, height_, outputBuffer, threads_);
}

// The refusals in their order: a damaged file (a stream's once its pixels
// are in, after which the run needs what it does beyond them), an output
// too large for its format, a run that cannot have its memory.
int FileRun::CheckBeforeTheWork(BmpFileReader& reader)
{
    if (stream_) {
        if (!reader.ReadPixels())
            return reader.ReadError().empty() ? Refused(reader) : ReadFailure(reader);
        need_ -= reader.Headers().layout.End();
    }
    if (outputSize_ > kLargestBmpFile)
        return TooLarge();
    if (const auto available = MemoryAvailable(); available && need_ > *available)
        return Fail(kExitOutOfMemory, inputName_ + ": " + MemoryShortage(need_, *available));
    if (bmp_ && !stream_ && !reader.ReadPixels())
        return reader.ReadError().empty() ? Refused(reader) : ReadFailure(reader);
    work_ = bmp_ ? reader.Plane()
                 : PixelPlane{other_.bitmap.pixels.data(), other_.bitmap.width, other_.bitmap.width,
                              other_.bitmap.height};
    return kExitWritten;
}

int FileRun::CheckTheOutputFormat()
{
    if (bmp_ && format_ != ImageFormat::Bmp) {
        // The other formats' writers take the source as a decoded picture.
        other_.verdict = ImageVerdict::Accepted;
        other_.format = ImageFormat::Bmp;
        other_.kind = ImageKind::Palette;
        other_.bitmap.width = work_.width;
        other_.bitmap.height = work_.height;
        other_.bitmap.palette = palette_;
        other_.bitmap.pixels.resize(static_cast<std::size_t>(width_ * height_));
        for (int row = 0; row < work_.height; ++row)
            std::copy_n(work_.Row(row), work_.width, other_.bitmap.Row(row));
    }
    if (format_ == ImageFormat::Pgm && !HoldsExactGreys(other_))
        return Fail(kExitUnwritable, outputName_ + ": cannot write a PGM file: " + inputName_ +
                                         " has a palette of colours that are not its own greys "
                                         "(write PNG, TIFF or BMP instead)");
    if (!options_.quiet) {
        const std::optional<std::string> problem =
            bmp_ ? PaletteOrderProblem(
                       palette_, LargestIndex(ConstPixelPlane{work_.data, work_.stride, work_.width, work_.height}))
                 : PaletteOrderProblem(other_);
        if (problem)
            say_(std::string(kProgramName) + ": " + inputName_ + ": warning: " + *problem +
                 "; the filter works on palette indices, so it is filtered by index, not by brightness");
    }
    return kExitWritten;
}

// The input's own bytes are filtered where they lie; only the result takes
// a picture's worth of memory of its own. A 32-bit BMP result that goes to
// a file is written as its rows are finished.
void FileRun::Filter(OutputFile& output)
{
    result_ = work_;
    if (options_.settings.PassNum <= 0)
        return;
    resultBytes_.Resize(static_cast<std::size_t>(width_ * height_));
    result_ = PixelPlane{resultBytes_.data(), static_cast<std::ptrdiff_t>(width_), work_.width, work_.height};
    const int granted = share_ ? share_->Acquire(width_ * height_) : threads_;
    std::optional<BmpStreamEncoder> encoder;
    std::optional<FinishedRowsWriter> writer;
    if (format_ == ImageFormat::Bmp && kind_ == BmpStreamEncoder::Kind::TrueColour && !output.Direct()) {
        encoder.emplace(kind_, ConstPixelPlane{result_.data, result_.stride, result_.width, result_.height}, palette_);
        writer.emplace(*encoder, output, granted);
        written_ = true;
    }
    try {
        // A failed write is reported by WriteResult, from the output file.
        if (!writer || writer->Start())
            FilterPlanes(work_, result_, options_.settings, progress_, granted, writer ? &*writer : nullptr);
    } catch (const FinishedRowsWriter::Failed&) {
    } catch (...) {
        if (share_)
            share_->Release(granted);
        throw;
    }
    if (share_)
        share_->Release(granted);
}

int FileRun::WriteResult(OutputFile& output)
{
    const ConstPixelPlane filtered{result_.data, result_.stride, result_.width, result_.height};
    if (written_) {
        if (output.ErrorNumber() != 0)
            return WriteFailure(output);
    } else if (format_ == ImageFormat::Bmp) {
        const BmpStreamEncoder encoder(kind_, filtered, palette_);
        if (!encoder.Fits())  // the palette grew with indices beyond it
            return TooLarge();
        if (!WriteEncoded(encoder, output, threads_))
            return WriteFailure(output);
    } else {
        IndexedBitmap resultBitmap;
        resultBitmap.width = result_.width;
        resultBitmap.height = result_.height;
        resultBitmap.palette = palette_;
        resultBitmap.pixels.resize(static_cast<std::size_t>(width_ * height_));
        for (int row = 0; row < result_.height; ++row)
            std::copy_n(filtered.Row(row), result_.width, resultBitmap.Row(row));
        const EncodedImage encoded = EncodeImage(format_, other_, resultBitmap, options_.indexed);
        if (!encoded.Ok())
            return Fail(kExitUnwritable, outputName_ + ": " + encoded.error);
        if (!output.Write(encoded.bytes))
            return WriteFailure(output);
    }
    return output.Commit() ? kExitWritten : WriteFailure(output);
}

int FileRun::Run(bool exitWhenDone)
{
    const InputFile input(input_);
    if (input.fd() < 0)
        return Fail(kExitUnreadable, inputName_ + ": cannot read: " + std::strerror(errno));
    BmpFileReader reader(input.fd());
    if (const int status = ReadSource(reader); status != kExitWritten)
        return status;
    Plan(reader);
    if (const int status = CheckBeforeTheWork(reader); status != kExitWritten)
        return status;
    if (const int status = CheckTheOutputFormat(); status != kExitWritten)
        return status;

    OutputFile output;
    // Like other command-line tools it leaves the disk to the system; the
    // replacement is still all or nothing.
    if (!output.Open(output_, false))
        return WriteFailure(output);
    Filter(output);
    if (const int status = WriteResult(output); status != kExitWritten)
        return status;
    if (exitWhenDone) {
        // The memory goes back with the process; freeing it and stopping
        // the workers would only make the caller wait.
        _exit(kExitWritten);
    }
    return kExitWritten;
}

void WriteLine(const std::string& message)
{
    const std::string line = message + "\n";
    [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace

int FilterOneFile(const CommandLineOptions& options, const std::string& input, const std::string& output,
                  ProgressSink* progress, ThreadShare* share, const LineSink& say, bool exitWhenDone)
{
    FileRun run(options, input, output, progress, share, say);
    try {
        return run.Run(exitWhenDone);
    } catch (const std::bad_alloc&) {
        return run.OutOfMemory();
    } catch (const std::exception& failure) {
        return run.Fail(kExitUnexpected, run.InputName() + ": " + failure.what());
    }
}

int RunFilterTool(const CommandLineOptions& options, bool exitWhenDone)
{
    if (!options.outputFolder.empty()) {
        // Pictures side by side take memory each: no more of them than cores.
        CommandLineOptions batch = options;
        batch.threads = WorkerCount(options.threads);
        return RunBatch(batch);
    }
    std::unique_ptr<ProgressBar> bar;
    if (!options.quiet && isatty(STDERR_FILENO))
        bar = std::make_unique<ProgressBar>(STDERR_FILENO);
    // A warning or failure line starts on a line of its own.
    const LineSink say = [&](const std::string& line) {
        if (bar)
            bar->Interrupt();
        WriteLine(line);
    };
    return FilterOneFile(options, options.input, options.output, bar.get(), nullptr, say, exitWhenDone);
}

}  // namespace orbelt
