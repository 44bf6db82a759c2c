// net.h - the few Windows Sockets 2 operations that the live gaze source
// calls, and nothing else of the network.
//
// On Windows this is the system's own Winsock (link ws2_32). Elsewhere the
// BSD socket calls have the same names and meaning (socket, bind, connect,
// recv, recvfrom, send, getaddrinfo, getsockopt ...); we add the names that
// only Winsock has, over them (net.cpp):
//   WSAStartup, WSACleanup  nothing to set up; WSAStartup fills in the version
//   closesocket             close
//   ioctlsocket             FIONBIO only: switches non-blocking mode
//   WSAPoll                 poll
//   WSAGetLastError         errno, compared with the WSAE* names below
//
// Two differences remain for the caller to mind: a connect that cannot
// finish at once fails with WSAEWOULDBLOCK on Windows and WSAEINPROGRESS
// elsewhere, and WSAPoll may be asked for POLLIN and POLLOUT only (Windows
// refuses others; errors and hang-ups are always reported).
//
// A host name is looked up without blocking by the functions at the end,
// ours on both systems: on Windows over GetAddrInfoExW's overlapped form
// (Windows 8 and later), here over glibc's getaddrinfo_a. Both run the
// lookup on a thread of the system's own; the program only asks whether it
// has ended.
#pragma once

#include "platform.h"

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <cwchar>

// Windows never raises a signal for a connection the peer has closed.
#ifndef MSG_NOSIGNAL
#define MSG_NOSIGNAL 0
#endif

#else

#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))

#define WSAEINTR EINTR
#define WSAEWOULDBLOCK EWOULDBLOCK
#define WSAEINPROGRESS EINPROGRESS
#define WSAEALREADY EALREADY
#define WSAEMSGSIZE EMSGSIZE
#define WSAEADDRINUSE EADDRINUSE
#define WSAEADDRNOTAVAIL EADDRNOTAVAIL
#define WSAENETUNREACH ENETUNREACH
#define WSAECONNRESET ECONNRESET
#define WSAECONNABORTED ECONNABORTED
#define WSAETIMEDOUT ETIMEDOUT
#define WSAECONNREFUSED ECONNREFUSED
#define WSAEHOSTUNREACH EHOSTUNREACH
#define WSAEACCES EACCES

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
typedef WSADATA* LPWSADATA;

typedef pollfd WSAPOLLFD;

int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup(void);
int WSAGetLastError(void);
int closesocket(SOCKET socket);
int ioctlsocket(SOCKET socket, long command, unsigned long* argument);
int WSAPoll(WSAPOLLFD* sockets, unsigned long count, int timeoutMs);

#endif

// ---- Host names looked up without blocking ---------------------------------------

constexpr int kMaxNameLookups = 4;
constexpr int kMaxLookupName = 256;

enum NameLookupState { kLookupRunning, kLookupFound, kLookupFailed };

// An IPv4 address first where a name has one: a name such as localhost
// often gives ::1 first, where a tracker listening on 127.0.0.1 is not.
// For addrinfo, and Windows's ADDRINFOEXW (whose ai_next mingw-w64
// declares as a pointer to another struct tag: hence the cast).
template <class AddressInfo>
const AddressInfo* preferredAddress(const AddressInfo* list) {
    for (const AddressInfo* a = list; a; a = reinterpret_cast<const AddressInfo*>(a->ai_next))
        if (a->ai_family == AF_INET) return a;
    return list;
}

// startNameLookup: starts looking a host name up for sockets of
// `socketType` at `port`, without waiting: the lookup's number, or -1 when
// none can start now (*error says why, as a getaddrinfo error).
//
// checkNameLookup: where the lookup is, waiting up to waitMs for it to end.
// Once it has ended, found (the address in *address, IPv4 first) or failed
// (*error), its number is free for another.
//
// cancelNameLookup: gives a lookup up; one that cannot be stopped ends
// unseen.

#ifndef _WIN32

int startNameLookup(const char* host, int port, int socketType, int* error);
NameLookupState checkNameLookup(int lookup, int waitMs, sockaddr_storage* address, int* length, int* error);
void cancelNameLookup(int lookup);

#else

// Declared here: the import library has them, the headers may not.
extern "C" int WSAAPI GetAddrInfoExOverlappedResult(LPOVERLAPPED overlapped);
extern "C" int WSAAPI GetAddrInfoExCancel(LPHANDLE handle);

struct NameLookupSlot {
    OVERLAPPED overlapped;
    HANDLE done;    // the overlapped's event, made once
    HANDLE cancel;  // what GetAddrInfoExCancel takes
    ADDRINFOEXW hints;
    ADDRINFOEXW* result;
    wchar_t host[kMaxLookupName];
    wchar_t service[8];
    bool busy;       // a lookup runs, or has ended unseen
    bool abandoned;  // given up: its end is only cleared away
};
inline NameLookupSlot nameLookups[kMaxNameLookups];

// A lookup that has ended: its result freed, its slot free again.
inline void endNameLookup(NameLookupSlot& s) {
    if (s.result) FreeAddrInfoExW(s.result);
    s.result = nullptr;
    s.busy = s.abandoned = false;
}

inline void clearAbandonedLookups() {
    for (NameLookupSlot& s : nameLookups)
        if (s.busy && s.abandoned && WaitForSingleObject(s.done, 0) == WAIT_OBJECT_0) endNameLookup(s);
}

inline int startNameLookup(const char* host, int port, int socketType, int* error) {
    clearAbandonedLookups();
    int k = 0;
    while (k < kMaxNameLookups && nameLookups[k].busy) ++k;
    size_t length = std::strlen(host);
    if (k == kMaxNameLookups || length >= size_t(kMaxLookupName)) {
        *error = k == kMaxNameLookups ? EAI_AGAIN : EAI_NONAME;
        return -1;
    }
    NameLookupSlot& s = nameLookups[k];
    if (!s.done) s.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!s.done) {
        *error = EAI_MEMORY;
        return -1;
    }
    ResetEvent(s.done);
    // Host names are ASCII (the source's text allows nothing else).
    for (size_t i = 0; i <= length; ++i) s.host[i] = wchar_t((unsigned char)host[i]);
    swprintf(s.service, 8, L"%d", port);
    s.overlapped = OVERLAPPED{};
    s.overlapped.hEvent = s.done;
    s.hints = ADDRINFOEXW{};
    s.hints.ai_family = AF_UNSPEC;
    s.hints.ai_socktype = socketType;
    s.result = nullptr;
    s.cancel = nullptr;
    int r = GetAddrInfoExW(s.host, s.service, NS_ALL, nullptr, &s.hints, &s.result, nullptr, &s.overlapped, nullptr,
                           &s.cancel);
    if (r != WSA_IO_PENDING && r != 0) {
        *error = r;
        endNameLookup(s);
        return -1;
    }
    // One that ended at once says so through its event all the same.
    if (r == 0) SetEvent(s.done);
    s.busy = true;
    return k;
}

inline NameLookupState checkNameLookup(int lookup, int waitMs, sockaddr_storage* address, int* length, int* error) {
    NameLookupSlot& s = nameLookups[lookup];
    if (!s.busy || s.abandoned) {
        *error = EAI_FAIL;
        return kLookupFailed;
    }
    if (WaitForSingleObject(s.done, DWORD(waitMs < 0 ? 0 : waitMs)) != WAIT_OBJECT_0) return kLookupRunning;
    int r = GetAddrInfoExOverlappedResult(&s.overlapped);
    const ADDRINFOEXW* chosen = r == 0 ? preferredAddress(s.result) : nullptr;
    if (chosen && chosen->ai_addrlen <= sizeof *address) {
        std::memcpy(address, chosen->ai_addr, chosen->ai_addrlen);
        *length = int(chosen->ai_addrlen);
        endNameLookup(s);
        return kLookupFound;
    }
    *error = r ? r : EAI_NONAME;
    endNameLookup(s);
    return kLookupFailed;
}

inline void cancelNameLookup(int lookup) {
    NameLookupSlot& s = nameLookups[lookup];
    if (!s.busy || s.abandoned) return;
    if (WaitForSingleObject(s.done, 0) == WAIT_OBJECT_0) {
        endNameLookup(s);
        return;
    }
    GetAddrInfoExCancel(&s.cancel);
    s.abandoned = true;
}

#endif
