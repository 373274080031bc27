// Screenshots: the screen as an indexed PNG, and as the 1600x1200 picture a 4:3 monitor showed.
#include <vector>

#include "capture/capture.h"
#include "capture/private/png.h"
#include "screen/picture_fit.h"

namespace hosts {

bool WriteScreenshots(const IndexedImage& image, const std::string& raw,
                      const std::string& fourThree, std::string& error) {
    if (!raw.empty() && !WriteIndexedPng(raw, image, error)) return false;
    if (fourThree.empty()) return true;
    std::vector<std::uint8_t> rgb;
    FourThreeRgb(image, kFourThreeWidth, kFourThreeHeight, rgb);
    return WriteRgbPng(fourThree, kFourThreeWidth, kFourThreeHeight, rgb, error);
}

}  // namespace hosts
