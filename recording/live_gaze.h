// live_gaze.h - the gaze of an eye tracker, live: samples that take the
// mouse's place on slides that follow the mouse, while they are fresh.
//
// Two sources (the text of marvido's --gaze option):
//   udp:[ADDRESS:]PORT     listens on ADDRESS (default 127.0.0.1) for one
//                          sample a datagram: a line "X Y" in pixels of the
//                          display, or "norm X Y" in 0 to 1 of it; more
//                          fields after them are ignored; of several lines the
//                          last counts.
//   opengaze:[HOST:]PORT   connects to an Open Gaze server (default
//                          127.0.0.1:4242), asks it for the point of gaze and
//                          reads its <REC ... /> records: BPOGX, BPOGY with
//                          BPOGV; or else the mean of the valid eyes (LPOGX,
//                          LPOGY, LPOGV and RPOG...), or the one valid eye;
//                          or else FPOGX, FPOGY with FPOGV; 0 to 1 of the
//                          display. Gaps in CNT, or else in TIME,
//                          count samples lost. Comments, CDATA sections and
//                          processing instructions are skipped whole.
// An IPv6 address is written in brackets: udp:[::1]:5000. A tracker is
// calibrated on the whole display, so samples are mapped from it into the
// talk as the pointer is (display.h); with kGazeAreaTalk they are taken as
// the talk's own pixels, for a tracker calibrated on the talk's area alone.
//
// A valid sample counts from the poll that read it for the timeout (100 ms
// by default). Samples marked invalid (validity 0: a blink, the eyes lost)
// hold the last valid one while they keep coming, up to the blink hold (1 s
// by default) from the first of them; then, or when nothing at all has come
// for the timeout, the source has no gaze and the mouse takes over. Input
// that breaks the rules is dropped and counted, never stored beyond the
// caps below.
//
// Everything is non-blocking: pollLiveGaze reads what is pending, at most
// the caps a call, and a lost connection is tried again at most once a
// second. A host name is looked up off the poll (net.h), again every 5 s
// until it is found. The caller supplies the time (milliseconds, 32-bit wrapping), so
// any clock serves: the presentation's tick counter or a recorder's own.
//
// Use without the presentation (a recorder):
//   GazeSource source;
//   if (!parseGazeSource(text, &source)) ...usage error...
//   if (openLiveGaze(source, 100, now) == kLiveGazeNotThere) ...say liveGaze.problem once...
//   each step: pollLiveGaze(now); if (auto p = liveGazeAt(now)) ...p->x, p->y...
//   at the end: closeLiveGaze();
#pragma once

#include "platform/display.h"
#include "platform/net.h"
#include "recording/recording.h"

#include <cstddef>
#include <cstdint>
#include <optional>

constexpr int kGazeHostSize = 256;
constexpr int kDefaultOpenGazePort = 4242;
constexpr uint32_t kDefaultLiveGazeTimeoutMs = 100;
// Samples marked invalid hold the last valid one for up to this long.
constexpr uint32_t kDefaultBlinkHoldMs = 1000;

// Caps on the work and memory of one poll, whatever the peer sends.
constexpr int kMaxGazeDatagram = 1024;  // longer datagrams are dropped
constexpr int kMaxDatagramsPerPoll = 256;
constexpr int kMaxOpenGazeRecord = 4096;  // longer records are dropped
constexpr int kMaxStreamBytesPerPoll = 65536;

// A connection is tried at most this often; one that has not come about
// within the same time is given up and tried again.
constexpr uint32_t kReconnectIntervalMs = 1000;
// A connection that has brought nothing for this long (a tracker that went
// away without closing it) is made anew.
constexpr uint32_t kSilentConnectionMs = 5000;
// How long the start waits for the tracker to answer before it says that
// it is not there.
constexpr int kStartupConnectWaitMs = 500;
// A host name that was not found is looked up again this often; the start
// waits this long for the first lookup.
constexpr uint32_t kLookupIntervalMs = 5000;
constexpr int kStartupLookupWaitMs = 1000;
// A tracker that sent samples and has sent none for this long is quiet.
constexpr uint32_t kTrackerQuietMs = 1000;
// Status lines come at most this often.
constexpr uint32_t kStatusLineIntervalMs = 1000;

enum GazeProtocol { kGazeNoSource = 0, kGazeUdp = 1, kGazeOpenGaze = 2 };

struct GazeSource {
    GazeProtocol protocol;
    char host[kGazeHostSize];  // an address or name, without brackets
    int port;
};

// A sample as the tracker gave it: pixels of the display (or of the talk's
// screen, kGazeAreaTalk), or, when normalised, 0 to 1 of it.
struct RawGaze {
    double x, y;
    bool normalised;
};

// What one source has taken and dropped since it was opened.
struct LiveGazeCounts {
    uint64_t received;     // datagrams (udp) or bytes (opengaze) read
    uint64_t samples;      // valid samples read
    uint64_t invalid;      // samples marked invalid (a blink): the last valid one is held a while
    uint64_t lost;         // opengaze: samples the tracker made but never sent (gaps in CNT or TIME)
    uint64_t malformed;    // datagrams, records or runs of bytes between records that break the rules
    uint64_t oversized;    // datagrams or records longer than the caps
    uint64_t truncated;    // records cut off by the end of a connection
    uint64_t connections;  // opengaze: connections made
};

// Markup between records that is no record and is skipped whole.
enum OpenGazeSkip { kSkipNothing, kSkipComment, kSkipCdata, kSkipInstruction };

// The Open Gaze stream reader: bytes in, records out, in fixed memory.
struct OpenGazeReader {
    char record[kMaxOpenGazeRecord];
    int length;             // bytes of the record begun; 0 between records
    char quote;             // the quote of the attribute value being read, or 0
    bool discarding;        // the rest of an oversized record, up to its end
    OpenGazeSkip skipping;  // inside a comment, CDATA section or processing instruction
    char tail[2];           // its last two characters, to see its end
    bool inGarbage;         // bytes outside any record since the last one
    bool hasGaze;           // a valid sample was read since this was last cleared
    bool hasInvalid;        // a sample marked invalid was read since then
    bool newestInvalid;     // the newest sample read was marked invalid
    RawGaze gaze;           // the newest valid sample
    // The connection's last record counter (CNT) and time (TIME, seconds),
    // and the tracker's interval between samples as TIME shows it.
    bool hasCounter, hasTime;
    double lastCounter, lastTime, interval;
    LiveGazeCounts counts;  // of the whole source, datagrams included
};

enum LiveGazeStart { kLiveGazeReady, kLiveGazeNotThere };

// Where a sample's coordinates are: on the whole display, which the
// tracker is calibrated on (mapped into the talk as the pointer is), or on
// the talk's own screen.
enum GazeArea { kGazeAreaDisplay, kGazeAreaTalk };

// How a source takes its samples.
struct LiveGazeSettings {
    uint32_t timeoutMs = kDefaultLiveGazeTimeoutMs;  // how long a valid sample counts
    uint32_t blinkHoldMs = kDefaultBlinkHoldMs;      // how long samples marked invalid hold the last valid one
    GazeArea area = kGazeAreaDisplay;
};

// Where the tracker is, as the status line and a presenter's view say it.
enum TrackerState {
    kTrackerOff,      // no source open
    kTrackerWaiting,  // open, and nothing has come yet
    kTrackerLive,     // samples come (valid or marked invalid)
    kTrackerQuiet,    // samples came, and none for kTrackerQuietMs
    kTrackerLost,     // the connection went, or the address or port is not to be had
};

struct LiveGazeStatus {
    TrackerState state;
    bool connected;             // opengaze: connected; udp: listening
    uint32_t sampleAgeMs;       // since the newest sample of any kind; UINT32_MAX before the first
    uint32_t samplesPerSecond;  // valid and invalid, over the last whole second
    LiveGazeCounts counts;
};

struct LiveGaze {
    bool open;
    bool socketsStarted;  // WSAStartup succeeded
    GazeSource source;
    LiveGazeSettings settings;
    SOCKET socket;   // INVALID_SOCKET while there is none
    bool connected;  // opengaze: the commands are sent, records come
    bool resolved;   // the address below is known
    // A host name's lookup: under way (its number), when the last one
    // started, and how many have.
    bool lookingUp;
    int lookup;
    uint32_t lastLookup;
    uint32_t lookups;
    sockaddr_storage address;
    int addressLength;
    uint32_t lastAttempt;  // when the socket was last bound or connected
    uint32_t lastData;     // opengaze: when bytes last came
    bool hasSample;
    RawGaze sample;       // the newest valid sample
    uint32_t sampleTime;  // when it was read
    bool hasInput;        // any sample, valid or not, has come
    uint32_t inputTime;   // when the newest one was read
    // Samples marked invalid since the last valid one (a blink): since
    // when, and whether the last valid one was fresh then and is held.
    bool blinking;
    bool blinkHeld;
    uint32_t blinkSince;
    // The samples of the last whole second, for the rate.
    uint32_t rateStart;
    uint64_t inputsAtRateStart;
    uint32_t samplesPerSecond;
    // The state the last status line said, when, and the line not yet taken.
    bool notThereAtStart;
    TrackerState reported;
    uint32_t reportedAt;
    const char* dropReason;             // why the last connection went
    char news[kGazeHostSize + 192];     // the source named, what it did and why
    char problem[kGazeHostSize + 256];  // why the source is not there, for the one message at start
    OpenGazeReader reader;
};
extern LiveGaze liveGaze;

// ---- Parsers of outside input -------------------------------------------------------

// The text of --gaze; false when it is not one of the two forms above (with
// a port of 1 to 65535; opengaze's host and port may both be left out).
bool parseGazeSource(const char* text, GazeSource* source);
// The source written out in full, as messages name it.
void describeGazeSource(const GazeSource& source, char* text, size_t size);
// One datagram; false when it holds no sample by the rules above.
bool parseGazeDatagram(const char* data, size_t size, RawGaze* gaze);
// A number as the samples write it: an optional sign, digits with an
// optional fraction, an optional exponent; finite, and nothing else.
bool parseGazeNumber(const char* text, size_t length, double* value);

void resetOpenGazeReader(OpenGazeReader* reader);
// Reads bytes of the stream; each valid record's sample replaces reader->gaze.
void feedOpenGaze(OpenGazeReader* reader, const char* data, size_t size);
// The connection has ended: a record begun there is dropped.
void endOpenGaze(OpenGazeReader* reader);

// ---- The source ---------------------------------------------------------------------

// Opens the source; whether or not it is there, it is tried again from
// then on. Any source open before is closed first. For opengaze it waits up
// to kStartupConnectWaitMs for the tracker to answer.
LiveGazeStart openLiveGaze(const GazeSource& source, const LiveGazeSettings& settings, uint32_t now);
LiveGazeStart openLiveGaze(const GazeSource& source, uint32_t timeoutMs, uint32_t now);
// Reads what has come, reconnects when due.
void pollLiveGaze(uint32_t now);
// The newest valid sample as it came, if it is fresh at `now` or held
// through a blink.
std::optional<RawGaze> liveGazeSampleAt(uint32_t now);
// That sample in the talk's pixels, as the talk lies on the display now.
std::optional<GazePoint> liveGazeAt(uint32_t now);
// A sample in the talk's pixels. From the display: through the same
// mapping as the pointer, on the bars the talk's nearest edge. From the
// talk's area: as it is (normalised: of the talk's size), clamped only to
// the engine's range.
GazePoint rawGazeToTalk(const RawGaze& gaze, GazeArea area, const DisplayPlacement& placement);
// A sample as pixels of a screen of that size, clamped to the engine's range.
GazePoint rawGazeToScreen(const RawGaze& gaze, int screenWidth, int screenHeight);
void closeLiveGaze();
// Closes the source and forgets it, its counts included, as at the start.
void resetLiveGaze();
// The counts of the open (or last) source.
LiveGazeCounts liveGazeCounts();
// Where the tracker is at `now`; reads nothing.
LiveGazeStatus liveGazeStatus(uint32_t now);
// The socket whose input (or, while a connection is under way, whose
// readiness to write) the source waits for, for a loop that sleeps until
// input comes; INVALID_SOCKET while there is none (no source, an address
// still looked up, a reconnect not yet due). `writable` says which.
SOCKET liveGazeSocket(bool* writable);
// A line saying that the tracker went quiet, was lost or is back (without
// the program's name or a newline), at most one each kStatusLineIntervalMs;
// false when there is nothing new to say.
bool takeLiveGazeNews(char* line, size_t size);
// What the source took and dropped, as the line at the end says it;
// false when no source was opened.
bool describeLiveGazeCounts(char* line, size_t size);

// For the frame tick: polls the source at the tick counter's time and
// returns its fresh gaze in the talk's pixels; nothing (and no clock read)
// while no source is open.
std::optional<GazePoint> tickLiveGaze();
