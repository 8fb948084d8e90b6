#include <dlfcn.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "plugins/PluginManApi.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

// RTLD_NOLOAD gives a handle only if the module is already loaded, but that handle counts as a
// reference. Without the dlclose, the probe itself would keep the module in memory.
bool IsLoaded(const std::string& path) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (module) ::dlclose(module);
    return module != nullptr;
}

// Reaches into a loaded test plug-in without keeping a reference to it.
template <class Function>
Function PluginFunction(const std::string& path, const char* name) {
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(module, nullptr) << path;
    if (!module) return nullptr;
    auto* function = reinterpret_cast<Function>(::dlsym(module, name));
    ::dlclose(module);
    // The pointer stays valid after the dlclose above only as long as the manager still holds the
    // module.
    return function;
}
// This helper and the two below call through the pointer unchecked, so the plug-in must be loaded
// when they are used.
int Calls(const std::string& path) { return PluginFunction<int (*)()>(path, "TestPluginCalls")(); }
const char* LastArgument(const std::string& path) { return PluginFunction<const char* (*)()>(path, "TestPluginLastArgument")(); }
void SetAnswer(const std::string& path, void* answer) { PluginFunction<void (*)(void*)>(path, "TestPluginAnswer")(answer); }

// What the library wrote to the standard error (its debugger output) while the action ran.
std::string StderrOf(const std::function<void()>& action) {
    // Text buffered earlier goes to the real standard error before the switch; the flush after the
    // action pushes the action's own text into the capture before switching back.
    std::fflush(stderr);
    FILE* capture = std::tmpfile();
    // The switch is made on descriptor 2 and not on the stderr stream, so direct writes to the
    // descriptor are captured as well. The saved copy is what restores it.
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // After dup2, descriptor 2 and the capture file share one file offset, so the position here
    // equals the number of bytes written through descriptor 2.
    std::string text(static_cast<std::size_t>(std::ftell(capture)), '\0');
    std::rewind(capture);
    text.resize(std::fread(text.data(), 1, text.size(), capture));
    std::fclose(capture);
    return text;
}

// The two managers behind one face: the same operations, their own descriptors, versions
// and texts, and what their plug-ins' GetInterface receives.
struct Flavour {
    // Becomes the suffix of the test names at the instantiation below, so it must be unique and
    // made of letters, digits or underscores.
    const char* name;
    const char* library;
    int version;
    const char* description;
    bool passes_id;  // else GetInterface receives null
    // Builds the exact text expected on the standard error when the module at the path cannot be
    // loaded.
    std::string (*failure_text)(const std::string& path);
};

// GoogleTest finds this function by argument type and prints the name in its messages instead of
// the struct's raw bytes.
void PrintTo(const Flavour& flavour, std::ostream* out) { *out << flavour.name; }

// The order matters: the PluginManagerLibraries tests pick the managers by index, 0 for the one
// taking string pointers and 1 for the one taking fixed arrays.
const Flavour kFlavours[] = {
    {"AddinHostEx", ADDIN_HOST_EX_PATH, 1001, "Plugin Manager Unicode Version", true,
     [](const std::string& path) { return "LoadLibrary: " + path + " Failed!\n Error Code = 2\n"; }},
    {"AddinKeeper", ADDIN_KEEPER_PATH, 100, "Plugin Manager ANSI Version", false,
     [](const std::string& path) { return "Load Module " + path + " faile!\r\n"; }},
};

// Owns one reference to a manager library and reaches its operations through the table. It keeps a
// reference to the flavour, which must therefore outlive it.
class Manager {
public:
    // RTLD_LOCAL keeps the library's symbols out of the global scope. Both libraries export their
    // getter under the same name, and one test has them open together.
    explicit Manager(const Flavour& flavour) : flavour_(flavour), library_(::dlopen(flavour.library, RTLD_NOW | RTLD_LOCAL)) {
        EXPECT_NE(library_, nullptr) << ::dlerror();
        get_ = reinterpret_cast<void* (*)()>(::dlsym(library_, plugins::kGetPluginManExport));
    }
    ~Manager() { Close(); }
    // Clearing the handle makes a second call do nothing, so the destructor can follow an explicit
    // Close. The getter's pointer is not cleared, so nothing that goes through Table may be called
    // afterwards.
    void Close() {
        if (library_) ::dlclose(library_);
        library_ = nullptr;
    }
    void* Table() const { return get_(); }

    int Load(const std::string& id, const std::string& path) const {
        if (flavour_.passes_id) {
            // This descriptor only points at the caller's texts, which need to live at least as
            // long as the call.
            const addinhostex::PluginDesc desc{id.c_str(), path.c_str()};
            return static_cast<addinhostex::PluginManApi*>(Table())->LoadPlugin(&desc);
        }
        // The descriptor starts zeroed, so a text shorter than its array ends in a zero byte. The
        // copies are bounded by the array sizes, and a text that fills its array gets no
        // terminator.
        addinkeeper::PluginDesc desc{};
        std::memcpy(desc.id, id.data(), std::min(id.size(), sizeof desc.id));
        std::memcpy(desc.path, path.data(), std::min(path.size(), sizeof desc.path));
        return static_cast<addinkeeper::PluginManApi*>(Table())->LoadPlugin(&desc);
    }
    // Both tables share their layout from slot 1 on.
    const addinhostex::PluginManApi& Api() const { return *static_cast<addinhostex::PluginManApi*>(Table()); }
    void* Interface(const char* id) const { return Api().GetPluginInterface(id); }
    int Unload(const char* id) const { return Api().UnloadPlugin(id); }

private:
    const Flavour& flavour_;
    void* library_;
    void* (*get_)() = nullptr;
};

class PluginManagerTest : public ::testing::TestWithParam<Flavour> {
protected:
    // A fresh copy of the test plug-in, so each test sees its module load and unload.
    std::string Plugin(const std::string& name) {
        const std::string path = folder / name;
        // A copy is a different file to the loader, so it becomes a module of its own with its
        // call counter at zero, even when another copy is loaded.
        std::filesystem::copy_file(TEST_PLUGIN_PATH, path);
        return path;
    }
    std::vector<std::string> UnloadLog() const {
        std::vector<std::string> lines;
        std::string text = testsupport::ReadFile(log);
        // Cuts the text at each newline, so "a\nb\n" gives the two lines a and b; text after the
        // last newline would be dropped.
        for (std::size_t at; (at = text.find('\n')) != std::string::npos; text.erase(0, at + 1)) lines.push_back(text.substr(0, at));
        return lines;
    }

    testsupport::TempFolder folder;
    std::string log = folder / "unloaded";
    testsupport::ScopedEnv log_env{"TEST_PLUGIN_LOG", log};
    // Declared last so that it is destroyed first: plug-ins freed by closing the library still
    // find the log variable set and the folder in place.
    Manager manager{GetParam()};
};

TEST_P(PluginManagerTest, FixedAnswersAndEmptyList) {
    EXPECT_EQ(manager.Table(), manager.Table());
    EXPECT_EQ(manager.Api().GetManVersion(), GetParam().version);
    EXPECT_STREQ(manager.Api().GetManDescription(), GetParam().description);
    EXPECT_STRNE(manager.Api().GetManAuthor(), "");
    EXPECT_STREQ(manager.Api().GetManAuthor(), manager.Api().GetManAuthor2());
    EXPECT_EQ(manager.Interface("none"), nullptr);
    EXPECT_EQ(manager.Unload("none"), 0);
}

TEST_P(PluginManagerTest, InterfaceIsAskedOnceAndKept) {
    const std::string path = Plugin("a.Plg");
    ASSERT_EQ(manager.Load("13034BEE-CA7C-48e1-A1E1-5ACAFEACDADG", path), 1);
    const std::string id = "13034BEE-CA7C-48e1-A1E1-5ACAFEACDADG";
    void* first = manager.Interface(id.c_str());
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(manager.Interface(id.c_str()), first);
    EXPECT_EQ(Calls(path), 1);
    // This compares addresses, not texts. The id was loaded from a separate literal, so a match
    // means the plug-in received the very pointer given to GetPluginInterface.
    EXPECT_EQ(LastArgument(path), GetParam().passes_id ? id.c_str() : nullptr);
}

TEST_P(PluginManagerTest, NullInterfaceIsAskedAgain) {
    const std::string path = Plugin("a.Plg");
    ASSERT_EQ(manager.Load("p", path), 1);
    SetAnswer(path, nullptr);
    EXPECT_EQ(manager.Interface("p"), nullptr);
    EXPECT_TRUE(IsLoaded(path));
    int marker = 0;
    SetAnswer(path, &marker);
    EXPECT_EQ(manager.Interface("p"), &marker);
    // The null answer was not kept, so the second request reached the plug-in again: one call for
    // null and one for the marker.
    EXPECT_EQ(Calls(path), 2);
}

TEST_P(PluginManagerTest, LoadedIdKeepsItsModuleAndCaseMatters) {
    const std::string a = Plugin("a.Plg"), b = Plugin("b.Plg");
    ASSERT_EQ(manager.Load("p", a), 1);
    // An id that is already loaded answers 1 without its path being used, which is why even a
    // missing file succeeds on the next line.
    EXPECT_EQ(manager.Load("p", b), 1);
    EXPECT_EQ(manager.Load("p", folder / "missing.Plg"), 1);
    EXPECT_FALSE(IsLoaded(b));
    EXPECT_EQ(manager.Load("P", b), 1);  // another plug-in
    EXPECT_TRUE(IsLoaded(b));
    // Asking for the interface shows which module the id is tied to: the call lands in a, so the
    // later loads did not move it to b.
    manager.Interface("p");
    EXPECT_EQ(Calls(a), 1);
    EXPECT_EQ(Calls(b), 0);
}

TEST_P(PluginManagerTest, UnloadFreesTheModuleAndALaterLoadStartsAfresh) {
    const std::string path = Plugin("a.Plg");
    ASSERT_EQ(manager.Load("p", path), 1);
    manager.Interface("p");
    EXPECT_EQ(manager.Unload("p"), 1);
    EXPECT_FALSE(IsLoaded(path));
    EXPECT_EQ(manager.Interface("p"), nullptr);
    EXPECT_EQ(manager.Unload("p"), 0);
    ASSERT_EQ(manager.Load("p", path), 1);
    EXPECT_NE(manager.Interface("p"), nullptr);
    // The counter is a static in the plug-in. One call and not two shows that the module really
    // left memory and came back with fresh data.
    EXPECT_EQ(Calls(path), 1);
}

TEST_P(PluginManagerTest, TwoIdsOnOneModuleHoldOneReferenceEach) {
    const std::string path = Plugin("a.Plg");
    ASSERT_EQ(manager.Load("one", path), 1);
    ASSERT_EQ(manager.Load("two", path), 1);
    EXPECT_EQ(manager.Unload("one"), 1);
    // The loader counts references for each module. Two ids on one path made two, and the first
    // Unload gave back only one.
    EXPECT_TRUE(IsLoaded(path));
    EXPECT_NE(manager.Interface("two"), nullptr);
    EXPECT_EQ(manager.Unload("two"), 1);
    EXPECT_FALSE(IsLoaded(path));
}

TEST_P(PluginManagerTest, LibraryUnloadFreesWhatIsStillLoaded) {
    const std::string a = Plugin("a.Plg"), b = Plugin("b.Plg"), c = Plugin("c.Plg");
    // A successful load returns 1, so a sum of 3 means that all three succeeded.
    ASSERT_EQ(manager.Load("1", a) + manager.Load("2", b) + manager.Load("3", c), 3);
    EXPECT_EQ(manager.Unload("1"), 1);
    EXPECT_EQ(UnloadLog(), std::vector<std::string>{a});
    EXPECT_NE(manager.Interface("2"), nullptr);
    EXPECT_NE(manager.Interface("3"), nullptr);
    // Closing drops the library's last reference, and the plug-ins still held go with it. The log
    // must be read after this; a stands in it once, from its own Unload.
    manager.Close();
    // The loader itself orders what one unload takes with it.
    auto unloaded = UnloadLog();
    std::sort(unloaded.begin(), unloaded.end());
    EXPECT_EQ(unloaded, (std::vector<std::string>{a, b, c}));
    EXPECT_FALSE(IsLoaded(GetParam().library));
}

TEST_P(PluginManagerTest, UnloadableModuleIsReportedAndTriedAgain) {
    const std::string path = folder / "late.Plg";
    // The file does not exist yet. The failure must not be remembered under the id, since the same
    // id is loaded again below once the file has been copied in.
    const std::string text = StderrOf([&] { EXPECT_EQ(manager.Load("p", path), 0); });
    EXPECT_EQ(text, GetParam().failure_text(path));
    EXPECT_EQ(manager.Interface("p"), nullptr);
    std::filesystem::copy_file(TEST_PLUGIN_PATH, path);
    EXPECT_EQ(manager.Load("p", path), 1);
    EXPECT_NE(manager.Interface("p"), nullptr);
}

TEST_P(PluginManagerTest, ModuleWithoutTheExportGivesNoInterface) {
    // Loading does not ask for the export. Its absence shows only when the interface is requested,
    // and the id still has to be unloaded like any other.
    ASSERT_EQ(manager.Load("empty", EMPTY_MODULE_PATH), 1);
    EXPECT_EQ(manager.Interface("empty"), nullptr);
    EXPECT_EQ(manager.Unload("empty"), 1);
}

// A bare name is the program folder's module (this test's program folder holds the test
// plug-in); one in the current folder, perhaps a downloaded one, is never loaded.
TEST_P(PluginManagerTest, BareNameComesFromTheProgramFolderOnly) {
    Plugin("bare.Plg");
    // The current folder belongs to the whole process, so it is put back right after the load and
    // before any check.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    const std::string text = StderrOf([&] { EXPECT_EQ(manager.Load("p", "bare.Plg"), 0); });
    std::filesystem::current_path(previous);
    EXPECT_EQ(text, GetParam().failure_text("bare.Plg"));
    EXPECT_FALSE(IsLoaded(folder / "bare.Plg"));

    // Only the file name is kept, so this load can succeed only by a search in the program folder.
    const std::string bundled = std::filesystem::path(TEST_PLUGIN_PATH).filename();
    EXPECT_EQ(manager.Load("q", bundled), 1);
    EXPECT_NE(manager.Interface("q"), nullptr);
}

// A plug-in runs as the user: one that another account could have written or swapped (the
// file, or its folder) is not loaded; a link in the user's own folder to a plug-in of theirs
// is.
TEST_P(PluginManagerTest, OnlyPluginsNoOtherAccountCouldWriteAreLoaded) {
    const std::string own = folder / "own.Plg";
    std::filesystem::copy_file(TEST_PLUGIN_PATH, own);
    ::chmod(folder.Path().c_str(), 0755);
    ::chmod(own.c_str(), 0755);
    std::filesystem::create_symlink(own, folder / "linked.Plg");
    EXPECT_EQ(manager.Load("linked", folder / "linked.Plg"), 1);
    EXPECT_NE(manager.Interface("linked"), nullptr);

    testsupport::TempFolder shared;
    ::chmod(shared.Path().c_str(), 0777);
    std::filesystem::copy_file(TEST_PLUGIN_PATH, shared / "in-shared.Plg");
    ::chmod((shared / "in-shared.Plg").c_str(), 0755);
    std::filesystem::copy_file(TEST_PLUGIN_PATH, folder / "writable.Plg");
    ::chmod((folder / "writable.Plg").c_str(), 0775);
    std::filesystem::create_symlink(folder / "writable.Plg", folder / "to-writable.Plg");
    for (const std::string& path : {shared / "in-shared.Plg", folder / "writable.Plg", folder / "to-writable.Plg"}) {
        const std::string text = StderrOf([&] { EXPECT_EQ(manager.Load("refused", path), 0) << path; });
        EXPECT_NE(text.find(path), std::string::npos) << text;
        EXPECT_FALSE(IsLoaded(path)) << path;
    }
    ::chmod(shared.Path().c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Both, PluginManagerTest, ::testing::ValuesIn(kFlavours),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(PluginManagerLibraries, KeepTheirOwnLists) {
    testsupport::TempFolder folder;
    const std::string path = folder / "a.Plg";
    std::filesystem::copy_file(TEST_PLUGIN_PATH, path);
    Manager host(kFlavours[0]), keeper(kFlavours[1]);
    ASSERT_EQ(host.Load("p", path), 1);
    // The same id was loaded through the other library just above, so an answer here would mean a
    // shared list.
    EXPECT_EQ(keeper.Interface("p"), nullptr);
    EXPECT_NE(host.Interface("p"), nullptr);
}

TEST(PluginManagerLibraries, OlderDescriptorKeepsFullLengthTexts) {
    testsupport::TempFolder folder;
    std::string path = folder / std::string(200, 'd');
    std::filesystem::create_directory(path);
    // Fills the path up to 259 characters: if it is 220 long so far, one slash and 38 letters are
    // added. The length is split between a folder and a file because a single name on common Linux
    // file systems may hold at most 255 bytes.
    path += "/" + std::string(259 - path.size() - 1, 'p');
    ASSERT_EQ(path.size(), 259u);
    std::filesystem::copy_file(TEST_PLUGIN_PATH, path);
    const std::string id(63, 'i');
    Manager keeper(kFlavours[1]);
    ASSERT_EQ(keeper.Load(id, path), 1);
    // An id one character shorter must not match, which shows that the 63 characters were neither
    // cut nor compared by prefix.
    EXPECT_EQ(keeper.Interface(id.substr(0, 62).c_str()), nullptr);
    EXPECT_NE(keeper.Interface(id.c_str()), nullptr);
    EXPECT_EQ(Calls(path), 1);
}

}  // namespace
