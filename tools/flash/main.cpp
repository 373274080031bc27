// flashcheck: counts the flashes of a whole run (or of a recording) against WCAG 2.3.1's general
// and red flash thresholds on the 4:3 picture, and says where the worst second of each is.
#include <cstdio>
#include <string>
#include <vector>

#include "flash_check.h"
#include "screens.h"

namespace {

// Gathers the screens of one source into a single FlashCheck, then turns its two results into a
// report and an exit status. With --frames, ListFrames must accept the whole folder before AddPng
// adds its files in retrace order. Otherwise CheckRun fills the same check while the program runs
// headless. Bad input ends the tool before the report is printed.
constexpr const char* kUsage =
    "usage: flashcheck [PROGRAM OPTIONS]   a headless run of the program, every retrace checked\n"
    "                                      (default: --seed 1996 --keys auto, the golden run)\n"
    "       flashcheck --frames DIR        the screens of a recording (zuv-intro --record DIR/)\n"
    "Exit status: 0 within the thresholds, 1 over them, 2 the run did not end by itself,\n"
    "64 a bad command line, 65 screens that cannot be read, 66 no screens.\n";

int Refuse(const std::string& why) {
    std::fprintf(stderr, "flashcheck: %s\n", why.c_str());
    return flash::kUsageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    flash::FlashCheck check;
    int runStatus = 0;
    if (!args.empty() && args[0] == "--frames") {
        if (args.size() != 2) return Refuse("--frames takes one folder and nothing else");
        std::vector<flash::Frame> frames;
        std::string error;
        int status = 0;
        if (!flash::ListFrames(args[1], frames, error, status)) {
            std::fprintf(stderr, "flashcheck: %s\n", error.c_str());
            return status;
        }
        for (const flash::Frame& frame : frames) {
            if (!flash::AddPng(frame.path, frame.retrace, check, error)) {
                std::fprintf(stderr, "flashcheck: %s\n", error.c_str());
                return flash::kBadFramesStatus;
            }
        }
    } else {
        // --frames was not the first argument, so it is refused wherever else it stands: `--seed 1
        // --frames DIR` ends with 64 instead of reaching the program.
        for (const std::string& arg : args) {
            if (arg == "--frames") return Refuse("--frames comes alone, before its folder");
        }
        if (args.empty()) args = {"--seed", "1996", "--keys", "auto"};
        runStatus = flash::CheckRun(argv[0], args, check);
        // With no screens both tests would pass for want of transitions, so this case leaves
        // early, and a run that itself returned 0 gives 66.
        if (check.Screens() == 0) {
            std::fprintf(stderr, "flashcheck: the run showed no screen (status %d)\n", runStatus);
            return runStatus != 0 ? runStatus : flash::kNoFramesStatus;
        }
    }
    std::fputs(flash::Report(check).c_str(), stdout);
    const bool passed = check.General().Passed() && check.Red().Passed();
    if (runStatus != 0) {
        std::fprintf(stderr,
                     "flashcheck: the run ended with status %d: these figures are of its screens "
                     "up to retrace %llu only\n",
                     runStatus, static_cast<unsigned long long>(check.LastRetrace()));
    }
    // Being over the thresholds outranks a failed run: a run with status 3 gives 1 when its
    // screens are over and 2 when they are within.
    if (!passed) return flash::kFailStatus;
    return runStatus != 0 ? flash::kRunFailedStatus : flash::kPassStatus;
}
