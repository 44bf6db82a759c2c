// net.cpp - the Winsock names of net.h over BSD sockets, and host names
// looked up without blocking.
#include "net.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

// Maps Winsock calls onto the BSD ones, with errno as the error code, and runs host name lookups
// in a fixed table of slots. startNameLookup returns a slot's index, which the caller passes to
// checkNameLookup until the answer is no longer kLookupRunning, or to cancelNameLookup to give up.
// Either end frees the slot, except that a request the resolver will not cancel keeps it until a
// later start finds it finished.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = versionRequested;
        data->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(data->szDescription, "BSD sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    return 0;
}

int WSACleanup(void) { return 0; }

// The codes are errno values, to be read before another call changes them.
int WSAGetLastError(void) { return errno; }

int closesocket(SOCKET socket) { return close(socket); }

int ioctlsocket(SOCKET socket, long command, unsigned long* argument) {
    if (command != long(FIONBIO) || !argument) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    // The system call reads an int, while the argument is an unsigned long; any nonzero value
    // becomes 1.
    int on = *argument != 0;
    return ioctl(socket, FIONBIO, &on);
}

int WSAPoll(WSAPOLLFD* sockets, unsigned long count, int timeoutMs) { return poll(sockets, nfds_t(count), timeoutMs); }

// ---- Host names looked up without blocking: glibc's getaddrinfo_a ---------------

namespace {

// A lookup's request and what it points to stay here, in place, while the
// resolver's thread may write to them.
struct LookupSlot {
    gaicb request;
    addrinfo hints;
    char host[kMaxLookupName];
    // Room for the longest port, 65535, and its terminator.
    char service[8];
    bool busy;       // a lookup runs, or has ended unseen
    bool abandoned;  // given up: its end is only cleared away
};
LookupSlot lookups[kMaxNameLookups];

void endLookup(LookupSlot& s) {
    // A failed lookup may leave no list, hence the test for null.
    if (s.request.ar_result) freeaddrinfo(s.request.ar_result);
    s.request.ar_result = nullptr;
    s.busy = s.abandoned = false;
}

void clearAbandonedLookups() {
    for (LookupSlot& s : lookups)
        if (s.busy && s.abandoned && gai_error(&s.request) != EAI_INPROGRESS) endLookup(s);
}

}  // namespace

int startNameLookup(const char* host, int port, int socketType, int* error) {
    clearAbandonedLookups();
    int k = 0;
    while (k < kMaxNameLookups && lookups[k].busy) ++k;
    size_t length = std::strlen(host);
    // The length leaves out the terminator, so a name as long as the buffer is already too long. A
    // full table gives EAI_AGAIN, as a slot may come free later; a long name gives EAI_NONAME.
    if (k == kMaxNameLookups || length >= sizeof lookups[0].host) {
        *error = k == kMaxNameLookups ? EAI_AGAIN : EAI_NONAME;
        return -1;
    }
    LookupSlot& s = lookups[k];
    s = LookupSlot();
    std::memcpy(s.host, host, length + 1);
    std::snprintf(s.service, sizeof s.service, "%d", port);
    s.hints.ai_family = AF_UNSPEC;
    s.hints.ai_socktype = socketType;
    // The service is a port in digits, so no service name needs looking up.
    s.hints.ai_flags = AI_NUMERICSERV;
    s.request.ar_name = s.host;
    s.request.ar_service = s.service;
    s.request.ar_request = &s.hints;
    gaicb* list[1] = {&s.request};
    int r = getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr);
    if (r != 0) {
        *error = r;
        return -1;
    }
    // Set only once the request is accepted; after a failure above the slot is still free.
    s.busy = true;
    return k;
}

NameLookupState checkNameLookup(int lookup, int waitMs, sockaddr_storage* address, int* length, int* error) {
    // The index must be one that startNameLookup returned; its -1 lies outside the table.
    LookupSlot& s = lookups[lookup];
    if (!s.busy || s.abandoned) {
        *error = EAI_FAIL;
        return kLookupFailed;
    }
    int r = gai_error(&s.request);
    if (r == EAI_INPROGRESS && waitMs > 0) {
        const gaicb* list[1] = {&s.request};
        // Split into seconds and nanoseconds: 1500 ms gives 1 and 500000000.
        timespec wait = {waitMs / 1000, long(waitMs % 1000) * 1000000L};
        gai_suspend(list, 1, &wait);
        // The state is asked again instead of trusting how the wait ended; a wait cut short just
        // reports the lookup as running.
        r = gai_error(&s.request);
    }
    if (r == EAI_INPROGRESS) return kLookupRunning;
    const addrinfo* chosen = r == 0 ? preferredAddress(s.request.ar_result) : nullptr;
    if (chosen && chosen->ai_addrlen <= sizeof *address) {
        // Copied out before endLookup frees the list that holds it.
        std::memcpy(address, chosen->ai_addr, chosen->ai_addrlen);
        *length = int(chosen->ai_addrlen);
        endLookup(s);
        return kLookupFound;
    }
    *error = r ? r : EAI_NONAME;
    endLookup(s);
    return kLookupFailed;
}

void cancelNameLookup(int lookup) {
    LookupSlot& s = lookups[lookup];
    if (!s.busy || s.abandoned) return;
    // EAI_NOTCANCELED means the resolver is still at work on this slot's memory, so it must not be
    // reused yet. Otherwise the request is over and the slot can go at once.
    if (gai_cancel(&s.request) == EAI_NOTCANCELED) s.abandoned = true;
    else endLookup(s);
}
