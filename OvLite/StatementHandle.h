#pragma once
// Owner of a compiled statement: finalizes it exactly once, on every path.

#include <sqlite3.h>

#include <memory>

namespace ovlite::detail {

struct Finalize {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, Finalize>;

}  // namespace ovlite::detail
