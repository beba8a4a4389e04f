// Network addresses as the command line gives them, ADDR:PORT: where a live
// feed's datagrams come in, where key events go out, where browsers connect.
// One reading of the text for all of them, so that an address one command
// takes, every command takes.
#pragma once

#include <string>
#include <string_view>

namespace panel {

struct Address {
    std::string host;  // an IPv4 address, a host name, or an IPv6 address (without its brackets)
    int port = 0;      // 0: any free port, where the address is listened on
    bool ipv6 = false;
    // ADDR:PORT again, an IPv6 address in brackets.
    std::string text() const;
};

// An IPv4 address or a host name with its port (127.0.0.1:49003,
// localhost:8080), or an IPv6 address in brackets ([::1]:8080); the port in
// decimal from 0 to 65535. False with the reason, which does not repeat the
// text.
bool ParseAddress(std::string_view text, Address* out, std::string* why);

}  // namespace panel
