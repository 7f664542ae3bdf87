// Ports on the network: "rfc2217://HOST:PORT", a serial device server that
// speaks telnet with the COM-PORT-OPTION (ser2net's telnet(rfc2217), most
// industrial ones), and "socket://HOST:PORT", bytes as they are over TCP with
// the line set up on the server. They open, read, write, reset and cancel as
// a serial line does (PortState.h).
#pragma once

#include <memory>
#include <string>

#include "serial/SerialPort.h"

class CSocket;

// True for "rfc2217://..." and "socket://..." (the scheme in any case).
bool IsNetworkPortName(const std::string& name);
// Puts the name into its one form (the scheme in lower case); false when it
// names no HOST:PORT (a port from 1 to 65535; an IPv6 host in brackets).
bool NormaliseNetworkPortName(std::string& name);

// Connects, and for RFC 2217 sets the far line to 115200 8N1 without flow
// control and checks the server's answers, as CSerialPort::Open describes.
// When it fails, *reason says why in words: "connection refused", "no such
// host", "the server did not answer the RFC 2217 negotiation", ...
PortOpenResult OpenNetworkPort(PortHandle* phPort, const std::string& name, std::string* reason);

// The same port over a connection made elsewhere (OpenNetworkPort's own, or a
// test's stand-in for a device server): for RFC 2217 it negotiates as above;
// the port owns the connection from then on.
PortOpenResult OpenNetworkPortOver(std::unique_ptr<CSocket> socket, bool rfc2217, PortHandle* phPort,
                                   std::string* reason);
