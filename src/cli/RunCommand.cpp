#include "Cli.h"

namespace quorvex::cli {

int run(const QStringList&)
{
    return usageError(QStringLiteral("run: not yet"));
}

}  // namespace quorvex::cli
