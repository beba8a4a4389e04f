// ADDR:PORT read one way for every option that takes an address.
#include "session/address.h"

namespace panel {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// What a host name or a dotted IPv4 address may hold.
bool NameChar(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '_';
}

// An IPv6 address, with an optional zone after '%' (fe80::1%eth0).
bool Ipv6Char(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'; }

}  // namespace

std::string Address::text() const { return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port); }

bool ParseAddress(std::string_view text, Address* out, std::string* why) {
    std::string_view host, port;
    bool ipv6 = false;
    // In the bracketed form ']' must be followed at once by ':' and must not close empty brackets:
    // [::1], [::1]8080 and []:80 fail here.
    if (!text.empty() && text[0] == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':' || close == 1)
            return (*why = "needs [IPV6]:PORT, the address in brackets", false);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (host.find(':') == std::string_view::npos)
            return (*why = "brackets are for IPv6 addresses; an IPv4 address or a name goes bare", false);
        // The zone is everything after the first '%' (with no '%' the bare part is the whole
        // host); only the characters are checked, and a '%' with nothing after it fails.
        const size_t zone = host.find('%');
        const std::string_view bare = host.substr(0, zone);
        const std::string_view zone_name = zone == std::string_view::npos ? "" : host.substr(zone + 1);
        bool ok = zone == std::string_view::npos || !zone_name.empty();
        for (char c : bare) ok = ok && Ipv6Char(c);
        for (char c : zone_name) ok = ok && NameChar(c);
        if (!ok) return (*why = "needs [IPV6]:PORT; that is no IPv6 address in the brackets", false);
        ipv6 = true;
    } else {
        // The last colon splits off the port; a colon left in the host, as in ::1:8080, means
        // unbracketed IPv6, and a colon at 0 leaves no host.
        const size_t colon = text.rfind(':');
        if (colon == std::string_view::npos || colon == 0) return (*why = "needs ADDR:PORT", false);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (host.find(':') != std::string_view::npos)
            return (*why = "an IPv6 address goes in brackets, with the port after them: [::1]:8080", false);
        for (char c : host)
            if (!NameChar(c)) return (*why = "needs ADDR:PORT; the address is neither an IPv4 address nor a host name", false);
    }
    int value = 0;
    // At most five digits keep value below 100000, so it cannot overflow; leading zeros pass
    // (00080 is 80), while a sign, space or '.' fails.
    bool digits = !port.empty() && port.size() <= 5;
    for (char c : port) {
        digits = digits && IsDigit(c);
        if (digits) value = value * 10 + (c - '0');
    }
    if (!digits || value > 65535) return (*why = "needs ADDR:PORT with a port from 0 to 65535", false);
    // out is written only on success.
    out->host = std::string(host);
    out->port = value;
    out->ipv6 = ipv6;
    return true;
}

}  // namespace panel
