// SPDX-License-Identifier: MIT
// The attribute catalogue: the stored widths of every row and the lookups.
#include <gtest/gtest.h>

#include <string>

#include "smart/attribute_catalogue.h"
#include "smart/display_width.h"

using namespace smart;

namespace {

// Row, ID and the stored length of the description in characters, fill included.
struct StoredRow {
    // The position in the table, which matches the ID up to 13 and then parts from it: row 14
    // holds ID 191.
    std::size_t row;
    std::uint8_t id;
    // Counted in UTF-16 units, which is why it differs from row to row while the display width
    // does not. ID 194 has 11 full-width characters and 26 spaces: 37 units, but 22 + 26 = 48
    // columns.
    std::size_t descriptionLength;
};
// The last row, 46, is the default for IDs without a row of their own. It carries ID 0 like row 0,
// so the two can be told apart by position and not by ID.
constexpr StoredRow kStored[] = {
    {0, 0, 48},    {1, 1, 41},    {2, 2, 38},    {3, 3, 30},    {4, 4, 41},    {5, 5, 34},    {6, 6, 30},
    {7, 7, 26},    {8, 8, 27},    {9, 9, 41},    {10, 10, 36},  {11, 11, 38},  {12, 12, 42},  {13, 13, 35},
    {14, 191, 33}, {15, 192, 29}, {16, 193, 38}, {17, 194, 37}, {18, 195, 39}, {19, 196, 34}, {20, 197, 30},
    {21, 198, 36}, {22, 199, 37}, {23, 200, 32}, {24, 201, 35}, {25, 202, 29}, {26, 203, 42}, {27, 204, 37},
    {28, 205, 35}, {29, 206, 29}, {30, 207, 33}, {31, 208, 34}, {32, 209, 37}, {33, 220, 34}, {34, 221, 33},
    {35, 222, 31}, {36, 223, 30}, {37, 224, 33}, {38, 225, 34}, {39, 226, 28}, {40, 227, 33}, {41, 228, 38},
    {42, 230, 34}, {43, 231, 37}, {44, 240, 36}, {45, 250, 34}, {46, 0, 46},
};
// Ties this list to the catalogue: a row added or removed there stops the build until the list has
// the same number of rows.
static_assert(std::size(kStored) == kCatalogueRows);

TEST(Catalogue, EveryRowHasItsStoredLengthsAndWidths) {
    for (const auto& s : kStored) {
        const auto row = CatalogueEntry(s.row);
        EXPECT_EQ(row.id, s.id) << "row " << s.row;
        EXPECT_EQ(row.name.size(), kNameLength) << "row " << s.row;
        EXPECT_EQ(row.description.size(), s.descriptionLength) << "row " << s.row;
        EXPECT_EQ(DisplayWidth(row.description), kDescriptionColumns) << "row " << s.row;
        // U+3000 is the ideographic space, two columns wide. The fill has to be plain spaces, and
        // neither text may hold an ideographic one even where the total width would still come out
        // right.
        EXPECT_EQ(row.name.find(u'\u3000'), std::u16string_view::npos) << "row " << s.row;
        EXPECT_EQ(row.description.find(u'\u3000'), std::u16string_view::npos) << "row " << s.row;
    }
}

TEST(Catalogue, RowsBeforeTheDefaultAreInAscendingOrder) {
    // The loop ends one short of the default row, whose ID 0 would break the order. The strict
    // comparison also rules out an ID that appears twice.
    for (std::size_t row = 1; row + 1 < kCatalogueRows; ++row)
        EXPECT_LT(CatalogueEntry(row - 1).id, CatalogueEntry(row).id) << "row " << row;
}

TEST(Catalogue, EveryIdGivesTextsOfTheFixedWidths) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end. IDs without a row are covered too, and must get texts of the same fixed widths.
    for (int id = 0; id < 256; ++id) {
        EXPECT_EQ(AttributeName(std::uint8_t(id)).size(), kNameLength) << id;
        EXPECT_EQ(DisplayWidth(AttributeDescription(std::uint8_t(id))), kDescriptionColumns) << id;
    }
}

std::u16string Spaces(std::size_t n) { return std::u16string(n, u' '); }

struct LookupCase {
    std::uint8_t id;
    std::u16string name;
    std::u16string description;
};

// ID 0 has a text of its own and must not be taken for an unknown ID. IDs 14, 190, 229 and 255
// have no row and get the default texts.
TEST(Catalogue, LookupEdgeCases) {
    const std::u16string unknownName = u"Unknown Attribute" + Spaces(11);
    // Two full-width characters take 4 columns, and 44 spaces bring the text to 48. Each fill
    // below is worked out the same way: for ID 11, ten half-width kana, one half-width and one
    // full-width bracket and nine ideographs make 31 columns, leaving 17.
    const std::u16string unknownDescription = u"不明" + Spaces(44);
    const LookupCase cases[] = {
        {0, u"No Attribute Here" + Spaces(11), u"No Attribute Here" + Spaces(31)},
        {14, unknownName, unknownDescription},
        {190, unknownName, unknownDescription},
        {229, unknownName, unknownDescription},
        {255, unknownName, unknownDescription},
        {197, u"Current Pending Sector Count", u"再配置待ちになっている不良セクタの数" + Spaces(12)},
        {7, u"Seek Error Rate" + Spaces(13), u"磁気ﾍｯﾄﾞが目的位置へ移動しようとして失敗した割合"},
        {208, u"Spin Buzz" + Spaces(19), u"ﾊﾞｽﾞ･ﾙｰﾁﾝ(ﾃﾞｨｽｸからﾍｯﾄﾞを垂直退避する動作)使用量"},
        {5, u"Reallocated Sector Count" + Spaces(4), u"ｾｸﾀ不良が起こって代替処理したｾｸﾀ数" + Spaces(14)},
        {11, u"Calibration Retry Count" + Spaces(5), u"ｷｬﾘﾌﾞﾚｰｼｮﾝ(補正機能）再実行回数" + Spaces(17)},
        {225, u"Load/Unload Cycle Count" + Spaces(5), u"ロードしてアンロードした回数" + Spaces(20)},
        {194, u"HDA Temperature" + Spaces(13), u"内蔵温度センサーの温度" + Spaces(26)},
        {231, u"Temperature" + Spaces(17), u"内臓温度センサーの温度" + Spaces(26)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AttributeName(c.id), c.name) << int(c.id);
        EXPECT_EQ(AttributeDescription(c.id), c.description) << int(c.id);
    }
}

// Different IDs may share texts, but the name and the description are shared separately: 225 has
// the name of 193 and a description of its own.
TEST(Catalogue, SharedTexts) {
    EXPECT_EQ(AttributeName(201), AttributeName(13));
    EXPECT_EQ(AttributeDescription(201), AttributeDescription(13));
    EXPECT_EQ(AttributeName(221), AttributeName(191));
    EXPECT_EQ(AttributeDescription(221), AttributeDescription(191));
    EXPECT_EQ(AttributeName(225), AttributeName(193));
    EXPECT_NE(AttributeDescription(225), AttributeDescription(193));
}

// Half-width katakana lie in the same Unicode block as the full-width forms, so the block alone
// does not decide the width. The two middle dots look alike but count 1 and 2.
TEST(DisplayWidth, CountsHalfWidthFormsAsOneColumn) {
    EXPECT_EQ(DisplayWidth(u"ABC"), 3u);
    EXPECT_EQ(DisplayWidth(u"ｾｸﾀ"), 3u);
    EXPECT_EQ(DisplayWidth(u"･"), 1u);        // U+FF65
    EXPECT_EQ(DisplayWidth(u"・"), 2u);       // U+30FB
    EXPECT_EQ(DisplayWidth(u"／（）"), 6u);
    EXPECT_EQ(DisplayWidth(u"\u3000"), 2u);
}

}  // namespace
