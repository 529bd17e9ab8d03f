// The clipboard watch's address finder: every address (or wrapper of one) it finds is in the
// text, starts with its scheme, holds no white space, control or invisible character, quote or angle bracket, ends
// without a sentence's closing mark, comes once, and is found again alone in itself. The list takes
// each address it does not hold once, unwrapped; a refused wrapper adds nothing.
#include "Fuzz.h"
#include "core/base/Characters.h"
#include "core/list/DownloadList.h"
#include "core/list/Paste.h"
#include "core/list/WrappedLinks.h"
#include "core/probe/UrlRoutines.h"

#include <QSet>

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
bool startsWithScheme(const QString& url)
{
    for (const char* scheme : {"http://", "https://", "ftp://", "thunder://", "flashget://", "qqdl://"}) {
        if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool holdsAnEnd(const QString& url)
{
    for (qsizetype i = 0; i < url.size();) {
        const CodePoint c = codePointAt(url, i);
        if (QChar::isSpace(c.value) || isInvisibleCharacter(c.value) || QStringView(u"<>\"'`").contains(url[i]))
            return true;
        i += c.width;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString copied = text(data, size);
    const QStringList addresses = copiedAddresses(copied);
    QSet<QString> seen;
    for (const QString& url : addresses) {
        check(copied.contains(url), "an address is part of the text");
        check(startsWithScheme(url) && !url.endsWith(QLatin1String("://")), "an address starts with its scheme");
        check(!holdsAnEnd(url), "no white space, invisible character, quote or angle bracket within an address");
        check(!QStringView(u".,;:!?").contains(url.back()), "no closing mark of a sentence at its end");
        check(!seen.contains(url), "each address once");
        seen.insert(url);
        check(copiedAddresses(url) == QStringList{url}, "an address alone is found whole");
    }
    QSet<QString> taken;
    for (const QString& url : addresses) {
        const IncomingAddress incoming = unwrapAddress(url);
        if (!incoming.refused())
            taken.insert(withInvisibleEncoded(incoming.url));
    }
    DownloadList list;
    check(addCopiedAddresses(list, copied) == taken.size() && list.count() == taken.size(),
          "each new address, unwrapped, joins the list");
    check(addCopiedAddresses(list, copied) == 0, "and never twice");
    return 0;
}
