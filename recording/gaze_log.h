// gaze_log.h - the talk's live gaze kept (marvido --log-gaze DIR): each
// visit of a slide as a recording in the talk's own format, named
// SECTION.SLIDE-VISIT.asc (2.4-1.asc: the first visit of slide 2.4), and
// talk-log.csv, a line for each slide shown with its time.
//
// A recording holds the tracker's valid samples in the talk's pixels, each
// due at the tick that read it by the slide's clock, as a replay counts
// it. Where the tracker's gaze ended and the mouse took over, a record at
// (kNoGazeMark, kNoGazeMark), off the screen, stands for no gaze; a visit
// without any sample is that one record.
//
// A recording is written as NAME.part and renamed when the slide changes,
// so that a crash loses at most the slide being shown (its .part holds what
// had gone to the disk). The records wait in fixed memory and go to the
// disk in idle time and at slide changes, never in a frame tick; when that
// memory is full, records are dropped and counted. A write that fails (a
// full disk) stops the log with one line; the talk goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr size_t kGazeLogBuffer = 262144;   // bytes of records waiting for the disk
constexpr size_t kGazeLogChunk = 65536;     // the most one idle step writes
constexpr uint32_t kGazeLogFlushMs = 1000;  // records are not kept back longer than this
constexpr int kNoGazeMark = -1000;
constexpr char kTalkLogName[] = "talk-log.csv";
constexpr int kGazeLogFolderSize = 4096;
// Slides numbered beyond these share one count of visits.
constexpr int kGazeLogSections = 8;
constexpr int kGazeLogSlides = 128;

struct GazeLog {
    bool open;
    char folder[kGazeLogFolderSize];
    FILE* csv;
    uint32_t startTick;  // the origin of talk-log.csv's times
    // The visit being logged: its slide and number, its file, and the
    // slide's clock.
    bool visiting;
    int section, slide, visit;
    char name[48];
    FILE* file;
    uint32_t slideStart;
    bool headerWritten;       // the header (with the first due time) is in the buffer
    bool holding;             // a record waits for the next one's due time
    int heldX, heldY;         // that record's point
    bool inGaze;              // the newest record is a sample, not the mark
    bool sampleSeen;          // lastSampleTime holds the newest sample taken
    uint32_t lastSampleTime;  // the live source's read time of it
    uint64_t records;         // of the whole log
    uint64_t dropped;         // records that found the buffer full
    int recordings;           // finished and renamed
    char pending[kGazeLogBuffer];
    size_t pendingLength;
    uint32_t pendingSince;  // when the oldest waiting byte came
    uint16_t visits[kGazeLogSections][kGazeLogSlides];
    uint16_t otherVisits;
    char problem[kGazeLogFolderSize + 256];  // why the log could not start, or stopped
    bool stopNews;                           // the stop is to be said
};
extern GazeLog gazeLog;

// Starts the log in the folder (made when it is not there); false, with
// gazeLog.problem saying why, when it cannot be written or already holds a
// log.
bool openGazeLog(const char* folder, uint32_t now);
// A slide is shown: the visit before is finished and written, a new one
// starts with the slide's clock at slideStart.
void gazeLogSlideShown(int section, int slide, uint32_t slideStart, uint32_t now);
// Each frame tick, after the live source was read: its new sample, or the
// end of its gaze.
void gazeLogTick(uint32_t now);
// In idle time: waiting records to the disk, a bounded amount.
void gazeLogIdle(uint32_t now);
// The last visit finished and written, the log closed.
void closeGazeLog(uint32_t now);
// Closes the log and forgets it, as at the start.
void resetGazeLog();
// The line that says the log stopped (without the program's name), once.
bool takeGazeLogNews(char* line, size_t size);
