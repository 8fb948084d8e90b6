#include <gtest/gtest.h>

#include <string>

#include "platform/LoadableModule.h"
#include "tests/support/TempFolder.h"
#include "updater/RivudozeApi.h"

namespace {

class LanguagePluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        int error = 0;
        module = platform::LoadModule(LANGUAGE_PLUGIN_PATH, &error);
        ASSERT_NE(module, nullptr) << error;
        get_interface = reinterpret_cast<void* (*)(const char*)>(platform::FindModuleExport(module, "GetInterface"));
        ASSERT_NE(get_interface, nullptr);
        api = static_cast<const RivudozeApi*>(get_interface(RIVUDOZE_INTERFACE_ID));
        ASSERT_NE(api, nullptr);
    }
    void TearDown() override { platform::FreeModule(module); }

    platform::ModuleHandle module = nullptr;
    void* (*get_interface)(const char*) = nullptr;
    const RivudozeApi* api = nullptr;
    testsupport::TempFolder folder;
};

// Texts by number from the file; comments, lines without '=' or without a number are
// skipped; "\n" is a line break; unknown numbers give ""; texts handed out survive a reload.
TEST_F(LanguagePluginTest, TextsByNumber) {
    EXPECT_EQ(get_interface("another id"), nullptr);
    testsupport::WriteFile(folder / "a.lan", "# comment\n2=升级程序\r\n8=新版本 %s\\n更新到 %s\nno equals\nx=not a number\n2=twice\n");
    api->LoadLanguage((folder / "a.lan").c_str());
    EXPECT_STREQ(api->GetText(2, 1), "twice");
    const char* prompt = api->GetText(8, 1);
    EXPECT_STREQ(prompt, "新版本 %s\n更新到 %s");
    EXPECT_STREQ(api->GetText(5, 1), "");
    testsupport::WriteFile(folder / "b.lan", "8=other\n");
    api->LoadLanguage((folder / "b.lan").c_str());
    EXPECT_STREQ(prompt, "新版本 %s\n更新到 %s");  // still valid
    EXPECT_STREQ(api->GetText(8, 1), "other");
    EXPECT_STREQ(api->GetText(2, 1), "");
    EXPECT_NE(api->LoadLanguage((folder / "missing.lan").c_str()), 0);
}

// The shipped file has the texts Refresher uses, and text 8 has two "%s".
TEST_F(LanguagePluginTest, TheShippedTexts) {
    api->LoadLanguage(SHIPPED_LANGUAGE_FILE);
    for (const int number : {0, 1, 2, 5, 8}) EXPECT_STRNE(api->GetText(number, 1), "") << number;
    const std::string prompt = api->GetText(8, 1);
    EXPECT_EQ(prompt.find("%s", prompt.find("%s") + 2) != std::string::npos, true);
}

}  // namespace
