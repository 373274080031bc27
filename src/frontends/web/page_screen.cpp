// The page's picture of the machine's screen: what changed between the browser's frames, drawn
// into the canvas's own pixels.
#include "frontends/web/page_screen.h"

namespace hosts {

namespace {

// More runs than this between two browser frames (a hidden page draws none for a while): the
// next Draw draws everything instead of keeping them.
constexpr std::size_t kMaxRuns = 16384;

}  // namespace

bool PageScreen::Update(const platform::VgaAdapter& adapter, std::uint64_t number) {
    const ScreenDamage& damage = screen_.Update(adapter, number);
    if (damage.all) {
        dirtyAll_ = true;
        dirtyRuns_.clear();
        return true;
    }
    if (!damage.any) return false;
    if (!dirtyAll_) {
        dirtyRuns_.insert(dirtyRuns_.end(), damage.runs.begin(), damage.runs.end());
        if (dirtyRuns_.size() > kMaxRuns) {
            dirtyAll_ = true;
            dirtyRuns_.clear();
        }
    }
    return true;
}

Rect PageScreen::Draw(int width, int height) {
    if (!screen_.HasScreen() || width <= 0 || height <= 0) return {};
    const bool fresh = width != width_ || height != height_;
    if (fresh) {
        width_ = width;
        height_ = height;
        pixels_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    }
    const Rect changed =
        drawer_.Draw(screen_.Image(), dirtyAll_, dirtyRuns_,
                     {pixels_.data(), width * 4, width, height, RgbaBytes()}, fresh);
    dirtyRuns_.clear();
    dirtyAll_ = false;
    return changed;
}

}  // namespace hosts
