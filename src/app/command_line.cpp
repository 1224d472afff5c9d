#include "app/command_line.h"

#include "store/pg_target.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace ph {
namespace {

using namespace Qt::StringLiterals;

// The modes an option belongs to.
enum ModeBit : unsigned {
  kWindowBit = 1,
  kHeadlessBit = 2,
  kCheckBit = 4,
  kHarvestBit = 8,
  kEveryMode = 15,
};

unsigned BitOf(Mode mode) {
  switch (mode) {
    case Mode::kHeadless:
      return kHeadlessBit;
    case Mode::kCheck:
      return kCheckBit;
    case Mode::kHarvest:
      return kHarvestBit;
    default:
      return kWindowBit;
  }
}

using Apply = void (*)(CommandLine&, const QString&);

// One option as one mode reads it; an option several modes read alike is one row, one they
// read differently a row for each. Rows without help are Qt's window options, passed on
// to Qt and not listed.
struct OptionRow {
  const char16_t* name;
  const char16_t* value_name;  // null for a switch
  unsigned modes;
  const char16_t* help;
  Apply apply;
};

// clang-format off
constexpr OptionRow kOptions[] = {
  {u"help", nullptr, kEveryMode, u"显示本说明并退出", nullptr},
  {u"version", nullptr, kEveryMode, u"显示版本并退出", nullptr},
  {u"db", u"FILE", kWindowBit,
   u"列表 (含每一格和验证统计) 保存在这个 SQLite 数据库中, 启动时载入; 与无界面模式的数据库相同",
   [](CommandLine& l, const QString& v) { l.db = v; }},
  {u"keep-list", nullptr, kWindowBit,
   u"列表保存在用户数据目录的 proxyharvest.db 中 (桌面菜单项如此启动)",
   [](CommandLine& l, const QString&) { l.keep_list = true; }},
  {u"headless", nullptr, kHeadlessBit, u"无界面运行: 采集, 验证, 控制接口, 日志写到标准输出",
   nullptr},
  {u"config", u"FILE", kWindowBit, u"设置面板从这个设置文件的值开始 (格式同无界面模式)",
   [](CommandLine& l, const QString& v) { l.config = v; }},
  {u"config", u"FILE", kHeadlessBit | kCheckBit | kHarvestBit,
   u"设置文件: 键为设置面板的控件名 (Text1, Check9, ...), 默认值见 --print-config",
   [](CommandLine& l, const QString& v) { l.config = v; }},
  {u"db", u"FILE|URL", kHeadlessBit,
   u"列表数据库 (默认工作目录中的 proxyharvest.db; 安装后为用户数据目录中的); 或 "
   u"postgresql://user:password@host:port/dbname: 几个服务器共享的代理池 (密码也可来自 "
   u"PGPASSWORD 或 ~/.pgpass)",
   [](CommandLine& l, const QString& v) { l.db = v; }},
  {u"import", u"FILE", kHeadlessBit, u"启动时加入 Zxproxyinfo.txt 格式文件中的行",
   [](CommandLine& l, const QString& v) { l.import = v; }},
  {u"dir", u"DIR", kHeadlessBit | kCheckBit | kHarvestBit,
   u"程序目录: endpoints.ini, qqwry.dat (默认为设置文件所在目录, 否则为程序所在目录)",
   [](CommandLine& l, const QString& v) { l.dir = v; }},
  {u"api", u"PORT", kHeadlessBit, u"控制接口的端口, 代替设置中的 Text8",
   [](CommandLine& l, const QString& v) { l.api_port = v; }},
  {u"rotate", u"PORT", kHeadlessBit, u"在这个端口打开轮换代理 (设置 Check12, Text21)",
   [](CommandLine& l, const QString& v) { l.rotate_port = v; }},
  {u"status", u"[ADDRESS:]PORT", kHeadlessBit,
   u"在这个端口提供状态页, /status.json, /metrics 和 /healthz, 不给地址则为 127.0.0.1 (设置 "
   u"Check13, Text25, Text26)",
   [](CommandLine& l, const QString& v) { l.status = v; }},
  {u"no-api", nullptr, kHeadlessBit, u"不启动控制接口",
   [](CommandLine& l, const QString&) { l.no_api = true; }},
  {u"harvest-now", nullptr, kHeadlessBit, u"启动时采集一次",
   [](CommandLine& l, const QString&) { l.harvest_now = true; }},
  {u"validate-now", nullptr, kHeadlessBit, u"启动时验证整个列表 (在 --harvest-now 之后)",
   [](CommandLine& l, const QString&) { l.validate_now = true; }},
  {u"print-config", nullptr, kHeadlessBit, u"把默认设置文件写到标准输出并退出",
   [](CommandLine& l, const QString&) { l.print_config = true; }},
  {u"format", u"FORMAT", kCheckBit,
   u"plain (默认: 列表中的地址), csv 或 jsonl (地址, 协议, 耗时毫秒, 状态, 匿名度, 地区)",
   nullptr},
  {u"timeout", u"MS", kCheckBit, u"验证超时, 毫秒 (设置 Text2)",
   [](CommandLine& l, const QString& v) { l.timeout_ms = v; }},
  {u"concurrency", u"N", kCheckBit, u"同时进行的验证数 (高速验证的并发数, 设置 Text20)",
   [](CommandLine& l, const QString& v) { l.concurrency = v; }},
  {u"test-url", u"URL", kCheckBit, u"验证用的网页 (http:// 或 https://), 与 --match 同用",
   [](CommandLine& l, const QString& v) { l.test_url = v; }},
  {u"match", u"TEXT", kCheckBit, u"验证网页中应有的文字",
   [](CommandLine& l, const QString& v) { l.match_text = v; }},
  {u"anonymity", nullptr, kCheckBit, u"检测匿名度 (透明, 普通匿名, 高匿)",
   [](CommandLine& l, const QString&) { l.anonymity = true; }},
  {u"db", u"FILE", kCheckBit | kHarvestBit,
   u"列表也保存在这个数据库中 (与无界面模式相同); 不给则什么也不保存",
   [](CommandLine& l, const QString& v) { l.db = v; }},
  {u"sources", u"FILE", kHarvestBit,
   u"只采集这个文件 (sources.ini 的格式) 中的公开列表, 代替设置的来源",
   [](CommandLine& l, const QString& v) { l.sources = v; }},
  {u"quiet", nullptr, kCheckBit | kHarvestBit, u"标准错误上不显示进度",
   [](CommandLine& l, const QString&) { l.quiet = true; }},
  // Qt's own options of a window program.
  {u"platform", u"NAME", kWindowBit, nullptr,
   [](CommandLine& l, const QString&) { l.platform_given = true; }},
  {u"platformtheme", u"NAME", kWindowBit, nullptr, nullptr},
  {u"platformpluginpath", u"DIR", kWindowBit, nullptr, nullptr},
  {u"plugin", u"NAME", kWindowBit, nullptr, nullptr},
  {u"style", u"NAME", kWindowBit, nullptr, nullptr},
  {u"stylesheet", u"FILE", kWindowBit, nullptr, nullptr},
  {u"display", u"NAME", kWindowBit, nullptr, nullptr},
  {u"geometry", u"GEOMETRY", kWindowBit, nullptr, nullptr},
  {u"qwindowgeometry", u"GEOMETRY", kWindowBit, nullptr, nullptr},
  {u"qwindowtitle", u"TITLE", kWindowBit, nullptr, nullptr},
  {u"qwindowicon", u"FILE", kWindowBit, nullptr, nullptr},
  {u"reverse", nullptr, kWindowBit, nullptr, nullptr},
};
// clang-format on

QString NameOf(const OptionRow& row) { return QString::fromUtf16(row.name); }

QString ModeName(Mode mode) {
  switch (mode) {
    case Mode::kHeadless:
      return u"无界面模式 (--headless)"_s;
    case Mode::kCheck:
      return u"子命令 check"_s;
    case Mode::kHarvest:
      return u"子命令 harvest"_s;
    default:
      return u"窗口模式"_s;
  }
}

// "  --name VALUE" and its help, the helps in one column.
QString OptionLines(unsigned mode_bit) {
  QString text;
  for (const OptionRow& row : kOptions) {
    if ((row.modes & mode_bit) == 0 || row.help == nullptr || row.modes == kEveryMode) continue;
    QString left = u"  --"_s + NameOf(row);
    if (row.value_name != nullptr) left += u' ' + QString::fromUtf16(row.value_name);
    text += left.leftJustified(24) + u' ' + QString::fromUtf16(row.help) + u'\n';
  }
  return text;
}

std::optional<Mode> SubCommand(const QString& word) {
  if (word == u"check"_s) return Mode::kCheck;
  if (word == u"harvest"_s) return Mode::kHarvest;
  return std::nullopt;
}

ParsedCommandLine Problem(const QString& text) { return {std::nullopt, text}; }

// A database URL as a message may show it: without its password.
QString ShownDb(const QString& db) {
  PgTarget target;
  return ReadPgUrl(db, target) ? u"postgresql://..."_s : target.Shown();
}

// The rows of the option as given, for the mode; each name registered once with the parser.
const OptionRow* RowFor(const QString& name, unsigned mode_bit) {
  const OptionRow* any = nullptr;
  for (const OptionRow& row : kOptions) {
    if (NameOf(row) != name) continue;
    if ((row.modes & mode_bit) != 0) return &row;
    any = &row;
  }
  return any;
}

}  // namespace

ParsedCommandLine ParseCommandLine(const QStringList& arguments) {
  QStringList rest = arguments;
  std::optional<Mode> sub_command;
  if (!rest.isEmpty() && !rest.first().startsWith(u'-')) {
    sub_command = SubCommand(rest.first());
    if (!sub_command) return Problem(u"未知的子命令: "_s + rest.first());
    rest.removeFirst();
  }

  QCommandLineParser parser;
  // "-platform offscreen" as Qt's window programs take it; "--name" works alike.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  QStringList registered;
  for (const OptionRow& row : kOptions) {
    const QString name = NameOf(row);
    if (registered.contains(name)) continue;
    registered << name;
    QStringList names{name};
    if (name == u"help"_s) names << u"h"_s;
    if (name == u"version"_s) names << u"v"_s;
    parser.addOption(row.value_name != nullptr
                         ? QCommandLineOption(names, {}, QString::fromUtf16(row.value_name))
                         : QCommandLineOption(names));
  }
  // The program's name, which the parser skips.
  if (!parser.parse(QStringList{u"proxyharvest"_s} + rest)) {
    if (!parser.unknownOptionNames().isEmpty()) {
      // As it was written, with its dashes.
      const QString name = parser.unknownOptionNames().first();
      QString written = u"--"_s + name;
      for (const QString& argument : rest)
        if (argument == u'-' + name || argument.startsWith(u"--"_s + name)) written = argument;
      return Problem(u"未知的选项: "_s + written);
    }
    return Problem(u"参数有误: "_s + parser.errorText());
  }
  CommandLine line;
  if (parser.isSet(u"help"_s)) {
    line.mode = Mode::kHelp;
    return {line, {}};
  }
  if (parser.isSet(u"version"_s)) {
    line.mode = Mode::kVersion;
    return {line, {}};
  }
  if (sub_command) {
    line.mode = *sub_command;
  } else if (parser.isSet(u"headless"_s) || parser.isSet(u"print-config"_s)) {
    line.mode = Mode::kHeadless;
  }
  const unsigned mode_bit = BitOf(line.mode);
  for (const QString& name : registered) {
    if (!parser.isSet(name)) continue;
    const OptionRow* row = RowFor(name, mode_bit);
    if ((row->modes & mode_bit) == 0)
      return Problem(u"选项 --%1 不能用于%2"_s.arg(name, ModeName(line.mode)));
    if (row->apply != nullptr) row->apply(line, parser.value(name));
  }
  if (parser.isSet(u"format"_s)) {
    const QString format = parser.value(u"format"_s);
    if (format == u"plain"_s) {
      line.format = OutputFormat::kPlain;
    } else if (format == u"csv"_s) {
      line.format = OutputFormat::kCsv;
    } else if (format == u"jsonl"_s) {
      line.format = OutputFormat::kJsonl;
    } else {
      return Problem(u"--format 应为 plain, csv 或 jsonl: "_s + format);
    }
  }
  if (line.keep_list && !line.db.isEmpty()) return Problem(u"--db 与 --keep-list 只能选一个"_s);
  // A shared pool is served by servers that stay: a window or a one-off command would take
  // part in the pool's runs only while it lasts.
  if (line.mode != Mode::kHeadless && IsPgUrl(line.db))
    return Problem(u"共享的 PostgreSQL 数据库只能用于无界面模式 (--headless): "_s +
                   ShownDb(line.db));

  QStringList positional = parser.positionalArguments();
  if (line.mode == Mode::kCheck) {
    line.input = positional.isEmpty() ? u"-"_s : positional.takeFirst();
  }
  if (!positional.isEmpty()) return Problem(u"多余的参数: "_s + positional.first());
  return {line, {}};
}

QString UsageText() {
  return u"用法:\n"_s
         u"  proxyharvest [窗口选项]                 打开窗口\n"_s
         u"  proxyharvest --headless [无界面选项]    无界面运行: 采集, 验证, 控制接口\n"_s
         u"  proxyharvest check [FILE|-] [check 选项]\n"_s
         u"                                          验证文件 (或标准输入, -) 中的代理,\n"_s
         u"                                          每个可用的一通过就写到标准输出\n"_s
         u"  proxyharvest harvest [harvest 选项]     采集代理地址, 每行一个写到标准输出\n"_s
         u"  proxyharvest --help, -h                 显示本说明\n"_s
         u"  proxyharvest --version, -v              显示版本\n"_s
         u"\n窗口选项 (另可用 Qt 的 -platform, -style 等):\n"_s +
         OptionLines(kWindowBit) +
         u"  不给 --db 或 --keep-list 时窗口从空列表开始, 什么也不保存.\n"_s +
         u"\n无界面选项:\n"_s + OptionLines(kHeadlessBit) +
         u"\ncheck 选项 (读入任意文本中的 ip:port 与 scheme://ip:port; 进度写到标准错误):\n"_s +
         OptionLines(kCheckBit) + u"\nharvest 选项 (进度写到标准错误):\n"_s +
         OptionLines(kHarvestBit) +
         u"\n例:\n"_s
         u"  proxyharvest harvest | proxyharvest check - > good.txt\n"_s
         u"  proxyharvest check list.txt --format jsonl --timeout 3000\n"_s
         u"  xvfb-run -a proxyharvest          没有图形显示时在虚拟显示中打开窗口\n"_s
         u"\n退出状态: 0 正常结束 (check: 验证完成, 没有可用的也是); 1 失败 (没有图形显示,\n"_s
         u"列表无法保存, 共享的数据库启动时没有应答); 2 参数, 设置或输入有误;\n"_s
         u"130 被 Ctrl-C (SIGINT) 中断.\n"_s;
}

QString VersionText() { return u"proxyharvest "_s + QStringLiteral(PH_VERSION) + u'\n'; }

void NameTheProgram() {
  QCoreApplication::setApplicationName(u"ProxyHarvest"_s);
  QCoreApplication::setApplicationVersion(QStringLiteral(PH_VERSION));
}

void WriteText(std::FILE* to, const QString& text) {
  std::fputs(text.toUtf8().constData(), to);
  std::fflush(to);
}

}  // namespace ph
