// The URLs of panelhost serve and their QR code (libqrencode).
#include "serve_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <qrencode.h>

#include <algorithm>

namespace panelhost {
namespace {

std::string Url(const std::string& address, bool ipv6, int port) {
    return "http://" + (ipv6 ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

}  // namespace

std::vector<LocalAddress> LocalAddresses() {
    std::vector<LocalAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = "";
        LocalAddress a;
        a.loopback = (i->ifa_flags & IFF_LOOPBACK) != 0;
        if (i->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr, text, sizeof text);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            const in6_addr& v6 = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_addr;
            inet_ntop(AF_INET6, &v6, text, sizeof text);
            a.ipv6 = true;
            a.link_local = IN6_IS_ADDR_LINKLOCAL(&v6);
        } else {
            continue;
        }
        a.address = text;
        out.push_back(a);
    }
    freeifaddrs(list);
    return out;
}

std::vector<std::string> ServeUrls(const std::string& host, int port, const std::vector<LocalAddress>& addresses) {
    const bool any4 = host == "0.0.0.0", any6 = host == "::";
    if (!any4 && !any6) return {Url(host, host.find(':') != std::string::npos, port)};
    std::vector<std::string> out, loopback;
    for (const LocalAddress& a : addresses) {
        if ((a.ipv6 && !any6) || a.link_local) continue;
        const std::string url = Url(a.address, a.ipv6, port);
        std::vector<std::string>& to = a.loopback ? loopback : out;
        if (std::find(to.begin(), to.end(), url) == to.end()) to.push_back(url);
    }
    // IPv4 before IPv6 among each: the shorter to type, and what most
    // networks a tablet joins route.
    auto v4_first = [](const std::string& a, const std::string& b) {
        return (a.find('[') == std::string::npos) > (b.find('[') == std::string::npos);
    };
    std::stable_sort(out.begin(), out.end(), v4_first);
    std::stable_sort(loopback.begin(), loopback.end(), v4_first);
    out.insert(out.end(), loopback.begin(), loopback.end());
    // A machine that shows no address at all still has the one given.
    if (out.empty()) out.push_back(Url(any6 ? "::1" : "127.0.0.1", any6, port));
    return out;
}

std::string QrText(const std::string& text) {
    QRcode* qr = QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!qr) return "";
    const int n = qr->width, quiet = 2;
    auto dark = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < n && y < n && (qr->data[size_t(y) * size_t(n) + size_t(x)] & 1);
    };
    // Light modules are drawn as full blocks, dark ones as spaces: on a
    // terminal's dark background that is the QR code's dark-on-light.
    std::string out;
    for (int y = -quiet; y < n + quiet; y += 2) {
        for (int x = -quiet; x < n + quiet; ++x) {
            const bool top = !dark(x, y), bottom = !dark(x, y + 1);
            out += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        out += '\n';
    }
    QRcode_free(qr);
    return out;
}

}  // namespace panelhost
