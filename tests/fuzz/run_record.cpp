// The run record the sweep reads: what it takes names a whole path the system reads as it does, and
// written again it reads the same.
#include "Fuzz.h"
#include "core/download/Records.h"

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<RunRecord> r = readRunRecord(text);
    if (!r)
        return 0;
    check(!r->path.isEmpty() && !r->path.contains('\0'), "a path the system reads whole");
    const std::optional<RunRecord> again = readRunRecord(runRecordText(*r));
    check(again && again->device == r->device && again->inode == r->inode && again->path == r->path,
          "written again, the record reads the same");
    return 0;
}
