#include "core/base/TextFile.h"

#include <QFile>
#include <QStringEncoder>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace quorvex {

QString systemEncodingName()
{
#ifdef Q_OS_WIN
    switch (GetACP()) {
    case 936:
        return QStringLiteral("GBK");
    case 950:
        return QStringLiteral("Big5");
    case 932:
        return QStringLiteral("Shift_JIS");
    case 949:
        return QStringLiteral("EUC-KR");
    default:
        return QStringLiteral("windows-%1").arg(GetACP());
    }
#else
    return QStringLiteral("UTF-8");
#endif
}

std::optional<Failure> writeTextFile(const QString& path, const QString& text)
{
    const QByteArray bytes = QStringEncoder(QStringConverter::System).encode(text);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        return Failure{int(file.error()), file.errorString()};
    return std::nullopt;
}

}  // namespace quorvex
