#pragma once

#include "core/download/ItemContext.h"
#include "core/list/DownloadList.h"
#include "core/store/Database.h"

#include <QHash>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <optional>
#include <vector>

namespace quorvex {
class DownloadUi;
struct IncomingAddress;
}  // namespace quorvex

namespace quorvex::cli {

enum ExitStatus { Success = 0, SomeFailed = 1, BadUsage = 2 };

QTextStream& out();
QTextStream& err();

// Prints "quorvexctl: message" on standard error; returns BadUsage for `return usageError(...)`.
int usageError(const QString& message);
// A field of a tab-separated output line: what would end a field or a line is escaped
// (\ as \\, tab as \t, line breaks as \n and \r), so no field can forge another, and no other
// control character reaches a terminal raw: each is written as \xHH.
QString escaped(const QString& field);
// Text of several lines for a terminal: tabs, line ends and CR LF stay, every other control
// character (ESC, NUL, the rest of C0 and C1, DEL, a lone CR) is written as \xHH.
QString printable(const QString& text);
// The command's exit status once its output is flushed: output that could not be written fails it.
int finish(int status);

// Tells on standard error that the link at where (a line of a file, a link's name) is refused, and why.
void warnRefused(const QString& where, const QString& url, const IncomingAddress& why);
// Links, one a line: the URL, then optionally a tab and the link name, a tab and the file type.
// A missing name is the title of the URL's file (its name without the last extension), or its host;
// a missing type comes from the URL. A download client's wrapper stands for the address it holds;
// a line whose address is refused is told and left out (warnRefused).
// The file is read as decodedText reads it.
// "-" reads standard input. nullopt (with a message printed) when the file cannot be read.
std::optional<std::vector<NewItem>> readLinks(const QString& file);
// The value of --ca-certificate: true when the file holds certificates, else false after a message.
bool usableCaCertificates(const QString& file);
// The value of --load-cookies: true when the file can be read as cookies, else false after a message.
bool usableCookieFile(const QString& file);
// Opens the window's database (made in the default product folder on first use); prints why not.
bool openDatabase(store::Database& db);
// Where a command's links come from: --transition (the default) or --links FILE.
struct LinkSource {
    bool fromTransition = true;
    QString linksFile;
    bool given = false;
    // Takes args[i] when it names the source, with its value (i then moves past it); false for
    // any other option. ok turns false when a source was given before or the file is missing.
    bool take(const QStringList& args, qsizetype& i, bool& ok);
};
// Fills the list with the links a command works on, every one checked: the transition table's (the
// database open) or a links file's; a refused one is told and left out. False after a message when
// they cannot be read.
bool loadLinks(store::Database& db, const LinkSource& source, DownloadList& list);
// The index each item had as loaded, by key: what a command prints for an item.
QHash<QString, int> ordinals(const DownloadList& list);

// Makes the webpage method for a run, trusting the file of certificates beside the system's store;
// only quorvexctl-page, which loads the browser, has one.
using PageMethod = std::function<PageFetcher(DownloadUi& ui, const QString& caCertificateFile)>;

int handover(const QStringList& args);
// The browser extension's native host, and the install of its manifests.
int nativeHost(const QStringList& args);
int browser(const QStringList& args);
int listRecords(const QStringList& args);
int run(const QStringList& args, const PageMethod& pageMethod = {});
int report(const QStringList& args);
int types(const QStringList& args);
int generate(const QStringList& args);
int analyse(const QStringList& args);
int exportList(const QStringList& args);
int rpc(const QStringList& args);
// The remote control and a run without a window, until SIGTERM or aria2.shutdown.
int serve(const QStringList& args);
// The options of run as the value a run goes by, its folder included, for a run that no press of
// run's starts (serve); nullopt after a message, also for what only run can do.
std::optional<RunOptions> runOptionsOf(const QStringList& args);
// The rules per site: list, add (in place of one for the same site), remove.
int sites(const QStringList& args);
// Help for the command, or for one subcommand when named.
int help(const QString& subcommand = {});

}  // namespace quorvex::cli
