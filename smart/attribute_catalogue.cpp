// SPDX-License-Identifier: MIT
// The catalogue table; the fill of every text is computed at compile time
// from its display width.
#include "attribute_catalogue.h"

#include <array>
#include <optional>

#include "display_width.h"

namespace smart {
namespace {

// Turns an attribute ID into a fixed-width name and description. Two constexpr tables hold the
// bare texts, PadRows copies them with their space fill at compile time, and the lookups by ID
// search a bare table and return a view into the padded row at the same index. Those views stay
// valid for the whole run because the padded arrays are static. The NVMe lookups try their own
// short table first and fall back to the general catalogue.
struct AttributeRow {
    std::uint8_t id;
    std::u16string_view name;
    std::u16string_view description;
};

// clang-format off
constexpr AttributeRow kAttributes[] = {
//   id   English name                      Japanese description
    {   0, u"No Attribute Here",            u"No Attribute Here" },
    {   1, u"Raw Read Error Rate",          u"読取りエラー率" },
    {   2, u"Throughput Performance",       u"規定通りの処理能力か" },
    {   3, u"Spin Up Time",                 u"規定回転数に達するのに要する平均時間" },
    {   4, u"Start/Stop Count",             u"回転／停止回数" },
    {   5, u"Reallocated Sector Count",     u"ｾｸﾀ不良が起こって代替処理したｾｸﾀ数" },
    {   6, u"Read Channel Margin",          u"データ読込み時に保存されるチャンネル" },
    {   7, u"Seek Error Rate",              u"磁気ﾍｯﾄﾞが目的位置へ移動しようとして失敗した割合" },
    {   8, u"Seek Time Performance",        u"磁気ﾍｯﾄﾞが目的位置へ移動するのに要した平均時間" },
    {   9, u"Power On Hours Count",         u"通電時間の累計" },
    {  10, u"Spin Retry Count",             u"回転実行を再試行した回数" },
    {  11, u"Calibration Retry Count",      u"ｷｬﾘﾌﾞﾚｰｼｮﾝ(補正機能）再実行回数" },
    {  12, u"Power Cycle Count",            u"電源入切回数" },
    {  13, u"Soft Read Error Rate",         u"プログラム読み取りエラー率" },
    { 191, u"G-Sense Error Rate",           u"衝撃センサーが感知したエラー率" },
    { 192, u"Power-Off Retract Cycle",      u"強制的に電源を切ってﾍｯﾄﾞが緊急退避した回数" },
    { 193, u"Load/Unload Cycle Count",      u"ﾛｰﾄﾞ/ｱﾝﾛｰﾄﾞで磁気ﾍｯﾄﾞがﾃﾞｯｽｸに戻った回数" },
    { 194, u"HDA Temperature",              u"内蔵温度センサーの温度" },
    { 195, u"Hardware ECC Recovered",       u"ECCエラーが修正された" },
    { 196, u"Reallocation Events Count",    u"代替セクタ処理が発生した回数" },
    { 197, u"Current Pending Sector Count", u"再配置待ちになっている不良セクタの数" },
    { 198, u"Uncorrectable Sector Count",   u"訂正できなかったセクタ数" },
    { 199, u"UltraDMA CRC Error Rate",      u"ﾃﾞﾊﾞｲｽ・ﾎｽﾄ間のIDE転送で発生したCRCｴﾗｰ数" },
    { 200, u"Write Error Rate",             u"セクタ書き込み時に発見されたｴﾗｰ割合" },
    { 201, u"Soft Read Error Rate",         u"プログラム読み取りエラー率" },
    { 202, u"Data Address Mark Errors",     u"データ・アドレス・マーク・エラーの頻度" },
    { 203, u"Run Out Cancel",               u"ECCエラーの頻度" },
    { 204, u"Soft ECC Correction",          u"ｿﾌﾄｳｪｱECCによって訂正されたｴﾗｰの量" },
    { 205, u"Thermal Asperity Rate",        u"ｻｰﾏﾙ･ｱｽﾍﾟﾘﾃｨ（ﾍｯﾄﾞに熱が生じる）現象の割合" },
    { 206, u"Flying Height",                u"ディスク表面の上のディスクヘッドの高さ" },
    { 207, u"Spin High Current",            u"ﾄﾞﾗｲﾌﾞを回転するのに使われた高電流量" },
    { 208, u"Spin Buzz",                    u"ﾊﾞｽﾞ･ﾙｰﾁﾝ(ﾃﾞｨｽｸからﾍｯﾄﾞを垂直退避する動作)使用量" },
    { 209, u"Offline Seek Performance",     u"オフラインでの検索性能" },
    { 220, u"Disk Shift",                   u"ディスクが衝撃等でずれた距離" },
    { 221, u"G-Sense Error Rate",           u"衝撃センサーが感知したエラー率" },
    { 222, u"Loaded Hours",                 u"一般的運転時間に起こった磁気ﾍｯﾄﾞｱｸﾁｭｴｰﾀｰの負荷" },
    { 223, u"Load/Unload Retry Count",      u"ロードしてアンロードが再試行した回数" },
    { 224, u"Load Friction",                u"機械的摩擦で起こった磁気ﾍｯﾄﾞｱｸﾁｭｴｰﾀｰの負荷" },
    { 225, u"Load/Unload Cycle Count",      u"ロードしてアンロードした回数" },
    { 226, u"Load-in Time",                 u"磁気ヘッドアクチュエーターの負荷の総時間" },
    { 227, u"Torque Amplification Count",   u"ドライブを回転するトルク増幅数" },
    { 228, u"Power-Off Retract Count",      u"強制的に電源OFFした回数" },
    { 230, u"GMR Head Amplitude",           u"動作中にヘッドが振動する振幅" },
    { 231, u"Temperature",                  u"内臓温度センサーの温度" },
    { 240, u"Head Flying Hours",            u"ヘッドが位置を定める時間" },
    { 250, u"Read Error Retry Rate",        u"ﾃﾞｨｽｸからﾃﾞｰﾀを読む間にｴﾗｰが出現する頻度" },
    {   0, u"Unknown Attribute",            u"不明" },  // default row, never matched by its ID
};
// clang-format on
static_assert(std::size(kAttributes) == kCatalogueRows);

// The default row has to stay last: RowOf returns this index when nothing matches, so a row added
// after it would become the answer for unknown IDs. New rows go before it, and kCatalogueRows
// grows with them.
constexpr std::size_t kDefaultRow = kCatalogueRows - 1;

// A text with its ASCII-space fill, held in place.
struct PaddedText {
    // Sized for the wider of the two columns, so a 28-character name leaves its tail zero. Read
    // the text through size, not up to a terminator.
    char16_t chars[kDescriptionColumns] = {};
    std::size_t size = 0;
    constexpr std::u16string_view view() const { return {chars, size}; }
};

// Counting characters is enough for the names, which are plain ASCII: "Spin Buzz" has 9 and gets
// 19 spaces. A longer text is not cut.
constexpr PaddedText PadToLength(std::u16string_view text, std::size_t length) {
    PaddedText out;
    for (char16_t c : text) out.chars[out.size++] = c;
    while (out.size < length) out.chars[out.size++] = u' ';
    return out;
}

constexpr PaddedText PadToColumns(std::u16string_view text, std::size_t columns) {
    PaddedText out;
    for (char16_t c : text) out.chars[out.size++] = c;
    // Width and size differ here: 電源入切回数 is 6 characters but 12 columns, so it gets 36 spaces and
    // ends at 42 characters, not 48. A character is at least one column wide, so a text that fits
    // its columns also fits the array once filled.
    for (std::size_t width = DisplayWidth(text); width < columns; ++width) out.chars[out.size++] = u' ';
    return out;
}

// Whether every name of `table` fits its column and every description its
// columns of display width.
template <std::size_t N>
constexpr bool RowsFit(const AttributeRow (&table)[N]) {
    // Evaluated inside a static_assert, so a text that is too long stops the build. A description
    // of 50 columns would get no fill and push the rest of its report line to the right.
    for (const auto& row : table)
        if (row.name.size() > kNameLength || DisplayWidth(row.description) > kDescriptionColumns ||
            row.description.size() > kDescriptionColumns)
            return false;
    return true;
}
static_assert(RowsFit(kAttributes), "every name fits 28 characters and every description 48 columns");

struct PaddedRow {
    PaddedText name;
    PaddedText description;
};

// The rows of `table` as the report shows them, padded once at compile time.
template <std::size_t N>
constexpr std::array<PaddedRow, N> PadRows(const AttributeRow (&table)[N]) {
    std::array<PaddedRow, N> rows{};
    for (std::size_t i = 0; i < N; ++i) {
        rows[i].name = PadToLength(table[i].name, kNameLength);
        rows[i].description = PadToColumns(table[i].description, kDescriptionColumns);
    }
    return rows;
}

constexpr auto kPadded = PadRows(kAttributes);
static_assert(kPadded.size() == kCatalogueRows);

constexpr std::size_t RowOf(std::uint8_t id) {
    // The first match wins, which matters for ID 0: it stands in the first and the last row, and
    // the search stops at "No Attribute Here". ID 100 matches nothing and gets the default row,
    // index 46.
    for (std::size_t row = 0; row < kCatalogueRows; ++row)
        if (kAttributes[row].id == id) return row;
    return kDefaultRow;
}

// An NVMe drive's counters, as the translation of its health log places them
// (NVMe Base Spec, SMART / Health Information): what these IDs hold there,
// not what they mean on a disk with heads. Every other ID keeps the
// catalogue's row.
// clang-format off
constexpr AttributeRow kNvmeAttributes[] = {
//   id   English name                      Japanese description
    { 192, u"Unsafe Shutdowns",             u"正しく電源を切らずに終了した回数" },
    { 232, u"Available Spare",              u"予備領域の残り（％）" },
    { 233, u"Percentage Used",              u"寿命の残り（値）と使用率（生の値、％）" },
    { 241, u"Data Units Written",           u"書き込んだ量（512,000バイト単位）" },
    { 242, u"Data Units Read",              u"読み込んだ量（512,000バイト単位）" },
};
// clang-format on

static_assert(RowsFit(kNvmeAttributes), "every NVMe name fits 28 characters and every description 48 columns");

constexpr std::size_t kNvmeRows = std::size(kNvmeAttributes);
constexpr auto kNvmePadded = PadRows(kNvmeAttributes);

// An optional, because row 0 is a real hit (ID 192) and could not double as "not found".
constexpr std::optional<std::size_t> NvmeRowOf(std::uint8_t id) {
    for (std::size_t row = 0; row < kNvmeRows; ++row)
        if (kNvmeAttributes[row].id == id) return row;
    return std::nullopt;
}

}  // namespace

// ID 192 is in both tables, so the order of the search decides: an NVMe drive gets "Unsafe
// Shutdowns", any other "Power-Off Retract Cycle". ID 194 is only in the general table and reads
// the same for both.
std::u16string_view NvmeAttributeName(std::uint8_t id) {
    const auto row = NvmeRowOf(id);
    return row ? kNvmePadded[*row].name.view() : AttributeName(id);
}

std::u16string_view NvmeAttributeDescription(std::uint8_t id) {
    const auto row = NvmeRowOf(id);
    return row ? kNvmePadded[*row].description.view() : AttributeDescription(id);
}

std::u16string_view AttributeName(std::uint8_t id) { return kPadded[RowOf(id)].name.view(); }

std::u16string_view AttributeDescription(std::uint8_t id) { return kPadded[RowOf(id)].description.view(); }

// Takes a row index, not an ID, and it must be below kCatalogueRows. This is the way to reach the
// default row's own ID, which no search returns.
CatalogueRow CatalogueEntry(std::size_t row) {
    return {kAttributes[row].id, kPadded[row].name.view(), kPadded[row].description.view()};
}

// Shortens the view without copying, so the result points into the same storage as the argument.
// Spaces between words stay, and a text of nothing but spaces becomes empty.
std::u16string_view TrimFill(std::u16string_view text) {
    while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
    return text;
}

}  // namespace smart
