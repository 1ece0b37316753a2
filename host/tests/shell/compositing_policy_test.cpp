/*
 * Tests how rendering_choice_for picks a compositing setting from the GL renderer string and the
 * WebKit version. A renderer that is_software_renderer recognises keeps WebKit's default policy
 * with layers painted on the CPU before WebKit 2.54, and from 2.54 on gives no compositing layers
 * at all. Hardware renderers, an empty string and no GL at all keep WebKit's default.
 * compositing_chosen_by_user is checked on its own: either switch set to anything but "0", even an
 * empty value, counts as the user's choice.
 */
#include "shell/compositing_policy.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace glimmerleaf::shell {
namespace {

struct RendererCase {
  std::optional<std::string> renderer;
  bool software;
  // Gives gtest a readable name for each parameter in failure output, with "no GL" where there is
  // no renderer string.
  friend void PrintTo(const RendererCase& c, std::ostream* out) {
    *out << (c.renderer ? "\"" + *c.renderer + "\"" : std::string("no GL"));
  }
};

// Turns the case's optional string into the optional view that rendering_choice_for takes; nullopt
// stands for no GL renderer found.
std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return std::string_view(*text);
}

// 2.50 falls before the 2.54 cut-off and 2.54 sits on it, so each parameter case is checked on
// both sides.
constexpr WebKitVersion kThisMachine{2, 50};
constexpr WebKitVersion kLaterWebKit{2, 54};
constexpr RenderingChoice kWebKitDefault{CompositingPolicy::webkit_default, false};
constexpr RenderingChoice kLayersPaintedOnCpu{CompositingPolicy::webkit_default, true};
constexpr RenderingChoice kNoLayers{CompositingPolicy::never, false};

class RenderingChoiceTest : public ::testing::TestWithParam<RendererCase> {};

TEST_P(RenderingChoiceTest, KeepsWebKitsDefaultUnlessTheGlDrawsOnTheCpu) {
  const RendererCase& c = GetParam();
  if (c.renderer) {
    // Matching ignores case and finds the name inside longer strings, as "LLVMPIPE" and the zink
    // string wrapping llvmpipe show.
    EXPECT_EQ(is_software_renderer(*c.renderer), c.software);
  }
  EXPECT_EQ(rendering_choice_for(view_of(c.renderer), kThisMachine),
            c.software ? kLayersPaintedOnCpu : kWebKitDefault);
  EXPECT_EQ(rendering_choice_for(view_of(c.renderer), kLaterWebKit),
            c.software ? kNoLayers : kWebKitDefault);
}

INSTANTIATE_TEST_SUITE_P(
    Software, RenderingChoiceTest,
    ::testing::Values(
        RendererCase{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, RendererCase{"softpipe", true},
        RendererCase{"Gallium 0.4 on SWRAST", true}, RendererCase{"Software Rasterizer", true},
        RendererCase{"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true},
        RendererCase{"LLVMPIPE", true}));

INSTANTIATE_TEST_SUITE_P(
    Hardware, RenderingChoiceTest,
    ::testing::Values(
        RendererCase{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        RendererCase{"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        RendererCase{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        RendererCase{"virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", false},
        RendererCase{"SVGA3D; build: RELEASE; LLVM;", false}, RendererCase{"", false},
        RendererCase{std::nullopt, false}));

TEST(RenderingChoice, DropsTheLayersFromTheFirstWebKitThatKeepsTranslucentRepaints) {
  struct Case {
    WebKitVersion webkit;
    RenderingChoice choice;
  };
  // 2.52 and 2.53 keep the CPU-painted layers while 2.54, 2.56 and 3.0 drop them; 1.60 keeps them,
  // so the major number is compared before the minor.
  for (const Case& c : {Case{{2, 52}, kLayersPaintedOnCpu}, Case{{2, 53}, kLayersPaintedOnCpu},
                        Case{{2, 54}, kNoLayers}, Case{{2, 56}, kNoLayers}, Case{{3, 0}, kNoLayers},
                        Case{{1, 60}, kLayersPaintedOnCpu}}) {
    EXPECT_EQ(rendering_choice_for("llvmpipe (LLVM 19.1.7, 256 bits)", c.webkit), c.choice)
        << "WebKit " << c.webkit.major << "." << c.webkit.minor;
  }
}

TEST(CompositingChosenByUser, EitherWebKitSwitchSetToAnythingButZeroDecides) {
  struct Case {
    const char* disable;
    const char* force;
    bool chosen;
  };
  // "0" in a switch is the same as leaving it unset, while an empty string already counts as set.
  for (const Case& c : {Case{nullptr, nullptr, false}, Case{"0", nullptr, false},
                        Case{nullptr, "0", false}, Case{"0", "0", false}, Case{"1", nullptr, true},
                        Case{"", nullptr, true}, Case{"yes", "0", true}, Case{nullptr, "1", true}}) {
    EXPECT_EQ(compositing_chosen_by_user(c.disable, c.force), c.chosen)
        << "disable " << (c.disable ? c.disable : "unset") << ", force "
        << (c.force ? c.force : "unset");
  }
}

}  // namespace
}  // namespace glimmerleaf::shell
