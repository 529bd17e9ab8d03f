/*
 * Starts the command line program and passes control to the one command that its first argument
 * names. Each command gets the arguments after its name and returns a result, which main() hands
 * to finish() for the exit code.
 */
#include "cli/Cli.h"
#include "cli/CliTexts.h"
#include "core/base/ProcessLimits.h"

#include <QCoreApplication>

using namespace quorvex::cli;

namespace {
int dispatch(const QStringList& arguments)
{
    QStringList args = arguments;
    // The help is shown, but its own result is dropped: a call without a command counts as bad
    // usage.
    if (args.isEmpty())
        return help(), BadUsage;
    const QString command = args.takeFirst();
    if (command == QLatin1String("help") || command == QLatin1String("--help") || command == QLatin1String("-h"))
        return help(args.value(0));
    // Tested before any command sees its arguments, so "serve --rpc-port --help" shows the help
    // and does not take --help as the port.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h")))
        return help(command);
    if (command == QLatin1String("handover"))
        return handover(args);
    if (command == QLatin1String("native-host"))
        return nativeHost(args);
    if (command == QLatin1String("browser"))
        return browser(args);
    if (command == QLatin1String("list"))
        return listRecords(args);
    if (command == QLatin1String("report"))
        return report(args);
    if (command == QLatin1String("run"))
        return run(args);
    if (command == QLatin1String("types"))
        return types(args);
    if (command == QLatin1String("generate"))
        return generate(args);
    if (command == QLatin1String("analyse"))
        return analyse(args);
    if (command == QLatin1String("export"))
        return exportList(args);
    if (command == QLatin1String("rpc"))
        return rpc(args);
    if (command == QLatin1String("serve"))
        return serve(args);
    if (command == QLatin1String("sites"))
        return sites(args);
    return usageError(QStringLiteral("未知命令 unknown command: ") + command);
}
}  // namespace

int main(int argc, char** argv)
{
    quorvex::raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    // mid(1) drops the program's own name, so dispatch() finds the command first.
    return finish(dispatch(app.arguments().mid(1)));
}
