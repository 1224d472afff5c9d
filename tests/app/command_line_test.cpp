#include "app/command_line.h"

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace ph {
namespace {

using namespace Qt::StringLiterals;

struct Case {
  const char* name;
  QStringList arguments;
  std::function<bool(const CommandLine&)> holds;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReadsTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadsTest, TheModeAndItsOptions) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().arguments);
  ASSERT_TRUE(parsed.line.has_value()) << parsed.problem.toStdString();
  EXPECT_TRUE(GetParam().holds(*parsed.line));
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ReadsTest,
    ::testing::Values(
        Case{"NothingOpensTheWindow",
             {},
             [](const CommandLine& l) { return l.mode == Mode::kWindow && l.db.isEmpty(); }},
        Case{"WindowWithItsDatabase",
             {u"--db"_s, u"a.db"_s, u"--config"_s, u"w.ini"_s},
             [](const CommandLine& l) {
               return l.mode == Mode::kWindow && l.db == u"a.db"_s && l.config == u"w.ini"_s;
             }},
        Case{"WindowKeepingItsList",
             {u"--keep-list"_s},
             [](const CommandLine& l) { return l.mode == Mode::kWindow && l.keep_list; }},
        Case{"QtsOwnWindowOptions",
             {u"-platform"_s, u"offscreen"_s, u"-style"_s, u"fusion"_s},
             [](const CommandLine& l) { return l.mode == Mode::kWindow && l.platform_given; }},
        Case{"Headless",
             {u"--headless"_s, u"--config"_s, u"c.ini"_s, u"--api"_s, u"9000"_s, u"--rotate"_s,
              u"8900"_s, u"--status"_s, u"0.0.0.0:9100"_s, u"--no-api"_s, u"--harvest-now"_s,
              u"--validate-now"_s, u"--import"_s, u"i.txt"_s, u"--dir"_s, u"d"_s},
             [](const CommandLine& l) {
               return l.mode == Mode::kHeadless && l.config == u"c.ini"_s &&
                      l.api_port == u"9000"_s && l.rotate_port == u"8900"_s &&
                      l.status == u"0.0.0.0:9100"_s && l.no_api && l.harvest_now &&
                      l.validate_now && l.import == u"i.txt"_s && l.dir == u"d"_s && l.db.isEmpty();
             }},
        Case{"HeadlessOnASharedPool",
             {u"--headless"_s, u"--db"_s, u"postgres://ph@127.0.0.1:5432/pool"_s},
             [](const CommandLine& l) {
               return l.mode == Mode::kHeadless && l.db == u"postgres://ph@127.0.0.1:5432/pool"_s;
             }},
        Case{"PrintConfigAloneIsHeadless",
             {u"--print-config"_s},
             [](const CommandLine& l) { return l.mode == Mode::kHeadless && l.print_config; }},
        Case{"CheckReadsStandardInputByDefault",
             {u"check"_s},
             [](const CommandLine& l) {
               return l.mode == Mode::kCheck && l.input == u"-"_s &&
                      l.format == OutputFormat::kPlain && !l.quiet;
             }},
        Case{"CheckWithEveryFlag",
             {u"check"_s, u"list.txt"_s, u"--format"_s, u"jsonl"_s, u"--timeout"_s, u"3000"_s,
              u"--concurrency"_s, u"500"_s, u"--test-url"_s, u"https://t.test/"_s, u"--match"_s,
              u"ok"_s, u"--anonymity"_s, u"--quiet"_s, u"--db"_s, u"k.db"_s},
             [](const CommandLine& l) {
               return l.mode == Mode::kCheck && l.input == u"list.txt"_s &&
                      l.format == OutputFormat::kJsonl && l.timeout_ms == u"3000"_s &&
                      l.concurrency == u"500"_s && l.test_url == u"https://t.test/"_s &&
                      l.match_text == u"ok"_s && l.anonymity && l.quiet && l.db == u"k.db"_s;
             }},
        Case{"CheckAfterItsOptions",
             {u"check"_s, u"--format=csv"_s, u"-"_s},
             [](const CommandLine& l) {
               return l.input == u"-"_s && l.format == OutputFormat::kCsv;
             }},
        Case{"Harvest",
             {u"harvest"_s, u"--sources"_s, u"s.ini"_s, u"--quiet"_s},
             [](const CommandLine& l) {
               return l.mode == Mode::kHarvest && l.sources == u"s.ini"_s && l.quiet;
             }},
        Case{"HelpWinsOverTheRest",
             {u"check"_s, u"--format"_s, u"csv"_s, u"-h"_s},
             [](const CommandLine& l) { return l.mode == Mode::kHelp; }},
        Case{"Version", {u"-v"_s}, [](const CommandLine& l) { return l.mode == Mode::kVersion; }}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  QStringList arguments;
  QString problem;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusesTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusesTest, WithTheReason) {
  const ParsedCommandLine parsed = ParseCommandLine(GetParam().arguments);
  EXPECT_FALSE(parsed.line.has_value());
  EXPECT_EQ(parsed.problem, GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RefusesTest,
    ::testing::Values(
        Refusal{"UnknownOption", {u"--colour"_s}, u"未知的选项: --colour"_s},
        Refusal{"UnknownSingleDash", {u"check"_s, u"-x"_s}, u"未知的选项: -x"_s},
        Refusal{"UnknownSubCommand", {u"chek"_s}, u"未知的子命令: chek"_s},
        Refusal{
            "SubCommandNotFirst", {u"--quiet"_s, u"check"_s}, u"选项 --quiet 不能用于窗口模式"_s},
        Refusal{"OptionOfTheServer",
                {u"check"_s, u"--api"_s, u"1"_s},
                u"选项 --api 不能用于子命令 check"_s},
        Refusal{"OptionOfCheck",
                {u"--headless"_s, u"--format"_s, u"csv"_s},
                u"选项 --format 不能用于无界面模式 (--headless)"_s},
        Refusal{"OptionOfTheWindow",
                {u"harvest"_s, u"--keep-list"_s},
                u"选项 --keep-list 不能用于子命令 harvest"_s},
        Refusal{"BothWaysToKeepTheList",
                {u"--db"_s, u"a.db"_s, u"--keep-list"_s},
                u"--db 与 --keep-list 只能选一个"_s},
        // A shared pool is for servers; the password stays out of the message.
        Refusal{"SharedPoolForCheck",
                {u"check"_s, u"--db"_s, u"postgresql://ph:secret@127.0.0.1:5432/pool"_s},
                u"共享的 PostgreSQL 数据库只能用于无界面模式 (--headless): "
                u"postgresql://ph@127.0.0.1:5432/pool"_s},
        Refusal{"SharedPoolForTheWindow",
                {u"--db"_s, u"postgres://ph:secret@127.0.0.1/pool"_s},
                u"共享的 PostgreSQL 数据库只能用于无界面模式 (--headless): "
                u"postgresql://ph@127.0.0.1/pool"_s},
        Refusal{"UnknownFormat",
                {u"check"_s, u"--format"_s, u"xml"_s},
                u"--format 应为 plain, csv 或 jsonl: xml"_s},
        Refusal{"TwoInputs", {u"check"_s, u"a.txt"_s, u"b.txt"_s}, u"多余的参数: b.txt"_s},
        Refusal{"WindowArgument", {u"a.txt"_s}, u"未知的子命令: a.txt"_s},
        Refusal{"HarvestArgument", {u"harvest"_s, u"-"_s}, u"多余的参数: -"_s}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(UsageTest, NamesEveryModeInChinese) {
  const QString usage = UsageText();
  for (const QString& text : {u"用法:"_s, u"窗口选项"_s, u"无界面选项"_s, u"check 选项"_s,
                              u"harvest 选项"_s, u"退出状态"_s})
    EXPECT_TRUE(usage.contains(text)) << text.toStdString();
  EXPECT_EQ(VersionText(), u"proxyharvest " PH_VERSION "\n"_s);
}

}  // namespace
}  // namespace ph
