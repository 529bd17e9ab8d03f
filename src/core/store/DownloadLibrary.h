#pragma once

#include "core/list/DownloadList.h"
#include "core/list/WrappedLinks.h"
#include "core/store/Database.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quorvex::store {

// Loading progress for the window's bar: first (0, n), then the records read so far, then (0, n) again.
using LoadProgress = std::function<void(int value, int maximum)>;

// A record whose address was refused (unwrapAddress): its link name, its address and why.
struct RefusedLink {
    QString linkName;
    QString url;
    IncomingAddress why;
};

struct LoadResult {
    int records = 0;  // records read
    int added = 0;    // items new to the list
    std::vector<RefusedLink> refused;  // in table order; they add nothing
};

// Appends one item per record of a library-shaped table (link name, URL, file type at positions
// 1 to 3), in table order, keyed URL + link name, the URL's invisible characters encoded
// (withInvisibleEncoded). The address a download client's wrapper holds stands for the wrapper, its
// file type taken from it; a refused one adds nothing. A record whose key is in the list already
// adds nothing. nullopt (lastError) when the table cannot be read; items read before a failure stay.
std::optional<LoadResult> AddData1ToLv(Database& db, const QString& table, DownloadList& list,
                                       const LoadProgress& progress = {});

// Takes the links handed over through the transition table: reads them into the list and empties
// the table in one transaction, so a link handed over at the same time is taken now or by the next
// take, never lost and never taken twice. The new items are added checked, after the others, whose
// marks and states stay as they are.
// nullopt (lastError) when the table cannot be read or emptied; the list and the table are then
// left as they were.
std::optional<LoadResult> takeTransitionList(Database& db, DownloadList& list, const LoadProgress& progress = {});

// Start-up: takes over the links of the transition table. When it held at least one record, every
// item's state and size become " " and every item is checked. The rows refused go to refused.
// False (lastError) when the table cannot be read.
bool loadTransitionList(Database& db, DownloadList& list, const LoadProgress& progress = {},
                        std::vector<RefusedLink>* refused = nullptr);
// The refused links as the window lists them, one a line: "link name  address：why".
QStringList refusedLines(const std::vector<RefusedLink>& refused);

// Appends the library's records; then every item of the list, old or new, gets " " as state and
// size and is checked. False (lastError) when the library cannot be read; the list is still
// blanked and checked.
bool openDownloadLibrary(Database& db, DownloadList& list, const LoadProgress& progress = {});

// Saves every item, checked or not, in list order: link name, URL and file type, each cut to its
// field's declared length; items with a blank URL are left out. With emptyFirst the library is
// replaced, otherwise the records are appended. One transaction: false (lastError) leaves the
// library exactly as it was.
bool 写入Vantro网页下载数据库(Database& db, const DownloadList& list, bool emptyFirst);

// Appends links (link name, URL, file type; the key is not used) to a library-shaped table, as the
// main product hands links over through the transition table. One transaction; blank URLs are left out.
bool appendLinks(Database& db, const QString& table, const std::vector<NewItem>& links);
// Every record of the table in table order, every field as text.
std::optional<std::vector<QStringList>> readRecords(Database& db, const QString& table);

}  // namespace quorvex::store
