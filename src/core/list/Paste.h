#pragma once

#include <QString>
#include <QStringList>

namespace quorvex {

class DownloadList;
struct NewItem;

// Adds a pasted address as one item named "粘贴网址", unchecked, its file type taken from the
// address. The whole text is one address (only blanks around it are removed, a download client's
// wrapper taken off as unwrapAddress does, and invisible characters encoded as withInvisibleEncoded
// does); text without "://" adds nothing. Returns the new item's index, or 0 when nothing was added;
// refusal, when given, tells why a wrapper or a link of another kind was refused ("" otherwise).
int pasteUrl(DownloadList& list, const QString& text, QString* refusal = nullptr);

// A link as it comes in from the command line, a links file or the browser: its URL's invisible
// characters encoded (withInvisibleEncoded); a missing name is the title of the URL's file (its
// name without the last extension), or its host; a missing type comes from the URL.
NewItem linkFor(const QString& url, const QString& name = {}, const QString& type = {});

// The http, https and ftp addresses of a text copied in any program, and the thunder://, flashget://
// and qqdl:// wrappers of such addresses, in order, each once: an
// address ends where Chinese text ends it, at white space of any kind (U+3000, a no-break space), a
// control or invisible character, a quote, a backquote, an angle bracket, or punctuation or a
// symbol beyond ASCII (the full-width "：，。" and brackets, "…"), and loses a sentence's closing
// marks. A text over 64 KiB gives none.
QStringList copiedAddresses(const QString& text);
// Adds each address of a copied text as a pasted one, unwrapped, unless an item of the list has
// that address already; a wrapper that unwrapAddress refuses is passed over. Returns how many were
// added.
int addCopiedAddresses(DownloadList& list, const QString& text);

}  // namespace quorvex
