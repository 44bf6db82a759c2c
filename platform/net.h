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
#pragma once

#include "platform.h"

#ifdef _WIN32

#include <winsock2.h>
#include <ws2tcpip.h>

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
