#include "gui/common/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function that must be declared outside any namespace.
static void initResources()
{
    Q_INIT_RESOURCE(quorvex);
}

namespace quorvex {

void loadResources()
{
    static const bool loaded = (initResources(), true);
    Q_UNUSED(loaded);
}

}  // namespace quorvex
