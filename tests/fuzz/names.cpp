// Naming a download: whatever the address, link name and file type, the target is one file name
// of at most 255 bytes directly in its folder, and the tree below the save folder stays below it.
#include "Fuzz.h"
#include "core/download/Targets.h"

#include <QFile>

using namespace quorvex;
using namespace quorvex::fuzz;

namespace {
const QString folder = QStringLiteral("/save/");

void checkFileIn(const QString& path, const QString& in)
{
    check(path.startsWith(in), "the target lies in its folder");
    const QString name = path.mid(in.size());
    check(!name.isEmpty() && name != QLatin1String(".") && name != QLatin1String(".."), "a usable file name");
    check(!name.contains(u'/') && !name.contains(QChar(0)), "one component, no NUL");
    check(QFile::encodeName(name).size() <= 255, "at most 255 bytes");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // "address \x01 link name \x01 file type"
    const QStringList parts = text(data, size).split(QChar(1));
    const QString url = parts.value(0);
    const QString extension = targetExtension(parts.value(2));
    for (const NameSource source : {NameSource::FileName, NameSource::LinkName}) {
        const QString name = targetName(source, url, parts.value(1));
        checkFileIn(targetPath(folder, name, extension), folder);
        checkFileIn(numberedPath(folder, name, 1000, extension), folder);
    }
    const QString tree = treeFolder(folder, url);
    check(tree.startsWith(folder) && !tree.contains(QChar(0)), "the tree starts in the save folder");
    for (const QString& level : tree.mid(folder.size()).split(u'/'))
        check(level != QLatin1String(".") && level != QLatin1String(".."), "no level leaves the save folder");
    return 0;
}
