// The drive query: five SMART requests, the model text, the attribute lines
// and the temperature bytes.
#include "drive_report.h"

#include "attribute_catalogue.h"
#include "smart_commands.h"

namespace smart {
namespace {

// The attribute and threshold sectors: 30 entries of 12 bytes from sector byte 2.
constexpr std::size_t kEntryCount = 30;
constexpr std::size_t kEntrySize = 12;
constexpr std::size_t kFirstEntry = 2;
// Attribute entry bytes.
constexpr std::size_t kEntryId = 0;
constexpr std::size_t kEntryValue = 3;
constexpr std::size_t kEntryWorst = 4;
constexpr std::size_t kEntryRaw = 5;  // raw value, bytes 5-10, little-endian
constexpr std::size_t kRawLength = 6;
// Threshold entry byte.
constexpr std::size_t kEntryThreshold = 1;

// The only sources of the temperature bytes.
constexpr std::uint8_t kTemperatureIds[] = {194, 227};

constexpr std::u16string_view kCrLf = u"\r\n";

const BYTE* Entry(const DataAnswer& answer, std::size_t i) {
    return answer.data() + kSectorOffset + kFirstEntry + kEntrySize * i;
}

void AppendNumber3(std::u16string& out, unsigned n) {  // "%3d" for 0-255
    out.push_back(n >= 100 ? static_cast<char16_t>(u'0' + n / 100) : u' ');
    out.push_back(n >= 10 ? static_cast<char16_t>(u'0' + n / 10 % 10) : u' ');
    out.push_back(static_cast<char16_t>(u'0' + n % 10));
}

// The 48-bit raw value, most significant byte first, two upper-case digits each.
void AppendRaw(std::u16string& out, const BYTE* raw) {
    constexpr char16_t kHex[] = u"0123456789ABCDEF";
    for (std::size_t i = kRawLength; i-- > 0;) {
        out.push_back(kHex[raw[i] >> 4]);
        out.push_back(kHex[raw[i] & 0xF]);
    }
}

bool IsTemperatureId(std::uint8_t id) {
    for (auto t : kTemperatureIds)
        if (id == t) return true;
    return false;
}

void ApplyTemperatureRule(TMyinfo& info, const BYTE* entry, BYTE threshold) {
    if (entry[kEntryRaw] != 0) info.temp_raw = entry[kEntryRaw];
    if (entry[kEntryValue] != 0) info.temp_value = entry[kEntryValue];
    if (entry[kEntryWorst] != 0) info.temp_worst = entry[kEntryWorst];
    if (threshold != 0) info.temp_thresh = threshold;
}

}  // namespace

// Trims spaces and C0 control characters from both ends. A control character
// inside the text (a CR or LF from a broken drive would split the report's
// lines; a C1 control such as NEL 0x85 does the same for readers that take it
// as a line end) is shown as U+FFFD instead.
std::u16string CleanIdentifyText(std::u16string_view text) {
    while (!text.empty() && text.front() <= 32) text.remove_prefix(1);
    while (!text.empty() && text.back() <= 32) text.remove_suffix(1);
    std::u16string model(text);
    for (char16_t& c : model)
        if (c < 32 || (c >= 0x7F && c <= 0x9F)) c = u'\uFFFD';
    return model;
}

// "[ID ][" + 30 spaces + "Attribute Name" + 31 spaces + "]" + "[Value][Threshold]" + "[  Worst   ][RawValue ]"
const std::u16string_view kEnglishHeader =
    u"[ID ][                              Attribute Name                               ]"
    u"[Value][Threshold][  Worst   ][RawValue ]";
// "[ID ][" + 33 hyphens + "( 属性名 )" + 32 hyphens + "]" + "[ 値  ][しきい値 ]" + "[過去最悪値][生の値   ]"
const std::u16string_view kJapaneseHeader =
    u"[ID ][---------------------------------( 属性名 )--------------------------------]"
    u"[ 値  ][しきい値 ][過去最悪値][生の値   ]";

bool ReadDriveReport(std::uint8_t driveNumber, std::u16string& report, TMyinfo& info) {
    std::u16string text;

    const HANDLE handle = OpenDriveHandle(driveNumber);
    if (handle == device::INVALID_HANDLE_VALUE) return false;

    auto fail = [&] {
        device::CloseHandle(handle);
        return false;
    };

    device::GETVERSIONINPARAMS version;
    if (!SmartGetVersion(handle, version)) return fail();
    if (!EnableSmart(handle, driveNumber)) return fail();

    DataAnswer identify;
    if (!IdentifyDrive(handle, driveNumber, identify)) return fail();
    const std::u16string model =
        CleanIdentifyText(SwapIdentifyString(std::span<BYTE, kModelLength>(identify.data() + kAnswerModelOffset, kModelLength)));
    text.append(model).append(kCrLf);
    info.DriveNumber = model;

    DataAnswer attributes;
    DataAnswer thresholds;
    DWORD returned = 0;
    if (!ReadSmartAttributes(handle, driveNumber, attributes, returned)) return fail();
    if (!ReadSmartThresholds(handle, driveNumber, thresholds, returned)) return fail();

    text.append(kEnglishHeader).append(kCrLf);
    text.append(kJapaneseHeader).append(kCrLf);

    // Attribute entry i takes the threshold of threshold entry i, by position alone.
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        const BYTE* entry = Entry(attributes, i);
        const std::uint8_t id = entry[kEntryId];
        if (id == 0) continue;
        const BYTE threshold = Entry(thresholds, i)[kEntryThreshold];

        // " %3d %s %s %3d     %3d       %3d       %s "
        text.push_back(u' ');
        AppendNumber3(text, id);
        text.push_back(u' ');
        text.append(AttributeName(id));
        text.push_back(u' ');
        text.append(AttributeDescription(id));
        text.push_back(u' ');
        AppendNumber3(text, entry[kEntryValue]);
        text.append(u"     ");
        AppendNumber3(text, threshold);
        text.append(u"       ");
        AppendNumber3(text, entry[kEntryWorst]);
        text.append(u"       ");
        AppendRaw(text, entry + kEntryRaw);
        text.push_back(u' ');
        text.append(kCrLf);

        if (IsTemperatureId(id)) ApplyTemperatureRule(info, entry, threshold);
    }

    report = std::move(text);
    device::CloseHandle(handle);
    return true;
}

}  // namespace smart
