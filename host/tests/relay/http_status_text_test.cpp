#include "lib/relay/http_status_text.h"

#include <gtest/gtest.h>

namespace glimmerleaf {
namespace {

TEST(HttpStatusTextTest, NamesRegisteredCodesAndOnlyThose) {
  struct Case {
    long code;
    const char* text;
  };
  for (const Case& c : {
           Case{103, "103 Early Hints"}, Case{203, "203 Non Authoritative Information"},
           Case{226, "226 IM Used"}, Case{306, "306 <unknown status code>"},
           Case{308, "308 Permanent Redirect"}, Case{413, "413 Payload Too Large"},
           Case{418, "418 I'm a teapot"}, Case{419, "419 <unknown status code>"},
           Case{422, "422 Unprocessable Entity"}, Case{451, "451 Unavailable For Legal Reasons"},
           Case{509, "509 <unknown status code>"}, Case{511, "511 Network Authentication Required"},
           Case{999, "999 <unknown status code>"},
       }) {
    EXPECT_EQ(status_text(c.code), c.text);
  }
}

TEST(HttpStatusTextTest, CountsScalarValuesNotBytes) {
  EXPECT_EQ(leading_scalars("a中😀b", 3), "a中😀");
  EXPECT_EQ(leading_scalars("short", 220), "short");
  EXPECT_EQ(leading_scalars("", 220), "");
}

}  // namespace
}  // namespace glimmerleaf
