// The export builders: no name or address breaks out of its line, its attribute or its element.
#include "Fuzz.h"
#include "core/base/Characters.h"
#include "core/export/ListExport.h"

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
// Line ends are control characters too, so a name or address that passes cannot split its line in
// two.
void checkOneLine(const QString& line)
{
    for (const QChar c : line)
        check(!isControlCharacter(c.unicode()), "an exported line holds no control character");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Items are "name \x01 address", separated by \x02.
    std::vector<listexport::Item> items;
    // Splitting gives at least one part, so there is always an item, if only an empty one. A part
    // without \x01 is all name: cut is -1, for which left() returns the whole string, and the
    // address stays empty.
    for (const QString& part : text(data, size).split(QChar(2))) {
        const qsizetype cut = part.indexOf(QChar(1));
        items.push_back({part.left(cut), cut < 0 ? QString() : part.mid(cut + 1), QStringLiteral("1.00 KB")});
    }
    // With each of these parts switched on, a line holds as much of the item's text as it can.
    listexport::Options all;
    all.textSize = all.webConnector = all.webFileName = all.webSize = true;
    all.webConnectorText = QStringLiteral(" | ");  // the default "->" is markup-like itself

    int n = 0;
    for (const listexport::Item& item : items) {
        ++n;
        checkOneLine(listexport::textLine(all, n, item));
        const QString web = listexport::webLine(all, n, item);
        checkOneLine(web);
        // A link is <A href="ADDRESS" target=_blank>NAME</A>; nothing of the item adds an element or
        // ends the attribute.
        const QString tail = QStringLiteral(" <br>");
        check(web.endsWith(tail), "the line ends as the builder ends it");
        const QString body = web.chopped(tail.size());
        // The 9 added to this position below is the length of the opening tag up to and including
        // its quote.
        const qsizetype open = body.indexOf(QLatin1String("<A href=\""));
        if (open < 0) {
            check(!body.contains(u'<'), "an item that is no link adds no markup");
        } else {
            // Finds the first quote after the address begins. Had the address brought a quote of
            // its own, the text after it would not be the builder's target=_blank.
            const qsizetype hrefEnd = body.indexOf(u'"', open + 9);
            check(hrefEnd > 0 && body.mid(hrefEnd).startsWith(QLatin1String("\" target=_blank>")),
                  "the address stays inside its attribute");
            // Trimmed and in lower case, so that neither a leading space nor capitals can hide
            // another scheme such as javascript: from the check.
            const QString href = body.mid(open + 9, hrefEnd - open - 9).trimmed().toLower();
            check(href.startsWith(QLatin1String("http:")) || href.startsWith(QLatin1String("https:")) ||
                      href.startsWith(QLatin1String("ftp:")),
                  "only web addresses become links");
            // Skips the 16 characters from the closing quote to ">", so rest begins with the
            // link's name.
            const QString rest = body.mid(hrefEnd + 16);
            const qsizetype close = rest.indexOf(QLatin1String("</A>"));
            // Apart from the builder's own two tags no "<" may appear: not before the link, in its
            // name or after it.
            check(close >= 0 && !body.left(open).contains(u'<') && !rest.left(close).contains(u'<') &&
                      !rest.mid(close + 4).contains(u'<'),
                  "the name and the rest of the line are text");
        }
    }
    const QString ubb =
        listexport::ubbText(all, items, QStringLiteral("2024/5/6"),
                            {QStringLiteral("http://h/"), QStringLiteral("http://h/l.gif")}, QStringLiteral("\n"));
    const QStringList lines = ubb.split(u'\n');
    check(lines.size() == qsizetype(items.size()) + 3, "one UBB line per item");
    for (qsizetype i = 2; i < lines.size() - 1; ++i) {
        checkOneLine(lines[i]);
        // One opening and one closing tag make two of each bracket; a bracket let through from a
        // name would raise the count.
        check(lines[i].count(u'[') == 2 && lines[i].count(u']') == 2, "a UBB item line has only its own tags");
    }
    return 0;
}
