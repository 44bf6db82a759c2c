// gaze_e2e.cpp - the real program on a real X screen with its gaze from
// the fake tracker, over both protocols: the window follows the tracker,
// normalised coordinates fill the screen, the mouse takes over while the
// tracker is quiet and gives back when it returns, an unreachable tracker
// at the start is said once and reconnected to later.
//
//   gaze_e2e MARVIDO FAKE_TRACKER    (run on an Xvfb screen of 800 x 600)
//
// With "display" after them, on a screen of 1920 x 1080: samples sent for
// points of the display, in pixels, normalised and over Open Gaze, place the
// window within 2 display pixels of those points, on a 4:3 talk with black
// bars and on a talk at the display's own size.
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/x11_grab.h"
#include "tracker/tracker_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The overview slide with its 30-pixel window held at (x, y).
RgbImage windowAt(const RgbImage& outside, const RgbImage& inside, int x, int y) {
    return windowOver(outside, inside, 30, x - 15, y - 15);
}

// Starts a program in the talk's folder; its stderr goes to `errors` when given.
pid_t start(const std::vector<std::string>& command, const std::string& errors = "") {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        if (!errors.empty()) {
            int e = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(e, 2);
        }
        std::vector<char*> argv;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

void stop(pid_t child) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

struct Pictures {
    RgbImage titleBg, overview, red;
};

// To the overview slide, the window at the pointer at (610, 460), held at
// (608, 458).
void toOverview(const Pictures& p, const char* how) {
    xdotool("click 1");
    xdotool("mousemove 600 450");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 610 460");
    expectScreen(std::string(how) + ": overview slide, window at the pointer", windowAt(p.overview, p.red, 608, 458));
}

// The program's stderr, line by line, against the starts of the lines it
// should be: as many, in that order.
void expectSaid(const std::string& what, const std::string& path, const std::vector<std::string>& starts) {
    std::string said = readFile(path);
    std::vector<std::string> lines;
    for (size_t at = 0; at < said.size();) {
        size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        lines.push_back(said.substr(at, end - at));
        at = end + 1;
    }
    bool ok = lines.size() == starts.size();
    for (size_t i = 0; ok && i < lines.size(); ++i) ok = lines[i].rfind(starts[i], 0) == 0;
    if (!ok) {
        std::string wanted;
        for (const std::string& start : starts) wanted += "  " + start + "...\n";
        fail(what + ": the program said\n" + said + "where it should have said\n" + wanted);
    } else {
        std::printf("ok: %s: said\n%s", what.c_str(), said.c_str());
    }
}

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void udpScenario(const std::string& program, const std::string& tracker, const Pictures& p) {
    std::string port = std::to_string(freeLoopbackPort(SOCK_DGRAM)), to = "127.0.0.1:" + port;
    xdotool("mousemove 400 300");
    std::string errors = folder + "/udp-stderr.txt";
    pid_t talk = start({program, "--gaze", "udp:" + port}, errors);
    expectScreen("udp: title slide", p.titleBg, 10);
    toOverview(p, "udp");

    pid_t fake = start({tracker, "--udp", to, "--path", "fixed", "--at", "200,150", "--rate", "250"});
    expectScreen("udp: the window at the tracker's point", windowAt(p.overview, p.red, 202, 152));
    stop(fake);
    expectScreen("udp: the tracker quiet, the window at the pointer", windowAt(p.overview, p.red, 608, 458));
    // Long enough to be said to be quiet; and then to be said to be back.
    sleepSeconds(1.5);
    fake = start({tracker, "--udp", to, "--path", "fixed", "--at", "200,450", "--norm", "--rate", "250"});
    expectScreen("udp: normalised, the window at the tracker's point", windowAt(p.overview, p.red, 202, 452));
    sleepSeconds(1.2);
    // A datagram of another format: dropped, and said at the end.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(std::stoi(port)));
    sendto(s, "x=200,y=450", 11, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The mouse still steers: back to the title and out.
    xdotool("click 3");
    expectScreen("udp: title slide again", p.titleBg);
    xdotool("click 3");
    expectExit(talk, "udp: stepping back from the title");
    stop(fake);
    std::string name = "marvido: the eye tracker at udp:" + to;
    expectSaid("udp", errors,
               {name + " is quiet (no sample for 1 s); the gaze is the mouse until it is back", name + " is back",
                "marvido: from the eye tracker at udp:" + to + ": "});
    std::string said = readFile(errors);
    if (said.find(" marked invalid; dropped 1 malformed, 0 too long, 0 cut off\n") == std::string::npos)
        fail("udp: the counts at the end do not say that one datagram was dropped: " + said);
}

void openGazeScenario(const std::string& program, const std::string& tracker, const Pictures& p) {
    std::string port = std::to_string(freeLoopbackPort(SOCK_STREAM)), at = "127.0.0.1:" + port;
    xdotool("mousemove 400 300");
    std::string errors = folder + "/opengaze-stderr.txt";
    pid_t talk = start({program, "--gaze", "opengaze:" + port}, errors);
    expectScreen("opengaze, no tracker: title slide", p.titleBg, 10);
    toOverview(p, "opengaze, no tracker");

    pid_t fake = start({tracker, "--opengaze", at, "--path", "fixed", "--at", "600,100", "--rate", "250"});
    expectScreen("opengaze: the tracker came, the window at its point", windowAt(p.overview, p.red, 602, 102));
    stop(fake);
    expectScreen("opengaze: the tracker gone, the window at the pointer", windowAt(p.overview, p.red, 608, 458));
    sleepSeconds(1.5);
    fake = start({tracker, "--opengaze", at, "--path", "fixed", "--at", "300,500", "--rate", "250"});
    expectScreen("opengaze: the tracker restarted, the window at its point", windowAt(p.overview, p.red, 302, 498));
    sleepSeconds(1.2);
    xdotool("click 3");
    expectScreen("opengaze: title slide again", p.titleBg);
    xdotool("click 3");
    expectExit(talk, "opengaze: stepping back from the title");
    stop(fake);

    // The start's line once, then the tracker there, lost and back, and
    // the counts.
    std::string name = "marvido: the eye tracker at opengaze:" + at;
    expectSaid("opengaze", errors,
               {"marvido: no eye tracker at opengaze:" + at + " (connection refused", name + " is there",
                name + " is lost (the tracker closed the connection); the gaze is the mouse until it is back",
                name + " is back", "marvido: from the eye tracker at opengaze:" + at + ": "});
    if (readFile(errors).find(" over 2 connections; dropped 0 malformed, 0 too long, ") == std::string::npos)
        fail("opengaze: the counts at the end do not say two connections: " + readFile(errors));
}

// Open Gaze blinks: 400 ms of samples marked invalid each 1.5 s hold the
// window where it was throughout; blinks of 1.3 s outlast the 1 s hold,
// and the pointer has the window for the rest of each; a tracker gone
// silent gives it to the pointer too. The talk's gaze is kept in a log
// meanwhile.
void blinkScenario(const std::string& program, const std::string& tracker, const Pictures& p) {
    std::string port = std::to_string(freeLoopbackPort(SOCK_STREAM)), at = "127.0.0.1:" + port;
    std::string log = folder + "/gaze-log";
    xdotool("mousemove 400 300");
    pid_t talk = start({program, "--gaze", "opengaze:" + port, "--log-gaze", log});
    expectScreen("blink: title slide", p.titleBg, 10);
    toOverview(p, "blink");
    pid_t fake = start({tracker, "--opengaze", at, "--path", "fixed", "--at", "200,150", "--rate", "120",
                        "--blink-every", "1500", "--blink-ms", "400"});
    RgbImage held = windowAt(p.overview, p.red, 202, 152), atPointer = windowAt(p.overview, p.red, 608, 458);
    expectScreen("blink: the window at the tracker's point", held);
    // Three blinks' time, a look every 20 ms: nothing but the window held
    // at the tracker's point.
    auto look = [&](double seconds, int* atPoint, int* onPointer, int* other) {
        *atPoint = *onPointer = *other = 0;
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            RgbImage shot = grabScreen();
            if (shot.pixels == held.pixels) ++*atPoint;
            else if (shot.pixels == atPointer.pixels) ++*onPointer;
            else ++*other;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    int atPoint, onPointer, other;
    look(4.5, &atPoint, &onPointer, &other);
    // A look or two at the pointer may come of a sender stalled on a busy
    // machine; a hold that failed gives the pointer 300 ms of each blink.
    if (onPointer > 2 || other > 2 || atPoint < 50)
        fail("blink: blinks of 400 ms: " + std::to_string(atPoint) + " looks at the tracker's point, " +
             std::to_string(onPointer) + " at the pointer, " + std::to_string(other) + " elsewhere");
    else std::printf("ok: blink: the window held through blinks of 400 ms (%d looks)\n", atPoint);
    stop(fake);
    expectScreen("blink: the tracker silent, the window at the pointer", atPointer);

    fake = start({tracker, "--opengaze", at, "--path", "fixed", "--at", "200,150", "--rate", "120", "--blink-every",
                  "2000", "--blink-ms", "1300"});
    expectScreen("blink: the tracker back, the window at its point", held, 10);
    look(4.5, &atPoint, &onPointer, &other);
    if (onPointer < 5 || atPoint < 50 || other > 2)
        fail("blink: blinks of 1.3 s: " + std::to_string(atPoint) + " looks at the tracker's point, " +
             std::to_string(onPointer) + " at the pointer, " + std::to_string(other) + " elsewhere");
    else
        std::printf("ok: blink: blinks of 1.3 s outlast the hold: the pointer has the window %d looks of %d\n",
                    onPointer, atPoint + onPointer + other);
    xdotool("click 3");
    expectScreen("blink: title slide again", p.titleBg);
    xdotool("click 3");
    expectExit(talk, "blink: stepping back from the title");
    stop(fake);

    // The log: each slide shown, and the overview's gaze at the tracker's
    // point with the marks where the pointer had it.
    std::string csv = readFile(log + "/talk-log.csv"), overview = readFile(log + "/0.2-1.asc");
    int rows = 0;
    for (char c : csv) rows += c == '\n';
    if (rows != 5 || csv.find(",0.2,1,0.2-1.asc\n") == std::string::npos || csv.find(",end,,\n") == std::string::npos)
        fail("blink: talk-log.csv says\n" + csv);
    else if (overview.find("\n200 150 0 ") == std::string::npos ||
             overview.find("\n-1000 -1000 0 ") == std::string::npos)
        fail("blink: the overview's recording holds neither the tracker's point nor the marks of no gaze");
    else std::printf("ok: blink: the gaze log holds the slides and the overview's gaze\n");
}

// SIGTERM during the section highlight (the program ends from inside the
// button's handler there) says the same counts at the end as every other
// way out.
void signalScenario(const std::string& program, const Pictures& p) {
    std::string port = std::to_string(freeLoopbackPort(SOCK_DGRAM));
    std::string errors = folder + "/signal-stderr.txt";
    pid_t talk = start({program, "--gaze", "udp:" + port}, errors);
    expectScreen("signal: title slide", p.titleBg, 10);
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(std::stoi(port)));
    sendto(s, "bad", 3, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
    xdotool("key Right");
    sleepSeconds(0.3);
    xdotool("key 1");
    sleepSeconds(0.1);
    kill(talk, SIGTERM);
    int code = waitForExit(talk, 5);
    if (code != 0) fail("signal: SIGTERM during the highlight: exit status " + std::to_string(code));
    expectSaid("signal: SIGTERM during the highlight", errors,
               {"marvido: from the eye tracker at udp:127.0.0.1:" + port +
                ": 0 samples, 0 marked invalid; dropped 1 malformed, 0 too long, 0 cut off"});
}

// ---- Samples from the display: on a 1920 x 1080 screen ----------------------------------

// Sends the gaze at one display point, over and again, from a thread of
// this program: datagrams ("X Y" or "norm X Y"), or records of an Open Gaze
// server's connection.
struct GazeSender {
    TrackerLink link;
    bool normalised = false;
    std::atomic<int> x{0}, y{0};
    std::atomic<bool> stop{false};
    std::thread thread;
};

void startSending(GazeSender& g, int width, int height) {
    g.thread = std::thread([&g, width, height] {
        while (!g.stop) {
            serviceLink(&g.link, 0);
            if (linkStreaming(&g.link)) sendGaze(&g.link, g.x, g.y, true, g.normalised, width, height);
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
    });
}

// The window of red on the blue overview slide, in display pixels: its
// centre and its left edge; false when no window shows.
bool findWindow(const RgbImage& shot, double* x, double* y, int* left) {
    double sx = 0, sy = 0;
    int64_t n = 0;
    *left = shot.width;
    for (int row = 0; row < shot.height; ++row)
        for (int column = 0; column < shot.width; ++column) {
            uint32_t c = shot.at(column, row);
            if (((c >> 16) & 0xFF) >= 0x80 && (c & 0xFF) < 0x80) {
                sx += column;
                sy += row;
                ++n;
                *left = std::min(*left, column);
            }
        }
    if (n < 50) return false;
    *x = sx / double(n);
    *y = sy / double(n);
    return true;
}

// Each display point's gaze, sent on the title slide before the overview
// slide is entered, places the overview's window there at once (no dead
// zone to trail by): its centre within 2 display pixels of the point.
void displayScenario(const std::string& program, int width, int height, const char* how) {
    const int displayWidth = 1920, displayHeight = 1080;
    writeFileBytes(folder + "/title_bg.bmp", encodeBmp(makeImage(width, height, 0x00FF00), kBmp24));
    writeFileBytes(folder + "/title_fg.bmp", encodeBmp(makeImage(width, height, 0x00FF00), kBmp24));
    writeFileBytes(folder + "/overview.bmp", encodeBmp(makeImage(width, height, 0x0000FF), kBmp24));
    writeFileBytes(folder + "/red.bmp", encodeBmp(makeImage(width, height, 0xFF0000), kBmp24));
    std::string talk = std::to_string(width) + " x " + std::to_string(height);
    for (const char* protocol : {"udp pixels", "udp norm", "opengaze"}) {
        GazeSender g;
        std::string error, source;
        bool udp = std::string(protocol) != "opengaze";
        if (udp) {
            int port = freeLoopbackPort(SOCK_DGRAM);
            openUdpLink(&g.link, "127.0.0.1", port, &error);
            source = "udp:" + std::to_string(port);
            g.normalised = std::string(protocol) == "udp norm";
        } else {
            openOpenGazeLink(&g.link, "127.0.0.1", 0, &error);
            source = "opengaze:" + std::to_string(g.link.port);
        }
        std::string what = std::string(how) + ", " + protocol;
        if (!error.empty()) {
            fail(what + ": " + error);
            continue;
        }
        g.x = -100000;  // far off the display until the first point
        startSending(g, displayWidth, displayHeight);
        xdotool("mousemove 5 5");
        pid_t child = start({program, "--gaze", source});
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Inside the picture, where the window shows whole; and on the left
        // bar, where it stands on the talk's edge, cut in half there.
        bool bars = width * displayHeight < height * displayWidth;
        std::vector<std::pair<int, int>> points = {{300, 200}, {961, 541}, {1650, 1000}, {500, 900}};
        if (bars) points.push_back({100, 540});
        int pictureLeft = bars ? (displayWidth - width * displayHeight / height) / 2 : 0;
        for (auto [px, py] : points) {
            g.x = px;
            g.y = py;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            xdotool("click 1");  // the overview slide, its window at the gaze from its first tick
            double cx = 0, cy = 0, lastX = -1, lastY = -1;
            int left = 0;
            bool seen = false;
            for (int k = 0; k < 100 && !seen; ++k) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!findWindow(grabScreen(), &cx, &cy, &left)) continue;
                seen = cx == lastX && cy == lastY;
                lastX = cx;
                lastY = cy;
            }
            char line[256];
            std::snprintf(line, sizeof line, "%s: gaze at (%d, %d), window at (%.1f, %.1f), its left edge at %d",
                          what.c_str(), px, py, cx, cy, left);
            bool onBar = px < pictureLeft;
            bool near = onBar ? std::abs(left - pictureLeft) <= 2 && std::abs(cy - py) <= 2
                              : std::abs(cx - px) <= 2 && std::abs(cy - py) <= 2;
            if (!seen)
                fail(what + ": no window on the overview slide for the gaze at " + std::to_string(px) + ", " +
                     std::to_string(py));
            else if (!near) fail(std::string(line) + (onBar ? ", not cut at the picture's edge" : ", not within 2"));
            else std::printf("ok: %s on a %s talk\n", line, talk.c_str());
            xdotool("click 3");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        xdotool("click 3");
        expectExit(child, what + ": stepping back from the title");
        g.stop = true;
        g.thread.join();
        closeLink(&g.link);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool display = argc == 4 && std::string(argv[3]) == "display";
    if (argc != 3 && !display) {
        std::fprintf(stderr, "usage: gaze_e2e MARVIDO FAKE_TRACKER [display]\n");
        return 2;
    }
    auto absolute = [](std::string path) {
        return path[0] == '/' ? path : std::string(getcwd(nullptr, 0)) + "/" + path;
    };
    std::string program = absolute(argv[1]), tracker = absolute(argv[2]);
    char name[] = "/tmp/marvido-gaze-e2e-XXXXXX";
    if (!mkdtemp(name)) return 2;
    folder = name;
    if (display) {
        displayScenario(program, 800, 600, "a 4:3 talk letterboxed");
        displayScenario(program, 1920, 1080, "a talk at the display's size");
        if (failures == 0) std::system(("rm -rf " + folder).c_str());
        return failures == 0 ? 0 : 1;
    }
    Pictures p = {patternImage(800, 600, 3), patternImage(800, 600, 5), patternImage(800, 600, 6)};
    writeFileBytes(folder + "/title_bg.bmp", encodeBmp(p.titleBg, kBmp24));
    writeFileBytes(folder + "/title_fg.bmp", encodeBmp(p.red, kBmp24));
    writeFileBytes(folder + "/overview.bmp", encodeBmp(p.overview, kBmp24));
    writeFileBytes(folder + "/red.bmp", encodeBmp(p.red, kBmp24));

    udpScenario(program, tracker, p);
    openGazeScenario(program, tracker, p);
    blinkScenario(program, tracker, p);
    signalScenario(program, p);

    if (failures == 0) std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
