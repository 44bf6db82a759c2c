// tracker_link.cpp - the eye tracker's side of both live gaze protocols.
#include "tracker/tracker_link.h"

#include "platform/net.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// Turns host and port into the first fitting socket address, IPv4 or IPv6, for both open
// functions. On failure *error holds the reason, and address and length are left untouched.
bool resolve(const std::string& host, int port, int type, bool passive, sockaddr_storage* address, unsigned* length,
             std::string* error) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = type;
    // The port is given as decimal text, so no lookup of service names is needed.
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
    if (status != 0 || !list) {
        *error = "cannot find " + host + ": " + gai_strerror(status);
        return false;
    }
    const addrinfo* chosen = preferredAddress(list);
    // The chosen entry lies inside the list, so it must be copied out before freeaddrinfo.
    std::memcpy(address, chosen->ai_addr, chosen->ai_addrlen);
    *length = unsigned(chosen->ai_addrlen);
    freeaddrinfo(list);
    return true;
}

// The flags already set are read first and kept; O_NONBLOCK is only added to them.
void makeNonBlocking(int s) { fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK); }

// The value of NAME="..." in a command, or "".
std::string attribute(const std::string& command, const char* name) {
    // The key takes in the equals sign and opening quote, so the value starts right after it. A
    // value without its closing quote counts as missing.
    std::string key = std::string(name) + "=\"";
    size_t at = command.find(key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size(), end = command.find('"', start);
    return end == std::string::npos ? "" : command.substr(start, end - start);
}

// Tries once and does not wait: a reply taken only in part counts as failed, and answer then drops
// the client. MSG_NOSIGNAL makes a closed connection an error return instead of a SIGPIPE that
// would end the process.
bool sendAll(int s, const char* data, size_t size) {
    ssize_t n = send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    return n == ssize_t(size);
}

// A command of the client: SET switches a field on or off and is
// acknowledged; anything else is refused.
void answer(TrackerLink* link, const std::string& command) {
    std::string id = attribute(command, "ID");
    char reply[256];
    if (command.rfind("<SET", 0) == 0) {
        // Any value but "1" switches the field off, a missing STATE included.
        bool on = attribute(command, "STATE") == "1";
        bool known = true;
        if (id == "ENABLE_SEND_DATA") link->sendData = on;
        else if (id == "ENABLE_SEND_COUNTER") link->sendCounter = on;
        else if (id == "ENABLE_SEND_TIME") link->sendTime = on;
        else if (id == "ENABLE_SEND_POG_BEST") link->sendBest = on;
        else if (id == "ENABLE_SEND_POG_FIX") link->sendFix = on;
        else known = false;
        if (known) std::snprintf(reply, sizeof reply, "<ACK ID=\"%s\" STATE=\"%d\" />\r\n", id.c_str(), on ? 1 : 0);
        else std::snprintf(reply, sizeof reply, "<NACK ID=\"%s\" />\r\n", id.c_str());
    } else {
        std::snprintf(reply, sizeof reply, "<NACK ID=\"%s\" />\r\n", id.c_str());
    }
    // The length is taken from the reply itself because snprintf returns the untruncated length,
    // which a long ID could push past the buffer. A drop here sets client to -1, which
    // readCommands checks after each answer.
    if (!sendAll(link->client, reply, std::strlen(reply))) dropClient(link);
}

// Reads until the connection has nothing more, answering each command as soon as its '>' is in. An
// unfinished command stays in the inbox for the next call.
void readCommands(TrackerLink* link) {
    for (;;) {
        // The room is never 0, since a full inbox is emptied at the end of each round. A recv of 0
        // bytes would return 0 and look like a client that left.
        int room = int(sizeof link->inbox) - link->inboxLength;
        ssize_t n = recv(link->client, link->inbox + link->inboxLength, size_t(room), MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            dropClient(link);
            return;
        }
        if (n < 0) return;
        link->inboxLength += int(n);
        // Commands end with '>'.
        for (;;) {
            char* end = static_cast<char*>(std::memchr(link->inbox, '>', size_t(link->inboxLength)));
            if (!end) break;
            std::string command(link->inbox, size_t(end - link->inbox + 1));
            // Bytes before the '<', such as the line end left over from the command before, are
            // passed over. With "\r\n<SET ... />" start is 2.
            size_t start = command.find('<');
            // The command has been copied out, so it leaves the inbox before it is answered. The
            // bytes after it move to the front, where the next search begins.
            link->inboxLength -= int(end - link->inbox + 1);
            std::memmove(link->inbox, end + 1, size_t(link->inboxLength));
            if (start != std::string::npos) answer(link, command.substr(start));
            // The answer could not be sent and the client was dropped, so there is no descriptor
            // left to read from.
            if (link->client < 0) return;
        }
        if (link->inboxLength == int(sizeof link->inbox)) link->inboxLength = 0;  // no command that long
    }
}

}  // namespace

// Counts from an arbitrary start and does not jump when the wall clock is set, so only differences
// between two calls mean anything.
double monotonicSeconds() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// *host is written before the text is checked, so it may have changed even when false is returned;
// *port is set only on success.
bool parseLinkAddress(const char* text, bool allowZero, std::string* host, int* port) {
    std::string s = text, portText = s;
    *host = "127.0.0.1";
    if (!s.empty() && s[0] == '[') {
        size_t close = s.find(']');
        // The bracket must be followed by a colon and a port: "[::1]:4242" gives host "::1" and
        // port 4242, while "[::1]" alone is refused.
        if (close == std::string::npos || close + 1 >= s.size() || s[close + 1] != ':') return false;
        *host = s.substr(1, close - 1);
        portText = s.substr(close + 2);
    } else if (size_t colon = s.rfind(':'); colon != std::string::npos) {
        *host = s.substr(0, colon);
        portText = s.substr(colon + 1);
    }
    // At most five digits keep the value at 99999 or below, so the sum cannot overflow; the check
    // against 65535 comes after it.
    if (host->empty() || portText.empty() || portText.size() > 5) return false;
    int value = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value > 65535 || (value == 0 && !allowZero)) return false;
    *port = value;
    return true;
}

// Starts by resetting the whole link without closing anything, so a link already open must go
// through closeLink first.
bool openUdpLink(TrackerLink* link, const std::string& host, int port, std::string* error) {
    *link = TrackerLink();
    link->protocol = kLinkUdp;
    // The reset leaves 0 here, which is a valid descriptor; -1 means no client.
    link->client = -1;
    link->port = port;
    link->startSeconds = monotonicSeconds();
    if (!resolve(host, port, SOCK_DGRAM, false, &link->to, &link->toLength, error)) return false;
    // The family follows the resolved address, so the same code sends over IPv4 and IPv6.
    link->socket = socket(link->to.ss_family, SOCK_DGRAM, 0);
    if (link->socket < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    makeNonBlocking(link->socket);
    return true;
}

// Resolves, binds and listens, but accepts nobody: that is left to serviceLink. Like openUdpLink
// it overwrites the link without closing what it held.
bool openOpenGazeLink(TrackerLink* link, const std::string& host, int port, std::string* error) {
    *link = TrackerLink();
    link->protocol = kLinkOpenGaze;
    link->client = -1;
    link->startSeconds = monotonicSeconds();
    sockaddr_storage address;
    unsigned length;
    if (!resolve(host, port, SOCK_STREAM, true, &address, &length, error)) return false;
    link->socket = socket(address.ss_family, SOCK_STREAM, 0);
    if (link->socket < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // A tracker started again at once gets its port back.
    int on = 1;
    // This has to be set before bind to have an effect on it.
    setsockopt(link->socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(link->socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(link->socket, 4) != 0) {
        *error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
        close(link->socket);
        link->socket = -1;
        return false;
    }
    // A connection can vanish between poll and accept; on a blocking socket accept would then
    // hang.
    makeNonBlocking(link->socket);
    sockaddr_storage bound;
    socklen_t boundLength = sizeof bound;
    // With port 0 the system picks the port at bind, so the real one is read back from the socket.
    getsockname(link->socket, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    link->port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                             : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

// Serves one client at a time. For udp it returns at once, without waiting waitMs.
void serviceLink(TrackerLink* link, int waitMs) {
    if (link->protocol != kLinkOpenGaze || link->socket < 0) return;
    // While a client is connected only that connection is watched; others wait in the listen queue
    // until it is dropped.
    pollfd p = {link->client >= 0 ? link->client : link->socket, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return;
    if (link->client < 0) {
        int client = accept(link->socket, nullptr, nullptr);
        if (client < 0) return;
        makeNonBlocking(client);
        // Each record goes out as it is written, not held back to be joined
        // with the next.
        int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        link->client = client;
        // Each client starts with all fields off and an empty inbox, whatever the one before had
        // switched on or left half sent. The sent and skipped counters run on.
        link->sendData = link->sendCounter = link->sendTime = link->sendBest = link->sendFix = false;
        link->inboxLength = 0;
        ++link->clients;
    }
    // Also called right after an accept, as the first commands may already be there; if not, it
    // returns without waiting.
    readCommands(link);
}

// An Open Gaze client gets nothing until it has switched on ENABLE_SEND_DATA, even if other fields
// are on.
bool linkStreaming(const TrackerLink* link) {
    return link->protocol == kLinkUdp || (link->client >= 0 && link->sendData);
}

// Each call raises exactly one of sent and skipped, which is what the record counter relies on.
bool sendGaze(TrackerLink* link, double x, double y, bool valid, bool normalised, int width, int height) {
    char text[512];
    int n;
    if (link->protocol == kLinkUdp) {
        // A blink is left out on purpose, so it counts as skipped but still returns true.
        if (!valid) {
            ++link->skipped;
            return true;
        }
        // The half moves the position to the pixel's centre: x 960 at width 1920 gives 960.5 /
        // 1920 = 0.500260.
        if (normalised) n = std::snprintf(text, sizeof text, "norm %.6f %.6f\n", (x + 0.5) / width, (y + 0.5) / height);
        else n = std::snprintf(text, sizeof text, "%.2f %.2f\n", x, y);
    } else {
        if (!linkStreaming(link)) {
            ++link->skipped;
            return false;
        }
        double nx = valid ? (x + 0.5) / width : 0, ny = valid ? (y + 0.5) / height : 0;
        int v = valid ? 1 : 0;
        // From here n is the length so far and the place where the next field is written. With no
        // field switched on the record is "<REC />".
        n = std::snprintf(text, sizeof text, "<REC");
        // The counter counts every sample made, so that one not sent shows
        // as a gap.
        if (link->sendCounter)
            n += std::snprintf(text + n, sizeof text - size_t(n), " CNT=\"%llu\"",
                               (unsigned long long)(link->sent + link->skipped + 1));
        if (link->sendTime)
            n += std::snprintf(text + n, sizeof text - size_t(n), " TIME=\"%.5f\"",
                               monotonicSeconds() - link->startSeconds);
        if (link->sendFix)
            n += std::snprintf(text + n, sizeof text - size_t(n),
                               " FPOGX=\"%.5f\" FPOGY=\"%.5f\" FPOGS=\"0.00000\" FPOGD=\"0.10000\" FPOGID=\"%llu\" "
                               "FPOGV=\"%d\"",
                               nx, ny, (unsigned long long)link->sent, v);
        if (link->sendBest)
            n += std::snprintf(text + n, sizeof text - size_t(n), " BPOGX=\"%.5f\" BPOGY=\"%.5f\" BPOGV=\"%d\"", nx, ny,
                               v);
        n += std::snprintf(text + n, sizeof text - size_t(n), " />\r\n");
    }
    // True can also mean that the rest of the record waits in the outbox; it counts as sent all
    // the same.
    if (!sendRaw(link, text, size_t(n))) {
        ++link->skipped;
        return false;
    }
    ++link->sent;
    return true;
}

// For udp the bytes go out as one datagram. For a client, true means they were all taken or the
// rest was stored; the outbox moves on only when this is called again.
bool sendRaw(TrackerLink* link, const char* data, size_t size) {
    if (link->protocol == kLinkUdp) {
        ssize_t n = sendto(link->socket, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&link->to),
                           socklen_t(link->toLength));
        return n == ssize_t(size);
    }
    if (link->client < 0) return false;
    // A record the connection took only part of goes first: records are
    // never cut.
    if (link->outboxLength > 0) {
        ssize_t n = send(link->client, link->outbox, size_t(link->outboxLength), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) dropClient(link);
        // Nothing moved, so the new record is refused whole rather than placed behind the old
        // rest.
        if (n <= 0) return false;
        link->outboxLength -= int(n);
        std::memmove(link->outbox, link->outbox + n, size_t(link->outboxLength));
        if (link->outboxLength > 0) return false;
    }
    ssize_t n = send(link->client, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN) dropClient(link);
    // If 150 bytes of a 200-byte record are taken, the last 50 go to the outbox and are sent ahead
    // of the next record.
    if (n > 0 && size_t(n) < size && size - size_t(n) <= sizeof link->outbox) {
        link->outboxLength = int(size - size_t(n));
        std::memcpy(link->outbox, data + n, size_t(link->outboxLength));
        return true;
    }
    return n == ssize_t(size);
}

// Does nothing harmful when no client is connected, so closeLink can call it for udp too. The
// listening socket stays open for the next client.
void dropClient(TrackerLink* link) {
    if (link->client >= 0) close(link->client);
    link->client = -1;
    link->sendData = false;
    // Otherwise the next client's stream would begin with the tail of a record meant for this one.
    link->outboxLength = 0;
}

void closeLink(TrackerLink* link) {
    dropClient(link);
    if (link->socket >= 0) close(link->socket);
    // With both descriptors at -1 a second closeLink closes nothing.
    link->socket = -1;
}

// Binds to port 0 so that the system picks a port, reads it back and closes the socket so the
// caller can bind it. Another process may take it in between. Returns 0 on failure.
int freeLoopbackPort(int type) {
    int s = socket(AF_INET, type, 0);
    if (s < 0) return 0;
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}
