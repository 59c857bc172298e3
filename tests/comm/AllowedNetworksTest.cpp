/*
 * Checks how a comma-separated setting of IPv4 addresses and prefix blocks becomes a
 * TAllowedNetworks filter. It covers which addresses pass, which entries are set aside as
 * rejected, when the list allows anything or nothing, and what UseAllowedNetworks writes to the
 * error log. An empty or blank setting lets every address through. A setting whose every entry is
 * rejected lets none through.
 */
#include "comm/AllowedNetworks.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/Logs.h"
#include "base/Paths.h"
#include "comm/UdpServer.h"
#include "platform/Encoding.h"
#include "support/TempDir.h"

namespace {

// A prefix must be plain digits within 0 to 32: signs, blanks, extra characters and three digits
// ("008") reject the entry, while "08" reads as 8. A bare address acts as a single host.
TEST(AllowedNetworks, AddressesInsideTheBlocksOnly) {
    const struct {
        const char* Setting;
        const char* Address;
        bool Allowed;
    } cases[] = {
        {"", "203.0.113.9", true},
        {"  ", "203.0.113.9", true},
        {"10.0.0.0/8", "10.255.1.2", true},
        {"10.0.0.0/8", "11.0.0.1", false},
        {"10.0.0.0/8", "9.255.255.255", false},
        {"10.1.2.3/8", "10.9.9.9", true},  // host bits of the block do not matter
        {"192.168.1.7", "192.168.1.7", true},
        {"192.168.1.7", "192.168.1.8", false},
        {"192.168.1.7/32", "192.168.1.7", true},
        {"0.0.0.0/0", "203.0.113.9", true},
        {"10.0.0.0/8, 172.16.0.0/12", "172.31.255.255", true},
        {"10.0.0.0/8, 172.16.0.0/12", "172.32.0.0", false},
        {" 10.0.0.0/8 ,, 172.16.0.0/12 ", "10.0.0.1", true},
        {"10.0.0.0/8", "", false},
        {"10.0.0.0/8", "10.0.0.256", false},
        // Entries that are no block are left out; with nothing left no address passes.
        {"bogus", "203.0.113.9", false},
        {"10.0.0.0/33", "10.0.0.1", false},
        {"10.0.0.0/-1", "10.0.0.1", false},
        {"10.0.0.0/", "10.0.0.1", false},
        {"10.0.0.0/8x", "10.0.0.1", false},
        // Signs and blanks in the prefix: "-0" must not read as /0 and let everyone in.
        {"127.0.0.1/-0", "203.0.113.9", false},
        {"127.0.0.1/+0", "203.0.113.9", false},
        {"127.0.0.1/ 0", "203.0.113.9", false},
        {"127.0.0.1/008", "127.0.0.1", false},
        {"10.0.0.0/08", "10.1.0.0", true},
        {",", "203.0.113.9", false},
        {"::1/128", "10.0.0.1", false},
        {"bogus, 10.0.0.0/8", "10.0.0.1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Setting) + " / " + c.Address);
        // A new filter is built for each case, so no case depends on another.
        EXPECT_EQ(TAllowedNetworks(c.Setting).Allows(c.Address), c.Allowed);
    }
}

TEST(AllowedNetworks, RejectedEntriesAreNamed) {
    const TAllowedNetworks networks("10.0.0.0/8, bogus , 1.2.3.4/x,,192.168.1.7");
    EXPECT_FALSE(networks.AllowsAny());
    // Rejected entries come back trimmed, in setting order; empty entries between commas are
    // skipped, not rejected.
    EXPECT_EQ(networks.Rejected(), (std::vector<std::string>{"bogus", "1.2.3.4/x"}));
    // A default-built filter lets any address through.
    EXPECT_TRUE(TAllowedNetworks().AllowsAny());
    EXPECT_TRUE(TAllowedNetworks(" ").Rejected().empty());
    EXPECT_EQ(TAllowedNetworks("127.0.0.1/-0").Rejected(),
              std::vector<std::string>{"127.0.0.1/-0"});
}

TEST(AllowedNetworks, TheLogNamesEachBadEntryAndAListThatAllowsNothing) {
    TempDir dir;
    TScopedProgramFolder folder(dir.Path());
    // Reads the day's error log, which is stored in GBK, as UTF-8, or gives an empty string while
    // the file does not exist yet.
    const auto log = [] {
        const std::string file = ErrorLogFile(Now());
        return access(file.c_str(), F_OK) == 0 ? GbkToUtf8(ReadWholeFile(file)) : "";
    };
    const std::string nothing = "GprsAllowedNetworks中没有有效的网络";
    const struct {
        const char* Setting;
        std::vector<std::string> Named;  // in the log
        bool AllowsNothing;
    } cases[] = {
        {"", {}, false},
        {"10.0.0.0/8, 192.168.1.7", {}, false},
        {",", {}, true},
        {" , ,", {}, true},
        {"127.0.0.1/-0", {"127.0.0.1/-0"}, true},
        {"10.0.0.0/8, 10.0.0.0/33", {"10.0.0.0/33"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Setting);
        // Only the text that this call appends is examined, measured from the log's size before
        // the call.
        const size_t before = log().size();
        UseAllowedNetworks(c.Setting);
        const std::string added = log().substr(before);
        for (const std::string& entry : c.Named)
            EXPECT_NE(added.find("无效的网络: " + entry), std::string::npos) << added;
        if (c.Named.empty()) {
            EXPECT_EQ(added.find("无效的网络"), std::string::npos) << added;
        }
        // The "no valid network" message is logged exactly when the setting has entries but none
        // is valid. "," and " , ," count as such settings, while "" does not.
        EXPECT_EQ(added.find(nothing) != std::string::npos, c.AllowsNothing) << added;
        EXPECT_EQ(TAllowedNetworks(c.Setting).AllowsNothing(), c.AllowsNothing);
    }
    // Restores the empty setting, which allows every address, so later tests are not filtered.
    UseAllowedNetworks("");
}

}  // namespace
