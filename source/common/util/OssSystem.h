#pragma once

// Thin C-style system helpers: IPv4 UDP sockets, host names, the host's
// IPv4 addresses and a worker thread. Failures are reported only through
// the results (INVALID_SOCKET, false, INADDR_NONE, negative counts, null);
// errno is left for the caller.
//
// IPv4 addresses are 32-bit values in network byte order; ports pass in
// host byte order.

#include <cstdint>
#include <string>
#include <vector>

// A POSIX socket descriptor.
typedef int OSS_SOCKET;
#ifndef INVALID_SOCKET
#define INVALID_SOCKET (-1)
#endif

// A new IPv4 UDP socket (AF_INET, SOCK_DGRAM, protocol 0, closed on exec);
// INVALID_SOCKET on failure.
OSS_SOCKET ossCreateUdpSocket();
// Binds the socket to address (0: any) and port; true on success.
bool ossBindIpAndPort(OSS_SOCKET sock, std::uint32_t address, std::uint16_t port);
// Closes the socket; the result of close().
int ossCloseSocket(OSS_SOCKET sock);
// The text as a dotted IPv4 address, else the first IPv4 address the
// resolver gives for it as a host name; INADDR_NONE (0xFFFFFFFF) when both
// fail or text is null.
std::uint32_t ossGetIpByName(const char* text);
// One recvfrom (no flags) into buffer; when it returns more than 0 bytes the
// sender's address and port are stored into the outputs that are not null.
// The result of recvfrom, unchanged.
int ossRecvFrom(OSS_SOCKET sock, char* buffer, int size, std::uint32_t* address, std::uint16_t* port);
// One sendto (no flags) to address and port; its result, unchanged.
int ossSendTo(OSS_SOCKET sock, const char* data, int length, std::uint32_t address, std::uint16_t port);

// Empties list and fills it with the host's IPv4 addresses in dotted form:
// those the host's own name resolves to (loopback addresses left out), or,
// when that gives none, the first IPv4 address of every network interface
// other than loopback, in the system's order. Returns the number of entries.
int localIpv4Addresses(std::vector<std::string>& list);

// A worker thread started by ossCreateThread.
struct OssThread;
typedef void (*OssThreadFunction)(void* argument);
// Starts a thread that runs function(argument); null when function is null
// or no thread can be started.
OssThread* ossCreateThread(OssThreadFunction function, void* argument);
// Waits until the thread has ended and releases the handle; false for a
// null handle or when called on the thread itself (the handle is then left
// as it was).
bool ossJoinThread(OssThread* thread);
// Releases the handle without waiting; the thread runs on to its end.
// Always true.
bool ossCloseHandle(OssThread* thread);
