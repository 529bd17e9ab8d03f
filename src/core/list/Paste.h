#pragma once

#include <QString>
#include <QStringList>

namespace quorvex {

class DownloadList;
struct NewItem;

// Adds a pasted address as one item named "粘贴网址", unchecked, its file type taken from the
// address. The whole text is one address (only blanks around it are removed, and invisible
// characters encoded as withInvisibleEncoded does); text without "://" adds nothing. Returns the new
// item's index, or 0 when nothing was added.
int pasteUrl(DownloadList& list, const QString& text);

// A link as it comes in from the command line, a links file or the browser: its URL's invisible
// characters encoded (withInvisibleEncoded); a missing name is the title of the URL's file (its
// name without the last extension), or its host; a missing type comes from the URL.
NewItem linkFor(const QString& url, const QString& name = {}, const QString& type = {});

// The http, https and ftp addresses of a text copied in any program, in order, each once: an
// address ends where Chinese text ends it, at white space of any kind (U+3000, a no-break space), a
// control or invisible character, a quote, a backquote, an angle bracket, or punctuation or a
// symbol beyond ASCII (the full-width "：，。" and brackets, "…"), and loses a sentence's closing
// marks. A text over 64 KiB gives none.
QStringList copiedAddresses(const QString& text);
// Adds each address of a copied text as a pasted one, unless an item of the list has that address
// already. Returns how many were added.
int addCopiedAddresses(DownloadList& list, const QString& text);

}  // namespace quorvex
