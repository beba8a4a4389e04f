// The URLs panelhost serve prints, for a given set of this machine's
// addresses: one for a single address; on all addresses, those another
// machine can open first, IPv4 before IPv6, loopback last, link-local and
// repeats left out; and the QR code's shape.
#include "serve_addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using panelhost::LocalAddress;

TEST(ServeAddresses, UrlsForEachKindOfAddress) {
    const std::vector<LocalAddress> machine = {
        {"127.0.0.1", false, true, false},
        {"::1", true, true, false},
        {"192.168.1.20", false, false, false},
        {"fe80::1", true, false, true},
        {"2001:db8::5", true, false, false},
        {"10.0.0.7", false, false, false},
        {"10.0.0.7", false, false, false},  // on two interfaces
    };
    struct Case {
        std::string host;
        std::vector<LocalAddress> addresses;
        std::vector<std::string> urls;
    } cases[] = {
        {"127.0.0.1", machine, {"http://127.0.0.1:8080/"}},
        {"192.168.1.20", machine, {"http://192.168.1.20:8080/"}},
        {"::1", machine, {"http://[::1]:8080/"}},
        {"0.0.0.0", machine, {"http://192.168.1.20:8080/", "http://10.0.0.7:8080/", "http://127.0.0.1:8080/"}},
        {"::", machine,
         {"http://192.168.1.20:8080/", "http://10.0.0.7:8080/", "http://[2001:db8::5]:8080/", "http://127.0.0.1:8080/",
          "http://[::1]:8080/"}},
        {"0.0.0.0", {{"127.0.0.1", false, true, false}}, {"http://127.0.0.1:8080/"}},
        {"0.0.0.0", {}, {"http://127.0.0.1:8080/"}},
        {"::", {}, {"http://[::1]:8080/"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.host + " on " + std::to_string(k.addresses.size()) + " addresses");
        EXPECT_EQ(panelhost::ServeUrls(k.host, 8080, k.addresses), k.urls);
    }
}

// The QR code is square, two modules a line, with a quiet zone: a version 1
// code (21 modules) and its zone of 2 on each side make 25 columns and 13
// lines, whose first line is all light.
TEST(ServeAddresses, QrCodeIsASquareOfBlocks) {
    const std::string qr = panelhost::QrText("http://1.2.3.4/");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = qr.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(qr.substr(at, end - at));
    ASSERT_EQ(lines.size(), 13u) << qr;
    const std::string full = "\u2588";
    std::string light;
    for (int i = 0; i < 25; ++i) light += full;
    EXPECT_EQ(lines.front(), light);
    EXPECT_NE(lines[2].find(' '), std::string::npos) << "no dark module";
}

}  // namespace
