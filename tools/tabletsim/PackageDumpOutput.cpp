/*
 * Writes the text of dumpsys package. DumpsysPackage chooses the packages and the sections around
 * them; for each package PackageBlock gathers the varying facts once and passes them to the layout
 * of the tablet's profile. HiddenSystemPackages sends altered copies of updated system apps
 * through that same path. Within a layout only the facts differ between packages, the rest of a
 * block being fixed text, and nothing in the tablet changes.
 */
#include "tools/tabletsim/PackageDumpOutput.h"

#include <cstdio>
#include <functional>

#include "tools/tabletsim/ShellFormats.h"

namespace tabletsim {
namespace {

// What every layout shows of a package.
struct BlockFacts {
    // A reference, not a copy: the package must outlive the facts, which holds because
    // PackageBlock uses them up before it returns.
    const AppPackage& package;
    std::string code, id, when, splits, user_id;
};

// Name, version and splits come from the package passed in, but the code path and time are looked
// up in the tablet by package name. An altered copy therefore still shows the installed path.
BlockFacts FactsOf(const TabletState& tablet, const AppPackage& package) {
    const auto apks = tablet.ApkPaths(package.package);
    std::string splits = "base";
    for (const auto& [split, bytes] : package.splits) splits += ", " + split;
    // Seven hex digits from the name's hash, the same at each mention during a run; std::hash does
    // not promise equal values from one run to the next.
    char id[16];
    std::snprintf(id, sizeof id, "%07x", static_cast<unsigned>(std::hash<std::string>{}(package.package) & 0xFFFFFFF));
    // The values follow the order of BlockFacts' members. Without an APK the time is 0. A system
    // app gets user id 1000, others one from 10000 to 10399: a hash with remainder 57 gives 10057.
    return {package, tablet.CodePath(package.package), id, DateTime(apks.empty() ? 0 : tablet.FileTime(apks.front()), true), splits,
            std::to_string(package.system ? 1000 : 10000 + (std::hash<std::string>{}(package.package) % 400))};
}

// Android 4.4: one APK, no minSdk or splits, the first install time at package level.
std::string KitKatBlock(const BlockFacts& f) {
    // The 4 in front makes the id eight digits long. It is repeated in pkg, applicationInfo and
    // signatures, so a change here has to be made there too.
    std::string out = "  Package [" + f.package.package + "] (4" + f.id + "):\n";
    out += "    userId=" + f.user_id + " gids=[3003]\n";
    out += "    pkg=Package{4" + f.id + " " + f.package.package + "}\n";
    out += "    codePath=" + f.code + "\n";
    out += "    resourcePath=" + f.code + "\n";
    out += "    nativeLibraryPath=/data/app-lib/" + f.package.package + "-1\n";
    out += "    versionCode=" + std::to_string(f.package.version_code) + " targetSdk=19\n";
    out += "    versionName=" + f.package.version_name + "\n";
    out += "    applicationInfo=ApplicationInfo{4" + f.id + " " + f.package.package + "}\n";
    // The word SYSTEM shows only here; pkgFlags further down is the same for both kinds of app.
    out += std::string("    flags=[ ") + (f.package.system ? "SYSTEM " : "") + "HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    dataDir=/data/data/" + f.package.package + "\n";
    out += "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]\n";
    out += "    timeStamp=" + f.when + "\n";
    out += "    firstInstallTime=" + f.when + "\n";
    out += "    lastUpdateTime=" + f.when + "\n";
    // System apps have no such line, so a reader can't count on it.
    if (!f.package.system) out += "    installerPackageName=com.android.vending\n";
    out += "    signatures=PackageSignatures{4" + f.id + " [41c0e2d8]}\n";
    out += "    permissionsFixed=true haveGids=true installStatus=1\n";
    out += "    pkgFlags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    User 0:  installed=true blocked=false stopped=false notLaunched=false enabled=0\n";
    out += "    grantedPermissions:\n      android.permission.INTERNET\n";
    return out;
}

// Android 7: minSdk and splits, still the first install time at package level.
std::string NougatBlock(const BlockFacts& f) {
    std::string out = "  Package [" + f.package.package + "] (" + f.id + "):\n";
    out += "    userId=" + f.user_id + "\n";
    out += "    pkg=Package{" + f.id + " " + f.package.package + "}\n";
    out += "    codePath=" + f.code + "\n";
    out += "    resourcePath=" + f.code + "\n";
    out += "    legacyNativeLibraryDir=" + f.code + "/lib\n";
    out += "    primaryCpuAbi=null\n    secondaryCpuAbi=null\n";
    out += "    versionCode=" + std::to_string(f.package.version_code) + " minSdk=21 targetSdk=25\n";
    out += "    versionName=" + f.package.version_name + "\n";
    // An app without splits still shows splits=[base]; one split named a gives [base, a].
    out += "    splits=[" + f.splits + "]\n";
    out += "    apkSigningVersion=2\n";
    out += "    applicationInfo=ApplicationInfo{" + f.id + " " + f.package.package + "}\n";
    out += std::string("    flags=[ ") + (f.package.system ? "SYSTEM " : "") + "HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    dataDir=/data/user/0/" + f.package.package + "\n";
    out += "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]\n";
    out += "    timeStamp=" + f.when + "\n";
    out += "    firstInstallTime=" + f.when + "\n";
    out += "    lastUpdateTime=" + f.when + "\n";
    if (!f.package.system) out += "    installerPackageName=com.android.vending\n";
    out += "    signatures=PackageSignatures{" + f.id + " [b8c1d07]}\n";
    out += "    installPermissionsFixed=true installStatus=1\n";
    out += "    pkgFlags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    requested permissions:\n      android.permission.INTERNET\n";
    out += "    install permissions:\n      android.permission.INTERNET: granted=true\n";
    out += "    User 0: ceDataInode=1048833 installed=true hidden=false suspended=false stopped=false notLaunched=false enabled=0\n";
    out += "      gids=[3003]\n      runtime permissions:\n";
    return out;
}

// Android 13.
std::string ModernBlock(const BlockFacts& f) {
    std::string out = "  Package [" + f.package.package + "] (" + f.id + "):\n";
    // The number the two older layouts call userId is printed as appId here.
    out += "    appId=" + f.user_id + "\n";
    out += "    pkg=Package{" + f.id + " " + f.package.package + "}\n";
    out += "    codePath=" + f.code + "\n";
    out += "    resourcePath=" + f.code + "\n";
    out += "    legacyNativeLibraryDir=" + f.code + "/lib\n";
    out += "    extractNativeLibs=false\n    primaryCpuAbi=null\n    secondaryCpuAbi=null\n    cpuAbiOverride=null\n";
    out += "    versionCode=" + std::to_string(f.package.version_code) + " minSdk=21 targetSdk=33\n";
    out += "    minExtensionVersions=[]\n";
    out += "    versionName=" + f.package.version_name + "\n";
    out += "    usesNonSdkApi=false\n";
    out += "    splits=[" + f.splits + "]\n";
    out += "    apkSigningVersion=2\n";
    out += std::string("    flags=[ ") + (f.package.system ? "SYSTEM " : "") + "HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    privateFlags=[ PRIVATE_FLAG_ACTIVITIES_RESIZE_MODE_RESIZEABLE_VIA_SDK_VERSION ALLOW_AUDIO_PLAYBACK_CAPTURE "
           "PRIVATE_FLAG_ALLOW_NATIVE_HEAP_POINTER_TAGGING ]\n";
    out += "    forceQueryable=false\n    queriesPackages=[]\n";
    out += "    dataDir=/data/user/0/" + f.package.package + "\n";
    out += "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]\n";
    out += "    timeStamp=" + f.when + "\n";
    out += "    lastUpdateTime=" + f.when + "\n";
    if (!f.package.system) out += "    installerPackageName=com.android.shell\n";
    out += "    signatures=PackageSignatures{" + f.id + " version:2, signatures:[ca97cd1f], past signatures:[]}\n";
    out += "    installPermissionsFixed=true\n";
    out += "    pkgFlags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    requested permissions:\n      android.permission.INTERNET\n";
    out += "    install permissions:\n      android.permission.INTERNET: granted=true\n";
    // From Android 11 the first install time is kept per user.
    out += "    User 0: ceDataInode=311793 installed=true hidden=false suspended=false distractionFlags=0 stopped=false "
           "notLaunched=false enabled=0 instant=false virtual=false\n";
    // Comes after lastUpdateTime, the reverse of the older layouts, so a reader can't rely on the
    // order of the two.
    out += "      firstInstallTime=" + f.when + "\n";
    out += "      gids=[3003]\n      runtime permissions:\n";
    return out;
}

// kClassic and kLegacy share one layout. kModern leaves the switch for the return below it, so
// every path returns a block, and with no default a compiler can warn when a new profile isn't
// handled.
std::string PackageBlock(const TabletState& tablet, const AppPackage& package) {
    const BlockFacts facts = FactsOf(tablet, package);
    switch (tablet.profile) {
        case TabletProfile::kClassic:
        case TabletProfile::kLegacy: return KitKatBlock(facts);
        case TabletProfile::kNougat: return NougatBlock(facts);
        case TabletProfile::kModern: break;
    }
    return ModernBlock(facts);
}

// Updated system apps' factory copies, as the section after "Packages:" lists them.
std::string HiddenSystemPackages(const TabletState& tablet) {
    std::string blocks;
    for (const auto& package : PackagesInManagerOrder(tablet)) {
        // An empty factory version name marks an app with no factory copy to show.
        if (package.factory_version_name.empty()) continue;
        // package is const, so the changes go into a copy. Clearing the splits leaves just base in
        // the block.
        AppPackage factory = package;
        factory.version_name = package.factory_version_name;
        factory.version_code = package.factory_version_code;
        factory.splits.clear();
        std::string block = PackageBlock(tablet, factory);
        const std::string installed = tablet.CodePath(package.package), system = "/system/app/" + package.package;
        // PackageBlock has put in the installed path, so each occurrence, such as codePath and
        // resourcePath, is swapped for the system one. The search restarts from the beginning
        // after each swap. An empty installed path is skipped, since find would match it at 0
        // every time and the loop would not end.
        for (std::size_t at; !installed.empty() && (at = block.find(installed)) != std::string::npos;) block.replace(at, installed.size(), system);
        blocks += block;
    }
    return blocks.empty() ? std::string() : "\nHidden system packages:\n" + blocks;
}

}  // namespace

ShellResult DumpsysPackage(const TabletState& tablet, const std::vector<std::string>& words) {
    // "dumpsys package packages": the Packages section, every package, then the factory copies.
    if (words.size() >= 3 && words[2] == "packages") {
        std::string out = "Packages:\n";
        for (const auto& package : PackagesInManagerOrder(tablet)) out += PackageBlock(tablet, package);
        return {out + HiddenSystemPackages(tablet)};
    }
    std::vector<AppPackage> selection;
    if (words.size() >= 3) {
        const auto package = tablet.Package(words[2]);
        // The message goes to the normal output, not to err, so a caller has to look at the text.
        if (!package) return {"Unable to find package: " + words[2] + "\n"};
        selection.push_back(*package);
    } else {
        selection = PackagesInManagerOrder(tablet);
    }
    std::string out =
        "Activity Resolver Table:\n  Non-Data Actions:\n      android.intent.action.MAIN:\n"
        "        a1c3e5f " + selection.front().package + "/.MainActivity filter 9b8d7f1\n\n"
        "Key Set Manager:\n";
    // Package names stand in brackets here too, without the word Package in front, so a reader has
    // to wait for the Packages section.
    for (const auto& package : selection) out += "  [" + package.package + "]\n      Signing KeySets: 57\n";
    out += "\nPackages:\n";
    for (const auto& package : selection) out += PackageBlock(tablet, package);
    // Factory copies come with the full list only; asking for one package by name shows just the
    // installed one.
    if (words.size() < 3) out += HiddenSystemPackages(tablet);
    out += "\nQueries:\n  system apps queryable: false\n";
    return {out};
}


}  // namespace tabletsim
