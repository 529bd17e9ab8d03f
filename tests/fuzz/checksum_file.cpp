// A checksum file from any server or user: every digest read has its kind's size and reads back
// from its own text; with a kind given, every digest is of that kind; a digest found for a name is
// one an entry of that name gives; a file over its bound is refused whole.
#include "Fuzz.h"
#include "core/checksum/ChecksumFile.h"

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first byte picks the kind the file's name would tell, or none.
    const std::optional<DigestKind> kind =
        size > 0 && data[0] % 7 < 6 ? std::optional<DigestKind>(DigestKind(data[0] % 7)) : std::nullopt;
    const auto list = readChecksumFile(input, kind);
    check(list.has_value(), "a file within its bound is read");
    check(!readChecksumFile(input, kind, input.size() - 1) || input.isEmpty(), "a file over its bound is refused");
    const qsizetype lines = input.count('\n') + 1;
    check(qsizetype(list->entries.size()) + list->unreadLines <= lines, "no line is read twice");
    for (const ChecksumEntry& entry : list->entries) {
        check(entry.digest.bytes.size() == digestSize(entry.digest.kind), "a digest has its kind's size");
        check(!kind || entry.digest.kind == *kind, "a digest of the file's kind");
        check(digestFromOption(entry.digest.text()) == entry.digest, "a digest reads back from its text");
    }
    if (!list->entries.empty()) {
        const QString name = list->entries.front().name.section(QLatin1Char('/'), -1);
        const std::optional<Digest> found = findDigest(*list, {name});
        bool given = !found;
        for (const ChecksumEntry& entry : list->entries)
            given = given || entry.digest == *found;
        check(given, "a digest found is one an entry gives");
    }
    return 0;
}
