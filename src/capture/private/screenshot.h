// Screenshots: the screen as an indexed PNG, and as the 1600x1200 picture a 4:3 monitor showed.
#pragma once

#include <string>

#include "screen/screen.h"

namespace hosts {

// `image` as the raw indexed PNG at `raw` and as the 4:3 RGB PNG at `fourThree`, either skipped
// when its name is empty; false with why in `error` when a file cannot be written (the first that
// fails: the next is not tried).
bool WriteScreenshots(const IndexedImage& image, const std::string& raw,
                      const std::string& fourThree, std::string& error);

}  // namespace hosts
