// ADDR:PORT as every option that takes an address reads it.
#include "session/address.h"

#include <gtest/gtest.h>

namespace {

// Each case gives the input and either what it must parse to or, with a null host, the exact
// reason it must be refused with; ipv6 defaults to false, so only bracketed cases set it.
TEST(Address, OneReadingForEveryAddress) {
    struct Case {
        const char* text;
        const char* host;  // null: refused
        int port;
        const char* why;
        bool ipv6 = false;
    } cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080, ""},
        {"0.0.0.0:0", "0.0.0.0", 0, ""},
        {"localhost:49003", "localhost", 49003, ""},
        {"feed-host.example:80", "feed-host.example", 80, ""},
        {"127.0.0.1:00080", "127.0.0.1", 80, ""},
        {"[::1]:8080", "::1", 8080, "", true},
        {"[::]:0", "::", 0, "", true},
        {"[fe80::1%lo]:80", "fe80::1%lo", 80, "", true},
        {"::1:8080", nullptr, 0, "an IPv6 address goes in brackets, with the port after them: [::1]:8080"},
        {"::", nullptr, 0, "an IPv6 address goes in brackets, with the port after them: [::1]:8080"},
        {"[::1]", nullptr, 0, "needs [IPV6]:PORT, the address in brackets"},
        {"[::1]8080", nullptr, 0, "needs [IPV6]:PORT, the address in brackets"},
        {"[]:80", nullptr, 0, "needs [IPV6]:PORT, the address in brackets"},
        {"[127.0.0.1]:80", nullptr, 0, "brackets are for IPv6 addresses; an IPv4 address or a name goes bare"},
        {"[::g]:80", nullptr, 0, "needs [IPV6]:PORT; that is no IPv6 address in the brackets"},
        {"[fe80::1%]:80", nullptr, 0, "needs [IPV6]:PORT; that is no IPv6 address in the brackets"},
        {"nowhere", nullptr, 0, "needs ADDR:PORT"},
        {"nonsense", nullptr, 0, "needs ADDR:PORT"},
        {":80", nullptr, 0, "needs ADDR:PORT"},
        {"", nullptr, 0, "needs ADDR:PORT"},
        {"a b:80", nullptr, 0, "needs ADDR:PORT; the address is neither an IPv4 address nor a host name"},
        {"host/x:80", nullptr, 0, "needs ADDR:PORT; the address is neither an IPv4 address nor a host name"},
        {"127.0.0.1:", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:65536", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:999999", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:80.0", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:0e0", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:0x50", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:-1", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1:+80", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
        {"127.0.0.1: 80", nullptr, 0, "needs ADDR:PORT with a port from 0 to 65535"},
    };
    // On success host, port and ipv6 are compared and why is not; on refusal only why is compared,
    // so a refused case's port of 0 is never checked.
    for (const Case& k : cases) {
        panel::Address a;
        std::string why;
        const bool ok = panel::ParseAddress(k.text, &a, &why);
        // The input and the reason are printed with a mismatch, so a failing case names itself.
        EXPECT_EQ(ok, k.host != nullptr) << k.text << ": " << why;
        if (ok) {
            EXPECT_EQ(a.host, k.host) << k.text;
            EXPECT_EQ(a.port, k.port) << k.text;
            EXPECT_EQ(a.ipv6, k.ipv6) << k.text;
        } else {
            EXPECT_EQ(why, k.why) << k.text;
        }
    }
}

TEST(Address, WrittenBackAsGiven) {
    // localhost:0 checks that port 0 is written as 0, and [::1]:80 that the brackets come back.
    for (const char* text : {"127.0.0.1:8080", "localhost:0", "[::1]:80"}) {
        panel::Address a;
        std::string why;
        // ASSERT stops the test on a refusal, so text() is never compared for an Address left
        // unset.
        ASSERT_TRUE(panel::ParseAddress(text, &a, &why)) << why;
        EXPECT_EQ(a.text(), text);
    }
}

}  // namespace
