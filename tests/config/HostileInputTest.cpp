// Files no program wrote: huge, truncated or binary. The readers end, keep what
// they read and never crash.
#include "config/SSHConnectionList.h"
#include "config/UserConfiguration.h"

#include <gtest/gtest.h>
#include <random>

using namespace korvane;

namespace {

// head, then unit repeated up to totalBytes, then tail, built in place.
std::string Repeat(const std::string& head, const std::string& unit, std::size_t totalBytes,
                   const std::string& tail = {}) {
    std::string out;
    out.reserve(totalBytes + unit.size() + tail.size());
    out += head;
    while (out.size() < totalBytes)
        out += unit;
    out += tail;
    return out;
}

std::string RandomBytes(std::size_t n) {
    std::mt19937 rng(7);
    std::string out(n, '\0');
    for (char& c : out)
        c = static_cast<char>(rng() & 0xFF);
    return out;
}

constexpr std::size_t kHugeFile = 100u << 20;
constexpr std::size_t kLongLine = 1u << 20;

} // namespace

TEST(HostileInput, SettingsReaderReadsToTheEndOrStopsCleanly) {
    TUserConfiguration cfg;
    cfg.LoadFromText(Repeat("[Proxy settings]\n",
                            "Hostname=" + std::string(4000, 'h') + "\nPort=1\n", kHugeFile,
                            "Port=13"));
    EXPECT_EQ(cfg.ProxyPort, 13);

    cfg.LoadFromText("[Proxy settings]\r\nHostname=" + std::string(kLongLine, 'h') +
                     "\r\nPort=8\r\n");
    EXPECT_EQ(cfg.ProxyHostname.size(), kLongLine);
    EXPECT_EQ(cfg.ProxyPort, 8);

    TUserConfiguration garbage;
    garbage.LoadFromText(RandomBytes(1u << 16));
    garbage.LoadFromText("[Terminal settings]\r\nColors=1,2"); // ends inside a colour list
    EXPECT_EQ(garbage.Colors, TUserConfiguration().Colors);
}

TEST(HostileInput, ConnectionReaderIsBoundedAndLinear) {
    TSSHConnectionList list;
    list.LoadFromText(Repeat("", "[Connection]\n", kHugeFile));
    EXPECT_EQ(list.Count(), TSSHConnectionList::MaxConnections);

    list.LoadFromText("[Connection]\r\nName=" + std::string(kLongLine, '<') +
                      "\r\nPasswd=" + std::string(kLongLine, 'A'));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0)->Name.size(), kLongLine);
    // Unscrambled noise is not UTF-8: read as Latin-1, each byte one or two in UTF-8.
    EXPECT_GE(list.Item(0)->Password.size(), kLongLine * 3 / 8);
    EXPECT_LE(list.Item(0)->Password.size(), kLongLine * 3 / 4);

    list.LoadFromText(RandomBytes(1u << 16) + "\n[Connection]\nPort=7");
    EXPECT_EQ(list.Item(list.Count() - 1)->Port, 7);
}
