// gaze_log.cpp - the talk's live gaze as recordings, buffered in fixed
// memory and written outside the frame ticks.
#include "recording/gaze_log.h"

#include "platform/display.h"
#include "platform/files.h"
#include "recording/live_gaze.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

GazeLog gazeLog;

namespace {

// A path of the log's folder (openGazeLog keeps room for the names).
void pathOf(const char* name, const char* suffix, char* path, size_t size) {
    if (std::snprintf(path, size, "%s/%s%s", gazeLog.folder, name, suffix) >= int(size)) path[0] = '\0';
}

// The log's problem in words, cut to fit.
void setProblem(const std::string& text) {
    GazeLog& l = gazeLog;
    size_t n = text.size() < sizeof l.problem ? text.size() : sizeof l.problem - 1;
    std::memcpy(l.problem, text.data(), n);
    l.problem[n] = '\0';
}

// Stops the log for good: one line says why; what was being written is
// taken away, so that no file is left cut short under its own name.
void stopLog(const char* what, const char* name, int error) {
    GazeLog& l = gazeLog;
    setProblem(std::string("the gaze log in ") + l.folder + " stopped: cannot " + what + " " + name + " (" +
               std::strerror(error) + "); the talk goes on");
    l.stopNews = true;
    if (l.file) {
        std::fclose(l.file);
        char part[kGazeLogFolderSize + 64];
        pathOf(l.name, ".part", part, sizeof part);
        std::remove(part);
    }
    if (l.csv) std::fclose(l.csv);
    l.file = l.csv = nullptr;
    l.open = l.visiting = false;
    l.pendingLength = 0;
}

// Room a visit's last record always finds.
constexpr size_t kLastLineRoom = 96;

// Appends a line to the waiting records; false when there is no room (the
// last line of a visit may use the room kept for it).
bool append(const char* text, uint32_t now, bool last = false) {
    GazeLog& l = gazeLog;
    size_t n = std::strlen(text);
    if (l.pendingLength + n + (last ? 0 : kLastLineRoom) > sizeof l.pending) return false;
    if (l.pendingLength == 0) l.pendingSince = now;
    std::memcpy(l.pending + l.pendingLength, text, n);
    l.pendingLength += n;
    return true;
}

// Writes up to `most` waiting bytes; false when the write failed (the log
// is then stopped).
bool writePending(size_t most) {
    GazeLog& l = gazeLog;
    size_t n = l.pendingLength < most ? l.pendingLength : most;
    if (n == 0) return true;
    if (std::fwrite(l.pending, 1, n, l.file) != n || std::fflush(l.file) != 0) {
        stopLog("write", l.name, errno ? errno : EIO);
        return false;
    }
    std::memmove(l.pending, l.pending + n, l.pendingLength - n);
    l.pendingLength -= n;
    return true;
}

// The due time that shows a record from the tick `t` ms into the slide: a
// record is shown once the slide's time exceeds its due time.
long dueAt(uint32_t t) { return t == 0 ? 0 : long(t) - 1; }

// A record at (x, y) from `t` ms into the slide. The one before it is
// written now that its next due time is known.
void addRecord(uint32_t t, int x, int y, uint32_t now) {
    GazeLog& l = gazeLog;
    char line[96];
    if (!l.headerWritten) std::snprintf(line, sizeof line, "0 %ld\n", dueAt(t));
    else std::snprintf(line, sizeof line, "%d %d 0 %ld\n", l.heldX, l.heldY, dueAt(t));
    if (!append(line, now)) {
        ++l.dropped;
        if (!l.headerWritten) return;
    }
    l.headerWritten = true;
    l.holding = true;
    l.heldX = x;
    l.heldY = y;
    l.inGaze = x != kNoGazeMark || y != kNoGazeMark;
    ++l.records;
}

// The visit's last record, all of it on the disk, and the file under its
// own name.
void finishVisit(uint32_t now) {
    GazeLog& l = gazeLog;
    if (!l.visiting) return;
    l.visiting = false;
    // The replay ends when its last record falls due: the visit's end, its
    // last sample or mark shown up to there.
    if (!l.headerWritten) addRecord(0, kNoGazeMark, kNoGazeMark, now);
    uint32_t end = now - l.slideStart;
    addRecord(int32_t(end) < 0 ? 0 : end, kNoGazeMark, kNoGazeMark, now);
    char line[kLastLineRoom];
    std::snprintf(line, sizeof line, "%d %d 0 -1\n", l.heldX, l.heldY);
    append(line, now, true);
    if (!writePending(l.pendingLength)) return;
    FILE* f = l.file;
    l.file = nullptr;
    char part[kGazeLogFolderSize + 64], whole[kGazeLogFolderSize + 64];
    pathOf(l.name, "", whole, sizeof whole);
    pathOf(l.name, ".part", part, sizeof part);
    if (std::fclose(f) != 0) {
        int error = errno;
        std::remove(part);
        stopLog("write", l.name, error);
        return;
    }
    if (std::rename(part, whole) != 0) {
        int error = errno;
        std::remove(part);
        stopLog("name", l.name, error);
        return;
    }
    ++l.recordings;
}

// The visit's number: 1 for a slide's first.
int nextVisit(int section, int slide) {
    GazeLog& l = gazeLog;
    bool known = section >= 0 && section < kGazeLogSections && slide >= 0 && slide < kGazeLogSlides;
    uint16_t& count = known ? l.visits[section][slide] : l.otherVisits;
    if (count < UINT16_MAX) ++count;
    return count;
}

// A line of talk-log.csv: the talk's time, the time of day, and what.
bool writeCsvLine(uint32_t now, const char* what) {
    GazeLog& l = gazeLog;
    char clock[32] = "";
    std::time_t t = std::time(nullptr);
    if (const std::tm* utc = std::gmtime(&t)) std::strftime(clock, sizeof clock, "%Y-%m-%dT%H:%M:%SZ", utc);
    if (std::fprintf(l.csv, "%lu,%s,%s\n", (unsigned long)(now - l.startTick), clock, what) < 0 ||
        std::fflush(l.csv) != 0) {
        stopLog("write", kTalkLogName, errno ? errno : EIO);
        return false;
    }
    return true;
}

}  // namespace

bool openGazeLog(const char* folder, uint32_t now) {
    resetGazeLog();
    GazeLog& l = gazeLog;
    if (std::strlen(folder) + 64 >= sizeof l.folder) {
        std::strcpy(l.problem, "the gaze log's folder name is too long");
        return false;
    }
    std::strcpy(l.folder, folder);
    int error = makeFolder(folder);
    if (error != 0 && error != EEXIST) {
        setProblem(std::string("cannot make the gaze log's folder ") + folder + " (" + std::strerror(error) + ")");
        return false;
    }
    char path[kGazeLogFolderSize + 64];
    pathOf(kTalkLogName, "", path, sizeof path);
    l.csv = createNewFile(path);
    if (!l.csv) {
        error = errno;
        if (error == EEXIST)
            setProblem(std::string(folder) + " already holds a gaze log (" + kTalkLogName +
                       "); give the talk's gaze a folder of its own");
        else setProblem(std::string("cannot write the gaze log in ") + folder + " (" + std::strerror(error) + ")");
        return false;
    }
    l.open = true;
    l.startTick = now;
    if (std::fputs("talk_ms,utc,slide,visit,recording\n", l.csv) < 0 || std::fflush(l.csv) != 0) {
        stopLog("write", kTalkLogName, errno ? errno : EIO);
        l.stopNews = false;
        return false;
    }
    return true;
}

void gazeLogSlideShown(int section, int slide, uint32_t slideStart, uint32_t now) {
    GazeLog& l = gazeLog;
    if (!l.open) return;
    finishVisit(now);
    if (!l.open) return;
    l.section = section;
    l.slide = slide;
    l.visit = nextVisit(section, slide);
    if (std::snprintf(l.name, sizeof l.name, "%d.%d-%d.asc", section, slide, l.visit) >= int(sizeof l.name)) return;
    char part[kGazeLogFolderSize + 64], row[96];
    pathOf(l.name, ".part", part, sizeof part);
    if (std::snprintf(row, sizeof row, "%d.%d,%d,%s", section, slide, l.visit, l.name) >= int(sizeof row)) return;
    if (!writeCsvLine(now, row)) return;
    l.file = createNewFile(part);
    if (!l.file) {
        stopLog("make", part, errno);
        return;
    }
    l.visiting = true;
    l.slideStart = slideStart;
    l.headerWritten = l.holding = l.inGaze = false;
    l.pendingLength = 0;
    // The gaze the window takes when the slide begins, from its first tick.
    const LiveGaze& g = liveGaze;
    l.sampleSeen = g.hasSample;
    l.lastSampleTime = g.sampleTime;
    if (liveGazeSampleAt(now)) {
        GazePoint p = rawGazeToTalk(g.sample, g.settings.area, displayPlacement());
        addRecord(0, p.x, p.y, now);
    }
}

void gazeLogTick(uint32_t now) {
    GazeLog& l = gazeLog;
    if (!l.visiting) return;
    const LiveGaze& g = liveGaze;
    uint32_t t = now - l.slideStart;
    // Before the slide's clock started (a sample read in the tick that
    // changed the slide): its first millisecond.
    if (int32_t(t) < 0) t = 0;
    if (g.hasSample && (!l.sampleSeen || g.sampleTime != l.lastSampleTime)) {
        l.sampleSeen = true;
        l.lastSampleTime = g.sampleTime;
        uint32_t at = g.sampleTime - l.slideStart;
        if (int32_t(at) < 0) at = 0;
        GazePoint p = rawGazeToTalk(g.sample, g.settings.area, displayPlacement());
        addRecord(at, p.x, p.y, now);
    } else if (l.inGaze && !liveGazeSampleAt(now)) {
        addRecord(t, kNoGazeMark, kNoGazeMark, now);
    }
}

void gazeLogIdle(uint32_t now) {
    GazeLog& l = gazeLog;
    if (!l.visiting || l.pendingLength == 0) return;
    if (l.pendingLength < kGazeLogChunk && now - l.pendingSince < kGazeLogFlushMs) return;
    writePending(kGazeLogChunk);
    if (l.pendingLength > 0) l.pendingSince = now;
}

void closeGazeLog(uint32_t now) {
    GazeLog& l = gazeLog;
    if (!l.open) return;
    finishVisit(now);
    if (!l.open) return;
    writeCsvLine(now, "end,,");
    if (l.csv && std::fclose(l.csv) != 0) stopLog("write", kTalkLogName, errno);
    l.csv = nullptr;
    l.open = false;
}

void resetGazeLog() {
    GazeLog& l = gazeLog;
    if (l.file) std::fclose(l.file);
    if (l.csv) std::fclose(l.csv);
    // Plain data, too large to be built on the stack and copied.
    std::memset(&l, 0, sizeof l);
}

bool takeGazeLogNews(char* line, size_t size) {
    GazeLog& l = gazeLog;
    if (!l.stopNews) return false;
    l.stopNews = false;
    std::snprintf(line, size, "%s", l.problem);
    return true;
}
