#include <gtest/gtest.h>

#include "TempDir.h"
#include "common/AppOrigins.h"
#include "common/AppProps.h"
#include "common/Url.h"

namespace {
using tvc::CAppOrigins;
using tvc::OriginOfUrl;

TEST(OriginOfUrlTest, SerializesAsAnEngineDoes) {
    const struct {
        const char* url;
        const char* origin;
    } rows[] = {
        {"https://www.tavisto.example/desktop/index?locale=", "https://www.tavisto.example"},
        {"HTTPS://WWW.Tavisto.Example", "https://www.tavisto.example"},
        {"https://a.example:443/x", "https://a.example"},
        {"http://a.example:80/", "http://a.example"},
        {"http://a.example:443/", "http://a.example:443"},
        {"https://a.example:80/", "https://a.example:80"},
        {"http://127.0.0.1:8123/page.html#f", "http://127.0.0.1:8123"},
        {"http://user:secret@a.example/", "http://a.example"},
        {"http://[::1]:81/", "http://[::1]:81"},
        {"http://b\xc3\xbc"
         "cher.example/",
         "http://xn--bcher-kva.example"},
        {"wss://a.example:443", "wss://a.example"},
        {"file:///opt/tvc/TavistoForWeb.html", "file://"},
        {"FILE:///tmp/other.html", "file://"},
        {"data:text/html,<p>x", ""},
        {"about:blank", ""},
        {"about:srcdoc", ""},
        {"javascript:alert(1)", ""},
        {"null", ""},
        {"", ""},
        {"www.tavisto.example", ""},
        {"http://", ""},
        {"http://a b.example/", ""},
        {"chrome-extension://abcdef/", ""},
    };
    for (const auto& row : rows) EXPECT_EQ(OriginOfUrl(row.url), row.origin) << row.url;
}

class AppOriginsTest : public ::testing::Test {
  protected:
    void SetUp() override { CAppProps::SetFilePath(dir.path + "/AppPreferrence.ini"); }
    void TearDown() override { CAppProps::SetFilePath(""); }
    TempDir dir;
};

TEST_F(AppOriginsTest, OnlyTheListedOriginsAreOwn) {
    const CAppOrigins origins({"file:///opt/tvc/TavistoForWeb.html", "http://127.0.0.1:9",
                               "https://www.tavisto.example/desktop/index?locale="});
    const struct {
        const char* origin;
        bool own;
    } rows[] = {
        {"file://", true},
        {"http://127.0.0.1:9", true},
        {"HTTP://127.0.0.1:9", true},
        {"http://127.0.0.1:9/", true},
        {"https://www.tavisto.example", true},
        {"https://www.tavisto.example:443", true},
        {"http://www.tavisto.example", false},  // another scheme
        {"https://www.tavisto.example:8443", false},
        {"http://127.0.0.1:10", false},
        {"http://localhost:9", false},  // the same machine, another origin
        {"https://evil.example", false},
        {"https://www.tavisto.example.evil.example", false},
        {"null", false},  // data: and sandboxed frames
        {"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(origins.Contains(row.origin), row.own) << row.origin;

    // A start address stored by a page, or in an older version's file, widens nothing.
    ASSERT_NE(CAppProps::WriteProperty("url", "starturl", "https://start.example/app?x"), 0);
    EXPECT_FALSE(origins.Contains("https://start.example"));
    EXPECT_EQ(origins.Current().size(), 3u);
}

TEST_F(AppOriginsTest, TheWebProcessGetsTheSameList) {
    const CAppOrigins origins({"http://a.example:8080/x", "file:///x.html", "data:,x", ""});
    const CAppOrigins copy = CAppOrigins::Deserialize(origins.Serialize());
    EXPECT_EQ(copy.Current(), origins.Current());
    EXPECT_EQ(copy.Current(), (std::vector<std::string>{"http://a.example:8080", "file://"}));
    EXPECT_TRUE(copy.IsOwnStartAddress("file:///x.html?locale=fr"));
    EXPECT_FALSE(copy.IsOwnStartAddress("file:///y.html"));
}
}  // namespace
