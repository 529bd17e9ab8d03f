// The resume record reader: what it takes is a record this program could have written (ranges in
// order, apart, within the resource), and written again it reads the same.
#include "Fuzz.h"
#include "core/download/Records.h"

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
bool same(const ResumeRecord& a, const ResumeRecord& b)
{
    return a.url == b.url && a.folder == b.folder && a.target == b.target && a.file == b.file && a.device == b.device &&
           a.inode == b.inode && a.owner == b.owner && a.size == b.size && a.savedAt == b.savedAt &&
           a.kept.etag == b.kept.etag && a.kept.lastModified == b.kept.lastModified && a.kept.length == b.kept.length &&
           a.kept.written == b.kept.written;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<ResumeRecord> r = resume::parseRecord(text);
    if (!r)
        return 0;
    check(!r->url.isEmpty() && !r->file.isEmpty(), "a record names an address and a file");
    check(r->size >= 0 && r->kept.length >= 0, "no negative sizes");
    qint64 at = 0;
    for (const auto& [from, to] : r->kept.written) {
        check(from >= at && to > from && to <= r->kept.length, "ranges in order, apart, within the resource");
        at = to;
    }
    check(r->kept.bytes() <= r->kept.length, "no more kept than the resource holds");
    const std::optional<ResumeRecord> again = resume::parseRecord(resume::recordText(*r));
    check(again && same(*again, *r), "written again, the record reads the same");
    return 0;
}
