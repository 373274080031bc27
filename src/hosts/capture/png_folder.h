// A recording's folder of PNGs, a file per retrace, compressed and written on worker threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/screen.h"
#include "hosts/signals.h"

namespace hosts {

// The screens queue here and workers make them into files: each screen is its own file
// (`000123.png` for retrace 123), so they are compressed side by side and written in whatever
// order they are done, each byte for byte what WriteIndexedPng makes of it. The queue holds a few
// screens: a headless run goes as fast as the workers, with little memory. Where no thread can be
// had (the web build), each screen is written as it comes.
//
// The first file that cannot be written ends the folder: it is said once (TakeFailure), and no
// later screen is written. A run the watchdog ends from outside (see EmergencyFinish) keeps the
// files being written when it came, whole; what was only queued is not written.
class PngFolder {
  public:
    explicit PngFolder(std::string folder);
    ~PngFolder();
    PngFolder(const PngFolder&) = delete;
    PngFolder& operator=(const PngFolder&) = delete;

    // Makes the folder and the workers; false with a message when the folder cannot be made.
    bool Start(std::string& error);
    // Whether screens are still taken: started, and nothing failed.
    bool Recording() const { return started_ && !failed_.load(std::memory_order_relaxed); }
    // The screen of retrace `number`, copied; waits while the queue is full.
    void Add(const IndexedImage& image, std::uint64_t number);
    // The first file that could not be written ("cannot write PATH: CAUSE"), the first time it
    // is asked for.
    std::optional<std::string> TakeFailure();
    // Writes what is queued and ends the workers; false when a file could not be written, with
    // why in `error` unless TakeFailure has said it.
    bool Finish(std::string& error);

  private:
    struct Job {
        IndexedImage image;
        std::uint64_t number = 0;
    };
    void Work();
    // Compresses and writes one screen; false (why in `error`) when the file cannot be written.
    bool Write(const IndexedImage& image, std::uint64_t number, std::vector<std::uint8_t>& png,
               std::string& error);
    void Fail(const std::string& why);  // mutex_ held
    // For the watchdog: nothing more is begun, and the files being written are waited for.
    void StopAndWait();

    std::string folder_;
    bool started_ = false;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable work_;  // a screen is queued, or the workers are to end
    std::condition_variable room_;  // a screen was taken from the queue, or the folder failed
    std::deque<std::unique_ptr<Job>> queue_;
    std::vector<std::unique_ptr<Job>> spare_;
    bool finishing_ = false;
    std::string failure_;
    bool failureTaken_ = false;
    std::atomic<bool> failed_{false};
    // For the watchdog, which takes no lock: files being written, and whether any may begin.
    std::atomic<int> writing_{0};
    std::atomic<bool> stopped_{false};
    std::optional<EmergencyFinish> emergency_;
    std::vector<std::uint8_t> inline_;  // the PNG's bytes, where there are no workers
};

}  // namespace hosts
