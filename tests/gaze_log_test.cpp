// The talk's live gaze kept (--log-gaze): the whole program on the headless
// backend with datagrams from a tracker; its recordings replayed by the
// talk's own reader, talk-log.csv, the command line, and a full disk.
#include "tests/support/fixture.h"

#include "recording/gaze_log.h"
#include "recording/live_gaze.h"
#include "shell/options.h"
#include "tracker/tracker_link.h"

#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct GazeLogTest : PlatformTest {};

int start(std::vector<std::string> arguments, std::string* err) {
    arguments.insert(arguments.begin(), "marvido");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = prepareStart(int(arguments.size()), argv.data());
    *err = testing::internal::GetCapturedStderr();
    return status;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writePictures() {
    writeBmp("title_bg.bmp", makeImage(800, 600, 0x00FF00));
    writeBmp("title_fg.bmp", makeImage(800, 600, 0x00FF00));
    writeBmp("red.bmp", makeImage(800, 600, 0xFF0000));
    writeBmp("overview.bmp", makeImage(800, 600, 0x0000FF));
}

// A datagram sent and waiting to be read.
void sendAndWait(TrackerLink& link, const std::string& text) {
    sendRaw(&link, text.data(), text.size());
    pollfd p = {liveGaze.socket, POLLIN, 0};
    poll(&p, 1, 2000);
}

// A recorded point as the replay shows it: rounded half up, toward zero
// (-1000 is shown at -999).
GazePoint replayed(int x, int y) { return {int(x + 0.5), int(y + 0.5)}; }

bool onOverview() { return currentSection == kOverviewSlide.section && currentSlide == kOverviewSlide.slide; }

}  // namespace

// A slide's recording, replayed as a slide replays one, shows each sample
// the tracker sent from the tick that read it (or the next one) until the
// next sample, and no gaze where the mouse had taken over. talk-log.csv
// has a line for each slide shown and one for the end; nothing is left
// half-written.
TEST_F(GazeLogTest, RecordingsReplayWithinATickOfTheSamplesSent) {
    writePictures();
    int port = freeLoopbackPort(SOCK_DGRAM);
    std::string err;
    ASSERT_EQ(start({"--gaze", "udp:" + std::to_string(port), "--log-gaze", "log"}, &err), -1) << err;
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error));
    // On the overview slide: samples every 7 ms from 50 to 400 ms of its
    // clock, none from 400 to 700 (the mouse takes over 100 ms after the
    // last), then again to 800; sent at these slide times. The slide is
    // left at 1500.
    struct Sent {
        uint32_t at;
        int x, y;
    };
    std::vector<Sent> sent;
    for (uint32_t t = 50; t < 800; t += 7)
        if (t < 400 || t >= 700) sent.push_back({t, int(100 + t % 500), int(50 + (t * 3) % 500)});
    headlessSetPollStep(1);
    headlessLeftClick(10);
    size_t next = 0;
    bool left = false;
    uintmax_t partBytes = 0;
    int code = runProgram([&] {
        uint32_t now = headlessTime();
        if (!onOverview() || left) {
            if (left && now % 100 == 0) headlessCloseRequest(now);
            return;
        }
        uint32_t t = now - flicker.slideStartTime;
        if (next < sent.size() && t == sent[next].at) {
            sendAndWait(link, std::to_string(sent[next].x) + " " + std::to_string(sent[next].y));
            ++next;
        }
        // The records wait no longer than a second in memory: a crash now
        // would leave them in the .part.
        if (t == 1400) partBytes = fs::file_size("log/0.2-1.asc.part");
        if (t == 1500) {
            headlessRightClick(now);  // back to the title, and then the end
            left = true;
        }
    });
    closeLink(&link);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(next, sent.size());
    EXPECT_GT(partBytes, 9u * (sent.size() - 1)) << "all but the last record on the disk";

    // talk-log.csv: the talk's time, the time of day, then the slide, its
    // visit and its recording.
    std::string csv = readText("log/talk-log.csv");
    std::vector<std::string> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 5u) << csv;
    EXPECT_EQ(rows[0], "talk_ms,utc,slide,visit,recording");
    const char* wanted[] = {"0.1,1,0.1-1.asc", "0.2,1,0.2-1.asc", "0.1,2,0.1-2.asc", "end,,"};
    for (int i = 0; i < 4; ++i) {
        const std::string& row = rows[size_t(i) + 1];
        EXPECT_EQ(row.substr(row.find(',', row.find(',') + 1) + 1), wanted[i]) << row;
    }
    for (const auto& entry : fs::directory_iterator("log"))
        EXPECT_NE(entry.path().extension(), ".part") << entry.path() << " left half-written";
    EXPECT_EQ(readText("log/0.1-1.asc").rfind("0 0\n-1000 -1000 0 ", 0), 0u) << "a visit without gaze";

    // The overview's recording replayed, each millisecond of its clock: a
    // sample from the tick after it was sent at the latest, to the next
    // one; no gaze from the tick after the timeout ran out.
    activateSlide("red.bmp", "", "overview.bmp", 5, 30, "log/0.2-1.asc", kReplayOnce, 0);
    ASSERT_TRUE(recording.isOpen);
    uint32_t start = flicker.slideStartTime;
    int checked = 0;
    for (uint32_t t = 0; t < 1000; ++t) {
        headlessSetTime(start + t);
        GazePoint p = advanceReplay();
        size_t k = 0;
        while (k < sent.size() && sent[k].at + 1 <= t) ++k;
        if (k == 0) {
            if (t < sent[0].at) {
                ASSERT_EQ(p, replayed(kOffscreenGaze, kOffscreenGaze)) << "no sample yet, at " << t;
            }
            continue;
        }
        const Sent& last = sent[k - 1];
        if (k < sent.size() && t >= sent[k].at) continue;  // the next one may have been read
        if (t <= last.at + 99) {
            ASSERT_EQ(p, (GazePoint{last.x, last.y})) << "at " << t << " ms, the sample sent at " << last.at;
            ++checked;
        } else if (t >= last.at + 102) {
            ASSERT_EQ(p, replayed(kNoGazeMark, kNoGazeMark)) << "no gaze at " << t;
            ++checked;
        }
    }
    EXPECT_GT(checked, 800);
}

// A folder that holds a log already is not written over; --log-gaze keeps
// the gaze of --gaze and needs it.
TEST_F(GazeLogTest, CommandLine) {
    writePictures();
    std::string err;
    std::string source = "udp:" + std::to_string(freeLoopbackPort(SOCK_DGRAM));
    EXPECT_EQ(start({"--log-gaze", "log"}, &err), 2);
    EXPECT_NE(err.find("--log-gaze keeps the gaze of --gaze: give both"), std::string::npos) << err;
    EXPECT_EQ(start({"--gaze", source, "--log-gaze", ""}, &err), 2);
    EXPECT_NE(err.find("--log-gaze wants a folder"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists("log")) << "nothing made before the talk is to be given";

    EXPECT_EQ(start({"--gaze", source, "--log-gaze", "log"}, &err), -1) << err;
    EXPECT_TRUE(fs::exists("log/talk-log.csv"));
    resetPresentation();
    EXPECT_EQ(start({"--gaze", source, "--log-gaze", "log"}, &err), 1);
    EXPECT_EQ(err, "marvido: " + (fs::current_path() / "log").string() +
                       " already holds a gaze log (talk-log.csv); give the talk's gaze a folder of its own\n");
    writeText("file", "");
    EXPECT_EQ(start({"--gaze", source, "--log-gaze", "file/log"}, &err), 1);
    EXPECT_NE(err.find("cannot make the gaze log's folder"), std::string::npos) << err;
    // A relative folder is the one where the program was started, not the
    // talk's.
    fs::create_directory("talk");
    fs::copy("overview.bmp", "talk/overview.bmp");
    EXPECT_EQ(start({"--gaze", source, "--log-gaze", "kept", "talk"}, &err), -1) << err;
    EXPECT_EQ(std::string(gazeLog.folder), (fs::path(folder) / "kept").string());
    EXPECT_TRUE(fs::exists(fs::path(folder) / "kept" / "talk-log.csv"));
}

// A disk that takes no more (here: the size limit of ulimit -f) stops the
// log with one line, and the talk goes on to its end with status 0; the
// recording being written is taken away, not left cut short.
TEST_F(GazeLogTest, AFullDiskStopsTheLogNotTheTalk) {
    writePictures();
    int port = freeLoopbackPort(SOCK_DGRAM);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t child = fork();
    if (child == 0) {
        // Runs in the child: the limit would spoil the rest of the tests.
        close(pipeFds[0]);
        dup2(pipeFds[1], 2);
        signal(SIGXFSZ, SIG_IGN);
        std::string err;
        if (start({"--gaze", "udp:" + std::to_string(port), "--log-gaze", "log"}, &err) != -1) _exit(10);
        rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        TrackerLink link;
        std::string error;
        if (!openUdpLink(&link, "127.0.0.1", port, &error)) _exit(11);
        headlessSetPollStep(1);
        headlessLeftClick(10);
        int ticksAfter = 0;
        int code = runProgram([&] {
            uint32_t now = headlessTime();
            if (!gazeLog.open) ++ticksAfter;
            if (onOverview() && now % 2 == 0 && now < 20000) sendAndWait(link, std::to_string(now % 700) + " 300");
            if (now == 20000) headlessRightClick(now);
            if (now == 20100) headlessCloseRequest(now);
        });
        fflush(stderr);
        bool partLeft = false;
        for (const auto& entry : fs::directory_iterator("log")) partLeft |= entry.path().extension() == ".part";
        _exit(code == 0 && ticksAfter > 1000 && !gazeLog.open && !partLeft ? 0 : 12);
    }
    close(pipeFds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "; said: " << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("marvido: the gaze log in "), std::string::npos) << said;
    EXPECT_NE(said.find(" stopped: cannot write 0.2-1.asc (File too large); the talk goes on\n"), std::string::npos)
        << said;
}
