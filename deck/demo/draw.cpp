// draw.cpp - drawing on an RgbImage: anti-aliased shapes, blur, text
// with the DejaVu fonts, and the furniture of a content slide.
#include "deck/demo/internal.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <utility>

namespace demo {

// ---- Numbers that repeat ------------------------------------------------------------

uint32_t nextRandom(Rng& rng) {
    // The state moves on by a fixed odd constant, and only a copy of it is scrambled, in the
    // SplitMix64 manner. Nothing else carries over between calls, so one starting state repeats
    // the whole sequence, and an added or removed draw shifts all that follow.
    uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return uint32_t((z ^ (z >> 31)) >> 32);
}

// The divisor is 2^32 and the largest draw 2^32 - 1, so the result can be 0 but never 1.
// randomBelow depends on this: for n = 6 the product stays below 6 and truncates to 0..5.
double uniform(Rng& rng) { return nextRandom(rng) / 4294967296.0; }
double uniformIn(Rng& rng, double low, double high) { return low + (high - low) * uniform(rng); }
int randomBelow(Rng& rng, int n) { return int(uniform(rng) * n); }
// A draw is spent whatever p is, so changing a probability does not shift later numbers. A p of 0
// never succeeds and a p of 1 always does.
bool chance(Rng& rng, double p) { return uniform(rng) < p; }

// Mean 0, deviation 1. Each call takes two draws, u before v, and gives up the second value the
// pair could yield, so that no state is kept outside rng.
double normal(Rng& rng) {
    // Box-Muller; 1 - u keeps the logarithm away from zero.
    double u = 1.0 - uniform(rng), v = uniform(rng);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * kPi * v);
}

namespace {

// A value for a lattice point that depends on nothing but its arguments, so neighbouring cells
// agree on the corners they share. The arithmetic is unsigned: negative coordinates and
// overflowing products simply wrap.
uint32_t hash2(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

// Keeps 0, 0.5 and 1 in place but flattens the slope at both ends (0.25 gives about 0.156), so
// noise cells meet without a visible crease.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

double valueNoise(double x, double y, uint32_t seed) {
    // Rounding down, not towards zero, keeps the fraction within 0..1 for negative coordinates:
    // -0.3 lies in cell -1 at 0.7. A plain cast would put it in cell 0 at -0.3.
    int ix = int(std::floor(x)), iy = int(std::floor(y));
    double fx = smooth(x - ix), fy = smooth(y - iy);
    auto corner = [&](int dx, int dy) { return hash2(ix + dx, iy + dy, seed) / 4294967295.0; };
    double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * fx;
    double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * fx;
    return top + (bottom - top) * fy;
}

double fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 0.5, total = 0;
    for (int i = 0; i < octaves; ++i) {
        // Each octave has its own seed, so the layers are not scaled copies of one pattern. The
        // step of 2.03 instead of 2 keeps their lattice lines from falling on each other away from
        // the origin.
        sum += amplitude * valueNoise(x, y, seed + uint32_t(i) * 101u);
        total += amplitude;
        x *= 2.03;
        y *= 2.03;
        amplitude *= 0.5;
    }
    // Brings the sum back to 0..1 for any number of octaves; three have a total of 0.5 + 0.25 +
    // 0.125 = 0.875. At least one octave is needed, or this divides zero by zero.
    return sum / total;
}

// ---- The frame ------------------------------------------------------------------------

Frame frame = {kDeckWidth, kDeckHeight, kDeckWidth, kDeckHeight, 1.0, 0.0, 0.0};

Frame frameFor(int width, int height, int designWidth, int designHeight) {
    // The smaller ratio makes the whole design fit, and the space left over is split evenly into
    // margins. A 1280 x 720 image of an 800 x 600 design gets min(1.6, 1.2) = 1.2, with left =
    // (1280 - 960) / 2 = 160 and top = 0.
    double scale = std::min(double(width) / designWidth, double(height) / designHeight);
    return {width,
            height,
            designWidth,
            designHeight,
            scale,
            (width - scale * designWidth) / 2,
            (height - scale * designHeight) / 2};
}

RgbImage frameImage(uint32_t colour) { return makeImage(frame.width, frame.height, colour); }

double pixelX(double x) { return frame.left + frame.scale * x; }
double pixelY(double y) { return frame.top + frame.scale * y; }
double designX(double px) { return (px - frame.left) / frame.scale; }
double designY(double py) { return (py - frame.top) / frame.scale; }

// Unlike pixelX, this stretches the design's outer edges to the image's, so that full-width fills
// cover the margins too. With scale 1.2 and a left margin of 160, 0 gives column 0 and 800 gives
// 1280, while 1 gives 161.
int columnAt(double x) {
    if (x <= 0) return 0;
    if (x >= frame.designWidth) return frame.width;
    return int(std::lround(pixelX(x)));
}

int rowAt(double y) {
    if (y <= 0) return 0;
    if (y >= frame.designHeight) return frame.height;
    return int(std::lround(pixelY(y)));
}

double pixels(double length) { return frame.scale * length; }
// At least one pixel, so that font sizes and blur radii do not vanish on a small frame.
int wholePixels(double length) { return std::max(1, int(std::lround(frame.scale * length))); }

// ---- Colours --------------------------------------------------------------------------

uint32_t mix(uint32_t a, uint32_t b, double t) {
    // Callers may pass a t outside 0..1, as verticalGradient does for rows in the margins;
    // unclamped, a channel could leave its byte and spill into its neighbour.
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [&](int shift) {
        double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Factors above 1 brighten until a channel is full: 192 at 1.5 would be 288 and stops at 255. The
// limits are long because std::clamp needs the type that lround returns.
uint32_t scaleColour(uint32_t c, double factor) {
    auto channel = [&](int shift) {
        double v = ((c >> shift) & 0xFF) * factor;
        return uint32_t(std::clamp(std::lround(v), 0L, 255L)) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// ---- Drawing --------------------------------------------------------------------------

void blendPixel(RgbImage& image, int x, int y, uint32_t colour, double alpha) {
    // Coordinates here are image pixels, already mapped from the design. Points outside the image
    // are dropped, which lets text run over an edge without clipping of its own.
    if (x < 0 || y < 0 || x >= image.width || y >= image.height || alpha <= 0) return;
    uint32_t& p = image.at(x, y);
    p = alpha >= 1 ? colour : mix(p, colour, alpha);
}

// The far edges are exclusive and all edges snap to whole pixels through the same rounding, so
// rectangles that share a design edge meet without gap or overlap. From here on the parameters are
// reused to hold pixels instead of design units.
void fillRect(RgbImage& image, int x0, int y0, int x1, int y1, uint32_t colour) {
    x0 = std::max(columnAt(x0), 0);
    y0 = std::max(rowAt(y0), 0);
    x1 = std::min(columnAt(x1), image.width);
    y1 = std::min(rowAt(y1), image.height);
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) image.at(x, y) = colour;
}

void verticalGradient(RgbImage& image, int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom) {
    for (int py = std::max(rowAt(y0), 0); py < std::min(rowAt(y1), image.height); ++py) {
        // The last design row, not the exclusive edge, gets the full bottom colour: from 0 to 101,
        // row 100 gives 100 / 100. The max avoids a division by zero for a gradient one row high.
        uint32_t c = mix(top, bottom, (designY(py) - y0) / std::max(1, y1 - y0 - 1));
        for (int px = std::max(columnAt(x0), 0); px < std::min(columnAt(x1), image.width); ++px) image.at(px, py) = c;
    }
}

// Fills by the even-odd rule over all contours together, so a contour inside another cuts a hole.
// Each pixel row is sampled along four lines; coverage is exact across a line and averaged over
// the four.
void fillContours(RgbImage& image, const std::vector<std::vector<Point>>& designContours, uint32_t colour,
                  double opacity) {
    std::vector<std::vector<Point>> contours;
    for (const auto& c : designContours) {
        contours.emplace_back();
        for (const Point& p : c) contours.back().push_back({pixelX(p.x), pixelY(p.y)});
    }
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (const auto& c : contours)
        for (const Point& p : c) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
    int x0 = std::max(0, int(std::floor(minX))), x1 = std::min(image.width - 1, int(std::ceil(maxX)));
    int y0 = std::max(0, int(std::floor(minY))), y1 = std::min(image.height - 1, int(std::ceil(maxY)));
    // Also the way out when there are no points: the bounds then still hold their starting values,
    // which are inverted.
    if (x0 > x1 || y0 > y1) return;
    constexpr int kSubRows = 4;
    std::vector<double> cover(size_t(x1 - x0 + 2));
    std::vector<double> crossings;
    for (int y = y0; y <= y1; ++y) {
        std::fill(cover.begin(), cover.end(), 0.0);
        for (int s = 0; s < kSubRows; ++s) {
            // Samples lie in the middle of each quarter row, at 0.125, 0.375, 0.625 and 0.875.
            double sy = y + (s + 0.5) / kSubRows;
            crossings.clear();
            for (const auto& c : contours)
                for (size_t i = 0; i < c.size(); ++i) {
                    const Point& a = c[i];
                    const Point& b = c[(i + 1) % c.size()];
                    // An end exactly on the line counts as above it, so a vertex shared by two
                    // edges is not counted twice where the outline passes through. Horizontal
                    // edges fail the test, which also keeps the divisor from being zero.
                    if ((a.y <= sy) != (b.y <= sy)) crossings.push_back(a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y));
                }
            std::sort(crossings.begin(), crossings.end());
            // Once sorted, crossings alternate between entering and leaving the shape, so each
            // pair bounds a filled span.
            for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
                double xa = std::max(crossings[i], double(x0)), xb = std::min(crossings[i + 1], double(x1 + 1));
                for (int px = int(std::floor(xa)); px < xb && px <= x1; ++px) {
                    // The part of this pixel inside the span. A span from 2.25 to 4.5 covers 0.75
                    // of pixel 2, all of pixel 3 and half of pixel 4, and each line adds a quarter
                    // of that.
                    double overlap = std::min(xb, px + 1.0) - std::max(xa, double(px));
                    if (overlap > 0) cover[size_t(px - x0)] += overlap / kSubRows;
                }
            }
        }
        for (int x = x0; x <= x1; ++x) {
            // Sixteen steps limit the number of blended colours along edges, which matters for
            // pictures stored with a palette. The min takes off any excess from overlapping sums
            // and rounding.
            double c = std::round(std::min(cover[size_t(x - x0)], 1.0) * 16.0) / 16.0;
            if (c > 0) blendPixel(image, x, y, colour, c * opacity);
        }
    }
}

void fillPolygon(RgbImage& image, const std::vector<Point>& points, uint32_t colour, double opacity) {
    fillContours(image, {points}, colour, opacity);
}

// Points are in design units, but their number follows the radius in image pixels: 10 pixels would
// give 15 and is raised to 24, 400 would give 600 and is cut to 360. The angle is in radians and,
// as y grows downwards, turns clockwise on screen.
std::vector<Point> ellipsePoints(double cx, double cy, double rx, double ry, double angle) {
    // Enough vertices that the outline stays within a tenth of a pixel.
    int n = std::clamp(int(pixels(std::max(rx, ry)) * 1.5), 24, 360);
    std::vector<Point> points;
    double ca = std::cos(angle), sa = std::sin(angle);
    for (int i = 0; i < n; ++i) {
        double t = 2.0 * kPi * i / n;
        double ex = rx * std::cos(t), ey = ry * std::sin(t);
        points.push_back({cx + ex * ca - ey * sa, cy + ex * sa + ey * ca});
    }
    return points;
}

void fillEllipse(RgbImage& image, double cx, double cy, double rx, double ry, uint32_t colour, double opacity,
                 double angle) {
    fillPolygon(image, ellipsePoints(cx, cy, rx, ry, angle), colour, opacity);
}

void fillCircle(RgbImage& image, double cx, double cy, double r, uint32_t colour, double opacity) {
    fillEllipse(image, cx, cy, r, r, colour, opacity);
}

void fillRotatedRect(RgbImage& image, double cx, double cy, double w, double h, double angle, uint32_t colour) {
    double ca = std::cos(angle), sa = std::sin(angle);
    std::vector<Point> points;
    const double corners[4][2] = {{-w / 2, -h / 2}, {w / 2, -h / 2}, {w / 2, h / 2}, {-w / 2, h / 2}};
    for (const auto& c : corners) points.push_back({cx + c[0] * ca - c[1] * sa, cy + c[0] * sa + c[1] * ca});
    fillPolygon(image, points, colour);
}

void fillRoundedRect(RgbImage& image, double x0, double y0, double x1, double y1, double radius, uint32_t colour) {
    std::vector<Point> points;
    // The centres start at the top right and go clockwise, matching the angle, which starts
    // straight up and gains a quarter turn per corner. The straight sides need no points of their
    // own: they join one arc's end to the next one's start. The radius should not exceed half the
    // shorter side.
    const double centres[4][2] = {
        {x1 - radius, y0 + radius}, {x1 - radius, y1 - radius}, {x0 + radius, y1 - radius}, {x0 + radius, y0 + radius}};
    for (int corner = 0; corner < 4; ++corner)
        for (int i = 0; i <= 8; ++i) {
            double t = -kPi / 2 + (corner + i / 8.0) * kPi / 2;
            points.push_back({centres[corner][0] + radius * std::cos(t), centres[corner][1] + radius * std::sin(t)});
        }
    fillPolygon(image, points, colour);
}

void drawLine(RgbImage& image, double x0, double y0, double x1, double y1, double width, uint32_t colour,
              double opacity) {
    double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
    // A line without length has no direction, and the normal below would divide by zero.
    if (length < 1e-9) return;
    double nx = -dy / length * width / 2, ny = dx / length * width / 2;
    fillPolygon(image, {{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, colour,
                opacity);
}

void drawPolyline(RgbImage& image, const std::vector<Point>& points, double width, uint32_t colour) {
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        drawLine(image, points[i].x, points[i].y, points[i + 1].x, points[i + 1].y, width, colour);
        // Round joints, so that thick bends do not show notches.
        if (i + 2 < points.size()) fillCircle(image, points[i + 1].x, points[i + 1].y, width / 2, colour);
    }
}

void strokeRect(RgbImage& image, double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    double h = width / 2;
    std::vector<Point> outer = {{x0 - h, y0 - h}, {x1 + h, y0 - h}, {x1 + h, y1 + h}, {x0 - h, y1 + h}};
    std::vector<Point> inner = {{x0 + h, y0 + h}, {x1 - h, y0 + h}, {x1 - h, y1 - h}, {x0 + h, y1 - h}};
    // Both outlines must go in one call, as the even-odd rule is what leaves the middle open. The
    // stroke is centred on the rectangle's edge: a width of 4 at x0 = 10 paints from 8 to 12.
    fillContours(image, {outer, inner}, colour);
}

void drawArrow(RgbImage& image, double x0, double y0, double x1, double y1, double width, uint32_t colour) {
    double dx = x1 - x0, dy = y1 - y0, length = std::hypot(dx, dy);
    if (length < 1e-9) return;
    double ux = dx / length, uy = dy / length, head = width * 4;
    // The shaft ends inside the head, short of the tip, so that its square end does not show
    // beside the point. With width 2 the head is 8 long and 8.8 wide, and the shaft stops 6.4
    // before the tip.
    drawLine(image, x0, y0, x1 - ux * head * 0.8, y1 - uy * head * 0.8, width, colour);
    fillPolygon(image,
                {{x1, y1},
                 {x1 - ux * head - uy * head * 0.55, y1 - uy * head + ux * head * 0.55},
                 {x1 - ux * head + uy * head * 0.55, y1 - uy * head - ux * head * 0.55}},
                colour);
}

namespace {

// One box pass along a row, the ends held, through a padded copy so that
// the sliding sum needs no bounds checks.
void boxRow(int* data, int length, int radius, std::vector<int>& padded) {
    // One element more than the two margins need, because the sum slides once more after the last
    // pixel. With length 5 and radius 2 that step reads index 9 of 10. The row must hold at least
    // one pixel.
    padded.resize(size_t(length + 2 * radius + 1));
    for (int i = 0; i < radius; ++i) padded[size_t(i)] = data[0];
    for (int i = 0; i < length; ++i) padded[size_t(radius + i)] = data[i];
    for (int i = 0; i <= radius; ++i) padded[size_t(radius + length + i)] = data[length - 1];
    int window = 2 * radius + 1, sum = 0;
    for (int i = 0; i < window; ++i) sum += padded[size_t(i)];
    for (int i = 0; i < length; ++i) {
        // Half the window is added to round to nearest, so repeated passes do not darken the
        // image. Writing to data is harmless here, as the sum reads only the padded copy.
        data[i] = (sum + window / 2) / window;
        sum += padded[size_t(i + window)] - padded[size_t(i)];
    }
}

// The same down all columns at once, row by row, which keeps to the cache.
void boxColumns(std::vector<int>& channel, int w, int h, int radius, std::vector<int>& out) {
    int window = 2 * radius + 1;
    // Rows beyond the top or bottom stand for the edge row, as the padding does in boxRow.
    auto row = [&](int y) { return &channel[size_t(std::clamp(y, 0, h - 1)) * size_t(w)]; };
    std::vector<int> sum(size_t(w), 0);
    for (int i = -radius; i <= radius; ++i)
        for (int x = 0; x < w; ++x) sum[size_t(x)] += row(i)[x];
    out.resize(channel.size());
    for (int y = 0; y < h; ++y) {
        int* line = &out[size_t(y) * size_t(w)];
        const int* add = row(y + radius + 1);
        const int* drop = row(y - radius);
        for (int x = 0; x < w; ++x) {
            line[x] = (sum[size_t(x)] + window / 2) / window;
            sum[size_t(x)] += add[x] - drop[x];
        }
    }
    // The result goes back to the caller's channel, and the old buffer becomes the scratch space
    // of the next pass.
    channel.swap(out);
}

}  // namespace

// Repeated box passes approach a bell-shaped blur, and the sliding sums make the cost per pixel
// independent of the radius. Each colour channel is blurred by itself, rows before columns.
void blurImage(RgbImage& image, int designRadius, int passes) {
    int w = image.width, h = image.height, radius = wholePixels(designRadius);
    std::vector<int> padded, scratch;
    for (int shift : {16, 8, 0}) {
        std::vector<int> channel(image.pixels.size());
        for (size_t i = 0; i < channel.size(); ++i) channel[i] = int((image.pixels[i] >> shift) & 0xFF);
        for (int p = 0; p < passes; ++p) {
            for (int y = 0; y < h; ++y) boxRow(&channel[size_t(y) * size_t(w)], w, radius, padded);
            boxColumns(channel, w, h, radius, scratch);
        }
        for (size_t i = 0; i < channel.size(); ++i)
            image.pixels[i] = (image.pixels[i] & ~(0xFFu << shift)) | uint32_t(channel[i]) << shift;
    }
}

void desaturate(RgbImage& image, double amount) {
    for (uint32_t& p : image.pixels) {
        int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // The weights add up to 1000 and the 500 rounds, so a pixel that is already grey keeps its
        // value.
        int grey = (r * 299 + g * 587 + b * 114 + 500) / 1000;
        p = mix(p, rgb(grey, grey, grey), amount);
    }
}

void limitColours(RgbImage& image, size_t most) {
    std::unordered_map<uint32_t, size_t> counts;
    counts.reserve(4096);
    for (uint32_t p : image.pixels) ++counts[p];
    // An image within the limit is left exactly as it is. Beyond this point at least one colour
    // must be allowed, since the first kept one is read unconditionally.
    if (counts.size() <= most) return;
    std::vector<std::pair<size_t, uint32_t>> byCount;
    for (const auto& [colour, n] : counts) byCount.push_back({n, colour});
    // Most frequent first; ties by colour value, so that the result does not
    // depend on anything but the image.
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    byCount.resize(most);
    std::unordered_map<uint32_t, uint32_t> nearest;
    for (const auto& [colour, n] : counts) {
        uint32_t best = byCount[0].second;
        long bestDistance = -1;
        for (const auto& kept : byCount) {
            long dr = long((colour >> 16) & 0xFF) - long((kept.second >> 16) & 0xFF);
            long dg = long((colour >> 8) & 0xFF) - long((kept.second >> 8) & 0xFF);
            long db = long(colour & 0xFF) - long(kept.second & 0xFF);
            // Squared distance with green weighted most and blue least: 10 steps of green cost
            // 400, 10 of blue 200. A kept colour is at distance 0 from itself and so stays;
            // between equally near ones the strict comparison below takes the more frequent.
            long d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = kept.second;
            }
        }
        nearest[colour] = best;
    }
    for (uint32_t& p : image.pixels) p = nearest[p];
}

// ---- Fonts and text ------------------------------------------------------------------

namespace {

// Indexed by FontFace, so the order must follow that enum.
constexpr const char* kFontFiles[kFontFaces] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

struct OpenFont {
    int face;
    int size;
    TTF_Font* font;
};
// Owns every font opened, until closeFonts. The pointers handed out stay valid as the list grows,
// but not after it is cleared.
std::vector<OpenFont> openFontList;
bool ttfStarted = false;

// Opened on first use at each size; openFonts has made sure the files open.
TTF_Font* fontAt(FontFace face, int size) {
    for (const OpenFont& f : openFontList)
        if (f.face == face && f.size == size) return f.font;
    TTF_Font* font = TTF_OpenFont(kFontFiles[face], size);
    if (font) TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    // A failed open is remembered as null too, so the same face and size is not tried again until
    // closeFonts empties the list.
    openFontList.push_back({face, size, font});
    return font;
}

// The text's coverage as a grey map (0..255), width x height; empty for no text.
struct Coverage {
    int width = 0, height = 0;
    std::vector<uint8_t> alpha;
};

Coverage renderCoverage(FontFace face, int size, const std::string& text) {
    Coverage c;
    TTF_Font* font = fontAt(face, size);
    if (!font || text.empty()) return c;
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return c;
    // A fixed format makes each pixel 32 bits with alpha in the top byte, which the loop below
    // relies on. The text is drawn in white, but only that alpha is kept.
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!surface) return c;
    SDL_LockSurface(surface);
    c.width = surface->w;
    c.height = surface->h;
    c.alpha.resize(size_t(c.width) * size_t(c.height));
    for (int y = 0; y < c.height; ++y) {
        // Rows are stepped by the pitch, in bytes, because a surface may pad them beyond its
        // width.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                                size_t(y) * size_t(surface->pitch));
        for (int x = 0; x < c.width; ++x) c.alpha[size_t(y) * size_t(c.width) + size_t(x)] = uint8_t(row[x] >> 24);
    }
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    return c;
}

void blendCoverage(RgbImage& image, const Coverage& c, int left, int top, uint32_t colour) {
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            int a = c.alpha[size_t(y) * size_t(c.width) + size_t(x)];
            // Sixteen steps of coverage keep the palette formats within 256 colours.
            if (a) blendPixel(image, left + x, top + y, colour, std::round(a / 255.0 * 16.0) / 16.0);
        }
}

}  // namespace

bool openFonts(std::string* error) {
    // Looking for the files before starting the library lets a missing one be reported by name,
    // with the package to install.
    for (const char* file : kFontFiles) {
        FILE* f = std::fopen(file, "rb");
        if (!f) {
            *error = std::string("the font ") + file + " is missing: install the Debian package fonts-dejavu-core";
            return false;
        }
        std::fclose(f);
    }
    if (TTF_Init() != 0) {
        *error = std::string("the font library does not start: ") + TTF_GetError();
        return false;
    }
    ttfStarted = true;
    // A file can exist and still not be a usable font, so each face is opened once at a trial
    // size. Those fonts stay in the list.
    for (int face = 0; face < kFontFaces; ++face)
        if (!fontAt(FontFace(face), 20)) {
            *error = std::string("the font ") + kFontFiles[face] + " cannot be read (" + TTF_GetError() +
                     "): reinstall the Debian package fonts-dejavu-core";
            // Comes after the message is built, since closing could disturb the library's error
            // text.
            closeFonts();
            return false;
        }
    return true;
}

// Fonts are closed before the library stops, as they cannot be closed afterwards. A second call
// finds an empty list and a cleared flag and does nothing.
void closeFonts() {
    for (const OpenFont& f : openFontList)
        if (f.font) TTF_CloseFont(f.font);
    openFontList.clear();
    if (ttfStarted) TTF_Quit();
    ttfStarted = false;
}

TextBox measureText(FontFace face, int size, const std::string& text) {
    TextBox box = {0, 0, 0};
    TTF_Font* font = fontAt(face, wholePixels(size));
    if (!font) return box;
    // The height set here is replaced by the font's own line height, so text without letters still
    // measures one line high, with width 0.
    if (!text.empty()) TTF_SizeUTF8(font, text.c_str(), &box.width, &box.height);
    box.height = TTF_FontHeight(font);
    box.ascent = TTF_FontAscent(font);
    // In the design's pixels.
    auto design = [](int v) { return int(std::lround(v / frame.scale)); };
    // Measuring happens at the size really drawn, then is divided back, because hinted widths do
    // not scale exactly with the font size.
    return {design(box.width), design(box.height), design(box.ascent)};
}

FittedText fitText(FontFace face, int size, int minSize, const std::string& text, int width) {
    for (int s = size; s >= minSize; --s)
        if (measureText(face, s, text).width <= width) return {text, s};
    // The longest start that fits with the ellipsis, cut before a UTF-8
    // character's first byte. Widths grow with the length, so halving finds it.
    const std::string ellipsis = "\xE2\x80\xA6";
    auto fits = [&](size_t n) { return measureText(face, minSize, text.substr(0, n) + ellipsis).width <= width; };
    size_t low = 0, high = text.size();
    while (low < high) {
        // Rounding up guarantees progress: with low 3 and high 4, rounding down would try 3 for
        // ever.
        size_t mid = (low + high + 1) / 2;
        if (fits(mid)) low = mid;
        else high = mid - 1;
    }
    auto boundary = [&](size_t n) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        // Now on a character's first byte or at the end of the text. In "aé", whose bytes are 61
        // C3 A9, a cut at 2 falls on A9 and moves back to 1.
        return n;
    };
    // Kerning can make a shorter start a little wider: check the one taken.
    low = boundary(low);
    while (low > 0 && !fits(low)) low = boundary(low - 1);
    std::string cut = text.substr(0, low);
    while (!cut.empty() && cut.back() == ' ') cut.pop_back();
    // Not even the ellipsis fits, so nothing is drawn rather than something too wide.
    if (cut.empty() && !fits(0)) return {"", minSize};
    return {cut + ellipsis, minSize};
}

void drawText(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int designLeft,
              int designTop, Align align) {
    Coverage c = renderCoverage(face, wholePixels(size), text);
    int x = int(std::lround(pixelX(designLeft))), y = int(std::lround(pixelY(designTop)));
    // The alignment works on the rendered width in image pixels, not on measureText's rounded
    // design units. The vertical position is the top of the text's box, not its baseline.
    int left = align == kAlignLeft ? x : align == kAlignCentre ? x - c.width / 2 : x - c.width;
    blendCoverage(image, c, left, y, colour);
}

void drawTextUp(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int designX,
                int designY) {
    Coverage c = renderCoverage(face, wholePixels(size), text);
    int cx = int(std::lround(pixelX(designX))), cy = int(std::lround(pixelY(designY)));
    // Turned anticlockwise: the text's left end comes to the bottom.
    Coverage turned;
    // Width and height change places: text of 30 x 10 becomes 10 x 30, and its top left pixel goes
    // to column 0, row 29. The result is centred on the given point.
    turned.width = c.height;
    turned.height = c.width;
    turned.alpha.resize(c.alpha.size());
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            turned.alpha[size_t(c.width - 1 - x) * size_t(turned.width) + size_t(y)] =
                c.alpha[size_t(y) * size_t(c.width) + size_t(x)];
    blendCoverage(image, turned, cx - turned.width / 2, cy - turned.height / 2, colour);
}

void drawSymbol(RgbImage& image, FontFace face, int designSize, uint32_t colour, const std::string& text,
                double designX, double designY, const std::string& fill, uint32_t fillColour) {
    const int size = wholePixels(designSize);
    const double cx = pixelX(designX), cy = pixelY(designY);
    Coverage c = renderCoverage(face, size, text);
    int minX = c.width, maxX = -1, minY = c.height, maxY = -1;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            if (c.alpha[size_t(y) * size_t(c.width) + size_t(x)] > 8) {
                // The bounds are those of the visible ink, without its faintest fringe, because a
                // glyph's box has uneven space around it and centring the box would leave the
                // symbol off its point.
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    if (maxX < 0) return;
    // The last column is inclusive, hence the 1: ink in columns 3 to 8 has its middle at 6.
    int left = int(std::lround(cx - (minX + maxX + 1) / 2.0));
    int top = int(std::lround(cy - (minY + maxY + 1) / 2.0));
    // The fill goes underneath and takes the position worked out from the main symbol's ink, so
    // the two line up only if their glyphs sit alike in their boxes.
    if (!fill.empty()) blendCoverage(image, renderCoverage(face, size, fill), left, top, fillColour);
    blendCoverage(image, c, left, top, colour);
}

namespace {

std::vector<std::string> wrapWords(FontFace face, int size, const std::string& text, int width) {
    std::vector<std::string> lines;
    std::string line, word;
    auto flushWord = [&]() {
        if (word.empty()) return;
        std::string candidate = line.empty() ? word : line + " " + word;
        // A word wider than the whole width is accepted on an empty line, where it stands alone
        // and overhangs; without that check a blank line would come before it. Runs of spaces
        // count as one, since an empty word is skipped.
        if (!line.empty() && measureText(face, size, candidate).width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ') flushWord();
        else word += ch;
    }
    // The last word has no space after it to flush it.
    flushWord();
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace

int drawParagraph(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int x, int y,
                  int width, int lineStep) {
    for (const std::string& line : wrapWords(face, size, text, width)) {
        drawText(image, face, size, colour, line, x, y);
        y += lineStep;
    }
    // The top of the line after the last one, so calls can be stacked; text without words returns
    // y unchanged.
    return y;
}

// ---- Slide furniture -----------------------------------------------------------------

int drawSlideHeading(RgbImage& image, const std::string& title, const std::string& subtitle) {
    drawText(image, kFontSansBold, 30, kHeading, title, 40, 22);
    int y = 64;
    if (!subtitle.empty()) {
        drawText(image, kFontSans, 17, kMuted, subtitle, 41, 62);
        y = 90;
    }
    fillRect(image, 40, y, 760, y + 3, kAccent);
    // Where content may begin, just below the rule: 93 with a subtitle, 67 without.
    return y + 3;
}

int drawBullets(RgbImage& image, const std::vector<std::string>& items, int x, int y, int width, int size) {
    int lineStep = size * 3 / 2;
    for (const std::string& item : items) {
        fillCircle(image, x + 6, y + size * 0.62, size * 0.22, kAccent);
        // Wrapped lines stay clear of the dot, as the indent of 24 is also taken off the width. At
        // size 20 lines are 30 apart and items have 10 more between them.
        y = drawParagraph(image, kFontSans, size, kInk, item, x + 24, y, width - 24, lineStep) + size / 2;
    }
    return y;
}

}  // namespace demo
