// Seeking: how long a seek takes to bring the golden run (seed 1996, the automatic keys) to a
// retrace, from the start of the run and from a run standing at retrace 3000 (back or forward).
#include <benchmark/benchmark.h>

#include <chrono>

#include "session/session.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs unpaced to retrace `from`, asks for `target`, and ends the run once it has landed.
class SeekFrontend : public hosts::Frontend {
  public:
    SeekFrontend(std::uint64_t from, std::uint64_t target) : from_(from), target_(target) {}
    void Started(hosts::Session& session, platform::Machine& /*machine*/) override {
        session_ = &session;
    }
    bool Pass(std::uint64_t /*fromUs*/, std::uint64_t /*toUs*/,
              std::span<const std::int16_t> /*sound*/) override {
        return !landed_;
    }
    std::uint64_t UnpacedFrameEnd(std::uint64_t nowUs) override { return nowUs; }
    bool ShowScreen(const platform::VgaAdapter& /*vga*/, std::uint64_t number) override {
        if (number == from_ && !asked_) {
            asked_ = true;
            start_ = Clock::now();
            session_->Seek(target_);
        }
        return true;
    }
    void Landed(platform::Machine& /*machine*/, const hosts::Landing& /*landing*/) override {
        took_ = Clock::now() - start_;
        landed_ = true;
    }
    Clock::duration Took() const { return took_; }

  private:
    std::uint64_t from_, target_;
    hosts::Session* session_ = nullptr;
    bool asked_ = false;
    bool landed_ = false;
    Clock::time_point start_{};
    Clock::duration took_{};
};

void Seek(benchmark::State& state) {
    hosts::Options options;
    options.seed = 1996;
    options.keyMode = hosts::KeyMode::Auto;
    const auto from = static_cast<std::uint64_t>(state.range(0));
    const auto target = static_cast<std::uint64_t>(state.range(1));
    for (auto _ : state) {
        hosts::Session session(options, ZUV_DATA_DIR, false);
        session.EchoConsoleTo(nullptr);
        SeekFrontend frontend(from, target);
        session.Run(frontend);
        state.SetIterationTime(std::chrono::duration<double>(frontend.Took()).count());
    }
}

void Targets(benchmark::internal::Benchmark* bench) {
    // 20 targets spread over the run (it ends at retrace 6077 + the goodbye), from the start and
    // from retrace 3000.
    for (const std::int64_t from : {1, 3000}) {
        for (int i = 1; i <= 20; ++i) bench->Args({from, i * 300});
    }
}

BENCHMARK(Seek)->Apply(Targets)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
