/*
 * Runs a program to its end under a controlled proxy environment and returns its exit status,
 * output lines and error text.
 */
#include "CtlProcess.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace quorvex::test {

CtlResult runWithProxyVariables(const QString& program, const QStringList& args, const QByteArray& input,
                                const QStringList& variables)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Both spellings go, since the machine's own http_proxy or HTTP_PROXY would otherwise leak
    // into the result.
    for (const char* name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "no_proxy"}) {
        environment.remove(QString::fromLatin1(name));
        environment.remove(QString::fromLatin1(name).toUpper());
    }
    for (const QString& variable : variables)
        environment.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted());
    p.write(input);
    // Gives the program end of file; one that reads its input to the end would otherwise wait on.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(60000));
    CtlResult r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    r.errors = QString::fromUtf8(p.readAllStandardError());
    return r;
}

}  // namespace quorvex::test
