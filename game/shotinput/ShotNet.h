#pragma once
// The few socket operations of the smartphone provider: an IPv4 UDP sender for the announcement and a
// TCP server with one client. The operating system's side of CDataProvider_Kormlund; ShotNet_Posix.cpp
// holds it. Sockets are plain descriptors, -1 for none.

#include "engine/core/Str.h"

// The first private IPv4 address (192.168/16, 10/8, 172.16/12) of an adapter that is up, in dotted form;
// empty when there is none.
Zek::CStr Net_FindLocalAddress();

// A UDP socket allowed to broadcast; -1 with the reason in error ("Socket creation failed" or
// "Failed to set socket to broadcast mode").
int Net_OpenBroadcastSocket(Zek::CStrL& error);
// Sends one datagram; false when the address is not a dotted IPv4 address or the send failed.
bool Net_SendDatagram(int socket, const char* address, int port, const void* data, int size);

// A non-blocking TCP socket bound to the address and port and listening; -1 with the reason in error
// ("Socket creation failed", "Bind failed" or "Listen failed").
int Net_Listen(const char* address, int port, Zek::CStrL& error);
// Accepts a waiting connection as a non-blocking socket; -1 when none.
int Net_Accept(int listenSocket);

// Waits at most timeoutMs until one of the sockets (any may be -1) is readable; readable[i] tells which.
// A hang-up or error counts as readable: the receive then tells what happened.
void Net_WaitReadable(const int* sockets, bool* readable, int count, int timeoutMs);

enum NetReceiveResult
{
    NET_RECEIVE_CLOSED = 0,    // the peer closed the connection
    NET_RECEIVE_NOTHING = -1,  // nothing to read now
    NET_RECEIVE_ERROR = -2,    // the connection failed
};
// Reads at most size bytes: the count, or a NetReceiveResult.
int Net_Receive(int socket, void* buffer, int size);
// Sends every byte (waiting briefly while the socket is full); false when the connection failed.
bool Net_Send(int socket, const void* data, int size);
void Net_Close(int socket);
