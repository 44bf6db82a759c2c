// deck.cpp - random and plain decks: patterned bitmaps in every format the
// writer knows, damaged ones, and gaze recordings in varied layouts.
#include "tests/soak/deck.h"

#include "shell/options.h"
#include "slides/talk.h"

#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// Builds decks of image and recording files on disk, and keeps beside each file a description of
// what a reader should find in it or how it is broken. Random choices are drawn in order from the
// Rng passed along, so the same seed, deck and calls repeat the same deck, while one draw more or
// less shifts every later choice. The file makers roll a kind first, then replace whatever stood
// under the name and fill in the matching entry. Entries are reused from round to round, so each
// maker resets the old contents before its first return.
uint64_t rngNext(Rng& rng) {
    // The state only moves by a fixed odd step and wraps at 64 bits; the scrambling below works on
    // a copy and never feeds back into it.
    uint64_t z = (rng.state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Both ends are included. The unsigned arithmetic keeps ranges with a negative end from
// overflowing: -5 to 5 gives a span of 11. A span of 0 stands for the full 64-bit range, which is
// also what hi == lo - 1 would give, so callers must keep lo <= hi.
int64_t rngRange(Rng& rng, int64_t lo, int64_t hi) {
    uint64_t span = uint64_t(hi) - uint64_t(lo) + 1;
    return int64_t(uint64_t(lo) + (span ? rngNext(rng) % span : rngNext(rng)));
}

// The draw is 0 to 99, so 0 is never true and 100 always is; a number is used up either way.
bool rngPercent(Rng& rng, int percent) { return rngRange(rng, 0, 99) < percent; }

// The pointer goes into the deck's own vector, so it holds only until images are added or cleared.
// An unknown name gives null.
const DeckImage* findImage(const Deck& deck, const std::string& name) {
    for (const DeckImage& i : deck.images)
        if (i.name == name) return &i;
    return nullptr;
}

const DeckRecording* findRecording(const Deck& deck, const std::string& name) {
    for (const DeckRecording& r : deck.recordings)
        if (r.name == name) return &r;
    return nullptr;
}

// Messages and file names, printf-style.
std::string format(const char* f, ...) {
    // Longer text is cut to 1023 characters; vsnprintf still ends it with a zero.
    char text[1024];
    va_list args;
    va_start(args, f);
    std::vsnprintf(text, sizeof text, f, args);
    va_end(args);
    return text;
}

namespace {

constexpr BmpFormat kFormats[] = {
    kBmp24,          kBmp24TopDown, kBmp24Core, kBmp32, kBmp32Bitfields, kBmp32OddBitfields,
    kBmp16Bitfields, kBmp8,         kBmp8Rle,   kBmp4,  kBmp4Rle,        kBmp1};
// Runs parallel to kFormats: a format added to one needs its name at the same index in the other.
constexpr const char* kFormatNames[] = {"24-bit",        "24-bit top-down",   "24-bit core header", "32-bit",
                                        "32-bit fields", "32-bit odd fields", "16-bit 5-6-5",       "8-bit palette",
                                        "8-bit RLE",     "4-bit palette",     "4-bit RLE",          "1-bit"};

const char* formatName(BmpFormat f) {
    for (size_t i = 0; i < std::size(kFormats); ++i)
        if (kFormats[i] == f) return kFormatNames[i];
    return "?";
}

// A hash of its three arguments alone, using no Rng, so pixels and palettes can be worked out in
// any order without shifting the random sequence. The multiplications are meant to wrap at 32
// bits.
uint32_t mix(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t h = a * 2654435761u ^ b * 40503u ^ c * 2246822519u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return h;
}

// Colours that each format holds exactly: any for the direct formats, the
// corners of the colour cube for 5-6-5, and a palette of the format's size.
RgbImage patternImage(Rng& rng, BmpFormat f, int width, int height, uint32_t tag) {
    // Stays 0 for the formats that store colours directly, which then skip the palette.
    int colours = 0;
    if (f == kBmp8 || f == kBmp8Rle) colours = 256;
    if (f == kBmp4 || f == kBmp4Rle) colours = 16;
    if (f == kBmp1) colours = 2;
    std::vector<uint32_t> palette;
    // The mask keeps the top byte clear, leaving a plain 24-bit colour. Two entries may hash to
    // the same colour, so the count is an upper limit on distinct colours.
    for (int i = 0; i < colours; ++i) palette.push_back(mix(tag, uint32_t(i), 77) & 0xFFFFFF);
    // Run-length files get runs to code.
    int run = (f == kBmp8Rle || f == kBmp4Rle) ? int(rngRange(rng, 1, 12)) : 1;
    RgbImage image = makeImage(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Dividing by run gives neighbouring pixels the same hash: with a run of 4, x from 0
            // to 3 share one colour and 4 to 7 the next. The row is hashed too, so rows differ.
            uint32_t h = mix(uint32_t(x / run), uint32_t(y), tag);
            // For 5-6-5 the low three bits of the hash switch whole channels on or off: binary 101
            // gives 0xFF00FF. In-between levels could lose bits in that format and not compare
            // equal after loading.
            uint32_t p;
            if (colours) p = palette[h % uint32_t(colours)];
            else if (f == kBmp16Bitfields) p = (h & 1 ? 0xFF0000 : 0) | (h & 2 ? 0xFF00 : 0) | (h & 4 ? 0xFF : 0);
            else p = (h >> 8) & 0xFFFFFF;
            image.at(x, y) = p;
        }
    return image;
}

// Low byte first, as bitmap headers store their numbers. The index is not checked, so both bytes
// must already exist in the vector.
void set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    set16(b, at, v & 0xFFFF);
    set16(b, at + 2, v >> 16);
}

// Reads back what set32 writes. Each byte is widened before its shift, so a high byte of 0x80 or
// more does not run into a sign bit.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void replaceWithFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::error_code ignored;
    // An earlier round may have left a folder under this name, which could not be opened for
    // writing. A name that does not exist is no error here.
    fs::remove_all(name, ignored);
    if (!writeFileBytes(name, bytes)) {
        std::fprintf(stderr, "soak: cannot write %s\n", name.c_str());
        // Ends the whole run, since the entry in the deck would otherwise describe a file that is
        // not there.
        std::exit(2);
    }
}

void replaceWithFolder(const std::string& name) {
    std::error_code ignored;
    fs::remove_all(name, ignored);
    fs::create_directory(name, ignored);
}

// remove_all rather than a plain remove, because the name may hold a folder from an earlier round.
void removeFile(const std::string& name) {
    std::error_code ignored;
    fs::remove_all(name, ignored);
}

// w and h are the screen's size. The height must be above 100, or the range from 100 to h - 1
// below is empty and rngRange no longer keeps to it. kind points at a literal, so it stays valid
// after the return.
void pickSize(Rng& rng, int w, int h, int& width, int& height, const char*& kind) {
    int r = int(rngRange(rng, 0, 99));
    if (r < 8) {
        // Either side of the height below which an image is centred.
        width = int(rngRange(rng, 1, 2 * w)), height = int(rngRange(rng, 99, 101)), kind = "about 100 high";
    } else if (r < 40) {
        width = w, height = h, kind = "screen-sized";
    } else if (r < 55) {
        width = int(rngRange(rng, 1, w)), height = int(rngRange(rng, 100, h - 1)), kind = "smaller";
    } else if (r < 70) {
        width = int(rngRange(rng, 1, 2 * w)), height = int(rngRange(rng, 1, 99)), kind = "low, centred on (0, 0)";
    } else if (r < 85) {
        width = int(rngRange(rng, w + 1, 2 * w)), height = int(rngRange(rng, h + 1, 2 * h)), kind = "larger";
    } else {
        width = int(rngRange(rng, 1, 2 * w)), height = int(rngRange(rng, 100, 2 * h)), kind = "any size";
    }
}

// Of 100 rolls, 4 give a missing file, 1 a folder, 6 a damaged header or content, 4 a file cut
// short and 85 a loadable bitmap. Only the last fills d.image; for the others it stays empty and
// d.state says why.
void makeImageFile(Deck& deck, DeckImage& d, Rng& rng, int w, int h) {
    // Taken before the roll, so every call uses up a tag and no two bitmaps made for this deck
    // share one.
    uint32_t tag = deck.nextTag++;
    int r = int(rngRange(rng, 0, 99));
    d.image = RgbImage();
    if (r < 4) {
        d.state = kImageMissing;
        d.how = "missing";
        removeFile(d.name);
        return;
    }
    if (r < 5) {
        d.state = kImageFolder;
        d.how = "a folder";
        replaceWithFolder(d.name);
        return;
    }
    int width, height;
    const char* kind;
    pickSize(rng, w, h, width, height, kind);
    if (r < 11) {
        // Damage that no loader can take for a bitmap.
        static const char* const kDamage[] = {"bad magic",      "header size 41", "header size 0",   "width 0",
                                              "negative width", "height 0",       "width 20000",     "7 bits a pixel",
                                              "compression 9",  "RLE at 24 bits", "pixels past end", "20 bytes",
                                              "empty",          "text",           "palette of 300"};
        int k = int(rngRange(rng, 0, int64_t(std::size(kDamage)) - 1));
        // The palette case needs a format that has a palette: 8 bits can index 256 entries, so a
        // count of 300 is too many.
        BmpFormat f = k == 14 ? kBmp8 : kBmp24;
        // Starts from a well-formed file and then spoils one thing, so a loader has just that one
        // reason to refuse it. The case numbers follow the order of kDamage.
        std::vector<uint8_t> b = encodeBmp(patternImage(rng, f, width, height, tag), f);
        switch (k) {
        case 0: b[0] = 'M', b[1] = 'B'; break;
        case 1: set32(b, 14, 41); break;
        case 2: set32(b, 14, 0); break;
        case 3: set32(b, 18, 0); break;
        case 4: set32(b, 18, uint32_t(-width)); break;
        case 5: set32(b, 22, 0); break;
        case 6: set32(b, 18, 20000); break;
        case 7: set16(b, 28, 7); break;
        case 8: set32(b, 30, 9); break;
        case 9: set32(b, 30, 1); break;
        // Points the start of the pixels 16 bytes beyond the end of the file.
        case 10: set32(b, 10, uint32_t(b.size() + 16)); break;
        // Ends the file inside the info header, 6 bytes after the 14-byte file header.
        case 11: b.resize(20); break;
        case 12: b.clear(); break;
        case 13: b.assign({'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p', '\n'}); break;
        case 14: set32(b, 46, 300); break;
        }
        d.state = kImageHostile;
        d.how = format("hostile: %s", kDamage[k]);
        replaceWithFile(d.name, b);
        return;
    }
    if (r < 15) {
        // Uncompressed, so that any cut leaves fewer pixel bytes than declared.
        static const BmpFormat kPlain[] = {
            kBmp24,          kBmp24TopDown, kBmp24Core, kBmp32, kBmp32Bitfields, kBmp32OddBitfields,
            kBmp16Bitfields, kBmp8,         kBmp4,      kBmp1};
        BmpFormat f = kPlain[rngRange(rng, 0, int64_t(std::size(kPlain)) - 1)];
        std::vector<uint8_t> b = encodeBmp(patternImage(rng, f, width, height, tag), f);
        // The header's own field says where the pixels start, which differs with header and
        // palette size.
        size_t offset = get32(b, 10);
        size_t data = b.size() - offset;
        int percent = int(rngRange(rng, 0, 90));
        // Headers and palette stay whole; only pixels are lost. Multiplying before dividing keeps
        // the fraction: 50% of 1440000 bytes leaves 720000. With 90 as the largest percentage,
        // something is always missing.
        b.resize(offset + data * size_t(percent) / 100);
        d.state = kImageTruncated;
        d.how = format("%s %dx%d cut to %d%% of its pixels", formatName(f), width, height, percent);
        replaceWithFile(d.name, b);
        return;
    }
    BmpFormat f = kFormats[rngRange(rng, 0, int64_t(std::size(kFormats)) - 1)];
    // Kept as the expected pixels. This works because patternImage picks only colours the format
    // stores without loss.
    d.image = patternImage(rng, f, width, height, tag);
    d.state = kImageLoadable;
    d.how = format("%s %dx%d (%s)", formatName(f), width, height, kind);
    replaceWithFile(d.name, encodeBmp(d.image, f));
}

// ---- Recordings ---------------------------------------------------------------------

std::string integerText(Rng& rng, int32_t v) {
    // Widened first, because the magnitude of -2147483648 does not fit in 32 bits.
    int64_t magnitude = v < 0 ? -int64_t(v) : int64_t(v);
    const char* sign = v < 0 ? "-" : "";
    int r = int(rngRange(rng, 0, 99));
    if (r < 60) return format("%" PRId32, v);
    // A plus sign goes only before values from 0 up; negative ones fall back to plain decimal.
    if (r < 70) return v >= 0 ? format("+%" PRId32, v) : format("%" PRId32, v);
    if (r < 78) return format("%s0x%" PRIx64, sign, uint64_t(magnitude));
    if (r < 85) return format("%s0X%" PRIX64, sign, uint64_t(magnitude));
    // A leading 0 marks octal, as in C: -255 becomes -0377, and 0 becomes 00.
    return format("%s0%" PRIo64, sign, uint64_t(magnitude));
}

// The end mark in decimal, octal and hexadecimal, with the plain form in four of the seven places.
std::string endText(Rng& rng) {
    static const char* const kEnds[] = {"-1", "-1", "-1", "-01", "-0x1", "-0X1", "-1"};
    return kEnds[rngRange(rng, 0, int64_t(std::size(kEnds)) - 1)];
}

// A multiple of 1/4 written so that it reads back exactly.
std::string quarterText(Rng& rng, float v) {
    int r = int(rngRange(rng, 0, 99));
    // Two decimals are enough for any quarter: .00, .25, .50 or .75. Rolls whose condition below
    // fails drop through to a later form, so every value gets one.
    if (r < 40) return format("%.2f", double(v));
    if (r < 55 && v == std::floor(v)) return format("%d", int(v));
    if (r < 65 && v >= 0) return format("+%.2f", double(v));
    // Scaled to a whole number of hundredths: 12.25 becomes 1225e-2.
    if (r < 80) return format("%llde-2", (long long)std::llround(double(v) * 100));
    // Nine significant digits, which bring any float back exactly.
    if (r < 90) return format("%.8E", double(v));
    return format("%.9g", double(v));
}

// Fills the third column of a record, which GazeRecord does not keep. The values are still
// numbers, some at the edge of a float or below its smallest, such as 1e-50.
std::string ignoredText(Rng& rng) {
    static const char* const kValues[] = {"0", "1.5", "-7", "1e-50", "3e38", "+0.0", "12345.678", "-0", "0.0"};
    return kValues[rngRange(rng, 0, int64_t(std::size(kValues)) - 1)];
}

// Besides malformed text this holds 1e39 and -1e39, which are well formed but beyond the largest
// float, about 3.4e38.
std::string badRealText(Rng& rng) {
    static const char* const kBad[] = {"abc", "1.2.3", "12a", "--5", "1e39", "-1e39", "e5", "."};
    return kBad[rngRange(rng, 0, int64_t(std::size(kBad)) - 1)];
}

// Mixes bad spellings with values out of range: 08 has a digit octal lacks, and 2147483648 is one
// more than a 32-bit integer holds.
std::string badIntegerText(Rng& rng) {
    static const char* const kBad[] = {"abc",        "12.5",        "08",          "0x",  "0xG1",
                                       "2147483648", "-2147483649", "99999999999", "1e3", "0x100000000"};
    return kBad[rngRange(rng, 0, int64_t(std::size(kBad)) - 1)];
}

float sampleValue(Rng& rng, int low, int high, bool huge, bool horizontal) {
    // With huge off the second draw is skipped altogether, so the flag also changes how many
    // numbers are used up.
    if (huge && rngPercent(rng, 12)) {
        static const float kHuge[] = {3e38f, -1e30f, 1e10f, 2147483648.0f, -3e9f, 65536.5f, -70000.0f};
        return kHuge[rngRange(rng, 0, int64_t(std::size(kHuge)) - 1)];
    }
    int r = int(rngRange(rng, 0, 99));
    if (horizontal && r < 15) {
        // Around the cut of scanpath segments: converted x of -900 (left out
        // onwards) or -899 (drawn) under one variant or another.
        static const float kCut[] = {-901.0f,  -900.5f, -900.0f, -899.75f, -720.5f,
                                     -719.75f, -740.5f, -740.0f, -1000.0f};
        return kCut[rngRange(rng, 0, int64_t(std::size(kCut)) - 1)];
    }
    // Comes up for 2 rolls in 100 horizontally, where the cut values took the first 15, but for 17
    // in 100 vertically.
    if (r < 17) return -500.0f;
    // Drawn in quarters, both ends included: -4399 gives -1099.75. quarterText relies on this to
    // write values exactly.
    return float(rngRange(rng, int64_t(low) * 4, int64_t(high) * 4)) / 4.0f;
}

// Separators of one of five layouts; how tokens spread over lines does not matter.
std::string joinTokens(Rng& rng, const std::vector<std::string>& tokens, std::string& layout) {
    int style = int(rngRange(rng, 0, 4));
    static const char* const kLayouts[] = {"a record a line", "one line", "a token a line", "tabs and CR LF",
                                           "mixed whitespace"};
    layout = kLayouts[style];
    std::string text;
    if (style == 4 && rngPercent(rng, 50)) text += " \t\n";
    for (size_t i = 0; i < tokens.size(); ++i) {
        text += tokens[i];
        // The first two tokens are the header and each record has four, so lines end after tokens
        // 1, 5, 9 and so on.
        bool lineEnd = i == 1 || (i > 1 && (i - 1) % 4 == 0);
        switch (style) {
        case 0: text += lineEnd ? "\n" : " "; break;
        case 1: text += " "; break;
        case 2: text += "\n"; break;
        case 3: text += lineEnd ? "\r\n" : "\t"; break;
        default: {
            static const char* const kGaps[] = {" ", "  ", "\t", "\n", "\r\n", " \t ", "\n\n"};
            text += kGaps[rngRange(rng, 0, int64_t(std::size(kGaps)) - 1)];
        }
        }
    }
    // Takes off one character only; after CR LF the CR stays, which is still whitespace.
    if (rngPercent(rng, 30) && !text.empty()) text.pop_back();  // no line end after the last token
    return text;
}

// Leans towards the edges of the 32-bit range, where adding offsets wraps: 15 rolls in 100 land
// within 5000 of the largest value and 10 within 5000 of the smallest.
int32_t pickReference(Rng& rng) {
    int r = int(rngRange(rng, 0, 99));
    if (r < 20) return 0;
    if (r < 50) return int32_t(rngRange(rng, 0, 1000000));
    if (r < 65) return int32_t(INT32_MAX - rngRange(rng, 0, 5000));  // due times wrap past the largest integer
    if (r < 75) return int32_t(INT32_MIN + rngRange(rng, 0, 5000));
    if (r < 85) return int32_t(-rngRange(rng, 1, 1000000));
    return int32_t(uint32_t(rngNext(rng)));
}

// Milliseconds from the recording's start to each record, as offsets from
// the reference time: same-tick groups, short and long gaps, now and then a
// due time before the reference, which never falls due.
std::vector<int32_t> pickDueTimes(Rng& rng, int32_t reference, int count, bool shortGaps) {
    std::vector<int32_t> dues;
    uint32_t offset = rngPercent(rng, 15) ? 0 : uint32_t(rngRange(rng, 0, 300));
    for (int i = 0; i < count; ++i) {
        int r = int(rngRange(rng, 0, 99));
        if (i > 0) {
            // Adding nothing puts this record on the same tick as the one before it.
            if (r < 20) offset += 0;
            else if (r < 60) offset += uint32_t(rngRange(rng, 1, 30));
            else if (r < 90 || shortGaps) offset += uint32_t(rngRange(rng, 30, 300));
            else offset += uint32_t(rngRange(rng, 300, 1500));
        }
        // A copy, so that a due time moved before the reference does not pull the later ones with
        // it.
        uint32_t o = offset;
        if (rngPercent(rng, 2)) o = uint32_t(-rngRange(rng, 1, 100000));
        // Added as unsigned so that it wraps instead of overflowing: reference 2147483647 plus 10
        // gives -2147483639.
        int32_t due = int32_t(uint32_t(reference) + o);
        if (due == -1) due = int32_t(uint32_t(reference) + o + 1);  // -1 would end the recording
        dues.push_back(due);
    }
    return dues;
}

// Writes the file and fills d with what a correct reader should get from it: whole records up to
// the end mark or the first token that fails. moderate keeps coordinates near the screen, and
// looped keeps the recording short with no long gaps.
void makeRecordingFile(DeckRecording& d, Rng& rng, int w, int h, bool moderate, bool looped) {
    d.records.clear();
    // Cleared up front because the early returns below leave the entry as a recording from which
    // nothing was read.
    d.headerRead = false;
    d.referenceTime = d.firstDue = 0;
    int r = int(rngRange(rng, 0, 99));
    if (r < 4) {
        d.regularFile = false;
        d.how = "missing";
        removeFile(d.name);
        return;
    }
    if (r < 6) {
        d.regularFile = false;
        d.how = "a folder";
        replaceWithFolder(d.name);
        return;
    }
    d.regularFile = true;
    if (r < 13) {
        // Each fails within the two header numbers: one absent, malformed or out of range. Records
        // that follow, as in the fourth, must not be read.
        static const char* const kHeaders[] = {
            "", "\n", "100", "abc 100\n1 2 3 -1\n", "0x 5\n", "12 1e3\n1 2 3 -1\n", "5 2147483648\n"};
        int k = int(rngRange(rng, 0, int64_t(std::size(kHeaders)) - 1));
        d.how = format("a header that does not read (\"%s\")", kHeaders[k]);
        std::string text = kHeaders[k];
        replaceWithFile(d.name, std::vector<uint8_t>(text.begin(), text.end()));
        return;
    }
    d.headerRead = true;
    d.referenceTime = pickReference(rng);
    // A looped recording is short, so that it comes round often.
    int count = int(rngRange(rng, 0, rngPercent(rng, 20) ? 4 : looped ? 12 : 40));
    // One due time more than there are records: the first goes in the header, each record carries
    // the next one's, and the spare closes a recording that has no end mark. Three records use
    // four.
    std::vector<int32_t> dues = pickDueTimes(rng, d.referenceTime, count + 1, looped);
    int ending = int(rngRange(rng, 0, 99));
    bool terminated = ending < 55;
    const char* endHow = terminated    ? "ends with -1"
                         : ending < 67 ? "ends after a whole record without -1"
                         : ending < 80 ? "ends within a record"
                                       : "holds a token that is not a number";
    std::vector<std::string> tokens;
    tokens.push_back(integerText(rng, d.referenceTime));
    // A terminated recording without records has its end mark in the header itself.
    d.firstDue = (terminated && count == 0) ? -1 : dues[0];
    tokens.push_back(d.firstDue == -1 ? endText(rng) : integerText(rng, d.firstDue));
    int high = moderate ? w + 200 : w + 300;
    for (int i = 0; i < count; ++i) {
        GazeRecord g;
        g.x = sampleValue(rng, -1100, high, !moderate, true);
        g.y = sampleValue(rng, -200, h + 200, !moderate, false);
        g.nextDue = i + 1 < count ? dues[size_t(i) + 1] : terminated ? -1 : dues[size_t(count)];
        d.records.push_back(g);
        // Values of 5000 or more skip quarterText, one of whose forms converts to int, which 3e38
        // would not fit. Moderate recordings never hold such values.
        tokens.push_back(moderate || std::fabs(g.x) < 5000 ? quarterText(rng, g.x) : format("%.9g", double(g.x)));
        tokens.push_back(moderate || std::fabs(g.y) < 5000 ? quarterText(rng, g.y) : format("%.9g", double(g.y)));
        tokens.push_back(ignoredText(rng));
        tokens.push_back(g.nextDue == -1 ? endText(rng) : integerText(rng, g.nextDue));
    }
    if (terminated) {
        if (rngPercent(rng, 40)) {
            // Nothing after the last record is read, whole records included.
            static const char* const kTrailing[] = {"garbage", "1 2 3 4", "100 100 0 -1", "50.5 60 0 200 70 80 0 -1",
                                                    "abc def", "-1",      "1e39 08"};
            tokens.push_back(kTrailing[rngRange(rng, 0, int64_t(std::size(kTrailing)) - 1)]);
        }
    } else if (ending >= 67 && ending < 80) {
        // One to three of a record's four tokens, so its next due time is always absent. This part
        // is not added to d.records.
        int given = int(rngRange(rng, 1, 3));
        for (int t = 0; t < given; ++t) tokens.push_back(t < 2 ? quarterText(rng, 10.0f) : ignoredText(rng));
    } else if (ending >= 80) {
        // One bad token among the record's four, then more records that are never read.
        int bad = int(rngRange(rng, 0, 3));
        for (int t = 0; t < 4; ++t) {
            // The fourth token is an integer and the others are reals, so each gets the matching
            // kind of damage. The record stays out of d.records wherever the bad token stands, the
            // ignored third column included.
            if (t == bad) tokens.push_back(t == 3 ? badIntegerText(rng) : badRealText(rng));
            else tokens.push_back(t == 3 ? integerText(rng, dues[size_t(count)]) : quarterText(rng, 20.0f));
        }
        tokens.insert(tokens.end(), {"30", "40", "0", "-1"});
    }
    std::string layout;
    std::string text = joinTokens(rng, tokens, layout);
    d.how = format("%d records, reference %" PRId32 ", %s, %s", count, d.referenceTime, endHow, layout.c_str());
    replaceWithFile(d.name, std::vector<uint8_t>(text.begin(), text.end()));
}

bool listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

// The first call on an empty deck makes an entry and a file for each name. Later calls remake
// about changePercent in 100 of them and leave the other files and entries as they are. The set of
// names is fixed by that first call; only the scanpath and looped lists are looked up again.
void makeRandomDeck(Deck& deck, const DeckNames& names, Rng& rng, int screenWidth, int screenHeight,
                    int changePercent) {
    bool fresh = deck.images.empty();
    if (fresh) {
        // The state here is a placeholder: a fresh deck has every file made in the loops below,
        // without a roll for whether to change it.
        for (const std::string& n : names.images) deck.images.push_back({n, kImageMissing, "", {}});
        for (const std::string& n : names.recordings) deck.recordings.push_back({n, false, false, 0, 0, {}, ""});
    }
    for (DeckImage& d : deck.images)
        if (fresh || rngPercent(rng, changePercent)) makeImageFile(deck, d, rng, screenWidth, screenHeight);
    for (DeckRecording& d : deck.recordings)
        if (fresh || rngPercent(rng, changePercent))
            makeRecordingFile(d, rng, screenWidth, screenHeight, listed(names.scanpathRecordings, d.name),
                              listed(names.loopedRecordings, d.name));
}

// A deck without damage: screen-sized loadable images and readable recordings. The seed is fixed,
// but nextTag runs on from earlier use of the deck, so the patterns depend on that too. Files
// whose names are not listed stay on disk.
void makePlainDeck(Deck& deck, const DeckNames& names, int screenWidth, int screenHeight) {
    static const BmpFormat kSome[] = {kBmp24, kBmp8, kBmp32, kBmp4Rle, kBmp24TopDown};
    Rng rng = {12345};
    deck.images.clear();
    deck.recordings.clear();
    for (const std::string& n : names.images) {
        // The number of images made so far is this one's index, so the formats repeat after five.
        BmpFormat f = kSome[deck.images.size() % std::size(kSome)];
        DeckImage d = {n, kImageLoadable, formatName(f),
                       patternImage(rng, f, screenWidth, screenHeight, deck.nextTag++)};
        replaceWithFile(n, encodeBmp(d.image, f));
        deck.images.push_back(d);
    }
    for (const std::string& n : names.recordings) {
        // A short walk over the screen, a record every 100 ms.
        DeckRecording d = {n, true, true, 1000, 1000, {}, "plain"};
        std::string text = "1000 1000\n";
        int count = 12;
        for (int i = 0; i < count; ++i) {
            // Goes from bottom left to top right: at 800x600 the first point is (61, 553) and the
            // last (738, 46). The integer division keeps coordinates whole, so two decimals write
            // them exactly. Due times run from 1100 to 2100, then -1.
            GazeRecord g = {float(screenWidth * (i + 1) / (count + 1)), float(screenHeight * (count - i) / (count + 1)),
                            i + 1 < count ? 1000 + 100 * (i + 1) : -1};
            d.records.push_back(g);
            text += format("%.2f %.2f 0 %" PRId32 "\n", double(g.x), double(g.y), g.nextDue);
        }
        replaceWithFile(n, std::vector<uint8_t>(text.begin(), text.end()));
        deck.recordings.push_back(d);
    }
}

// Writes the built-in talk out as a talk file, then starts from it as the program would without
// arguments. True only if the file was fully written and its talk is in force. The file stays in
// place either way; who prefixes the error message.
bool useExportedTalk(const char* who) {
    useBuiltInTalk();
    std::string text = talkFileText();
    FILE* f = std::fopen(kTalkFileName, "wb");
    bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may fail to reach the disk only at the close, so its result counts too. fclose
    // stands first so that the file is closed even after a short write.
    if (f) written = std::fclose(f) == 0 && written;
    char program[] = "marvido";
    char* argv[] = {program, nullptr};
    // The order matters: prepareStart runs only once the file is complete, and inForce is looked
    // at only after it has returned -1.
    if (!written || prepareStart(1, argv) != -1 || !loadedTalk.inForce) {
        std::fprintf(stderr, "%s: the exported talk was not taken from %s\n", who, kTalkFileName);
        return false;
    }
    return true;
}
