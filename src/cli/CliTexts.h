/*
 * Holds the wording quorvexctl prints: help blocks for the program and its subcommands, then short
 * messages for errors and progress. They are inline constants, so several source files can include
 * the header and still share one object per text. The help blocks end in a line break of their
 * own; the short messages carry none, and those ending in a colon and a blank leave room for a
 * detail to be appended. Nothing here is parsed: option names, ranges, defaults and field orders
 * are plain words that have to be changed by hand together with the code that reads or prints
 * them.
 */
#pragma once

#include <QString>

// What quorvexctl tells its user, in Chinese and English.
namespace quorvex::cli::texts {

// The adjacent literals join into one string, so a piece without its closing \n runs into the next
// line. Command words differ from some of the functions declared for them: list is listRecords,
// export is exportList and native-host is nativeHost. The three exit states mirror ExitStatus: 0
// Success, 1 SomeFailed, 2 BadUsage. The case of output that could not be written comes from
// finish(), which turns a good status into a failure when the flush fails. Subcommands refine
// these meanings in their own help, so a change of status touches both places.
inline const QString usage =
    QStringLiteral("用法 Usage: quorvexctl <命令 command> [选项 options]\n"
                   "\n"
                   "Quorvex－Vantro外部下载的命令行：与下载窗口使用同一个设置和同一个数据库。\n"
                   "The command line of the Quorvex download window: same settings, same database.\n"
                   "\n"
                   "命令 Commands:\n"
                   "  handover  把链接交给下载窗口（写入过渡表 Quorvex_过渡）\n"
                   "            hand links over to the download window (the transition table)\n"
                   "  list      列出一个表的记录 / list the records of a table\n"
                   "  run       下载链接 / download links\n"
                   "  report    下载报告：每次下载中每个项目的结果和原因 / the report of each run: how every item\n"
                   "            ended, and why\n"
                   "  generate  生成编号链接（批量定制）/ make numbered links (custom URLs)\n"
                   "  analyse   分析链接：是否存在、重定向、文件大小 / check links: existence, redirects, sizes\n"
                   "  types     管理文章类型 / manage the article types (add, rename, delete)\n"
                   "  export    输出清单：文本、网页或UBB代码 / export the links as text, a web page or UBB code\n"
                   "  browser   安装浏览器扩展的本地程序 / install the browser extension's native host\n"
                   "  native-host  浏览器扩展的本地程序（由浏览器启动）/ the extension's native host (the browser\n"
                   "            starts it)\n"
                   "  rpc       调用打开的窗口或服务的远程控制（aria2 JSON-RPC）\n"
                   "            call the remote control of the open window or the daemon (aria2's JSON-RPC)\n"
                   "  serve     无窗口运行远程控制与下载（家用服务器）/ the remote control and its downloads\n"
                   "            without a window (for a home server)\n"
                   "  sites     管理网站规则 / manage the rules per site (route, user agent, referrer, cookies)\n"
                   "  help      显示帮助 / show this help (quorvexctl help <命令 command>)\n"
                   "\n"
                   "退出状态 Exit status: 0 成功 success, 1 有文件无法下载、文章类型不存在或无法写入\n"
                   "                      some items failed, no such article type, or the output could not\n"
                   "                      be written,\n"
                   "                      2 参数错误或数据库无法打开 bad arguments or database unavailable\n");

// Worked example of the matching: with rules for *.example.com and dl.example.com, the host
// dl.example.com follows its own rule, while a.dl.example.com falls to the domain rule, because a
// bare host does not cover hosts below it. Since add replaces the whole rule, adding a site again
// with just --limit drops a --route set earlier, which then follows the options. A 0 means "follow
// the options", so it cannot lift a limit for one site. --limit counts KiB where run's
// --limit-rate counts bytes: 500 here equals 500K there.
inline const QString sitesUsage = QStringLiteral(
    "用法 Usage: quorvexctl sites list\n"
    "            quorvexctl sites add 网站 SITE [--route default|direct|proxy|system] [--user-agent UA]\n"
    "                                 [--referrer default|none|page|URL] [--cookies 文件 FILE]\n"
    "                                 [--connections N] [--segments N] [--limit KIB]\n"
    "            quorvexctl sites remove 网站 SITE\n"
    "\n"
    "网站规则：SITE 是一个主机（dl.example.com，只此主机）或一个域（*.example.com，此域及其下所有主机）；\n"
    "最具体的规则优先。add 取代同一网站已有的规则；没有给出的选项跟随“下载设置”。\n"
    "A rule names a host (dl.example.com: that host alone) or a domain (*.example.com: it and every\n"
    "host below it); the most specific rule wins. add replaces a rule for the same site; what it does\n"
    "not set follows the options.\n"
    "\n"
    "  --route R          default 跟随设置 the options' route, direct 直接连接 straight, proxy 设置中的\n"
    "                     代理服务器 the options' proxy server, system 系统代理 the desktop's proxy\n"
    "  --user-agent UA    浏览器标识 the User-Agent sent\n"
    "  --referrer R       none 不发送 send none, page 链接所在的网页 the page of the link, URL 固定的来源 a fixed one\n"
    "  --cookies FILE     Netscape cookies.txt，只发给各 cookie 自己的域和路径 each cookie only to its domain and path\n"
    "  --connections N    每个网站最多连接数 1-16 connections per site; --segments N 每个文件分段数 1-16\n"
    "                     segments per file; --limit KIB 限速 KiB/s speed limit (0: 跟随设置 the options')\n"
    "\n"
    "list 每条规则输出一行（制表符分隔，转义同 list 命令）：网站、线路、浏览器标识、来源、cookie 文件、\n"
    "连接数、分段数、限速（0 = 跟随设置）。remove 找不到规则时退出状态为 1。\n"
    "list prints one line a rule, tab-separated and escaped as by list: site, route, user agent,\n"
    "referrer, cookie file, connections, segments, limit (0: the options'). remove exits 1 when no\n"
    "rule names the site. 链接分析按规则进行 the link analysis follows the rules.\n");

// The one-link-a-line format described here is the reference for others: run, analyse and export
// point to it for --links, and generate writes it. It has to agree with readLinks: a URL ending in
// photo.jpg with no further field gets the name photo, and archive.tar.gz gets archive.tar,
// because just the last extension goes. Exit status 1 for a silent or absent window does not mean
// lost links; they are already in the table, so a later --notify is enough and handing them over
// again is not needed.
inline const QString handoverUsage =
    QStringLiteral("用法 Usage: quorvexctl handover URL [名称 NAME [类型 TYPE]]\n"
                   "            quorvexctl handover --file 文件 FILE   (- = 标准输入 standard input)\n"
                   "            quorvexctl handover --clear\n"
                   "            quorvexctl handover --notify\n"
                   "\n"
                   "把链接追加到过渡表；在这个数据库上打开的下载窗口立即接收它们，否则在下次启动时接收。\n"
                   "--clear 清空过渡表。--notify 只通知打开的窗口（供自己写过渡表的脚本使用）。\n"
                   "Appends links to the transition table; a window open on this database takes them at once,\n"
                   "otherwise the window takes them at its next start. --clear empties the table. --notify only\n"
                   "tells the open window to take the table's links, for scripts that write the table themselves.\n"
                   "打开的窗口没有回应、无法建立窗口的通道，或 --notify 时没有打开的窗口，退出状态为 1，\n"
                   "链接留在过渡表中。\n"
                   "Exits 1 when an open window does not answer, when no channel to a window can be made, or\n"
                   "with --notify when no window is open; the links then wait in the table.\n"
                   "\n"
                   "文件每行一个链接：网址，可加制表符和链接名称、制表符和文件类型。\n"
                   "One link a line: the URL, optionally a tab and the link name, a tab and the file type.\n"
                   "没有名称时用网址的文件名去掉扩展名（或主机名），没有类型时由网址得出。\n"
                   "Without a name the URL's file name without its extension (or the host) is used; without a\n"
                   "type it comes from the URL.\n");

// For a window that is open but silent, as opposed to noWindow. The text promises that the links
// wait in the table, so it fits just after they have been written there; before that, or after a
// failed write, the promise would be untrue.
inline const QString windowDidNotAnswer = QStringLiteral(
    "下载窗口没有回应，链接留在过渡表中 the window did not answer; the links wait in the transition table");
// Belongs to --notify, where a missing window is a failure with status 1. A plain handover without
// a window is a normal case by its help, since the next start of the window picks the links up.
inline const QString noWindow =
    QStringLiteral("没有打开的下载窗口，链接留在过渡表中 no window is open; the links wait in the transition table");
// Takes the reason at its end, so unlike its two neighbours it does not say where the links are;
// the help of handover tells that they stay in the table.
inline const QString noChannel = QStringLiteral("无法建立窗口的通道 no channel to the window: ");

// Backslashes are doubled for C++: four in the source print as two, and \\xHH needs its pair
// because \x alone would start a hex escape and not compile. The rules must match escaped(). A
// field holding a, a tab and b prints as a\tb, so a reader can split a line at raw tabs first and
// undo the escapes afterwards. Undoing has to go from left to right, because \\t is a backslash
// followed by the letter t, not a tab.
inline const QString listUsage =
    QStringLiteral("用法 Usage: quorvexctl list transition|library|info|types\n"
                   "\n"
                   "每行一条记录，字段以制表符分隔；字段中的 \\、制表符和换行写作 \\\\、\\t、\\n、\\r，\n"
                   "其他控制字符写作 \\xHH。\n"
                   "One record a line, fields separated by tabs; \\, tab and line breaks inside a field are\n"
                   "written \\\\, \\t, \\n and \\r, any other control character as \\xHH.\n"
                   "  transition  过渡表 Quorvex_过渡 (the links handed over)\n"
                   "  library     下载库 Vantro下载库 (Quorvex_下载, the saved lists)\n"
                   "  info        资料库 Vantro资料库 (Quorvex_保存网页, the stored pages)\n"
                   "  types       文章类型 Quorvex_文章类型 (article types)\n");

// Scripts can tell the kinds of line apart by the first field: "运行 run" opens the head line, "原因
// cause" the closing counts, and an item line starts with its number. An item line has eleven
// fields, ending in the target path and the reason, so inserting one shifts what readers count on.
// The fifteen words listed for --cause are also the values of the cause column. A skipped item has
// a cause but is left out by --failed, as its file counts as having arrived. The number 30 is the
// default of the named setting and is repeated in both languages.
inline const QString reportUsage =
    QStringLiteral("用法 Usage: quorvexctl report [--run N] [--failed] [--cause 原因 CAUSE] [--json]\n"
                   "            quorvexctl report --runs [--json]\n"
                   "\n"
                   "显示最近一次（或第 N 次）下载的报告，与下载窗口的“查看下载报告”相同；保留最近 30 次\n"
                   "（设置 下载选项/保留报告次数）。\n"
                   "Shows the report of the latest run (or of run N), as the window's \"查看下载报告\" does; the\n"
                   "latest 30 runs are kept (setting 下载选项/保留报告次数).\n"
                   "\n"
                   "  --run N        第 N 次下载（见 --runs） run N (see --runs)\n"
                   "  --failed       只显示没有下载到的项目（跳过的不算） only the items that did not arrive (a\n"
                   "                 skipped one did)\n"
                   "  --cause CAUSE  只显示这个原因的项目 only the items of this cause: none, not-found, refused,\n"
                   "                 timed-out, server-error, disk, certificate, range-mismatch, no-host,\n"
                   "                 bad-address, skipped, stopped, expired, checksum, other\n"
                   "  --json         以 JSON 输出，包括每个放好的文件的摘要 as JSON, with the digest of each\n"
                   "                 placed file\n"
                   "  --runs         列出保留的各次下载 list the kept runs\n"
                   "\n"
                   "第一行：“运行 run”、编号、开始和结束时间、各下载情况的数目（用户停止的另加“用户停止”）。\n"
                   "每个项目一行：序号、下载情况、原因、网址、重定向后的网址、字节数、秒数、尝试次数、结束时间、\n"
                   "目标路径、出错信息；最后每个原因一行：“原因 cause”、原因、名称、数目。制表符分隔，转义同 list。\n"
                   "First a line of \"运行 run\", the number, start and end, the count of each state (and\n"
                   "\"用户停止\" for a run the user stopped); then one line per item: index, state, cause, URL, the URL\n"
                   "after redirects, bytes, seconds, attempts, end time, target path, reason; last one line per cause:\n"
                   "\"原因 cause\", the cause, its name, the count. Tab-separated, escaped as by list.\n"
                   "退出状态 Exit status: 0 成功 success, 1 没有这次下载的报告 no such report, 2 参数错误或数据库\n"
                   "                      无法打开 bad arguments or database unavailable\n");

// Worked example of the waits: --retry 8 pauses 1, 2, 4, 8, 16, 32, 60 and 60 seconds, as the
// seventh doubling would give 64 and is capped. A Retry-After of 120 lengthens one wait to 120
// seconds; one of an hour is held to 10 minutes. --retry repeats a single item after a passing
// fault, whereas --retry-failed runs the failed items again. A rate of 500K is 512000 bytes a
// second for the whole run, so four transfers share it. --no-folder needs --info-library because
// otherwise a page would be stored nowhere. Item lines come in order of ending, so the index
// identifies them.
inline const QString runUsage =
    QStringLiteral("用法 Usage: quorvexctl run [--transition | --links 文件 FILE] [选项 options]\n"
                   "\n"
                   "下载所有链接（全部打勾），规则与下载窗口相同。没有给出的选项取窗口会用的值。\n"
                   "Downloads every link (all checked) with the window's rules. An option not given takes the\n"
                   "value the window would use.\n"
                   "\n"
                   "  --transition           过渡表中的链接（默认） links of the transition table (default)\n"
                   "  --links FILE           文件中的链接，格式同 handover --file；- = 标准输入\n"
                   "                         links of a file, as for handover --file; - = standard input\n"
                   "  --method download|page 下载方式：下载法（默认）或网页法\n"
                   "                         download method (default), or webpage method: each page is loaded in\n"
                   "                         the browser (no display needed) and saved as it stands after its scripts\n"
                   "  --folder DIR           保存文件夹（默认：设置中的保存路径） save folder (default: the window's)\n"
                   "  --name url|link        保存文件名：原文件名 或 链接名称（默认 link）\n"
                   "                         file name from the URL or from the link name (default link)\n"
                   "                         网址不含文件名时（如 download.php?id=3）用服务器给的文件名\n"
                   "                         with url, an address that names no file (such as download.php?id=3)\n"
                   "                         is saved under the name the server gives (Content-Disposition)\n"
                   "  --tree                 自动创建目录树 create the host/path folder tree\n"
                   "  --clash overwrite|skip|rename\n"
                   "                         文件名相同时：覆盖、跳过、重命名（默认 rename）\n"
                   "                         when the file exists: overwrite, skip, rename (default rename)\n"
                   "  --same-size rename|skip\n"
                   "                         重命名时与上一个编号文件大小相同：重命名或跳过（默认 rename）\n"
                   "                         a renamed copy as large as the previous one: keep it or skip it\n"
                   "  --info-library TYPE    存入『Vantro资料库』，文章类型 TYPE（须已存在，查找时不分大小写；\n"
                   "                         与窗口相同，按输入的写法存入）\n"
                   "                         also store into the info library under article type TYPE as typed\n"
                   "                         (it must exist; letter case is ignored in finding it)\n"
                   "  --no-folder            不存入指定文件夹（须与 --info-library 一起）\n"
                   "                         do not place files in the folder (needs --info-library)\n"
                   "  --remove-downloaded    下载后将被清除出列表 remove downloaded items from the list\n"
                   "  --retry N              失败重试次数 0-10（0）：连接被拒绝或中断、超时、数据不完整、\n"
                   "                         HTTP 5xx、429 或 408 时，等待后重新下载该项（1 秒起，每次加倍，最多\n"
                   "                         60 秒；服务器的 Retry-After 更长时照它等，最多 10 分钟）\n"
                   "                         retries of one item, 0-10 (0), after a refused or reset connection, a\n"
                   "                         time-out, a body cut short, an HTTP 5xx, 429 or 408: waits 1 s,\n"
                   "                         doubling up to 60 s, or longer when the server's Retry-After asks\n"
                   "                         for it (at most 10 minutes)\n"
                   "  --retry-failed         重复下载2次“无法下载”项 run the failed items twice more\n"
                   "  --analyse              下载前分析网址：“不存在”的链接“没有下载”\n"
                   "                         analyse each link before its transfer, as the window's box does: a\n"
                   "                         link found missing ends \"没有下载\" (not downloaded)\n"
                   "  --no-resume            不继续上次未完成的文件，从头下载（并删除留下的部分）\n"
                   "                         start afresh: a file an earlier run left unfinished is dropped,\n"
                   "                         not continued\n"
                   "  -j N                   同时下载数 items at once, 1-32 (1)\n"
                   "  --per-site M           每个网站最多连接数 connections per site, 1-16; 0 不限 as many as asked (0)\n"
                   "  --segments K           每个文件分段数 segments per file, 1-16 (1)\n"
                   "  --limit-rate RATE      限速：整个下载每秒字节数，可带 K 或 M（1K = 1024），如 500K，\n"
                   "                         0 为不限速\n"
                   "                         speed limit of the whole run in bytes a second, K or M allowed\n"
                   "                         (KiB, MiB), shared by the transfers in flight; 0: none (no limit)\n"
                   "  --limit-hours HH:MM-HH:MM\n"
                   "                         只在这段时间内限速，其余时间全速；可跨午夜（22:00-06:00）\n"
                   "                         the limit holds only between these times, full speed outside;\n"
                   "                         may cross midnight; equal times mean all day\n"
                   "  --checksums FILE       下载后校验：按文件名在 SHA256SUMS、*.sha256 或 md5sum 格式的文件中找到\n"
                   "                         校验和，不符的文件不保存（原因 checksum）\n"
                   "                         check each file against its digest in a SHA256SUMS, *.sha256 or\n"
                   "                         md5sum-format file, found by file name; a file that differs is not\n"
                   "                         placed (cause checksum)\n"
                   "  --on-done CMD          下载完成后运行命令（不经过 shell，需要时写 sh -c '…'），环境变量中有\n"
                   "                         QUORVEX_RUN、_TOTAL、_DOWNLOADED、_FAILED、_NOT_DOWNLOADED 和\n"
                   "                         QUORVEX_REPORT（JSON 报告文件）；用户停止（Ctrl-C）时不运行\n"
                   "                         run CMD once the run has ended (no shell: write sh -c '…' for\n"
                   "                         one), the run's counts and its JSON report in its environment;\n"
                   "                         not after a stop (Ctrl-C)\n"
                   "  --at HH:MM             定时开始：等到下一个 HH:MM 再开始下载\n"
                   "                         wait until the local clock next reads HH:MM (summer time counted),\n"
                   "                         then run\n"
                   "  --ca-certificate FILE  另外信任此文件中的证书（PEM 或 DER），用于自己的服务器（内网、NAS）；\n"
                   "                         系统的证书仍受信任（默认：设置 下载选项/证书）\n"
                   "                         also trust the certificates in FILE (PEM or DER), for one's own servers\n"
                   "                         (an intranet, a NAS); the system's stay trusted (default: the window's)\n"
                   "\n"
                   "每个项目结束时输出一行：序号、下载情况、网址、目标路径（制表符分隔，转义同 list），\n"
                   "最后一行是统计。无法下载的项目另在标准错误输出一行：序号、制表符、“出错信息：”和原因。\n"
                   "One line per item as it ends: index, download state, URL and target path, tab-separated and\n"
                   "escaped as by list; then a summary line with the count of each final state. For an item that\n"
                   "failed, standard error gets its index, a tab, \"出错信息：\" and the reason.\n"
                   "安全连接被拒绝（证书不受信任、已过期、与主机名不符等）时，原因先用中文说明，后接 libcurl 的原文。\n"
                   "A refused secure connection (a certificate untrusted, expired, for another host...) is told in\n"
                   "Chinese first, then in libcurl's words.\n"
                   "等待重试的项目在标准错误输出一行：序号、制表符和“第 N 次重试，S 秒后开始”。\n"
                   "An item waiting for a retry gets a line on standard error: its index, a tab and\n"
                   "\"第 N 次重试，S 秒后开始\" (retry N, starting in S seconds).\n");

// Complete in itself, with no detail to append. It also names --retry-failed because --retry
// without a number is easily meant as "run the failed items twice more", which is that other
// option. The range 0-10 is written in runUsage as well and has to change there too.
inline const QString badRetryCount =
    QStringLiteral("--retry 须给出失败重试次数 0-10 needs a count of retries, 0-10; "
                   "重复下载2次“无法下载”项 is now --retry-failed (quorvexctl run --help)");

// quorvexctl run's timing options.
inline const QString badRate =
    QStringLiteral("--limit-rate 须为每秒字节数，可带 K 或 M，如 500K、1M needs bytes a second, K or M allowed: ");
// For text that is not two clock times joined by a hyphen. A start later than the end, such as
// 22:00-06:00, crosses midnight and is valid, and equal times are valid too and mean the whole
// day, so neither is a case for this message.
inline const QString badHours = QStringLiteral("--limit-hours 须为 时:分-时:分，如 09:00-18:00 needs HH:MM-HH:MM: ");
// Concerns the form of the time, not whether it has passed: --at 06:00 given at 07:00 is valid and
// waits about 23 hours for the next 06:00.
inline const QString badAt = QStringLiteral("--at 须为 时:分，如 23:30 needs HH:MM: ");
// The hours merely say when a limit holds, so without a rate there would be nothing to apply;
// refusing the pair tells the user instead of running at full speed unannounced.
inline const QString hoursNeedRate = QStringLiteral("--limit-hours 须与 --limit-rate 一起 needs --limit-rate");
// The marker appears twice on purpose, once per language. QString::arg replaces every occurrence
// of the lowest marker, so a single arg("23:30") fills both halves; a second call would find no
// marker left and log a warning.
inline const QString waitingUntil = QStringLiteral("将于 %1 开始下载 waiting until %1");
// For a wait given up before the start time, when no transfer of the run has begun; it is a
// finished sentence with nothing to append.
inline const QString waitCancelled = QStringLiteral("定时开始已取消 cancelled before the start");

// add and rename treat a name differently. Adding "My Type" stores mytype, which is why the stored
// name is printed back; renaming it to " My Type " stores My Type, with its capitals and inner
// blank. From then on rename and delete find it just under that exact spelling, while run's
// --info-library ignores letter case when it looks a type up. Pages hold the type they were stored
// with, so a rename or a delete does not carry over to them.
inline const QString typesUsage =
    QStringLiteral("用法 Usage: quorvexctl types add 名称 NAME\n"
                   "            quorvexctl types rename 名称 NAME 新名称 NEW\n"
                   "            quorvexctl types delete 名称 NAME\n"
                   "\n"
                   "管理文章类型（Quorvex_文章类型），规则与文章类型对话框相同。\n"
                   "Manages the article types (Quorvex_文章类型) with the rules of the article-type dialog.\n"
                   "  add     创建：去掉引号和空格并转为小写；已有同名类型时不添加。输出所存的名称。\n"
                   "          create: quotes and blanks are removed and letters lowered; an existing name adds\n"
                   "          nothing. Prints the name as stored.\n"
                   "  rename  修改：新名称只去掉两端空格。 the new name loses only its surrounding blanks.\n"
                   "  delete  删除该名称的类型 / delete the type of that name.\n"
                   "名称须与表中完全相同（add 除外）。 NAME must match the table exactly (but for add).\n"
                   "已存的网页保留原来的类型。 Pages already stored keep their type.\n"
                   "列出类型 To list them: quorvexctl list types\n");

// The padding width is the number of characters in TO, not a fixed three: 1 to 20 with --pad gives
// 01 to 20, and 1 to 100 gives 001 to 100. Without --pad the same range starts at 1, so the URLs
// differ in length. With --step 4, the range 1 to 10 yields 1, 5 and 9. The output carries the
// name and type fields of the handover format, which lets the piped example work without further
// options; a change to that format has to be made on both sides.
inline const QString generateUsage =
    QStringLiteral("用法 Usage: quorvexctl generate 前缀 PREFIX 从 FROM 到 TO [后缀 SUFFIX] [选项 options]\n"
                   "\n"
                   "输出网址 前缀+数字+后缀，数字从 FROM 到 TO，与“批量定制一”相同；每行一个链接，格式同\n"
                   "handover --file：网址、制表符、链接名称、制表符、文件类型（网址没有扩展名时为 htm）。\n"
                   "Writes the URLs PREFIX + number + SUFFIX for the numbers FROM to TO, as \"批量定制一\" does;\n"
                   "one link a line in the handover --file format: URL, tab, link name, tab, file type (htm when\n"
                   "the URL has no extension).\n"
                   "\n"
                   "  --step N     数字间隔（默认 1） number step (default 1)\n"
                   "  --pad        数字格式类似 001：补零到 TO 的字符数 pad numbers with zeros to the length of TO\n"
                   "  --name NAME  链接名称前缀；名称为 NAME+数字 link-name prefix; names are NAME + number\n"
                   "\n"
                   "例 Example: quorvexctl generate http://h/img 1 20 .jpg --pad | quorvexctl handover --file -\n");
// The second column mixes numbers and words: a count in thousands of bytes, or one of three
// Chinese words, so a reader must not take it for a number unchecked. With several probes at once
// the item lines arrive in order of ending, whereas --log waits for the end and follows the list.
// The default of -j comes from the window's setting here, but is 1 in run. Status 1 means that a
// link is missing, not that the analysis broke down. Cookies from --load-cookies give way to a
// site rule that names its own cookie file.
inline const QString analyseUsage = QStringLiteral(
    "用法 Usage: quorvexctl analyse [--transition | --links 文件 FILE] [--timeout 秒 S] [-j N] [--log]\n"
    "                               [--ca-certificate 文件 FILE] [--load-cookies 文件 FILE]\n"
    "\n"
    "分析所有链接（全部打勾）：链接是否存在、重定向到哪里、文件多大，规则与窗口的“分析文件大小”相同。\n"
    "Analyses every link (all checked) as the window's \"分析文件大小\" does: whether it exists,\n"
    "where it redirects, how large it is. Nothing is downloaded and nothing is stored.\n"
    "\n"
    "  --transition           过渡表中的链接（默认） links of the transition table (default)\n"
    "  --links FILE           文件中的链接，格式同 handover --file；- = 标准输入\n"
    "                         links of a file, as for handover --file; - = standard input\n"
    "  --timeout S            每个网址最多等待 S 秒（默认：设置 选项/分析超时设置）\n"
    "                         wait at most S seconds for each address (default: the window's setting)\n"
    "  -j N                   同时分析 N 个链接，1-32（默认：设置 下载选项/同时下载数）\n"
    "                         probe up to N links at once, 1-32 (default: the window's setting)\n"
    "  --log                  最后输出分析信息，按清单顺序（控制字符写作 \\xHH）\n"
    "                         print the analysis log at the end, in list order (control characters\n"
    "                         as \\xHH)\n"
    "  --ca-certificate FILE  另外信任此文件中的证书，同 run（默认：设置 下载选项/证书）\n"
    "                         also trust the certificates in FILE, as for run (default: the window's)\n"
    "  --load-cookies FILE    把 Netscape cookies.txt 中的 cookie 发给各自的网站（网站规则另有 cookie 文件的除外）\n"
    "                         send the cookies of a Netscape cookies.txt to their sites (but to a site\n"
    "                         whose rule names a cookie file of its own)\n"
    "\n"
    "每个网址按其主机的网站规则（quorvexctl sites）分析：线路、浏览器标识、来源、cookie，重定向的每一步都是。\n"
    "Each address is asked for as its host's site rule says (quorvexctl sites): route, user agent,\n"
    "referrer, cookies, at every redirect.\n"
    "\n"
    "每个项目结束时输出一行：序号、文件大小（千字节，或 存在/不知道、不存在、不知道）、重定向后的网址、\n"
    "文件类型（制表符分隔，转义同 list）。\n"
    "One line per item as it ends: index, size column (thousands of bytes, or 存在/不知道 exists,\n"
    "不存在 missing, 不知道 not http/https/ftp), the URL after redirects and the file type, tab-separated\n"
    "and escaped as by list.\n"
    "安全连接被拒绝的项目（证书不受信任、已过期、与主机名不符等）另在标准错误输出一行：序号、制表符、\n"
    "“出错信息：”和原因，与 run 的相同。\n"
    "An item whose secure connection was refused (a certificate untrusted, expired, for another host...)\n"
    "gets a line on standard error: its index, a tab, \"出错信息：\" and the reason, as run gives it.\n"
    "退出状态 Exit status: 0 所有链接都存在 every link exists, 1 有链接不存在 some do not,\n"
    "                      2 参数错误 bad arguments\n");

// The \" pairs print as plain quotes, and the single quotes in the example keep the shell from
// eating them. A call of addUri with [[URL],{"out":"a.zip"}] is sent as aria2.addUri with the
// secret inserted before the URL array, in aria2's form token:S. The caller therefore leaves the
// secret out of the JSON; writing it there too would shift the parameters by one. In
// system.multicall the secret goes into the inner calls, as aria2 checks it there. Failing to
// connect gives 2, while an error answered by the other side gives 1, so a script can tell the two
// apart.
inline const QString rpcUsage = QStringLiteral(
    "用法 Usage: quorvexctl rpc 方法 METHOD [JSON参数 JSON-PARAMS] [选项 options]\n"
    "\n"
    "调用正在运行的下载窗口或 quorvexctl serve 的远程控制（与 aria2 的 JSON-RPC 相同），\n"
    "把结果以 JSON 写到标准输出。方法可省略前缀 aria2.；参数为 JSON 数组，密钥自动加在最前。\n"
    "Calls the remote control (aria2's JSON-RPC) of the running window or quorvexctl serve and\n"
    "writes the result as JSON. The aria2. prefix may be left out; the parameters are a JSON\n"
    "array, and the secret is put first by itself (into every call of a system.multicall too).\n"
    "\n"
    "  --port N     端口（默认：设置中的端口，6800） port (default: the window's, 6800)\n"
    "  --host HOST  主机（默认 127.0.0.1） host (default 127.0.0.1)\n"
    "  --secret S   密钥（默认：数据库中窗口的密钥） secret (default: the window's, kept in the database)\n"
    "\n"
    "例 Examples: quorvexctl rpc addUri '[[\"https://example.com/a.zip\"],{\"out\":\"a.zip\"}]'\n"
    "             quorvexctl rpc tellActive\n"
    "\n"
    "退出状态 Exit status: 0 成功 success, 1 调用失败 the call failed (its error on standard error),\n"
    "                      2 参数错误或无法连接 bad arguments or no connection\n");

// The options not spelled out here are read through runOptionsOf, which turns run's options into
// the value a run goes by and refuses those that only run can carry out; the help of run remains
// the place where they are explained. --folder serves two ends, the save folder and the dir that
// aria2 clients see. From a secret file just the first line counts, so a closing line break does
// no harm. Being stopped by SIGTERM or aria2.shutdown is a normal end with status 0, which keeps a
// service manager from taking it for a crash.
inline const QString serveUsage = QStringLiteral(
    "用法 Usage: quorvexctl serve [--rpc-port N] [--rpc-secret S | --rpc-secret-file FILE] [run 的选项 run's options]\n"
    "\n"
    "无窗口运行远程控制（与 aria2 的 JSON-RPC 相同）和下载，直到收到 SIGTERM 或 aria2.shutdown；\n"
    "推送的链接与请求头保存在数据库中，重新启动时继续，未完成的部分从已下载处继续。\n"
    "Runs the remote control (aria2's JSON-RPC) and its downloads without a window until SIGTERM or\n"
    "aria2.shutdown. Pushed links and their headers are kept in the database: a new start takes them\n"
    "up again, and an unfinished file continues from the bytes it kept.\n"
    "\n"
    "  --rpc-port N           端口（默认：设置中的端口，6800；0 = 任一空闲端口）\n"
    "                         port (default: the window's, 6800; 0 takes a free one)\n"
    "  --rpc-secret S         密钥（默认：数据库中窗口的密钥）；命令行可被其他用户看到，宜用下一项\n"
    "                         secret (default: the window's); other users can read a command line,\n"
    "                         so prefer the next option\n"
    "  --rpc-secret-file FILE 从文件第一行读密钥 read the secret from the first line of FILE\n"
    "  --folder DIR           保存文件夹，也是 aria2 的 dir save folder, aria2's global dir\n"
    "  -j, --per-site, --segments, --retry, --limit-rate, --limit-hours, --name, --clash, --tree, ...\n"
    "                         与 run 相同（quorvexctl run --help） as for run\n"
    "\n"
    "退出状态 Exit status: 0 正常结束 ended cleanly, 2 参数错误、无法打开数据库或无法监听\n"
    "                      bad arguments, no database, or the port cannot be had\n");
// Covers what makes no sense for a daemon fed over the remote control: links come from clients, so
// --links and --transition have no place, and the page method needs the browser that
// quorvexctl-page alone loads. The blank after --transition separates the two joined literals. An
// option newly limited to run has to be added to this list by hand.
inline const QString serveRefusesRunOption = QStringLiteral(
    "serve 不支持 --method page、--info-library、--analyse、--at、--links、--transition "
    "serve takes none of them");
// %1 takes the port number. With --rpc-port 0 the system picks a free port, so the number has to
// be the one really bound; the option's own value would print as 0 and tell a client nothing.
inline const QString serveListening = QStringLiteral("远程控制正在监听端口 listening on port %1");
// States that the unfinished items are kept, so it suits a clean end after they have been saved,
// not a start that failed on the port or the database.
inline const QString serveEnded = QStringLiteral("已停止，未完成的项目已保存 stopped; every unfinished item is kept");

// Naming both sources, or one of them twice, is an error: LinkSource::take clears its ok flag once
// a source was given. The encoding and CRLF are stated for a file written through --out, so its
// bytes can differ from what a pipe receives. With a system encoding other than Unicode,
// characters it lacks cannot be kept in that file. Unlike list, these formats are meant for people
// and forums, not for splitting at tabs.
inline const QString exportUsage = QStringLiteral(
    "用法 Usage: quorvexctl export text|web|ubb [--transition | --links 文件 FILE] [--out 文件 FILE]\n"
    "\n"
    "输出清单，格式与下载窗口的“输出清单到文件”默认格式相同，所有链接都算打勾项。\n"
    "Exports the links in the window's default formats, every link counted as checked.\n"
    "  text   文本格式 a text list: number, link name, \"  ->  \", URL\n"
    "  web    网页格式 a web page\n"
    "  ubb    UBB代码 UBB forum code\n"
    "\n"
    "  --transition    过渡表中的链接（默认） links of the transition table (default)\n"
    "  --links FILE    文件中的链接，格式同 handover --file；- = 标准输入\n"
    "                  links of a file, as for handover --file; - = standard input\n"
    "  --out FILE      写入文件（系统编码，CRLF 换行）；- 或不给 = 标准输出\n"
    "                  the file to write (system encoding, CRLF line ends); - or none: standard output\n");

// Removal is an option of install, not a subcommand, and --user-data-dir narrows the work to a
// single profile folder. On Linux and macOS a manifest names its host program by absolute path, so
// moving the program calls for a new install before the extension can reach it again.
inline const QString browserUsage = QStringLiteral(
    "用法 Usage: quorvexctl browser install [--uninstall] [--user-data-dir 文件夹 DIR]\n"
    "\n"
    "为 Chromium、Google Chrome 和 Firefox 写入本地程序清单，使 Quorvex 扩展能把链接交给下载窗口。\n"
    "Writes the native host manifests for Chromium, Google Chrome and Firefox, so that the Quorvex\n"
    "extension can hand links to the download window.\n"
    "  --uninstall          删除这些清单 remove them\n"
    "  --user-data-dir DIR  只写入一个浏览器配置文件夹（以 --user-data-dir DIR 启动的浏览器只在\n"
    "                       DIR/NativeMessagingHosts 中查找）\n"
    "                       write into one browser profile only: a browser started with its own profile\n"
    "                       folder looks only in DIR/NativeMessagingHosts\n");

// Native messaging puts the length in the machine's own byte order, and answers are framed like
// the messages: the 11 bytes of {"ok":true} follow 0B 00 00 00 on a little-endian machine.
// Standard output thus belongs to the browser, and a stray line of text there would be read as a
// length and break the exchange; failures travel in the error field instead. Started by hand, the
// program just waits for input.
inline const QString nativeHostUsage = QStringLiteral(
    "用法 Usage: quorvexctl native-host\n"
    "\n"
    "浏览器扩展的本地程序：从标准输入读取浏览器的消息（4 字节长度加 JSON），把链接交给打开的下载窗口，\n"
    "没有打开的窗口时写入过渡表；每条消息回答 {\"ok\":true,\"taken\":N} 或 {\"ok\":false,\"error\":\"…\"}。\n"
    "The browser extension's native host: reads the browser's messages on standard input (a 4-byte\n"
    "length and JSON), hands the links to the open window or, when none is open, to the transition\n"
    "table, and answers each message.\n");

// For a window that was reached but did not accept the links. Unlike windowDidNotAnswer it makes
// no promise that they wait in the transition table, so the two are not interchangeable.
inline const QString windowDidNotTake = QStringLiteral("下载窗口没有接收这些链接 the window did not take the links");
// Request headers are kept apart from the link itself, so this failure has a wording separate from
// that of the transition table; the cause goes after the blank.
inline const QString cannotKeepHeaders = QStringLiteral("保存请求头失败 cannot keep the request headers: ");
// The counterpart of the messages that say the links wait in the table: here the write itself
// failed, so none of those may be used along with it. The cause follows at the end.
inline const QString cannotWriteTransition = QStringLiteral("写入过渡表失败 cannot write the transition table: ");
// Goes with status 2, which the general help gives for an unavailable database; the cause follows
// at the end, since a missing right and a damaged file call for different steps by the user.
inline const QString cannotOpenDatabase = QStringLiteral("无法打开数据库 cannot open the database: ");
// Concerns installing the manifests, which are of no use without a program to point to; what was
// looked for follows at the end.
inline const QString hostNotFound = QStringLiteral("找不到本地程序 cannot find the native host: ");
// Tells of a missing report, not of failed downloads: files already placed are not affected by it.
// The cause follows at the end.
inline const QString reportNotWritten = QStringLiteral("无法写入下载报告 cannot write the run's report: ");
// A likely cause is shell syntax: the command of --on-done runs without a shell, so pipes,
// variables and && do nothing special unless it is written as sh -c '…'. It does not arise after
// Ctrl-C, as the command is not run then.
inline const QString doneCommandFailed = QStringLiteral("下载完成后的命令失败 the command after the run failed: ");

}  // namespace quorvex::cli::texts
