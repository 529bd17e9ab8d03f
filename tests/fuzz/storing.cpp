// The storing routines: the error-title check ends on any bytes, the charset declarations agree once
// made, and the base reference goes in as one insertion, leaving every byte of the page where it was
// around it.
#include "core/download/Storing.h"
#include "Fuzz.h"

#include <vector>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray page(reinterpret_cast<const char*>(data), qsizetype(size));
    isErrorPage(page);
    isBrowserErrorPage(text(data, size));
    pageText(page);
    charsetOf(page);

    // Declared once, the page agrees with itself: a second pass finds nothing to change.
    for (const QByteArray& charset : {QByteArray("utf-8"), QByteArray("GBK")}) {
        if (const std::optional<QByteArray> declared = withDeclaredCharset(page.left(charsetSearchLimit), charset)) {
            check(!declaredCharset(*declared).isEmpty(), "a declared page declares a charset");
            check(!withDeclaredCharset(*declared, charset), "its declarations agree");
        }
    }

    const int fd = memoryFile(data, size);
    const QString url = QStringLiteral("http://h/a b/\"c\".htm?x=<1>&y='2'");
    const bool changed = addBaseHref(fd, url);
    std::vector<char> after(size + 4096);
    const ssize_t read = pread(fd, after.data(), after.size(), 0);
    check(read >= 0, "the page can be read back");
    const QByteArray result(after.data(), qsizetype(read));
    if (!changed) {
        check(result == page, "an unchanged page keeps its bytes");
        return 0;
    }
    check(result.size() > page.size(), "the page only grows");
    qsizetype at = 0;
    while (at < page.size() && page[at] == result[at])
        ++at;
    const qsizetype added = result.size() - page.size();
    check(result.mid(at + added) == page.mid(at), "the rest of the page follows the insertion unchanged");
    const QByteArray inserted = result.mid(at, added);
    check(inserted.count('<') == 1 && inserted.count('>') == 1, "one element is inserted");
    return 0;
}
