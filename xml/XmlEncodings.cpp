/*
 * Turns bytes in a named encoding into UTF-16 and tests whether bytes have the shape of UTF-8. A
 * name passes through two constant tables: the first gives a code page for the lower-cased name,
 * the second an iconv converter for the code page. ConvertToUtf16 then takes one of three routes:
 * the local UTF-32 decoder, the platform's UTF-8 decoder where the code page has no converter, or
 * iconv for the rest. A failed name lookup still leads to a conversion, since the fallback code
 * page has no converter and so means UTF-8. Nothing is kept between calls.
 */
#include "xml/XmlEncodings.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "platform/TextCodec.h"

namespace xml {
namespace {

// One row of the name table. The name must be stored in lower case, because CodePageOfName
// lower-cases only the name it is given and then compares exactly; a row with a capital letter
// would never match.
struct NamedCodePage {
    const char* name;
    // Many names may share one value. A value without a row in kConverters is allowed: "dos-720"
    // gives 720, which has no converter, so such text is read as UTF-8.
    int code_page;
};

// Every encoding name a document may declare, with its code page.
constexpr NamedCodePage kEncodingNames[] = {
    {"cp154", 154}, {"csptcp154", 154}, {"cyrillic-asian", 154}, {"pt154", 154}, {"ptcp154", 154},
    {"codepage437", 437}, {"cp437", 437}, {"cspc8", 437}, {"cspc8codepage437", 437}, {"ibm437", 437},
    {"asmo-708", 708}, {"dos-720", 720}, {"cp737", 737}, {"ibm737", 737}, {"cp500", 775}, {"cp775", 775},
    {"csibm500", 775}, {"cspc775baltic", 775}, {"ebcdic-cp-be", 775}, {"ebcdic-cp-ch", 775}, {"ibm775", 775},
    {"cp850", 850}, {"cspc850multilingual", 850}, {"ibm850", 850}, {"cp852", 852}, {"cspcp852", 852},
    {"ibm852", 852}, {"cp853", 853}, {"cp855", 855}, {"csibm855", 855}, {"ibm855", 855}, {"cp857", 857},
    {"csibm857", 857}, {"ibm857", 857}, {"ccsid00858", 858}, {"cp00858", 858}, {"cp858", 858},
    {"ibm00858", 858}, {"pc-multilingual-850+euro", 858}, {"cp860", 860}, {"csibm860", 860}, {"ibm860", 860},
    {"cp-is", 861}, {"cp861", 861}, {"csibm861", 861}, {"ibm861", 861}, {"cp862", 862},
    {"cspc862latinhebrew", 862}, {"dos-862", 862}, {"ibm862", 862}, {"cp863", 863}, {"csibm863", 863},
    {"ibm863", 863}, {"cp864", 864}, {"csibm864", 864}, {"ibm864", 864}, {"cp865", 865}, {"csibm865", 865},
    {"ibm865", 865}, {"cp866", 866}, {"csibm866", 866}, {"ibm866", 866}, {"cp-gr", 869}, {"cp869", 869},
    {"csibm869", 869}, {"ibm869", 869}, {"cp874", 874}, {"dos-874", 874}, {"iso-8859-11", 874},
    {"tis-620", 874}, {"windows-874", 874}, {"cp932", 932}, {"csshiftjis", 932}, {"cswindows31j", 932},
    {"ms932", 932}, {"ms_kanji", 932}, {"shifft_jis", 932}, {"shifft_jis-ms", 932}, {"shift-jis", 932},
    {"shift_jis", 932}, {"sjis", 932}, {"sjis-ms", 932}, {"sjis-open", 932}, {"sjis-win", 932},
    {"windows-31j", 932}, {"windows-932", 932}, {"x-ms-cp932", 932}, {"x-sjis", 932}, {"chinese", 936},
    {"cn-gb", 936}, {"cp936", 936}, {"csgb2312", 936}, {"csgb231280", 936}, {"csiso58gb231280", 936},
    {"gb2312", 936}, {"gb2312-80", 936}, {"gb231280", 936}, {"gb_2312-80", 936}, {"gbk", 936},
    {"iso-ir-58", 936}, {"ms936", 936}, {"windows-936", 936}, {"cp949", 949}, {"csksc56011987", 949},
    {"iso-ir-149", 949}, {"korean", 949}, {"ks-c-5601", 949}, {"ks-c5601", 949}, {"ks_c_5601", 949},
    {"ks_c_5601-1987", 949}, {"ks_c_5601-1989", 949}, {"ks_c_5601_1987", 949}, {"ksc5601", 949},
    {"ksc_5601", 949}, {"uhc", 949}, {"big5", 950}, {"big5-hkscs", 950}, {"cn-big5", 950}, {"cp950", 950},
    {"csbig5", 950}, {"x-x-big5", 950}, {"cp1125", 1125}, {"cp1133", 1133}, {"ibm-cp1133", 1133},
    {"cp1200", 1200}, {"ucs-2", 1200}, {"ucs-2le", 1200}, {"unicode", 1200}, {"utf-16", 1200},
    {"utf-16le", 1200}, {"utf16", 1200}, {"utf16le", 1200}, {"cp1201", 1201}, {"ucs-2be", 1201},
    {"unicodefffe", 1201}, {"utf-16be", 1201}, {"utf16be", 1201}, {"cp1250", 1250}, {"ms-ee", 1250},
    {"windows-1250", 1250}, {"x-cp1250", 1250}, {"cp1251", 1251}, {"ms-cyrl", 1251}, {"windows-1251", 1251},
    {"x-cp1251", 1251}, {"cp1252", 1252}, {"ms-ansi", 1252}, {"windows-1252", 1252}, {"x-ansi", 1252},
    {"cp1253", 1253}, {"ms-greek", 1253}, {"windows-1253", 1253}, {"cp1254", 1254}, {"ms-turk", 1254},
    {"windows-1254", 1254}, {"cp1255", 1255}, {"ms-hebr", 1255}, {"windows-1255", 1255}, {"cp1256", 1256},
    {"cp1256 ", 1256}, {"ms-arab", 1256}, {"windows-1256", 1256}, {"cp1257", 1257}, {"winbaltrim", 1257},
    {"windows-1257", 1257}, {"cp1258", 1258}, {"windows-1258", 1258}, {"cp1361", 1361}, {"johab", 1361},
    {"csmacintosh", 10000}, {"mac", 10000}, {"macintosh", 10000}, {"x-mac-japanese", 10001},
    {"x-mac-chinesetrad", 10002}, {"x-mac-korean", 10003}, {"x-mac-arabic", 10004}, {"x-mac-hebrew", 10005},
    {"x-mac-greek", 10006}, {"x-mac-cyrillic", 10007}, {"x-mac-chinesesimp", 10008}, {"x-mac-romanian", 10010},
    {"x-mac-ukrainian", 10017}, {"x-mac-thai", 10021}, {"x-mac-ce", 10029}, {"x-mac-icelandic", 10079},
    {"x-mac-turkish", 10081}, {"x-mac-croatian", 10082}, {"cp12000", 12000}, {"utf-32", 12000},
    {"utf-32le", 12000}, {"utf32", 12000}, {"utf32le", 12000}, {"cp12001", 12001}, {"utf-32be", 12001},
    {"utf32be", 12001}, {"x-chinese-cns", 20000}, {"x-chinese_cns", 20000}, {"x-cp20001", 20001},
    {"x-chinese-eten", 20002}, {"x_chinese-eten", 20002}, {"x-cp20003", 20003}, {"x-cp20004", 20004},
    {"x-cp20005", 20005}, {"x-ia5", 20105}, {"x-ia5-german", 20106}, {"x-ia5-swedish", 20107},
    {"x-ia5-norwegian", 20108}, {"ansi_x3.4-1968", 20127}, {"ansi_x3.4-1986", 20127}, {"ascii", 20127},
    {"cp367", 20127}, {"csascii", 20127}, {"ibm367", 20127}, {"iso-ir-6", 20127}, {"iso-ir-6us", 20127},
    {"iso646-us", 20127}, {"iso_646.irv:1991", 20127}, {"us", 20127}, {"us-ascii", 20127},
    {"x-cp20261", 20261}, {"x-cp20269", 20269}, {"cskoi8r", 20866}, {"koi", 20866}, {"koi8", 20866},
    {"koi8-r", 20866}, {"koi8r", 20866}, {"cseucpkdfmtjapanese", 20932}, {"euc-jp", 20932},
    {"extended_unix_code_packed_format_for_japanese", 20932}, {"x-cp20936", 20936}, {"x-cp20949", 20949},
    {"koi8-ru", 21866}, {"koi8-u", 21866}, {"cp819", 28591}, {"csisolatin1", 28591}, {"ibm819", 28591},
    {"iso-8859-1", 28591}, {"iso-ir-100", 28591}, {"iso8859-1", 28591}, {"iso_8859-1", 28591},
    {"iso_8859-1:1987", 28591}, {"l1", 28591}, {"latin1", 28591}, {"csisolatin2", 28592},
    {"iso-8859-2", 28592}, {"iso-ir-101", 28592}, {"iso8859-2", 28592}, {"iso_8859-2", 28592},
    {"iso_8859-2:1987", 28592}, {"l2", 28592}, {"latin2", 28592}, {"csisolatin3", 28593},
    {"iso-8859-3", 28593}, {"iso-ir-109", 28593}, {"iso8859-3", 28593}, {"iso_8859-3", 28593},
    {"iso_8859-3:1988", 28593}, {"l3", 28593}, {"latin3", 28593}, {"csisolatin4", 28594},
    {"iso-8859-4", 28594}, {"iso-ir-110", 28594}, {"iso8859-4", 28594}, {"iso_8859-4", 28594},
    {"iso_8859-4:1988", 28594}, {"l4", 28594}, {"latin4", 28594}, {"csisolatin5", 28595},
    {"csisolatincyrillic", 28595}, {"cyrillic", 28595}, {"iso-8859-5", 28595}, {"iso-ir-144", 28595},
    {"iso8859-5", 28595}, {"iso_8859-5", 28595}, {"iso_8859-5:1988", 28595}, {"arabic", 28596},
    {"csisolatinarabic", 28596}, {"ecma-114", 28596}, {"iso-8859-6", 28596}, {"iso-ir-127", 28596},
    {"iso8859-6", 28596}, {"iso_8859-6", 28596}, {"iso_8859-6:1987", 28596}, {"csisolatingreek", 28597},
    {"ecma-118", 28597}, {"elot_928", 28597}, {"greek", 28597}, {"greek8", 28597}, {"iso-8859-7", 28597},
    {"iso-ir-126", 28597}, {"iso8859-7", 28597}, {"iso_8859-7", 28597}, {"iso_8859-7:1987", 28597},
    {"csisolatinhebrew", 28598}, {"hebrew", 28598}, {"iso-8859-8", 28598}, {"iso-ir-138", 28598},
    {"iso8859-8", 28598}, {"iso_8859-8", 28598}, {"iso_8859-8:1988", 28598}, {"visual", 28598},
    {"iso-8859-9", 28599}, {"iso-ir-148", 28599}, {"iso8859-9", 28599}, {"iso_8859-9", 28599},
    {"iso_8859-9:1989", 28599}, {"l5", 28599}, {"latin5", 28599}, {"iso-8859-13", 28603},
    {"iso8859-13", 28603}, {"iso-8859-15", 28605}, {"iso8859-15", 28605}, {"iso_8859-15", 28605},
    {"l9", 28605}, {"latin-9", 28605}, {"latin9", 28605}, {"x-europa", 29001}, {"iso-8859-8-i", 38598},
    {"iso8859-8-i", 38598}, {"logical", 38598}, {"iso-2022-jp", 50220}, {"_iso-2022-jp", 50221},
    {"cp50221", 50221}, {"csiso2022jp", 50221}, {"iso-2022-jp-ms", 50221}, {"iso2022-jp-ms", 50221},
    {"ms50221", 50221}, {"windows-50221", 50221}, {"_iso-2022-jp$sio", 50222}, {"csiso2022kr", 50225},
    {"iso-2022-kr", 50225}, {"iso2022-kr", 50225}, {"x-cp50227", 50227}, {"cp51932", 51932},
    {"ms51932", 51932}, {"windows-51932", 51932}, {"x-euc", 51932}, {"x-euc-jp", 51932}, {"euc-cn", 51936},
    {"x-euc-cn", 51936}, {"cseuckr", 51949}, {"euc-kr", 51949}, {"hz-gb-2312", 52936}, {"gb18030", 54936},
    {"iso-4873:1986", 54936}, {"x-iscii-de", 57002}, {"x-iscii-be", 57003}, {"x-iscii-ta", 57004},
    {"x-iscii-te", 57005}, {"x-iscii-as", 57006}, {"x-iscii-or", 57007}, {"x-iscii-ka", 57008},
    {"x-iscii-ma", 57009}, {"x-iscii-gu", 57010}, {"x-iscii-pa", 57011}, {"csunicode11utf7", 65000},
    {"unicode-1-1-utf-7", 65000}, {"utf-7", 65000}, {"x-unicode-2-0-utf-7", 65000}, {"cp65001", 65001},
    {"unicode-1-1-utf-8", 65001}, {"unicode-2-0-utf-8", 65001}, {"utf-8", 65001}, {"utf8", 65001},
    {"x-unicode-2-0-utf-8", 65001},
};

// One row of the second table, found by code page. Different code pages may use the same
// converter, as 28598 and 38598 both do with ISO-8859-8. 65001 has no row, which sends it to the
// platform's UTF-8 decoder.
struct CodePageConverter {
    int code_page;
    const char* iconv_name;
};

// The converter behind each code page; code pages without one here are read as UTF-8.
constexpr CodePageConverter kConverters[] = {
    {154, "PT154"},          {437, "CP437"},          {708, "ASMO-708"},       {737, "CP737"},
    {775, "CP775"},          {850, "CP850"},          {852, "CP852"},          {855, "CP855"},
    {857, "CP857"},          {858, "CP858"},          {860, "CP860"},          {861, "CP861"},
    {862, "CP862"},          {863, "CP863"},          {864, "CP864"},          {865, "CP865"},
    {866, "CP866"},          {869, "CP869"},          {874, "CP874"},          {932, "CP932"},
    {936, "CP936"},          {949, "CP949"},          {950, "CP950"},          {1125, "CP1125"},
    {1133, "CP1133"},        {1200, "UTF-16LE"},      {1201, "UTF-16BE"},      {1250, "CP1250"},
    {1251, "CP1251"},        {1252, "CP1252"},        {1253, "CP1253"},        {1254, "CP1254"},
    {1255, "CP1255"},        {1256, "CP1256"},        {1257, "CP1257"},        {1258, "CP1258"},
    {1361, "JOHAB"},         {10000, "MACINTOSH"},    {10007, "MAC-CYRILLIC"}, {10017, "MACUKRAINIAN"},
    {10029, "MAC-CENTRALEUROPE"}, {10079, "MAC-IS"},  {12000, "UTF-32LE"},     {12001, "UTF-32BE"},
    {20000, "EUC-TW"},       {20106, "ISO646-DE"},    {20107, "ISO646-SE"},    {20108, "ISO646-NO"},
    {20127, "ANSI_X3.4-1968"}, {20261, "T.61-8BIT"},  {20269, "ISO_6937"},     {20866, "KOI8-R"},
    {20932, "EUC-JP"},       {20936, "EUC-CN"},       {20949, "EUC-KR"},       {21866, "KOI8-U"},
    {28591, "ISO-8859-1"},   {28592, "ISO-8859-2"},   {28593, "ISO-8859-3"},   {28594, "ISO-8859-4"},
    {28595, "ISO-8859-5"},   {28596, "ISO-8859-6"},   {28597, "ISO-8859-7"},   {28598, "ISO-8859-8"},
    {28599, "ISO-8859-9"},   {28603, "ISO-8859-13"},  {28605, "ISO-8859-15"},  {38598, "ISO-8859-8"},
    {50220, "ISO-2022-JP"},  {50221, "ISO-2022-JP"},  {50222, "ISO-2022-JP"},  {50225, "ISO-2022-KR"},
    {50227, "ISO-2022-CN"},  {51932, "EUC-JP"},       {51936, "EUC-CN"},       {51949, "EUC-KR"},
    {54936, "GB18030"},      {65000, "UTF-7"},
};

// This limit is exclusive: a name of 99 characters is still looked up, one of 100 is not. A new
// table name must be shorter than this to be found.
constexpr std::size_t kMaxNameLength = 100;

// Runs iconv over the bytes until the input is used up, enlarging the output when it is full and
// putting U+FFFD in place of a byte it cannot get past. Each failed pass either gains output room
// or drops one input byte, so the loop ends.
std::u16string ConvertWithIconv(const char* iconv_name, std::string_view bytes) {
    const iconv_t converter = ::iconv_open("UTF-16LE", iconv_name);
    // iconv_open reports failure as -1 cast to its handle type, not as null. It fails when the
    // installed iconv does not know the name, and the text is then read as UTF-8.
    if (converter == reinterpret_cast<iconv_t>(-1)) return platform::Utf8ToUtf16(bytes);
    // Starts with room for two units per input byte and four more: 10 bytes give 24 units, or 48
    // bytes of output. The extra four keep the size above zero, which doubling in grow depends on.
    std::u16string out(bytes.size() * 2 + 4, u'\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    // iconv writes UTF-16LE bytes straight into the string's storage, so the units have the right
    // values on a little-endian machine.
    char* target = reinterpret_cast<char*>(out.data());
    std::size_t target_left = out.size() * sizeof(char16_t);
    const auto grow = [&] {
        // The bytes written so far must be worked out before the resize, which may move the
        // storage and leave target dangling. With 24 units full, used is 48; after doubling,
        // target stands at byte 48 with 48 bytes left.
        const std::size_t used = out.size() * sizeof(char16_t) - target_left;
        out.resize(out.size() * 2);
        target = reinterpret_cast<char*>(out.data()) + used;
        target_left = out.size() * sizeof(char16_t) - used;
    };
    while (in_left > 0) {
        // A result other than -1 means that the whole input was consumed. On failure iconv has
        // already moved the pointers and counts past what it converted, so the next pass goes on
        // from there.
        if (::iconv(converter, &in, &in_left, &target, &target_left) != static_cast<std::size_t>(-1)) break;
        // A full output is no fault of the input: nothing is skipped, and the same position is
        // tried again with more room.
        if (errno == E2BIG) {
            grow();
            continue;
        }
        // A byte the code page cannot map (or a cut sequence at the end) becomes U+FFFD.
        if (target_left < sizeof(char16_t)) grow();
        const char16_t replacement = 0xFFFD;
        // Copied as bytes because target is a char pointer into the output, moved on by hand just
        // as iconv would do it.
        std::memcpy(target, &replacement, sizeof replacement);
        target += sizeof replacement;
        target_left -= sizeof replacement;
        // Only one byte is dropped, even within a multi-byte sequence, so the bytes after it are
        // tried again as the start of a character. The call below then puts the converter back
        // into its initial shift state.
        ++in;
        --in_left;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(converter);
    // Cuts off the unused tail, counted in bytes and so halved. Ten ASCII bytes use 20 of the 48
    // bytes; 28 are left, and 24 - 14 gives 10 units.
    out.resize(out.size() - target_left / sizeof(char16_t));
    return out;
}

// Decodes four bytes at a time without iconv. A remainder of one to three bytes at the end is
// ignored, and a leading byte order mark is not removed here.
std::u16string DecodeUtf32(std::string_view bytes, bool big_endian) {
    std::u16string out;
    out.reserve(bytes.size() / 4);
    // Written as i + 4 <= size because size - 4 would wrap round for input shorter than four
    // bytes.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        // The step through unsigned char matters where char is signed: 0xF6 would otherwise widen
        // to 0xFFFFFFF6 and spoil the combined value.
        const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(bytes[i + k])); };
        const char32_t cp = big_endian ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3)) : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0));
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            // Values above 0xFFFF need a surrogate pair. For 0x1F600 the rest is 0xF600: its upper
            // bits, 0x3D, give 0xD83D, and its lower ten bits, 0x200, give 0xDC00 + 0x200 =
            // 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // What reaches this branch is either below 0x10000 and fits one unit, or beyond the
            // Unicode range and is replaced.
            out += static_cast<char16_t>(cp > 0x10FFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

}  // namespace

std::size_t EncodingNameCount() { return std::size(kEncodingNames); }

// Searches the table from the start and returns the first match. Spaces are not trimmed, so "
// utf-8" is unknown while "UTF-8" gives 65001.
int CodePageOfName(std::string_view name) {
    if (name.empty() || name.size() >= kMaxNameLength) return kAnsiCodePage;
    const std::string lower = platform::AsciiLower(name);
    for (const auto& entry : kEncodingNames)
        if (lower == entry.name) return entry.code_page;
    return kAnsiCodePage;
}

// The result points to a string constant, so it stays valid and must not be freed.
const char* ConverterOfCodePage(int code_page) {
    for (const auto& entry : kConverters)
        if (entry.code_page == code_page) return entry.iconv_name;
    return nullptr;
}

// The case matters: "UTF-32BE" matches here, while "utf-32be" goes through the tables to 12001 and
// iconv. A name shorter than six characters simply compares unequal.
bool IsUtf32Name(std::string_view name) { return name.substr(0, 6) == "UTF-32"; }

// The UTF-32 test comes first, as in ConvertToUtf16, because a name such as "UTF-32X" is in no
// table and would otherwise count as UTF-8.
bool ConvertsAsUtf8(std::string_view encoding) {
    if (IsUtf32Name(encoding)) return false;
    const int code_page = CodePageOfName(encoding);
    return code_page == kUtf8CodePage || !ConverterOfCodePage(code_page);
}

std::u16string ConvertToUtf16(std::string_view bytes, std::string_view encoding) {
    // Only an upper-case "BE" ending selects big-endian; plain "UTF-32" is read as little-endian.
    if (IsUtf32Name(encoding)) return DecodeUtf32(bytes, encoding.ends_with("BE"));
    if (ConvertsAsUtf8(encoding)) return platform::Utf8ToUtf16(bytes);
    // The converter cannot be null here, because ConvertsAsUtf8 has already taken the code pages
    // without one.
    return ConvertWithIconv(ConverterOfCodePage(CodePageOfName(encoding)), bytes);
}

// Checks only the shape of sequences, not the values they encode, so overlong forms pass.
bool PassesUtf8Test(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        // Bytes after a zero are not looked at, but a zero inside a sequence fails below.
        if (lead == 0) return true;
        ++i;
        if (lead < 0x80) continue;
        std::size_t following = 0;
        // The highest clear bit from 0x20 down sets the count: 0xC3 announces one byte, 0xE2 two,
        // 0xF0 three, and 0xF8 fails.
        if (!(lead & 0x20))
            following = 1;
        else if (!(lead & 0x10))
            following = 2;
        else if (!(lead & 0x08))
            following = 3;
        else
            return false;
        // A sequence cut off by the end of the input fails too. 0xC3 0xA9 passes; 0xE9 0x20 fails,
        // since 0xE9 announces two bytes and 0x20 is below 0x80.
        for (; following > 0; --following, ++i)
            if (i >= bytes.size() || static_cast<unsigned char>(bytes[i]) < 0x80) return false;
    }
    // Empty input ends here as well and passes.
    return true;
}

}  // namespace xml
