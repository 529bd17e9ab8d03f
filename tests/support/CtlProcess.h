#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quorvex::test {

struct CtlResult {
    int status = -1;     // the exit code; -1 for a crash
    QStringList lines;   // standard output
    QString errors;      // standard error
};

// The program (quorvexctl) run to its end with the test's home and settings, the input on its
// standard input, and of the proxy variables only those given ("name=value").
CtlResult runWithProxyVariables(const QString& program, const QStringList& args, const QByteArray& input,
                                const QStringList& variables);

}  // namespace quorvex::test
