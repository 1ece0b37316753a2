/*
 * Checks serialize_http_url against Node's URL, which serves as the reference. Every address in
 * the list goes to a Node script as one JSON array. The script's JSON array of answers is then
 * compared, position by position, with what the parser writes. A failure on either side is written
 * as "(failure)", so both must fail on the same addresses and agree on all the others. A second
 * test checks that only the http and https schemes are taken and that an upper-case scheme and
 * host come out in lower case.
 */
#include "lib/relay/whatwg_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/json.h"
#include "node_script.h"

namespace glimmerleaf {
namespace {

// Odd addresses of every kind the parser handles; Node's URL, which implements the same
// Standard, is the reference.
const std::vector<std::string> kAddresses = {
    "http://example.com",
    "https://EXAMPLE.com:443/",
    "http://example.com:80/a",
    "http://example.com:0080/a",
    "https://example.com:80/",
    "http://example.com:/",
    "http://example.com:65535/",
    "http://example.com:65536/",
    "http://example.com:8a/",
    "http://:80/",
    "http://",
    "http:///example.com//x",
    "http:\\\\example.com\\a\\b",
    "http://user:pa:ss@example.com/",
    "http://us er@ex.com/",
    "http://a@b@example.com/",
    "http://:@example.com/",
    "http://user@/",
    "http://@example.com/",
    "http://Bücher.de/straße",
    "http://xn--bcher-kva.de/",
    "http://xn--a.com/",
    "http://faß.de/",
    "http://-leading.example/",
    "http://a..b/",
    "http://example.com./",
    "http://%41%42.com/",
    "http://a%2Fb.com/",
    "http://a b/",
    "http://a<b/",
    "http://a_b.com/",
    "http://exa\tm\nple.com/",
    "http://\xE2\x80\x8D.com/",
    "http://\xEF\xBC\xA1\xEF\xBC\xA2.com/",
    "http://0x7f.1/",
    "http://127.1/",
    "http://0177.0.0.1/",
    "http://4294967295/",
    "http://4294967296/",
    "http://1.2.3.4.5/",
    "http://1.2.3.4./",
    "http://1.2.3.09/",
    "http://256.0.0.1/",
    "http://1.256/",
    "http://0x100000000/",
    "http://foo.0x10/",
    "http://foo.09/",
    "http://[::1]:8080/",
    "http://[0:0:0:0:0:0:0:1]/",
    "http://[1:0:0:2:0:0:0:3]/",
    "http://[1:0:0:0:2:0:0:3]/",
    "http://[::ffff:192.168.0.1]/",
    "http://[::1.2.3.4]/",
    "http://[1::2::3]/",
    "http://[1:2:3:4:5:6:7:8:9]/",
    "http://[::1/",
    "http://[FEDC:BA98::3210]/",
    "http://[1:2:3:4:5:6:1.2.3.4]/",
    "http://[::01.2.3.4]/",
    "http://[::1.02.3.4]/",
    "http://[::1.2.3]/",
    "http://[::1.2.3.4.5]/",
    "http://[::1.2.3.256]/",
    "http://[::1.2.3.]/",
    "http://[1:2:3:4:5:6:7:1.2.3.4]/",
    "http://[::ffff:0.0.0.0]/",
    "http://[:1]/",
    "http://[1:]/",
    "http://h/a/./b/../../c",
    "http://h/a/%2e/b/%2E%2e/c",
    "http://h/a/..",
    "http://h/a/.",
    "http://h/..",
    "http://h/a/b/..?q",
    "http://h/../../x",
    "http://h/ sp\"ace<>`{}^|",
    "http://h/\xE4\xB8\xAD\xE6\x96\x87?\xE4\xB8\xAD#\xE4\xB8\xAD",
    "http://h/%zz%41",
    "http://h?q='x y'\"<>#`",
    "http://h/p?",
    "http://h/p#",
    "http://h/p#a#b",
    "http://h/p?a?b#c?d",
    "http://h/\x01\x7F",
    "  http://h/ ",
    "\x01http://h/\x1F",
    "https://h:443/v1/chat/completions",
    "http://127.0.0.1:11434/api/generate",
};

TEST(WhatwgUrlTest, WritesAddressesAsNodesUrlDoes) {
  // The script path is built at compile time from GLIMMERLEAF_RELAY_TEST_DIR, so the test finds
  // url_reference.mjs wherever it runs from.
  testing::NodeScript reference(GLIMMERLEAF_RELAY_TEST_DIR "/url_reference.mjs");
  ASSERT_TRUE(reference.started());
  json::Array inputs;
  for (const std::string& address : kAddresses) inputs.emplace_back(address);
  // All addresses go out in one write, and the input is closed before any reading, so the
  // reference answers the whole list in one array.
  reference.write(json::to_string(json::Value(inputs)));
  reference.close_input();
  auto answers = json::parse(reference.read_all());
  ASSERT_TRUE(answers.ok() && answers.value().as_array()) << "no answer from the reference";
  const json::Array& expected = *answers.value().as_array();
  // Answers are matched to addresses only by position, so the counts must agree before expected[i]
  // is indexed below.
  ASSERT_EQ(expected.size(), kAddresses.size());

  for (std::size_t i = 0; i < kAddresses.size(); ++i) {
    std::optional<std::string> ours = serialize_http_url(kAddresses[i]);
    // Any answer that is not a string, such as null, counts as a failure, just as nullopt does on
    // our side; the failing address is printed with the mismatch.
    const std::string* theirs = expected[i].as_string();
    EXPECT_EQ(ours.value_or("(failure)"), theirs ? *theirs : "(failure)") << kAddresses[i];
  }
}

TEST(WhatwgUrlTest, TakesOnlyHttpAndHttps) {
  // A scheme outside http and https gives nullopt rather than a serialised address.
  EXPECT_EQ(serialize_http_url("ftp://h/"), std::nullopt);
  EXPECT_EQ(serialize_http_url("HTTPS://H/"), "https://h/");
}

}  // namespace
}  // namespace glimmerleaf
