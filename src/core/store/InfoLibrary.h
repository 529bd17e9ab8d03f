#pragma once

#include "core/store/Database.h"

#include <QString>

namespace quorvex::store {

// Stores one page in the info library "Vantro资料库" under the given article type. A page is known by
// its address cut to the address field's declared length: when such a record exists nothing is
// written and the result is true. False (nothing written) when the name or the address is blank or
// a step fails. Name and address are cut to their fields; content and article type are written whole.
bool 写入Vantro资料数据库(Database& db, const QString& sWebName, const QString& sWebAdress, const QString& sWebContent,
                          const QString& articleType);

}  // namespace quorvex::store
