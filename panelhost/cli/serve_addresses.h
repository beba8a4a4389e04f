// Where a browser can reach panelhost serve: the URLs it prints, one for
// each of this machine's addresses when it listens on all of them, and the
// first as a QR code a tablet's camera can open.
#pragma once

#include <string>
#include <vector>

namespace panelhost {

struct LocalAddress {
    std::string address;  // numeric, as inet_ntop writes it
    bool ipv6 = false;
    bool loopback = false;
    bool link_local = false;  // fe80::/10: useless in a URL without the interface
};

// This machine's addresses, of the interfaces that are up, as getifaddrs
// gives them.
std::vector<LocalAddress> LocalAddresses();

// The URLs for a server bound to `host` (as given to --http) on `port`: the
// one address when it is a single address; on 0.0.0.0 every IPv4 address,
// on :: every address (a socket on :: takes IPv4 too), those other machines
// can open first, loopback last. Link-local IPv6 addresses and repeats are
// left out.
std::vector<std::string> ServeUrls(const std::string& host, int port, const std::vector<LocalAddress>& addresses);

// The text as a QR code drawn with block characters, two modules a line, on
// a quiet zone of light; empty if it cannot be encoded.
std::string QrText(const std::string& text);

}  // namespace panelhost
