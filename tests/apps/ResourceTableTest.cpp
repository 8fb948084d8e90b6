/*
 * Checks the binary readers of the resource table and the manifest in three ways. Real APKs are
 * unzipped with 7z, and what the readers make of them is compared with aapt's text output, which
 * small parsers here turn into the same value type. Tables built byte by byte then cover encodings
 * that aapt cannot produce, along with broken offsets and indexes. Last, a fixed list of values
 * tests the choice by locale and by density, with no file involved. The first part needs 7z, aapt
 * and the APKs under TEST_APK_DIR.
 */
#include "apkinspect/ResourceTable.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "apkinspect/BinaryManifest.h"
#include "apkinspect/ResourceChunks.h"
#include "platform/TextCodec.h"
#include "tests/support/ProgramRuns.h"

namespace {

using apkinspect::ResourceValue;

// The -so switch makes 7z write the entry to standard output, so its bytes come back without a
// temporary file.
std::string Unzipped(const std::string& apk, const std::string& entry) { return testsupport::OutputOf({"7z", "e", "-so", apk, entry}); }

// Also drops a trailing CR, so dumps with either line ending parse alike; a blank line becomes an
// empty string.
std::string Trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t");
    const auto end = text.find_last_not_of(" \t\r");
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start, end + 1 - start));
}

// aapt's `dump --values resources`: every string value with its id and configuration (aapt
// escapes quotes and backslashes in them).
std::vector<ResourceValue> AaptValues(std::string_view dump) {
    // The dump is nested: a config line applies to the resources below it, and a resource line to
    // the value line after it. Both are therefore kept across lines and joined when a string turns
    // up. Values keep the dump's order, which the comparison with the reader's list relies on.
    std::vector<ResourceValue> values;
    std::string config, id;
    while (!dump.empty()) {
        const std::string line = Trimmed(platform::TakeLine(dump));
        if (line.starts_with("config ") && line.ends_with(':')) {
            // Cuts the 7 characters of the keyword and its space, and the final colon: "config
            // hdpi-v4:" has 15 characters, so 7 remain, "hdpi-v4".
            config = line.substr(7, line.size() - 8);
        } else if (line.starts_with("resource 0x")) {
            // The id runs from position 9 to the next space. The "spec resource" lines begin
            // differently and do not get here, so they cannot replace the id.
            id = line.substr(9, line.find(' ', 9) - 9);
        } else if ((line.starts_with("(string8) \"") || line.starts_with("(string16) \"")) && line.ends_with('"')) {
            std::string text;
            // Stops before the last character, the closing quote, so quotes inside the text are
            // kept.
            for (std::size_t at = line.find('"') + 1; at + 1 < line.size(); ++at) {
                // Skips the backslash and takes the character after it as it is, unless that
                // character is the closing quote.
                if (line[at] == '\\' && at + 2 < line.size()) ++at;
                text += line[at];
            }
            values.push_back({id, config, text});
        }
    }
    return values;
}

// `aapt dump xmltree`'s line for an attribute of the application element: its reference
// ("@0x7f030000") or text, empty when missing.
std::string AaptAttribute(std::string_view tree, std::string_view name) {
    bool in_application = false;
    while (!tree.empty()) {
        const std::string line = Trimmed(platform::TakeLine(tree));
        // Each element line decides anew, so the label of an activity inside the application is
        // not taken for the application's own.
        if (line.starts_with("E: ")) in_application = line.starts_with("E: application");
        if (!in_application || !line.starts_with("A: android:" + std::string(name) + "(")) continue;
        const std::string value = line.substr(line.find(")=") + 2);
        // A quoted text is followed by its raw form: from "Plain" (Raw: "Plain") the closing quote
        // is found at position 6, and the 5 characters after the first quote are returned. A
        // reference has no quotes and is returned whole.
        return value.starts_with('"') ? value.substr(1, value.find("\" (Raw") - 1) : value;
    }
    return {};
}

// A resource id of zero means that the attribute holds text or is missing; a missing one gives an
// empty string, as AaptAttribute does.
std::string AsAaptWrites(const apkinspect::XmlAttributeValue& value) {
    return value.resource ? "@" + apkinspect::ResourceIdText(value.resource) : value.text;
}

std::vector<std::string> EveryTestApk() {
    std::vector<std::string> apks;
    for (const auto& item : std::filesystem::recursive_directory_iterator(TEST_APK_DIR))
        if (item.path().extension() == ".apk") apks.push_back(item.path());
    return apks;
}

// Every test APK (splits, sixty locales, adaptive icons, shortened names) reads as aapt reads
// it, and a table or manifest cut short anywhere reads as nothing.
TEST(ResourceTableTest, EveryTestApkReadsAsAaptReadsIt) {
    const auto apks = EveryTestApk();
    // Without this a wrong or empty folder would let the loop below pass with nothing compared.
    ASSERT_GE(apks.size(), 60u);
    for (const std::string& apk : apks) {
        const std::string table = Unzipped(apk, "resources.arsc"), manifest = Unzipped(apk, "AndroidManifest.xml");
        const auto values = apkinspect::ReadResourceTable(table);
        ASSERT_TRUE(values) << apk;
        // Compares ids, configuration names, texts and their order at once.
        EXPECT_EQ(*values, AaptValues(testsupport::OutputOf({"aapt", "dump", "--values", "resources", apk}))) << apk;
        const auto looks = apkinspect::ReadManifestLooks(manifest);
        ASSERT_TRUE(looks) << apk;
        const std::string tree = testsupport::OutputOf({"aapt", "dump", "xmltree", apk, "AndroidManifest.xml"});
        EXPECT_EQ(AsAaptWrites(looks->label), AaptAttribute(tree, "label")) << apk;
        EXPECT_EQ(AsAaptWrites(looks->icon), AaptAttribute(tree, "icon")) << apk;
    }
    const std::string apk = std::string(TEST_APK_DIR) + "/store/adaptive.apk";
    // Both readers get the prefixes of both files, so each must also refuse the beginning of the
    // other's format. The lengths run from 0 in steps of 7 and stay below the full size; since 7
    // is odd, the cuts also fall inside aligned fields.
    for (const std::string& whole : {Unzipped(apk, "resources.arsc"), Unzipped(apk, "AndroidManifest.xml")})
        for (std::size_t size = 0; size < whole.size(); size += 7) {
            EXPECT_FALSE(apkinspect::ReadResourceTable(whole.substr(0, size))) << size;
            EXPECT_FALSE(apkinspect::ReadManifestLooks(whole.substr(0, size))) << size;
        }
}

// A table written as today's build tools write it, which aapt cannot: sparse and 16-bit
// offsets, compact entries, a packed three-letter language, a locale with a script.
class TableWriter {
public:
    // Writes the lowest byte first: Le(0x100, 4) gives 00 01 00 00. A size below 4 drops the high
    // bytes silently, and one above 4 would shift a 32-bit value too far.
    static std::string Le(std::uint32_t value, int size) {
        std::string bytes;
        for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xff);
        return bytes;
    }
    // Both sizes count the 8 bytes of type and sizes themselves: 20 bytes of fields give a header
    // size of 28, and the total adds the body to that.
    static std::string Chunk(std::uint16_t type, const std::string& header_fields, const std::string& body) {
        return Le(type, 2) + Le(static_cast<std::uint32_t>(8 + header_fields.size()), 2) +
               Le(static_cast<std::uint32_t>(8 + header_fields.size() + body.size()), 4) + header_fields + body;
    }
    // UTF-8 strings.
    static std::string Pool(const std::vector<std::string>& strings) {
        std::string offsets, data;
        for (const auto& text : strings) {
            offsets += Le(static_cast<std::uint32_t>(data.size()), 4);
            // Each string is preceded by its length in UTF-16 units and its length in bytes, 3 and
            // 9 for "计算器". Each length gets one byte here, so only short strings can be written.
            data += Le(static_cast<std::uint32_t>(platform::Utf16Length(text)), 1) + Le(static_cast<std::uint32_t>(text.size()), 1) + text + '\0';
        }
        while (data.size() % 4) data += '\0';
        const auto count = static_cast<std::uint32_t>(strings.size());
        // The strings start after the 28-byte header and one 4-byte offset per string: at 48 for
        // five strings.
        return Chunk(apkinspect::kStringPoolChunk, Le(count, 4) + Le(0, 4) + Le(0x100, 4) + Le(28 + 4 * count, 4) + Le(0, 4), offsets + data);
    }
    // A configuration of 64 bytes: language and country as given (two raw bytes each), a
    // script, a density.
    static std::string Config(std::string language, std::string country, std::string script, std::uint16_t density) {
        // The replacements below must be exactly as long as their fields or empty. An empty one
        // changes nothing and leaves the zeros, meaning that the field is not set; a longer one
        // would run into the next field.
        std::string config = Le(64, 4) + std::string(60, '\0');
        config.replace(8, language.size(), language);
        config.replace(10, country.size(), country);
        config.replace(14, 2, Le(density, 2));
        config.replace(36, script.size(), script);
        return config;
    }
    // An entry holding string `string` of the global pool, plain or compact.
    static std::string Entry(std::uint32_t string, bool compact) {
        // The compact form takes 8 bytes and keeps the value's type in the high byte of its flags.
        // The plain form takes 16: an 8-byte entry header and an 8-byte value. Both use key 0,
        // since the ids under test come from type and index alone.
        if (compact) return Le(0, 2) + Le(0x0008 | apkinspect::kStringValue << 8, 2) + Le(string, 4);
        return Le(8, 2) + Le(0, 2) + Le(0, 4) + Le(8, 2) + Le(0, 1) + Le(apkinspect::kStringValue, 1) + Le(string, 4);
    }
    // A type chunk of these entries (index, bytes), dense, sparse or with 16-bit offsets.
    static std::string Type(std::uint8_t type_id, std::uint8_t flags, std::uint32_t entry_count, const std::string& config,
                            const std::vector<std::pair<std::uint32_t, std::string>>& entries) {
        std::string offsets, data;
        if (flags & 0x01) {
            // A sparse table lists pairs of index and offset, with the offset in units of 4 bytes.
            // Entries of 8 or 16 bytes keep that division exact.
            for (const auto& [index, bytes] : entries) offsets += Le(index, 2) + Le(static_cast<std::uint32_t>(data.size() / 4), 2), data += bytes;
        } else {
            // A dense table has a slot for each index, filled at first with the mark for "no
            // entry". An index must be below entry_count, as the slots are not checked.
            std::vector<std::string> slots(entry_count, flags & 0x02 ? Le(0xffff, 2) : Le(0xffffffff, 4));
            for (const auto& [index, bytes] : entries) {
                slots[index] = flags & 0x02 ? Le(static_cast<std::uint32_t>(data.size() / 4), 2) : Le(static_cast<std::uint32_t>(data.size()), 4);
                data += bytes;
            }
            for (const auto& slot : slots) offsets += slot;
        }
        while (offsets.size() % 4) offsets += '\0';
        // For a sparse type this is the number of pairs, not of the entries the type could hold.
        const auto count = static_cast<std::uint32_t>(flags & 0x01 ? entries.size() : entry_count);
        // The entries start after 8 bytes of chunk header, 12 of fields, the configuration and the
        // padded offsets: at 88 with a 64-byte configuration and one 4-byte offset.
        const std::string fields = Le(type_id, 1) + Le(flags, 1) + Le(0, 2) + Le(count, 4) + Le(static_cast<std::uint32_t>(8 + 12 + config.size() + offsets.size()), 4) + config;
        return Chunk(apkinspect::kTableTypeChunk, fields, offsets + data);
    }
    static std::string Table(const std::vector<std::string>& strings, const std::vector<std::string>& types) {
        // The first pool holds the type names, so type 1 is mipmap and type 2 is string; the
        // second holds the entry names. The types must follow both.
        std::string package_body = Pool({"mipmap", "string"}) + Pool({"ic_launcher", "app_name"});
        for (const auto& type : types) package_body += type;
        // The package id 0x7f becomes the top byte of the resource ids. The name and the five
        // words after it stay zero.
        const std::string package_fields = Le(0x7f, 4) + std::string(256, '\0') + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4) + Le(0, 4);
        return Chunk(apkinspect::kTableChunk, Le(1, 4), Pool(strings) + Chunk(apkinspect::kTablePackageChunk, package_fields, package_body));
    }
};

TEST(ResourceTableTest, TablesOfTodaysBuildTools) {
    using W = TableWriter;
    // An id is built from package, type and index: 0x7f, 1 and 2 give 0x7f010002. The letters f,
    // i, l count as 5, 8 and 11 from a, which pack to 11 * 1024 + 8 * 32 + 5 = 0x2d05; with the
    // top bit set as the mark of packing that is 0xad05.
    const std::string table = W::Table({"res/a.png", "res/b.webp", "Calc", "Kalk", "计算器"},
                                       {W::Type(1, 0x01, 3, W::Config("", "", "", 480), {{2, W::Entry(0, true)}}),
                                        W::Type(1, 0x02, 3, W::Config("", "", "", 0xfffe), {{0, W::Entry(1, false)}, {2, W::Entry(1, true)}}),
                                        W::Type(2, 0x00, 1, W::Config("", "", "", 0), {{0, W::Entry(2, false)}}),
                                        // "fil" packed, region "PH"
                                        W::Type(2, 0x00, 1, W::Config("\xad\x05", "PH", "", 0), {{0, W::Entry(3, true)}}),
                                        W::Type(2, 0x01, 1, W::Config("zh", "CN", "Hans", 0), {{0, W::Entry(4, false)}})});
    const auto values = apkinspect::ReadResourceTable(table);
    ASSERT_TRUE(values);
    // The order is that of the type chunks, then of the indexes. Index 1 of the 16-bit type has no
    // entry and yields no value.
    const std::vector<ResourceValue> expected = {{"0x7f010002", "xxhdpi", "res/a.png"},
                                                 {"0x7f010000", "anydpi", "res/b.webp"},
                                                 {"0x7f010002", "anydpi", "res/b.webp"},
                                                 {"0x7f020000", "(default)", "Calc"},
                                                 {"0x7f020000", "fil-rPH", "Kalk"},
                                                 {"0x7f020000", "b+zh+Hans+CN", "计算器"}};
    EXPECT_EQ(*values, expected);
    // An entry past its type, a string past the pool.
    EXPECT_FALSE(apkinspect::ReadResourceTable(W::Table({"x"}, {W::Type(1, 0x00, 1, W::Config("", "", "", 0), {{0, W::Entry(5, false)}})})));
    std::string spoilt = W::Table({"x"}, {W::Type(1, 0x00, 1, W::Config("", "", "", 0), {{0, W::Entry(0, false)}})});
    // The table ends with its only entry, 16 bytes in the plain form, and the 4 bytes before that
    // are its only offset. 4000 points far past the chunk.
    spoilt.replace(spoilt.size() - 16 - 4, 4, W::Le(4000, 4));  // the entry's offset
    EXPECT_FALSE(apkinspect::ReadResourceTable(spoilt));
}

// Values as the tables of real apps hold them: an adaptive icon with rasters of shortened
// names, a label in two languages.
const std::vector<ResourceValue> kCalculator = {
    {"0x7f020000", "hdpi-v4", "res/mipmap-hdpi-v4/yswrqqtsxux.png"},
    {"0x7f020000", "xxhdpi-v4", "res/mipmap-xxhdpi-v4/yswrqqtsxux.png"},
    {"0x7f020000", "anydpi-v26", "res/mipmap-anydpi-v26/ic_launcher.xml"},
    {"0x7f030000", "(default)", "Calculator"},
    {"0x7f030000", "zh-rCN", "计算器"},
    {"0x7f030000", "zh", "计算"},
    {"0x7f030000", "en", "Calculator (en)"},
};

TEST(ResourceTableTest, ChoosingAmongTheValues) {
    EXPECT_EQ(apkinspect::ResourceIdOf(kCalculator, "res/mipmap-anydpi-v26/ic_launcher.xml"), "0x7f020000");
    EXPECT_EQ(apkinspect::ResourceIdOf(kCalculator, "res/none.png"), "");
    EXPECT_EQ(apkinspect::DensestRaster(kCalculator, "0x7f020000"), "res/mipmap-xxhdpi-v4/yswrqqtsxux.png");
    EXPECT_EQ(apkinspect::DensestRaster(kCalculator, "0x7f030000"), "") << "a string is no raster";
    // "exact" takes only a value of the same language, with the same region or none: zh-TW gets
    // zh, not zh-rCN. "label" falls back further, and to English before the default, so fr-FR gets
    // "Calculator (en)" although "Calculator" is there.
    const struct {
        const char* locale;
        const char* exact;
        const char* label;
    } locales[] = {{"zh-CN", "计算器", "计算器"}, {"zh-Hans-CN", "计算器", "计算器"}, {"zh-TW", "计算", "计算"},
                   {"fr-FR", "", "Calculator (en)"}, {"", "", "Calculator (en)"}};
    for (const auto& l : locales) {
        EXPECT_EQ(apkinspect::ValueForLocale(kCalculator, "0x7f030000", l.locale), l.exact) << l.locale;
        EXPECT_EQ(apkinspect::LabelValueForLocale(kCalculator, "0x7f030000", l.locale), l.label) << l.locale;
    }
    // A label that exists only in an unrelated language is not used as a last resort.
    EXPECT_EQ(apkinspect::LabelValueForLocale({{"0x7f030000", "zh-rCN", "无名"}}, "0x7f030000", "de-DE"), "");
    EXPECT_EQ(apkinspect::LabelValueForLocale({{"0x7f030000", "(default)", "Plain"}}, "0x7f030000", "de-DE"), "Plain");

    // The value named at the default density, as aapt names it.
    const auto at_default = [](std::vector<std::string> configs) {
        std::vector<ResourceValue> values;
        for (const auto& config : configs) values.push_back({"0x7f020000", config, config});
        return apkinspect::ValueAtDefaultDensity(values, "0x7f020000");
    };
    // A value for any density goes before those made for a particular one.
    EXPECT_EQ(at_default({"hdpi-v4", "xxhdpi-v4", "anydpi-v26"}), "anydpi-v26");
    EXPECT_EQ(at_default({"mdpi-v4", "hdpi-v4", "xhdpi-v4", "xxhdpi-v4", "xxxhdpi-v4"}), "mdpi-v4");
    EXPECT_EQ(at_default({"xxxhdpi-v4", "xhdpi-v4", "hdpi-v4"}), "hdpi-v4");  // the nearest above
    EXPECT_EQ(at_default({"ldpi-v4", "hdpi-v4"}), "hdpi-v4");                  // above, not over twice as dense
    // xhdpi is 320 dpi, exactly twice the default of 160, and is still preferred to ldpi; xxhdpi
    // at 480, in the next case, is not.
    EXPECT_EQ(at_default({"ldpi-v4", "xhdpi-v4"}), "xhdpi-v4");
    EXPECT_EQ(at_default({"ldpi-v4", "xxhdpi-v4"}), "ldpi-v4");               // rather scaled up than from 3x
    EXPECT_EQ(at_default({"(default)", "xxhdpi-v4"}), "(default)");           // no density counts as the default
    // At equal density the value for the later platform version is taken.
    EXPECT_EQ(at_default({"hdpi-v4", "hdpi-v21"}), "hdpi-v21");
    // Values with other qualifiers, such as night or a screen width, do not count, so nothing is
    // left.
    EXPECT_EQ(at_default({"night-hdpi-v8", "sw600dp"}), "");
}

}  // namespace
