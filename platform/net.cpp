// net.cpp - the Winsock names of net.h over BSD sockets.
#include "net.h"

#include <cstring>
#include <unistd.h>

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

int WSAGetLastError(void) { return errno; }

int closesocket(SOCKET socket) { return close(socket); }

int ioctlsocket(SOCKET socket, long command, unsigned long* argument) {
    if (command != long(FIONBIO) || !argument) {
        errno = EINVAL;
        return SOCKET_ERROR;
    }
    int on = *argument != 0;
    return ioctl(socket, FIONBIO, &on);
}

int WSAPoll(WSAPOLLFD* sockets, unsigned long count, int timeoutMs) { return poll(sockets, nfds_t(count), timeoutMs); }
