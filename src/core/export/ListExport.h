#pragma once

#include <QDate>
#include <QString>

#include <vector>

namespace quorvex {

class DownloadList;

// The checked items of the list written as a text list, a web page or UBB forum code.
namespace listexport {

// The choices of the format dialog, with its defaults.
struct Options {
    // The text format.
    bool textNumber = true;     // 编号
    bool textName = true;       // 链接名称
    bool textSize = false;      // 文件大小
    bool textConnector = true;  // 连接符号
    QString textConnectorText = QStringLiteral("  ->  ");
    bool textUrl = true;  // 网址
    // The web format; its choices serve the UBB code too.
    bool webNumber = true;      // 编号
    bool webConnector = false;  // 连接符号
    QString webConnectorText = QStringLiteral("  ->  ");
    bool webFileName = false;  // 原文件名
    bool webSize = false;      // 文件大小
    QString pageTitle = QStringLiteral("Quorvex－链接保存");
};

enum class Format { Text, Web };

// What an export uses of an item: its link name, URL column and size column.
struct Item {
    QString linkName;
    QString url;
    QString size;
};

// The addresses the UBB code links to: the product's home page and its logo image.
struct UbbLinks {
    QString homePage;
    QString logo;
};

// The checked items from the top, in list order.
std::vector<Item> checkedItems(const DownloadList& list);

// The date as the system writes it in short form.
QString shortDate(const QDate& date);

// One line of an item, without its line end; n counts checked items from 1.
QString textLine(const Options& options, int n, const Item& item);
QString webLine(const Options& options, int n, const Item& item);

// The page's head: title, the 28-line style block and the line with the date, each line ending
// with eol but the last.
QString webHeader(const Options& options, const QString& date, const QString& eol);
// The UBB code of the items, lines joined with eol; it ends without one.
QString ubbText(const Options& options, const std::vector<Item>& items, const QString& date, const UbbLinks& links,
                const QString& eol);

// What a save writes: every piece ends with CRLF, and a page starts with a line naming the
// encoding it is written in.
QString fileText(Format format, const Options& options, const std::vector<Item>& items, const QString& date);
// What a view shows: the line end comes before each item line, so a text list starts with an
// empty line. Lines end with "\n".
QString viewText(Format format, const Options& options, const std::vector<Item>& items, const QString& date);

}  // namespace listexport
}  // namespace quorvex
