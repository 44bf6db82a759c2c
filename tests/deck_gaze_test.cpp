// The deck tool's gaze command: trackers' exports as recordings. Fixtures
// in tests/fixtures/trackers are small files of each tracker's own layout,
// made from the published descriptions of the columns and their codes.
#include "deck/lib/export_columns.h"
#include "deck/lib/export_rows.h"
#include "deck/lib/track.h"
#include "deck/lib/tracker_export.h"
#include "recording/recording.h"
#include "tests/support/deck_fixture.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// One sample as it comes back out of a written recording. The tests compare `due` exactly but `x`
// and `y` with a tolerance. Since a sample shows once the time exceeds `due`, a sample wanted from
// millisecond N has `due` N - 1: one at 16.667 ms first shows at 17 ms and has 16. A sample at 0
// ms has 0, not -1.
struct Record {
    int32_t due;  // when it is shown: once the time since the slide's start exceeds it
    // Real numbers, since an export's fractions survive the conversion: 420.5 in the first test's
    // table is expected back as 420.5.
    float x, y;
};

// The recording read with the program's own token reader, to its last record.
std::vector<Record> readRecording(const std::string& path, std::string* problem) {
    std::vector<Record> records;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) {
        *problem = "cannot be opened";
        // Nothing has been opened at this point, so there is nothing to close; the other ways out
        // of this function go through the fclose at the end.
        return records;
    }
    TokenPlace place = {1, ""};
    // The header is two integers: the reference that due times are counted from, and the due time
    // of the first record. A record's own due time thus stands before its coordinates, never after
    // them.
    int32_t reference, due;
    if (readIntegerToken(f, &reference, &place) != kTokenNumber || readIntegerToken(f, &due, &place) != kTokenNumber) {
        *problem = "no header";
    } else {
        // Each record is x, y, a third number and the due time of the record after it; the end
        // marker stands where the last record would give that time. For "0 12", "400 300 0 16" and
        // "410 300 0" plus the marker, this gives (400, 300) due 12 and (410, 300) due 16. A
        // header whose due time is already the marker gives no records and no problem.
        while (due != kEndOfRecording) {
            Record r;
            // Read to keep the tokens in step and then thrown away; no test here looks at it.
            float third;
            // Kept apart from `due` until the record is stored, because the record being read is
            // due at the time read before it, not at the one that closes its line.
            int32_t next;
            if (readRealToken(f, &r.x, &place) != kTokenNumber || readRealToken(f, &r.y, &place) != kTokenNumber ||
                readRealToken(f, &third, &place) != kTokenNumber ||
                readIntegerToken(f, &next, &place) != kTokenNumber) {
                *problem =
                    "record " + std::to_string(records.size() + 1) + " is broken at line " + std::to_string(place.line);
                break;
            }
            // Times are made relative to the header's reference, so the tests can expect small
            // numbers from 0 whatever the recording counts from.
            r.due = due - reference;
            records.push_back(r);
            due = next;
        }
    }
    std::fclose(f);
    return records;
}

}  // namespace

// Exports as trackers write them become recordings that replay each sample
// at its time: from the first whole millisecond at or after it.
TEST_F(DeckTest, GazeReadsTrackerExports) {
    // One export, the command line options that go with it, the records expected back, and phrases
    // that the command's output must contain. The phrases pin down what was guessed, so a right
    // result reached through a wrong guess still fails where they are given.
    struct Case {
        const char* name;
        std::string text;
        std::string options;
        std::vector<Record> want;  // due, x, y
        std::vector<const char*> says;
    };
    // Due times follow from the time since the first sample, rounded up to a whole millisecond,
    // less one. In the first case 1016667 - 1000000 us is 16.667 ms, so 17 and then 16. The
    // nanosecond stamps are multiples of 256, the step between doubles of that size, so they are
    // exact as doubles and 4 ms stays 4 ms. The scaled slide's numbers fit x' = (x - 25) / 1.25
    // and y' = y / 1.25: 125, 250 becomes 80, 200.
    const Case cases[] = {
        {"TSV in microseconds, 60 Hz",
         "TIME\tBPOGX\tBPOGY\tVALID\n1000000\t400\t300\t1\n1016667\t410\t302\t1\n1033333\t420.5\t304\t1\n",
         "",
         {{0, 400, 300}, {16, 410, 302}, {33, 420.5, 304}},
         {"tab-separated", "time \"TIME\", x \"BPOGX\", y \"BPOGY\"", "Time unit: us, guessed", "60 Hz"}},
        {"nanoseconds at 250 Hz",
         "timestamp,x,y\n1700000000000000000,1,2\n1700000000004000000,3,4\n1700000000008000000,5,6\n",
         "",
         {{0, 1, 2}, {3, 3, 4}, {7, 5, 6}},
         {"Time unit: ns, guessed", "250 Hz"}},
        {"CSV with quotes, a quoted comma and a quoted line break",
         "\"timestamp\",\"gaze_x\",\"gaze_y\",\"comment\"\n0.5,10,20,\"a, b\"\n0.502,11,21,\"two\nlines\"\n"
         "0.504,12,22,\"say \"\"hi\"\"\"\n",
         "",
         {{0, 10, 20}, {1, 11, 21}, {3, 12, 22}},
         {"comma-separated", "Time unit: s, guessed", "500 Hz"}},
        {"semicolons, decimal commas, a byte order mark and CR LF",
         "\xEF\xBB\xBFtime;x;y\r\n100,0;12,5;7,25\r\n104,0;13,5;8\r\n\r\n108,5;14;9\r\n",
         "--time-unit ms",
         {{0, 12.5, 7.25}, {3, 13.5, 8}, {8, 14, 9}},
         {"semicolon-separated"}},
        {"normalised coordinates across the deck's screen",
         "t,x,y\n0,0.5,0.5\n1,0.25,1\n",
         "--units norm --size 1000x500 --time-unit s",
         {{0, 500, 250}, {999, 250, 500}},
         {}},
        {"columns and unit named, among many",
         "Trial,T,LX,LY,RX,RY\n1,20,1,2,3,4\n1,40,5,6,7,8\n",
         "--time t --x lx --y ly --time-unit ms",
         {{0, 1, 2}, {19, 5, 6}},
         {"time \"T\", x \"LX\", y \"LY\""}},
        {"rows without coordinates dropped and counted",
         "time,x,y\n0,1,1\n10,NaN,2\n20,,3\n30,abc,4\n40,5,1e300\n50,6,6\n",
         "--time-unit ms",
         {{0, 1, 1}, {49, 6, 6}},
         {"Dropped 4 rows (the first at line 3): 3 without both coordinates as numbers, 1 with a coordinate beyond a "
          "million pixels"}},
        {"a slide that scales its recording gets it scaled back",
         "time,x,y\n0,125,250\n5,25,0\n",
         "--time-unit ms --slide 3.16",
         {{0, 80, 200}, {4, 0, 0}},
         {}},
    };
    // The cases share one scratch folder and the same two file names, so each starts by replacing
    // the export and clearing away the recording of the case before.
    for (const Case& c : cases) {
        std::string in = scratch + "/export.txt", out = scratch + "/out.asc";
        writeFile(in, c.text);
        // Without this, a run that reported success but wrote nothing would be judged by the
        // recording left from the previous case.
        fs::remove(out);
        DeckRun run = deck("gaze " + in + " " + out + " " + c.options);
        // A failed run ends the whole test here, as there is no recording to compare; the output
        // is printed because it holds the command's reason.
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
        for (const char* w : c.says) EXPECT_NE(run.output.find(w), std::string::npos) << c.name << "\n" << run.output;
        std::string problem;
        std::vector<Record> got = readRecording(out, &problem);
        EXPECT_EQ(problem, "") << c.name;
        // Has to be an ASSERT: the loop below indexes `want` by the number of records read, and
        // would run past its end if there were more of them than expected.
        ASSERT_EQ(got.size(), c.want.size()) << c.name << "\n" << readFile(out);
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].due, c.want[i].due) << c.name << ", record " << i;
            // Coordinates have been written as text and read back as floats, and may have been
            // scaled on the way, so a hundredth of a pixel is allowed. The due time above is an
            // integer and gets no such room.
            EXPECT_NEAR(got[i].x, c.want[i].x, 0.01) << c.name << ", record " << i;
            EXPECT_NEAR(got[i].y, c.want[i].y, 0.01) << c.name << ", record " << i;
        }
    }
}

// Exports that cannot become a recording: a clear message, status 1 and no
// file, however hostile the file.
TEST_F(DeckTest, GazeRefusesExportsItCannotUse) {
    // The text is a std::string because some cases hold NUL bytes, which a plain C string could
    // not carry past the first one. `says` is a part of the message, not the whole of it.
    struct Case {
        const char* name;
        std::string text;
        const char* options;
        const char* says;
    };
    // The UTF-16 and binary texts give their length explicitly, since they contain NULs. In the
    // binary case the first line has only two fields, so the second line, with three, is the one
    // reported as the header. In "huge coordinates" each row still has one usable number: a row
    // needs both. The 24 days are what a signed 32-bit count of milliseconds can span, about 24.8
    // days.
    const Case cases[] = {
        {"empty", "", "", "the file is empty"},
        {"header only", "time,x,y\r\n", "", "holds a header and no samples"},
        {"one column", "time x y\n1 2 3\n", "", "the header has one column"},
        {"no time column", "a,b,c\n1,2,3\n", "", "no column of the header looks like the time (\"a\", \"b\", \"c\")"},
        {"a named column missing", "time,x,y\n1,2,3\n", "--x gx", "the header has no column \"gx\""},
        {"times not numbers", "time,x,y\n12:00:01,1,2\n12:00:02,1,2\n", "",
         "no row has a time that is a number in the column \"time\" (line 2 has \"12:00:01\")"},
        {"coordinates not numbers", "time,x,y\n1,left,top\n2,NaN,inf\n", "",
         "none of the 2 rows has both coordinates as numbers"},
        {"huge coordinates", "time,x,y\n1,1e300,2\n2,3,-4e7\n", "", "none of the 2 rows"},
        {"time beyond what a recording spans", "time,x,y\n0,1,1\n1e300,2,2\n", "--time-unit s",
         "more than the 24 days a recording can hold"},
        {"time going backwards", "time,x,y\n10,1,1\n20,2,2\n15,3,3\n", "",
         "line 4: the time 15 is earlier than 20 at line 3"},
        {"one row of 100000 empty fields", "time,x,y\n" + std::string(100000, ',') + "\n", "",
         "no row has a time that is a number in the column \"time\" (line 2 has \"\")"},
        {"UTF-16", std::string("\xFF\xFEt\0i\0m\0e\0", 10), "", "the file is UTF-16 text"},
        {"binary", std::string("\x00\x01\x02,\xFF\n\x00,\x00,\x00\n", 11), "",
         "no column of the header looks like the time (\"\\x00\", \"\\x00\", \"\\x00\")"},
        {"a recording in the talk's format", "0 12\n400 300 0 16\n410 300 0 -1\n", "",
         "is a gaze recording in the talk's own format already"},
        {"numbers where the header should be", "0,1,2\n1,2,3\n", "",
         "line 1 holds numbers where the header's column names should be"},
        {"metadata and no header", "## [iView]\nSubject: p01\n", "",
         "no line is a header row (three columns or more, separated by tabs, commas or semicolons), only metadata"},
        {"rows that are all events", "Time\tType\tL POR X [px]\tL POR Y [px]\n1\tMSG\t# Message: a\n", "",
         "none of the 1 rows is a sample (all are events or other sensors')"},
        {"every sample invalid", "TIME,BPOGX,BPOGY,BPOGV\n0,0.5,0.5,0\n1,0.5,0.5,0\n", "",
         "none of the 2 rows has a sample that can be used (2 marked invalid"},
        // The file's own text reaches the terminal without its control characters.
        {"an escape in the header", "\x1B[2Ja,b,c\n1,2,3\n", "", "(\"\\x1B[2Ja\", \"b\", \"c\")"},
    };
    // The checks in this loop are EXPECTs, so one case that goes wrong does not hide the results
    // of those after it.
    for (const Case& c : cases) {
        std::string in = scratch + "/export.csv";
        writeFile(in, c.text);
        DeckRun run = deck("gaze " + in + " " + scratch + "/out.asc " + c.options);
        // Exactly 1 and not merely nonzero: a crash or another kind of failure must not pass for a
        // refusal.
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find("nothing was written"), std::string::npos) << c.name << "\n" << run.output;
        // Looks for the escape character or a NUL anywhere in the output. The length 2 is needed,
        // or the set would end before the NUL. Names from the file may appear only in a
        // spelled-out form, such as a backslash, x1B and then the rest.
        EXPECT_EQ(run.output.find_first_of(std::string("\x1B\x00", 2)), std::string::npos) << c.name;
        // The folder must hold the input alone, which rules out a half-written recording and also
        // a temporary file left under another name. It works for case after case because they all
        // write their input to the same name.
        EXPECT_EQ(folderNames(scratch), (std::vector<std::string>{"export.csv"})) << c.name;
    }
}

// A million samples at 1000 Hz go through whole.
TEST_F(DeckTest, GazeTakesAMillionRows) {
    // The header and rows are tab-separated and no unit is given, so the millisecond unit expected
    // below has to be guessed from stamps that step by 1.
    std::string text = "time\tx\ty\n";
    // The longest row is 17 characters (six digits, a tab, three digits, a tab, three digits,
    // \".5\" and the line break), so 24 bytes a row is enough and the string never has to grow
    // while it is filled.
    text.reserve(24 * 1000000);
    // x runs through 0 to 799 and y through 0.5 to 599.5, so the samples stay within 800 x 600
    // while their values keep changing from row to row.
    for (int i = 0; i < 1000000; ++i)
        text += std::to_string(i) + "\t" + std::to_string(i % 800) + "\t" + std::to_string(i % 600) + ".5\n";
    writeFile(scratch + "/long.tsv", text);
    DeckRun run = deck("gaze " + scratch + "/long.tsv " + scratch + "/long.asc");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Time unit: ms, guessed"), std::string::npos) << run.output;
    std::string problem;
    std::vector<Record> records = readRecording(scratch + "/long.asc", &problem);
    EXPECT_EQ(problem, "");
    // The exact count shows that no row was dropped or merged, and stops the test before the last
    // record is indexed if any is lacking.
    ASSERT_EQ(records.size(), 1000000u);
    // The last sample is at 999999 ms after the first, and a record is due one less than the
    // millisecond it first shows at.
    EXPECT_EQ(records[999999].due, 999998);
    // Here 999999 % 800 is 799. A whole number this small is exact as a float, so plain equality
    // is right where the other tests allow a tolerance.
    EXPECT_EQ(records[999999].x, float(999999 % 800));
}

// ---- Real trackers' exports ------------------------------------------------------------------

namespace {

// An expected sample after conversion: milliseconds since the first sample kept and pixels on the
// deck's screen, so neither the tracker's clock nor its resolution shows in it. The times are
// doubles and may have fractions, unlike the whole due times of a recording.
struct Sample {
    double ms, x, y;
};

// The path starts from the source directory set at build time, so the fixtures are found whatever
// folder the tests are run from.
std::string fixture(const std::string& name) {
    return readFile(std::string(MARVIDO_SOURCE_DIR) + "/tests/fixtures/trackers/" + name);
}

// Calls the reader directly, without the command or any files. Some callers pass a temporary
// string that is gone once the call returns, so what `e` holds afterwards must not point into the
// text.
bool readText(const std::string& text, const TrackerExportOptions& o, TrackerExport* e, std::string* error) {
    return readTrackerExport(text.data(), text.size(), o, e, error);
}

// Puts the chosen columns, the guesses and the warning into one text, so a case can look for a
// phrase without knowing which of them carries it. The guesses stand on separate lines. The name
// of the format is not included; tests that care about it look at `e.format`.
std::string allGuesses(const TrackerExport& e) {
    std::string text = "time \"" + e.timeColumn + "\", x \"" + e.xColumn + "\", y \"" + e.yColumn + "\"\n";
    for (const std::string& g : e.guesses) text += g + "\n";
    return text + e.warning;
}

// Adds up the rows dropped, one counter for each reason. Rows that were no samples to begin with,
// `notSamples`, are not among them. A new reason for dropping must be added here, or the sum over
// rows in the fixture test no longer comes out.
size_t droppedOf(const TrackerExport& e) {
    return e.droppedTime + e.droppedCoordinates + e.droppedInvalid + e.droppedLowConfidence + e.droppedLost +
           e.droppedHuge;
}

// The track's first samples against those worked out by hand.
void expectSamples(const TrackerExport& e, const std::vector<Sample>& want, const std::string& name) {
    ASSERT_GE(e.track.samples.size(), want.size()) << name;
    for (size_t i = 0; i < want.size(); ++i) {
        const TrackSample& s = e.track.samples[i];
        // Times are held to a millionth of a millisecond, which is far finer than the whole
        // milliseconds of a recording, so an error here is seen before rounding could hide it.
        EXPECT_NEAR(s.ms, want[i].ms, 1e-6) << name << ", sample " << i;
        EXPECT_NEAR(s.x, want[i].x, 1e-3) << name << ", sample " << i;
        EXPECT_NEAR(s.y, want[i].y, 1e-3) << name << ", sample " << i;
    }
}

}  // namespace

// Each tracker's own layout, read as its software wrote it: the kind of
// file told, metadata passed over, rows of events not taken for samples,
// invalid samples dropped and counted, the time from the first sample kept,
// the coordinates on the deck's 800 x 600.
TEST(TrackerExports, FixturesOfEachTrackerReadRight) {
    // `rows`, `notSamples` and `skipped` say how the lines were sorted; the next four say why
    // samples were dropped. `adjust` changes the default options before reading. It is a plain
    // function pointer, so the lambdas given for it cannot capture anything.
    struct Case {
        const char* file;
        void (*adjust)(TrackerExportOptions&);
        const char* format;
        // For separated files `rows` includes the rows that are not samples; for EyeLink text it
        // counts the sample lines only. The Tobii Pro Lab case has 6 rows of which 2 are no
        // samples, while the EyeLink case has 5 sample lines beside 16 others.
        size_t rows, notSamples, skipped;
        size_t invalid, lowConfidence, lost, missing;
        std::vector<Sample> first;
        std::vector<const char*> says;
    };
    auto none = [](TrackerExportOptions&) {};
    // Factors from a 1920 x 1080 tracker screen to the deck's 800 x 600. The cases for 1280 x 1024
    // use 0.625 (800 / 1280) and 0.5859375 (600 / 1024) in the same way, so the centre 640, 512
    // lands on 400, 300.
    const double kX1920 = 800.0 / 1920, kY1080 = 600.0 / 1080;
    // The same EyeLink file appears twice. With both eyes, a sample lacking one eye is still used
    // and one is missing; with the left eye alone, two are, and the sample at 6 ms goes. Points
    // may lie off the screen: Pupil's last is at 812, 606 and Gazepoint's x of -0.0152 becomes
    // -12.16. They are kept, not clipped.
    const Case cases[] = {
        {"pupil_player_gaze_positions.csv",
         none,
         "Pupil Labs Player",
         6,
         0,
         0,
         0,
         2,
         0,
         0,
         // The first row's confidence is 0.42: the time starts at the second.
         {{0, 0.5 * 800, 0.25 * 600}, {4, 0.25 * 800, 0.5 * 600}, {12, 0.75 * 800, 0.75 * 600}, {16, 812, 606}},
         {"Time unit: s, Pupil writes seconds", "\"norm_pos_y\" counts from the bottom), so it is flipped",
          "Units: normalised", "\"confidence\" is below 0.6"}},
        {"pupil_cloud_gaze.csv",
         [](TrackerExportOptions& o) { o.screenWidth = 1600, o.screenHeight = 1200; },
         "Pupil Labs Cloud",
         5,
         0,
         0,
         2,
         0,
         0,
         0,
         {{0, 400.25, 300}, {5, 405, 295}, {20, 600, 450}},
         {"Time unit: ns, from the column's name \"timestamp [ns]\"", "in a blink are dropped",
          "Screen: the tracker's 1600 x 1200 (as asked), scaled to the deck's 800 x 600; --screen"}},
        {"tobii_pro_lab.tsv",
         none,
         "Tobii Pro Lab",
         6,
         2,
         0,
         1,
         0,
         0,
         0,
         {{0, 960 * kX1920, 540 * kY1080}, {16.666, 1440 * kX1920, 810 * kY1080}, {50, 800, 600}},
         {"Time unit: us, from the column's name", "1920 x 1080 (from the column \"Recording resolution width\")",
          "\"Validity left\" or \"Validity right\" mark invalid are dropped."}},
        {"tobii_studio_with_metadata.tsv",
         none,
         "Tobii Studio",
         6,
         1,
         12,
         2,
         0,
         0,
         0,
         // The first row is an event at 607112 ms; the first sample 8 ms later.
         {{0, 640 * 0.625, 512 * 0.5859375}, {33, 200, 150}, {67, 600, 450}},
         {"Time unit: ms, Tobii Studio", "(from \"Recording resolution: 1280 x 1024\")",
          "(Tobii's codes: 0 and 1 valid, 2 to 4 not)"}},
        {"gazepoint_all_gaze.csv",
         none,
         "Gazepoint",
         5,
         0,
         0,
         1,
         0,
         0,
         0,
         {{0, 400, 300}, {16.67, 200, 450}, {50, -0.0152 * 800, 1.0087 * 600}, {66.67, 600, 150}},
         {"Units: normalised (0 to 1 across the screen), Gazepoint's POG", "\"BPOGV\" marks invalid",
          "Time unit: s, guessed"}},
        {"smi_idf_samples.txt",
         none,
         "SMI",
         6,
         2,
         20,
         0,
         0,
         1,
         0,
         // The mean of both eyes; the right eye alone where the left is at 0, 0.
         {{0, 640 * 0.625, 512 * 0.5859375}, {4, 320 * 0.625, 256 * 0.5859375}, {12, 600, 450}},
         {"(from \"Calibration Area: 1280 1024\")", "Time unit: us, guessed", "x \"L POR X [px]\" and \"R POR X [px]\"",
          "the mean of the left and right eyes"}},
        {"eyelink_binocular.asc",
         none,
         "EyeLink EDF2ASC",
         5,
         16,
         10,
         0,
         0,
         0,
         1,
         {{0, 400, 300}, {2, 200, 150}, {6, 1440 * kX1920, 810 * kY1080}, {8, 800, 600}},
         {"(from the DISPLAY_COORDS message)", "Time unit: ms, EyeLink"}},
        {"eyelink_binocular.asc",
         [](TrackerExportOptions& o) { o.eye = kEyeLeft; },
         "EyeLink EDF2ASC",
         5,
         16,
         10,
         0,
         0,
         0,
         2,
         {{0, 958 * kX1920, 538 * kY1080}, {2, 478 * kX1920, 268 * kY1080}, {8, 800, 600}},
         {"Eyes: the left eye's, as asked."}},
        {"rfc4180_inner_quotes.csv",
         none,
         "",
         6,
         0,
         0,
         0,
         0,
         0,
         0,
         {{0, 100, 200}, {10, 110, 210}, {20, 120, 220}, {30, 130, 230}, {40, 140, 240}, {50, 150, 250}},
         {"Time unit: ms, guessed"}},
        {"iohub_binocular.csv",
         none,
         "ioHub",
         4,
         0,
         0,
         1,
         0,
         0,
         0,
         // From the centre, y up: the mean of (-202, 148) and (-198, 152) is 200 left of it, 150 above.
         {{0, 400, 300}, {4, 200, 150}, {12, 600, 450}},
         {"from the screen's centre, y up", "\"status\" marks invalid"}},
        {"eyelink_sample_report.tsv",
         none,
         "EyeLink Data Viewer",
         4,
         0,
         0,
         0,
         0,
         0,
         1,
         {{0, 400, 300}, {2, 200, 150}, {6, 600, 450}},
         {"x \"AVERAGE_GAZE_X\"", "Eyes: the file's combined gaze"}},
    };
    for (const Case& c : cases) {
        // Comparing with `none` converts the lambda to the function pointer it was stored as, so
        // cases with options of their own are marked in the messages. That tells the two EyeLink
        // cases apart.
        std::string name = std::string(c.file) + (c.adjust == none ? "" : " (with options)");
        TrackerExportOptions o = defaultExportOptions(800, 600);
        c.adjust(o);
        TrackerExport e;
        std::string error;
        ASSERT_TRUE(readText(fixture(c.file), o, &e, &error)) << name << ": " << error;
        EXPECT_NE(e.format.find(c.format), std::string::npos) << name << ": " << e.format;
        // A file without a separator is EyeLink text, where `e.rows` counts the event lines as
        // well. They are taken off to match the table: 21 lines less 16 leaves 5.
        EXPECT_EQ(e.rows - (e.separator ? 0 : e.notSamples), c.rows) << name;
        EXPECT_EQ(e.notSamples, c.notSamples) << name;
        EXPECT_EQ(e.skippedLines, c.skipped) << name;
        EXPECT_EQ(e.droppedInvalid, c.invalid) << name;
        EXPECT_EQ(e.droppedLowConfidence, c.lowConfidence) << name;
        EXPECT_EQ(e.droppedLost, c.lost) << name;
        EXPECT_EQ(e.droppedCoordinates, c.missing) << name;
        // Every row (or line of EyeLink text) is a sample kept, a sample dropped or no sample.
        EXPECT_EQ(e.track.samples.size() + droppedOf(e) + e.notSamples, e.rows) << name;
        expectSamples(e, c.first, name);
        std::string guesses = allGuesses(e);
        for (const char* s : c.says) EXPECT_NE(guesses.find(s), std::string::npos) << name << "\n" << guesses;
    }
}

// A column's axis is a word of its own, never a letter of its unit; gaze
// comes before fixations, the screen's coordinates before the media's, the
// recording's timestamp before other times; and where nothing fits, the
// header's columns are listed with the option that names one.
TEST(TrackerExports, ColumnsAreFoundByTheirWords) {
    // A header and the three columns that should be chosen from it. A null `x` marks a header that
    // must be refused; `time` then holds words of the error and `y` is not used.
    struct Case {
        std::vector<std::string> header;
        void (*adjust)(TrackerExportOptions&);
        const char *time, *x, *y;  // or the error's words
    };
    auto none = [](TrackerExportOptions&) {};
    // A name given by option matches whatever its case: "lx" finds "LX". In the refused headers,
    // "px" and "py" do not count as axes, and "pupil y" is not taken as the partner of "gaze x".
    // Asking for the left eye fails where the columns name no eye, and asking for the mean fails
    // where only one eye is present.
    const Case cases[] = {
        {{"Time", "Type", "L POR X [px]", "L POR Y [px]"}, none, "Time", "L POR X [px]", "L POR Y [px]"},
        {{"timestamp", "Gaze point X [DACS px]", "Gaze point Y [DACS px]", "Fixation point X [DACS px]",
          "Fixation point Y [DACS px]"},
         none,
         "timestamp",
         "Gaze point X [DACS px]",
         "Gaze point Y [DACS px]"},
        {{"t", "gaze_x_px", "gaze_y_px"}, none, "t", "gaze_x_px", "gaze_y_px"},
        {{"time", "GazeX (px)", "GazeY (px)"}, none, "time", "GazeX (px)", "GazeY (px)"},
        {{"Recording start time", "Recording timestamp", "MouseX", "MouseY", "GazePointX", "GazePointY"},
         none,
         "Recording timestamp",
         "GazePointX",
         "GazePointY"},
        {{"gaze_timestamp", "world_index", "confidence", "gaze_point_3d_x", "gaze_point_3d_y", "eye_center0_3d_x",
          "eye_center0_3d_y", "gaze_normal0_x", "gaze_normal0_y", "norm_pos_x", "norm_pos_y"},
         none,
         "gaze_timestamp",
         "norm_pos_x",
         "norm_pos_y"},
        {{"Time", "L Raw X [px]", "L Raw Y [px]", "L POR X [px]", "L POR Y [px]"},
         none,
         "Time",
         "L POR X [px]",
         "L POR Y [px]"},
        {{"RecordingTimestamp", "LocalTimeStamp", "GazePointX (MCSpx)", "GazePointY (MCSpx)", "GazePointX (ADCSpx)",
          "GazePointY (ADCSpx)", "CamLeftX", "CamLeftY"},
         none,
         "RecordingTimestamp",
         "GazePointX (ADCSpx)",
         "GazePointY (ADCSpx)"},
        {{"CNT", "TIME(2023/05/04 10:15:30.125)", "TIMETICK(f=10000000)", "FPOGX", "FPOGY", "BPOGX", "BPOGY", "CX",
          "CY"},
         none,
         "TIME(2023/05/04 10:15:30.125)",
         "BPOGX",
         "BPOGY"},
        {{"x", "y", "t"}, none, "t", "x", "y"},
        {{"device_time", "logged_time", "time", "gaze_x", "gaze_y", "left_eye_cam_x", "left_eye_cam_y"},
         none,
         "time",
         "gaze_x",
         "gaze_y"},
        {{"T", "LX", "LY"},
         [](TrackerExportOptions& o) { o.timeColumn = "t", o.xColumn = "lx", o.yColumn = "LY"; },
         "T",
         "LX",
         "LY"},
        // One of the pair named, the other is its partner.
        {{"time", "L POR X [px]", "L POR Y [px]", "R POR X [px]", "R POR Y [px]"},
         [](TrackerExportOptions& o) { o.xColumn = "R POR X [px]"; },
         "time",
         "R POR X [px]",
         "R POR Y [px]"},
        {{"time", "px", "py"},
         none,
         "no column of the header looks like the gaze's x (\"time\", \"px\", \"py\"): --x",
         nullptr,
         nullptr},
        {{"time", "gaze x", "pupil y"}, none, "no column of the header looks like the gaze's y", nullptr, nullptr},
        {{"when", "x", "y"},
         none,
         "no column of the header looks like the time (\"when\", \"x\", \"y\"): --time NAME",
         nullptr,
         nullptr},
        {{"time", "x", "y"},
         [](TrackerExportOptions& o) { o.eye = kEyeLeft; },
         "no columns of the header look like the left eye's gaze (\"time\", \"x\", \"y\"): --x NAME and --y NAME",
         nullptr,
         nullptr},
        {{"time", "L POR X [px]", "L POR Y [px]"},
         [](TrackerExportOptions& o) { o.eye = kEyeMean; },
         "the header has only the left eye's gaze",
         nullptr,
         nullptr},
        {{"time", "x", "y"},
         [](TrackerExportOptions& o) { o.validColumn = "ok"; },
         "the header has no column \"ok\" (\"time\", \"x\", \"y\")",
         nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        std::string name;
        // The cases have no names, so the header itself, joined with bars, identifies the one that
        // failed.
        for (const std::string& h : c.header) name += "|" + h;
        TrackerExportOptions o = defaultExportOptions(800, 600);
        c.adjust(o);
        ColumnPlan plan;
        std::string error;
        bool planned = planColumns(c.header, false, o, &plan, &error);
        // Refused headers are settled here and skip the checks below, which would otherwise
        // compare with null names.
        if (!c.x) {
            EXPECT_FALSE(planned) << name;
            EXPECT_NE(error.find(c.time), std::string::npos) << name << "\n" << error;
            continue;
        }
        ASSERT_TRUE(planned) << name << ": " << error;
        // The plan must hold the name as the header spells it: with the option "t" and a header
        // "T", "T" is expected.
        EXPECT_EQ(plan.timeName, c.time) << name;
        EXPECT_EQ(plan.xName, c.x) << name;
        EXPECT_EQ(plan.yName, c.y) << name;
    }
}

// Records as common CSV readers read them: a quote opens a quoted field
// only at the field's start, quoted fields hold separators, doubled quotes
// and line breaks, and a quote that never closes costs its own line only.
TEST(TrackerExports, RowsFollowRfc4180) {
    // `lines` gives the line each row starts on, which differs from its number in the sequence
    // once a row spans lines or a blank line is passed over. `unclosed` is the number of quotes
    // that never close.
    struct Case {
        const char* name;
        std::string text;
        char separator;
        std::vector<std::vector<std::string>> rows;
        std::vector<int> lines;
        size_t unclosed;
    };
    const Case cases[] = {
        {"a quote inside an unquoted field",
         "1,a 17\" monitor,c\n2,6\" away\n",
         ',',
         {{"1", "a 17\" monitor", "c"}, {"2", "6\" away"}},
         {1, 2},
         0},
        {"quoted separators and doubled quotes",
         "\"a,b\",\"say \"\"hi\"\"\",c\n",
         ',',
         {{"a,b", "say \"hi\"", "c"}},
         {1},
         0},
        {"a quoted line break", "\"two\nlines\",x\nnext,y\n", ',', {{"two\nlines", "x"}, {"next", "y"}}, {1, 3}, 0},
        {"characters after the closing quote", "\"ab\"c,d\n", ',', {{"abc", "d"}}, {1}, 0},
        {"a quote after a space is a character", "1, \"a,b\"\n", ',', {{"1", " \"a", "b\""}}, {1}, 0},
        {"a quote that never closes",
         "1,\"never\n2,ok\n3,fine\n",
         ',',
         {{"1", "\"never"}, {"2", "ok"}, {"3", "fine"}},
         {1, 2, 3},
         1},
        // One that closes on a later line holds the lines between, as other readers take it.
        {"a quote that closes lines later", "1,\"a\n2,b\"\n3,c\n", ',', {{"1", "a\n2,b"}, {"3", "c"}}, {1, 3}, 0},
        {"CR LF and blank lines", "a;b\r\n\r\nc;d\r\n", ';', {{"a", "b"}, {"c", "d"}}, {1, 3}, 0},
        {"tabs", "a\t\"b\tc\"\td\n", '\t', {{"a", "b\tc", "d"}}, {1}, 0},
    };
    for (const Case& c : cases) {
        // The 1 is the number of the first line, from which the rows' line numbers are counted.
        RowReader r = rowReader(c.text.data(), c.text.data() + c.text.size(), 1, c.separator);
        TextRow row;
        std::vector<std::vector<std::string>> rows;
        std::vector<int> lines;
        // One `row` is filled again on each turn, so its fields are copied out before the next
        // call. The count of unclosed quotes is compared only after the loop, when the whole text
        // has been read.
        while (nextRow(r, &row)) {
            rows.push_back(row.fields);
            lines.push_back(row.line);
        }
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
        EXPECT_EQ(r.unclosedQuotes, c.unclosed) << c.name;
    }
}

// The issue's file: a stray quote once swallowed the rest ("Read 2
// rows", none dropped); every row is read, and a quote that never closes is
// said with its line.
TEST_F(DeckTest, GazeReadsEveryRowOfACsvWithQuotes) {
    DeckRun run = deck("gaze " + std::string(MARVIDO_SOURCE_DIR) +
                       "/tests/fixtures/trackers/rfc4180_inner_quotes.csv " + scratch + "/q.asc");
    ASSERT_EQ(run.status, 0) << run.output;
    // The count of rows, the count of samples written and the absence of "Dropped" are checked
    // together: a row swallowed by a quoted field would lower the first without being reported as
    // dropped.
    EXPECT_NE(run.output.find("Read 6 rows of"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Wrote " + scratch + "/q.asc: 6 samples over 50 ms."), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Dropped"), std::string::npos) << run.output;

    writeFile(scratch + "/open.csv", "time,x,y,note\n0,1,2,\"never closed\n10,3,4,ok\n20,5,6,fine\n");
    run = deck("gaze " + scratch + "/open.csv " + scratch + "/open.asc --units px");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Read 3 rows of"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Note: 1 row has a quote that never closes (the first at line 2)"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(": 3 samples over 20 ms."), std::string::npos) << run.output;
}

// EyeLink text in its other forms: one eye, samples without events, 2000 Hz
// stamps, the gaze's screen, and what it cannot be.
TEST(TrackerExports, EyeLinkTextInItsForms) {
    // Unlike the fixtures' table, `want` lists the samples in full, and an empty list means that
    // the text must be refused with the words in `says`. `missing` counts samples whose
    // coordinates are dots.
    struct Case {
        const char* name;
        std::string text;
        void (*adjust)(TrackerExportOptions&);
        std::vector<Sample> want;  // all of them; empty when refused
        size_t missing;
        const char* says;  // in the guesses, or the refusal's words
    };
    auto none = [](TrackerExportOptions&) {};
    const std::string rightEye =
        "START\t100 \tRIGHT\tSAMPLES\tEVENTS\nSAMPLES\tGAZE\tRIGHT\tRATE\t1000.00\n"
        "100\t  400.0\t  300.0\t 1000.0\t...\n101\t   .\t   .\t    0.0\t...\n"
        "102\t  410.0\t  310.0\t 1000.0\t...\n";
    // At 2000 Hz the whole-millisecond stamps come in pairs, and the second of each pair is half a
    // millisecond later: 100, 100, 101, 101 become 0, 0.5, 1, 1.5. Without headers, six values
    // after the time mean two eyes: the mean of 10, 20 and 30, 40 is 20, 30, and an eye with dots
    // leaves the other alone. GAZE_COORDS gives the last pixel, so 1599 and 1199 mean 1600 x 1200.
    const Case cases[] = {
        {"the right eye alone", rightEye, none, {{0, 400, 300}, {2, 410, 310}}, 1, "Eyes: the right eye's, the one"},
        {"the other eye asked for",
         rightEye,
         [](TrackerExportOptions& o) { o.eye = kEyeLeft; },
         {},
         0,
         "line 3: the file records the right eye only: --eye right takes it"},
        {"2000 Hz: two samples a millisecond",
         "SAMPLES\tGAZE\tLEFT\tRATE\t2000.00\n100\t1\t1\t1\n100\t2\t2\t1\n101\t3\t3\t1\n101\t4\t4\t1\n",
         none,
         {{0, 1, 1}, {0.5, 2, 2}, {1, 3, 3}, {1.5, 4, 4}},
         0,
         "(0.5 ms apart, 2000 Hz)"},
        {"samples only, both eyes told by their count",
         "100\t10\t20\t900\t30\t40\t900\n102\t.\t.\t0\t50\t60\t900\n104\t.\t.\t0\t.\t.\t0\n",
         none,
         {{0, 20, 30}, {2, 50, 60}},
         1,
         "Eyes: the mean"},
        {"the screen from GAZE_COORDS",
         "MSG\t10 GAZE_COORDS 0.00 0.00 1599.00 1199.00\n100\t800.0\t600.0\t900.0\n101\t1600.0\t1200.0\t900.0\n",
         none,
         {{0, 400, 300}, {1, 800, 600}},
         0,
         "1600 x 1200 (from the GAZE_COORDS message)"},
        {"floating times (-ftime)", "100.5\t1\t2\t3\n101.0\t4\t5\t6\n", none, {{0, 1, 2}, {0.5, 4, 5}}, 0, ""},
        {"HREF data",
         "SAMPLES\tHREF\tLEFT\tRATE\t500.00\n100\t-1200\t300\t900\n",
         none,
         {},
         0,
         "line 1: the samples are HREF data (head-referenced angles), not gaze on the screen"},
        {"time going backwards",
         "100\t1\t2\t3\n99\t4\t5\t6\n",
         none,
         {},
         0,
         "line 2: the time 99 is earlier than 100 at line 1"},
        {"events and no samples",
         "** CONVERTED FROM x.edf\nMSG\t100 TRIALID 1\nEFIX L\t100\t200\t100\n",
         none,
         {},
         0,
         "holds no sample lines"},
        {"columns named",
         "100\t1\t2\t3\n",
         [](TrackerExportOptions& o) { o.xColumn = "x"; },
         {},
         0,
         "leave out --time, --x, --y and --valid"},
    };
    for (const Case& c : cases) {
        TrackerExportOptions o = defaultExportOptions(800, 600);
        c.adjust(o);
        TrackerExport e;
        std::string error;
        bool read = readText(c.text, o, &e, &error);
        // Refusals are finished here, since the checks below need an export that was read.
        if (c.want.empty()) {
            EXPECT_FALSE(read) << c.name;
            EXPECT_NE(error.find(c.says), std::string::npos) << c.name << "\n" << error;
            continue;
        }
        ASSERT_TRUE(read) << c.name << ": " << error;
        EXPECT_NE(e.format.find("EyeLink"), std::string::npos) << c.name;
        // Needed beside expectSamples, which would not notice extra samples after those listed.
        EXPECT_EQ(e.track.samples.size(), c.want.size()) << c.name;
        EXPECT_EQ(e.droppedCoordinates, c.missing) << c.name;
        expectSamples(e, c.want, c.name);
        EXPECT_NE(allGuesses(e).find(c.says), std::string::npos) << c.name << "\n" << allGuesses(e);
    }
}

// Orientation, units, the tracker's screen and the deck's, each guessed and
// said, each set by its option; samples beyond the screen warned of.
TEST(TrackerExports, OrientationUnitsAndScreens) {
    // `want` may stop short of the full list, so only the samples it names are compared. `warned`
    // tells whether a warning must be present or must be absent, whichever phrase `says` looks
    // for.
    struct Case {
        const char* name;
        std::string text;
        void (*adjust)(TrackerExportOptions&);
        std::vector<Sample> want;
        const char* says;  // in the guesses or the warning
        bool warned;
    };
    auto none = [](TrackerExportOptions&) {};
    // Flipping takes y from the screen's height: 600 - 100 is 500. With Pupil's file kept
    // top-left, 0.75 stays 450 instead of becoming 150. Lowering the confidence bound to 0.1 lets
    // in the row at 0.42, which becomes time 0 and moves the former first sample to 4 ms. Of the
    // three pixel samples without a known screen, 1513 and 960 lie beyond 800, hence 66.7 %.
    const Case cases[] = {
        {"--y-up flips pixels over the screen",
         "time,x,y\n0,100,100\n10,200,500\n",
         [](TrackerExportOptions& o) { o.origin = kOriginBottomLeft; },
         {{0, 100, 500}, {10, 200, 100}},
         "y counts up from the bottom (as asked), so it is flipped",
         false},
        {"--origin top-left keeps Pupil's norm_pos_y",
         fixture("pupil_player_gaze_positions.csv"),
         [](TrackerExportOptions& o) { o.origin = kOriginTopLeft; },
         {{0, 400, 450}, {4, 200, 300}},
         "y counts down from the top (as asked)",
         true},
        {"normalised, a little beyond 0 to 1, told by the values",
         "time,x,y\n0,0.5,0.5\n10,1.02,-0.01\n20,0.25,0.75\n",
         none,
         {{0, 400, 300}, {10, 816, -6}, {20, 200, 450}},
         "Units: normalised (0 to 1 across the screen), since 100 % of the samples lie between -0.5 and 1.5",
         true},
        {"--units px where the names say normalised",
         "TIME,BPOGX,BPOGY,BPOGV\n0,0.5,0.5,1\n1,0.25,0.75,1\n",
         [](TrackerExportOptions& o) { o.units = kUnitsPixels; },
         {{0, 0.5, 0.5}, {1, 0.25, 0.75}},
         "Units: pixels, as asked",
         false},
        {"pixels from a larger screen, --screen given",
         "time,x,y\n0,1920,1080\n10,960,540\n",
         [](TrackerExportOptions& o) { o.screenWidth = 1920, o.screenHeight = 1080; },
         {{0, 800, 600}, {10, 400, 300}},
         "Screen: the tracker's 1920 x 1080 (as asked), scaled to the deck's 800 x 600 (x by 0.417, y by 0.556",
         false},
        {"pixels from a larger screen, not given",
         "time,x,y\n0,1513,900\n10,960,540\n20,400,300\n",
         none,
         {{0, 1513, 900}},
         "66.7 % of the 3 samples fall outside the deck's 800 x 600 screen (x from 400 to 1513, y from 300 to 900); "
         "if the tracker's screen was larger than the deck's, --screen WxH gives it",
         true},
        {"the deck's own size",
         "time,x,y\n0,0.5,0.5\n10,1,1\n",
         [](TrackerExportOptions& o) { o.deckWidth = 1600, o.deckHeight = 1200; },
         {{0, 800, 600}, {10, 1600, 1200}},
         "Screen: normalised coordinates span the deck's 1600 x 1200.",
         false},
        {"a lower bound of confidence",
         fixture("pupil_player_gaze_positions.csv"),
         [](TrackerExportOptions& o) { o.minConfidence = 0.1; },
         {{0, 720, 60}, {4, 400, 150}},
         "below 0.1 are dropped",
         true},
        {"time from the first valid sample",
         "time,x,y,valid\n607000,,,0\n607010,100,100,1\n607020,110,110,1\n",
         none,
         {{0, 100, 100}, {10, 110, 110}},
         "\"valid\" marks invalid",
         false},
    };
    for (const Case& c : cases) {
        TrackerExportOptions o = defaultExportOptions(800, 600);
        c.adjust(o);
        TrackerExport e;
        std::string error;
        ASSERT_TRUE(readText(c.text, o, &e, &error)) << c.name << ": " << error;
        expectSamples(e, c.want, c.name);
        EXPECT_NE(allGuesses(e).find(c.says), std::string::npos) << c.name << "\n" << allGuesses(e);
        // Checked both ways: a missing warning fails, and so does one given for samples that fit
        // the screen.
        EXPECT_EQ(!e.warning.empty(), c.warned) << c.name << ": " << e.warning;
    }
}

// The whole command on a tracker's file: what it found said line by line,
// the recording replaying from the first sample kept.
TEST_F(DeckTest, GazeSaysWhatItTookFromATrackersFile) {
    // The command gets the fixture's own path and not a copy, and only the recording goes to the
    // scratch folder.
    std::string dir = std::string(MARVIDO_SOURCE_DIR) + "/tests/fixtures/trackers/";
    DeckRun run = deck("gaze " + dir + "tobii_studio_with_metadata.tsv " + scratch + "/studio.asc");
    ASSERT_EQ(run.status, 0) << run.output;
    for (const std::string& line : std::vector<std::string>{
             "(tab-separated, after 12 lines of metadata; a Tobii Studio export): time \"RecordingTimestamp\", "
             "x \"GazePointX (ADCSpx)\", y \"GazePointY (ADCSpx)\".\n",
             "Passed over 1 row that is not a sample (messages, events, other sensors).\n",
             "The deck's screen: 800 x 600 (the demo deck's; the current folder has no overview picture that says)",
             "Dropped 2 rows (the first at line 16): 2 marked invalid by the tracker.\n",
             "Wrote " + scratch + "/studio.asc: 3 samples over 67 ms.\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    std::string problem;
    std::vector<Record> got = readRecording(scratch + "/studio.asc", &problem);
    EXPECT_EQ(problem, "");
    // Six rows less one event and two invalid leave three; the indexes below depend on it.
    ASSERT_EQ(got.size(), 3u);
    // Due from the first whole millisecond at or after 0, 33 and 67 ms.
    EXPECT_EQ(got[0].due, 0);
    EXPECT_EQ(got[1].due, 32);
    EXPECT_EQ(got[2].due, 66);

    // The deck's size from its talk, and the tracker's from the file.
    run = deck("gaze " + dir + "smi_idf_samples.txt " + scratch + "/smi.asc --deck " + demoDeck());
    // This run is given a deck, so the size must now come from its talk.toml. It is 800 x 600
    // again, so it is the reason in brackets that shows where the size was found.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The deck's screen: 800 x 600 (the size talk.toml gives)"), std::string::npos)
        << run.output;
    // The row counts as lost because there is no eye left to use. Where only the left eye is at 0,
    // 0, the right one is taken and the sample stays.
    EXPECT_NE(run.output.find("Dropped 1 row (the first at line 25): 1 lost (at 0, 0)."), std::string::npos)
        << run.output;
}
