// A recording's folder of PNGs: the queue of screens and the workers that compress and write them.
#include "hosts/capture/png_folder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "hosts/capture/png.h"
#include "hosts/printable.h"

namespace hosts {

namespace {

// Workers: zlib is most of a recording's time; with four, a whole recording takes a third of the
// time one takes, and more gain little (the files are made one at a time in one folder). A core
// is left to the run itself.
constexpr unsigned kMostWorkers = 4;
// Screens queued for each worker beyond the one it is writing: more only take memory (a text-mode
// screen is 288 kB).
constexpr std::size_t kQueuedPerWorker = 1;
// How long the watchdog waits for the files being written (a screen takes a millisecond or two).
constexpr std::chrono::milliseconds kWaitForWrites{100};

unsigned WorkerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1U, 1U, kMostWorkers);
}

}  // namespace

PngFolder::PngFolder(std::string folder) : folder_(std::move(folder)) {}

PngFolder::~PngFolder() {
    std::string ignored;
    Finish(ignored);
}

bool PngFolder::Start(std::string& error) {
    std::error_code code;
    std::filesystem::create_directories(folder_, code);
    if (code) {
        error = "cannot make " + Printable(folder_) + ": " + code.message();
        return false;
    }
    started_ = true;
    const unsigned count = WorkerCount();
    try {
        for (unsigned i = 0; i < count; ++i) workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // No more threads to be had: those there are do the work, or none (the web build) and
        // each screen is written as it comes.
    }
    emergency_.emplace([this] { StopAndWait(); });
    return true;
}

void PngFolder::Add(const IndexedImage& image, std::uint64_t number) {
    if (!Recording()) return;
    if (workers_.empty()) {
        std::string error;
        if (!Write(image, number, inline_, error)) {
            const std::lock_guard lock(mutex_);
            Fail(error);
        }
        return;
    }
    std::unique_lock lock(mutex_);
    const std::size_t most = kQueuedPerWorker * workers_.size();
    room_.wait(lock, [&] { return queue_.size() < most || failed_; });
    if (failed_) return;
    std::unique_ptr<Job> job;
    if (!spare_.empty()) {
        job = std::move(spare_.back());
        spare_.pop_back();
    } else {
        job = std::make_unique<Job>();
    }
    lock.unlock();
    job->image.width = image.width;
    job->image.height = image.height;
    job->image.pixels.assign(image.pixels.begin(), image.pixels.end());
    job->image.rgb = image.rgb;
    job->number = number;
    lock.lock();
    queue_.push_back(std::move(job));
    work_.notify_one();
}

void PngFolder::Work() {
    std::vector<std::uint8_t> png;
    std::string error;
    std::unique_lock lock(mutex_);
    for (;;) {
        work_.wait(lock, [this] { return !queue_.empty() || finishing_; });
        if (queue_.empty()) return;  // finishing, and everything is written
        std::unique_ptr<Job> job = std::move(queue_.front());
        queue_.pop_front();
        room_.notify_one();
        if (!failed_) {
            lock.unlock();
            const bool ok = Write(job->image, job->number, png, error);
            lock.lock();
            if (!ok) Fail(error);
        }
        spare_.push_back(std::move(job));
    }
}

bool PngFolder::Write(const IndexedImage& image, std::uint64_t number,
                      std::vector<std::uint8_t>& png, std::string& error) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(number));
    const std::string path = (std::filesystem::path(folder_) / name).string();
    if (!EncodePng(image.width, image.height, true, image.pixels.data(), image.rgb.data(), png)) {
        error = "zlib could not compress " + Printable(path);
        return false;
    }
    // Counted before it looks whether it may begin: the watchdog then either sees it writing or
    // has stopped it.
    writing_.fetch_add(1);
    bool ok = true;
    if (!stopped_.load()) ok = WritePngFile(path, png, error);
    writing_.fetch_sub(1);
    return ok;
}

void PngFolder::Fail(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    failed_ = true;
    room_.notify_all();
}

void PngFolder::StopAndWait() {
    stopped_.store(true);
    const auto until = std::chrono::steady_clock::now() + kWaitForWrites;
    while (writing_.load() > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::optional<std::string> PngFolder::TakeFailure() {
    if (!failed_.load(std::memory_order_relaxed)) return std::nullopt;
    const std::lock_guard lock(mutex_);
    if (failureTaken_) return std::nullopt;
    failureTaken_ = true;
    return failure_;
}

bool PngFolder::Finish(std::string& error) {
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
        work_.notify_all();
    }
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    emergency_.reset();
    const std::lock_guard lock(mutex_);
    if (!failure_.empty() && !failureTaken_) {
        failureTaken_ = true;
        error = failure_;
    }
    return failure_.empty();
}

}  // namespace hosts
