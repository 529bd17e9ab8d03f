// The cookies.txt reader: every cookie it keeps has a domain, a path from "/", and a name and value
// that cannot break the Cookie header; the header for any address holds no line end.
#include "Fuzz.h"
#include "core/net/Cookies.h"

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char*>(data), qsizetype(size));
    const net::CookieJar jar = net::CookieJar::parse(text);
    check(int(jar.cookies().size()) <= net::CookieJar::maxCookies, "no more cookies than the bound");
    for (const net::Cookie& c : jar.cookies()) {
        check(!c.domain.isEmpty() && !c.domain.startsWith(u'.'), "a cookie has a domain");
        check(c.path.startsWith(u'/'), "and a path from the root");
        check(!c.value.contains(';') && !c.name.contains('='), "that cannot break the header");
    }
    for (const char* url : {"http://example.com/a/b", "https://www.example.com/", "http://127.0.0.1/x"}) {
        const QByteArray header = jar.headerFor(QUrl(QString::fromLatin1(url)), 1700000000);
        check(!header.contains('\r') && !header.contains('\n') && !header.contains('\0'), "no line end in the header");
    }
    return 0;
}
