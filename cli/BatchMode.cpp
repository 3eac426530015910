// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/BatchMode.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "cli/ExitStatus.h"
#include "cli/FilterTool.h"
#include "cli/Messages.h"
#include "cli/ProgressBar.h"
#include "imaging/ImageFile.h"

namespace orbelt {
namespace {

namespace fs = std::filesystem;

// Pictures from this size up are filtered one at a time on every thread;
// smaller ones run side by side, one thread each. At 4 megapixels one
// picture takes long enough on one thread that a batch would otherwise
// wait for it at its end.
constexpr std::uint64_t kLargePicture = 4u << 20;

// Hands out the threads: a small picture takes one, a large one waits until
// it can have all of them, and while it waits no small one starts.
class CoreShare : public ThreadShare {
public:
    explicit CoreShare(int threads) : total_(threads), free_(threads) {}

    int Acquire(std::uint64_t cells) override
    {
        std::unique_lock lock(mutex_);
        if (cells >= kLargePicture && total_ > 1) {
            ++largeWaiting_;
            changed_.wait(lock, [&] { return free_ == total_; });
            --largeWaiting_;
            free_ = 0;
            return total_;
        }
        changed_.wait(lock, [&] { return free_ > 0 && largeWaiting_ == 0; });
        --free_;
        return 1;
    }

    void Release(int threads) override
    {
        {
            const std::lock_guard lock(mutex_);
            free_ += threads;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    const int total_;
    int free_;
    int largeWaiting_ = 0;
};

// Threads taken before the file is read: its share is already held.
class HeldShare : public ThreadShare {
public:
    explicit HeldShare(int threads) : threads_(threads) {}
    int Acquire(std::uint64_t) override { return threads_; }
    void Release(int) override {}

private:
    int threads_;
};

// One bar for the whole batch: each file counts by its size on disk, which
// is known before it is read.
class BatchProgress {
public:
    BatchProgress(std::unique_ptr<ProgressBar> bar, std::vector<std::uint64_t> weights)
        : bar_(std::move(bar)), weights_(std::move(weights)), percents_(weights_.size())
    {
        for (const std::uint64_t weight : weights_)
            total_ += weight;
    }

    void Set(std::size_t file, int percent)
    {
        if (!bar_)
            return;
        const std::lock_guard lock(mutex_);
        percents_[file] = percent;
        std::uint64_t done = 0;
        for (std::size_t i = 0; i < weights_.size(); ++i)
            done += weights_[i] * static_cast<std::uint64_t>(percents_[i]);
        bar_->Report(total_ == 0 ? 100 : static_cast<int>(done / total_));
    }

    bool Shown() const { return bar_ != nullptr; }

    void Say(const std::string& line)
    {
        const std::lock_guard lock(mutex_);
        if (bar_)
            bar_->Interrupt();
        const std::string text = line + "\n";
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, text.data(), text.size());
    }

private:
    std::mutex mutex_;
    std::unique_ptr<ProgressBar> bar_;
    std::vector<std::uint64_t> weights_;
    std::vector<int> percents_;
    std::uint64_t total_ = 0;
};

// One file's reports, passed on only when its percentage changes (the run
// reports after every pixel when it has one thread).
class FileProgress : public ProgressSink {
public:
    FileProgress(BatchProgress& batch, std::size_t file) : batch_(batch), file_(file) {}
    void Report(int percent) override
    {
        if (percent == shown_)
            return;
        shown_ = percent;
        batch_.Set(file_, percent);
    }

private:
    BatchProgress& batch_;
    std::size_t file_;
    int shown_ = -1;
};

// What names a file however it is spelt: its inode when it exists, and
// its absolute path with "." and ".." and links worked out.
struct FileKey {
    std::optional<std::pair<dev_t, ino_t>> inode;
    fs::path path;
};

FileKey KeyOf(const fs::path& name)
{
    FileKey key;
    std::error_code error;
    key.path = fs::weakly_canonical(fs::absolute(name, error), error);
    struct stat info {};
    if (stat(name.c_str(), &info) == 0)
        key.inode = std::make_pair(info.st_dev, info.st_ino);
    return key;
}

// The files seen so far, each found again by either part of its key.
class FileSet {
public:
    void Add(const FileKey& key, std::string name)
    {
        if (key.inode)
            byInode_.emplace(*key.inode, name);
        byPath_.emplace(key.path, std::move(name));
    }
    // The name the file was added under, if it was.
    const std::string* Find(const FileKey& key) const
    {
        if (key.inode)
            if (const auto found = byInode_.find(*key.inode); found != byInode_.end())
                return &found->second;
        const auto found = byPath_.find(key.path);
        return found == byPath_.end() ? nullptr : &found->second;
    }

private:
    std::map<std::pair<dev_t, ino_t>, std::string> byInode_;
    std::map<fs::path, std::string> byPath_;
};

}  // namespace

std::vector<BatchPlan> PlanBatch(const CommandLineOptions& options)
{
    FileSet inputs;
    for (const std::string& input : options.inputs)
        inputs.Add(KeyOf(input), input);
    FileSet outputs;
    std::vector<BatchPlan> plans;
    for (const std::string& input : options.inputs) {
        BatchPlan plan;
        plan.input = input;
        fs::path name = fs::path(input).filename();
        if (name.empty() || name == "." || name == "..") {
            plan.status = kExitUnreadable;
            plan.refusal = input + ": not a file name";
            plans.push_back(plan);
            continue;
        }
        if (options.format)
            name.replace_extension(std::string(FormatExtension(*options.format)));
        const std::string output = (fs::path(options.outputFolder) / name).string();
        const FileKey key = KeyOf(output);
        if (const std::string* overwritten = inputs.Find(key)) {
            plan.status = kExitUnwritable;
            plan.refusal = output + ": will not overwrite the input " + *overwritten;
        } else if (const std::string* earlier = outputs.Find(key)) {
            plan.status = kExitUnwritable;
            plan.refusal = output + ": already written for " + *earlier;
        } else {
            plan.output = output;
            outputs.Add(key, input);
        }
        plans.push_back(plan);
    }
    return plans;
}

int RunBatch(const CommandLineOptions& options)
{
    std::unique_ptr<ProgressBar> bar;
    if (!options.quiet && isatty(STDERR_FILENO))
        bar = std::make_unique<ProgressBar>(STDERR_FILENO);
    const std::vector<BatchPlan> plans = PlanBatch(options);
    std::vector<std::uint64_t> weights;
    for (const BatchPlan& plan : plans) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(plan.input, error);
        weights.push_back(error ? 1 : std::max<std::uintmax_t>(size, 1));
    }
    BatchProgress progress(weights.size() > 0 ? std::move(bar) : nullptr, weights);
    const LineSink say = [&](const std::string& line) { progress.Say(line); };
    const std::string prefix = std::string(kProgramName) + ": ";

    std::error_code error;
    fs::create_directories(options.outputFolder, error);
    if (!fs::is_directory(options.outputFolder)) {
        say(prefix + Escaped(options.outputFolder + ": cannot make the output folder") +
            (error ? ": " + error.message() : std::string(": not a folder")));
        return kExitUnwritable;
    }

    CoreShare share(options.threads);
    std::atomic<std::size_t> next{0};
    std::atomic<int> worst{kExitWritten};
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < plans.size();) {
            const BatchPlan& plan = plans[i];
            int status = plan.status;
            if (status != 0) {
                say(prefix + Escaped(plan.refusal));
            } else {
                // Without a bar the run is not asked to report at all.
                FileProgress fileProgress(progress, i);
                ProgressSink* sink = progress.Shown() ? &fileProgress : nullptr;
                if (weights[i] >= kLargePicture) {
                    // A file this large holds a large picture: it takes every
                    // thread before it is read, so that only one is in memory.
                    const int threads = share.Acquire(kLargePicture);
                    HeldShare held(threads);
                    status = FilterOneFile(options, plan.input, plan.output, sink, &held, say);
                    share.Release(threads);
                } else {
                    status = FilterOneFile(options, plan.input, plan.output, sink, &share, say);
                }
            }
            progress.Set(i, 100);
            for (int seen = worst.load(); status > seen && !worst.compare_exchange_weak(seen, status);) {
            }
        }
    };
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(options.threads), plans.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return worst.load();
}

}  // namespace orbelt
