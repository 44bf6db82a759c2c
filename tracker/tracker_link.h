// tracker_link.h - the eye tracker's side of marvido's two live gaze
// sources: datagrams "X Y" (or "norm X Y") sent to a UDP port, or an Open
// Gaze server that a client connects to, asks for the point of gaze and
// then gets <REC ... /> records from. For the fake tracker, the tests and
// the latency benchmark (POSIX sockets).
#pragma once

#include <cstdint>
#include <netinet/in.h>
#include <string>

enum LinkProtocol { kLinkUdp, kLinkOpenGaze };

struct TrackerLink {
    LinkProtocol protocol;
    int socket;           // udp: the sending socket; opengaze: the listening one
    sockaddr_storage to;  // udp: where samples go
    unsigned toLength;
    int port;    // udp: the port sent to; opengaze: the port listened on
    int client;  // opengaze: the connected client, or -1
    // What the client has switched on with SET commands.
    bool sendData, sendCounter, sendTime, sendBest, sendFix;
    char inbox[4096];  // the client's unanswered bytes
    int inboxLength;
    char outbox[512];  // the rest of a record the client's connection took only part of
    int outboxLength;
    uint64_t sent;     // samples sent
    uint64_t skipped;  // samples not sent: no client streaming, or it did not keep up
    uint64_t clients;  // clients accepted
    double startSeconds;
};

// A [HOST:]PORT argument (IPv6 in brackets); host defaults to 127.0.0.1.
// Port 0 is allowed where `allowZero` (an opengaze server on any free port).
bool parseLinkAddress(const char* text, bool allowZero, std::string* host, int* port);

// A port on 127.0.0.1 that is free at the moment, for SOCK_DGRAM or
// SOCK_STREAM (the tests' and the benchmark's trackers).
int freeLoopbackPort(int type);

// Samples go to host:port. False with a reason in *error.
bool openUdpLink(TrackerLink* link, const std::string& host, int port, std::string* error);
// Listens on host:port (0: any free port, then in link->port).
bool openOpenGazeLink(TrackerLink* link, const std::string& host, int port, std::string* error);
// Accepts a client and answers its commands, waiting up to waitMs for
// something to happen (0: only what is there). "connected" and "left"
// events are reported through the two counters and client.
void serviceLink(TrackerLink* link, int waitMs);
// Whether a sample sent now reaches a client: always for udp.
bool linkStreaming(const TrackerLink* link);
// One sample at pixel (x, y) of a width x height display; normalised
// coordinates (of the pixel's centre) for opengaze always, for udp when
// asked. An invalid sample
// (a blink) is sent with validity 0 by opengaze and not at all by udp.
// False when it could not be sent.
bool sendGaze(TrackerLink* link, double x, double y, bool valid, bool normalised, int width, int height);
// Bytes as they are, to the udp port or the client (for hostile input).
bool sendRaw(TrackerLink* link, const char* data, size_t size);
// Drops the client, as a tracker that is stopped does.
void dropClient(TrackerLink* link);
void closeLink(TrackerLink* link);

double monotonicSeconds();
