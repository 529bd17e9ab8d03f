#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace quorvex {

class DownloadList;

// "更新网址…": new addresses for items of the list, such as fresh signed links for expired ones.
struct AddressUpdate {
    int index;    // the item, 1-based
    QString url;  // its new address
};

struct AddressMatch {
    std::vector<AddressUpdate> updates;
    QStringList unmatched;  // lines no item answers to, or more than one does
    QString refused;        // why the text was not read at all; empty when it was
};

// More than the addresses of the largest list, one a line.
inline constexpr qsizetype maxPastedAddresses = 16 * 1024 * 1024;

// Reads one address a line, optionally followed by a tab and a link name (as a links file has
// them), and finds each one's item: the one whose address names the same file (its path's last
// part, decoded, the query aside); where several do, the one of those with the same link name (the
// name given, else the new file's name without its extension); where none does, the one with that
// link name. An item takes one address at most, and an address goes to one item or none: where two
// items answer alike, neither is guessed. The list is not changed.
AddressMatch matchNewAddresses(const DownloadList& list, const QString& pasted);

// Gives each item its new address and that address's file type; the item's key, name, state and
// check mark stay, as a repaired address's do. Returns how many items changed.
int giveNewAddresses(DownloadList& list, const std::vector<AddressUpdate>& updates);

}  // namespace quorvex
