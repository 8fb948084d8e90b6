#include "apps/OperationSummary.h"

#include <gtest/gtest.h>

namespace {

using apps::CToolsWorker;

constexpr const char* kStorage = "平板的存储空间不足。请删除一些文件或不用的应用后重试。";
constexpr const char* kOld = "这个应用需要更新的安卓系统，本平板的系统版本太低，无法安装。";

TEST(OperationSummaryTest, NamesAFewThenCounts) {
    EXPECT_EQ(apps::NameFew({}), "");
    EXPECT_EQ(apps::NameFew({"阅读"}), "阅读");
    EXPECT_EQ(apps::NameFew({"a", "b", "c"}), "a、b、c");
    EXPECT_EQ(apps::NameFew({"a", "b", "c", "d"}), "a、b、c 等 4 个应用");
}

// The counts, then the failed items by reason in the order they came; a lone failure is its line.
TEST(OperationSummaryTest, CountsThenGroupsTheFailuresByReason) {
    struct Case {
        int mode;
        std::uint32_t succeeded, not_tried;
        std::vector<CToolsWorker::ItemFailure> failures;
        std::string summary;
    } cases[] = {
        {CToolsWorker::kBatchInstall, 0, 0, {{"x.apk", true, kStorage, 0}}, std::string("x.apk：") + kStorage},
        {CToolsWorker::kBatchInstall, 2, 0, {{"a.apk", true, kStorage, 0}, {"b.apk", true, kOld, 0}, {"c.apk", true, kStorage, 0}},
         std::string("已安装 2 个，未能安装 3 个。\na.apk、c.apk：") + kStorage + "\nb.apk：" + kOld},
        {CToolsWorker::kRestore, 1, 0, {{"a.apk", true, kStorage, 0}}, std::string("已还原 1 个，未能还原 1 个。\na.apk：") + kStorage},
        // The tablet stopped answering: the rest was not tried.
        {CToolsWorker::kBatchInstall, 1, 3, {{"b.apk", false, "", 0}},
         "已安装 1 个，未能安装 1 个。其余 3 个没有进行。\nb.apk：平板或adb服务没有响应，请检查平板的连接后重试。"},
        // Past two reasons the others are counted.
        {CToolsWorker::kBatchInstall, 0, 0, {{"a", true, "1", 0}, {"b", true, "2", 0}, {"c", true, "3", 0}, {"d", true, "4", 0}, {"e", true, "1", 0}},
         "已安装 0 个，未能安装 5 个。另有 2 个因其他原因未能完成。\na、e：1\nb：2"},
    };
    for (const auto& c : cases) EXPECT_EQ(apps::InstallFailureSummary(c.mode, c.succeeded, c.not_tried, c.failures), c.summary);
}

}  // namespace
