// The paste rule and the hand-over reader: a pasted text is one address (or the one its wrapper
// holds) or nothing, and every
// handed-over line becomes at most one item with a usable address and a unique key; neither lets an
// invisible character other than a tab or a line break into an address.
#include "Fuzz.h"
#include "cli/Cli.h"
#include "core/base/Characters.h"
#include "core/list/DownloadList.h"
#include "core/list/Paste.h"
#include "core/list/WrappedLinks.h"

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
// What an address that comes in never holds raw; a pasted one keeps its tabs and line breaks.
bool hasHiddenCharacter(const QString& url)
{
    for (qsizetype i = 0; i < url.size();) {
        const CodePoint c = codePointAt(url, i);
        if (c.value != u'\t' && c.value != u'\n' && c.value != u'\r' && isInvisibleCharacter(c.value))
            return true;
        i += c.width;
    }
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString pasted = text(data, size);
    DownloadList list;
    QString refusal;
    const int index = pasteUrl(list, pasted, &refusal);
    const IncomingAddress incoming = unwrapAddress(pasted);
    check(refusal == incoming.refusal, "a refusal is told as the unwrapping gives it");
    check((index != 0) == (!incoming.refused() && incoming.url.contains(QLatin1String("://"))),
          "an address is pasted exactly when it holds :// once unwrapped");
    if (index != 0) {
        const QString url = list.item(index).url();
        check(!url.startsWith(u' ') && !url.endsWith(u' '), "the address is without the blanks around it");
        const bool wrapped = incoming.url != pasted;
        check(wrapped || (!hasHiddenCharacter(pasted) ? pasted.contains(url) : !hasHiddenCharacter(url)),
              "the whole text is the address, its invisible characters encoded");
    }

    // The links file as `quorvexctl handover --file` reads it, from memory.
    const auto links = cli::readLinks(nameOf(memoryFile(data, size)));
    check(links.has_value(), "a readable file is read");
    const qsizetype lineCount =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)).count('\n') + 1;
    check(qsizetype(links->size()) <= lineCount, "at most one link a line");
    for (const NewItem& link : *links) {
        check(!link.url.isEmpty() && link.url == link.url.trimmed() && !link.url.contains(u'\t') &&
                  !link.url.contains(u'\n'),
              "a link's address is one trimmed field");
        check(link.key == link.url + link.linkName, "the key is address and name");
        check(!hasHiddenCharacter(link.url), "no invisible character in a handed-over address");
    }
    DownloadList handedOver;
    const int added = handedOver.addMany(*links);
    check(added == handedOver.count() && added <= int(links->size()), "every new key is added once");
    for (const NewItem& link : *links)
        check(handedOver.containsKey(link.key), "every link is found by its key");
    return 0;
}
