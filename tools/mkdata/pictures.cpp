// Drawing the background pictures: scene one's chrome logo over a sunset, scene two's night city.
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
constexpr int kFloorShades = 4;
constexpr int kFloorFill = kHorizon + kHorizonShades;
constexpr int kFloorLine = kFloorFill + kFloorShades;
constexpr int kFloorEdge = kFloorLine + kFloorShades;
constexpr int kSceneOneLast = kFloorEdge;
static_assert(kSceneOneLast <= 254, "entry 255 never reaches the screen");

// The rows that stay on the screen. The bars erase rows 119-150 wherever they pass, and the caption
// wipe copies its page onto rows 161-199 (columns 1-319): what matters lies above and between, and
// the caption panel is black from the start.
constexpr int kHorizonRow = 118;
constexpr int kBarTopRow = 119;
constexpr int kBarBottomRow = 150;
constexpr int kFrameRow = 160;
constexpr int kPanelTopRow = 161;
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
// The floor: a grid running to the horizon, out of the dark, and the caption panel below it. The
// distant part of the floor falls in the bars' band and is left black (the bars erase it anyway);
// it comes out of the dark below them and ends on the panel's frame line.

constexpr int kFloorTopRow = kBarBottomRow + 1;

// Floor rows per shade, from the top, and the frame line's own shade.
int FloorShade(int y) {
    if (y <= 152) return 0;
    if (y <= 155) return 1;
    if (y <= 158) return 2;
    return 3;
}

void DrawFloor(Picture& picture) {
    static constexpr Stop kFill[] = {{0, {2, 0, 4}}, {1000, {12, 2, 20}}};
    static constexpr Stop kLine[] = {{0, {16, 4, 26}}, {500, {44, 12, 54}}, {1000, {63, 30, 63}}};
    picture.SetRamp(kFloorFill, kFloorShades, kFill);
    picture.SetRamp(kFloorLine, kFloorShades, kLine);
    picture.SetColour(kFloorEdge, {63, 44, 63});

    for (int y = kFloorTopRow; y < kFrameRow; ++y) {
        picture.Fill(0, y, kWidth - 1, y, kFloorFill + FloorShade(y));
    }
    // Cross lines at floor distances 10 .. 9 (rows 152 and 155); the next one, distance 8, would
    // fall on row 160, where the frame line runs instead.
    constexpr int kFloorScale = 336;
    static_assert(kHorizonRow + kFloorScale / 8 == kFrameRow, "the frame line is the next one");
    for (int distance = 10; distance >= 9; --distance) {
        const int y = kHorizonRow + RoundDiv(kFloorScale, distance);
        if (y < kFloorTopRow) continue;
        picture.Fill(0, y, kWidth - 1, y, kFloorLine + FloorShade(y));
    }
    // Lines running to the sun, 48 pixels apart where they would meet the bottom of the screen;
    // each row covers the line from half a row above to half a row below, so shallow lines do not
    // break up. They stop at the frame line.
    constexpr int kSpacing = 48;
    constexpr int kDepth = 2 * (kHeight - kHorizonRow);
    for (int lane = -9; lane <= 9; ++lane) {
        for (int y = kFloorTopRow; y < kFrameRow; ++y) {
            const int xa =
                kSunCentreX + RoundDiv(lane * kSpacing * (2 * (y - kHorizonRow) - 1), kDepth);
            const int xb =
                kSunCentreX + RoundDiv(lane * kSpacing * (2 * (y - kHorizonRow) + 1), kDepth);
            const int xc = kSunCentreX + RoundDiv(lane * kSpacing * 2 * (y - kHorizonRow), kDepth);
            const int from = std::abs(xb - xa) <= 1 ? xc : std::min(xa, xb);
            const int to = std::abs(xb - xa) <= 1 ? xc : std::max(xa, xb);
            picture.Fill(from, y, to, y, kFloorLine + FloorShade(y));
        }
    }
    // The frame line across the whole width, and under it the caption panel: black from the first
    // frame, so the wipe that brings each caption changes nothing else. Column 0, which the wipe
    // never reaches, is black too.
    picture.Fill(0, kFrameRow, kWidth - 1, kFrameRow, kFloorEdge);
    picture.Fill(0, kPanelTopRow, kWidth - 1, kHeight - 1, kSky);
}

// ---------------------------------------------------------------------------------------------
// Scene two's picture: a city at night across a river. Only the meters ever show it: screen
// columns 76-243 on the even rows 136-198, which the span copy takes from one pixel up and left,
// so picture columns 75-242 on the odd rows 135-197, one row for each even level (level g shows
// picture row 199 - g). The city is therefore drawn by level: every shown row is a storey, the
// water or the sky, and each even row repeats the odd row below it, so the file on its own looks
// like what the meters show. The meters rise from the bottom, so the river and the lower storeys
// show nearly all the time and the towers' tops, the moon and the sky only on loud notes.

constexpr int kTopLevel = 64;  // the loudest level a meter shows
constexpr int kQuayLevel = 8;  // the embankment; the river below it, the city above
constexpr int kGroundLevel = 10;

// The level shown by picture row y; an even row repeats the odd row below it.
constexpr int LevelOfRow(int y) {
    return 199 - (y | 1);
}
static_assert(LevelOfRow(197) == 2 && LevelOfRow(135) == kTopLevel, "rows behind the meters");

// Scene two's palette: entries 0-64 become the stars' grey ramp, the picture keeps to 65-254.
constexpr int kCityFirst = 65;
constexpr int kSkyShades = 16;
constexpr int kCitySky = kCityFirst;
constexpr int kHaloShades = 3;
constexpr int kHalo = kCitySky + kSkyShades;
constexpr int kMoonShades = 3;  // rim, seas, face
constexpr int kMoon = kHalo + kHaloShades;
constexpr int kSkyStar = kMoon + kMoonShades;
constexpr int kFarWall = kSkyStar + 2;
constexpr int kFarWindow = kFarWall + 1;
constexpr int kWall = kFarWindow + 1;
constexpr int kRoofRim = kWall + 1;
constexpr int kLightKinds = 4;         // warm, amber, cool, white
constexpr int kWindow = kRoofRim + 1;  // kind k: bright at kWindow + 2k, dim at kWindow + 2k + 1
constexpr int kNeonKinds = 3;          // pink, cyan, green
constexpr int kNeon = kWindow + 2 * kLightKinds;
constexpr int kWarningLight = kNeon + kNeonKinds;
constexpr int kQuay = kWarningLight + 1;
constexpr int kLamp = kQuay + 1;
constexpr int kLampGlow = kLamp + 1;
constexpr int kWaterShades = 4;  // by level: 0, 2, 4, 6
constexpr int kWater = kLampGlow + 1;
// Reflections: one for each light kind, each neon, and the lamps.
constexpr int kReflection = kWater + kWaterShades;
constexpr int kNeonReflection = kReflection + kLightKinds;
constexpr int kLampReflection = kNeonReflection + kNeonKinds;
constexpr int kSceneTwoLast = kLampReflection;
static_assert(kSceneTwoLast <= 254, "entry 255 never reaches the screen");

// A fixed scramble of a few small numbers, for which windows are lit and how the water breaks
// the light: the same picture on every run.
constexpr std::uint32_t Scramble(int a, int b, int c) {
    std::uint32_t h = 2166136261U;
    for (int v : {a, b, c}) {
        h = (h ^ static_cast<std::uint32_t>(v)) * 16777619U;
        h ^= h >> 13;
    }
    return h * 2654435761U;
}

// A building: its columns, the level of its top storey, the kind of light in its windows (-1 for
// none), the columns from one window to the next, and how many windows of a thousand are lit.
struct Block {
    int left;
    int right;
    int roof;
    int lights;
    int pitch;
    int lit;
};

// The far bank's second row: lower, hazier, with few lights, seen in the gaps.
constexpr Block kFarBlocks[] = {
    {0, 30, 26, 0, 3, 120},    {31, 58, 34, 0, 3, 120},   {59, 82, 22, 0, 3, 120},
    {83, 100, 30, 0, 3, 120},  {101, 126, 36, 0, 3, 120}, {127, 150, 26, 0, 3, 120},
    {151, 178, 32, 0, 3, 120}, {179, 206, 38, 0, 3, 120}, {207, 224, 28, 0, 3, 120},
    {225, 252, 34, 0, 3, 120}, {253, 280, 24, 0, 3, 120}, {281, 319, 30, 0, 3, 120},
};

// The near bank, left to right; the landmarks on top of some of them are drawn after.
constexpr Block kNearBlocks[] = {
    {0, 20, 20, 0, 3, 420},
    {21, 44, 30, 2, 4, 380},
    {45, 60, 18, 1, 3, 450},
    {61, 74, 26, 3, 3, 400},
    // the first meter: a low block, the stepped tower, a block with a pink sign
    {75, 85, 24, 0, 3, 480},
    {88, 105, 40, 1, 3, 420},
    {91, 102, 46, 1, 3, 420},
    {94, 99, 50, 3, 2, 500},
    {106, 116, 30, 2, 3, 380},
    // the second: low blocks round the foot of the television tower
    {117, 128, 20, 1, 3, 520},
    {129, 135, 14, 0, 3, 500},
    {145, 158, 28, 0, 4, 460},
    // the third: the twin towers
    {159, 161, 18, 3, 2, 400},
    {162, 173, 50, 2, 3, 440},
    {181, 192, 44, 2, 3, 440},
    {174, 180, 16, 0, 3, 500},
    {193, 200, 22, 1, 3, 480},
    // the fourth: lower towards the moon
    {201, 214, 34, 0, 3, 440},
    {215, 230, 22, 3, 4, 420},
    {231, 242, 38, 1, 3, 400},
    {234, 240, 42, 1, 3, 400},
    {243, 262, 28, 2, 3, 400},
    {263, 280, 36, 0, 4, 380},
    {281, 300, 22, 1, 3, 450},
    {301, 319, 32, 2, 3, 400},
};

constexpr int kMoonX = 224;
constexpr int kMoonLevel = 56;
constexpr int kMoonRadius = 7;

// Puts `index` at column x of the row that shows `level` and of the even row above it.
void PutLevel(Picture& picture, int x, int level, int index) {
    picture.Put(x, 199 - level, index);
    picture.Put(x, 198 - level, index);
}

int AtLevel(const Picture& picture, int x, int level) {
    return picture.At(x, 199 - level);
}

void SetCityColours(Picture& picture) {
    // Entries 0-64 as scene two sets them (the grey ramp for its stars), so the file on its own
    // shows what the screen shows.
    for (int i = 0; i <= 64; ++i) {
        const int grey = i == 0 ? 0 : 64 - i;
        picture.SetColour(i, {grey, grey, grey});
    }
    // The sky: the city's glow over the roofs, deep blue above; from the horizon up.
    static constexpr Stop kSkyColours[] = {
        {0, {24, 10, 30}}, {250, {15, 8, 30}}, {600, {7, 6, 24}}, {1000, {3, 3, 15}}};
    picture.SetRamp(kCitySky, kSkyShades, kSkyColours);
    picture.SetColour(kHalo + 0, {16, 18, 36});
    picture.SetColour(kHalo + 1, {11, 12, 30});
    picture.SetColour(kHalo + 2, {7, 8, 24});
    picture.SetColour(kMoon + 0, {46, 46, 44});
    picture.SetColour(kMoon + 1, {50, 50, 47});
    picture.SetColour(kMoon + 2, {62, 61, 54});
    picture.SetColour(kSkyStar + 0, {52, 54, 63});
    picture.SetColour(kSkyStar + 1, {24, 26, 40});
    picture.SetColour(kFarWall, {9, 7, 20});
    picture.SetColour(kFarWindow, {30, 24, 22});
    picture.SetColour(kWall, {3, 3, 9});
    picture.SetColour(kRoofRim, {14, 14, 28});
    static constexpr Rgb kLights[kLightKinds][2] = {{{63, 54, 26}, {44, 34, 14}},
                                                    {{63, 40, 12}, {42, 24, 8}},
                                                    {{38, 52, 63}, {22, 32, 46}},
                                                    {{60, 61, 63}, {38, 40, 44}}};
    for (int k = 0; k < kLightKinds; ++k) {
        picture.SetColour(kWindow + 2 * k, kLights[k][0]);
        picture.SetColour(kWindow + 2 * k + 1, kLights[k][1]);
        picture.SetColour(kReflection + k, Darker(kLights[k][0], 55));
    }
    static constexpr Rgb kNeons[kNeonKinds] = {{63, 18, 46}, {16, 58, 63}, {26, 63, 22}};
    for (int k = 0; k < kNeonKinds; ++k) {
        picture.SetColour(kNeon + k, kNeons[k]);
        picture.SetColour(kNeonReflection + k, Darker(kNeons[k], 55));
    }
    picture.SetColour(kWarningLight, {63, 8, 6});
    picture.SetColour(kQuay, {10, 9, 16});
    picture.SetColour(kLamp, {63, 58, 40});
    picture.SetColour(kLampGlow, {40, 30, 16});
    picture.SetRamp(kWater, kWaterShades,
                    std::initializer_list<Stop>{{0, {2, 3, 9}}, {1000, {5, 6, 16}}});
    picture.SetColour(kLampReflection, {48, 40, 22});
}

void DrawSky(Picture& picture) {
    for (int y = 0; y < kHeight; ++y) {
        const int level = LevelOfRow(y);
        const int shade = std::clamp(
            (level - kGroundLevel) * kSkyShades / (kTopLevel - kGroundLevel), 0, kSkyShades - 1);
        for (int x = 0; x < kWidth; ++x) {
            const int dx = x - kMoonX;
            const int dl = level - kMoonLevel;
            const int d2 = dx * dx + dl * dl;
            int index = kCitySky + shade;
            for (int ring = 0; ring < kHaloShades; ++ring) {
                const int r = kMoonRadius + 2 + 3 * ring;
                if (d2 <= r * r) {
                    index = kHalo + ring;
                    break;
                }
            }
            if (index == kCitySky + shade && level >= 30 && Scramble(x, level, 7) % 1000 < 9) {
                index = kSkyStar + (Scramble(x, level, 8) % 3 == 0 ? 0 : 1);
            }
            picture.Put(x, y, index);
        }
    }
    // The moon, a little past full: its seas a shade darker, its rim darker still.
    for (int level = kMoonLevel - kMoonRadius; level <= kMoonLevel + kMoonRadius; ++level) {
        for (int x = kMoonX - kMoonRadius; x <= kMoonX + kMoonRadius; ++x) {
            const int dx = x - kMoonX;
            const int dl = level - kMoonLevel;
            const int d2 = dx * dx + dl * dl;
            if (d2 > kMoonRadius * kMoonRadius) continue;
            const bool rim = d2 > (kMoonRadius - 1) * (kMoonRadius - 1) && dx < 0;
            const bool sea = (dx + 2) * (dx + 2) + (dl - 2) * (dl - 2) <= 5 ||
                             (dx - 3) * (dx - 3) + (dl + 2) * (dl + 2) <= 3;
            picture.Put(x, 199 - level, kMoon + (rim ? 0 : sea ? 1 : 2));
        }
    }
}

void DrawBlock(Picture& picture, const Block& block, int id, bool far) {
    for (int level = kGroundLevel; level <= block.roof; level += 2) {
        for (int x = block.left; x <= block.right; ++x) {
            int index = far ? kFarWall : (level == block.roof ? kRoofRim : kWall);
            const int column = x - block.left - 1;
            const bool inside = x > block.left && x < block.right && level < block.roof;
            const int width = block.pitch >= 3 ? 2 : 1;
            if (inside && block.lights >= 0 && column % block.pitch < width &&
                x + width - 1 - column % block.pitch < block.right) {
                const int window = column / block.pitch;
                const std::uint32_t h = Scramble(id, window, level);
                if (h % 1000 < static_cast<std::uint32_t>(block.lit)) {
                    index = far ? kFarWindow
                                : kWindow + 2 * block.lights + ((h >> 12) % 4 == 0 ? 1 : 0);
                }
            }
            PutLevel(picture, x, level, index);
        }
    }
}

// The television tower at the foot of the second meter: a shaft, a lit pod, a mast and its light.
void DrawTvTower(Picture& picture) {
    constexpr int kAxis = 140;
    for (int level = kGroundLevel; level <= 40; level += 2) {
        for (int x = kAxis - 1; x <= kAxis + 1; ++x) PutLevel(picture, x, level, kWall);
    }
    const int podRows[] = {42, 44, 46};
    const int podHalf[] = {4, 5, 3};
    for (int i = 0; i < 3; ++i) {
        for (int x = kAxis - podHalf[i]; x <= kAxis + podHalf[i]; ++x) {
            int index = i == 2 ? kRoofRim : kWall;
            if (i == 1 && (x - kAxis) % 2 == 0) index = kWindow + 2 * 3;  // the ring of windows
            PutLevel(picture, x, podRows[i], index);
        }
    }
    for (int level = 48; level <= 58; level += 2) PutLevel(picture, kAxis, level, kRoofRim);
    PutLevel(picture, kAxis, 60, kWarningLight);
}

void DrawLandmarks(Picture& picture) {
    DrawTvTower(picture);
    // The stepped tower's spire and its light.
    for (int level = 52; level <= 54; level += 2) {
        PutLevel(picture, 96, level, kRoofRim);
        PutLevel(picture, 97, level, kRoofRim);
    }
    PutLevel(picture, 96, 56, kWarningLight);
    // Lights on the twin towers' roofs, and the lit bridge between them.
    PutLevel(picture, 163, 52, kWarningLight);
    PutLevel(picture, 172, 52, kWarningLight);
    PutLevel(picture, 186, 46, kWarningLight);
    for (int x = 174; x <= 180; ++x) {
        PutLevel(picture, x, 28, kRoofRim);
        PutLevel(picture, x, 30, kWindow + 2 * 2);
        PutLevel(picture, x, 32, kRoofRim);
    }
    // Signs: a pink one down a block of the first meter, a cyan board on the roof of the second
    // meter's block, a green one down the fourth meter's first block.
    for (int level = 14; level <= 24; level += 2) {
        PutLevel(picture, 107, level, kNeon + 0);
        PutLevel(picture, 108, level, kNeon + 0);
    }
    for (int x = 147; x <= 156; ++x) {
        PutLevel(picture, x, 30, x == 147 || x == 156 ? kWall : kNeon + 1);
        PutLevel(picture, x, 32, x == 147 || x == 156 ? kWall : kNeon + 1);
    }
    for (int level = 16; level <= 28; level += 2) {
        PutLevel(picture, 212, level, kNeon + 2);
        PutLevel(picture, 213, level, kNeon + 2);
    }
    // Antennas on two more roofs.
    for (int level = 36; level <= 38; level += 2) PutLevel(picture, 205, level, kRoofRim);
    PutLevel(picture, 205, 40, kWarningLight);
    PutLevel(picture, 237, 44, kRoofRim);
    PutLevel(picture, 237, 46, kWarningLight);
}

// The embankment with its lamps, and the river that breaks up what shines above it.
void DrawRiver(Picture& picture) {
    constexpr int kLampPitch = 14;
    const auto isLamp = [](int x) { return (x - 3) % kLampPitch == 0; };
    for (int x = 0; x < kWidth; ++x) {
        int index = kQuay;
        if (isLamp(x)) {
            index = kLamp;
        } else if (isLamp(x - 1) || isLamp(x + 1)) {
            index = kLampGlow;
        }
        PutLevel(picture, x, kQuayLevel, index);
    }
    for (int level = kQuayLevel - 2; level >= 0; level -= 2) {
        // The row that this one mirrors, and how much of its light still comes through.
        const int mirrored = 2 * kQuayLevel - level;
        const int depth = (kQuayLevel - level) / 2;  // 1 just under the quay, 4 at the bottom
        for (int x = 0; x < kWidth; ++x) {
            int index = kWater + kWaterShades - depth;
            const int ripple = static_cast<int>(Scramble(x / 3, level, 1) % 3) - 1;
            const int source = AtLevel(picture, x + ripple, mirrored);
            const bool through =
                Scramble(x, level, 2) % 1000 < static_cast<std::uint32_t>(900 - 130 * depth);
            if (isLamp(x) || (isLamp(x + ripple) && depth <= 2)) {
                index = kLampReflection;
            } else if (through && source >= kWindow && source < kWindow + 2 * kLightKinds) {
                index = kReflection + (source - kWindow) / 2;
            } else if (through && source >= kNeon && source < kNeon + kNeonKinds) {
                index = kNeonReflection + (source - kNeon);
            }
            PutLevel(picture, x, level, index);
        }
    }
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
    SetCityColours(picture);
    DrawSky(picture);
    int id = 0;
    for (const Block& block : kFarBlocks) DrawBlock(picture, block, id++, true);
    for (const Block& block : kNearBlocks) DrawBlock(picture, block, id++, false);
    DrawLandmarks(picture);
    DrawRiver(picture);
    return picture.Bytes();
}

}  // namespace mkdata
