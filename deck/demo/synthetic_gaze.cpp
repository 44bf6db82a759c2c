// synthetic_gaze.cpp - the deck's gaze recordings: plans of fixations over the
// pictures they are replayed on, turned into samples as an eye tracker
// would write them (fixations with drift and noise, saccades of a few
// samples), in the recorded screen's pixels.
#include "deck/demo/internal.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace demo {

namespace {

struct Fixation {
    double x, y;
    int ms;
};

struct GazeLook {
    int rateHz;
    int32_t referenceTime;  // the tracker's clock at the start of the trial
    int startDelayMs;       // until the first sample
    uint32_t seed;
};

// By GazeId.
constexpr GazeLook kGazeLooks[] = {
    {250, 1234567, 40, 201},   // title, replayed in a loop: starts at once
    {500, 2817340, 200, 202},  // text, normal reading
    {500, 2911876, 200, 203},  // text, reading in a small window
    {250, 3402215, 200, 204},  // harbour
    {250, 3561090, 200, 205},  // market
    {250, 4120033, 150, 206},  // chess, novice
    {250, 4187452, 150, 207},  // chess, expert
    {250, 4250918, 150, 208},  // chess, random positions
    {500, 5011127, 200, 209},  // bars, easy
    {500, 5093384, 200, 210},  // bars, hard
    {500, 5170262, 200, 211},  // letters, easy
    {500, 5248801, 200, 212},  // letters, hard
};

static_assert(std::size(kGazeLooks) == kGazeLettersHard + 1, "a look for every GazeId, in its order");

int durationIn(Rng& rng, double mean, double spread, int low, int high) {
    return std::clamp(int(std::lround(mean + spread * normal(rng))), low, high);
}

int totalMs(const std::vector<Fixation>& plan) {
    int t = 0;
    for (const Fixation& f : plan) t += f.ms + 40;
    return t;
}

// ---- Reading ----------------------------------------------------------------------

struct TextWord {
    int start, length;  // columns
};

std::vector<TextWord> wordsOf(const std::string& line) {
    std::vector<TextWord> words;
    for (size_t i = 0; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = line.find(' ', i);
        if (end == std::string::npos) end = line.size();
        words.push_back({int(i), int(end - i)});
        i = end;
    }
    return words;
}

double columnX(double column) { return kTextLeft + column * kTextCell + kTextCell / 2.0; }

// Reading line by line: skipping short words, refixating long ones, now and
// then a regression, and a return sweep that undershoots the next line's
// start. A small window makes fixations longer and saccades shorter.
std::vector<Fixation> readingPlan(bool smallWindow, Rng& rng, int budgetMs) {
    std::vector<std::string> lines = readingLines();
    std::vector<Fixation> plan;
    const double skipShort = smallWindow ? 0.12 : 0.55, skipMiddle = smallWindow ? 0.02 : 0.15;
    const double refixate = smallWindow ? 0.5 : 0.3, regress = smallWindow ? 0.12 : 0.07;
    const double landing = smallWindow ? 0.33 : 0.42, slower = smallWindow ? 55 : 0;
    // A line takes about two seconds; stop at a line's end within the budget.
    const int lineMs = smallWindow ? 3600 : 1800;
    for (size_t l = 0; l < lines.size() && totalMs(plan) + lineMs <= budgetMs; ++l) {
        double y = kTextTop + int(l) * kTextLineStep + kTextGazeDrop;
        std::vector<TextWord> words = wordsOf(lines[l]);
        auto fixate = [&](double column, double ms) {
            plan.push_back({columnX(column), y + 1.8 * normal(rng), int(ms)});
        };
        size_t w = 0;
        if (l > 0) {
            // The return sweep lands a few letters in; often a short
            // corrective saccade to the left follows.
            double column = 2.5 + std::fabs(normal(rng)) * 2.5;
            fixate(column, durationIn(rng, 190 + slower, 30, 150, 400));
            while (w + 1 < words.size() && words[w + 1].start <= column) ++w;
            if (chance(rng, 0.4)) fixate(words[0].start + 1.0, durationIn(rng, 170, 20, 140, 260));
            ++w;
        }
        for (; w < words.size(); ++w) {
            const TextWord& word = words[w];
            bool last = w + 1 == words.size();
            if (!last && w > 0) {
                if (word.length <= 3 && chance(rng, skipShort)) continue;
                if (word.length <= 6 && chance(rng, skipMiddle)) continue;
            }
            double column = word.start + std::clamp(word.length * landing + 1.1 * normal(rng), 0.0, word.length - 0.5);
            fixate(column, durationIn(rng, 180 + 8 * word.length + slower, 35, 150, 400));
            if (word.length >= 7 && chance(rng, refixate))
                fixate(word.start + word.length * 0.78, durationIn(rng, 175 + slower * 0.6, 25, 140, 360));
            if (w > 1 && chance(rng, regress)) {
                const TextWord& back = words[w - 1 - size_t(randomBelow(rng, 2))];
                fixate(back.start + back.length * 0.5, durationIn(rng, 210 + slower, 30, 160, 380));
                fixate(word.start + word.length * 0.7, durationIn(rng, 180 + slower, 25, 140, 340));
            }
        }
    }
    plan.back().ms = 420;
    return plan;
}

// ---- Scenes -------------------------------------------------------------------------

// Free viewing: from the middle to the places that draw the eye, nearer ones
// more often, with one to three fixations at each.
std::vector<Fixation> scenePlan(const std::vector<Sight>& sights, Rng& rng, int targetMs) {
    std::vector<Fixation> plan = {{400, 300, 320}};
    std::vector<size_t> recent;
    Point at = {400, 300};
    while (totalMs(plan) < targetMs) {
        std::vector<double> weights;
        double sum = 0;
        for (size_t i = 0; i < sights.size(); ++i) {
            double w = sights[i].weight * std::exp(-std::hypot(sights[i].x - at.x, sights[i].y - at.y) / 420);
            if (std::find(recent.begin(), recent.end(), i) != recent.end()) w *= 0.03;
            weights.push_back(w);
            sum += w;
        }
        double pick = uniform(rng) * sum;
        size_t chosen = 0;
        while (chosen + 1 < sights.size() && pick >= weights[chosen]) pick -= weights[chosen++];
        const Sight& s = sights[chosen];
        int looks = 1 + randomBelow(rng, 3);
        for (int k = 0; k < looks; ++k) {
            double spread = k == 0 ? 7 : 16;
            plan.push_back(
                {s.x + spread * normal(rng), s.y + spread * normal(rng), durationIn(rng, 290, 70, 180, 480)});
        }
        at = {s.x, s.y};
        recent.push_back(chosen);
        if (recent.size() > 4) recent.erase(recent.begin());
    }
    return plan;
}

// ---- Search -------------------------------------------------------------------------

std::vector<Fixation> easySearchPlan(const SearchDisplay& d, Rng& rng) {
    const SearchItem& target = d.items[size_t(d.target)];
    std::vector<Fixation> plan = {{400 + 3 * normal(rng), 300 + 3 * normal(rng), 520}};
    // The target pops out: one saccade, often a little short, and a correction.
    plan.push_back({400 + (target.x - 400) * 0.86, 300 + (target.y - 300) * 0.86, 170});
    plan.push_back({target.x + 4 * normal(rng), target.y + 4 * normal(rng), 1500});
    plan.push_back({target.x + 8 * normal(rng), target.y + 8 * normal(rng), 450});
    // A look at two neighbours, as if to make sure, then back to the target.
    std::vector<const SearchItem*> near;
    for (const SearchItem& it : d.items)
        if (&it != &target && std::hypot(it.x - target.x, it.y - target.y) < 140) near.push_back(&it);
    for (size_t i = 0; i < near.size() && i < 2; ++i)
        plan.push_back({near[i]->x, near[i]->y, durationIn(rng, 260, 30, 200, 340)});
    plan.push_back({target.x + 4 * normal(rng), target.y + 4 * normal(rng), 900});
    plan.push_back({400 + 4 * normal(rng), 300 + 4 * normal(rng), 1000});
    return plan;
}

// Serial search: the nearest items not yet looked at, sometimes between two
// of them, until after `before` fixations the target comes into view.
std::vector<Fixation> hardSearchPlan(const SearchDisplay& d, int before, Rng& rng) {
    std::vector<Fixation> plan = {{400 + 3 * normal(rng), 300 + 3 * normal(rng), 480}};
    std::vector<bool> seen(d.items.size(), false);
    Point at = {400, 300};
    auto markSeen = [&](Point p) {
        for (size_t i = 0; i < d.items.size(); ++i)
            if (std::hypot(d.items[i].x - p.x, d.items[i].y - p.y) < 70) seen[i] = true;
    };
    markSeen(at);
    for (int n = 0; n < before; ++n) {
        size_t best = 0, second = 0;
        double bestD = 1e9, secondD = 1e9;
        for (size_t i = 0; i < d.items.size(); ++i) {
            if (int(i) == d.target || seen[i]) continue;
            double dist = std::hypot(d.items[i].x - at.x, d.items[i].y - at.y);
            if (dist < bestD) {
                second = best;
                secondD = bestD;
                best = i;
                bestD = dist;
            } else if (dist < secondD) {
                second = i;
                secondD = dist;
            }
        }
        if (bestD >= 1e9) std::fill(seen.begin(), seen.end(), false);
        size_t next = secondD < 1e9 && chance(rng, 0.3) ? second : best;
        Point p = {d.items[next].x, d.items[next].y};
        if (secondD < 1e9 && chance(rng, 0.3)) {
            p = {(p.x + d.items[second].x) / 2, (p.y + d.items[second].y) / 2};
        }
        // Never straight onto the target before its time.
        const SearchItem& t = d.items[size_t(d.target)];
        if (std::hypot(p.x - t.x, p.y - t.y) < 60) p = {d.items[best].x, d.items[best].y};
        p.x += 6 * normal(rng);
        p.y += 6 * normal(rng);
        plan.push_back({p.x, p.y, durationIn(rng, 255, 45, 180, 380)});
        at = p;
        markSeen(at);
        seen[size_t(d.target)] = false;
    }
    const SearchItem& target = d.items[size_t(d.target)];
    plan.push_back({target.x + 4 * normal(rng), target.y + 4 * normal(rng), 850});
    plan.push_back({target.x + 7 * normal(rng), target.y + 7 * normal(rng), 420});
    return plan;
}

// ---- Chess ----------------------------------------------------------------------------

// Novices look at the pieces one by one; experts fix between pieces and take
// in several at a time. Both end on the changing piece.
std::vector<Fixation> chessPlan(const ChessPair& pair, bool expert, int before, Rng& rng) {
    std::vector<Point> pieces;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (pair.before.rows[r][size_t(c)] != '.') pieces.push_back(squareCentre(c, r));
    Point from = squareCentre(pair.fromColumn, pair.fromRow), to = squareCentre(pair.toColumn, pair.toRow);
    Point change = {(from.x + to.x) / 2, (from.y + to.y) / 2};
    std::vector<Fixation> plan = {{400 + 3 * normal(rng), 300 + 3 * normal(rng), 400}};
    Point at = {400, 300};
    std::vector<int> visits(pieces.size(), 0);
    for (int n = 0; n < before; ++n) {
        // Near pieces looked at least often, away from the change.
        double reach = expert ? 3.2 * kSquare : 2.2 * kSquare;
        size_t best = 0;
        double bestScore = -1e9;
        for (size_t i = 0; i < pieces.size(); ++i) {
            double dist = std::hypot(pieces[i].x - at.x, pieces[i].y - at.y);
            if (dist < kSquare * 0.5) continue;
            if (std::hypot(pieces[i].x - change.x, pieces[i].y - change.y) < kSquare * 1.2) continue;
            double score = -std::fabs(dist - reach * 0.6) / kSquare - 1.5 * visits[i] + uniformIn(rng, 0, 1.8);
            if (score > bestScore) {
                bestScore = score;
                best = i;
            }
        }
        ++visits[best];
        Point p = pieces[best];
        if (expert) {
            // Between this piece and its nearest neighbour.
            size_t other = best;
            double nearest = 1e9;
            for (size_t i = 0; i < pieces.size(); ++i) {
                double dist = std::hypot(pieces[i].x - p.x, pieces[i].y - p.y);
                if (i != best && dist < nearest) {
                    nearest = dist;
                    other = i;
                }
            }
            p = {(p.x + pieces[other].x) / 2, (p.y + pieces[other].y) / 2};
        }
        p.x += 7 * normal(rng);
        p.y += 7 * normal(rng);
        plan.push_back({p.x, p.y, expert ? durationIn(rng, 330, 60, 220, 480) : durationIn(rng, 270, 50, 180, 420)});
        at = p;
    }
    // Found: back and forth over the changing piece while it flickers.
    plan.push_back({change.x + 10 * normal(rng), change.y + 10 * normal(rng), 620});
    plan.push_back({from.x + 5 * normal(rng), from.y + 5 * normal(rng), 520});
    plan.push_back({to.x + 5 * normal(rng), to.y + 5 * normal(rng), 480});
    plan.push_back({change.x + 5 * normal(rng), change.y + 5 * normal(rng), 700});
    return plan;
}

// ---- Title ------------------------------------------------------------------------------

// Over the eye, along the title and the name, and back to the eye, where
// the loop starts again.
std::vector<Fixation> titlePlan(Rng& rng) {
    std::vector<Word> words = titleWords();
    const double ex = kTitleEyeX, ey = kTitleEyeY;
    std::vector<Fixation> plan = {{ex + 4, ey + 2, 520},    {ex + 38, ey - 30, 340}, {ex - 44, ey + 36, 300},
                                  {ex - 120, ey - 58, 320}, {ex - 10, ey - 96, 280}, {ex + 118, ey - 40, 300}};
    auto look = [&](const Word& w, double at, int ms) {
        plan.push_back({w.x0 + (w.x1 - w.x0) * at + 3 * normal(rng), w.y + 2 * normal(rng), ms});
    };
    // "Gaze-" "Contingent" "Displays", the subtitle, the name and the place.
    look(words[0], 0.5, 320);
    look(words[1], 0.3, 260);
    look(words[1], 0.78, 230);
    look(words[2], 0.45, 380);
    for (size_t i = 3; i < 9 && i < words.size(); i += 2) look(words[i], 0.4, durationIn(rng, 240, 30, 190, 320));
    look(words[9], 0.6, 330);
    look(words[11], 0.5, 260);
    look(words[13], 0.5, 240);
    look(words[16], 0.5, 250);
    look(words[19], 0.4, 260);
    plan.push_back({ex + 60, ey - 6, 300});
    plan.push_back({ex + 6, ey - 50, 320});
    plan.push_back({ex + 140, ey + 10, 260});
    plan.push_back({ex + 2, ey + 4, 560});
    return plan;
}

// ---- Samples ------------------------------------------------------------------------------

void appendFixed1(std::string& out, double v) {
    long tenths = std::lround(v * 10);
    if (tenths < 0) {
        out += '-';
        tenths = -tenths;
    }
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, tenths / 10);
    out.append(digits, r.ptr);
    out += '.';
    out += char('0' + tenths % 10);
}

void appendInteger(std::string& out, long v) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, v);
    out.append(digits, r.ptr);
}

// The recorded screen for a variant, and the conversion from screen pixels
// to it (the inverse of the replay's).
struct RecordedScreen {
    double width, height;
    double scale, offsetX;
};
RecordedScreen recordedScreen(int variant) {
    // 640 x 480 and 620 x 480 on 800 x 600.
    const double width = frame.width, height = frame.height;
    if (variant == 2) return {width / 1.25, height / 1.25, 1.25, 0};
    if (variant == 3) return {(width - 25) / 1.25, height / 1.25, 1.25, 25};
    return {width, height, 1, 0};
}

// Minimum-jerk position along a saccade, 0..1.
double saccadeProfile(double t) { return t * t * t * (10 - 15 * t + 6 * t * t); }

std::string samplesOf(const std::vector<Fixation>& plan, const GazeLook& look, int variant, Rng& rng) {
    struct Sample {
        double x, y;
    };
    const int period = 1000 / look.rateHz;
    std::vector<Sample> samples;
    double driftX = 0, driftY = 0;
    for (size_t f = 0; f < plan.size(); ++f) {
        const Fixation& fix = plan[f];
        int n = std::max(1, fix.ms / period);
        for (int i = 0; i < n; ++i) {
            // Slow drift held near the fixation point, and tracker noise.
            driftX += 0.09 * normal(rng) - 0.03 * driftX;
            driftY += 0.09 * normal(rng) - 0.03 * driftY;
            samples.push_back({fix.x + driftX + 0.22 * normal(rng), fix.y + driftY + 0.22 * normal(rng)});
        }
        if (f + 1 == plan.size()) break;
        Sample start = samples.back();
        const Fixation& next = plan[f + 1];
        double dx = next.x - start.x, dy = next.y - start.y, amplitude = std::hypot(dx, dy);
        // Duration grows with amplitude (about 30 pixels a degree).
        int ms = std::clamp(int(std::lround(22 + 2.3 * amplitude / 30)), 30, 80);
        int steps = std::max(2, ms / period);
        // Saccades curve a little.
        double bend = std::min(3.0, 0.012 * amplitude) * (chance(rng, 0.5) ? 1 : -1);
        for (int i = 1; i < steps; ++i) {
            double t = double(i) / steps, s = saccadeProfile(t), side = bend * std::sin(kPi * t);
            double nx = amplitude > 0 ? -dy / amplitude : 0, ny = amplitude > 0 ? dx / amplitude : 0;
            samples.push_back({start.x + dx * s + nx * side, start.y + dy * s + ny * side});
        }
        driftX = driftY = 0;
    }
    RecordedScreen screen = recordedScreen(variant);
    std::string out;
    long due = long(look.referenceTime) + look.startDelayMs;
    appendInteger(out, look.referenceTime);
    out += ' ';
    appendInteger(out, due);
    out += '\n';
    double pupil = 1040;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Planned on the design, recorded on the deck's screen.
        double x = std::clamp((pixelX(samples[i].x) - screen.offsetX) / screen.scale, 0.0, screen.width - 1);
        double y = std::clamp(pixelY(samples[i].y) / screen.scale, 0.0, screen.height - 1);
        pupil += 0.4 * normal(rng) - 0.002 * (pupil - 1040);
        appendFixed1(out, x);
        out += '\t';
        appendFixed1(out, y);
        out += '\t';
        appendFixed1(out, pupil);
        out += '\t';
        due += period;
        appendInteger(out, i + 1 == samples.size() ? -1 : due);
        out += '\n';
    }
    return out;
}

}  // namespace

std::string makeRecording(GazeId which, int variant) {
    const GazeLook& look = kGazeLooks[which];
    Rng rng = {look.seed};
    std::vector<Fixation> plan;
    switch (which) {
    case kGazeTitle: plan = titlePlan(rng); break;
    case kGazeTextNormal: plan = readingPlan(false, rng, 21000); break;
    case kGazeTextSmall: plan = readingPlan(true, rng, 19000); break;
    case kGazeHarbour: plan = scenePlan(harbourSights(), rng, 11000); break;
    case kGazeMarket: plan = scenePlan(marketSights(), rng, 11000); break;
    case kGazeChessNovice: plan = chessPlan(chessPair(kChessGame1), false, 34, rng); break;
    case kGazeChessExpert: plan = chessPlan(chessPair(kChessGame1), true, 13, rng); break;
    case kGazeChessRandom: plan = chessPlan(chessPair(kChessRandom1), false, 30, rng); break;
    case kGazeBarsEasy: plan = easySearchPlan(searchDisplay(kSearchBarsEasy), rng); break;
    case kGazeBarsHard: plan = hardSearchPlan(searchDisplay(kSearchBarsHard), 26, rng); break;
    case kGazeLettersEasy: plan = easySearchPlan(searchDisplay(kSearchLettersEasy), rng); break;
    case kGazeLettersHard: plan = hardSearchPlan(searchDisplay(kSearchLettersHard), 32, rng); break;
    }
    return samplesOf(plan, look, variant, rng);
}

}  // namespace demo
