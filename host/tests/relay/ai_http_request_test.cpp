#include "lib/relay/ai_http_request.h"

#include <gtest/gtest.h>

namespace glimmerleaf {
namespace {

struct RequestCase {
  const char* json;
  const char* error;  // "" when it reads
};

TEST(AiHttpRequestTest, ReadsBothFormsWithTheRecordTexts) {
  for (const RequestCase& c : {
           RequestCase{R"({"url":"u","apiKey":"k","body":"b","model":"ignored"})", ""},
           RequestCase{R"({"body":"b","url":"u"})", ""},
           RequestCase{R"(["u",null,"b"])", ""},
           RequestCase{R"({})", "missing field `url`"},
           RequestCase{R"({"url":"u","apiKey":null})", "missing field `body`"},
           RequestCase{R"({"Url":"u","body":"b"})", "missing field `url`"},
           RequestCase{R"({"url":"u","apiKey":7,"body":"b"})", "invalid type: integer `7`, expected a string"},
           // Members are read in the byte order of their keys: `body` before `url`.
           RequestCase{R"({"url":5,"body":true})", "invalid type: boolean `true`, expected a string"},
           RequestCase{R"({"url":"u","body":null})", "invalid type: null, expected a string"},
           RequestCase{R"(["u","k"])", "invalid length 2, expected struct AiHttpRequest with 3 elements"},
           RequestCase{R"(["u"])", "invalid length 1, expected struct AiHttpRequest with 3 elements"},
           RequestCase{R"(["u",null,"b","x"])", "invalid length 4, expected fewer elements in array"},
           RequestCase{R"("http://127.0.0.1")",
                       "invalid type: string \"http://127.0.0.1\", expected struct AiHttpRequest"},
           RequestCase{"null", "invalid type: null, expected struct AiHttpRequest"},
       }) {
    auto value = json::parse(c.json);
    ASSERT_TRUE(value.ok()) << c.json;
    Result<AiHttpRequest> request = read_ai_http_request(value.value());
    EXPECT_EQ(request.ok() ? "" : request.error(), c.error) << c.json;
  }
}

TEST(AiHttpRequestTest, AbsentAndNullKeysAreNone) {
  auto read = [](const char* json) { return read_ai_http_request(json::parse(json).value()).value(); };
  EXPECT_EQ(read(R"({"url":"u","apiKey":" k ","body":""})"), (AiHttpRequest{"u", " k ", ""}));
  EXPECT_EQ(read(R"({"url":"u","body":"b"})").api_key, std::nullopt);
  EXPECT_EQ(read(R"(["u",null,"b"])").api_key, std::nullopt);
}

}  // namespace
}  // namespace glimmerleaf
