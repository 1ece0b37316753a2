/*
 * Checks the page asset tables against the folders they mirror. Each regular file must be found
 * under "/" plus its relative path and must decompress to its exact bytes, and no extra keys are
 * allowed. Content types follow file extensions. Any unknown key falls back to the document entry,
 * an empty table finds nothing, and truncated compressed data gives an error that names the key.
 */
#include "lib/context/page_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace glimmerleaf {

PageAssetTable fixture_page_assets();

namespace {

// Binary mode keeps line endings untouched, so the comparison is byte for byte.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under the folder decompresses from the table to its exact bytes, under "/"
// + its relative path, and the table holds nothing else.
void expect_table_mirrors_folder(PageAssetTable table, const std::filesystem::path& folder) {
  std::set<std::string> keys_on_disk;
  // A missing folder leaves the set of keys on disk empty, so the table must then be empty too.
  if (std::filesystem::exists(folder)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      // generic_string always uses "/" as the separator, so folder/nested/theme.css becomes the
      // key /nested/theme.css.
      std::string key = "/" + entry.path().lexically_relative(folder).generic_string();
      keys_on_disk.insert(key);
      const PageAsset* asset = find_page_asset(table, key);
      ASSERT_NE(asset, nullptr) << key;
      // This check is needed because unknown keys fall back to the document entry, so a non-null
      // result alone does not prove the file is present.
      ASSERT_EQ(asset->key, key);
      auto plain = decompress_page_asset(*asset);
      ASSERT_TRUE(plain.ok()) << plain.error();
      EXPECT_EQ(plain.value(), read_file(entry.path())) << key;
    }
  }
  std::set<std::string> keys_in_table;
  for (const PageAsset& asset : table) keys_in_table.insert(std::string(asset.key));
  EXPECT_EQ(keys_in_table, keys_on_disk);
}

TEST(PageAssetsTest, FixtureTableHoldsEveryFileCompressed) {
  // Two parent_path calls step from this file's own folder up to the tests folder that holds
  // fixtures/page.
  const auto tests_folder = std::filesystem::path(__FILE__).parent_path().parent_path();
  expect_table_mirrors_folder(fixture_page_assets(), tests_folder / "fixtures/page");
  // Text compresses at quality 11: the repeated greeting shrinks well below its size.
  const PageAsset* script = find_page_asset(fixture_page_assets(), "/app.js");
  ASSERT_NE(script, nullptr);
  EXPECT_LT(script->brotli.size() * 2, script->plain_size);
}

TEST(PageAssetsTest, EmbeddedTableHoldsEveryPageFile) {
  expect_table_mirrors_folder(embedded_page_assets(), GLIMMERLEAF_PAGE_DIR);
}

TEST(PageAssetsTest, ContentTypesFollowExtensions) {
  struct Case {
    const char* key;
    const char* type;
  };
  for (const Case& c : {Case{"/index.html", "text/html"}, Case{"/app.js", "text/javascript"},
                        Case{"/nested/theme.css", "text/css"},
                        Case{"/nested/blob.bin", "application/octet-stream"}}) {
    const PageAsset* asset = find_page_asset(fixture_page_assets(), c.key);
    ASSERT_NE(asset, nullptr) << c.key;
    EXPECT_EQ(asset->content_type, c.type) << c.key;
  }
}

TEST(PageAssetsTest, UnknownPathsAnswerTheDocument) {
  // Matching is exact and case sensitive, so the empty key, a folder name, a key in different case
  // and a key with a trailing slash all get the document entry.
  for (const char* key : {"/", "", "/missing.js", "/nested", "/NESTED/theme.css", "/app.js/"}) {
    const PageAsset* asset = find_page_asset(fixture_page_assets(), key);
    ASSERT_NE(asset, nullptr) << key;
    EXPECT_EQ(asset->key, kPageDocumentKey) << key;
  }
}

TEST(PageAssetsTest, EmptyTableFindsNothing) {
  EXPECT_EQ(find_page_asset({}, "/index.html"), nullptr);
}

TEST(PageAssetsTest, CorruptDataIsAnErrorNotAPage) {
  const PageAsset& real = *find_page_asset(fixture_page_assets(), "/app.js");
  PageAsset truncated = real;
  // first() keeps half of the compressed bytes, and this must fail with an error rather than yield
  // a shorter page.
  truncated.brotli = real.brotli.first(real.brotli.size() / 2);
  auto plain = decompress_page_asset(truncated);
  ASSERT_FALSE(plain.ok());
  EXPECT_NE(plain.error().find("/app.js"), std::string::npos);
}

}  // namespace
}  // namespace glimmerleaf
