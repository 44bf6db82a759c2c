// live_gaze.cpp - the gaze of an eye tracker, live: the two sources, their
// parsers and the freshness of their samples.
#include "recording/live_gaze.h"

#include "engine/engine.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

LiveGaze liveGaze = {};

namespace {

// The client's side of the Open Gaze conversation: the point of gaze, best
// and fixation, with the record counter and the time, and then the data
// stream itself.
const char kOpenGazeCommands[] =
    "<SET ID=\"ENABLE_SEND_COUNTER\" STATE=\"1\" />\r\n"
    "<SET ID=\"ENABLE_SEND_TIME\" STATE=\"1\" />\r\n"
    "<SET ID=\"ENABLE_SEND_POG_BEST\" STATE=\"1\" />\r\n"
    "<SET ID=\"ENABLE_SEND_POG_FIX\" STATE=\"1\" />\r\n"
    "<SET ID=\"ENABLE_SEND_DATA\" STATE=\"1\" />\r\n";

constexpr size_t kMaxNumberLength = 64;
constexpr int kStreamChunk = 16384;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// ---- The source's text ----------------------------------------------------------

bool parsePort(const char* text, size_t length, int* port) {
    if (length == 0 || length > 5) return false;
    int value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > 65535) return false;
    *port = value;
    return true;
}

// A host name or IPv4 address (letters, digits, '.', '-', '_'), or inside
// brackets an IPv6 address (hex digits, ':', '.', and '%' with a zone).
bool copyHost(const char* text, size_t length, bool bracketed, char* host) {
    if (length == 0 || length >= size_t(kGazeHostSize)) return false;
    for (size_t i = 0; i < length; ++i) {
        char c = text[i];
        bool ok =
            isLetter(c) || isDigit(c) || c == '.' || (bracketed ? (c == ':' || c == '%') : (c == '-' || c == '_'));
        if (!ok) return false;
    }
    std::memcpy(host, text, length);
    host[length] = '\0';
    return true;
}

// ---- Numbers and records ----------------------------------------------------------

enum RecordKind { kRecordMalformed, kRecordOther, kRecordNoGaze, kRecordValidGaze, kRecordInvalidGaze };

// The attributes a record's gaze is read from: best, each eye, fixation,
// each point with its validity; then the record's counter and time.
// clang-format off
enum GazeAttribute {
    kBestX, kBestY, kBestValid,
    kLeftX, kLeftY, kLeftValid,
    kRightX, kRightY, kRightValid,
    kFixX, kFixY, kFixValid,
    kCounter, kTime,
    kGazeAttributes
};
const char* const kGazeAttributeNames[kGazeAttributes] = {
    "BPOGX", "BPOGY", "BPOGV",
    "LPOGX", "LPOGY", "LPOGV",
    "RPOGX", "RPOGY", "RPOGV",
    "FPOGX", "FPOGY", "FPOGV",
    "CNT", "TIME",
};
// clang-format on

// A counter or time that moves on by more than this is a stream started
// anew, not samples lost.
constexpr double kMaxCounterGap = 1e6;
constexpr double kMaxTimeGapSeconds = 60;
// Shorter steps of TIME than this (100 kHz) say nothing of the rate.
constexpr double kMinSampleInterval = 1e-5;

bool isNameStart(char c) { return isLetter(c) || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '.' || c == '-'; }

bool sameName(const char* text, size_t length, const char* name) {
    return std::strlen(name) == length && std::memcmp(text, name, length) == 0;
}

// An entity or character reference at text[i] ('&'): its length, or 0 when
// it is none. References are never expanded: the numbers do not use them.
size_t referenceLength(const char* text, size_t i, size_t end) {
    size_t j = i + 1;
    while (j < end && j - i <= 10 && (isLetter(text[j]) || isDigit(text[j]) || text[j] == '#')) ++j;
    if (j == i + 1 || j >= end || text[j] != ';') return 0;
    return j - i + 1;
}

// The gaze attributes' values of a record, where it has them.
struct GazeValues {
    const char* value[kGazeAttributes];
    size_t length[kGazeAttributes];
};

// The quoted value at text[*i] up to its closing quote, which *i is left
// after. False when it has no closing quote before `end`, or holds a '<' or
// an '&' that is no reference.
bool skipValue(const char* text, size_t* i, size_t end) {
    char quote = text[(*i)++];
    while (*i < end && text[*i] != quote) {
        if (text[*i] == '<') return false;
        if (text[*i] == '&') {
            size_t n = referenceLength(text, *i, end);
            if (n == 0) return false;
            *i += n;
        } else {
            ++*i;
        }
    }
    if (*i == end) return false;
    ++*i;
    return true;
}

// The attributes from text[i] to `end`: (blank ATTRIBUTE="VALUE")* blank*,
// keeping the gaze ones; false when they break the rules.
bool readAttributes(const char* text, size_t i, size_t end, GazeValues* gaze) {
    *gaze = {};
    for (;;) {
        size_t blanks = 0;
        while (i < end && isBlank(text[i])) ++i, ++blanks;
        if (i == end) return true;
        if (blanks == 0 || !isNameStart(text[i])) return false;
        size_t attributeStart = i;
        while (i < end && isNameChar(text[i])) ++i;
        size_t attributeLength = i - attributeStart;
        while (i < end && isBlank(text[i])) ++i;
        if (i == end || text[i] != '=') return false;
        ++i;
        while (i < end && isBlank(text[i])) ++i;
        if (i == end || (text[i] != '"' && text[i] != '\'')) return false;
        size_t valueStart = i + 1;
        if (!skipValue(text, &i, end)) return false;
        for (int a = 0; a < kGazeAttributes; ++a) {
            if (!sameName(text + attributeStart, attributeLength, kGazeAttributeNames[a])) continue;
            if (gaze->value[a]) return false;  // twice
            gaze->value[a] = text + valueStart;
            gaze->length[a] = i - 1 - valueStart;
        }
    }
}

// What a record holds besides being well formed.
struct RecordFields {
    RecordKind kind;
    RawGaze gaze;  // for kRecordValidGaze
    bool hasCounter, hasTime;
    double counter, time;
};

// The point of one attribute triple (X, Y and an optional validity).
RecordKind pointOfRecord(const GazeValues& v, int first, RawGaze* gaze) {
    double x, y, valid = 1;
    if (!parseGazeNumber(v.value[first], v.length[first], &x) ||
        !parseGazeNumber(v.value[first + 1], v.length[first + 1], &y))
        return kRecordMalformed;
    if (v.value[first + 2] && !parseGazeNumber(v.value[first + 2], v.length[first + 2], &valid))
        return kRecordMalformed;
    if (valid == 0) return kRecordInvalidGaze;
    *gaze = {x, y, true};
    return kRecordValidGaze;
}

bool hasPoint(const GazeValues& v, int first) { return v.value[first] && v.value[first + 1]; }

// The eyes' points where a record has no best one: the mean of the valid
// ones, or the one that is valid; invalid when neither is.
RecordKind eyesOfRecord(const GazeValues& v, RawGaze* gaze) {
    RawGaze eye[2];
    int valid = 0;
    for (int first : {int(kLeftX), int(kRightX)}) {
        if (!hasPoint(v, first)) continue;
        RecordKind kind = pointOfRecord(v, first, &eye[valid]);
        if (kind == kRecordMalformed) return kind;
        if (kind == kRecordValidGaze) ++valid;
    }
    if (valid == 0) return kRecordInvalidGaze;
    *gaze = eye[0];
    if (valid == 2) *gaze = {(eye[0].x + eye[1].x) / 2, (eye[0].y + eye[1].y) / 2, true};
    return kRecordValidGaze;
}

// The record's gaze: best, else the eyes', else fixation, with its
// validity when given; and its counter and time when it has them.
RecordKind fieldsOfRecord(const GazeValues& v, RecordFields* f) {
    for (int a : {int(kCounter), int(kTime)}) {
        double value = 0;
        if (!v.value[a]) continue;
        if (!parseGazeNumber(v.value[a], v.length[a], &value)) return kRecordMalformed;
        if (a == kCounter) f->hasCounter = true, f->counter = value;
        else f->hasTime = true, f->time = value;
    }
    if (hasPoint(v, kBestX)) return pointOfRecord(v, kBestX, &f->gaze);
    if (hasPoint(v, kLeftX) || hasPoint(v, kRightX)) return eyesOfRecord(v, &f->gaze);
    if (hasPoint(v, kFixX)) return pointOfRecord(v, kFixX, &f->gaze);
    return kRecordNoGaze;
}

// One record as a whole: "<NAME" (blank ATTRIBUTE="VALUE")* blank* "/>",
// values in double or single quotes. Anything else (declarations, end
// tags, an open tag) is malformed.
void parseRecord(const char* text, size_t length, RecordFields* f) {
    *f = {};
    f->kind = kRecordMalformed;
    if (length < 3 || text[0] != '<' || text[length - 1] != '>' || text[length - 2] != '/') return;
    for (size_t i = 0; i < length; ++i)
        if ((unsigned char)text[i] < 0x20 && !isBlank(text[i])) return;
    size_t end = length - 2;  // the "/>"
    size_t i = 1;
    if (!isNameStart(text[i])) return;
    size_t nameStart = i;
    while (i < end && isNameChar(text[i])) ++i;
    bool isRec = sameName(text + nameStart, i - nameStart, "REC");
    GazeValues values;
    if (!readAttributes(text, i, end, &values)) return;
    f->kind = isRec ? fieldsOfRecord(values, f) : kRecordOther;
    if (f->kind == kRecordMalformed) f->hasCounter = f->hasTime = false;
}

// Samples the tracker made but never sent, from the gaps in its record
// counter, or else in its time, measured in the tracker's own interval.
void countLost(OpenGazeReader* r, const RecordFields& f) {
    if (f.hasCounter) {
        double gap = f.counter - r->lastCounter - 1;
        if (r->hasCounter && gap > 0 && gap <= kMaxCounterGap) r->counts.lost += uint64_t(gap);
        r->hasCounter = true;
        r->lastCounter = f.counter;
        return;
    }
    if (!f.hasTime) return;
    double step = f.time - r->lastTime;
    bool counted = r->hasTime && step >= kMinSampleInterval && step <= kMaxTimeGapSeconds;
    r->hasTime = true;
    r->lastTime = f.time;
    if (!counted) return;
    if (r->interval == 0) {
        r->interval = step;
        return;
    }
    // Steps within half an interval more are the rate, with its jitter,
    // followed slowly; longer ones are samples missing.
    if (step < 1.5 * r->interval) {
        r->interval += (step - r->interval) / 8;
        return;
    }
    double missing = std::floor(step / r->interval + 0.5) - 1;
    if (missing > 0) r->counts.lost += uint64_t(missing);
}

void takeRecord(OpenGazeReader* r) {
    RecordFields f;
    parseRecord(r->record, size_t(r->length), &f);
    switch (f.kind) {
    case kRecordMalformed: ++r->counts.malformed; break;
    case kRecordValidGaze:
        ++r->counts.samples;
        r->gaze = f.gaze;
        r->hasGaze = true;
        r->newestInvalid = false;
        break;
    case kRecordInvalidGaze:
        ++r->counts.invalid;
        r->hasInvalid = true;
        r->newestInvalid = true;
        break;
    case kRecordOther:
    case kRecordNoGaze: break;
    }
    countLost(r, f);
    r->length = 0;
    r->quote = 0;
}

void beginRecord(OpenGazeReader* r) {
    r->record[0] = '<';
    r->length = 1;
    r->quote = 0;
    r->inGarbage = false;
}

// Markup that holds no record: its opening, and the two characters its
// end ('>') follows ('\0': any).
struct SkippedMarkup {
    const char* opening;
    char before[2];
};
const SkippedMarkup kSkippedMarkup[] = {
    {"", {0, 0}},               // kSkipNothing
    {"<!--", {'-', '-'}},       // kSkipComment
    {"<![CDATA[", {']', ']'}},  // kSkipCdata
    {"<?", {'\0', '?'}},        // kSkipInstruction
};

// Whether the record begun is the opening of a comment, a CDATA section
// or a processing instruction; if so, it is skipped from here to its end.
bool beginSkipping(OpenGazeReader* r) {
    for (int k = kSkipComment; k <= kSkipInstruction; ++k) {
        const char* opening = kSkippedMarkup[k].opening;
        if (size_t(r->length) != std::strlen(opening) || std::memcmp(r->record, opening, size_t(r->length))) continue;
        r->skipping = OpenGazeSkip(k);
        r->tail[0] = r->tail[1] = '\0';
        r->length = 0;
        return true;
    }
    return false;
}

// A character of skipped markup; the markup ends at its closing '>'.
void skipMarkup(OpenGazeReader* r, char c) {
    const char* before = kSkippedMarkup[r->skipping].before;
    if (c == '>' && (!before[0] || r->tail[0] == before[0]) && r->tail[1] == before[1]) {
        r->skipping = kSkipNothing;
        return;
    }
    r->tail[0] = r->tail[1];
    r->tail[1] = c;
}

// ---- Sockets --------------------------------------------------------------------------

const char* socketErrorText(int error) {
    switch (error) {
    case WSAECONNREFUSED: return "connection refused";
    case WSAETIMEDOUT: return "timed out";
    case WSAENETUNREACH:
    case WSAEHOSTUNREACH: return "unreachable";
    case WSAEADDRINUSE: return "the port is in use";
    case WSAEADDRNOTAVAIL: return "no such address here";
    case WSAEACCES: return "not allowed";
    case WSAECONNRESET: return "connection reset";
    }
    return "socket error";
}

void setProblem(LiveGaze& g, const char* what, int error) {
    char name[kGazeHostSize + 32];
    describeGazeSource(g.source, name, sizeof name);
    std::snprintf(g.problem, sizeof g.problem, "%s %s (%s %d)", what, name, socketErrorText(error), error);
}

void closeSocket(LiveGaze& g) {
    if (g.socket != INVALID_SOCKET) closesocket(g.socket);
    g.socket = INVALID_SOCKET;
    g.connected = false;
}

bool makeNonBlocking(SOCKET s) {
    u_long on = 1;
    return ioctlsocket(s, FIONBIO, &on) == 0;
}

int socketTypeOf(const LiveGaze& g) { return g.source.protocol == kGazeUdp ? SOCK_DGRAM : SOCK_STREAM; }

void cannotFind(LiveGaze& g, const char* reason) {
    std::snprintf(g.problem, sizeof g.problem, "cannot find the eye tracker's address %s (%s)", g.source.host, reason);
}

// The address is known now; a socket is due at once.
void addressFound(LiveGaze& g, uint32_t now) {
    g.resolved = true;
    g.lastAttempt = now - kReconnectIntervalMs;
}

// A numeric address is taken at once; a name is looked up without waiting,
// and followed by followLookup.
void resolve(LiveGaze& g, uint32_t now) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socketTypeOf(g);
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    char port[8];
    std::snprintf(port, sizeof port, "%d", g.source.port);
    addrinfo* list = nullptr;
    if (getaddrinfo(g.source.host, port, &hints, &list) == 0 && list) {
        const addrinfo* chosen = preferredAddress(list);
        std::memcpy(&g.address, chosen->ai_addr, chosen->ai_addrlen);
        g.addressLength = int(chosen->ai_addrlen);
        freeaddrinfo(list);
        addressFound(g, now);
        return;
    }
    if (list) freeaddrinfo(list);
    g.lastLookup = now;
    ++g.lookups;
    int error = 0;
    g.lookup = startNameLookup(g.source.host, g.source.port, socketTypeOf(g), &error);
    g.lookingUp = g.lookup >= 0;
    if (!g.lookingUp) cannotFind(g, gai_strerror(error));
}

// The name's lookup under way, waiting up to waitMs for its end; a name not
// found is looked up again each kLookupIntervalMs.
void followLookup(LiveGaze& g, uint32_t now, int waitMs) {
    if (!g.lookingUp) {
        if (now - g.lastLookup >= kLookupIntervalMs) resolve(g, now);
        return;
    }
    int error = 0;
    switch (checkNameLookup(g.lookup, waitMs, &g.address, &g.addressLength, &error)) {
    case kLookupRunning:
        // What the start says when it has waited its time.
        if (waitMs > 0) cannotFind(g, "no answer yet");
        return;
    case kLookupFound: addressFound(g, now); break;
    case kLookupFailed: cannotFind(g, gai_strerror(error)); break;
    }
    g.lookingUp = false;
}

bool bindUdp(LiveGaze& g) {
    SOCKET s = socket(g.address.ss_family, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        setProblem(g, "cannot listen for gaze at", WSAGetLastError());
        return false;
    }
    if (!makeNonBlocking(s) || bind(s, (const sockaddr*)&g.address, g.addressLength) != 0) {
        setProblem(g, "cannot listen for gaze at", WSAGetLastError());
        closesocket(s);
        return false;
    }
    g.socket = s;
    return true;
}

void dropConnection(LiveGaze& g, const char* reason) {
    endOpenGaze(&g.reader);
    closeSocket(g);
    g.dropReason = reason;
}

void connectionMade(LiveGaze& g, uint32_t now) {
    int size = int(sizeof kOpenGazeCommands - 1);
    if (send(g.socket, kOpenGazeCommands, size, MSG_NOSIGNAL) != size) {
        setProblem(g, "no eye tracker at", WSAGetLastError());
        closeSocket(g);
        return;
    }
    g.connected = true;
    g.lastData = now;
    ++g.reader.counts.connections;
}

void startConnect(LiveGaze& g, uint32_t now) {
    g.lastAttempt = now;
    SOCKET s = socket(g.address.ss_family, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        setProblem(g, "no eye tracker at", WSAGetLastError());
        return;
    }
    if (!makeNonBlocking(s)) {
        setProblem(g, "no eye tracker at", WSAGetLastError());
        closesocket(s);
        return;
    }
    if (connect(s, (const sockaddr*)&g.address, g.addressLength) == 0) {
        g.socket = s;
        connectionMade(g, now);
        return;
    }
    int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) {
        g.socket = s;  // under way
        return;
    }
    setProblem(g, "no eye tracker at", error);
    closesocket(s);
}

// Whether the connection under way has come about, waiting up to waitMs;
// one that fails, or takes longer than the reconnect interval, is given up.
void checkConnect(LiveGaze& g, uint32_t now, int waitMs) {
    WSAPOLLFD p = {};
    p.fd = g.socket;
    p.events = POLLOUT;
    int ready = WSAPoll(&p, 1, waitMs);
    if (ready > 0 && p.revents) {
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(g.socket, SOL_SOCKET, SO_ERROR, (char*)&error, &size) != 0) error = WSAGetLastError();
        if (error == 0 && (p.revents & POLLOUT)) {
            connectionMade(g, now);
        } else {
            setProblem(g, "no eye tracker at", error);
            closeSocket(g);
        }
        return;
    }
    if (ready < 0 || now - g.lastAttempt >= kReconnectIntervalMs) {
        setProblem(g, "no eye tracker at", ready < 0 ? WSAGetLastError() : WSAETIMEDOUT);
        closeSocket(g);
    }
}

// A sample of any kind has come.
void noteInput(LiveGaze& g, uint32_t now) {
    g.hasInput = true;
    g.inputTime = now;
}

void takeSample(LiveGaze& g, uint32_t now, const RawGaze& gaze) {
    g.sample = gaze;
    g.sampleTime = now;
    g.hasSample = true;
    g.blinking = false;
    noteInput(g, now);
}

// A sample marked invalid: the first of a blink holds the last valid
// sample if that was fresh.
void takeInvalid(LiveGaze& g, uint32_t now) {
    if (!g.blinking) {
        g.blinking = true;
        g.blinkSince = now;
        g.blinkHeld = g.hasSample && now - g.sampleTime < g.settings.timeoutMs;
    }
    noteInput(g, now);
}

void readDatagrams(LiveGaze& g, uint32_t now) {
    // One byte more than the longest datagram taken, to see a longer one
    // that the system cut to fit.
    static char datagram[kMaxGazeDatagram + 1];
    LiveGazeCounts& counts = g.reader.counts;
    for (int k = 0; k < kMaxDatagramsPerPoll; ++k) {
        int n = int(recvfrom(g.socket, datagram, int(sizeof datagram), 0, nullptr, nullptr));
        if (n < 0) {
            int error = WSAGetLastError();
            if (error == WSAEMSGSIZE) {
                ++counts.received;
                ++counts.oversized;
                continue;
            }
            // Windows reports an unreachable port of an earlier send here.
            if (error == WSAECONNRESET) continue;
            break;
        }
        ++counts.received;
        if (n > kMaxGazeDatagram) {
            ++counts.oversized;
            continue;
        }
        RawGaze gaze;
        if (!parseGazeDatagram(datagram, size_t(n), &gaze)) {
            ++counts.malformed;
            continue;
        }
        ++counts.samples;
        takeSample(g, now, gaze);
    }
}

void readStream(LiveGaze& g, uint32_t now) {
    static char chunk[kStreamChunk];
    int total = 0;
    while (total < kMaxStreamBytesPerPoll) {
        int room = kMaxStreamBytesPerPoll - total;
        int n = int(recv(g.socket, chunk, room < kStreamChunk ? room : kStreamChunk, 0));
        if (n > 0) {
            feedOpenGaze(&g.reader, chunk, size_t(n));
            g.reader.counts.received += uint64_t(n);
            total += n;
            g.lastData = now;
            continue;
        }
        if (n < 0) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK || error == WSAEINTR) break;
        }
        dropConnection(g, n == 0 ? "the tracker closed the connection" : "the connection broke");
        break;
    }
    if (g.connected && now - g.lastData >= kSilentConnectionMs) dropConnection(g, "nothing came for 5 s");
    OpenGazeReader& r = g.reader;
    // A valid sample read before the newest, invalid one still ends the
    // blink before it.
    if (r.hasGaze) takeSample(g, now, r.gaze);
    if (r.hasInvalid && r.newestInvalid) takeInvalid(g, now);
    r.hasGaze = r.hasInvalid = false;
}

// ---- The tracker's state ----------------------------------------------------------------

TrackerState stateAt(const LiveGaze& g, uint32_t now) {
    if (!g.open) return kTrackerOff;
    bool up = g.source.protocol == kGazeUdp ? g.socket != INVALID_SOCKET : g.connected;
    if (!up) return g.hasInput || g.reader.counts.connections > 0 ? kTrackerLost : kTrackerWaiting;
    if (!g.hasInput) return kTrackerWaiting;
    return now - g.inputTime < kTrackerQuietMs ? kTrackerLive : kTrackerQuiet;
}

// The rate over the last whole second.
void measureRate(LiveGaze& g, uint32_t now) {
    uint32_t elapsed = now - g.rateStart;
    if (elapsed < 1000) return;
    uint64_t inputs = g.reader.counts.samples + g.reader.counts.invalid;
    g.samplesPerSecond = uint32_t((inputs - g.inputsAtRateStart) * 1000 / elapsed);
    g.rateStart = now;
    g.inputsAtRateStart = inputs;
}

// A line when the tracker has gone quiet or been lost, or is back (or there
// at last after it was not at the start); at most one a second, and a state
// that comes and goes between two lines is not said.
void followState(LiveGaze& g, uint32_t now) {
    TrackerState state = stateAt(g, now);
    if (state == g.reported || now - g.reportedAt < kStatusLineIntervalMs) return;
    // Not news: waiting, lost before anything came, and quiet after lost
    // (connected again, nothing yet). What was said stands.
    if (state == kTrackerWaiting || (state == kTrackerLost && g.reported == kTrackerWaiting) ||
        (state == kTrackerQuiet && g.reported == kTrackerLost))
        return;
    const char* said = nullptr;
    char reason[64] = "";
    if (state == kTrackerLive) {
        if (g.reported != kTrackerWaiting) said = "is back";
        else if (g.notThereAtStart) said = "is there";
    } else if (state == kTrackerQuiet) {
        said = "is quiet";
        std::snprintf(reason, sizeof reason, " (no sample for %u s)", unsigned(kTrackerQuietMs / 1000));
    } else if (state == kTrackerLost) {
        said = "is lost";
        if (g.dropReason) std::snprintf(reason, sizeof reason, " (%s)", g.dropReason);
    }
    g.reported = state;
    if (!said) return;
    g.reportedAt = now;
    char name[kGazeHostSize + 32];
    describeGazeSource(g.source, name, sizeof name);
    std::snprintf(g.news, sizeof g.news, "the eye tracker at %s %s%s%s", name, said, reason,
                  state == kTrackerLive ? "" : "; the gaze is the mouse until it is back");
}

}  // namespace

// ---- Parsers ------------------------------------------------------------------------------

bool parseGazeSource(const char* text, GazeSource* source) {
    GazeSource s = {};
    const char* rest;
    if (!std::strncmp(text, "udp:", 4)) {
        s.protocol = kGazeUdp;
        rest = text + 4;
    } else if (!std::strcmp(text, "opengaze")) {
        s.protocol = kGazeOpenGaze;
        rest = text + 8;
    } else if (!std::strncmp(text, "opengaze:", 9)) {
        s.protocol = kGazeOpenGaze;
        rest = text + 9;
    } else {
        return false;
    }
    bool udp = s.protocol == kGazeUdp;
    std::strcpy(s.host, "127.0.0.1");
    s.port = kDefaultOpenGazePort;
    size_t length = std::strlen(rest);
    if (rest[0] == '[') {
        const char* close = std::strchr(rest, ']');
        if (!close || !copyHost(rest + 1, size_t(close - rest - 1), true, s.host)) return false;
        const char* after = close + 1;
        if (*after == '\0') {
            if (udp) return false;
        } else if (*after != ':' || !parsePort(after + 1, std::strlen(after + 1), &s.port)) {
            return false;
        }
    } else if (const char* colon = std::strrchr(rest, ':')) {
        if (!copyHost(rest, size_t(colon - rest), false, s.host) ||
            !parsePort(colon + 1, std::strlen(colon + 1), &s.port))
            return false;
    } else if (length > 0 && isDigit(rest[0])) {
        // Digits alone are a port; a host such as 10.0.0.2 has a port after it.
        bool allDigits = true;
        for (size_t i = 0; i < length; ++i) allDigits = allDigits && isDigit(rest[i]);
        if (allDigits) {
            if (!parsePort(rest, length, &s.port)) return false;
        } else if (udp || !copyHost(rest, length, false, s.host)) {
            return false;
        }
    } else if (length > 0) {
        if (udp || !copyHost(rest, length, false, s.host)) return false;
    } else if (udp) {
        return false;
    }
    *source = s;
    return true;
}

void describeGazeSource(const GazeSource& source, char* text, size_t size) {
    const char* scheme = source.protocol == kGazeUdp ? "udp" : "opengaze";
    bool bracket = std::strpbrk(source.host, ":%") != nullptr;
    std::snprintf(text, size, "%s:%s%s%s:%d", scheme, bracket ? "[" : "", source.host, bracket ? "]" : "", source.port);
}

bool parseGazeNumber(const char* text, size_t length, double* value) {
    if (length == 0 || length > kMaxNumberLength) return false;
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (i < length && isDigit(text[i])) ++i, ++digits;
    if (i < length && text[i] == '.') {
        ++i;
        while (i < length && isDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < length && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < length && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exponentDigits = 0;
        while (i < length && isDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    if (i != length) return false;
    // from_chars reads no '+', and no locale's decimal comma.
    const char* start = text[0] == '+' ? text + 1 : text;
    double v = 0;
    std::from_chars_result r = std::from_chars(start, text + length, v);
    if (r.ec != std::errc() || r.ptr != text + length || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool parseGazeDatagram(const char* data, size_t size, RawGaze* gaze) {
    if (size > size_t(kMaxGazeDatagram)) return false;
    // The last line with anything but blanks on it.
    size_t end = size;
    for (;;) {
        size_t start = end;
        while (start > 0 && data[start - 1] != '\n') --start;
        size_t i = start;
        while (i < end && isBlank(data[i])) ++i;
        if (i < end) break;
        if (start == 0) return false;
        end = start - 1;
    }
    size_t start = end;
    while (start > 0 && data[start - 1] != '\n') --start;

    // Its first fields: "norm"? X Y; the rest is not looked at.
    const char* field[3];
    size_t fieldLength[3];
    int fields = 0;
    for (size_t i = start; i < end && fields < 3;) {
        while (i < end && isBlank(data[i])) ++i;
        if (i == end) break;
        size_t j = i;
        while (j < end && !isBlank(data[j])) ++j;
        field[fields] = data + i;
        fieldLength[fields] = j - i;
        ++fields;
        i = j;
    }
    int first = 0;
    bool normalised = fields > 0 && sameName(field[0], fieldLength[0], "norm");
    if (normalised) first = 1;
    if (fields < first + 2) return false;
    double x, y;
    if (!parseGazeNumber(field[first], fieldLength[first], &x) ||
        !parseGazeNumber(field[first + 1], fieldLength[first + 1], &y))
        return false;
    *gaze = {x, y, normalised};
    return true;
}

void resetOpenGazeReader(OpenGazeReader* reader) {
    // Its record's bytes need no clearing: length says how many count.
    reader->length = 0;
    reader->quote = 0;
    reader->discarding = false;
    reader->skipping = kSkipNothing;
    reader->inGarbage = false;
    reader->hasGaze = reader->hasInvalid = reader->newestInvalid = false;
    reader->gaze = {};
    reader->hasCounter = reader->hasTime = false;
    reader->lastCounter = reader->lastTime = reader->interval = 0;
    reader->counts = {};
}

void feedOpenGaze(OpenGazeReader* r, const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        char c = data[i];
        if (r->skipping) {
            skipMarkup(r, c);
            continue;
        }
        if (r->discarding) {
            // The rest of an oversized record goes up to its end, or to the
            // start of the next.
            if (c == '>') r->discarding = false;
            else if (c == '<') {
                r->discarding = false;
                beginRecord(r);
            }
            continue;
        }
        if (r->length == 0) {
            if (c == '<') beginRecord(r);
            else if (!isBlank(c) && !r->inGarbage) {
                r->inGarbage = true;
                ++r->counts.malformed;
            }
            continue;
        }
        if (c == '<') {
            // Never inside a record: the one begun is broken, a new one starts.
            ++r->counts.malformed;
            beginRecord(r);
            continue;
        }
        if (r->length == kMaxOpenGazeRecord) {
            ++r->counts.oversized;
            r->length = 0;
            r->discarding = c != '>';
            continue;
        }
        r->record[r->length++] = c;
        if (r->quote) {
            if (c == r->quote) r->quote = 0;
        } else if (beginSkipping(r)) {
            continue;
        } else if (c == '"' || c == '\'') {
            r->quote = c;
        } else if (c == '>') {
            takeRecord(r);
        }
    }
}

void endOpenGaze(OpenGazeReader* reader) {
    if (reader->length > 0 || reader->discarding || reader->skipping) ++reader->counts.truncated;
    reader->length = 0;
    reader->quote = 0;
    reader->discarding = false;
    reader->skipping = kSkipNothing;
    reader->inGarbage = false;
    // A new connection counts its records and time afresh.
    reader->hasCounter = reader->hasTime = false;
    reader->interval = 0;
}

// ---- The source ---------------------------------------------------------------------------

LiveGazeStart openLiveGaze(const GazeSource& source, const LiveGazeSettings& settings, uint32_t now) {
    closeLiveGaze();
    LiveGaze& g = liveGaze;
    g = LiveGaze();
    g.open = true;
    g.source = source;
    g.settings = settings;
    if (g.settings.timeoutMs == 0) g.settings.timeoutMs = kDefaultLiveGazeTimeoutMs;
    g.socket = INVALID_SOCKET;
    g.lastAttempt = now;
    g.lastData = now;
    g.rateStart = now;
    g.reported = kTrackerWaiting;
    g.reportedAt = now - kStatusLineIntervalMs;
    resetOpenGazeReader(&g.reader);

    LiveGazeStart start = kLiveGazeNotThere;
    WSADATA data;
    g.socketsStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    if (!g.socketsStarted) {
        std::snprintf(g.problem, sizeof g.problem, "no network to take the gaze from");
    } else {
        resolve(g, now);
        if (g.lookingUp) followLookup(g, now, kStartupLookupWaitMs);
    }
    if (g.resolved) {
        g.lastAttempt = now;
        if (source.protocol == kGazeUdp) {
            if (bindUdp(g)) start = kLiveGazeReady;
        } else {
            startConnect(g, now);
            if (g.socket != INVALID_SOCKET && !g.connected) checkConnect(g, now, kStartupConnectWaitMs);
            if (g.connected) start = kLiveGazeReady;
            else if (g.socket != INVALID_SOCKET) setProblem(g, "no answer from the eye tracker at", WSAETIMEDOUT);
        }
    }
    g.notThereAtStart = start == kLiveGazeNotThere;
    return start;
}

LiveGazeStart openLiveGaze(const GazeSource& source, uint32_t timeoutMs, uint32_t now) {
    LiveGazeSettings settings;
    settings.timeoutMs = timeoutMs;
    return openLiveGaze(source, settings, now);
}

void pollLiveGaze(uint32_t now) {
    LiveGaze& g = liveGaze;
    if (!g.open || !g.socketsStarted) return;
    if (!g.resolved) followLookup(g, now, 0);
    if (!g.resolved) return;
    bool due = now - g.lastAttempt >= kReconnectIntervalMs;
    if (g.source.protocol == kGazeUdp) {
        if (g.socket == INVALID_SOCKET && due) {
            g.lastAttempt = now;
            bindUdp(g);
        }
        if (g.socket != INVALID_SOCKET) readDatagrams(g, now);
    } else {
        if (g.socket == INVALID_SOCKET && due) startConnect(g, now);
        if (g.socket != INVALID_SOCKET && !g.connected) checkConnect(g, now, 0);
        if (g.connected) readStream(g, now);
    }
    measureRate(g, now);
    followState(g, now);
}

GazePoint rawGazeToScreen(const RawGaze& gaze, int screenWidth, int screenHeight) {
    double x = gaze.normalised ? gaze.x * screenWidth : gaze.x;
    double y = gaze.normalised ? gaze.y * screenHeight : gaze.y;
    auto toPixel = [](double v) {
        double limit = double(kGazeLimit);
        v = std::floor(v + 0.5);
        return int(v < -limit ? -limit : v > limit ? limit : v);
    };
    return {toPixel(x), toPixel(y)};
}

GazePoint rawGazeToTalk(const RawGaze& gaze, GazeArea area, const DisplayPlacement& placement) {
    if (area == kGazeAreaTalk) return rawGazeToScreen(gaze, placement.talkWidth, placement.talkHeight);
    // A sample in pixels stands for that pixel of the display, as the
    // pointer's position does: its centre.
    double x = gaze.normalised ? gaze.x * placement.displayWidth : gaze.x + 0.5;
    double y = gaze.normalised ? gaze.y * placement.displayHeight : gaze.y + 0.5;
    POINT p = displayToTalk(placement, x, y);
    return {int(p.x), int(p.y)};
}

std::optional<RawGaze> liveGazeSampleAt(uint32_t now) {
    const LiveGaze& g = liveGaze;
    if (!g.open || !g.hasSample) return std::nullopt;
    // Through a blink, while its samples keep coming and for no longer
    // than the hold, the last valid sample stands.
    bool fresh = g.blinking ? g.blinkHeld && now - g.inputTime < g.settings.timeoutMs &&
                                  now - g.blinkSince < g.settings.blinkHoldMs
                            : now - g.sampleTime < g.settings.timeoutMs;
    if (!fresh) return std::nullopt;
    return g.sample;
}

std::optional<GazePoint> liveGazeAt(uint32_t now) {
    std::optional<RawGaze> sample = liveGazeSampleAt(now);
    if (!sample) return std::nullopt;
    return rawGazeToTalk(*sample, liveGaze.settings.area, displayPlacement());
}

void closeLiveGaze() {
    LiveGaze& g = liveGaze;
    if (!g.open) return;
    closeSocket(g);
    if (g.lookingUp) cancelNameLookup(g.lookup);
    g.lookingUp = false;
    if (g.socketsStarted) WSACleanup();
    g.socketsStarted = false;
    g.open = false;
    g.hasSample = false;
}

void resetLiveGaze() {
    closeLiveGaze();
    liveGaze = LiveGaze();
}

LiveGazeCounts liveGazeCounts() { return liveGaze.reader.counts; }

LiveGazeStatus liveGazeStatus(uint32_t now) {
    const LiveGaze& g = liveGaze;
    LiveGazeStatus s = {};
    s.state = stateAt(g, now);
    s.connected = g.open && (g.source.protocol == kGazeUdp ? g.socket != INVALID_SOCKET : g.connected);
    s.sampleAgeMs = g.hasInput ? now - g.inputTime : UINT32_MAX;
    s.samplesPerSecond = g.samplesPerSecond;
    s.counts = g.reader.counts;
    return s;
}

SOCKET liveGazeSocket(bool* writable) {
    const LiveGaze& g = liveGaze;
    *writable = g.open && g.socket != INVALID_SOCKET && g.source.protocol == kGazeOpenGaze && !g.connected;
    return g.open ? g.socket : INVALID_SOCKET;
}

bool takeLiveGazeNews(char* line, size_t size) {
    LiveGaze& g = liveGaze;
    if (!g.news[0]) return false;
    std::snprintf(line, size, "%s", g.news);
    g.news[0] = '\0';
    return true;
}

bool describeLiveGazeCounts(char* line, size_t size) {
    const LiveGaze& g = liveGaze;
    if (g.source.protocol == kGazeNoSource) return false;
    const LiveGazeCounts& c = g.reader.counts;
    char name[kGazeHostSize + 32];
    describeGazeSource(g.source, name, sizeof name);
    auto n = [](uint64_t v) { return (unsigned long long)v; };
    int at = std::snprintf(line, size, "from the eye tracker at %s: %llu samples, %llu marked invalid", name,
                           n(c.samples), n(c.invalid));
    if (g.source.protocol == kGazeOpenGaze && at > 0 && size_t(at) < size)
        at += std::snprintf(line + at, size - size_t(at), ", %llu lost on the way, over %llu connections", n(c.lost),
                            n(c.connections));
    if (at > 0 && size_t(at) < size)
        std::snprintf(line + at, size - size_t(at), "; dropped %llu malformed, %llu too long, %llu cut off",
                      n(c.malformed), n(c.oversized), n(c.truncated));
    return true;
}

std::optional<GazePoint> tickLiveGaze() {
    if (!liveGaze.open) return std::nullopt;
    uint32_t now = GetTickCount();
    pollLiveGaze(now);
    return liveGazeAt(now);
}
