// Drawing the background pictures: scene one's chrome logo over a sunset, scene two's LED ladders.
#include "pictures.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

namespace mkdata {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kComponentMax = 63;

// ---------------------------------------------------------------------------------------------
// Colours, ramps and the picture under construction. Everything is integer arithmetic: floating
// point results may differ between compilers (contracted multiply-adds, library functions), and
// these files must come out byte for byte the same everywhere.

struct Rgb {
    int r = 0;
    int g = 0;
    int b = 0;
};

// n / d rounded to the nearest integer, halves away from zero; d > 0.
constexpr int RoundDiv(int n, int d) {
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

// The colour `t` of `span` of the way from `from` to `to`.
constexpr Rgb Mix(Rgb from, Rgb to, int t, int span) {
    return {from.r + RoundDiv((to.r - from.r) * t, span),
            from.g + RoundDiv((to.g - from.g) * t, span),
            from.b + RoundDiv((to.b - from.b) * t, span)};
}

// A colour `percent` of the way towards white.
constexpr Rgb Lighter(Rgb c, int percent) {
    return Mix(c, {kComponentMax, kComponentMax, kComponentMax}, percent, 100);
}

// A colour scaled down to `percent` of its brightness.
constexpr Rgb Darker(Rgb c, int percent) {
    return {RoundDiv(c.r * percent, 100), RoundDiv(c.g * percent, 100),
            RoundDiv(c.b * percent, 100)};
}

// A point of a gradient: its colour at `at` per mille of the gradient's length.
struct Stop {
    int at;
    Rgb colour;
};

// The gradient's colour at `at` per mille; stops are in rising order. Two stops at one place make
// a hard edge: the later one wins from there on.
Rgb Blend(std::span<const Stop> stops, int at) {
    if (at <= stops.front().at) return stops.front().colour;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const Stop& a = stops[i];
        const Stop& b = stops[i + 1];
        if (at < b.at) return Mix(a.colour, b.colour, at - a.at, b.at - a.at);
    }
    return stops.back().colour;
}

// Hue in degrees (any integer), saturation in per mille, value 0-63, as an HSV colour wheel.
Rgb FromHsv(int hue, int saturation, int value) {
    hue = ((hue % 360) + 360) % 360;
    const int low = RoundDiv(value * (1000 - saturation), 1000);
    const int sector = hue / 60;
    const int within = hue % 60;
    const int rising = low + RoundDiv((value - low) * within, 60);
    const int falling = value - RoundDiv((value - low) * within, 60);
    switch (sector) {
        case 0:
            return {value, rising, low};
        case 1:
            return {falling, value, low};
        case 2:
            return {low, value, rising};
        case 3:
            return {low, falling, value};
        case 4:
            return {rising, low, value};
        default:
            return {value, low, falling};
    }
}

class Picture {
  public:
    Picture() : image_(static_cast<std::size_t>(kWidth * kHeight), 0) {}

    // Components are clamped to the DAC's 6 bits, so no entry can hold 64 or more.
    void SetColour(int index, Rgb c) {
        palette_[static_cast<std::size_t>(index)] = {std::clamp(c.r, 0, kComponentMax),
                                                     std::clamp(c.g, 0, kComponentMax),
                                                     std::clamp(c.b, 0, kComponentMax)};
    }

    // Entries first .. first + count - 1 along the gradient, the first and last on its ends.
    void SetRamp(int first, int count, std::span<const Stop> stops) {
        for (int k = 0; k < count; ++k) {
            SetColour(first + k, Blend(stops, count > 1 ? k * 1000 / (count - 1) : 0));
        }
    }

    static bool OnPicture(int x, int y) { return x >= 0 && x < kWidth && y >= 0 && y < kHeight; }

    void Put(int x, int y, int index) {
        if (OnPicture(x, y)) image_[Offset(x, y)] = static_cast<std::uint8_t>(index);
    }
    int At(int x, int y) const { return OnPicture(x, y) ? image_[Offset(x, y)] : 0; }

    void Fill(int x0, int y0, int x1, int y1, int index) {
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) Put(x, y, index);
        }
    }

    std::vector<std::uint8_t> Bytes() const {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(palette_.size() * 3 + image_.size());
        for (const Rgb& c : palette_) {
            bytes.push_back(static_cast<std::uint8_t>(c.r));
            bytes.push_back(static_cast<std::uint8_t>(c.g));
            bytes.push_back(static_cast<std::uint8_t>(c.b));
        }
        bytes.insert(bytes.end(), image_.begin(), image_.end());
        return bytes;
    }

  private:
    static std::size_t Offset(int x, int y) { return static_cast<std::size_t>(y * kWidth + x); }

    std::array<Rgb, 256> palette_{};
    std::vector<std::uint8_t> image_;
};

// A set of pixels, for the shapes that later passes shade by their neighbourhood.
class Mask {
  public:
    Mask() : bits_(static_cast<std::size_t>(kWidth * kHeight), 0) {}
    bool operator()(int x, int y) const {
        return Picture::OnPicture(x, y) && bits_[static_cast<std::size_t>(y * kWidth + x)] != 0;
    }
    void Set(int x, int y) {
        if (Picture::OnPicture(x, y)) bits_[static_cast<std::size_t>(y * kWidth + x)] = 1;
    }

  private:
    std::vector<std::uint8_t> bits_;
};

// ---------------------------------------------------------------------------------------------
// Scene one's palette. The program owns 0-146 by convention (sky, stars, bars, caption font); the
// picture's own colours follow from 147 on, in the order drawn below.

constexpr int kSky = 0;
constexpr int kStarFirst = 1;
constexpr int kStarLast = 63;
constexpr int kBarLoudest = 64;
constexpr int kBarSilent = 128;
constexpr int kFontFaceTop = 129;
constexpr int kFontFaceBottom = 144;
constexpr int kFontOutline = 145;
constexpr int kFontHighlight = 146;

// The logo: one face entry per row of its letters, so the chrome runs without banding.
constexpr int kLogoTop = 9;
constexpr int kLogoHeight = 46;
constexpr int kLogoFace = 147;
constexpr int kLogoBevelGroups = 6;
constexpr int kLogoLight = kLogoFace + kLogoHeight;
constexpr int kLogoDark = kLogoLight + kLogoBevelGroups;
constexpr int kLogoDepth = 3;
constexpr int kLogoSide = kLogoDark + kLogoBevelGroups;
constexpr int kSparkle = kLogoSide + kLogoDepth;
constexpr int kSparkleShades = 3;
constexpr int kTaglineRows = 7;
constexpr int kTagline = kSparkle + kSparkleShades;
constexpr int kTaglineShadow = kTagline + kTaglineRows;
constexpr int kSunShades = 12;
constexpr int kSun = kTaglineShadow + 1;
constexpr int kRangeShades = 4;  // rim, glow below the crest, body, mist at the foot
constexpr int kFarRange = kSun + kSunShades;
constexpr int kNearRange = kFarRange + kRangeShades;
constexpr int kHorizonShades = 3;
constexpr int kHorizon = kNearRange + kRangeShades;
constexpr int kFloorShades = 6;
constexpr int kFloorFill = kHorizon + kHorizonShades;
constexpr int kFloorLine = kFloorFill + kFloorShades;
constexpr int kFloorEdge = kFloorLine + kFloorShades;
constexpr int kSceneOneLast = kFloorEdge;
static_assert(kSceneOneLast <= 254, "entry 255 never reaches the screen");

// The rows that stay on the screen. The bars erase rows 119-150 wherever they pass, and rows
// 161-199 become the caption strip after the first frames: what matters lies above and between.
constexpr int kHorizonRow = 118;
constexpr int kBarTopRow = 119;
constexpr int kBarBottomRow = 150;
constexpr int kKeptFloorRow = 160;
static_assert(kHorizonRow < kBarTopRow, "the bars erase their band: the horizon stays above it");

void SetStarColours(Picture& picture) {
    // Near stars white with a touch of blue, far ones fading to a glimmer just above black.
    static constexpr Stop kStars[] = {{0, {60, 62, 63}}, {350, {34, 38, 50}}, {1000, {3, 3, 7}}};
    picture.SetRamp(kStarFirst, kStarLast - kStarFirst + 1, kStars);
}

void SetBarColours(Picture& picture) {
    // Loud bars white-hot and close, quiet ones deep violet and far, like the sunset above them.
    static constexpr Stop kBars[] = {{0, {63, 63, 52}},  {110, {63, 58, 18}}, {260, {63, 36, 2}},
                                     {430, {63, 12, 8}}, {600, {50, 2, 34}},  {780, {32, 2, 50}},
                                     {1000, {12, 4, 38}}};
    picture.SetRamp(kBarLoudest, kBarSilent - kBarLoudest + 1, kBars);
}

// The classic chrome: sky reflected bright on top and darkening to steel, a flash at the horizon,
// the warm ground below it brightening to gold. The caption font and the logo share it.
constexpr Stop kChrome[] = {{0, {62, 63, 63}},   {120, {52, 57, 63}}, {300, {36, 45, 59}},
                            {470, {20, 30, 50}}, {545, {12, 20, 40}}, {545, {63, 63, 60}},
                            {600, {60, 58, 46}}, {600, {38, 24, 10}}, {720, {48, 32, 12}},
                            {860, {58, 45, 18}}, {1000, {63, 58, 34}}};

void SetFontColours(Picture& picture) {
    constexpr int count = kFontFaceBottom - kFontFaceTop + 1;
    for (int k = 0; k < count; ++k) {
        picture.SetColour(kFontFaceTop + k, Blend(kChrome, (2 * k + 1) * 500 / count));
    }
    picture.SetColour(kFontOutline, {3, 3, 12});
    picture.SetColour(kFontHighlight, {63, 63, 63});
}

// ---------------------------------------------------------------------------------------------
// The "ZUV" logo. Letters are unions of convex polygons and discs, less holes of the same kind, in
// pixel units; they are sampled once at every pixel centre, sheared to lean right, so edges stay
// crisp. Coordinates are in 1/16 pixel: pixel centres fall on 8 + 16 n and the shear of 2/8 maps
// them exactly.

using Coordinate = long long;

struct Point {
    Coordinate x;
    Coordinate y;
};

struct Vertex {
    int x;
    int y;
};

constexpr Coordinate kSub = 16;
constexpr int kShearEighths = 2;

bool InPolygon(std::initializer_list<Vertex> vertices, Point p) {
    bool anyPositive = false;
    bool anyNegative = false;
    const Vertex* previous = vertices.end() - 1;
    for (const Vertex& v : vertices) {
        const Coordinate ax = previous->x * kSub;
        const Coordinate ay = previous->y * kSub;
        const Coordinate cross = (v.x * kSub - ax) * (p.y - ay) - (v.y * kSub - ay) * (p.x - ax);
        anyPositive = anyPositive || cross > 0;
        anyNegative = anyNegative || cross < 0;
        previous = &v;
    }
    return !(anyPositive && anyNegative);
}

bool InRect(int x0, int y0, int x1, int y1, Point p) {
    return p.x >= x0 * kSub && p.x <= x1 * kSub && p.y >= y0 * kSub && p.y <= y1 * kSub;
}

bool InDisc(int cx, int cy, int radius, Point p) {
    const Coordinate dx = p.x - cx * kSub;
    const Coordinate dy = p.y - cy * kSub;
    return dx * dx + dy * dy <= radius * kSub * radius * kSub;
}

constexpr int kStroke = 13;

constexpr int kZWidth = 62;
bool InZ(Point p) {
    constexpr int w = kZWidth, h = kLogoHeight, t = kStroke, d = 28, cut = 7;
    return InPolygon({{cut, 0}, {w, 0}, {w, t}, {0, t}, {0, cut}}, p) ||
           InPolygon({{0, h - t}, {w, h - t}, {w, h - cut}, {w - cut, h}, {0, h}}, p) ||
           InPolygon({{w - d, t}, {w, t}, {d, h - t}, {0, h - t}}, p);
}

constexpr int kUWidth = 58;
bool InU(Point p) {
    constexpr int w = kUWidth, h = kLogoHeight, t = kStroke + 1, outer = 18, inner = 5;
    const bool body = InRect(0, 0, w, h - outer, p) || InRect(outer, h - outer, w - outer, h, p) ||
                      InDisc(outer, h - outer, outer, p) || InDisc(w - outer, h - outer, outer, p);
    const int holeBottom = h - t;
    const bool hole = InRect(t, -1, w - t, holeBottom - inner, p) ||
                      InRect(t + inner, holeBottom - inner, w - t - inner, holeBottom, p) ||
                      InDisc(t + inner, holeBottom - inner, inner, p) ||
                      InDisc(w - t - inner, holeBottom - inner, inner, p);
    return body && !hole;
}

constexpr int kVWidth = 66;
bool InV(Point p) {
    constexpr int w = kVWidth, h = kLogoHeight, top = 21, foot = 8, notch = 17;
    const bool outer = InPolygon({{0, 0}, {w, 0}, {w / 2 + foot, h}, {w / 2 - foot, h}}, p);
    const bool inner = InPolygon({{top, -1}, {w - top, -1}, {w / 2, h - notch}}, p);
    return outer && !inner;
}

constexpr int kLetterGap = 9;

Mask LogoFace() {
    struct Letter {
        bool (*inside)(Point);
        int width;
    };
    constexpr Letter kLetters[] = {{InZ, kZWidth}, {InU, kUWidth}, {InV, kVWidth}};
    int total = -kLetterGap + kLogoHeight * kShearEighths / 8;
    for (const Letter& letter : kLetters) total += letter.width + kLetterGap;

    Mask face;
    const int baseline = kLogoTop + kLogoHeight;
    for (int y = kLogoTop; y < baseline; ++y) {
        const Coordinate sy = y * kSub + kSub / 2;
        const Coordinate lean = (baseline * kSub - sy) * kShearEighths / 8;
        for (int x = 0; x < kWidth; ++x) {
            const Coordinate sx = x * kSub + kSub / 2 - lean;
            int left = (kWidth - total) / 2;
            for (const Letter& letter : kLetters) {
                if (letter.inside({sx - left * kSub, sy - kLogoTop * kSub})) face.Set(x, y);
                left += letter.width + kLetterGap;
            }
        }
    }
    return face;
}

// The first k in 1..reach at which the face ends when stepping by (dx, dy) from (x, y), counting
// the straight steps too, so that both edges of a corner get the bevel; 0 when it never ends.
int EdgeDistance(const Mask& face, int x, int y, int dx, int dy, int reach) {
    for (int k = 1; k <= reach; ++k) {
        if (!face(x + k * dx, y) || !face(x, y + k * dy) || !face(x + k * dx, y + k * dy)) {
            return k;
        }
    }
    return 0;
}

void DrawLogo(Picture& picture) {
    // One entry per face row; the bevels follow the face a group of rows at a time, lit from the
    // upper left.
    for (int row = 0; row < kLogoHeight; ++row) {
        picture.SetColour(kLogoFace + row, Blend(kChrome, (2 * row + 1) * 500 / kLogoHeight));
    }
    for (int group = 0; group < kLogoBevelGroups; ++group) {
        const Rgb c = Blend(kChrome, (2 * group + 1) * 500 / kLogoBevelGroups);
        picture.SetColour(kLogoLight + group, Lighter(c, 60));
        picture.SetColour(kLogoDark + group, Darker(c, 45));
    }
    picture.SetColour(kLogoSide + 0, {14, 18, 34});
    picture.SetColour(kLogoSide + 1, {9, 12, 26});
    picture.SetColour(kLogoSide + 2, {6, 8, 19});

    const Mask face = LogoFace();

    // The letters stand out of the screen a few pixels towards the lower right.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (face(x, y)) continue;
            for (int d = 1; d <= kLogoDepth; ++d) {
                if (face(x - d, y - d)) {
                    picture.Put(x, y, kLogoSide + d - 1);
                    break;
                }
            }
        }
    }
    // A dark outline all round keeps the chrome apart from stars and from its own side.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (face(x, y) || picture.At(x, y) != kSky) continue;
            bool touches = false;
            for (int dy = -1; dy <= 1 && !touches; ++dy) {
                for (int dx = -1; dx <= 1 && !touches; ++dx) {
                    const int n = picture.At(x + dx, y + dy);
                    touches =
                        face(x + dx, y + dy) || (n >= kLogoSide && n < kLogoSide + kLogoDepth);
                }
            }
            if (touches) picture.Put(x, y, kFontOutline);
        }
    }
    for (int y = kLogoTop; y < kLogoTop + kLogoHeight; ++y) {
        const int row = y - kLogoTop;
        const int group = row * kLogoBevelGroups / kLogoHeight;
        for (int x = 0; x < kWidth; ++x) {
            if (!face(x, y)) continue;
            const int lit = EdgeDistance(face, x, y, -1, -1, 2);
            const int shaded = EdgeDistance(face, x, y, 1, 1, 2);
            if (lit != 0 && (shaded == 0 || lit <= shaded)) {
                picture.Put(x, y, kLogoLight + group);
            } else if (shaded != 0) {
                picture.Put(x, y, kLogoDark + group);
            } else {
                picture.Put(x, y, kLogoFace + row);
            }
        }
    }
}

// A four-pointed glint: a white core, arms fading outwards, short diagonals.
void DrawSparkle(Picture& picture, int cx, int cy, int arm) {
    picture.SetColour(kSparkle + 0, {52, 58, 63});
    picture.SetColour(kSparkle + 1, {30, 40, 60});
    picture.SetColour(kSparkle + 2, {14, 20, 42});
    for (int k = 1; k <= arm; ++k) {
        const int shade = std::min(kSparkleShades - 1, (k - 1) * kSparkleShades / arm);
        picture.Put(cx - k, cy, kSparkle + shade);
        picture.Put(cx + k, cy, kSparkle + shade);
        picture.Put(cx, cy - k, kSparkle + shade);
        picture.Put(cx, cy + k, kSparkle + shade);
    }
    for (int dy = -1; dy <= 1; dy += 2) {
        for (int dx = -1; dx <= 1; dx += 2) picture.Put(cx + dx, cy + dy, kSparkle + 1);
    }
    picture.Put(cx, cy, kFontHighlight);
}

// ---------------------------------------------------------------------------------------------
// The tagline under the logo, in a small font of its own (the caption font is another's).

struct SmallGlyph {
    char c;
    std::array<std::string_view, kTaglineRows> rows;
};

constexpr SmallGlyph kSmallFont[] = {
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'N', {"#...#", "##..#", "##..#", "#.#.#", "#..##", "#..##", "#...#"}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'-', {".....", ".....", ".....", "####.", ".....", ".....", "....."}},
};

constexpr int kTaglineTop = 66;
constexpr std::string_view kTaglineText = "- I N T R O -";
constexpr int kTaglineSpace = 3;

const SmallGlyph* FindSmallGlyph(char c) {
    for (const SmallGlyph& glyph : kSmallFont) {
        if (glyph.c == c) return &glyph;
    }
    return nullptr;
}

int SmallWidth(char c) {
    const SmallGlyph* glyph = FindSmallGlyph(c);
    return glyph != nullptr ? static_cast<int>(glyph->rows[0].size()) : kTaglineSpace;
}

void DrawTagline(Picture& picture) {
    static constexpr Stop kTaglineColours[] = {
        {0, {63, 63, 63}}, {500, {40, 54, 63}}, {1000, {18, 34, 60}}};
    picture.SetRamp(kTagline, kTaglineRows, kTaglineColours);
    picture.SetColour(kTaglineShadow, {6, 6, 20});

    int width = -1;
    for (char c : kTaglineText) width += SmallWidth(c) + 1;
    int x = (kWidth - width) / 2;
    for (char c : kTaglineText) {
        if (const SmallGlyph* glyph = FindSmallGlyph(c)) {
            for (int row = 0; row < kTaglineRows; ++row) {
                const std::string_view bits = glyph->rows[static_cast<std::size_t>(row)];
                for (std::size_t column = 0; column < bits.size(); ++column) {
                    if (bits[column] != '#') continue;
                    const int px = x + static_cast<int>(column);
                    const int py = kTaglineTop + row;
                    picture.Put(px, py, kTagline + row);
                    if (picture.At(px + 1, py + 1) == kSky) {
                        picture.Put(px + 1, py + 1, kTaglineShadow);
                    }
                }
            }
        }
        x += SmallWidth(c) + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// The sunset: a striped sun sinking at the horizon behind two mountain ranges.

constexpr int kSunCentreX = 160;
constexpr int kSunRadius = 38;

// Rows of sky cut through the lower half of the sun, thicker towards the horizon.
constexpr std::array<int, 12> kSunCuts = {96,  100, 101, 104, 105, 108,
                                          109, 110, 113, 114, 115, 116};

void DrawSun(Picture& picture) {
    static constexpr Stop kSunColours[] = {
        {0, {63, 62, 36}}, {300, {63, 50, 14}}, {600, {63, 28, 10}}, {1000, {58, 8, 40}}};
    picture.SetRamp(kSun, kSunShades, kSunColours);
    const int top = kHorizonRow - kSunRadius;
    for (int y = top; y < kHorizonRow; ++y) {
        if (std::find(kSunCuts.begin(), kSunCuts.end(), y) != kSunCuts.end()) continue;
        const int shade = (y - top) * kSunShades / kSunRadius;
        for (int x = kSunCentreX - kSunRadius; x <= kSunCentreX + kSunRadius; ++x) {
            const int dx = 2 * (x - kSunCentreX) + 1;
            const int dy = 2 * (y - kHorizonRow) + 1;
            if (dx * dx + dy * dy <= 4 * kSunRadius * kSunRadius) picture.Put(x, y, kSun + shade);
        }
    }
}

struct Ridge {
    int x;
    int top;
};

// The range's crest row at column x, straight between the ridge points.
int CrestAt(std::span<const Ridge> ridge, int x) {
    for (std::size_t i = 0; i + 1 < ridge.size(); ++i) {
        const Ridge& a = ridge[i];
        const Ridge& b = ridge[i + 1];
        if (x <= b.x) return a.top + RoundDiv((b.top - a.top) * (x - a.x), b.x - a.x);
    }
    return ridge.back().top;
}

// A range stands dark against the sun behind it: only its crest catches the light, the slope just
// below keeps a little of the glow, and mist gathers at its foot.
constexpr int kMistRow = 112;

void DrawRange(Picture& picture, std::span<const Ridge> ridge, int first) {
    std::array<int, kWidth> crest{};
    for (int x = 0; x < kWidth; ++x) crest[static_cast<std::size_t>(x)] = CrestAt(ridge, x);
    // Off the picture's sides the range goes on, so its flanks there get no rim.
    auto inside = [&](int x, int y) {
        const int column = std::clamp(x, 0, kWidth - 1);
        return y < kHorizonRow && y >= crest[static_cast<std::size_t>(column)];
    };
    for (int x = 0; x < kWidth; ++x) {
        for (int y = crest[static_cast<std::size_t>(x)]; y < kHorizonRow; ++y) {
            const bool rim = !inside(x, y - 1) || !inside(x - 1, y) || !inside(x + 1, y);
            const int below = y - crest[static_cast<std::size_t>(x)];
            const int fill = below < 2 ? 1 : y < kMistRow ? 2 : 3;
            picture.Put(x, y, first + (rim ? 0 : fill));
        }
    }
}

void DrawMountains(Picture& picture) {
    picture.SetColour(kFarRange + 0, {38, 13, 46});
    picture.SetColour(kFarRange + 1, {25, 8, 37});
    picture.SetColour(kFarRange + 2, {17, 5, 29});
    picture.SetColour(kFarRange + 3, {21, 7, 34});
    picture.SetColour(kNearRange + 0, {52, 18, 46});
    picture.SetColour(kNearRange + 1, {17, 4, 22});
    picture.SetColour(kNearRange + 2, {8, 2, 13});
    picture.SetColour(kNearRange + 3, {11, 3, 17});

    static constexpr Ridge kFar[] = {
        {0, 100},   {18, 94},   {34, 99},   {52, 89},   {70, 97},   {84, 93},   {100, 103},
        {118, 108}, {132, 112}, {146, 114}, {160, 115}, {174, 113}, {190, 109}, {204, 104},
        {220, 95},  {236, 99},  {252, 88},  {270, 96},  {288, 92},  {304, 98},  {319, 95}};
    static constexpr Ridge kNear[] = {{0, 104},   {14, 109},  {30, 102},  {46, 110},
                                      {62, 107},  {80, 113},  {96, 116},  {112, 119},
                                      {208, 119}, {224, 116}, {240, 110}, {256, 106},
                                      {272, 112}, {290, 104}, {306, 108}, {319, 103}};
    DrawRange(picture, kFar, kFarRange);
    DrawRange(picture, kNear, kNearRange);
}

void DrawHorizon(Picture& picture) {
    picture.SetColour(kHorizon + 0, {63, 40, 58});
    picture.SetColour(kHorizon + 1, {48, 16, 50});
    picture.SetColour(kHorizon + 2, {26, 6, 34});
    for (int x = 0; x < kWidth; ++x) {
        const int off = std::abs(x - kSunCentreX);
        picture.Put(x, kHorizonRow, kHorizon + (off < 60 ? 0 : off < 120 ? 1 : 2));
    }
}

// ---------------------------------------------------------------------------------------------
// The floor: a grid running to the horizon, out of the dark. The distant part falls in the
// bars' band and is left black (the bars erase it anyway); it comes out of the dark below them.

constexpr int kFloorTopRow = kBarBottomRow + 1;

// Floor rows per shade, from the top: the rows that stay on the screen get the finer steps.
int FloorShade(int y) {
    if (y <= 152) return 0;
    if (y <= 155) return 1;
    if (y <= 158) return 2;
    if (y <= kKeptFloorRow) return 3;
    if (y <= 175) return 4;
    return 5;
}

void DrawFloor(Picture& picture) {
    static constexpr Stop kFill[] = {{0, {2, 0, 4}}, {1000, {12, 2, 20}}};
    static constexpr Stop kLine[] = {{0, {16, 4, 26}}, {500, {44, 12, 54}}, {1000, {63, 30, 63}}};
    picture.SetRamp(kFloorFill, kFloorShades, kFill);
    picture.SetRamp(kFloorLine, kFloorShades, kLine);
    picture.SetColour(kFloorEdge, {63, 44, 63});

    for (int y = kFloorTopRow; y < kHeight; ++y) {
        picture.Fill(0, y, kWidth - 1, y, kFloorFill + FloorShade(y));
    }
    // Cross lines at floor distances 10 .. 5, which puts the nearest kept one on row 160.
    constexpr int kFloorScale = 336;
    for (int distance = 10; distance >= 5; --distance) {
        const int y = kHorizonRow + RoundDiv(kFloorScale, distance);
        if (y < kFloorTopRow) continue;
        picture.Fill(0, y, kWidth - 1, y,
                     y == kKeptFloorRow ? kFloorEdge : kFloorLine + FloorShade(y));
    }
    // Lines running to the sun, 48 pixels apart at the bottom of the screen; each row covers the
    // line from half a row above to half a row below, so shallow lines do not break up.
    constexpr int kSpacing = 48;
    constexpr int kDepth = 2 * (kHeight - kHorizonRow);
    for (int lane = -9; lane <= 9; ++lane) {
        for (int y = kFloorTopRow; y < kHeight; ++y) {
            const int xa =
                kSunCentreX + RoundDiv(lane * kSpacing * (2 * (y - kHorizonRow) - 1), kDepth);
            const int xb =
                kSunCentreX + RoundDiv(lane * kSpacing * (2 * (y - kHorizonRow) + 1), kDepth);
            const int xc = kSunCentreX + RoundDiv(lane * kSpacing * 2 * (y - kHorizonRow), kDepth);
            const int from = std::abs(xb - xa) <= 1 ? xc : std::min(xa, xb);
            const int to = std::abs(xb - xa) <= 1 ? xc : std::max(xa, xb);
            const int index = y == kKeptFloorRow ? kFloorEdge : kFloorLine + FloorShade(y);
            picture.Fill(from, y, to, y, index);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Scene two's meter picture: four LED ladders side by side, one per meter, each of its own colours.

constexpr int kMeterCount = 4;
constexpr int kMeterWidth = 42;
constexpr int kMeterFirstColumn =
    75;  // image column behind screen column 76 (copies come from up-left)
constexpr int kLadderTopRow = 135;     // image row behind the row of level 64
constexpr int kLadderBottomRow = 197;  // image row behind the row of level 2
constexpr int kLadderSteps = 15;
constexpr int kLedShades = 3;  // the hot core, the body, the dim ends
constexpr int kLedFirst = 65;  // entries 0-64 become the stars' grey ramp in scene two
constexpr int kBezel = kLedFirst + kMeterCount * kLadderSteps * kLedShades;
constexpr int kBezelShades = 2;
constexpr int kSceneTwoLast = kBezel + kBezelShades - 1;
static_assert(kSceneTwoLast <= 254, "entry 255 never reaches the screen");

// Each ladder's hue at its foot and at its top, in degrees; they all run towards the hot end.
struct LadderHues {
    int foot;
    int top;
};
constexpr LadderHues kLadders[kMeterCount] = {{120, 0}, {190, 280}, {275, 345}, {58, -12}};

int LedIndex(int meter, int step, int shade) {
    return kLedFirst + (meter * kLadderSteps + step) * kLedShades + shade;
}

// The entry for one column of a meter's segment: a dark bezel at both sides (meters touch each
// other, so this is what parts them), dim segment ends, and the hot core in the middle.
int LedColumn(int meter, int step, int column) {
    const int edge = std::min(column, kMeterWidth - 1 - column);
    if (edge < kBezelShades) return kBezel + edge;
    if (edge <= 3) return LedIndex(meter, step, 2);
    if (edge <= 9) return LedIndex(meter, step, 1);
    return LedIndex(meter, step, 0);
}

}  // namespace

std::vector<std::uint8_t> MakeSceneOnePicture(const std::filesystem::path& /*sources*/) {
    Picture picture;
    SetStarColours(picture);
    SetBarColours(picture);
    SetFontColours(picture);

    DrawSun(picture);
    DrawMountains(picture);
    DrawHorizon(picture);
    DrawFloor(picture);
    DrawLogo(picture);
    DrawTagline(picture);
    DrawSparkle(picture, 52, 10, 6);
    DrawSparkle(picture, 268, 52, 5);
    return picture.Bytes();
}

std::vector<std::uint8_t> MakeSceneTwoPicture(const std::filesystem::path& /*sources*/) {
    Picture picture;
    // Entries 0-64 as scene two sets them (the grey ramp for its stars), so the file on its own
    // shows what the screen shows.
    for (int i = 0; i <= 64; ++i) {
        const int grey = i == 0 ? 0 : 64 - i;
        picture.SetColour(i, {grey, grey, grey});
    }
    for (int meter = 0; meter < kMeterCount; ++meter) {
        for (int step = 0; step < kLadderSteps; ++step) {
            const LadderHues& hues = kLadders[meter];
            const int hue = hues.foot + RoundDiv((hues.top - hues.foot) * step, kLadderSteps - 1);
            picture.SetColour(LedIndex(meter, step, 0), FromHsv(hue, 780, 63));
            picture.SetColour(LedIndex(meter, step, 1), FromHsv(hue, 1000, 50));
            picture.SetColour(LedIndex(meter, step, 2), FromHsv(hue, 1000, 30));
        }
    }
    picture.SetColour(kBezel + 0, {3, 3, 6});
    picture.SetColour(kBezel + 1, {9, 9, 14});

    // Every row carries the ladder, though the meters only ever show the odd rows 135-197;
    // outside the meters the picture is bezel, never seen.
    for (int y = 0; y < kHeight; ++y) {
        const int fromTop = std::clamp(y, kLadderTopRow, kLadderBottomRow) - kLadderTopRow;
        const int step = (kLadderBottomRow - kLadderTopRow - fromTop) * kLadderSteps /
                         (kLadderBottomRow - kLadderTopRow + 1);
        for (int x = 0; x < kWidth; ++x) {
            const int offset = x - kMeterFirstColumn;
            if (offset < 0 || offset >= kMeterCount * kMeterWidth) {
                picture.Put(x, y, kBezel);
                continue;
            }
            picture.Put(x, y, LedColumn(offset / kMeterWidth, step, offset % kMeterWidth));
        }
    }
    return picture.Bytes();
}

}  // namespace mkdata
