// A Content-Disposition value from any server: the name it gives, once cleaned, is one usable file
// name of at most 255 bytes without path, control or invisible characters, or no name at all.
#include "Fuzz.h"
#include "core/base/Characters.h"
#include "core/download/ContentDisposition.h"
#include "core/download/Paths.h"
#include "core/download/Targets.h"

#include <QFile>

using namespace quorvex;
using namespace quorvex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray value(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString raw = contentDispositionFileName(value);
    // Compares UTF-16 units with bytes: decoding may shrink a value but never lengthen it.
    check(raw.size() <= value.size(), "the name is no longer than the value");
    const QString name = cleanServerFileName(raw);
    const std::optional<NameAndExtension> target = serverTargetName(raw);
    // Both routines clean the same raw name and must agree on when nothing usable is left; the
    // checks after the return rely on a name that is not empty.
    check(name.isEmpty() == !target, "no cleaned name, no target name");
    if (!target)
        return 0;
    check(target->name + target->extension == name, "the target name is the cleaned name");
    check(name != QLatin1String(".") && name != QLatin1String("..") && !name.trimmed().isEmpty(), "a usable name");
    check(!name.startsWith(u'.') && !name.endsWith(u'.'), "no dot at either end");
    // File systems count bytes, not characters, so the encoded form is measured.
    check(QFile::encodeName(name).size() <= maxServerNameBytes, "at most 255 bytes");
    // Steps by code point, as a character outside the basic plane takes two units and would be
    // misjudged by its halves.
    for (qsizetype i = 0; i < name.size();) {
        const CodePoint c = codePointAt(name, i);
        check(c.value != u'/' && c.value != u'\\' && !isInvisibleCharacter(c.value),
              "no path, no control or invisible character");
        i += c.width;
    }
    const QString folder = QStringLiteral("/save/");
    // A number of four digits lengthens the name, so even a name already at the limit must still
    // fit once numbered.
    const QString path = numberedPath(folder, target->name, 1000, target->extension);
    check(path.startsWith(folder) && !path.mid(folder.size()).contains(u'/'), "the target lies in its folder");
    check(QFile::encodeName(path.mid(folder.size())).size() <= 255, "a numbered name fits too");
    return 0;
}
