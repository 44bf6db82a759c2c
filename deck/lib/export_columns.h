// export_columns.h - the columns of a tracker's export found by their
// names: the file's kind, the time, the gaze (combined or each eye's) and
// what says whether a sample is valid.
#pragma once

#include "deck/lib/export_samples.h"

#include <string>
#include <vector>

// A header's column name taken apart: "GazePointLeftX (ADCSpx)" has the
// words gaze, point, left, x and the unit "adcspx"; "gaze_y_px" the words
// gaze, y and the unit "px".
struct ColumnName {
    std::string text;                // as in the header, without spaces at either end
    std::vector<std::string> words;  // lower case, camel case split, without the unit
    std::string unit;                // lower case: what brackets hold, or a trailing unit word
    std::string squeezed;            // the whole text's letters and digits, lower case
};
ColumnName analyseColumn(const std::string& text);

enum ExportFormat {
    kFormatGeneric,
    kFormatPupilPlayer,
    kFormatPupilSurface,
    kFormatPupilCloud,
    kFormatTobiiProLab,
    kFormatTobiiStudio,
    kFormatGazepoint,
    kFormatSmi,
    kFormatEyeLinkReport,
    kFormatIoHub,
};
// What the header (and the metadata before it: SMI's "## [iView]") looks
// like, and a name for it ("" for none known).
ExportFormat exportFormat(const std::vector<ColumnName>& header, bool smiMetadata);
const char* formatName(ExportFormat format);

// How a validity column marks a valid sample: 1, true or valid (and 0,
// false, invalid or empty not); or Tobii Studio's codes, 0 (certain) to 4
// (eye not found), of which 0 and 1 count as valid.
enum ValidityKind { kValidityFlag, kValidityTobiiCode };

struct ValidityColumn {
    int column;
    ValidityKind kind;
};

// One gaze point of a row: its columns and those that say it is valid (any
// one valid is enough; none: every sample is).
struct GazeColumns {
    int x, y;
    std::vector<ValidityColumn> validity;
    // ioHub's status holds two digits, 2 marking an eye invalid: -1 none, 0
    // the whole status (0 is valid), 1 its tens (the left eye), 2 its units
    // (the right eye).
    int statusDigit;
};

struct ColumnPlan {
    ExportFormat format;
    int time;
    GazeColumns gaze[2];  // the one read, or the left and right eyes' when `mean`
    bool mean;            // the mean of both, or the one that is valid
    int confidence;       // -1 when none
    int status;           // ioHub's
    int worn, blink;      // Pupil Cloud's: not worn, or in a blink, is invalid
    int type;             // SMI's "Type": only SMP rows are samples
    int sensor;           // Tobii Pro Lab's "Sensor": only the eye tracker's rows are samples
    std::vector<int> events;  // a row with one of these and no coordinates is an event, not a sample
    bool zeroIsLost;          // SMI writes lost samples at 0, 0
    int screenWidthColumn, screenHeightColumn;  // Tobii Pro Lab's recording resolution
    std::string timeName, xName, yName;         // for the summary
    std::string validityText, eyesText;         // the guesses' lines
    FileFacts facts;                            // what the names say of units, orientation and time
};

// The plan for the header; false with a message when a column cannot be
// found (the header's columns listed, and the option that names one).
bool planColumns(const std::vector<std::string>& header, bool smiMetadata, const TrackerExportOptions& options,
                 ColumnPlan* plan, std::string* error);

// "\"a\", \"b\", ...": the header's first columns, for messages.
std::string headerList(const std::vector<std::string>& header);
