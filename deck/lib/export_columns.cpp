// export_columns.cpp - which columns of an export hold what, by name.
#include "deck/lib/export_columns.h"

#include "deck/lib/export_rows.h"

#include <algorithm>
#include <cstring>

namespace {

// These tests know ASCII only and ignore the locale. A byte of a UTF-8 letter is neither letter
// nor digit, so splitWords breaks a name there and squeezed names leave it out.
bool isLower(char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isLower(c) || isUpper(c) || isDigit(c); }
char lower(char c) { return isUpper(c) ? char(c - 'A' + 'a') : c; }

std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = lower(c);
    return out;
}

bool oneOf(const std::string& word, std::initializer_list<const char*> list) {
    for (const char* w : list)
        if (word == w) return true;
    return false;
}

// Compares whole words, so "invalid" does not count as "valid". The words come from splitWords in
// lower case, and the lists must be lower case too. A unit that analyseColumn moved out of the
// words is not found here; callers that care look at the unit as well.
bool hasWord(const ColumnName& c, std::initializer_list<const char*> list) {
    for (const std::string& w : c.words)
        if (oneOf(w, list)) return true;
    return false;
}

// Matches anywhere in the text, unlike hasWord: a unit such as "mcsnorm" contains both "mcs" and
// "norm".
bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// Words that trail a name as its unit: "gaze_y_px", "x_norm", "time_ms".
bool isUnitWord(const std::string& w) {
    return oneOf(w, {"px", "pix", "pixel", "pixels", "norm", "normalized", "normalised", "ms", "msec", "us", "usec",
                     "ns", "s", "sec", "secs", "mm", "cm", "deg", "degrees", "rad"});
}

// The name's words: split at what is not a letter or digit and at camel
// case ("GazePointXLeft": gaze, point, x, left; "BPOGX" stays whole).
std::vector<std::string> splitWords(const std::string& name) {
    std::vector<std::string> words;
    std::string word;
    auto flush = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (!isAlnum(c)) {
            flush();
            continue;
        }
        // A word in progress means that the character before was a letter or digit of it, so i is
        // at least 1 and name[i - 1] exists.
        if (!word.empty()) {
            char before = name[i - 1];
            bool lowerToUpper = (isLower(before) || isDigit(before)) && isUpper(c);
            // The last capital of a run belongs to the next word when a small letter follows:
            // "POGLeft" breaks before the L and gives pog, left.
            bool acronymEnds = isUpper(before) && isUpper(c) && i + 1 < name.size() && isLower(name[i + 1]);
            if (lowerToUpper || acronymEnds) flush();
        }
        word += lower(c);
    }
    flush();
    return words;
}

// Stems that a compact axis name joins to its letter: BPOGX, GazeX as one
// word, xpos.
bool isGazeStem(const std::string& s) {
    return oneOf(s, {"gaze", "pog", "bpog", "fpog", "lpog", "rpog", "por", "pos", "point", "gazepoint", "position"});
}

// The index of the word that names the axis ('x' or 'y'), or -1.
int axisWord(const ColumnName& c, char axis) {
    for (size_t i = 0; i < c.words.size(); ++i) {
        const std::string& w = c.words[i];
        // The first word that fits wins. A lone letter needs no stem; a longer word counts only
        // when the rest of it is a known stem, so "bpogx" and "xpos" name the x axis but "max"
        // does not.
        if (w.size() == 1 && w[0] == axis) return int(i);
        if (w.size() > 1 && w.back() == axis && isGazeStem(w.substr(0, w.size() - 1))) return int(i);
        if (w.size() > 1 && w.front() == axis && isGazeStem(w.substr(1))) return int(i);
    }
    return -1;
}

// The words of gaze on a screen, and those that may stand beside them; a
// column with any other word (raw, cam, 3d, velocity, pupil, mouse ...) is
// no gaze column.
bool isGazeWord(const std::string& w) { return oneOf(w, {"gaze", "pog", "por", "point", "pos", "position"}); }
bool isNeutralWord(const std::string& w) {
    return oneOf(w, {"left", "right", "l", "r", "b", "average", "avg", "mean", "best", "combined", "both", "on",
                     "display", "area", "screen", "surface", "scaled", "norm", "normalized", "normalised", "filtered",
                     "smoothed", "corrected", "calibrated", "eye", "data", "fixation", "fix", "mapped", "final",
                     "mcs", "adcs", "dacs", "ucs"});
}

// Left, right, or neither (a combined gaze, or one eye not named).
EyeChoice sideOf(const ColumnName& c, int axis) {
    // A word for the left eye is looked for first, then one for the right. Only after both fail
    // does the axis word itself decide, as in "lpogx"; callers without an axis word pass -1 and
    // skip that step.
    if (hasWord(c, {"left", "l"})) return kEyeLeft;
    if (hasWord(c, {"right", "r"})) return kEyeRight;
    if (axis >= 0) {
        const std::string& w = c.words[size_t(axis)];
        if (w.rfind("lpog", 0) == 0) return kEyeLeft;
        if (w.rfind("rpog", 0) == 0) return kEyeRight;
    }
    return kEyeGuess;
}

// How well a column serves as the gaze's axis: -1 for not at all, else
// higher for better (gaze before fixations, the screen's coordinates before
// the media's).
int axisScore(const ColumnName& c, char axis) {
    int a = axisWord(c, axis);
    if (a < 0) return -1;
    // Lengths and angles are not positions on the screen, so such a column is refused however well
    // its name fits: "gaze_x_mm" has the unit mm and gets -1.
    if (contains(c.unit, "mm") || contains(c.unit, "cm") || contains(c.unit, "deg") || contains(c.unit, "rad"))
        return -1;
    // The deductions below add up to at most 6, so an accepted column keeps a score of 4 or more
    // and cannot be mistaken for a refused one. Worked through: "gaze_x" gets 14, "left_x" 10,
    // "BPOGX" 15 and "FPOGX" 11.
    int score = 10;
    // A name that is nothing but its axis word, or an axis word with a stem joined to it, needs no
    // further word to count as gaze.
    bool gaze = c.words.size() == 1 || c.words[size_t(a)].size() > 1;
    for (size_t i = 0; i < c.words.size(); ++i) {
        if (int(i) == a) continue;
        const std::string& w = c.words[i];
        if (isGazeWord(w)) gaze = true;
        else if (!isNeutralWord(w)) return -1;
    }
    if (gaze) score += 4;
    const std::string& word = c.words[size_t(a)];
    if (hasWord(c, {"fixation", "fix"}) || word.rfind("fpog", 0) == 0) score -= 3;
    if (word.rfind("bpog", 0) == 0) score += 1;
    // The coordinate system may stand in the name or in brackets after it, so both places are
    // checked.
    if (hasWord(c, {"mcs"}) || contains(c.unit, "mcs")) score -= 2;
    if (hasWord(c, {"mapped", "scaled"})) score -= 1;
    return score;
}

// The column's name with its axis made a blank: the x and y of one gaze
// point have the same.
std::string axisKey(const ColumnName& c, char axis) {
    int a = axisWord(c, axis);
    std::string key;
    for (size_t i = 0; i < c.words.size(); ++i) {
        std::string w = c.words[i];
        // No stem contains an x or a y, so only the axis letter changes: "gazex" and "gazey" both
        // become "gaze#".
        if (int(i) == a) std::replace(w.begin(), w.end(), axis, '#');
        key += w + " ";
    }
    // The unit is part of the key, so "gaze_x_px" pairs with "gaze_y_px" and not with
    // "gaze_y_norm".
    return key + "|" + c.unit;
}

// The y column of the x column's gaze point (or x of y), or -1.
int partner(const std::vector<ColumnName>& header, int column, char axis, char other) {
    // The column must be a valid index and should have an axis word; without one nothing is
    // blanked in the key. Where several columns match, the first in the header is taken.
    std::string key = axisKey(header[size_t(column)], axis);
    for (size_t i = 0; i < header.size(); ++i)
        if (axisWord(header[i], other) >= 0 && axisKey(header[i], other) == key) return int(i);
    return -1;
}

// Compares the whole heading, brackets and unit included, without regard to ASCII case or
// surrounding space: "gaze x [px]" finds "Gaze X [px]", but "gaze x" does not. Of columns with the
// same name the first is taken.
int namedColumn(const std::vector<ColumnName>& header, const std::string& name) {
    std::string wanted = lowered(trimmed(name));
    for (size_t i = 0; i < header.size(); ++i)
        if (lowered(header[i].text) == wanted) return int(i);
    return -1;
}

// The argument must be lower-case letters and digits only, as analyseColumn builds it. The unit is
// in it too, so "gaze x [px]" is found as "gazexpx".
int squeezedColumn(const std::vector<ColumnName>& header, const char* squeezed) {
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i].squeezed == squeezed) return int(i);
    return -1;
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Looks at the heading as written apart from case, so spaces and brackets count. That tells apart
// headings that are equal once squeezed.
bool anyTextStarts(const std::vector<ColumnName>& header, const char* prefix) {
    for (const ColumnName& c : header)
        if (startsWith(lowered(c.text), prefix)) return true;
    return false;
}

// The time column's score: -1 for none; timestamps before times, the
// recording's before the device's.
int timeScore(const ColumnName& c) {
    if (c.words.empty()) return -1;
    // These words mark times of something other than the sample, or spans rather than moments, so
    // one of them rules the column out even beside "timestamp".
    if (hasWord(c, {"start", "end", "duration", "date", "local", "event", "fixation", "saccade", "blink", "export",
                    "offset", "delay", "interval", "segment", "media", "zone", "difference"}))
        return -1;
    bool stamp = false, time = false;
    for (size_t i = 0; i < c.words.size(); ++i) {
        const std::string& w = c.words[i];
        // Camel case splits "TimeStamp" in two, so the pair counts the same as the single word.
        if (w == "timestamp" || (w == "time" && i + 1 < c.words.size() && c.words[i + 1] == "stamp")) stamp = true;
        else if (w == "time" || w == "timetick") time = true;
    }
    int score;
    if (stamp) score = 3;
    else if (time) score = 2;
    else if (c.words.size() == 1 && c.words[0] == "t") score = 2;
    else return -1;
    // With these steps "Recording timestamp" gets 4, "timestamp" 3, "system_time_stamp" 2 and
    // "timetick" 1, so the last is taken only when nothing better is there.
    if (hasWord(c, {"recording", "gaze"})) score += 1;
    if (hasWord(c, {"device", "system", "computer", "tracker", "eyetracker", "logged", "cpu", "timetick"})) score -= 1;
    return score;
}

int bestColumn(const std::vector<ColumnName>& header, int (*score)(const ColumnName&)) {
    int best = -1, bestScore = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        int s = score(header[i]);
        // Only a higher score replaces the best, so the leftmost of equal columns wins, and a
        // column scored -1 is never picked.
        if (s > bestScore) {
            bestScore = s;
            best = int(i);
        }
    }
    return best;
}

// A time unit that a column's unit names: "[ns]", "(ms)", "[µs]", "_s".
TimeUnit unitNamed(const std::string& unit) {
    std::vector<std::string> parts = splitWords(unit);
    // The micro sign is not ASCII, so splitWords drops it and "µs" leaves just "s". This flag
    // keeps such a unit from being read as seconds.
    bool micro = contains(unit, "\xC2\xB5s") || contains(unit, "\xCE\xBCs");
    // The first part that names a time unit decides; parts that name none are passed over.
    for (const std::string& p : parts) {
        if (oneOf(p, {"ns", "nanoseconds"})) return kTimeNanoseconds;
        if (oneOf(p, {"us", "usec", "microseconds"})) return kTimeMicroseconds;
        if (oneOf(p, {"ms", "msec", "milliseconds"})) return kTimeMilliseconds;
        if (oneOf(p, {"s", "sec", "secs", "seconds"})) return micro ? kTimeMicroseconds : kTimeSeconds;
    }
    return micro ? kTimeMicroseconds : kTimeUnitGuess;
}

// The best x column for the eye (kEyeGuess: a combined gaze), with its y; false when none.
bool findGaze(const std::vector<ColumnName>& header, EyeChoice side, int* x, int* y) {
    int best = -1, bestScore = -1, bestY = -1;
    for (size_t i = 0; i < header.size(); ++i) {
        int s = axisScore(header[i], 'x');
        // A column of another side is skipped whatever its score, so a search for the combined
        // gaze does not return one eye's column.
        if (s < 0 || sideOf(header[i], axisWord(header[i], 'x')) != side) continue;
        int partnerY = partner(header, int(i), 'x', 'y');
        // An x without a matching y is passed over, even if it scores best, so x and y are set
        // together or both come back as -1. On equal scores the column further left stays.
        if (partnerY < 0 || s <= bestScore) continue;
        best = int(i);
        bestScore = s;
        bestY = partnerY;
    }
    *x = best;
    *y = bestY;
    return best >= 0;
}

// Tobii Studio's (and E-Prime's gazedata) code columns.
bool isTobiiCodeName(const std::string& squeezed) {
    return oneOf(squeezed, {"validityleft", "validityright", "validitylefteye", "validityrighteye", "validity"});
}

// The validity columns of one side: left, right, or neither (a combined one).
std::vector<ValidityColumn> validityOf(const std::vector<ColumnName>& header, EyeChoice side) {
    std::vector<ValidityColumn> found;
    for (size_t i = 0; i < header.size(); ++i) {
        const ColumnName& c = header[i];
        // Pupil validity tells of the pupil's size and not of the gaze, so it must not drop gaze
        // samples.
        if (!hasWord(c, {"validity", "valid"}) || hasWord(c, {"pupil"})) continue;
        if (sideOf(c, -1) != side) continue;
        // The exact squeezed name decides whether the values are read as codes or as a plain flag;
        // planColumns turns codes back into flags for the format that writes words.
        found.push_back({int(i), isTobiiCodeName(c.squeezed) ? kValidityTobiiCode : kValidityFlag});
    }
    return found;
}

// Gazepoint's flag beside a POG column: BPOGV for BPOGX.
int pogValidity(const std::vector<ColumnName>& header, int x) {
    const ColumnName& c = header[size_t(x)];
    int a = axisWord(c, 'x');
    // Only a name that is one word with "pog" in it has such a flag. When the header lacks the
    // flag, the result is -1 and planValidity goes on to the general search.
    if (a < 0 || c.words.size() != 1 || !contains(c.words[0], "pog")) return -1;
    std::string flag = c.words[0];
    flag.back() = 'v';
    return squeezedColumn(header, flag.c_str());
}

// Lists the names for a message: three columns come out as "a", "b" or "c", each in its quotes.
// The column indexes must be valid; an empty list gives an empty text.
std::string quotedNames(const std::vector<ColumnName>& header, const std::vector<ValidityColumn>& columns) {
    std::string text;
    for (size_t i = 0; i < columns.size(); ++i)
        text += (i ? (i + 1 == columns.size() ? " or \"" : ", \"") : "\"") + header[size_t(columns[i].column)].text +
                "\"";
    return text;
}

// The validity of a gaze point: the column asked for, else its own.
void planValidity(const std::vector<ColumnName>& header, GazeColumns* g, EyeChoice side, int givenValid) {
    // The order is the rule here: a column the user named replaces everything found by name, then
    // comes the flag beside the gaze column, then the validity columns of the same side. The x
    // index must already be set.
    if (givenValid >= 0) {
        g->validity = {{givenValid, isTobiiCodeName(header[size_t(givenValid)].squeezed) ? kValidityTobiiCode
                                                                                           : kValidityFlag}};
        return;
    }
    if (int v = pogValidity(header, g->x); v >= 0) {
        g->validity = {{v, kValidityFlag}};
        return;
    }
    g->validity = validityOf(header, side);
    // A combined gaze with only each eye's validity: valid when either is.
    if (g->validity.empty() && side == kEyeGuess) {
        g->validity = validityOf(header, kEyeLeft);
        std::vector<ValidityColumn> right = validityOf(header, kEyeRight);
        g->validity.insert(g->validity.end(), right.begin(), right.end());
    }
}

const char* sideName(EyeChoice side) { return side == kEyeLeft ? "left" : side == kEyeRight ? "right" : ""; }

// The gaze columns by the eye asked for; false with a message.
bool planGaze(const std::vector<ColumnName>& header, const std::vector<std::string>& texts,
              const TrackerExportOptions& o, ColumnPlan* p, std::string* error) {
    // Columns named by the user come before the eye option, which is then not looked at.
    if (!o.xColumn.empty() || !o.yColumn.empty()) {
        int x = o.xColumn.empty() ? -1 : namedColumn(header, o.xColumn);
        int y = o.yColumn.empty() ? -1 : namedColumn(header, o.yColumn);
        if (!o.xColumn.empty() && x < 0) {
            *error = "the header has no column \"" + o.xColumn + "\" (" + headerList(texts) + ")";
            return false;
        }
        if (!o.yColumn.empty() && y < 0) {
            *error = "the header has no column \"" + o.yColumn + "\" (" + headerList(texts) + ")";
            return false;
        }
        // An index is still -1 here only if its option was empty, and the other one was then given
        // and found, so the header is indexed within range. With just "gaze_y_px" named, this
        // finds "gaze_x_px".
        if (x < 0 && axisWord(header[size_t(y)], 'y') >= 0) x = partner(header, y, 'y', 'x');
        if (y < 0 && axisWord(header[size_t(x)], 'x') >= 0) y = partner(header, x, 'x', 'y');
        // Reached when the named column has no axis in its name, or when no column matches it; the
        // message asks for the option that is still empty.
        if (x < 0 || y < 0) {
            *error = std::string("no column of the header goes with \"") + (x < 0 ? o.yColumn : o.xColumn) + "\" (" +
                     headerList(texts) + "): " + (x < 0 ? "--x" : "--y") + " NAME names it";
            return false;
        }
        // Validity and statusDigit stay unset here; planColumns fills them in once the gaze
        // columns are known.
        p->gaze[0] = {x, y, {}, -1};
        p->eyesText = "";
        return true;
    }
    int x, y;
    // An eye asked for by name has to be there. There is no falling back to the combined gaze or
    // the other eye, which would give other data than was asked for.
    if (o.eye == kEyeLeft || o.eye == kEyeRight) {
        if (!findGaze(header, o.eye, &x, &y)) {
            *error = std::string("no columns of the header look like the ") + sideName(o.eye) + " eye's gaze (" +
                     headerList(texts) + "): --x NAME and --y NAME name them";
            return false;
        }
        p->gaze[0] = {x, y, {}, -1};
        p->eyesText = std::string("Eyes: the ") + sideName(o.eye) + " eye's, as asked.";
        return true;
    }
    int lx, ly, rx, ry;
    // Both eyes are looked up before the combined gaze is tried, because the text for a combined
    // gaze mentions the eye option only when an eye has columns of its own.
    bool left = findGaze(header, kEyeLeft, &lx, &ly), right = findGaze(header, kEyeRight, &rx, &ry);
    // Only when no eye was asked for does the combined gaze come first; a request for the mean
    // skips it and needs both eyes.
    if (o.eye == kEyeGuess && findGaze(header, kEyeGuess, &x, &y)) {
        p->gaze[0] = {x, y, {}, -1};
        if (left || right)
            p->eyesText = "Eyes: the file's combined gaze; --eye left|right|mean takes the eyes' own columns.";
        return true;
    }
    // The left eye must be gaze[0] and the right gaze[1]: planColumns takes the side from the
    // index when mean is set.
    if (left && right) {
        p->gaze[0] = {lx, ly, {}, -1};
        p->gaze[1] = {rx, ry, {}, -1};
        p->mean = true;
        p->eyesText = "Eyes: the mean of the left and right eyes, the one eye where the other has no valid sample; "
                      "--eye left|right takes one.";
        return true;
    }
    // A mean of one eye would quietly be that eye, so this is an error that names the option to
    // use instead.
    if (o.eye == kEyeMean && (left || right)) {
        *error = std::string("the header has only the ") + (left ? "left" : "right") + " eye's gaze (" +
                 headerList(texts) + "): --eye " + (left ? "left" : "right") + " takes it";
        return false;
    }
    // Only the case where no eye was asked for gets this far with one eye found.
    if (left || right) {
        p->gaze[0] = left ? GazeColumns{lx, ly, {}, -1} : GazeColumns{rx, ry, {}, -1};
        p->eyesText = std::string("Eyes: the ") + (left ? "left" : "right") + " eye's, the only one in the file.";
        return true;
    }
    bool noX = bestColumn(header, [](const ColumnName& c) { return axisScore(c, 'x'); }) < 0;
    *error = std::string("no column of the header looks like the gaze's ") + (noX ? "x" : "y") + " (" +
             headerList(texts) + "): " + (noX ? "--x" : "--y") + " NAME names it";
    return false;
}

// What the names and the kind of file say of units, orientation and time.
void planFacts(const std::vector<ColumnName>& header, ColumnPlan* p) {
    FileFacts& f = p->facts;
    // For a mean of two eyes the left eye's columns speak for both.
    const ColumnName& x = header[size_t(p->gaze[0].x)];
    const ColumnName& y = header[size_t(p->gaze[0].y)];
    const ColumnName& t = header[size_t(p->time)];
    // What a column's name says comes before what is known of the format. A trailing "norm" has
    // been moved to the unit while one inside the name is still a word, hence the two tests.
    if (contains(x.unit, "norm") || hasWord(x, {"norm", "normalized", "normalised"})) {
        f.units = kUnitsNormalised;
        f.unitsWhy = "as the column's name \"" + x.text + "\" says";
    } else if (contains(x.unit, "px") || contains(x.unit, "pix")) {
        f.units = kUnitsPixels;
        f.unitsWhy = "as the column's name \"" + x.text + "\" says";
    } else if (x.words.size() == 1 && contains(x.words[0], "pog")) {
        f.units = kUnitsNormalised;
        f.unitsWhy = "Gazepoint's POG columns are fractions of the screen";
    } else if (p->format == kFormatEyeLinkReport) {
        f.units = kUnitsPixels;
        f.unitsWhy = "EyeLink's gaze is in the screen's pixels";
    }
    // The y column decides, since only its direction is in question. Both the format and the name
    // must fit: "norm_pos_y" in a generic file sets no origin here.
    if ((p->format == kFormatPupilPlayer || p->format == kFormatPupilSurface) &&
        oneOf(y.squeezed, {"normposy", "ynorm", "yscaled"})) {
        f.origin = kOriginBottomLeft;
        f.originWhy = "Pupil's \"" + y.text + "\" counts from the bottom";
    } else if (p->format == kFormatIoHub) {
        f.origin = kOriginCentre;
        f.originWhy = "PsychoPy counts from the screen's centre, y up";
    }
    // A unit in the heading wins over the habit of the format, so a column with "[ms]" is read as
    // milliseconds whatever program wrote the file.
    f.unit = unitNamed(t.unit);
    if (f.unit != kTimeUnitGuess) {
        f.unitWhy = "from the column's name \"" + t.text + "\"";
    } else if (p->format == kFormatPupilPlayer || p->format == kFormatPupilSurface || p->format == kFormatIoHub) {
        f.unit = kTimeSeconds;
        f.unitWhy = std::string(p->format == kFormatIoHub ? "PsychoPy" : "Pupil") + " writes seconds";
    } else if (p->format == kFormatEyeLinkReport || (p->format == kFormatTobiiStudio && t.squeezed == "recordingtimestamp")) {
        f.unit = kTimeMilliseconds;
        f.unitWhy = std::string(p->format == kFormatEyeLinkReport ? "EyeLink" : "Tobii Studio") + " writes milliseconds";
    }
}

// The columns that say whether a row is a sample, and whether it is valid.
void planRows(const std::vector<ColumnName>& header, ColumnPlan* p) {
    // Confidence is used in whichever format has it. The columns below are looked for only in
    // their own format, because names like "type" or "status" can mean something else in other
    // files. One that is absent stays -1.
    p->confidence = squeezedColumn(header, "confidence");
    if (p->format == kFormatIoHub) p->status = squeezedColumn(header, "status");
    if (p->format == kFormatPupilCloud) {
        p->worn = squeezedColumn(header, "worn");
        p->blink = squeezedColumn(header, "blinkid");
    }
    if (p->format == kFormatSmi) {
        p->type = squeezedColumn(header, "type");
        // This format has zeros where an eye was lost, so a point at 0, 0 is no gaze there.
        p->zeroIsLost = true;
    }
    if (p->format == kFormatTobiiProLab) {
        p->sensor = squeezedColumn(header, "sensor");
        p->screenWidthColumn = squeezedColumn(header, "recordingresolutionwidth");
        p->screenHeightColumn = squeezedColumn(header, "recordingresolutionheight");
    }
    // A file may have several event columns, and all of them are kept, in header order.
    for (size_t i = 0; i < header.size(); ++i)
        if (oneOf(header[i].squeezed,
                  {"event", "studioevent", "mouseevent", "keypressevent", "samplemessage", "message"}))
            p->events.push_back(int(i));
}

// The line that says what counts as valid.
std::string validityText(const std::vector<ColumnName>& header, const ColumnPlan& p, double minConfidence) {
    // Puts the finished plan into words and decides nothing itself, so planValidity and planRows
    // must have run. A new rule for dropping samples in the plan needs its own part here, or the
    // printed line leaves it out.
    std::vector<std::string> parts;
    if (p.confidence >= 0) {
        char bound[32];
        // %g prints a bound of 0.6 as "0.6" and not with trailing zeros.
        std::snprintf(bound, sizeof bound, "%g", minConfidence);
        parts.push_back("samples whose \"" + header[size_t(p.confidence)].text + "\" is below " + bound +
                        " are dropped (--min-confidence sets the bound)");
    }
    std::vector<ValidityColumn> columns = p.gaze[0].validity;
    if (p.mean) columns.insert(columns.end(), p.gaze[1].validity.begin(), p.gaze[1].validity.end());
    bool codes = false;
    // One code column among the list is enough for the explanation of the codes to be added.
    for (const ValidityColumn& v : columns) codes |= v.kind == kValidityTobiiCode;
    if (!columns.empty())
        parts.push_back(std::string("samples that ") + quotedNames(header, columns) + " mark" +
                        (columns.size() == 1 ? "s" : "") + " invalid are dropped" +
                        (codes ? " (Tobii's codes: 0 and 1 valid, 2 to 4 not)" : ""));
    if (p.status >= 0) parts.push_back("samples that \"status\" marks invalid (2 for an eye) are dropped");
    if (p.worn >= 0) parts.push_back("samples while the glasses were not worn are dropped");
    if (p.blink >= 0) parts.push_back("samples in a blink are dropped");
    if (p.zeroIsLost) parts.push_back("samples at 0, 0 (SMI's lost eyes) are dropped");
    if (parts.empty()) return "Validity: no column says; every row with both coordinates is kept (--valid NAME names one).";
    std::string text = "Validity: ";
    for (size_t i = 0; i < parts.size(); ++i) text += (i ? "; " : "") + parts[i];
    return text + ".";
}

}  // namespace

// Splits a heading into the forms the searches use. "Gaze_X [px]" gives the text as written,
// squeezed "gazexpx", the words gaze and x, and the unit "px"; "gaze_x_px" gives the same words
// and unit without brackets.
ColumnName analyseColumn(const std::string& text) {
    ColumnName c;
    c.text = trimmed(text);
    std::string name;
    int depth = 0;
    for (char ch : c.text) {
        if (isAlnum(ch)) c.squeezed += lower(ch);
        if (ch == '[' || ch == '(') {
            // Only an outermost bracket starts a new part of the unit: "X [MCS] (px)" has the unit
            // "mcs px". Brackets inside others add nothing of their own.
            if (depth++ == 0 && !c.unit.empty()) c.unit += ' ';
            continue;
        }
        // A closing bracket without an opening one stays in the name, where it merely separates
        // words. A bracket that is never closed makes the rest of the heading unit.
        if ((ch == ']' || ch == ')') && depth > 0) {
            --depth;
            continue;
        }
        if (depth > 0) c.unit += lower(ch);
        else name += ch;
    }
    c.words = splitWords(name);
    // At least one word must remain, so a column called just "s" keeps its name and gets no unit.
    if (c.words.size() > 1 && isUnitWord(c.words.back())) {
        c.unit = c.words.back() + (c.unit.empty() ? "" : " " + c.unit);
        c.words.pop_back();
    }
    return c;
}

// The first match wins, so the order is part of the rules: tests that need a rarer column or
// spelling stand before those that more formats would pass. The header must come from
// analyseColumn; smiMetadata carries what the file said outside its header.
ExportFormat exportFormat(const std::vector<ColumnName>& header, bool smiMetadata) {
    auto has = [&](const char* squeezed) { return squeezedColumn(header, squeezed) >= 0; };
    if (has("normposx") && has("confidence")) return kFormatPupilPlayer;
    if (has("xnorm") && has("onsurf")) return kFormatPupilSurface;
    if (has("gazexpx") && (has("timestampns") || has("worn"))) return kFormatPupilCloud;
    // Squeezed names cannot separate this format from the next, as "Recording timestamp" and
    // "RecordingTimestamp" both squeeze to the same. The space in the heading does, so these tests
    // use the text.
    if (anyTextStarts(header, "recording timestamp") || anyTextStarts(header, "gaze point x"))
        return kFormatTobiiProLab;
    if (anyTextStarts(header, "recordingtimestamp") || anyTextStarts(header, "gazepointx (") ||
        (has("validityleft") && anyTextStarts(header, "validityleft")))
        return kFormatTobiiStudio;
    if (has("bpogx") || has("fpogx")) return kFormatGazepoint;
    if (smiMetadata || anyTextStarts(header, "l por x") || anyTextStarts(header, "r por x") ||
        anyTextStarts(header, "b por x"))
        return kFormatSmi;
    // This must come before the next test: "left_gaze_x" squeezes to "leftgazex" in either format,
    // and only the logged time tells them apart.
    if (has("loggedtime") && (has("gazex") || has("leftgazex"))) return kFormatIoHub;
    if (has("leftgazex") || has("rightgazex") || has("averagegazex")) return kFormatEyeLinkReport;
    return kFormatGeneric;
}

// Gives a phrase with its article, to stand inside a sentence. A generic file has an empty one,
// which callers must allow for.
const char* formatName(ExportFormat format) {
    switch (format) {
    case kFormatPupilPlayer: return "a Pupil Labs Player gaze export";
    case kFormatPupilSurface: return "a Pupil Labs Player surface gaze export";
    case kFormatPupilCloud: return "a Pupil Labs Cloud gaze export";
    case kFormatTobiiProLab: return "a Tobii Pro Lab export";
    case kFormatTobiiStudio: return "a Tobii Studio export";
    case kFormatGazepoint: return "a Gazepoint export";
    case kFormatSmi: return "an SMI iView export";
    case kFormatEyeLinkReport: return "an EyeLink Data Viewer sample report";
    case kFormatIoHub: return "a PsychoPy ioHub eye sample export";
    default: return "";
    }
}

// Turns the header into a plan in an order that later steps rely on. The headings are analysed and
// the format found, then time, the named validity column and the gaze are settled, each with an
// error if it fails. Validity follows from the gaze chosen, the row columns from the format, and
// the facts from format, gaze and time; the text comes last, as it reads the plan. On false,
// *error says why and *p is only partly filled, so it must not be used.
bool planColumns(const std::vector<std::string>& texts, bool smiMetadata, const TrackerExportOptions& o,
                 ColumnPlan* p, std::string* error) {
    std::vector<ColumnName> header;
    for (const std::string& t : texts) header.push_back(analyseColumn(t));
    *p = ColumnPlan();
    // In the plan -1 means that the header has no such column; 0 would be its first.
    p->confidence = p->status = p->worn = p->blink = p->type = p->sensor = -1;
    p->screenWidthColumn = p->screenHeightColumn = -1;
    p->gaze[0] = p->gaze[1] = {-1, -1, {}, -1};
    p->format = exportFormat(header, smiMetadata);
    p->time = o.timeColumn.empty() ? bestColumn(header, timeScore) : namedColumn(header, o.timeColumn);
    if (p->time < 0) {
        *error = o.timeColumn.empty() ? "no column of the header looks like the time (" + headerList(texts) +
                                            "): --time NAME names it"
                                      : "the header has no column \"" + o.timeColumn + "\" (" + headerList(texts) + ")";
        return false;
    }
    int givenValid = -1;
    // The index stays -1 when no column was asked for, which planValidity takes as leave to search
    // by name. A name that is not in the header is an error and does not fall back to that search.
    if (!o.validColumn.empty() && (givenValid = namedColumn(header, o.validColumn)) < 0) {
        *error = "the header has no column \"" + o.validColumn + "\" (" + headerList(texts) + ")";
        return false;
    }
    if (!planGaze(header, texts, o, p, error)) return false;
    for (int g = 0; g < (p->mean ? 2 : 1); ++g) {
        const ColumnName& x = header[size_t(p->gaze[g].x)];
        // With two eyes the index gives the side. Otherwise the name of the chosen x does, so a
        // "left_gaze_x" named by the user still gets the left eye's validity.
        EyeChoice side = p->mean ? (g ? kEyeRight : kEyeLeft) : sideOf(x, axisWord(x, 'x'));
        planValidity(header, &p->gaze[g], side, givenValid);
        p->gaze[g].statusDigit = side == kEyeLeft ? 1 : side == kEyeRight ? 2 : 0;
    }
    // Tobii Pro Lab's validity is words, Valid or Invalid: no codes.
    if (p->format == kFormatTobiiProLab)
        for (GazeColumns& g : p->gaze)
            for (ValidityColumn& v : g.validity) v.kind = kValidityFlag;
    // This has to run before the next step, which asks whether a status column was found. Without
    // one the digits set above have nothing to refer to and go back to -1.
    planRows(header, p);
    if (p->status < 0)
        for (GazeColumns& g : p->gaze) g.statusDigit = -1;
    planFacts(header, p);
    p->timeName = header[size_t(p->time)].text;
    p->xName = header[size_t(p->gaze[0].x)].text;
    p->yName = header[size_t(p->gaze[0].y)].text;
    if (p->mean) {
        // The quotes inside are meant for text that puts its own around the whole name: with them
        // it reads "left_x" and "right_x".
        p->xName += "\" and \"" + header[size_t(p->gaze[1].x)].text;
        p->yName += "\" and \"" + header[size_t(p->gaze[1].y)].text;
    }
    p->validityText = validityText(header, *p, o.minConfidence);
    return true;
}

std::string headerList(const std::vector<std::string>& header) {
    // Exports have up to a hundred columns; a hostile header thousands.
    constexpr size_t kListed = 60, kNameLength = 40;
    std::string list;
    for (size_t i = 0; i < header.size() && i < kListed; ++i) {
        std::string name = trimmed(header[i]);
        // The cut keeps one overlong heading from filling the message; the dots show that the name
        // goes on.
        if (name.size() > kNameLength) name = name.substr(0, kNameLength) + "...";
        list += (i ? ", \"" : "\"") + name + "\"";
    }
    // The number is that of all columns, not of those left out: 200 columns list 60 names and then
    // "... (200 columns)".
    if (header.size() > kListed) list += ", ... (" + std::to_string(header.size()) + " columns)";
    return list;
}
