// The names of ports on the network as an operator types them, with the TLS
// settings after "?", and the one form they are kept in (the window's
// remembered ports, the station's list).
#include <gtest/gtest.h>

#include <string>

#include "serial/NetworkPort.h"

namespace network_port_names_test {

namespace {

TEST(NetworkPortNames, TakeOneFormWithTheirSettingsInOneOrder) {
    struct Case {
        const char* typed;
        const char* kept;
    };
    const Case cases[] = {
        {"RFC2217://bench3:4001", "rfc2217://bench3:4001"},
        {"socket://[::1]:04001", "socket://[::1]:4001"},
        {"rfc2217+TLS://bench3:4001", "rfc2217+tls://bench3:4001"},
        {"socket+tls://10.0.0.7:3000?ca=line.pem", "socket+tls://10.0.0.7:3000?ca=line.pem"},
        {"rfc2217+tls://bench3:4001?key=s.key&cert=s.crt&ca=C:\\certs\\line ca.pem",
         "rfc2217+tls://bench3:4001?ca=C:\\certs\\line ca.pem&cert=s.crt&key=s.key"},
        // "&" and "%" in a file's name stay escaped; other escapes are undone.
        {"socket+tls://h:1?ca=a%26b%25.pem", "socket+tls://h:1?ca=a%26b%25.pem"},
        {"socket+tls://h:1?ca=%2Fetc%2Fline.pem", "socket+tls://h:1?ca=/etc/line.pem"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_TRUE(IsNetworkPortName(c.typed));
        std::string name = c.typed;
        ASSERT_TRUE(NormaliseNetworkPortName(name));
        EXPECT_EQ(name, c.kept);
        ASSERT_TRUE(NormaliseNetworkPortName(name));
        EXPECT_EQ(name, c.kept) << "a kept name stays as it is";
    }
}

TEST(NetworkPortNames, NamesThatCannotBeRightAreRefused) {
    for (const char* typed : {
             "rfc2217://bench3",                      // no port
             "socket+tls://bench3:70000",             // no such port number
             "rfc2217://bench3:4001?ca=line.pem",     // settings on a port without TLS
             "socket+tls://bench3:4001?ca=",          // a setting without its file
             "socket+tls://bench3:4001?cert=s.crt",   // a certificate without its key
             "socket+tls://bench3:4001?key=s.key",    // a key without its certificate
             "socket+tls://bench3:4001?pin=1234",     // no such setting
             "socket+tls://bench3:4001?ca",           // no "="
             "socket+tls://bench3:4001?",             // nothing after "?"
             "rfc2217+tls://bench3:4001?ca=%zz.pem",  // not an escape
             "rfc2217+tls://bench3:4001?ca=a.pem%2",  // an escape cut short
         }) {
        SCOPED_TRACE(typed);
        std::string name = typed;
        EXPECT_FALSE(NormaliseNetworkPortName(name));
        EXPECT_EQ(name, typed);
    }
    EXPECT_FALSE(IsNetworkPortName("tls://bench3:4001"));
    EXPECT_FALSE(IsNetworkPortName("/dev/ttyUSB0"));
}

}  // namespace

}  // namespace network_port_names_test
